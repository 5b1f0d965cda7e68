// The event commands on the player's input: key input (a value describing the current input stored into a
// variable, at once or after waiting for input), key state (keys, buttons, the mouse position and the wheel
// forced for the next poll) and input enable (keys, the keyboard, the mouse and the pad switched on or off).
#pragma once

#include "runtime/interpreter/event_interpreter.h"

CommandResult CommandKeyInput(Game_EventInterpreter& interpreter);
// The key-input command's evaluation: at once (no wait), or each frame while the interpreter waits for input.
void UpdateInputWait(Game_EventInterpreter& interpreter);
CommandResult CommandKeyState(Game_EventInterpreter& interpreter);
CommandResult CommandInputEnable(Game_EventInterpreter& interpreter);

// Installs the three handlers and the key-input wait; once at start-up.
void InstallKeyInputCommands();
