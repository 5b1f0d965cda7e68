// The rate-option front, the time stretch and the resampler.
#include "library/sound/sound_rate_convert.h"

#include "library/core/tracked_memory.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_system.h"

#include <cstring>

// Called before each stretch (kind 0) and each resample (kind 1) step in LoadSoundWithRateOptions,
// with the two sample counts.
void (*RateConvertStepObserver)(int kind, int64_t sourceCount, int64_t destinationCount) = nullptr;

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;

// Per-format arithmetic of the stretch: the lag-search term and its sum, the crossfade, and silence.
struct FloatSamples {
  using Sample = float;
  using Sum = float;
  // Fade moves linearly from a at k = 0 toward b at k = p. With p = 4 and k = 1 it gives 0.75a +
  // 0.25b.
  static constexpr Sample kSilence = 0.0f;
  static Sum Term(Sample x, Sample y) { return x * y; }
  static Sample Fade(int64_t p, int64_t k, Sample a, Sample b) {
    return (static_cast<float>(p - k) * a + static_cast<float>(k) * b) / static_cast<float>(p);
  }
};
struct Int16Samples {
  using Sample = int16_t;
  using Sum = int32_t;
  static constexpr Sample kSilence = 0;
  // Each product is divided by 32768, so the correlation sum grows in step with the sample range.
  static Sum Term(Sample x, Sample y) { return static_cast<int32_t>(x) * y / 32768; }
  static Sample Fade(int64_t p, int64_t k, Sample a, Sample b) {
    // The integer crossfade truncates toward zero.
    return static_cast<Sample>(((p - k) * a + k * b) / p);
  }
};
struct UInt8Samples {
  using Sample = uint8_t;
  using Sum = int32_t;
  // Unsigned 8-bit samples centre on 128, so 128 is silence and Term subtracts 128 before
  // multiplying.
  static constexpr Sample kSilence = 128;
  static Sum Term(Sample x, Sample y) { return (static_cast<int32_t>(x) - 128) * (static_cast<int32_t>(y) - 128) / 128; }
  static Sample Fade(int64_t p, int64_t k, Sample a, Sample b) {
    return static_cast<Sample>(((p - k) * a + k * b) / p);
  }
};

// One channel of an interleaved sound; the careful phase reads silence past the end and writes nothing there.
template <class F>
struct StretchPass {
  using Sample = typename F::Sample;
  // The pointers are offset to one channel, and frames are stride samples apart.
  const Sample* s;
  Sample* d;
  // Frame counts of the source and destination, and the channel count used as the stride.
  int64_t ls, ld, stride;
  // n is the correlation window, lmin..lmax is the lag search range, and r is ls/ld in units of
  // 1/512.
  int64_t n, lmin, lmax, r;
  bool lengthen;

  template <bool Careful>
  Sample At(int64_t i) const {
    // Only the careful phase checks bounds, and it reads silence past the source end.
    if (Careful && i >= ls) return F::kSilence;
    return s[i * stride];
  }
  template <bool Careful>
  void Put(int64_t i, Sample v) {
    if (Careful && i >= ld) return;
    d[i * stride] = v;
  }

  // Picks the lag j in lmin..lmax whose window at S + j best matches the window at S. If no sum is
  // positive, lmin is kept.
  template <bool Careful>
  int64_t LagAt(int64_t S) const {
    typename F::Sum best = 0;
    int64_t lag = lmin;
    for (int64_t j = lmin; j <= lmax; ++j) {
      typename F::Sum sum = 0;
      for (int64_t k = 0; k < n; ++k) sum += F::Term(At<Careful>(S + k), At<Careful>(S + j + k));
      if (sum > best) {
        best = sum;
        lag = j;
      }
    }
    return lag;
  }

