// Load-time rate conversion: the front's passes, the time stretch (pitch kept, always ending) and the resampler
// (pitch moved), on float sines.
#include "library/sound/soft_sound.h"
#include "library/sound/sound_rate_convert.h"
#include "sound_system_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace {

using sound_test::SoundSystemWorld;
using sound_kit::Bytes;

// Casts the soft sound's PCM to float. This only makes sense for soft sounds made with a last
// MakeSoftSound argument of 1, which is how every sound passed here is made.
float* Floats(int handle) { return static_cast<float*>(ResolveSoftSound(handle, 1)->pcm); }

// A float mono sine of that many frames.
int Sine(int rate, int64_t frames, double hertz) {
  const int h = MakeSoftSound(1, 0, rate, frames, 1);
  // The amplitude is 0.5. At 441 Hz and a 44100 Hz rate, one period is 100 frames.
  for (int64_t i = 0; i < frames; ++i) Floats(h)[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hertz * i / rate));
  return h;
}

// Counts sign changes between neighbouring samples, with 0 counted as non-negative. A sine gives
// about two a period, so 22050 frames of 441 Hz (220.5 periods) give about 441.
int ZeroCrossings(int handle) {
  const float* s = Floats(handle);
  const int64_t n = GetSoftSoundSampleCount(handle);
  int count = 0;
  for (int64_t i = 1; i < n; ++i) count += (s[i - 1] < 0.0f) != (s[i] < 0.0f) ? 1 : 0;
  return count;
}

// The step observer fills this with one (kind, source frames, destination frames) tuple per pass,
// and TearDown empties it.
std::vector<std::tuple<int, int64_t, int64_t>> steps;
void RecordStep(int kind, int64_t source, int64_t destination) { steps.emplace_back(kind, source, destination); }

class RateOptions : public SoundSystemWorld {
 protected:
  void TearDown() override {
    // The observer is unset before the base teardown, so no later conversion writes into steps.
    RateConvertStepObserver = nullptr;
    steps.clear();
    SoundSystemWorld::TearDown();
  }
};

TEST_F(RateOptions, FactorOneLoadsTheSamplesUnchangedAsFloat) {
  const Bytes wave = Wave16(1, 22050, 500);
  SoundCreateSettings.pitchOptionOn = 1;
  SoundCreateSettings.pitchFactor = 1.0f;
  RateConvertStepObserver = RecordStep;
  const int sound = Load(wave, 1);
  ASSERT_GE(sound, 0);
  // Even at factor 1 the front reports two passes.
  ASSERT_EQ(steps.size(), 2u);
  // The front hands the WAVE reader float samples, which it delivers as 16-bit: a 16-bit source comes back
  // unchanged.
  const SOUNDBUFFER& buffer = Record(sound)->buffers[0];
  EXPECT_EQ(buffer.format.wBitsPerSample, 16);
  // 500 mono 16-bit frames are 1000 bytes. They are compared with the last 1000 bytes of the WAVE
  // image, where the test takes the sample data to lie.
  ASSERT_EQ(buffer.waveData->size, 1000u);
  EXPECT_EQ(std::memcmp(buffer.waveData->data, wave.data() + wave.size() - 1000, 1000), 0);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_SOFTSOUND].liveCount, 0) << "every soft sound of the load is gone";
}

TEST_F(RateOptions, PitchFiveTakesTwoOctavePassesThenAQuarter) {
  const int source = Sine(8000, 4000, 200.0);
  const int sound = CreateSoundHandle(0, 0, 0);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  param.pitchOptionOn = 1;
  param.pitchFactor = 5.0f;
  RateConvertStepObserver = RecordStep;
  ASSERT_EQ(LoadSoundWithRateOptions(sound, &param, source, 1, 0), 0);
  // Five is 2 x 2 x 1.25. Two passes go from 4000 to 8000 frames and back, and the last goes from
  // 4000 to 5000 and back for the remaining 1.25. The recorded kinds alternate 0 and 1 across all
  // six steps.
  const std::vector<std::tuple<int, int64_t, int64_t>> expected = {
      {0, 4000, 8000}, {1, 8000, 4000}, {0, 4000, 8000}, {1, 8000, 4000}, {0, 4000, 5000}, {1, 5000, 4000}};
  EXPECT_EQ(steps, expected);
  // The pitch passes leave the length at the source's 4000 frames.
  EXPECT_EQ(GetSoundHandleTotalSamples(sound, 0), 4000);
}

TEST_F(RateOptions, IntegerSourcesOfOtherDepthsAreRefused) {
  // A 24-bit integer source, which the length option refuses. The other loads here use 16-bit or
  // float.
  const int source = MakeSoftSound(1, 24, 8000, 100, 0);
  ASSERT_GE(source, 0);
  const int sound = CreateSoundHandle(0, 0, 0);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  param.lengthOptionOn = 1;
  param.lengthFactor = 1.5f;
  EXPECT_EQ(LoadSoundWithRateOptions(sound, &param, source, 1, 0), -1);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_SOFTSOUND].liveCount, 1) << "only the caller's source is left";
}

