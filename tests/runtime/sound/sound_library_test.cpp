// The sound manager on the real library, started on SDL's headless device: a tagged Ogg Vorbis piece loops at
// its tags, a tagged sound effect's instance is deleted once it has ended, and "Sound" handles do not pile up
// over many sound effects.
#include "sound_test_world.h"

#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_settings.h"
#include "library/sound/sound_system.h"
#include "tools/zarv-sound/sound_writer.h"

#include <chrono>
#include <thread>

namespace {

using namespace sound_test;

class SoundOnLibrary : public SoundWorld {
 protected:
  void SetUp() override {
    SoundWorld::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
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
