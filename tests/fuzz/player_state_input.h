// Shared by the player-section fuzz target and its replay test: arbitrary bytes through the player's save
// reader. Bytes 0-1 choose the save-format version (little-endian), the rest is the section. A section that
// reads is written again and must read back to the same bytes, always with five followers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/map_state_input.h"
#include "runtime/map/game_player.h"

namespace fuzz {

inline void ExercisePlayerState(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int16_t version = static_cast<int16_t>(data[0] | (data[1] << 8));
  Game_Player player;
  ExerciseRecord(player, [](Game_Player& p) { return p.ReadState(); }, version,
                 std::vector<uint8_t>(data + 2, data + size));
  if (player.followers.size() != kFollowerCount) std::abort();
}

}  // namespace fuzz
