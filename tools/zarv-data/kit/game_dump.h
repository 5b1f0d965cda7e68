// A readable listing of what the runtime's loaders read from a game folder: the basic settings, the databases,
// the common events, the tile sets and every map of the system database's map settings with its events and
// pages. The same listing from a loose game and from its archives shows that both load alike.
#pragma once

#include <string>

#include "runtime/data/basic_info.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/map_file.h"
#include "runtime/data/tile_set_file.h"

// The listing is UTF-8 throughout. The loaders keep move-route texts as stored, so those are converted here from
// the game's character set unless `fileIsUtf8` (the UTF-8 flag of the file they came from) is set.
std::string DumpBasicInfo(const Game_BasicInfo& info);
std::string DumpEventCommand(const Game_EventCommand& command, const std::string& indent, bool fileIsUtf8);
std::string DumpMoveRoute(const Game_MoveRoute& route, bool fileIsUtf8);
std::string DumpCommonEvent(const Game_CommonEvent& commonEvent, bool fileIsUtf8);
std::string DumpTileSet(const Game_TileSet& tileSet);
std::string DumpMap(const Game_MapData& map, bool fileIsUtf8);

// Loads the game whose data folder is "Data/" below the current folder, through the runtime's loaders (so
// loose files or archives alike), and lists it; the library's log stays off meanwhile, so that nothing is
// written into the folder. `ok` is false when any load failed (the listing says which).
std::string DumpGameInCurrentFolder(bool& ok);
// The game's archives as the runtime's start-up uses them, while one lives: an archive named after a folder stands
// for that folder, so that a packed game reads as its loose files would.
class GameArchivesInUse {
 public:
  GameArchivesInUse();
  ~GameArchivesInUse();
  GameArchivesInUse(const GameArchivesInUse&) = delete;
  GameArchivesInUse& operator=(const GameArchivesInUse&) = delete;
};
// zarv-data dump GAMEFOLDER: with archive use on, as the runtime starts; 0 when everything loaded, 1 otherwise.
int RunDumpGameCommand(const std::string& gameFolder);
