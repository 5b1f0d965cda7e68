// The interpreter's screen commands that the shell installs: the transition setting kept for saves and handed to
// the environment, the map held as a picture and drawn again, and characters' own movement during events.
#include "runtime/game/screen_commands.h"

#include "runtime/game/game_environment.h"
#include "runtime/picture/system_state.h"

#include <gtest/gtest.h>

namespace {

Game_EventCommand Command(std::vector<int32_t> args) {
  Game_EventCommand command;
  command.args = std::move(args);
  return command;
}

// Runs `handler` with `args` as the interpreter's current command.
CommandResult RunOne(CommandResult (*handler)(Game_EventInterpreter&), std::vector<int32_t> args) {
  Game_EventInterpreter interpreter;
  interpreter.StartOwnList({Command(std::move(args)), Command({-1})}, -1, -1);
  return handler(interpreter);
}

TEST(ScreenCommands, TransitionSettingTakesItsFramesFromEitherForm) {
  struct Case {
    std::vector<int32_t> args;
    int32_t frames, wait;
  };
  const Case cases[] = {
      {{160, -1, 30}, 30, 0},                   // frames in the low half of integer 2
      {{160, -1, (1 << 16) | 45}, 45, 1},       // the wait bit above them
      {{160, -1, (1 << 16) | 45, 12}, 12, 1},   // integer 3 wins when present
  };
  for (const Case& c : cases) {
    SystemState = Game_SystemState();
    EXPECT_EQ(RunOne(CommandTransitionSetting, c.args), CommandResult::YieldTrue);
    EXPECT_EQ(SystemState.dispatchValueA, -1);
    EXPECT_EQ(SystemState.dispatchValueB, c.frames);
    EXPECT_EQ(SystemState.dispatchValueC, c.wait);
    EXPECT_EQ(Environment.transitionDuration, c.frames);
    EXPECT_EQ(Environment.transitionOption, c.wait);
    EXPECT_EQ(Environment.plainFade, 1);
  }
}

TEST(ScreenCommands, MapPictureAndOwnMovementFlags) {
  SystemState = Game_SystemState();
  EXPECT_EQ(SystemState.dispatchFlag, 1);
  EXPECT_EQ(RunOne(CommandHoldMapPicture, {177}), CommandResult::YieldTrue);
  EXPECT_EQ(SystemState.dispatchFlag, 0);
  EXPECT_EQ(RunOne(CommandDrawMapAgain, {178}), CommandResult::YieldTrue);
  EXPECT_EQ(SystemState.dispatchFlag, 1);

  EXPECT_EQ(SystemState.eventControlFlag, 0);
  EXPECT_EQ(RunOne(CommandAllowOwnMovement, {230}), CommandResult::YieldTrue);
  EXPECT_EQ(SystemState.eventControlFlag, 1);
  EXPECT_EQ(RunOne(CommandStopOwnMovement, {231}), CommandResult::YieldTrue);
  EXPECT_EQ(SystemState.eventControlFlag, 0);
}

}  // namespace
