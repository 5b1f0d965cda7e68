// Writes "TileSetData.dat" from the runtime's own `Game_TileSet` records. The tags and flags are stored as the
// records hold them (at levels 1-3 the reader widens them; a test that writes an older level gives the lists
// in that level's shape).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/data/tile_set_file.h"
#include "tools/zarv-data/kit/game_file_settings.h"

struct TileSetFileSettings : GameFileSettings {
  int level = 4;            // 1-4: which files are stored and whether flags are bytes (level 1) or int32
  uint8_t lastByte = 0xCF;  // the game accepts only 0xCF
  uint8_t mark = 0xFF;      // the mark of each record
};

std::vector<uint8_t> MakeTileSetFileBody(const std::vector<Game_TileSet>& list, const TileSetFileSettings& settings);
std::vector<uint8_t> MakeTileSetFile(const std::vector<Game_TileSet>& list,
                                     const TileSetFileSettings& settings = TileSetFileSettings());