  // One step from S to D; m is the step, kept for the careful phase's reuse.
  template <bool Careful>
  void Step(int64_t& S, int64_t& D, int64_t& m) {
    const int64_t p = LagAt<Careful>(S);
    // Lengthening copies p frames, then crossfades another p frames from S + p back toward S,
    // which repeats a segment. It then copies c more frames straight through.
    if (lengthen) {
      for (int64_t k = 0; k < p; ++k) Put<Careful>(D + k, At<Careful>(S + k));
      for (int64_t k = 0; k < p; ++k) Put<Careful>(D + p + k, F::Fade(p, k, At<Careful>(S + p + k), At<Careful>(S + k)));
      if (!Careful || (D + 2 * p < ld && S + p < ls)) {
        // m = p × r / (512 - r), rounded. For r = 256 (the source is half the destination), m = p,
        // so c = 0, S moves by p and D by 2p, which doubles the length.
        m = ((r * p * 512) / (512 - r) + 256) / 512;
        int64_t c = m - p;
        bool limited = false;
        // c is clamped so that reads and writes stay inside both sounds, and m is recomputed to
        // match.
        if (S + p + c > ls) c = ls - S - p, limited = true;
        if (D + 2 * p + c > ld) c = ld - D - 2 * p, limited = true;
        if (limited) m = c + p;
      }
      const int64_t c = m - p;
      for (int64_t j = 0; j < c; ++j) Put<Careful>(D + 2 * p + j, At<Careful>(S + p + j));
      S += m;
      D += p + m;
    } else {
      // Shortening crossfades the p frames at S with the p frames at S + p into p output frames,
      // which drops a segment.
      for (int64_t k = 0; k < p; ++k) Put<Careful>(D + k, F::Fade(p, k, At<Careful>(S + k), At<Careful>(S + p + k)));
      if (!Careful || (D + p < ld && S + 2 * p < ls)) {
        // m = p × 512 / (r - 512), rounded. For r = 1024, m = p, so S moves by 2p and D by p,
        // which halves the length.
        m = ((p << 18) / (r - 512) + 256) / 512;
        int64_t c = m - p;
        bool limited = false;
        if (S + 2 * p + c > ls) c = ls - S - 2 * p, limited = true;
        if (D + p + c > ld) c = ld - D - p, limited = true;
        if (limited) m = c + p;
      }
      const int64_t c = m - p;
      for (int64_t j = 0; j < c; ++j) Put<Careful>(D + p + j, At<Careful>(S + 2 * p + j));
      S += p + m;
      D += m;
    }
  }

  void Run() {
    // Every destination frame starts as silence, so that a step that advances past frames it did not write
    // leaves silence there rather than what the memory held.
    for (int64_t i = 0; i < ld; ++i) d[i * stride] = F::kSilence;
    // The fast phase runs while a whole step, including the lag search, surely fits in both
    // sounds; the careful phase finishes the tail.
    int64_t S = 0, D = 0, m = 0;
    while (S + 2 * lmax < ls && D + 2 * lmax < ld) Step<false>(S, D, m);
    // Each step moves S (shortening) or D (lengthening) on by at least the lag, which is at least 1.
    while (D < ld) {
      if (S >= ls) break;  // the rest is the silence written above
      // In this phase m is recomputed only while there is room; otherwise the previous step's m is
      // reused.
      Step<true>(S, D, m);
    }
  }
};

template <class F>
void Stretch(const SOFTSOUND_HANDLE_DATA* src, SOFTSOUND_HANDLE_DATA* dst) {
  const double rate = src->format.nSamplesPerSec;
  StretchPass<F> pass{};
  pass.ls = src->sampleCount;
  pass.ld = dst->sampleCount;
  pass.stride = src->format.nChannels;
  // The window is 10 ms, and lags range over 5..20 ms of frames. At 44100 Hz this gives n = 441,
  // lmin = 220 and lmax = 882.
  pass.n = static_cast<int64_t>(rate * 0.01);
  pass.lmax = static_cast<int64_t>(rate * 0.02);
  pass.lmin = static_cast<int64_t>(rate * 0.005);
  // Below 200 samples per second the shortest lag would be 0 and a step would not move.
  if (pass.lmin < 1) pass.lmin = 1;
  if (pass.lmax < pass.lmin) pass.lmax = pass.lmin;
  if (pass.n > pass.lmax) pass.n = pass.lmax;
  // For 1000 source frames into 2000, r = 256.
  pass.r = static_cast<int64_t>(static_cast<double>(pass.ls) / static_cast<double>(pass.ld) * 512.0);
  pass.lengthen = pass.ld > pass.ls;
  // Shortening by less than 513/512 truncates the ratio to 512, whose step divisor would be zero: take the
  // smallest shortening the step can express.
  if (!pass.lengthen && pass.r <= 512) pass.r = 513;
  // Each channel is stretched on its own, so every channel picks its own lags.
  for (int64_t c = 0; c < pass.stride; ++c) {
    pass.s = static_cast<const typename F::Sample*>(src->pcm) + c;
    pass.d = static_cast<typename F::Sample*>(dst->pcm) + c;
    pass.Run();
  }
}

SOFTSOUND_HANDLE_DATA* SoftSound(int handle) {
  // Resolved with 1 for the second argument; a record with playerFlag set is refused.
  SOFTSOUND_HANDLE_DATA* r = ResolveSoftSound(handle, 1);
  return r && r->playerFlag == 0 ? r : nullptr;
}

// Both soft sounds, with different counts and the same format; null pair otherwise.
bool Pair(int source, int destination, SOFTSOUND_HANDLE_DATA** s, SOFTSOUND_HANDLE_DATA** d) {
  *s = SoftSound(source);
  *d = SoftSound(destination);
  // Equal counts are refused, because there would be nothing to stretch or resample.
  if (!*s || !*d || (*s)->sampleCount == (*d)->sampleCount) return false;
  const WAVEFORMATEX& a = (*s)->format;
  const WAVEFORMATEX& b = (*d)->format;
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample;
}

