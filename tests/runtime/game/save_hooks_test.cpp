// The save code's hooks as the game fills them: what applying a save takes from the loaded game (the player's
// shadow, the transition setting, the font names) and the sound effects queued by the game it replaces.
#include "runtime/game/save_hooks.h"

#include "runtime/game/game_environment.h"
#include "runtime/map/game_player.h"
#include "runtime/map/map_services.h"
#include "runtime/picture/system_state.h"
#include "runtime/save/save_manager.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/sound_manager.h"

#include <gtest/gtest.h>

namespace {

// Installs the hooks and gives each global a fresh value; TearDown clears them again so later
// tests see defaults.
class SaveHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSaveHooks();
    SystemState = Game_SystemState();
    Environment = Game_Environment();
    // The stub answers 3 for index 36 and 0 for every other index.
    MapServices.systemVariable = [](int32_t index) { return index == 36 ? 3 : 0; };
    InstallPlayer(&player_);
  }
  void TearDown() override {
    InstallPlayer(nullptr);
    MapServices.systemVariable = nullptr;
    SaveServices = SaveServiceHooks();
    SystemState = Game_SystemState();
    TestPlay = 0;
  }
  Game_Player player_;
};

TEST_F(SaveHooks, AfterApplyTakesTheLoadedShadowTransitionAndFonts) {
  ASSERT_NE(SaveServices.afterApply, nullptr);
  // afterApply copies dispatchValueB and dispatchValueC into transitionDuration and
  // transitionOption, and sets plainFade to 1.
  SystemState.dispatchValueA = -1;
  SystemState.dispatchValueB = 45;
  SystemState.dispatchValueC = 1;
  SystemState.fontNames = {"", "No Such Font Here", "", "", ""};
  // The one extra byte must receive 3 from system variable 36.
  player_.extraBytes.assign(1, 0);
  Environment.plainFade = 0;
  SaveServices.afterApply();
  EXPECT_EQ(player_.extraBytes.at(0), 3) << "system variable 36";
  EXPECT_EQ(Environment.transitionDuration, 45);
  EXPECT_EQ(Environment.transitionOption, 1);
  EXPECT_EQ(Environment.plainFade, 1);
  ASSERT_EQ(SystemState.fontNames.size(), 5u);
  EXPECT_EQ(SystemState.fontNames[1], "No Such Font Here") << "the loaded names stay";
  ASSERT_GE(SystemState.fontSlots.size(), 5u);
  // Name and slot are kept apart: the loaded name stays while its slot becomes -1.
  EXPECT_EQ(SystemState.fontSlots[1], -1) << "a font that is not installed falls back";
  EXPECT_EQ(Environment.StatusLineMode, -10);

  // In test play afterApply leaves StatusLineMode as it finds it; otherwise it sets -10.
  TestPlay = 1;
  Environment.StatusLineMode = 1;
  SaveServices.afterApply();
  EXPECT_EQ(Environment.StatusLineMode, 1) << "test play keeps its status line";
}

TEST_F(SaveHooks, TheReplacedGamesQueuedSoundEffectsAreDropped) {
  ASSERT_NE(SaveServices.clearSoundLists, nullptr);
  // The four queue vectors run in parallel, one entry per queued sound, and the hook empties all
  // four.
  SoundManager.queueHandles = {1, 2};
  SoundManager.queueDelays = {0, 5};
  SoundManager.queueLoopValues = {0, 0};
  SoundManager.queueTags = {7, 7};
  SaveServices.clearSoundLists();
  EXPECT_TRUE(SoundManager.queueHandles.empty());
  EXPECT_TRUE(SoundManager.queueDelays.empty());
  EXPECT_TRUE(SoundManager.queueLoopValues.empty());
  EXPECT_TRUE(SoundManager.queueTags.empty());
  // The remaining hooks are checked only as installed.
  EXPECT_NE(SaveServices.reloadCommonEvents, nullptr);
  EXPECT_NE(SaveServices.beforeApply, nullptr);
}

}  // namespace
