// The software renderer's oval: a midpoint circle walk along the longer radius in which the coordinate along the
// shorter radius advances through an integer accumulator.
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_shape_plot.h"

#include <cstdlib>

namespace {

// The walk's point (u along the long radius, counting down from M; v along the short one, counting up from 0)
// and its decision values. 64-bit so that radii past 46340, whose square overflows an int, still walk.
struct OvalWalk {
  int64_t m, K;
  int64_t u, v = 0, P, Q, e = 0;
  bool advanced = false;  // the last step moved v

  OvalWalk(int64_t major, int64_t minor)
      : m(minor), K(major * major / minor), u(major), P(3 - 2 * major), Q(3 - 4 * major) {}

  // One step; true when the point moved.
  bool Step() {
    advanced = false;
    if (P < 0) {
      Accumulate();
      P += 4 * v + 2;
      Q += 4 * v;
      return advanced;
    }
    --u;
    if (Q >= 0) {
      P -= 4 * u;
      Q += 2 - 4 * u;
    } else {
      Accumulate();
      P += 4 * (v - u) + 2;
      Q += 4 * (v - u) + 2;
    }
    return true;
  }

  void Accumulate() {
    e += m;
    if (e >= K) {
      ++v;
      e -= K;
      advanced = true;
    }
  }
};

}  // namespace

void MemImg_DrawOval(MEMIMG* dest, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag, int xOffsetFlag,
                     int yOffsetFlag) {
  const int64_t F = std::llabs(int64_t(rx)), G = std::llabs(int64_t(ry));
  if (F == 0 || G == 0 || !IsMemImgValid(dest)) return;
  MemImgShapePlotter plot(dest, fillFlag != 0);
  if (!plot.Ready(color, __FILE__, __LINE__)) return;
  const int64_t ox = xOffsetFlag != 0, oy = yOffsetFlag != 0;
  const int64_t X = cx, Y = cy;
  const bool wide = F >= G;
  OvalWalk w(wide ? F : G, wide ? G : F);

  if (fillFlag == 0) {
    auto four = [&](int64_t x, int64_t y) {
      plot.Point(X - x, Y - y);
      plot.Point(X + x - ox, Y - y);
      plot.Point(X - x, Y + y - oy);
      plot.Point(X + x - ox, Y + y - oy);
    };
    if (wide && oy == 0) {
      plot.Point(X - F, Y);
      plot.Point(X + F - ox, Y);
    } else if (!wide && ox == 0) {
      plot.Point(X, Y - G);
      plot.Point(X, Y + G - oy);
    }
    do {
      if (w.Step() && w.u > 0) wide ? four(w.u, w.v) : four(w.v, w.u);
    } while (w.u > 0);
    if (wide && ox == 0) {
      plot.Point(X, Y - w.v);
      plot.Point(X, Y + w.v - oy);
    } else if (!wide && oy == 0) {
      plot.Point(X - w.v, Y);
      plot.Point(X + w.v - ox, Y);
    }
    return;
  }

  if (wide) {
    if (oy == 0) plot.Span(Y, X - F, X + F - ox);
    // One step past the outline's walk, so that the row of the short radius's end is reached too.
    while (w.u >= 0) {
      w.Step();
      if (w.advanced && w.u >= 0) {
        plot.Span(Y + w.v - oy, X - w.u, X + w.u - ox);
        plot.Span(Y - w.v, X - w.u, X + w.u - ox);
      }
    }
  } else {
    // Before each move that shrinks u the row distance u has its widest half-width v.
    while (w.u >= 0) {
      if (w.P >= 0) {
        plot.Span(Y - w.u, X - w.v, X + w.v - ox);
        plot.Span(Y + w.u - oy, X - w.v, X + w.v - ox);
      }
      w.Step();
    }
  }
}
