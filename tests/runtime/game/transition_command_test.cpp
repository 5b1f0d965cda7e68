// The run-transition command and the place command's transition on the environment record: a capture of its own
// when nothing was frozen, the wait while another transition runs, and the rule graph kept between two
// transitions that share it.
#include "runtime/game/transition_command.h"

#include "runtime/game/game_environment.h"
#include "runtime/interpreter/message_window_seam.h"

#include <gtest/gtest.h>

namespace {

Game_EventInterpreter Idle() { return Game_EventInterpreter(); }

class TransitionCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Environment;
    Environment = Game_Environment::ForDataVersion(250);
    Environment.capturedScreenGraph = -1;  // no graphics: the capture does nothing
  }
  void TearDown() override { Environment = saved_; }
  Game_Environment saved_;
};

TEST_F(TransitionCommand, StartsAtOnceWithoutAFreezeAndWaitsForARunningOne) {
  Environment.transitionDuration = 40;
  Environment.transitionOption = 1;
  Environment.plainFade = 1;
  Game_EventInterpreter interpreter = Idle();
  EXPECT_EQ(CommandRunTransition(interpreter), CommandResult::YieldTrue);
  EXPECT_EQ(Environment.TransitionActive, 1);
  EXPECT_EQ(Environment.ScreenFrozen, 0);
  EXPECT_EQ(Environment.transitionRemaining, 40);
  EXPECT_EQ(Environment.activeTransitionTotal, 40);
  EXPECT_EQ(Environment.runningTransitionWait, 1);
  EXPECT_TRUE(TransitionWaitRunning());
  // A second command waits, frame after frame, until the first has ended.
  EXPECT_EQ(CommandRunTransition(interpreter), CommandResult::YieldFalse);
  EXPECT_EQ(CommandRunTransition(interpreter), CommandResult::YieldFalse);
  Environment.TransitionActive = 0;
  EXPECT_FALSE(TransitionWaitRunning());
  EXPECT_EQ(CommandRunTransition(interpreter), CommandResult::YieldTrue);
}

TEST_F(TransitionCommand, FreezingWaitsForARunningTransitionAndAShownWindow) {
  Game_EventInterpreter interpreter = Idle();
  // A shown message must not be captured into the frozen screen.
  MessageWindow().messageText = "up";
  EXPECT_EQ(CommandFreezeScreen(interpreter), CommandResult::YieldFalse);
  EXPECT_EQ(Environment.ScreenFrozen, 0);
  MessageWindow().Clear();
  Environment.TransitionActive = 1;
  EXPECT_EQ(CommandFreezeScreen(interpreter), CommandResult::YieldFalse);
  EXPECT_EQ(Environment.ScreenFrozen, 0);
  Environment.TransitionActive = 0;
  EXPECT_EQ(CommandFreezeScreen(interpreter), CommandResult::YieldTrue);
  EXPECT_EQ(Environment.ScreenFrozen, 1);
}

TEST_F(TransitionCommand, AFrozenScreenIsNotCapturedAgain) {
  Environment.ScreenFrozen = 1;
  Environment.TransitionActive = 1;
  Game_EventInterpreter interpreter = Idle();
  // Frozen: step 1 is skipped, but the running transition still holds the command back.
  EXPECT_EQ(CommandRunTransition(interpreter), CommandResult::YieldFalse);
  EXPECT_EQ(Environment.ScreenFrozen, 1);
  Environment.TransitionActive = 0;
  EXPECT_EQ(CommandRunTransition(interpreter), CommandResult::YieldTrue);
  EXPECT_EQ(Environment.ScreenFrozen, 0);
}

TEST_F(TransitionCommand, TheSharedRuleGraphIsKept) {
  Environment.ruleGraph = 77;
  Environment.plainFade = 0;
  Environment.transitionDuration = 10;
  Game_EventInterpreter interpreter = Idle();
  EXPECT_EQ(CommandRunTransition(interpreter), CommandResult::YieldTrue);
  EXPECT_EQ(Environment.activeRuleGraph, 77);
  EXPECT_EQ(Environment.activeTransitionKind, 0);
  Environment.TransitionActive = 0;
  EXPECT_EQ(CommandRunTransition(interpreter), CommandResult::YieldTrue);
  EXPECT_EQ(Environment.activeRuleGraph, 77);
  EXPECT_EQ(Environment.ruleGraph, 77);
}

TEST_F(TransitionCommand, ThePlaceCommandsTransition) {
  Environment.transitionDuration = 12;
  StartPlaceTransition(0);
  EXPECT_EQ(Environment.TransitionActive, 0);
  StartPlaceTransition(2);
  EXPECT_EQ(Environment.TransitionActive, 1);
  EXPECT_EQ(Environment.placeTransitionWait, 1);
  EXPECT_TRUE(TransitionWaitRunning());
  // A second request while one runs starts nothing new.
  Environment.transitionRemaining = 3;
  StartPlaceTransition(1);
  EXPECT_EQ(Environment.transitionRemaining, 3);
  Environment.TransitionActive = 0;
  EXPECT_FALSE(TransitionWaitRunning());
  EXPECT_EQ(Environment.placeTransitionWait, 0);
}

}  // namespace
