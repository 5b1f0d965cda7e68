// The run-transition command and the place command's transition: the screen frozen before (or captured now) is
// blended away towards the newly drawn screen over the frames the transition setting gives, optionally through
// its rule graph.
#pragma once

#include "runtime/interpreter/event_interpreter.h"

#include <cstdint>

// Starts the transition of the current setting from the screen held in the frozen-screen graph: the frozen mark
// cleared, the running transition given the setting's wait flag, rule graph and frames. A running rule graph
// that the setting no longer names is deleted.
void StartTransition();

// Command 161: the screen frozen for the next transition; false (run again next frame) while a message or choice
// list is shown or a transition runs.
CommandResult CommandFreezeScreen(Game_EventInterpreter& interpreter);

// Command 162: false (the command runs again next frame) while another transition runs.
CommandResult CommandRunTransition(Game_EventInterpreter& interpreter);

// The place command's transition option: 1 a transition, 2 one that interpreters and the player wait for.
void StartPlaceTransition(int32_t kind);

// A transition runs that its starter asked to be waited for.
bool TransitionWaitRunning();

// Installs commands 161 and 162 and the place command's transition hook.
void InstallTransitionCommand();
