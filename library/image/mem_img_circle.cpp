// The software renderer's circle: the integer midpoint walk, plotted point by point or as one span per row. The
// walk takes a step per column of its octant, about 0.7 r steps, so for a radius of a billion the drawing does
// not walk it: the walk's row at each column is a closed form, and only the columns whose points or rows can
// fall in the draw area are visited. The pixels are those of the step-by-step walk, bit for bit.
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_shape_offsets.h"
#include "library/image/mem_img_shape_plot.h"

#include <algorithm>
#include <vector>

namespace {

using Wide = __int128;

// The walk from (x, y) = (0, r): each step draws (x, y), then x grows by one and y shrinks by one when the
// decision value d(x, y) >= 0, while x <= y. d is a closed form of the point,
//   d(x, y) = 3 - 2r + 2x^2 + 4x + 4(r - y) - 2(r(r + 1) - y(y + 1)),
// growing with x and (from y = 1 up) with y. Row y ends at the first x where d >= 0, E(y), as long as every row
// above ended at least one column before it (the walk enters a row one column after the row above ended); that
// holds for the rows from r down to the lowest row yb_ with E(yb_ + 1) <= yb_ - 1, and the walk ends (x > y)
// right after row yb_.
class CirclePath {
 public:
  explicit CirclePath(int64_t r) : R_(r) {
    int64_t lo = 0, hi = R_;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (RowEnd(mid + 1) <= mid - 1) hi = mid;
      else lo = mid + 1;
    }
    yb_ = lo;
    lastX_ = RowEnd(yb_);
  }

  Wide D(int64_t x, int64_t y) const {
    return 3 - 2 * Wide(R_) + 2 * Wide(x) * x + 4 * Wide(x) + 4 * Wide(R_ - y) -
           2 * (Wide(R_) * (R_ + 1) - Wide(y) * (y + 1));
  }

  // E(y): the smallest x >= 0 with d(x, y) >= 0 (at most r + 1).
  int64_t RowEnd(int64_t y) const {
    int64_t lo = 0, hi = R_ + 1;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (D(mid, y) >= 0) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  }
  int64_t LowestRow() const { return yb_; }

  // The walk's point and decision value at step x; false when the walk ends before it.
  bool At(int64_t x, int64_t* y, Wide* d) const {
    if (x < 0 || x > lastX_) return false;
    int64_t row = R_;
    if (x > 0) {
      // The row whose end is at x or later: the largest y with d(x - 1, y) < 0.
      int64_t lo = yb_, hi = R_;
      while (lo < hi) {
        const int64_t mid = lo + (hi - lo + 1) / 2;
        if (D(x - 1, mid) < 0) lo = mid;
        else hi = mid - 1;
      }
      row = lo;
    }
    if (x > row) return false;
    *y = row;
    *d = D(x, row);
    return true;
  }

 private:
  int64_t R_;
  int64_t yb_ = 0, lastX_ = 0;
};

}  // namespace

void MemImg_DrawCircle(MEMIMG* dest, int cx, int cy, int r, uint32_t color, int fillFlag, int xOffsetFlag,
                       int yOffsetFlag) {
  if (!IsMemImgValid(dest) || r < 0) return;
  MemImgShapePlotter plot(dest, fillFlag != 0);
  if (!plot.Ready(color, __FILE__, __LINE__)) return;
  // Coordinates in 64 bits: a radius near the int limit must not overflow.
  const int64_t ox = xOffsetFlag != 0, oy = yOffsetFlag != 0;
  const int64_t X = cx, Y = cy, R = r;
  const CirclePath walk(R);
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
