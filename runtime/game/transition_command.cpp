/*
 * Commands 161 and 162 and the place command's hook all drive one transition state held in
 * Environment. The screen is first captured into the frozen-screen graph, then StartTransition
 * copies the current transition setting into the running fields. TransitionWaitRunning tells
 * waiters whether a transition they were asked to wait for is still running. Each starter refuses,
 * or retries next frame, while a message window shows or a transition is already running.
 */
#include "runtime/game/transition_command.h"

#include "library/graphics/graph_handle.h"
#include "runtime/game/game_environment.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/map/map_services.h"

namespace {

enum class PlaceTransition : int32_t { None = 0, Plain = 1, Waited = 2 };

}  // namespace

void StartTransition() {
  Game_Environment& e = Environment;
  e.ScreenFrozen = 0;
  e.TransitionActive = 1;
  e.transitionCountdown = e.transitionDuration;
  // The old running rule graph is deleted only when it differs from the graph the setting names
  // and is a handle of 1 or more, so a graph the setting still uses survives.
  if (e.activeRuleGraph != e.ruleGraph && e.activeRuleGraph >= 1) DeleteGraphHandle(e.activeRuleGraph);
  e.runningTransitionWait = e.transitionOption;
  e.activeTransitionKind = e.plainFade;
  e.activeRuleGraph = e.ruleGraph;
  e.transitionRemaining = e.activeTransitionTotal = e.transitionDuration;
}

CommandResult CommandFreezeScreen(Game_EventInterpreter&) {
  if (MessageWindow().Showing() || Environment.TransitionActive) return CommandResult::YieldFalse;
  Environment.ScreenFrozen = 1;
  Environment.CaptureScreen();
  return CommandResult::YieldTrue;
}

CommandResult CommandRunTransition(Game_EventInterpreter&) {
  Game_Environment& e = Environment;
  // With no frozen screen and no message showing, the screen is captured now. A running transition
  // makes the command retry next frame before anything is captured.
  if (!e.ScreenFrozen && !MessageWindow().Showing()) {
    if (e.TransitionActive) return CommandResult::YieldFalse;
    e.ScreenFrozen = 1;
    e.CaptureScreen();
  }
  if (e.TransitionActive) return CommandResult::YieldFalse;
  StartTransition();
  return CommandResult::YieldTrue;
}

void StartPlaceTransition(int32_t kind) {
  const auto transition = static_cast<PlaceTransition>(kind);
  // The wait mark is set for kind 2 even when the guard below refuses to start;
  // TransitionWaitRunning clears it again once no transition is active.
  if (transition == PlaceTransition::Waited) Environment.placeTransitionWait = 1;
  if (transition != PlaceTransition::Plain && transition != PlaceTransition::Waited) return;
  if (MessageWindow().Showing() || Environment.TransitionActive) return;
  Environment.CaptureScreen();
  StartTransition();
}

bool TransitionWaitRunning() {
  if (!Environment.TransitionActive) {
    // The place command's wait lasts until the transition it waited for has ended.
    Environment.placeTransitionWait = 0;
    return false;
  }
  return Environment.runningTransitionWait != 0 || Environment.placeTransitionWait != 0;
}

void InstallTransitionCommand() {
  SetCommandHandler(161, CommandFreezeScreen);
  SetCommandHandler(162, CommandRunTransition);
  MapServices.placeTransition = StartPlaceTransition;
}
