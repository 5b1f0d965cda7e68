// The software renderer's circle: the integer midpoint walk, plotted point by point or as one span per row. The
// walk takes a step per column of its octant, about 0.7 r steps, so for a radius of a billion the drawing does
// not walk it: the walk's row at each column is a closed form, and only the columns whose points or rows can
// fall in the draw area are visited. The pixels are those of the step-by-step walk, bit for bit.
#include "library/image/mem_img_circle_path.h"
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_shape_offsets.h"
#include "library/image/mem_img_shape_plot.h"

#include <algorithm>
#include <vector>

namespace {

using Wide = __int128;

}  // namespace

void MemImg_DrawCircle(MEMIMG* dest, int cx, int cy, int r, uint32_t color, int fillFlag, int xOffsetFlag,
                       int yOffsetFlag) {
  if (!IsMemImgValid(dest) || r < 0) return;
  MemImgShapePlotter plot(dest, fillFlag != 0);
  if (!plot.Ready(color, __FILE__, __LINE__)) return;
  // Coordinates in 64 bits: a radius near the int limit must not overflow.
  const int64_t ox = xOffsetFlag != 0, oy = yOffsetFlag != 0;
  const int64_t X = cx, Y = cy, R = r;
  const MemImgCirclePath walk(R);
  const RECT& area = MemImgDrawArea;
  // Columns x of the walk whose points or rows can be in the area: x as a horizontal or as a vertical offset.
  const MemImgShapeOffsets xs = VisibleShapeOffsets(X, area.left, area.right, ox);
  const MemImgShapeOffsets ys = VisibleShapeOffsets(Y, area.top, area.bottom, oy);

  if (fillFlag == 0) {
    if (oy == 0) {
      plot.Point(X - R, Y);
      plot.Point(X + R - ox, Y);
    }
    if (ox == 0) {
      plot.Point(X, Y + R - oy);
      plot.Point(X, Y - R);
    }
    // Each column once, also where the two ranges meet.
    std::vector<MemImgShapeOffsets> ranges{xs, ys};
    if (ys.first < xs.first) std::swap(ranges[0], ranges[1]);
    int64_t next = 1;
    for (const MemImgShapeOffsets& range : ranges) {
      for (int64_t x = std::max(next, range.first); x <= range.last; ++x) {
        int64_t y;
        Wide d;
        if (!walk.At(x, &y, &d)) break;
        plot.Point(X - y, Y + x - oy);
        plot.Point(X + y - ox, Y + x - oy);
        plot.Point(X - y, Y - x);
        plot.Point(X + y - ox, Y - x);
        plot.Point(X - x, Y + y - oy);
        plot.Point(X + x - ox, Y + y - oy);
        plot.Point(X - x, Y - y);
        plot.Point(X + x - ox, Y - y);
      }
      next = std::max(next, range.last + 1);
    }
    return;
  }

  // A filled disc draws, at column x, rows Y + x - oy and Y - x with half width y, and at the end of row y
  // (d >= 0) rows Y + y - oy and Y - y with half width x; each screen row keeps its first span. The columns
  // that name a row of the area are taken in the walk's order.
  if (oy == 0) plot.Span(Y, X - R, X + R - ox);
  if (3 - 2 * R >= 0) {
    // Only radii 0 and 1 start with d >= 0: their top and bottom rows are the centre column alone.
    plot.Span(Y + R - oy, X, X - ox);
    plot.Span(Y - R, X, X - ox);
  }
  std::vector<int64_t> columns;
  for (int64_t x = std::max<int64_t>(ys.first, 1); x <= ys.last && x <= R; ++x) columns.push_back(x);
  for (int64_t y = std::max(ys.first, walk.LowestRow()); y <= std::min(ys.last, R); ++y) {
    columns.push_back(walk.RowEnd(y));
  }
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  for (int64_t x : columns) {
    int64_t y;
    Wide d;
    if (x < 1 || !walk.At(x, &y, &d)) continue;
    plot.Span(Y + x - oy, X - y, X + y - ox);
    plot.Span(Y - x, X - y, X + y - ox);
    // y is about to shrink: x is the widest half-width of row distance y.
    if (d >= 0) {
      plot.Span(Y + y - oy, X - x, X + x - ox);
      plot.Span(Y - y, X - x, X + x - ox);
    }
  }
}
