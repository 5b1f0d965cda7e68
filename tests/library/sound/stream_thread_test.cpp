// Streams refilled by the sound thread: looping WAVE and Ogg Vorbis sounds recorded on SDL's "disk" driver and
// compared with their decoded source across every loop seam, and the public setters racing the refill (run
// under ThreadSanitizer too).
#include "sound_system_test_support.h"

#include "library/core/async_load.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/file/memory_stream.h"
#include "library/sound/sound_convert.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_settings.h"
#include "library/sound/stream_sound.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

using sound_test::Bytes;
using sound_test::SoundSystemWorld;

// The sound system with its thread doing the stream and playing-list passes.
class RefilledStreams : public SoundSystemWorld {
 protected:
  RefilledStreams() { startSystem_ = false; }
  void TearDown() override {
    SoundSystemWorld::TearDown();
    SoundThreadCalls = SOUND_THREAD_CALLS{};
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
  }
  void Start() {
    SoundThreadCalls = SOUND_THREAD_CALLS{ProcessStreamSounds, ProcessSoundBufferCycles, ProcessPlayingSoundHandles,
                                          nullptr};
    // A 40 ms period: the device is fed two periods ahead, so a busy machine does not starve it.
    WasapiLatencySet = 1;
    WasapiLatency = 400000;
    // A limiter still holding the gain down after an earlier test would scale the samples.
    SoundMixLimiter.active = 0;
    SoundMixLimiter.counter = 0;
    ASSERT_EQ(StartSoundSystem(), 0);
  }

