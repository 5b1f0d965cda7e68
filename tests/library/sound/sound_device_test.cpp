// The whole road to a real SDL device: a sine played through WASAPI on SDL's "disk" driver, read back from the
// file it writes; and buffer operations racing the play thread (run under ThreadSanitizer too).
#include "sound_output_test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

namespace {

using sound_test::OutputWorld;

class DeviceWorld : public OutputWorld {
 protected:
  void TearDown() override {
    OutputWorld::TearDown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
  }

  // Waits until the device took at least frames frames (false after 10 s).
  static bool WaitForFrames(uint64_t frames) {
    for (int i = 0; i < 1000; ++i) {
      uint64_t position = 0, frequency = 0;
      if (GetOutputClockPosition(&position, &frequency) == 0 && position >= frames) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

// 1 kHz at -6 dB (amplitude 10^(-6/20) of full scale) for 1 s, looping: 44100 frames hold exactly 1000 periods,
// so the loop's wrap is seamless, and so must be every wrap of the endpoint ring.
TEST_F(DeviceWorld, DiskDriverRecordsTheSineAtItsFrequencyAndLevel) {
  const std::string file = folder_ + "/disk.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  // A 200 ms period: the play thread wakes every 100 ms and the ring holds two periods, so that even a machine
  // busy with a parallel test run (where a 40 ms period once ran dry) does not starve the device.
  WasapiLatencySet = 1;
  WasapiLatency = 2000000;
  ASSERT_EQ(StartSoundOutput(), 0);
  const uint32_t rate = SoundMixOutputFormat.samplesPerSec;
  ASSERT_EQ(SoundMixOutputFormat.floatFlag, 1);

  const double amplitude = std::pow(10.0, -6.0 / 20.0);
  std::vector<int16_t> samples(2 * 44100);
  for (int i = 0; i < 44100; ++i) {
    const auto s = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)));
    samples[2 * i] = samples[2 * i + 1] = s;
  }
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  SOUNDBUFFER b{};
  ASSERT_EQ(SndBuf_Create(&b, 44100 * 4, &f, nullptr, 0, 1, 0), 0);
  std::memcpy(b.waveData->data, samples.data(), 44100 * 4);
  uint64_t startFrames = 0, frequency = 0;
  GetOutputClockPosition(&startFrames, &frequency);
  ASSERT_EQ(SndBuf_Play(&b, 1), 0);
  // The sound reaches the file behind the endpoint ring: 1.4 s of it past that.
  ASSERT_TRUE(WaitForFrames(startFrames + rate * 14 / 10 + GetWasapiBufferFrames()));
  SndBuf_Stop(&b, 0);
  SndBuf_Release(&b);
  EndSoundOutput();

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> left(bytes.size() / 8);
  for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + 8 * i, 4);
  size_t first = 0;
  while (first < left.size() && std::fabs(left[first]) < 1e-4f) ++first;
  const size_t begin = first + rate / 10;
  const size_t end = first + rate * 12 / 10;  // past the loop's wrap at 1 s
  ASSERT_LT(end, left.size()) << "the device took " << left.size() << " frames";

  // Frequency from the rising zero crossings, placed between samples by interpolation.
  double firstCrossing = -1, lastCrossing = -1;
  int crossings = 0;
  double sumSquares = 0;
  float largestStep = 0;
  for (size_t i = begin; i < end; ++i) {
    sumSquares += static_cast<double>(left[i]) * left[i];
    largestStep = std::max(largestStep, std::fabs(left[i + 1] - left[i]));
    if (left[i] < 0 && left[i + 1] >= 0) {
      const double at = i + left[i] / (left[i] - left[i + 1]);
      if (firstCrossing < 0) firstCrossing = at;
      lastCrossing = at;
      ++crossings;
    }
  }
  const double measured = (crossings - 1) / (lastCrossing - firstCrossing) * rate;
  RecordProperty("frequency_hz", std::to_string(measured));
  EXPECT_NEAR(measured, 1000.0, 5.0) << "within 0.5 %";
  const double peak = std::sqrt(sumSquares / static_cast<double>(end - begin)) * std::sqrt(2.0);
  RecordProperty("level_db", std::to_string(20.0 * std::log10(peak)));
  EXPECT_NEAR(20.0 * std::log10(peak), -6.0, 0.1);
  // The steepest step of the sine between two samples, with 10 % to spare: anything larger is a jump.
  const double steepest = 2.0 * M_PI * 1000.0 / rate * amplitude;
  RecordProperty("largest_step_of_steepest", std::to_string(largestStep / steepest));
  EXPECT_LT(largestStep, steepest * 1.1);
}

// Plays, stops, rates, pans and positions from this thread while the play thread mixes.
TEST_F(DeviceWorld, BufferOperationsRaceThePlayThread) {
  ASSERT_EQ(StartSoundOutput(), 0);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};
  SOUNDBUFFER buffers[4]{};
  for (SOUNDBUFFER& b : buffers) {
    ASSERT_EQ(SndBuf_Create(&b, 4 * 2000, &f, nullptr, 0, 1, 0), 0);
    auto* s = static_cast<int16_t*>(b.waveData->data);
    for (int i = 0; i < 4000; ++i) s[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (unsigned n = 0; std::chrono::steady_clock::now() < until; ++n) {
    SOUNDBUFFER& b = buffers[n % 4];
    switch (n % 7) {
      case 0: SndBuf_Play(&b, static_cast<int>(n & 8)); break;
      case 1: SndBuf_SetFrequency(&b, static_cast<int32_t>(11025 + (n % 5) * 8000)); break;
      case 2: SndBuf_SetPan(&b, static_cast<int32_t>(n % 20001) - 10000); break;
      case 3: SndBuf_SetVolume(&b, -static_cast<int32_t>(n % 3000)); break;
      case 4: SndBuf_SetPosition(&b, (n % 2000) * 4); break;
      case 5: {
        uint32_t play = 0, write = 0;
        SndBuf_GetPosition(&b, &play, &write);
        EXPECT_LE(play, 2000u * 4);
        break;
      }
      default: SndBuf_Stop(&b, 0); break;
    }
    if (n % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (SOUNDBUFFER& b : buffers) SndBuf_Release(&b);
  EXPECT_GT(OutputFramesMixed.load(), 0u);
}

}  // namespace
