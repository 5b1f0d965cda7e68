// The depth order of one drawn frame: characters bucket-sorted by the screen y of their feet, in three lists
// (characters that pass through, ordinary ones, those drawn on top), with the tile renderer's row passes
// interleaved into the ordinary list so that each map row's priority tiles cover the characters standing above
// them.
#pragma once

#include <cstdint>
#include <vector>

class Game_Character;

// Results of Next: an event index (0 and above), the player, a follower, a row pass or the end.
namespace DrawCode {
constexpr int32_t End = -1;
constexpr int32_t Player = -10;
constexpr int32_t FirstFollower = -11;  // follower j is -11 - j
constexpr int32_t RowBase = -1000;      // row pass of map row R is -1000 - R; -998 names no row
}  // namespace DrawCode

// What Build reads of the map: its events in order, the player and the five followers (null when absent).
struct DrawOrderCast {
  std::vector<const Game_Character*> events;
  const Game_Character* player = nullptr;
  const Game_Character* followers[5] = {};
};

class Game_DrawOrder {
 public:
  std::vector<std::vector<int32_t>> lists[3];
  int32_t bucket = 0;
  int32_t position = 0;
  int32_t list = 0;
  int32_t unit;
  int32_t bucketOffset = 0;

  // The unit from the tile-size setting.
  Game_DrawOrder();
  void Build(const DrawOrderCast& cast);
  int32_t Next(int32_t viewY);

  int32_t BucketsPerTile() const;
};

// Screen pixels per bucket for a tile-size setting: 16 gives 2, 32 gives 4, 40 gives 5, 48 gives 4; any other
// setting takes the unit of the fallback tile size 32.
int32_t DrawOrderUnit(int32_t tileSizeSetting);
