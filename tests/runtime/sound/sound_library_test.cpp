// The sound manager on the real library, started on SDL's headless device: a tagged Ogg Vorbis piece loops at
// its tags (heard on the "disk" driver: it jumps back at the tag's end, not at the data's end), a tagged sound
// effect's instance is deleted once it has ended, and "Sound" handles do not pile up over many sound effects.
#include "signal_measures.h"
#include "sound_test_world.h"

#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_settings.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/sound_output.h"
#include "library/sound/windows/wasapi_output.h"
#include "tools/zarv-sound/sound_writer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>

namespace {

using namespace sound_test;

class SoundOnLibrary : public SoundWorld {
 protected:
  void SetUp() override {
    SoundWorld::SetUp();
    ChooseDriver();
    LogResetForTest();
    LogSetStderrEcho(0);
    std::u16string folder16(folder_.begin(), folder_.end());
    LogSetFolder(folder16.c_str());
    LogFileSetup();
    ASSERT_EQ(StartSoundSystem(), 0);
    GameSoundCalls = LibraryGameSoundCalls();
  }
  void TearDown() override {
    manager_.Reset();
    ShutdownSoundSystem();
    GameSoundCalls = RecordingCalls();
    LogResetForTest();
    SoundWorld::TearDown();
  }
  virtual void ChooseDriver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  static void WriteBytes(const std::string& name, const sound_kit::Bytes& bytes) {
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  static int LiveSoundHandles() { return HandleTypeTables[HANDLE_TYPE_SOUND].liveCount; }
  static void Frames(Game_SoundManager& m, int count) {
    for (int i = 0; i < count; ++i) {
      m.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
};

// What the library answered to the loop points from the tags.
int LoopBackResult = -2, LoopTriggerResult = -2;
int64_t LoopBackGiven = -1, LoopTriggerGiven = -1;

TEST_F(SoundOnLibrary, ATaggedOggPieceLoopsAtItsTags) {
  constexpr int kRate = 22050;
  // One second; the loop runs from 0.2 s for 0.3 s, so a piece that did not loop would end after a second.
  const sound_kit::Bytes ogg = sound_kit::EncodeOggVorbis(sound_kit::SineTone(1, kRate, kRate), 1, kRate,
                                                          {"LOOPSTART=4410", "LOOPLENGTH=6615"});
  ASSERT_FALSE(ogg.empty());
  WriteBytes("tagged.ogg", ogg);
  GameSoundCalls.SetSoundHandleLoopBackSample = [](int64_t sample, int handle) {
    LoopBackGiven = sample;
    return LoopBackResult = SetSoundHandleLoopBackSample(sample, handle);
  };
  GameSoundCalls.SetSoundHandleLoopTriggerSample = [](int64_t sample, int handle) {
    LoopTriggerGiven = sample;
    return LoopTriggerResult = SetSoundHandleLoopTriggerSample(sample, handle);
  };
  SetRow(kSoundKindMusic, 0, "tagged.ogg");
  manager_.PlaySound(kSoundKindMusic, 0, 0, 0, 0);
  const int handle = manager_.music.currentHandle;
  ASSERT_GT(handle, 0);
  EXPECT_EQ(LoopBackGiven, 4410);
  EXPECT_EQ(LoopTriggerGiven, 4410 + 6615);
  EXPECT_EQ(LoopBackResult, 0) << "the library takes the loop start";
  EXPECT_EQ(LoopTriggerResult, 0) << "and the loop end";
  Frames(manager_, 90);  // 1.5 s
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 1) << "still playing past its end: it loops";
}

// The library on SDL's "disk" driver with the sound thread refilling streams, so that what the device took can
// be read back from the file and heard window by window.
class SoundOnDisk : public SoundOnLibrary {
 protected:
  void ChooseDriver() override {
    disk_ = folder_ + "/disk.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk_.c_str(), 1);
    SoundThreadCalls = SOUND_THREAD_CALLS{ProcessStreamSounds, ProcessSoundBufferCycles, ProcessPlayingSoundHandles,
                                          nullptr};
    // A 40 ms period fed two periods ahead: a busy machine does not starve the device.
    WasapiLatencySet = 1;
    WasapiLatency = 400000;
    // A limiter still holding the gain down after an earlier test would scale the samples.
    SoundMixLimiter.active = 0;
    SoundMixLimiter.counter = 0;
  }
  void TearDown() override {
    SoundOnLibrary::TearDown();
    SoundThreadCalls = SOUND_THREAD_CALLS{};
    WasapiLatencySet = WasapiLatency = 0;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
  }
  static uint64_t DeviceFrames() {
    uint64_t position = 0, frequency = 0;
    GetOutputClockPosition(&position, &frequency);
    return position;
  }
  // The left channel of what the device took (32-bit float frames of two channels).
  std::vector<float> Recorded() const {
    std::ifstream in(disk_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = 4u * SoundMixOutputFormat.channels;
    std::vector<float> left(frameBytes ? bytes.size() / frameBytes : 0);
    for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + frameBytes * i, 4);
    return left;
  }

  std::string disk_;
};

// The music: an opening at 440 Hz, the loop's first half at 880 Hz and its second at 1320 Hz, then silence to
// the data's end. Looping at the tags, the opening is heard once and then only the two halves, the second always
// followed by the first once a loop's length has passed; music looping at the data's end would bring back the
// silence and the opening, and one that does not loop would fall silent.
TEST_F(SoundOnDisk, ATaggedOggMusicJumpsBackAtItsTagsEnd) {
  ASSERT_EQ(SoundMixOutputFormat.floatFlag, 1);
  constexpr int kRate = 22050;
  constexpr int kOpening = kRate * 3 / 10, kHalf = kRate / 5, kTail = kRate / 2;
  constexpr int kLoopStart = kOpening, kLoopLength = 2 * kHalf;
  std::vector<int16_t> samples;
  auto tone = [&](double hz, int frames) {
    for (int f = 0; f < frames; ++f) {
      samples.push_back(static_cast<int16_t>(hz > 0 ? 12000.0 * std::sin(2.0 * 3.14159265358979 * hz * f / kRate) : 0));
    }
  };
  tone(440, kOpening);
  tone(880, kHalf);
  tone(1320, kHalf);
  tone(0, kTail);
  const sound_kit::Bytes ogg =
      sound_kit::EncodeOggVorbis(samples, 1, kRate,
                                 {"LOOPSTART=" + std::to_string(kLoopStart), "LOOPLENGTH=" + std::to_string(kLoopLength)});
  ASSERT_FALSE(ogg.empty());
  WriteBytes("halves.ogg", ogg);
  SetRow(kSoundKindMusic, 0, "halves.ogg");

  const double rate = SoundMixOutputFormat.samplesPerSec;
  const uint64_t from = DeviceFrames();
  manager_.PlaySound(kSoundKindMusic, 0, 0, 0, 0);
  ASSERT_GT(manager_.music.currentHandle, 0);
  // The opening and four loops and a little more.
  const auto until = from + static_cast<uint64_t>(rate * (0.3 + 4 * 0.4 + 0.2));
  for (int i = 0; i < 2000 && DeviceFrames() < until; ++i) Frames(manager_, 1);
  manager_.Reset();
  ShutdownSoundSystem();

  // Each 20 ms window named by its loudest tone: 'A' 440 Hz, 'B' 880 Hz, 'C' 1320 Hz, 's' silence, '?' across a
  // change of tone, with no clear winner.
  const std::vector<float> left = Recorded();
  const size_t window = static_cast<size_t>(rate) / 50;
  std::string heard;
  for (size_t at = 0; at + window <= left.size(); at += window) {
    using signal_measures::ToneAmplitude;
    const double a = ToneAmplitude(left, at, window, 440, rate), b = ToneAmplitude(left, at, window, 880, rate),
                 c = ToneAmplitude(left, at, window, 1320, rate);
    const double top = std::max({a, b, c});
    if (top < 0.01) {
      heard += 's';
    } else if (top > 3 * (a + b + c - top)) {
      heard += top == a ? 'A' : (top == b ? 'B' : 'C');
    } else {
      heard += '?';
    }
  }
  // Between the silence before the play and the silence after the stop.
  const size_t first = heard.find_first_not_of('s'), last = heard.find_last_not_of('s');
  ASSERT_NE(first, std::string::npos) << "nothing was heard";
  // A refill that comes late on a loaded machine leaves a short gap of silence in the recording, after which the
  // sound goes on where it was; the silence past the data's end, which a loop at the data's end would play, lasts
  // 25 windows. Gaps shorter than 10 windows are taken out.
  const std::string raw = heard.substr(first, last - first + 1);
  std::string played;
  for (size_t i = 0; i < raw.size();) {
    size_t j = i;
    while (j < raw.size() && raw[j] == 's') ++j;
    if (j > i) {
      if (j - i >= 10) played.append(j - i, 's');
      i = j;
    } else {
      played += raw[i++];
    }
  }
  RecordProperty("heard", raw);
  const size_t loopFrom = played.find('B');
  ASSERT_NE(loopFrom, std::string::npos) << played;
  EXPECT_EQ(played.find_first_not_of("A?"), loopFrom) << "the opening comes first: " << played;
  const std::string loops = played.substr(loopFrom);
  EXPECT_EQ(loops.find_first_not_of("BC?"), std::string::npos)
      << "after the opening only the loop: no silence from past the tag's end, no opening again: " << played;
  // Where the second half gives way to the first: one loop's length (20 windows) apart.
  std::vector<size_t> seams;
  char before = 'B';
  for (size_t i = 0; i < loops.size(); ++i) {
    if (loops[i] == '?') continue;
    if (before == 'C' && loops[i] == 'B') seams.push_back(i);
    before = loops[i];
  }
  EXPECT_GE(seams.size(), 3u) << played;
  for (size_t i = 1; i < seams.size(); ++i) EXPECT_NEAR(static_cast<double>(seams[i] - seams[i - 1]), 20.0, 1.5) << played;
}

TEST_F(SoundOnLibrary, TaggedEffectInstancesAreDeletedOnceEndedAndHandlesStayFlat) {
  constexpr int kRate = 22050;
  const std::vector<int16_t> tone = sound_kit::SineTone(1, kRate, kRate / 50);  // 20 ms
  const sound_kit::Bytes pcm = sound_kit::Int16Bytes(tone);
  WriteBytes("click.wav", sound_kit::PcmWave(1, kRate, 16, pcm.data(), pcm.size()));
  SetRow(kSoundKindEffect, 1, "click.wav");
  manager_.PlaySound(kSoundKindEffect, 1, 0, 0, 7);
  const int instance = manager_.queueHandles.at(0);
  Frames(manager_, 20);
  EXPECT_TRUE(manager_.queueHandles.empty());
  EXPECT_EQ(CheckSoundHandlePlaying(instance), -1) << "the instance's handle is gone";

  const int before = LiveSoundHandles();
  int most = 0;
  for (int i = 0; i < 200; ++i) {
    manager_.PlaySound(kSoundKindEffect, 1, 0, 0, 7);
    manager_.PlaySound(kSoundKindEffect, 1, 0, 0, 0);
    Frames(manager_, 1);
    most = std::max(most, LiveSoundHandles());
  }
  Frames(manager_, 20);
  RecordProperty("most_live_handles", most);
  EXPECT_LE(LiveSoundHandles(), before + 1) << "the listed row may stay loaded";
  EXPECT_LT(most, before + 20);
}

}  // namespace
