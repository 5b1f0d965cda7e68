// The sound system's start and end: the start on the headless device, a refused second start, a start without
// any output device (ended again, every call -1, a second end harmless), and an end followed by a new start.
#include "sound_system_test_support.h"

#include "library/core/tracked_memory.h"
#include "library/sound/beep_buffer.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/windows/platform_sound_buffer.h"

namespace {

using sound_test::Bytes;
using sound_test::SoundSystemWorld;

using SoundSystemStart = SoundSystemWorld;

// The fixture has already started the system, so this checks what a start leaves set up and then
// tries a second start.
TEST_F(SoundSystemStart, StartsOnTheDeviceAndRefusesASecondStart) {
  EXPECT_EQ(IsSoundSystemStarted(), 1);
  EXPECT_EQ(IsSoundOutputStarted(), 1);
  EXPECT_TRUE(LogHas("WASAPI の初期化は正常に終了しました\n"));
  // The release length is half the output rate in frames; at 48000 samples per second it is 24000
  // frames.
  EXPECT_EQ(SoundMixLimiter.releaseFrames, static_cast<int32_t>(SoundMixOutputFormat.samplesPerSec / 2));
  EXPECT_EQ(SoundListener.front.z, 1.0f);
  EXPECT_EQ(SoundListener.right.x, 1.0f);
  EXPECT_EQ(SoundListener.outerVolume, 0.75f);
  EXPECT_EQ(SoundCreateSettings.oggBytesPerSample, 2);
  for (const BEEP_BUFFER& beep : Beep.buffers) EXPECT_EQ(beep.buffer.valid, 1);
  // Indices 8192 and 65536 - 8192 mirror each other in the table, so their entries are expected
  // equal in size and opposite in sign, with zero at index 0.
  EXPECT_EQ(SoundSineTable[0], 0);
  EXPECT_EQ(SoundSineTable[8192], 11585);
  EXPECT_EQ(SoundSineTable[65536 - 8192], -11585);
  // The 8-bit table spans the whole 16-bit range from its first entry to its last.
  EXPECT_EQ(Sound8BitTable[0], -32768);
  EXPECT_EQ(Sound8BitTable[255], 32767);

  // A second start answers -1 and leaves both the system and the output in the started state.
  EXPECT_EQ(StartSoundSystem(), -1);
  EXPECT_EQ(IsSoundSystemStarted(), 1);
  EXPECT_EQ(IsSoundOutputStarted(), 1);
}

TEST_F(SoundSystemStart, WithoutAnOutputDeviceItEndsAgainAndEveryCallAnswersMinusOne) {
  const Bytes wave = Wave16(2, 44100, 100);
  // Ends the fixture's start, so that the next start runs again with the device enumerator class
  // hidden; TearDown shows it again.
  ShutdownSoundSystem();
  PlatformHideComClass(CLSID_MMDeviceEnumerator, true);
  EXPECT_EQ(StartSoundSystem(), -1);
  EXPECT_EQ(IsSoundSystemStarted(), 0);
  const std::string log = LogText();
  // rfind picks the last end message, the one written by the failed start rather than by the end
  // just above, and the completion text must follow it.
  const size_t endLine = log.rfind("サウンド関連の終了処理... ");
  ASSERT_NE(endLine, std::string::npos);
  EXPECT_NE(log.find("完了\n", endLine), std::string::npos);
  EXPECT_NE(log.find("DirectSoundインターフェースの取得に失敗しました"), std::string::npos);

  // With the system down, each of these calls returns -1.
  EXPECT_EQ(Load(wave, 1), -1);
  EXPECT_EQ(DeleteAllSoundHandles(), -1);
  EXPECT_EQ(SetSoundHandlesPause(1), -1);
  EXPECT_EQ(SetSoundHandlesPause(0), -1);
  EXPECT_EQ(PlaySoundHandle(0x0C000000, 1, 1), -1);
  EXPECT_EQ(ProcessPlayingSoundHandles(), -1);
  EXPECT_EQ(CreateSoundHandle(0, 0, 0), -1) << "the type was ended with the system";

  // Ending an already ended system answers 0, twice in a row.
  EXPECT_EQ(ShutdownSoundSystem(), 0);
  EXPECT_EQ(ShutdownSoundSystem(), 0);
  EXPECT_EQ(IsSoundSystemStarted(), 0);
}

TEST_F(SoundSystemStart, AnEndLeavesNothingAndANewStartWorksAgain) {
  const Bytes wave = Wave16(2, 44100, 4410);
  // Three rounds show that an end and a new start can repeat; each round restarts, which leaves
  // the system started for the next round and for TearDown.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int handle = Load(wave, 3);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(PlaySoundHandle(handle, 3, 1), 0);
    EXPECT_EQ(SetSoundHandlesPause(1), 0);
    EXPECT_EQ(SetSoundHandlesPause(0), 0);
    // The count is taken while the handle is loaded and playing, so the end must free at least one
    // tracked block.
    const int allocations = GetTrackedAllocCount();
    EXPECT_EQ(ShutdownSoundSystem(), 0);
    EXPECT_EQ(IsSoundSystemStarted(), 0);
    EXPECT_LT(GetTrackedAllocCount(), allocations);
    // Every lock is gone with the end: a pause after it must not enter one.
    EXPECT_EQ(SetSoundHandlesPause(1), -1);
    EXPECT_EQ(PlaySoundHandle(handle, 1, 1), -1);
    ASSERT_EQ(StartSoundSystem(), 0);
    // A handle number from before the end is refused even after the new start.
    EXPECT_EQ(PlaySoundHandle(handle, 1, 1), -1) << "a handle of the previous run";
  }
}

TEST_F(SoundSystemStart, TheEndFreesEverythingTheSystemMade) {
  // The baseline is taken with the system down, so everything the start and the loads allocate has
  // to be freed again by the end.
  ShutdownSoundSystem();
  const int before = GetTrackedAllocCount();
  const uint32_t bytesBefore = GetTrackedAllocTotal();
  const Bytes wave = Wave16(1, 22050, 2205);
  ASSERT_EQ(StartSoundSystem(), 0);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  // Even a sound marked to be kept on delete-all must be freed by the end.
  param.keepOnDeleteAll = 1;
  ASSERT_GE(LoadSoundFromMemoryImageWithParam(&param, 1, -1, wave.data(), wave.size(), 2, -1, 0, 0), 0);
  ASSERT_GE(Load(wave, 1), 0);
  ShutdownSoundSystem();
  EXPECT_EQ(GetTrackedAllocCount(), before);
  EXPECT_EQ(GetTrackedAllocTotal(), bytesBefore);
}

}  // namespace
