// A map file: the map's header (name, tile set, size), three layers of tile values and the definitions of its
// events with their pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/event_records.h"

struct Game_MapHeader {
  std::string name;  // LocalizeText("なし") by default
  int32_t tileSetId = 0;
  int32_t width = 20;
  int32_t height = 15;
  int32_t eventCount = 0;

  Game_MapHeader();
  bool operator==(const Game_MapHeader&) const = default;

};

struct Game_MapEventData {
  int32_t id = -1;  // unique in the map
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  int32_t pageCount = 1;
  std::vector<uint8_t> extraBytes;
  std::vector<Game_EventPage> pages = std::vector<Game_EventPage>(1);
  bool operator==(const Game_MapEventData&) const = default;

};

// The value of an empty cell.
inline constexpr int32_t kEmptyTileValue = 100000;

struct Game_MapData {
  Game_MapHeader header;
  // layers[layer][x][y]: three layers of `width` columns of `height` tile values.
  std::vector<std::vector<std::vector<int32_t>>> layers;
  std::vector<Game_MapEventData> events;  // sorted by ascending id

  // The default map: default header, three 20 x 15 layers of empty cells, no events.
  Game_MapData();
  // Three layers of header.width x header.height cells, every cell empty.
  void ResizeLayers();
  bool operator==(const Game_MapData&) const = default;

};

// The most cells (width x height) a map may declare when it stores no layer data (its size then sizes the
// layers without bytes to back it): 2^22, a map of 2048 x 2048.
inline constexpr int64_t kMaxMapCellsWithoutLayers = int64_t{1} << 22;

// The widest and tallest map accepted (a side of 0 holds no cells, so the layer data cannot bound the other).
inline constexpr int32_t kMaxMapSide = 100000;

// Loads `fileName` (relative to the data folder, UTF-8) into `mapData`: true on success, false after a message
// box (a missing file, or a damaged file, which also leaves `mapData` reset: default header, no layers, no
// events).
bool LoadMapFile(Game_MapData& mapData, const std::string& fileName);
// The same over the whole file already in GameDataStream (Fill); `path` is where it was read from (renamed when
// its checksum fails). Frees the buffer.
bool ParseMapFile(Game_MapData& mapData, const std::string& fileName, const std::string& path);
// The index of the first event definition with that id, or -1.
int32_t FindMapEventIndex(const Game_MapData& mapData, int32_t id);
