// Tile sets: the graphics a map's tiles are drawn from, with one tag and one flag word per tile kind, all read
// from "BasicData/TileSetData.dat". Older format levels are widened on reading so that every tile set has the
// same shape (32 autotile entries, then the base chips).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Game_TileSet {
  std::string name;
  // File 0 the base chip graphic, files 1-31 the autotile graphics.
  std::array<std::string, 32> files;
  std::vector<uint8_t> tags;    // one per tile kind; by default 32 tags, tag i = i
  std::vector<int32_t> flags;   // one per tile kind; by default 32 zeros

  Game_TileSet();
  bool operator==(const Game_TileSet&) const = default;

};

// The level (1-4) of the tile-set file read last.
extern int TileSetFormatLevel;

// Format bytes of levels 1-4; the last byte of the file is the level-1 byte at every level.
inline constexpr uint8_t kTileSetFormatBytes[4] = {0xCF, 0xD0, 0xD1, 0xD2};
// The smallest stored record at level 1: name, 8 files, mark, tag count, the skipped byte, flag count.
inline constexpr int32_t kMinTileSetBytes = 4 + 8 * 4 + 1 + 4 + 1 + 4;

// Reads DataFolderFullPath + "BasicData/TileSetData.dat" into `list`: 1, or 0 (a missing file or an unknown
// format byte leave the list unchanged without a message; a damaged file shows the tile-set message and keeps
// the tile sets read so far).
int LoadTileSetFile(std::vector<Game_TileSet>& list);
// The same over the whole file already in GameDataStream (Fill); `path` is where it was read from. Frees the
// buffer.
int ParseTileSetFile(std::vector<Game_TileSet>& list, const std::string& path);
// Reads one record at TileSetFormatLevel from Game_DataStream. A wrong mark only shows a message; false when the
// record is damaged (a negative count or a read past the end).
bool ReadTileSet(Game_TileSet& tileSet);
// A list with one default tile set.
std::vector<Game_TileSet> CreateTileSetList();
