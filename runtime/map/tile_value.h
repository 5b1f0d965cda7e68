// The values that the map's layers store per cell, and the chip indexes of the tile set's tables (0-31 the
// autotile slots, 32 + p plain chip p) that they stand for: plain chip p is stored as p, autotile slot i as
// (i + 1) x 100,000 plus its shape, four quarter digits (slot 0, stored as 100,000, is the empty cell).
#pragma once

#include <cstdint>

inline constexpr int32_t kAutotileBase = 100000;
// Plain chips follow the 32 autotile entries in the flag and tag tables.
inline constexpr int32_t kBaseChipIndexOffset = 32;
// The shape of an autotile cell joined to its neighbours on every side and corner.
inline constexpr int32_t kFullAutotileShape = 4444;

inline int32_t TileIndexOf(int32_t value) {
  return value < kAutotileBase ? value + kBaseChipIndexOffset : value / kAutotileBase - 1;
}

// The stored value of chip index `index`; an autotile gets `shape`.
inline int32_t TileValueOf(int32_t index, int32_t shape = kFullAutotileShape) {
  return index >= kBaseChipIndexOffset ? index - kBaseChipIndexOffset : (index + 1) * kAutotileBase + shape;
}
