// Writes map files from the runtime's own `Game_MapData`, so that a test can build a map in memory, write it,
// load it with the runtime and compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/map_file.h"
#include "tools/zarv-data/kit/game_file_settings.h"

struct MapFileSettings : GameFileSettings {
  uint8_t format = 0x66;  // 0x65 or 0x66
  // false: the map stores -1 instead of its layers (the game then fills them with empty cells).
  bool storeLayers = true;
};

// The body after the 20-byte header. The header's and events' counts are those of the lists (eventCount and
// pageCount fields are not consulted); layers are written as width x height of header (missing cells as the
// empty value).
std::vector<uint8_t> MakeMapFileBody(const Game_MapData& map, const MapFileSettings& settings);
std::vector<uint8_t> MakeMapFile(const Game_MapData& map, const MapFileSettings& settings = MapFileSettings());
// Writes the map to `path`, creating its folders; false when it cannot be written.
bool WriteMapFile(const std::string& path, const Game_MapData& map, const MapFileSettings& settings = MapFileSettings());
