// One mixer block of 441 frames (10 ms at 44100 Hz, float stereo output) over 32 looping 16-bit stereo voices,
// half of them at 22050 Hz and so resampled: MixSoundBuffers against SDL (one SDL_AudioStream per voice for the
// conversion and rate change, SDL_MixAudioFormat to sum) and against a plain loop doing the same sums with
// linear interpolation and no limiter. Throughput is output frames per second (Mframes/s).
#include "bench/bench_ratio.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kVoices = 32;
constexpr uint32_t kBlock = 441;
constexpr uint32_t kOutputRate = 44100;
constexpr uint32_t kSourceFrames = 44100;  // one second per voice

uint32_t VoiceRate(int v) { return v % 2 == 0 ? 44100 : 22050; }

// Voice v's samples: a tone of its own, stereo 16-bit, interleaved.
const std::vector<int16_t>& Samples(int v) {
  static std::vector<std::vector<int16_t>> all = [] {
    std::vector<std::vector<int16_t>> s(kVoices);
    for (int i = 0; i < kVoices; ++i) {
      s[i].resize(2 * kSourceFrames);
      for (uint32_t f = 0; f < kSourceFrames; ++f) {
        const auto x = static_cast<int16_t>(2000.0 * std::sin(2.0 * M_PI * (200.0 + 37.0 * i) * f / VoiceRate(i)));
        s[i][2 * f] = x;
        s[i][2 * f + 1] = static_cast<int16_t>(-x);
      }
    }
    return s;
  }();
  return all[v];
}

void SetCounters(benchmark::State& state) {
  state.counters["Mframes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / 1e6, benchmark::Counter::kIsRate);
}

void BM_MixSoundBuffers(benchmark::State& state) {
  SoundBufferLayerInitialize();
  SelfMixingFlag = 1;
  SoundMixOutputFormat = SOUND_MIX_OUTPUT_FORMAT{3, 2, kOutputRate, kOutputRate * 8, 8, 32, 22, 32, 1, 0};
  OutputSampleRate = kOutputRate;
  SoundMixLimiter = SOUND_MIX_LIMITER{0, 0, 0, kOutputRate / 2};
  SetupMixWorkBuffer(1, kBlock);
  std::vector<std::unique_ptr<SOUNDBUFFER>> voices;
  for (int v = 0; v < kVoices; ++v) {
    const uint32_t rate = VoiceRate(v);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    voices.push_back(std::make_unique<SOUNDBUFFER>());
    SndBuf_Create(voices.back().get(), kSourceFrames * 4, &f, nullptr, 0, 1, 0);
    std::memcpy(voices.back()->waveData->data, Samples(v).data(), kSourceFrames * 4);
    SndBuf_SetVolume(voices.back().get(), -1200);  // 32 voices stay below full scale
    SndBuf_Play(voices.back().get(), 1);
  }
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    MixSoundBuffers(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<uint8_t*>(out.data() + 1), 8, kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state);
  for (auto& v : voices) SndBuf_Release(v.get());
  FreeMixWorkBuffer();
  SelfMixingFlag = 0;
}

void BM_SDLStreamAndMixAudioFormat(benchmark::State& state) {
  struct Voice {
    SDL_AudioStream* stream;
    uint32_t position;  // source frames fed so far, modulo the length
    uint32_t chunk;     // source frames per feed
  };
  std::vector<Voice> voices;
  for (int v = 0; v < kVoices; ++v) {
    const uint32_t rate = VoiceRate(v);
    voices.push_back({SDL_NewAudioStream(AUDIO_S16SYS, 2, static_cast<int>(rate), AUDIO_F32SYS, 2, kOutputRate), 0,
                      kBlock * rate / kOutputRate});
  }
  std::vector<float> out(2 * kBlock), voiceOut(2 * kBlock);
  const int bytes = static_cast<int>(kBlock * 8);
  const int volume = SDL_MIX_MAXVOLUME / 4;  // about -12 dB, as the library's voices
  for (auto _ : state) {
    std::memset(out.data(), 0, out.size() * sizeof(float));
    for (int v = 0; v < kVoices; ++v) {
      Voice& voice = voices[v];
      while (SDL_AudioStreamAvailable(voice.stream) < bytes) {
        const int16_t* from = Samples(v).data() + 2 * voice.position;
        const uint32_t n = std::min(voice.chunk, kSourceFrames - voice.position);
        SDL_AudioStreamPut(voice.stream, from, static_cast<int>(n * 4));
        voice.position = (voice.position + n) % kSourceFrames;
      }
      SDL_AudioStreamGet(voice.stream, voiceOut.data(), bytes);
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(voiceOut.data()),
                         AUDIO_F32SYS, static_cast<Uint32>(bytes), volume);
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state);
  for (Voice& v : voices) SDL_FreeAudioStream(v.stream);
}

// The same sums written plainly: float accumulation, gain per voice, linear interpolation for the resampled.
void BM_PlainLoop(benchmark::State& state) {
  std::vector<double> positions(kVoices, 0.0);
  std::vector<float> out(2 * kBlock);
  const float gain = std::pow(10.0f, -12.0f / 20.0f) / 32768.0f;
  for (auto _ : state) {
    std::memset(out.data(), 0, out.size() * sizeof(float));
    for (int v = 0; v < kVoices; ++v) {
      const int16_t* s = Samples(v).data();
      const double step = static_cast<double>(VoiceRate(v)) / kOutputRate;
      double p = positions[v];
      for (uint32_t i = 0; i < kBlock; ++i) {
        const uint32_t a = static_cast<uint32_t>(p);
        const uint32_t b = a + 1 == kSourceFrames ? 0 : a + 1;
        const float f = static_cast<float>(p - a);
        out[2 * i] += (s[2 * a] + (s[2 * b] - s[2 * a]) * f) * gain;
        out[2 * i + 1] += (s[2 * a + 1] + (s[2 * b + 1] - s[2 * a + 1]) * f) * gain;
        p += step;
        if (p >= kSourceFrames) p -= kSourceFrames;
      }
      positions[v] = p;
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state);
}

BENCHMARK(BM_MixSoundBuffers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SDLStreamAndMixAudioFormat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"mixer/SDL", "BM_MixSoundBuffers", "BM_SDLStreamAndMixAudioFormat", 0},
                               {"mixer/plain loop", "BM_MixSoundBuffers", "BM_PlainLoop", 0}});
}
