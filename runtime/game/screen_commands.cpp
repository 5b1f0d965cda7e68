#include "runtime/game/screen_commands.h"

#include "runtime/game/game_environment.h"
#include "runtime/game/transition_command.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/picture/system_state.h"

CommandResult CommandTransitionSetting(Game_EventInterpreter& interpreter) {
  const int32_t rule = interpreter.Arg(1);
  const int32_t packed = interpreter.Arg(2);
  // Older commands keep the frames in the low half of integer 2; newer ones add integer 3, which may name a
  // variable.
  const int32_t frames = interpreter.ArgCount() >= 4 ? interpreter.ArgOperand(3) : (packed & 0xFFFF);
  const int32_t wait = (packed >> 16) & 1;
  // Kept with the save, so that a loaded game makes the same transitions.
  SystemState.dispatchValueA = rule;
  SystemState.dispatchValueB = frames;
  SystemState.dispatchValueC = static_cast<uint8_t>(wait);
  Environment.SetTransitionGraphic(rule, frames, wait);
  return CommandResult::YieldTrue;
}

CommandResult CommandHoldMapPicture(Game_EventInterpreter&) {
  SystemState.dispatchFlag = 0;
  Environment.CaptureMapPicture();
  return CommandResult::YieldTrue;
}

CommandResult CommandDrawMapAgain(Game_EventInterpreter&) {
  SystemState.dispatchFlag = 1;
  return CommandResult::YieldTrue;
}

CommandResult CommandAllowOwnMovement(Game_EventInterpreter&) {
  SystemState.eventControlFlag = 1;
  return CommandResult::YieldTrue;
}

CommandResult CommandStopOwnMovement(Game_EventInterpreter&) {
  SystemState.eventControlFlag = 0;
  return CommandResult::YieldTrue;
}

void InstallScreenCommands() {
  SetCommandHandler(160, CommandTransitionSetting);
  SetCommandHandler(177, CommandHoldMapPicture);
  SetCommandHandler(178, CommandDrawMapAgain);
  SetCommandHandler(230, CommandAllowOwnMovement);
  SetCommandHandler(231, CommandStopOwnMovement);
  InstallTransitionCommand();
}
