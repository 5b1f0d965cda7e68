// The software renderer's circle: the integer midpoint walk, plotted point by point or as one span per row.
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_shape_plot.h"

void MemImg_DrawCircle(MEMIMG* dest, int cx, int cy, int r, uint32_t color, int fillFlag, int xOffsetFlag,
                       int yOffsetFlag) {
  if (!IsMemImgValid(dest) || r < 0) return;
  MemImgShapePlotter plot(dest, fillFlag != 0);
  if (!plot.Ready(color, __FILE__, __LINE__)) return;
  // Coordinates and the decision value in 64 bits: a radius near the int limit must not overflow.
  const int64_t ox = xOffsetFlag != 0, oy = yOffsetFlag != 0;
  const int64_t X = cx, Y = cy, R = r;
  int64_t d = 3 - 2 * R;
  for (int64_t x = 0, y = R; x <= y; ++x) {
    if (fillFlag == 0) {
      if (x == 0) {
        if (oy == 0) {
          plot.Point(X - R, Y);
          plot.Point(X + R - ox, Y);
        }
        if (ox == 0) {
          plot.Point(X, Y + R - oy);
          plot.Point(X, Y - R);
        }
      } else {
        plot.Point(X - y, Y + x - oy);
        plot.Point(X + y - ox, Y + x - oy);
        plot.Point(X - y, Y - x);
        plot.Point(X + y - ox, Y - x);
        plot.Point(X - x, Y + y - oy);
        plot.Point(X + x - ox, Y + y - oy);
        plot.Point(X - x, Y - y);
        plot.Point(X + x - ox, Y - y);
      }
    } else if (x == 0) {
      if (oy == 0) plot.Span(Y, X - R, X + R - ox);
      // Only radii 0 and 1 start with d >= 0: their top and bottom rows are the centre column alone.
      if (d >= 0) {
        plot.Span(Y + R - oy, X, X - ox);
        plot.Span(Y - R, X, X - ox);
      }
    } else {
      plot.Span(Y + x - oy, X - y, X + y - ox);
      plot.Span(Y - x, X - y, X + y - ox);
      // y is about to shrink: x is the widest half-width of row distance y.
      if (d >= 0) {
        plot.Span(Y + y - oy, X - x, X + x - ox);
        plot.Span(Y - y, X - x, X + x - ox);
      }
    }
    if (d >= 0) {
      d += 4 * (x - y) + 10;
      --y;
    } else {
      d += 4 * x + 6;
    }
  }
}
