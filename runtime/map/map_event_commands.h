// The event commands on the map and its characters that the map area carries out itself: the move route given to
// a character, the map tile change with its autotile re-shaping, the party's members and the map's scroll.
#pragma once

#include "runtime/interpreter/event_interpreter.h"

#include <array>
#include <cstdint>

CommandResult CommandMoveRoute(Game_EventInterpreter& interpreter);
CommandResult CommandChangeTiles(Game_EventInterpreter& interpreter);
CommandResult CommandParty(Game_EventInterpreter& interpreter);
CommandResult CommandScroll(Game_EventInterpreter& interpreter);

// The shape code of an autotile cell from the same-kind flags of its 3 x 3 neighbourhood, row by row from the
// top-left (the centre is not used): four digits, thousands the top-left quarter, then top-right, bottom-left,
// bottom-right.
int32_t ComputeAutotileShape(const std::array<bool, 9>& same);

// Installs the four handlers into the interpreter's dispatch table.
void InstallMapEventCommands();