// Interpolates each output frame from about 128 source frames around its position, which is i +
// r/ld in source frames, weighting each by two factors taken from SoundSineTable.
void ResampleFloat(const SOFTSOUND_HANDLE_DATA* src, SOFTSOUND_HANDLE_DATA* dst) {
  const int64_t ls = src->sampleCount;
  const int64_t ld = dst->sampleCount;
  const int channels = dst->format.nChannels;
  auto* d = static_cast<float*>(dst->pcm);
  // The destination starts silent, so an unsupported channel count or an empty source leaves
  // silence.
  std::memset(d, 0, static_cast<size_t>(ld) * channels * sizeof(float));
  if ((channels != 1 && channels != 2) || ls <= 0) return;
  const auto* s = static_cast<const float*>(src->pcm);
  const int16_t* t = SoundSineTable;
  int64_t i = 0, r = 0;
  for (int64_t k = 0; k < ld; ++k) {
    // The window is clamped at the sound's ends, so edge frames get a shorter window.
    auto clampIndex = [ls](int64_t v) { return v < 0 ? 0 : (v >= ls ? ls - 1 : v); };
    // The window bounds come from i before it advances for this frame.
    const int64_t lo = clampIndex(r != 0 ? i - 63 : i - 64);
    const int64_t hi = clampIndex(i + 64);
    // Integer stepping: i advances by ls/ld per output frame, and r carries the remainder. For ls
    // 3 and ld 2, i moves 1 then 2.
    r += ls;
    while (r >= ld) {
      r -= ld;
      ++i;
    }
    for (int64_t u = lo; u <= hi; ++u) {
      // Distance in 1/128 of a frame; pi taken as 402/128.
      const int64_t delta = (i - u) * 128 + r * 128 / ld;
      const auto denominator = static_cast<int32_t>(delta * 402);
      // 16384 is the unity weight, matching the 1/16384 scale applied below.
      const int32_t w1 = denominator == 0
                             ? 16384
                             : static_cast<int32_t>(t[static_cast<uint16_t>(delta * 256)]) * 16384 / denominator;
      const int32_t w2 = t[static_cast<uint16_t>(delta * 65536 / 32896 + 16384)] / 2 + 8192;
      // The combined weight, in 1/16384 units.
      const int32_t w = w1 * w2 / 16384;
      for (int c = 0; c < channels; ++c) {
        d[k * channels + c] += (static_cast<float>(w) * s[u * channels + c]) * (1.0f / 16384.0f);
      }
    }
  }
}

void Observe(int kind, int source, int destination) {
  if (RateConvertStepObserver) {
    RateConvertStepObserver(kind, GetSoftSoundSampleCount(source), GetSoftSoundSampleCount(destination));
  }
}

// Resets the handle to -1, so a later call on the same variable does nothing.
void DeleteIf(int& handle) {
  if (handle >= 0) DeleteSoftSound(handle);
  handle = -1;
}

}  // namespace

// Returns -1 for a refused pair. Other channel counts and unsupported formats return 0 without
// writing anything.
int TimeStretchSoftSound(int source, int destination) {
  SOFTSOUND_HANDLE_DATA* s = nullptr;
  SOFTSOUND_HANDLE_DATA* d = nullptr;
  if (!Pair(source, destination, &s, &d)) return -1;
  if (s->format.nChannels != 1 && s->format.nChannels != 2) return 0;
  if (s->format.wFormatTag == kTagFloat) Stretch<FloatSamples>(s, d);
  else if (s->format.wFormatTag == kTagPcm && s->format.wBitsPerSample == 16) Stretch<Int16Samples>(s, d);
  else if (s->format.wFormatTag == kTagPcm && s->format.wBitsPerSample == 8) Stretch<UInt8Samples>(s, d);
  return 0;
}

// Integer PCM goes through two temporary float soft sounds with the source's and the destination's
// frame counts. Tags other than PCM and float return 0 untouched.
int ResampleSoftSound(int source, int destination) {
  SOFTSOUND_HANDLE_DATA* s = nullptr;
  SOFTSOUND_HANDLE_DATA* d = nullptr;
  if (!Pair(source, destination, &s, &d)) return -1;
  if (s->format.wFormatTag == kTagFloat) {
    ResampleFloat(s, d);
    return 0;
  }
  if (s->format.wFormatTag != kTagPcm) return 0;
  const int channels = s->format.nChannels;
  const int rate = static_cast<int>(s->format.nSamplesPerSec);
  int a = MakeSoftSoundHandle(0, channels, 32, rate, s->sampleCount, 1, -1, 0);
  if (a < 0) return -1;
  int b = MakeSoftSoundHandle(0, channels, 32, rate, d->sampleCount, 1, -1, 0);
  if (b < 0) {
    DeleteIf(a);
    return -1;
  }
  CopySoftSoundIntToFloat(source, a);
  ResampleFloat(SoftSound(a), SoftSound(b));
  CopySoftSoundFloatToInt(b, destination);
  DeleteIf(a);
  DeleteIf(b);
  return 0;
}

