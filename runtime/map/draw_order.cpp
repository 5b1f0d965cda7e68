/*
 * Builds and walks the depth order of one frame. Build sorts the cast into three lists of buckets,
 * each keyed by the feet's screen y divided by the unit. Next then hands the entries back one call
 * at a time: list 0, then 1, then 2, and each bucket in order. While walking list 1, Next also
 * emits a row-pass code once every tile's worth of buckets. Build must run before a frame's Next
 * calls, because it resets the list, bucket and position cursor that Next advances.
 */
#include "runtime/map/draw_order.h"

#include <algorithm>

#include "runtime/data/basic_info.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/services/runtime_globals.h"

namespace {

// A tile size that is unset or not positive counts as 32, so divisions by it stay defined.
int32_t TilePixels() { return TileSize > 0 ? TileSize : 32; }

int32_t ScreenRows() { return GameScreenHeight() / TilePixels(); }

}  // namespace

int32_t DrawOrderUnit(int32_t tileSizeSetting) {
  switch (tileSizeSetting) {
    case 16:
      return 2;
    case 40:
      return 5;
    default:  // 32, 48 and, for a setting without a unit, that of the fallback tile size 32
      return 4;
  }
}

Game_DrawOrder::Game_DrawOrder() : unit(DrawOrderUnit(BasicSettingByte(BasicInfoBytes::TileSize))) {}

// For example, a 32-pixel character tile with unit 4 gives 8 buckets per tile.
int32_t Game_DrawOrder::BucketsPerTile() const { return CharacterTileSize() / unit; }

void Game_DrawOrder::Build(const DrawOrderCast& cast) {
  list = 0;
  bucket = 0;
  position = 0;
  const int32_t tile = TilePixels();
  const int32_t q = BucketsPerTile();
  const int32_t rows = ScreenRows();
  const int32_t mapHeight = MapState.GetHeight();
  int32_t count = q * (mapHeight + 1);
  // A map no taller than the screen gets 2 * (tile / unit) more buckets; with tile 32 and unit 4
  // that is 16.
  if (mapHeight <= rows) count += 2 * (tile / unit);
  // Events whose key lies beyond the screen rows plus two are left out of the lists.
  const int32_t limit = (rows + 2) * q;
  // The buckets are emptied, not freed: their room is taken again by the next frame's characters.
  for (auto& buckets : lists) {
    buckets.resize(static_cast<size_t>(count + 1 + bucketOffset));
    for (auto& bucket : buckets) bucket.clear();
  }
  auto key = [&](const Game_Character& character, bool raise) {
    int32_t quotient = character.GetGroundScreenY(true) / unit;
    // Only the player and the followers clamp a negative quotient to 0; an event's negative key
    // fails the range test in addEvents and is dropped.
    if (raise && quotient < 0) quotient = 0;
    // Keys wrap modulo the bucket count; with no buckets every character shares key 0.
    return count > 0 ? quotient % count : 0;
  };
  auto addEvents = [&](int target, auto wanted) {
    for (size_t i = 0; i < cast.events.size(); ++i) {
      const Game_Character* event = cast.events[i];
      if (!event || !wanted(*event)) continue;
      const int32_t k = key(*event, false);
      if (k >= 0 && k <= limit) lists[target][static_cast<size_t>(k)].push_back(static_cast<int32_t>(i));
    }
  };
  addEvents(0, [](const Game_Character& c) { return c.passThrough && !c.drawOnTop; });
  addEvents(1, [](const Game_Character& c) { return !c.passThrough && !c.drawOnTop; });
  if (cast.player) {
    const Game_Character& player = *cast.player;
    const int target = player.drawOnTop ? 2 : (player.passThrough ? 0 : 1);
    // Followers go in from last to first, all before the player, in the player's list, so in a
    // shared bucket the player comes out after them.
    for (int j = 4; j >= 0; --j) {
      if (!cast.followers[j]) continue;
      const int32_t k = key(*cast.followers[j], true);
      if (k <= limit) lists[target][static_cast<size_t>(k)].push_back(DrawCode::FirstFollower - j);
    }
    lists[target][static_cast<size_t>(key(player, true))].push_back(DrawCode::Player);
  }
  addEvents(2, [](const Game_Character& c) { return c.drawOnTop; });
}

int32_t Game_DrawOrder::Next(int32_t viewY) {
  const int32_t tile = TilePixels();
  const int32_t q = std::max(1, BucketsPerTile());
  // Caps the walk at the screen rows plus 30 tiles' worth of buckets, however long the lists grew.
  const uint32_t walkLimit = static_cast<uint32_t>(((ScreenRows() + 30) * tile) / unit);
  // The bucket residue at which row passes fall; e.g. q 8, unit 4, viewY 40: 40 / 4 = 10, 10 % 8 =
  // 2, (8 - 2) % 8 = 6.
  const int32_t phase = (q - (viewY / unit) % q) % q;
  for (;;) {
    const auto& buckets = lists[list];
    const int32_t n = static_cast<int32_t>(std::min(static_cast<uint32_t>(buckets.size()), walkLimit));
    // An exhausted list moves on to the next; once list 2 is exhausted every further call answers
    // End.
    if (bucket >= n) {
      if (list == 2) return DrawCode::End;
      ++list;
      bucket = 0;
      position = 0;
      continue;
    }
    const auto& entries = buckets[static_cast<size_t>(bucket)];
    // One entry per call, with the cursor left on the next, so a bucket's entries come out in
    // insertion order.
    if (static_cast<size_t>(position) < entries.size()) return entries[static_cast<size_t>(position++)];
    const int32_t b = bucket - bucketOffset;
    ++bucket;
    position = 0;
    // A row pass is emitted only in the ordinary list, after a bucket is finished, once every q
    // buckets.
    if (list == 1 && bucket <= n && b % q == phase) {
      // With viewY in [0, unit) the row is b / q - 1, so b 16 with q 8 gives row 1 and code -1001.
      // Otherwise b / q is shifted by the tiles scrolled past the first unit.
      int32_t row = (viewY >= 0 && viewY < unit) ? b / q - 1 : b / q + (viewY - unit) / tile;
      if (MapState.loopVertical && MapState.GetHeight() > 0) {
        while (row < 0) row += MapState.GetHeight();
      }
      // A row still negative after any wrap becomes -2, whose code -998 names no row.
      if (row <= -1) row = -2;
      return DrawCode::RowBase - row;
    }
  }
}
