// The interpreter's own commands that act on the shell's screen state: the transition setting, the map drawn or
// held as a captured picture, and characters moving on their own while an event runs.
#pragma once

#include "runtime/interpreter/event_interpreter.h"

// Installs the handlers into the interpreter's dispatch table; once at start-up.
void InstallScreenCommands();

// The handlers, for tests.
CommandResult CommandTransitionSetting(Game_EventInterpreter& interpreter);
CommandResult CommandHoldMapPicture(Game_EventInterpreter& interpreter);
CommandResult CommandDrawMapAgain(Game_EventInterpreter& interpreter);
CommandResult CommandAllowOwnMovement(Game_EventInterpreter& interpreter);
CommandResult CommandStopOwnMovement(Game_EventInterpreter& interpreter);
