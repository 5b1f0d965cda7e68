// The event commands on pictures and the screen: the picture command (show, move, erase and reset the delayed
// commands of a range of numbered pictures), the screen tone command (a tone change or a flash) and the effect
// command (picture effects, character effects, the map zoom and the mask screen).
#pragma once

#include "runtime/interpreter/event_interpreter.h"

#include <cstdint>
#include <string>

// Installs the three handlers into the interpreter's dispatch table; once at start-up.
void InstallPictureCommands();

CommandResult CommandPicture(Game_EventInterpreter& interpreter);
CommandResult CommandScreenTone(Game_EventInterpreter& interpreter);
CommandResult CommandEffect(Game_EventInterpreter& interpreter);

// While the debug log window is open, one picture-watch entry with `action` for every watched picture number in
// low..high, in ascending order.
void LogPictureWatch(int32_t low, int32_t high, const std::string& action);
