// The stored forms of event commands, move routes and event pages (the common part of map and common-event
// files). The writers store what the records hold; a record beyond its form (more than 127 arguments or texts,
// more than 255 move-command arguments) is cut so that the file stays readable.
#pragma once

#include "runtime/data/event_records.h"
#include "tools/zarv-data/kit/game_file_settings.h"

void WriteEventCommand(StoredFormWriter& out, const Game_EventCommand& command, const GameFileSettings& settings);
// The route as data files store it (move-command texts as given, without conversion).
void WriteStoredMoveRoute(StoredFormWriter& out, const Game_MoveRoute& route);
void WriteEventPage(StoredFormWriter& out, const Game_EventPage& page, const GameFileSettings& settings);