TEST_F(SoundSystemWorld, StretchKeepsThePitchAndResamplingMovesIt) {
  const int rate = 44100;
  const int64_t n = 22050;
  const int source = Sine(rate, n, 441.0);
  const int crossings = ZeroCrossings(source);
  // 22050 frames at 44100 Hz is 0.5 s of 441 Hz, about 441 crossings; the margin of 2 covers the
  // two ends.
  ASSERT_NEAR(crossings, 441, 2);

  const int longer = MakeSoftSound(1, 0, rate, n * 3 / 2, 1);
  // Stretching 22050 frames to 33075 keeps the period at 100 frames, so the crossings grow with
  // the length.
  ASSERT_EQ(TimeStretchSoftSound(source, longer), 0);
  EXPECT_NEAR(ZeroCrossings(longer), crossings * 1.5, crossings * 0.05) << "length x1.5, same frequency";

  // Pitch x2: stretched to twice the length, then resampled back to the original length.
  const int twice = MakeSoftSound(1, 0, rate, n * 2, 1);
  const int raised = MakeSoftSound(1, 0, rate, n, 1);
  ASSERT_EQ(TimeStretchSoftSound(source, twice), 0);
  // Resampling 44100 frames down to 22050 halves the period to 50 frames. That doubles the
  // crossings while the length returns to n.
  ASSERT_EQ(ResampleSoftSound(twice, raised), 0);
  EXPECT_NEAR(ZeroCrossings(raised), crossings * 2, crossings * 0.05);

  // The same through 16-bit integers: the resampler converts through float soft sounds of its own.
  const int ints = MakeSoftSound(1, 16, rate, n * 2, 0);
  const int intsRaised = MakeSoftSound(1, 16, rate, n, 0);
  const int twiceInts = MakeSoftSound(1, 16, rate, n * 2, 0);
  // The stretched float sine is copied into 16-bit, so the resampler gets an integer source of the
  // same length.
  ASSERT_EQ(CopySoftSoundFloatToInt(twice, ints), 0);
  ASSERT_EQ(ResampleSoftSound(ints, intsRaised), 0);
  const int check = MakeSoftSound(1, 0, rate, n, 1);
  // The integer result is turned back to float only so ZeroCrossings can read it.
  ASSERT_EQ(CopySoftSoundIntToFloat(intsRaised, check), 0);
  EXPECT_NEAR(ZeroCrossings(check), crossings * 2, crossings * 0.05);

  EXPECT_EQ(TimeStretchSoftSound(source, source), -1) << "equal counts";
  EXPECT_EQ(ResampleSoftSound(twice, twiceInts), -1) << "different formats";
}

// Cases whose arithmetic would not move on, or that never reach the fast phase: every one ends and writes every
// destination frame.
TEST_F(SoundSystemWorld, EveryStretchEndsAndWritesTheWholeDestination) {
  // Each case drives one stretch from source to destination frames at its rate. Silent cases are
  // stereo and all zero; the others are mono 220 Hz sines.
  struct Case {
    const char* name;
    int rate;
    int64_t source, destination;
    bool silent;
  };
  const Case cases[] = {
      {"shorter than 40 ms", 44100, 1000, 1500, false},
      {"silence keeps the shortest lag", 44100, 20000, 30000, true},
      {"silence shortened", 44100, 30000, 20000, true},
      {"shortened by less than 513/512", 44100, 20000, 19990, false},
      {"100 Hz", 100, 400, 300, true},
      {"100 Hz lengthened", 100, 300, 700, true},
      {"beyond a factor of 2", 8000, 1000, 5000, false},
      {"below a factor of 1/2", 8000, 5000, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int source = c.silent ? MakeSoftSound(2, 0, c.rate, c.source, 1) : Sine(c.rate, c.source, 220.0);
    // Two float channels take 8 bytes a frame.
    if (c.silent) std::memset(Floats(source), 0, static_cast<size_t>(c.source) * 8);
    const int channels = c.silent ? 2 : 1;
    const int destination = MakeSoftSound(channels, 0, c.rate, c.destination, 1);
    const size_t count = static_cast<size_t>(c.destination) * channels;
    // NaN marks every destination sample, so any NaN left afterwards was never written.
    for (size_t i = 0; i < count; ++i) Floats(destination)[i] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(TimeStretchSoftSound(source, destination), 0);
    size_t unwritten = 0;
    for (size_t i = 0; i < count; ++i) unwritten += std::isnan(Floats(destination)[i]) ? 1 : 0;
    EXPECT_EQ(unwritten, 0u);
    // Both soft sounds are deleted each round, so the cases don't pile up.
    DeleteSoftSound(source);
    DeleteSoftSound(destination);
  }
}

}  // namespace
