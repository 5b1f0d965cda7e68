// The tile questions of the map state: the tile index at a half cell, passability of a cell and of a move, the
// counter attribute and the tile tag under a character. They run several times per character per frame: they
// read the layers and the flag table directly and allocate nothing.
#include "runtime/data/basic_info.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tile_value.h"

namespace {

// Half cells of the tile's quarters, as the low four flag bits block them in quarter mode. A negative odd
// coordinate has remainder -1 and lies in neither half.
bool QuarterBlocked(int32_t flags, int32_t x, int32_t y) {
  const int32_t px = x % 2, py = y % 2;
  if (px == 0 && py == 1 && (flags & TileFlags::BlockLeft)) return true;
  if (px == 0 && py == 0 && (flags & TileFlags::BlockUp)) return true;
  if (px == 1 && py == 0 && (flags & TileFlags::BlockRight)) return true;
  if (px == 1 && py == 1 && (flags & TileFlags::BlockDown)) return true;
  return false;
}

int32_t DirectionBit(int32_t direction) {
  switch (direction) {
    case 2: return TileFlags::BlockDown;
    case 4: return TileFlags::BlockLeft;
    case 6: return TileFlags::BlockRight;
    case 8: return TileFlags::BlockUp;
    default: return 0;
  }
}

}  // namespace

int32_t Game_MapState::GetTileAt(int32_t x, int32_t y, int32_t layer) const {
  const int32_t width = GetWidth(), height = GetHeight();
  // No map loaded: there is nothing to wrap into, and every cell is the empty chip.
  if (width == 0 || height == 0 || layer < 0 || layer > 2) return 0;
  const int32_t w = 2 * width, h = 2 * height;
  const int32_t cx = (w + x % w) % w, cy = (h + y % h) % h;
  // The layers are checked against the header: a layer set that does not match holds no such cell.
  if (static_cast<size_t>(layer) >= mapData.layers.size()) return 0;
  const auto& columns = mapData.layers[static_cast<size_t>(layer)];
  if (static_cast<size_t>(cx / 2) >= columns.size()) return 0;
  const auto& column = columns[static_cast<size_t>(cx / 2)];
  if (static_cast<size_t>(cy / 2) >= column.size()) return 0;
  return TileIndexOf(column[static_cast<size_t>(cy / 2)]);
}

int32_t Game_MapState::FlagsOf(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= flagTable.size()) return -1;
  return flagTable[static_cast<size_t>(index)];
}

int32_t Game_MapState::WalkDown(int32_t x, int32_t y, int32_t layer, int32_t& index) const {
  index = GetTileAt(x, y, layer);
  while (index == 0 && layer > 0) {
    --layer;
    index = GetTileAt(x, y, layer);
  }
  return layer;
}

bool Game_MapState::IsPassableAt(int32_t x, int32_t y) const {
  if (!loopHorizontal && (x < 0 || x >= 2 * GetWidth())) return false;
  if (!loopVertical && (y < 0 || y >= 2 * GetHeight())) return false;
  for (int32_t layer = 2; layer >= 0; --layer) {
    int32_t index = 0;
    layer = WalkDown(x, y, layer, index);
    const int32_t flags = FlagsOf(index);
    if (flags < 0) return false;
    if ((flags & TileFlags::BlockAll) == TileFlags::BlockAll) return false;
    if (flags & TileFlags::LookThrough) continue;
    if (flags & TileFlags::QuarterMode) return !QuarterBlocked(flags, x, y);
    if (flags & TileFlags::Above) continue;
    return true;
  }
  return true;
}

bool Game_MapState::CellAllowsMove(int32_t cellX, int32_t cellY, int32_t column, int32_t x, int32_t y,
                                   int32_t direction, int32_t step) const {
  const int32_t bit = DirectionBit(direction);
  for (int32_t layer = 2; layer >= 0; --layer) {
    int32_t index = 0;
    layer = WalkDown(cellX, cellY, layer, index);
    const int32_t flags = FlagsOf(index);
    if (flags < 0) return false;
    if (flags & TileFlags::QuarterMode) {
      if (step == 2 && (flags & TileFlags::BlockAll)) return false;
      if (QuarterBlocked(flags, cellX, cellY)) return false;
    } else {
      // The parity rules read the character's own position, not the cell's.
      if (direction == 6 && column == 0 && (flags & TileFlags::BlockRight) && x % 2 == 1) return false;
      if (direction == 4 && column == 1 && (flags & TileFlags::BlockLeft) && x % 2 == 1) return false;
      if (step == 1 && bit != 0 && (flags & bit)) {
        if (direction == 6 && column == 0 && x % 2 == 0) return false;
        if (direction == 4 && column == 0 && x % 2 == 0) return false;
        if (direction == 2 && y % 2 == 0) return false;
        if (direction == 8 && y % 2 == 1) return false;
      }
      if (step == 2 && bit != 0 && (flags & bit)) return false;
      if ((flags & TileFlags::BlockAll) == TileFlags::BlockAll) return false;
    }
    if (!(flags & TileFlags::LookThrough)) return true;
  }
  return true;
}

bool Game_MapState::CanMoveFrom(int32_t x, int32_t y, int32_t direction, int32_t step) const {
  if (!loopHorizontal && !(0 <= x && x < 2 * GetWidth() - 1)) return false;
  if (!loopVertical && !(0 <= y + 1 && y + 1 < 2 * GetHeight())) return false;
  return CellAllowsMove(x, y + 1, 0, x, y, direction, step) && CellAllowsMove(x + 1, y + 1, 1, x, y, direction, step);
}

bool Game_MapState::IsCounterAt(int32_t x, int32_t y) const {
  if (mapId == -1 || GetWidth() == 0 || GetHeight() == 0) return false;
  auto counter = [&](int32_t cx, int32_t cy, int32_t layer) {
    const int32_t flags = FlagsOf(GetTileAt(cx, cy, layer));
    return flags >= 0 && (flags & TileFlags::Counter);
  };
  const bool wholeTiles = BasicSettingByte(BasicInfoBytes::WholeTileMovement) == 1;
  for (int32_t layer = 2; layer >= 0; --layer) {
    if (wholeTiles) {
      if (counter(x, y, layer)) return true;
      continue;
    }
    for (int32_t dy = 0; dy <= 1; ++dy) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        if (counter(x + dx, y + dy, layer)) return true;
      }
    }
  }
  return false;
}

uint8_t Game_MapState::GetTileTagAt(int32_t x, int32_t y) const {
  if (mapId == -1 || GetWidth() == 0 || GetHeight() == 0) return 0;
  auto tag = [&](int32_t cx, int32_t cy, int32_t layer) -> uint8_t {
    const int32_t index = GetTileAt(cx, cy, layer);
    return index >= 0 && static_cast<size_t>(index) < tagTable.size() ? tagTable[static_cast<size_t>(index)] : 0;
  };
  for (int32_t layer = 2; layer >= 0; --layer) {
    const uint8_t left = tag(x, y + 1, layer), right = tag(x + 1, y + 1, layer);
    if (left != 0 || right != 0) return left > right ? left : right;
  }
  return 0;
}
