// The map tile change command: a rectangle of one layer set to one chip, then the autotiles on and around it
// re-shaped so that their edges and corners join their neighbours.
#include "runtime/map/map_event_commands.h"

#include "runtime/data/chip_number.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tile_value.h"

#include <algorithm>

namespace {

// One quarter's digit from its vertical, horizontal and diagonal neighbours.
int32_t QuarterDigit(bool vertical, bool horizontal, bool diagonal) {
  // Same chips above and to the left but not diagonally give 3, adding the diagonal gives 4, and
  // neither neighbour gives 0.
  if (vertical && horizontal) return diagonal ? 4 : 3;
  if (vertical) return 1;
  if (horizontal) return 2;
  return 0;
}

}  // namespace

// Digits from thousands to ones are the top-left, top-right, bottom-left and bottom-right
// quarters, so a cell surrounded by its own kind is 4444 and an isolated one is 0000.
int32_t ComputeAutotileShape(const std::array<bool, 9>& same) {
  enum { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };
  return QuarterDigit(same[Top], same[Left], same[TopLeft]) * 1000 +
         QuarterDigit(same[Top], same[Right], same[TopRight]) * 100 +
         QuarterDigit(same[Bottom], same[Left], same[BottomLeft]) * 10 +
         QuarterDigit(same[Bottom], same[Right], same[BottomRight]);
}

CommandResult CommandChangeTiles(Game_EventInterpreter& interpreter) {
  // The one-based layer operand is lowered in 64 bits so the lowest int32 cannot overflow; only
  // layers 0 to 2 pass the check below.
  const int32_t layer = static_cast<int32_t>(int64_t{interpreter.ArgOperand(1)} - 1);
  const int32_t x = interpreter.ArgOperand(2);
  const int32_t y = interpreter.ArgOperand(3);
  int64_t w = interpreter.ArgOperand(4);
  int64_t h = interpreter.ArgOperand(5);
  const int32_t chip = ChipIndexFromOperand(interpreter.Arg(6), interpreter.ArgOperand(6));
  const int64_t mapW = MapState.GetWidth();
  const int64_t mapH = MapState.GetHeight();
  // A bad layer, chip or start cell changes nothing, and the command still returns YieldTrue.
  if (layer < 0 || layer > 2 || chip < 0 || static_cast<size_t>(chip) >= MapState.flagTable.size() || x < 0 ||
      x >= mapW || y < 0 || y >= mapH || static_cast<size_t>(layer) >= MapState.mapData.layers.size()) {
    return CommandResult::YieldTrue;
  }
  auto& cells = MapState.mapData.layers[static_cast<size_t>(layer)];
  // The rectangle is clipped at the map's right and bottom edges; a width or height of 0 or less
  // writes no cell.
  w = std::min(w, mapW - x);
  h = std::min(h, mapH - y);
  const int32_t value = TileValueOf(chip);
  for (int64_t cx = x; cx < x + w; ++cx) {
    for (int64_t cy = y; cy < y + h; ++cy) cells[static_cast<size_t>(cx)][static_cast<size_t>(cy)] = value;
  }

  // Beyond the map's edge always counts as the same autotile: looping plays no part.
  auto cellAt = [&](int64_t cx, int64_t cy) { return cells[static_cast<size_t>(cx)][static_cast<size_t>(cy)]; };
  // Reshaping covers the rectangle plus a one-cell ring around it, clipped to the map, because
  // changed cells alter their neighbours' shapes too.
  const int64_t fromX = std::max<int64_t>(int64_t{x} - 1, 0), toX = std::min(mapW, x + w + 1);
  const int64_t fromY = std::max<int64_t>(int64_t{y} - 1, 0), toY = std::min(mapH, y + h + 1);
  for (int64_t cx = fromX; cx < toX; ++cx) {
    for (int64_t cy = fromY; cy < toY; ++cy) {
      if (cx > x && cx < x + w - 1 && cy > y && cy < y + h - 1) continue;  // inside: already fully surrounded
      const int32_t kind = cellAt(cx, cy) / kAutotileBase;
      // Kinds 0 and 1 are not autotiles and keep their value.
      if (kind < 2) continue;
      std::array<bool, 9> same{};
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t nx = cx + dx, ny = cy + dy;
          const bool outside = nx < 0 || ny < 0 || nx >= mapW || ny >= mapH;
          // Only the kind is compared, so neighbours of the same kind join whatever their current
          // shape.
          same[static_cast<size_t>((dy + 1) * 3 + dx + 1)] = outside || cellAt(nx, ny) / kAutotileBase == kind;
        }
      }
      cells[static_cast<size_t>(cx)][static_cast<size_t>(cy)] = kind * kAutotileBase + ComputeAutotileShape(same);
    }
  }
  // In tile mode 1 the tile-graphics callback, when one is set, is told of the change.
  if (MapSystemVariable(kTileModeVariable) == 1 && MapServices.tileGraphicsChanged) MapServices.tileGraphicsChanged();
  return CommandResult::YieldTrue;
}
