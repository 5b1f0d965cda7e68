// The shell's side of the system variables: the sound manager's volumes, corrections and tempo, the program-wide
// values that outlive a title restart, and the system state's fields by number.
#include "runtime/game/system_variable_host.h"

#include "runtime/interpreter/system_variables.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each (rate, handle) pair that the recording SetSoundHandleFrequency receives; SetUp clears it,
// so a test sees only its own calls.
std::vector<std::pair<int, int>> FrequencyCalls;

class SystemValuesHostTest : public ::testing::Test {
 protected:
  SystemValuesHost host;
  // Holds the sound library calls that SetUp replaces with the recorder, so that TearDown can put
  // them back.
  GameSoundLibraryCalls savedCalls{};

  // Resets the system state, both sound channels, the MIDI flag and the frame time unit before the
  // host is installed, so that no test inherits a volume, fade or handle from an earlier one.
  void SetUp() override {
    savedCalls = GameSoundCalls;
    GameSoundCalls.SetSoundHandleFrequency = [](int rate, int handle) {
      FrequencyCalls.emplace_back(rate, handle);
      return 0;
    };
    FrequencyCalls.clear();
    SystemState = Game_SystemState();
    SoundManager.music = Game_SoundChannel();
    SoundManager.background = Game_SoundChannel();
    SoundManager.currentIsMidi = false;
    FrameTimeUnit = 1;
    InstallHostSeam(&host);
  }
  void TearDown() override {
    InstallHostSeam(nullptr);
    GameSoundCalls = savedCalls;
    SoundManager.music = Game_SoundChannel();
    SoundManager.background = Game_SoundChannel();
    SystemState = Game_SystemState();
  }
};

// Traced numbers: with a music volume of 50, setting variable 95 to 60 expects a target of 30,
// which is 50 × 60 / 100. The old target of 80 becomes the fade's start, and the fade lasts 3
// frames. The second set expects 50 × 100 / 100.
TEST_F(SystemValuesHostTest, VolumeStartsAShortChangeFromTheVolumeBefore) {
  SystemState.musicVolume = 50;
  SoundManager.music.targetVolume = 80;
  SetSystemVariable(95, 60);
  EXPECT_EQ(GetSystemVariable(95), 60);
  EXPECT_EQ(SoundManager.music.targetVolume, 30);
  EXPECT_EQ(SoundManager.music.fadeInStartVolume, 80);
  EXPECT_EQ(SoundManager.music.fadeCounter, 3);
  // A change already running keeps its course.
  SoundManager.music.fadeCounter = 10;
  SetSystemVariable(95, 100);
  EXPECT_EQ(SoundManager.music.targetVolume, 50);
  EXPECT_EQ(SoundManager.music.fadeCounter, 10);
}

// A background correction of 80 on a parameter of 50 expects a target of 40 with a fade counter of
// 0, so there is no fade; the value of -5 reads back as 0.
TEST_F(SystemValuesHostTest, CorrectionTakesEffectAtTheNextUpdateAndIsNeverNegative) {
  SystemState.backgroundSoundParams[0] = 50;
  SetSystemVariable(101, 80);
  EXPECT_EQ(SoundManager.background.targetVolume, 40);
  EXPECT_EQ(SoundManager.background.fadeCounter, 0);
  EXPECT_EQ(GetSystemVariable(101), 80);
  SetSystemVariable(101, -5);
  EXPECT_EQ(GetSystemVariable(101), 0);
}

// A tempo of 50 on a base frequency of 44100 expects exactly one call, for handle 7, at 22050.
TEST_F(SystemValuesHostTest, TempoSetsThePlayingHandlesFrequency) {
  SoundManager.music.currentHandle = 7;
  SoundManager.baseFrequencies[7] = 44100;
  SetSystemVariable(96, 50);
  ASSERT_EQ(FrequencyCalls.size(), 1u);
  EXPECT_EQ(FrequencyCalls[0], std::make_pair(22050, 7));
  EXPECT_EQ(GetSystemVariable(96), 50);
  SoundManager.music.currentHandle = 0;
  SetSystemVariable(96, 70);  // nothing plays: only kept
  EXPECT_EQ(FrequencyCalls.size(), 1u);
}

// These two values survive the reset of the system state, which is all that the fixture resets, so
// the test zeroes them itself to keep them out of later tests.
TEST_F(SystemValuesHostTest, ProgramWideValuesOutliveTheSystemState) {
  SetSystemVariable(83, 3600);
  SetSystemVariable(120, 2);
  SystemState = Game_SystemState();
  EXPECT_EQ(GetSystemVariable(83), 3600);
  EXPECT_EQ(GetSystemVariable(120), 2);
  SetSystemVariable(83, 0);
  SetSystemVariable(120, 0);
}

TEST_F(SystemValuesHostTest, FieldsOfTheSystemState) {
  SetSystemVariable(37, 4);
  EXPECT_EQ(SystemState.partyDisplayValue, 4);
  SetSystemVariable(65, 128);
  EXPECT_EQ(SystemState.fogOpacity, 128);
  SetSystemVariable(134, 0);
  EXPECT_EQ(SystemState.inputFlags[0], 0);
  EXPECT_EQ(GetSystemVariable(8), SystemState.messageFontSize);
  SetStringVariable(kSystemStringBase + 27, "tail");
  EXPECT_EQ(SystemState.systemString1, "tail");
  SystemState.musicFile = "bgm.ogg";
  EXPECT_EQ(GetStringVariable(kSystemStringBase + 33), "bgm.ogg");
}

}  // namespace

// Variable operation+ kind 4 and "<<GET_FILENAME_FROM_PICTURE>>" read the live picture table: a shown picture
// answers for itself, a number between two shown pictures answers as missing.
TEST_F(SystemValuesHostTest, PictureQueriesReadTheLivePictureTable) {
  // The picture table is global and the fixture leaves it alone, so the test resets it before and
  // after its own entries.
  PictureTable.Reset(false);
  PictureTable.entries.resize(2);
  PictureTable.entries[0].pictureNumber = 3;
  PictureTable.entries[0].fileName = "Picture/a.png";
  PictureTable.entries[1].pictureNumber = 7;
  PictureTable.entries[1].fileName = "Picture/b.png";
  PictureTable.entries[1].isErased = true;

  // The value starts at 99, so the two true answers show that it was overwritten with 1 for the
  // shown picture and 0 for the erased one.
  int32_t value = 99;
  ASSERT_TRUE(host.PictureInfo(3, 9, value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(host.PictureInfo(7, 9, value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(host.PictureInfo(5, 9, value));
  EXPECT_FALSE(host.PictureInfo(8, 9, value));

  std::string name;
  // An erased picture still gives its file name; a number with no entry gives false.
  ASSERT_TRUE(host.PictureFileName(7, name));
  EXPECT_EQ(name, "Picture/b.png");
  EXPECT_FALSE(host.PictureFileName(4, name));
  PictureTable.Reset(false);
}