  // Waits until the device took at least frames frames (false after 20 s).
  static bool WaitForFrames(uint64_t frames) {
    for (int i = 0; i < 2000; ++i) {
      uint64_t position = 0, frequency = 0;
      if (GetOutputClockPosition(&position, &frequency) == 0 && position >= frames) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Pseudo-random 16-bit mono samples: no stretch of them repeats, so the recording aligns in one place.
  static std::vector<int16_t> Noise(uint32_t frames) {
    std::vector<int16_t> s(frames);
    uint32_t x = 12345;
    for (auto& v : s) {
      x = x * 1664525u + 1013904223u;
      v = static_cast<int16_t>(static_cast<int32_t>(x >> 16) % 12000 - 6000);
    }
    return s;
  }

  // The PCM the library's converter makes of an image: the reference the recording must equal.
  static std::vector<int16_t> Decode(const Bytes& image) {
    MEMORY_STREAM* memory = CreateMemStream(image.data(), image.size());
    const STREAM_DATA stream{*GetMemStreamFunctions(), memory};
    auto converter = std::make_unique<SOUND_CONVERTER>();
    std::memset(static_cast<void*>(converter.get()), 0, sizeof(SOUND_CONVERTER));
    std::vector<int16_t> out;
    if (OpenSoundConverter(converter.get(), &stream, 0, 2, 0) == 0) {
      WAVEFORMATEX format{};
      void* pcm = nullptr;
      uint32_t bytes = 0;
      if (ConvertWholeSound(converter.get(), &format, &pcm, &bytes) == 0) {
        out.resize(bytes / 2);
        std::memcpy(out.data(), pcm, bytes);
        TrackedFree(pcm);
      }
      CloseSoundConverter(converter.get());
    }
    MemStream_Close(memory);
    return out;
  }

  // Plays the image looping from start to end sample three times (and a little more) on the disk driver; the recorded left channel
  // as 16-bit values.
  std::vector<int> Record3Loops(const Bytes& image, uint32_t end, uint32_t length) {
    const int handle = LoadSoundFromMemoryImage(image.data(), image.size(), 1, -1);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(Record(handle)->kind, 1) << "a loop streams";
    uint64_t startFrames = 0, frequency = 0;
    GetOutputClockPosition(&startFrames, &frequency);
    EXPECT_EQ(PlaySoundHandle(handle, 3, 1), 0);
    const uint32_t rate = SoundMixOutputFormat.samplesPerSec;
    EXPECT_TRUE(WaitForFrames(startFrames + end + 3 * length + rate / 2));
    StopSoundHandle(handle, 0);
    ShutdownSoundSystem();
    std::ifstream in(disk_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> left(bytes.size() / 8);
    for (size_t i = 0; i < left.size(); ++i) {
      float v;
      std::memcpy(&v, bytes.data() + 8 * i, 4);
      left[i] = static_cast<int>(std::lround(v * 32768.0f));
    }
    return left;
  }

  // Every seam in the recording: the last frames before the trigger followed at once by the first frames from
  // the loop start, sample for sample. Only the seams are compared, so that a device that falls behind on a busy
  // machine elsewhere in the recording does not count as a click.
  static void ExpectSeamless(const std::vector<int>& recorded, const std::vector<int16_t>& source, uint32_t start,
                             uint32_t end) {
    const size_t side = 128;
    std::vector<int> seam(source.begin() + (end - side), source.begin() + end);
    seam.insert(seam.end(), source.begin() + start, source.begin() + start + side);
    const std::vector<int> opening(source.begin(), source.begin() + side);
    int seams = 0;
    bool opened = false;
    for (size_t at = 0; at + seam.size() <= recorded.size(); ++at) {
      if (std::equal(seam.begin(), seam.end(), recorded.begin() + at)) ++seams;
      if (std::equal(opening.begin(), opening.end(), recorded.begin() + at)) opened = true;
    }
    EXPECT_TRUE(opened) << "the sound's start was not recorded";
    EXPECT_GE(seams, 3) << "seams recorded whole: " << seams;
  }

  void UseDisk() {
    disk_ = folder_ + "/disk.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk_.c_str(), 1);
  }

  std::string disk_;
};

TEST_F(RefilledStreams, ASmplWaveLoopsWithoutAClickOnTheDiskDriver) {
  UseDisk();
  Start();
  ASSERT_EQ(SoundMixOutputFormat.floatFlag, 1);
  const uint32_t rate = SoundMixOutputFormat.samplesPerSec;
  const uint32_t frames = rate / 2, start = rate / 10, end = rate * 4 / 10;
  const std::vector<int16_t> source = Noise(frames);
  const Bytes pcm = sound_kit::Int16Bytes(source);
  const Bytes image = sound_kit::WaveImage(
      {{"fmt ", sound_kit::FmtBodyFor(1, 1, rate, 16)}, {"data", pcm}, {"smpl", sound_kit::SmplBody(start, end)}});
  const std::vector<int> recorded = Record3Loops(image, end, end - start);
  ExpectSeamless(recorded, source, start, end);
}

TEST_F(RefilledStreams, ATaggedOggLoopsWithoutAClickOnTheDiskDriver) {
  UseDisk();
  Start();
  const uint32_t rate = SoundMixOutputFormat.samplesPerSec;
  const uint32_t frames = rate / 2, start = rate / 10, end = rate * 4 / 10;
  const Bytes image = sound_kit::EncodeOggVorbis(
      Noise(frames), 1, static_cast<int>(rate),
      {"LOOPSTART=" + std::to_string(start), "LOOPLENGTH=" + std::to_string(end - start)});
  const std::vector<int16_t> source = Decode(image);
  ASSERT_GE(source.size(), end);
  const std::vector<int> recorded = Record3Loops(image, end, end - start);
  ExpectSeamless(recorded, source, start, end);
}

// Setters, positions and queries from this thread while the sound thread refills the same stream.
TEST_F(RefilledStreams, SettersRaceTheRefill) {
  Start();
  const Bytes wave = Wave16(2, 44100, 44100);
  const int handle = LoadSoundFromMemoryImage(wave.data(), wave.size(), 1, -1);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(SetSoundHandleLoopBackSample(4410, handle), 0);
  ASSERT_EQ(SetSoundHandleLoopTriggerSample(30000, handle), 0);
  ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
  const int64_t total = GetSoundHandleTotalTime(handle);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (unsigned n = 0; std::chrono::steady_clock::now() < until; ++n) {
    switch (n % 9) {
      case 0: ChangeSoundHandleVolume(static_cast<int>(n % 256), handle); break;
      case 1: SetSoundHandlePan(static_cast<int>(n % 20001) - 10000, handle); break;
      case 2: SetSoundHandleFrequency(static_cast<int>(22050 + n % 44100), handle); break;
      case 3: SetSoundHandleLoopBackSample(static_cast<int64_t>(n % 20000), handle); break;
      case 4: SetSoundHandleLoopTriggerSample(static_cast<int64_t>(25000 + n % 15000), handle); break;
      case 5: SetSoundHandleCurrentTime(static_cast<int64_t>(n % 900), handle); break;
      case 6: EXPECT_LE(GetSoundHandleCurrentTime(handle), total); break;
      case 7: SetSoundHandleVolumeDb(static_cast<int>(n % 10001), handle); break;
      default:
        if (n % 5 == 0) StopSoundHandle(handle, 0);
        PlaySoundHandle(handle, 3, 0);
        break;
    }
    if (n % 32 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 1);
  EXPECT_GE(GetStreamSoundPlayBytes(handle), 0);
}

// Looped sounds loaded on the loading pool stream there (the first fill and the loop points are the load's own
// work, never waited for) while the sound thread refills the streams already playing.
TEST_F(RefilledStreams, QueuedLoopedLoadsStreamBesideTheRefill) {
  Start();
  ASSERT_EQ(PrepareASyncLoad(GetCurrentThreadIdValue()), 0);
  ASSERT_EQ(CreateASyncLoadPool(3), 0);
  struct PoolEnd {
    ~PoolEnd() {
      SetASyncLoadSwitch(0);
      StopASyncLoadPool();
      DisposeASyncLoad();
    }
  } poolEnd;
  std::vector<int16_t> samples(44100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i % 2000);
  const Bytes image = sound_kit::WaveImage({{"fmt ", sound_kit::FmtBodyFor(1, 1, 44100, 16)},
                                            {"data", sound_kit::Int16Bytes(samples)},
                                            {"smpl", sound_kit::SmplBody(4410, 22050)}});
  std::vector<int> handles;
  for (int round = 0; round < 3; ++round) {
    SetASyncLoadSwitch(1);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) queued.push_back(Load(image, 1));
    SetASyncLoadSwitch(0);
    handles.insert(handles.end(), queued.begin(), queued.end());
    for (int handle : queued) {
      ASSERT_GE(handle, 0);
      EXPECT_EQ(PlaySoundHandle(handle, 3, 0), 0);
      SOUND_HANDLE_DATA* r = Record(handle);
      EXPECT_EQ(r->kind, 1);
      EXPECT_EQ(r->entries[0].loopBackSample, 4410);
      EXPECT_EQ(r->entries[0].loopTriggerSample, 22050);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int handle : handles) EXPECT_EQ(CheckSoundHandlePlaying(handle), 1);
}

}  // namespace