int LoadSoundWithRateOptions(int sound, const SOUND_LOAD_PARAM* param, int source, int bufferCount, int loading) {
  SOFTSOUND_HANDLE_DATA* src = SoftSound(source);
  if (!src) return -1;
  // Integer sources convert only from 8 or 16 bits; any other would leave the float copy undefined.
  if (src->format.wFormatTag != kTagFloat && src->format.wBitsPerSample != 8 && src->format.wBitsPerSample != 16) {
    return -1;
  }
  const int channels = src->format.nChannels;
  const int rate = static_cast<int>(src->format.nSamplesPerSec);
  // The float working copy f; every pitch pass writes its result back into f.
  int f = MakeSoftSoundHandle(0, channels, 32, rate, src->sampleCount, 1, -1, 0);
  if (f < 0) return -1;
  if (src->format.wFormatTag == kTagFloat) CopySoftSoundData(source, f);
  else CopySoftSoundIntToFloat(source, f);

  int other = -1;  // the soft sound of the step in hand, deleted on every way out
  auto fail = [&](int code) {
    DeleteIf(other);
    DeleteIf(f);
    return code;
  };
  const int64_t countF = GetSoftSoundSampleCount(f);
  if (param->pitchOptionOn) {
    float factor = param->pitchFactor;
    // Factors above 2 are split into passes of ×2. Each pass stretches to twice the length and
    // resamples back. A factor of 5 takes two such passes and then a final pass of 1.25.
    if (factor > 2.0f) {
      other = MakeSoftSoundHandle(0, 0, 0, 0, static_cast<int64_t>(static_cast<double>(countF) * 2.0), 0, f, 0);
      if (other < 0) return fail(-2);
      do {
        Observe(0, f, other);
        TimeStretchSoftSound(f, other);
        Observe(1, other, f);
        ResampleSoftSound(other, f);
        factor *= 0.5f;
      } while (factor > 2.0f);
      DeleteIf(other);
    }
    // Stretching to countF × factor and then resampling back to countF frames keeps the length and
    // scales the pitch by the factor.
    other = MakeSoftSoundHandle(0, 0, 0, 0, static_cast<int64_t>(static_cast<float>(countF) * factor), 0, f, 0);
    if (other < 0) return fail(-3);
    Observe(0, f, other);
    TimeStretchSoftSound(f, other);
    Observe(1, other, f);
    ResampleSoftSound(other, f);
    DeleteIf(other);
  }
  int result = f;
  if (param->lengthOptionOn) {
    other = MakeSoftSoundHandle(0, 0, 0, 0, static_cast<int64_t>(param->lengthFactor * static_cast<float>(countF)),
                                0, f, 0);
    if (other < 0) return fail(-4);
    // When the scaled count equals countF there is no stretch, because Pair would refuse it
    // anyway.
    if (GetSoftSoundSampleCount(other) != countF) {
      Observe(0, f, other);
      TimeStretchSoftSound(f, other);
      // From here the result is other. The final fail(0) deletes it only after its image has been
      // loaded.
      result = other;
    } else {
      DeleteIf(other);
    }
  }
  SOFTSOUND_HANDLE_DATA* res = SoftSound(result);
  if (!res) return fail(-5);
  void* image = nullptr;
  size_t imageSize = 0;
  const size_t pcmBytes = static_cast<size_t>(static_cast<uint32_t>(res->sampleCount)) * res->format.nBlockAlign;
  if (MakeWaveFileImage(&image, &imageSize, &res->format, 18, res->pcm, pcmBytes) < 0) return fail(-6);
  // The image already carries the changes, so the copy's options are turned off and its factors
  // reset to 1.
  SOUND_LOAD_PARAM copy = *param;
  copy.dataKind = 0;
  copy.pitchOptionOn = copy.lengthOptionOn = 0;
  copy.pitchFactor = copy.lengthFactor = 1.0f;
  const int loaded = LoadSoundFromMemoryImageWithParam(&copy, 0, sound, image, imageSize, bufferCount, -1, 0, loading);
  TrackedFree(image);
  if (loaded < 0) return fail(-7);
  // The success path uses fail(0) as well, so every temporary soft sound is deleted.
  return fail(0);
}
