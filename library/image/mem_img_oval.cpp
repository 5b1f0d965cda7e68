// The software renderer's oval: a midpoint circle walk along the longer radius in which the coordinate along the
// shorter radius advances through an integer accumulator. The walk takes one step per accumulation, which for a
// radius of a billion (or a long thin oval) is billions of steps, so such a walk is not walked: every value of
// the walk is a closed form of two counts, and what the walk draws on the rows and columns of the draw area is
// found from those forms alone. The pixels are those of the step-by-step walk, bit for bit.
#include "library/image/mem_img_oval_draw.h"
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_shape_offsets.h"
#include "library/image/mem_img_shape_plot.h"
#include "library/image/oval_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using Wide = __int128;

// Ovals whose walk takes at most this many steps (some tens of microseconds) are walked.
constexpr int64_t kShortWalkSteps = 65536;

// sum over i in [0, n) of floor((a i + b) / mod), for non-negative a, b and positive mod.
Wide FloorSum(Wide n, Wide mod, Wide a, Wide b) {
  Wide sum = 0;
  while (n > 0) {
    if (a >= mod) {
      sum += n * (n - 1) / 2 * (a / mod);
      a %= mod;
    }
    if (b >= mod) {
      sum += n * (b / mod);
      b %= mod;
    }
    const Wide top = a * n + b;
    if (top < mod) break;
    n = top / mod;
    b = top % mod;
    std::swap(mod, a);
  }
  return sum;
}

// A search's step twice as long, but no longer than cap (without passing the int64 range).
int64_t Doubled(int64_t step, int64_t cap) { return step > cap / 2 ? cap : step * 2; }

// The walk of an oval with radii M (the long one, counted down by u from M) and m (counted up by v from 0). A
// state is two counts: t, the accumulations so far, and u. v is floor(t m / K) with K = M * M / m, and the
// decision values are
//   P(t, u) = 3 - 2M + 2t + 4 S(t) - 4 U(u),   Q(t, u) = 3 - 4M + 4 S(t) + 2 (M - u) - 4 U(u),
// with S(t) the sum of v over accumulations 1..t and U(u) the sum of the integers u..M-1. A step from (t, u) is
// (t + 1, u) when P < 0, else (t, u - 1) when Q >= 0, else (t + 1, u - 1). Row u is the run of states with that
// u; its last t is L(u). Values are in 128 bits: for the radii of an int their terms pass 64.
class OvalPath {
 public:
  OvalPath(int64_t major, int64_t minor) : M_(major), m_(minor), K_(major * major / minor) {}

  int64_t V(int64_t t) const { return int64_t(Wide(t) * m_ / K_); }
  Wide S(int64_t t) const { return FloorSum(Wide(t) + 1, K_, m_, 0); }
  Wide U(int64_t u) const { return (Wide(M_) * (M_ - 1) - Wide(u) * (u - 1)) / 2; }
  Wide P(int64_t t, int64_t u) const { return PWith(S(t), t, u); }
  Wide Q(int64_t t, int64_t u) const { return 3 - 4 * Wide(M_) + 4 * S(t) + 2 * Wide(M_ - u) - 4 * U(u); }

  // The last t of row u, 0 <= u <= M.
  int64_t RowEnd(int64_t u) {
    if (u == 0) {
      // The walk arrives on row 0 with P >= 0: the row is one state.
      if (row0End_ < 0) row0End_ = RowStart(0);
      return row0End_;
    }
    if (u == 1 && row1End_ >= 0) return row1End_;
    const int64_t end = RowEndOf(u);
    if (u == 1) row1End_ = end;
    return end;
  }
  // The first t of row u.
  int64_t RowStart(int64_t u) {
    if (u == M_) return 0;
    const int64_t above = RowEnd(u + 1);
    return above + (Q(above, u + 1) < 0 ? 1 : 0);
  }
  // The first u of the states with accumulation count t, 1 <= t <= RowEnd(0): the row the walk is on when its
  // t-th accumulation happens.
  int64_t RowOfAccumulation(int64_t t) {
    if (t > RowEnd(1)) return 0;
    // Rows of the shallow part end where P first reaches 0: those ending at or after t have P(t - 1, u) < 0,
    // and P grows with u.
    const Wide s = S(t - 1);
    int64_t lo = 1, hi = M_;
    if (PWith(s, t - 1, lo) < 0) {
      while (lo < hi) {
        const int64_t mid = lo + (hi - lo + 1) / 2;
        if (PWith(s, t - 1, mid) < 0) lo = mid;
        else hi = mid - 1;
      }
      if (Shallow(lo)) return lo;
    }
    Gap();
    // The gap's rows, from ub_ down to gapLow_, end at non-decreasing t: the first run whose lowest row ends at
    // or after t holds the answer.
    const auto runLast = [](const GapRun& r) { return r.end + r.rows - 1; };
    if (!gapRuns_.empty() && runLast(gapRuns_.back()) >= t) {
      size_t first = 0, last = gapRuns_.size() - 1;
      while (first < last) {
        const size_t mid = (first + last) / 2;
        if (runLast(gapRuns_[mid]) >= t) last = mid;
        else first = mid + 1;
      }
      const GapRun& run = gapRuns_[first];
      return run.top - std::max<int64_t>(0, t - run.end);
    }
    if (t <= t0_) return gapLow_ - 1;
    const int64_t w = LastNegativeQ(t - 1);
    return w - (P(t - 1, w) >= 0 ? 1 : 0);
  }

 private:
  // RowEnd without the remembered rows 0 and 1.
  int64_t RowEndOf(int64_t u) {
    if (Shallow(u)) return FirstNonNegativeP(u);
    Gap();
    if (u >= gapLow_) {
      // The run holding row u: the last run whose top is at or above it.
      size_t first = 0, last = gapRuns_.size() - 1;
      while (first < last) {
        const size_t mid = (first + last + 1) / 2;
        if (gapRuns_[mid].top >= u) first = mid;
        else last = mid - 1;
      }
      const GapRun& run = gapRuns_[first];
      return run.end + (run.top - u);
    }
    return SteepRowEnd(u);
  }

  Wide PWith(Wide s, int64_t t, int64_t u) const {
    return 3 - 2 * Wide(M_) + 2 * Wide(t) + 4 * s - 4 * U(u);
  }

  // The smallest t with P(t, u) >= 0, remembered for the last few rows asked (a row's test asks for the row
  // above it).
  int64_t FirstNonNegativeP(int64_t u) {
    for (const auto& [row, t] : firstT_) {
      if (row == u) return t;
    }
    const int64_t t = FirstNonNegativeP(u, 0);
    firstT_[firstTNext_] = {u, t};
    firstTNext_ = (firstTNext_ + 1) % firstT_.size();
    return t;
  }

  // The smallest t >= lo with P(t, u) >= 0, from an estimate of the quadratic P(t, u) ~ 2 r t^2 + 2 t + c
  // (r = m / K) widened by doubling until it brackets the answer, then halved.
  int64_t FirstNonNegativeP(int64_t u, int64_t lo) {
    if (P(lo, u) >= 0) return lo;
    // P(t, u) >= 2t + 3 - 2M - 4 U(u): the answer is below this bound.
    const int64_t bound = int64_t(2 * U(u) + M_ + 2);
    const long double r = (long double)m_ / (long double)K_;
    const long double c = (long double)(3 - 2 * Wide(M_) - 4 * U(u));
    const long double estimate = -2 * c / (2 + std::sqrt(4 - 8 * r * c));
    int64_t guess = int64_t(std::clamp<long double>(estimate, (long double)(lo + 1), (long double)bound));
    int64_t below = lo, above = bound;  // P(below) < 0 <= P(above)
    if (P(guess, u) < 0) {
      below = guess;
      for (int64_t step = 1; below < bound; step = Doubled(step, bound)) {
        const int64_t probe = below + std::min(step, bound - below);
        if (P(probe, u) >= 0) {
          above = probe;
          break;
        }
        below = probe;
      }
    } else {
      above = guess;
      for (int64_t step = 1; above > lo + 1; step = Doubled(step, bound)) {
        const int64_t probe = above - std::min(step, above - lo);
        if (P(probe, u) < 0) {
          below = probe;
          break;
        }
        above = probe;
      }
    }
    while (above - below > 1) {
      const int64_t mid = below + (above - below) / 2;
      if (P(mid, u) >= 0) above = mid;
      else below = mid;
    }
    return above;
  }

  // Whether row u ends where P first reaches 0, as do all rows above it. Row M does. For a row below, the rows
  // from M down to u each reach that point one t or more after the row above (so that the walk, which enters a
  // row at most one t after the row above ended, never enters past it) when v at the end of row u + 1 is below
  // u: there P < 4v + 2 <= 4u, and the step down to row u takes 4u from P.
  bool Shallow(int64_t u) {
    if (u >= M_) return true;
    return V(FirstNonNegativeP(u + 1)) < u;
  }

  // The largest u in [1, M] with Q(t, u) < 0 (Q grows with u from 1 up), or 0 when there is none.
  int64_t LastNegativeQ(int64_t t) const {
    const Wide base = 3 - 4 * Wide(M_) + 4 * S(t);
    auto q = [&](int64_t u) { return base + 2 * Wide(M_ - u) - 4 * U(u); };
    if (q(1) >= 0) return 0;
    int64_t lo = 1, hi = M_;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo + 1) / 2;
      if (q(mid) < 0) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  // Below the shallow rows, the walk turns steep: a column of states with one t runs down while Q >= 0, to
  // LastNegativeQ(t) once the walk has moved straight down in it. From a column t where v(t + 1) reaches that
  // row, each next column ends at least one row lower, so that every later column ends there too. The rows
  // between are walked from the end of the lowest shallow row, ub_, until such a column, step by step except for
  // runs of diagonal steps, which are taken at once (a thin oval's turn is one run of up to m rows; the rest is
  // a handful of steps); the row ends found on the way are kept.
  void Gap() {
    if (gapDone_) return;
    gapDone_ = true;
    int64_t lo = 1, hi = M_;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (Shallow(mid)) hi = mid;
      else lo = mid + 1;
    }
    ub_ = lo;
    int64_t t = FirstNonNegativeP(ub_), u = ub_;
    Wide p = P(t, u), q = Q(t, u);
    int64_t v = V(t);
    int64_t e = int64_t(Wide(t) * m_ - Wide(v) * K_);
    auto accumulate = [&] {
      ++t;
      e += m_;
      if (e >= K_) {
        ++v;
        e -= K_;
      }
    };
    for (;;) {
      if (p < 0) {
        accumulate();
        p += 4 * Wide(v) + 2;
        q += 4 * Wide(v);
        continue;
      }
      if (q < 0 && V(t + 1) >= u) {
        // Diagonal steps from here each add 4 (v - u) + 2 > 0 to both P and Q: P stays >= 0, and they go on
        // while Q < 0 (or to row 0). Rows u, u - 1, ... end at t, t + 1, ...: one run.
        int64_t lo = 1, hi = u;  // the run is at least 1 step, at most u
        auto qAfter = [&](int64_t k) { return Q(t + k, u - k); };
        while (lo < hi) {
          const int64_t mid = lo + (hi - lo) / 2;
          if (qAfter(mid) >= 0) hi = mid;
          else lo = mid + 1;
        }
        gapRuns_.push_back({u, t, lo});
        t += lo;
        u -= lo;
        gapLow_ = u + 1;
        if (u == 0) {
          t0_ = INT64_MAX;
          return;
        }
        p = P(t, u);
        q = Q(t, u);
        v = V(t);
        e = int64_t(Wide(t) * m_ - Wide(v) * K_);
        continue;
      }
      gapRuns_.push_back({u, t, 1});
      const bool straight = q >= 0;
      --u;
      if (straight) {
        p -= 4 * Wide(u);
        q += 2 - 4 * Wide(u);
      } else {
        accumulate();
        p += 4 * (Wide(v) - u) + 2;
        q += 4 * (Wide(v) - u) + 2;
      }
      gapLow_ = u + 1;
      if (u == 0) {
        t0_ = INT64_MAX;
        return;
      }
      if (straight && V(t + 1) >= LastNegativeQ(t)) {
        t0_ = t;
        return;
      }
    }
  }

  // The end of row u below the gap: the first steep column t >= t0_ that ends below u, or ends on u and then
  // moves down (P >= 0); a column ending on u with P < 0 moves along it to the next column, which ends below.
  int64_t SteepRowEnd(int64_t u) const {
    // Every row ends before t = K + M (the walk's last accumulation count stays below it): the search stays
    // below a bound past that, in 64 bits.
    const int64_t limit = K_ + 2 * M_ + 2;
    int64_t below = t0_ - 1, above = t0_;
    for (int64_t step = 1; above < limit && LastNegativeQ(above) > u; step = Doubled(step, limit)) {
      below = above;
      above += std::min(step, limit - above);
    }
    while (above - below > 1) {
      const int64_t mid = below + (above - below) / 2;
      if (LastNegativeQ(mid) <= u) above = mid;
      else below = mid;
    }
    if (LastNegativeQ(above) < u || P(above, u) >= 0) return above;
    return above + 1;
  }

  int64_t M_, m_, K_;
  bool gapDone_ = false;
  int64_t ub_ = 0, gapLow_ = 0, t0_ = 0;
  // The ends of rows ub_ down to gapLow_, in runs of rows top, top - 1, ... ending at end, end + 1, ...
  struct GapRun {
    int64_t top, end, rows;
  };
  std::vector<GapRun> gapRuns_;
  int64_t row0End_ = -1, row1End_ = -1;
  std::array<std::pair<int64_t, int64_t>, 4> firstT_{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
  size_t firstTNext_ = 0;
};

}  // namespace

void DrawMemImgOvalByWalk(MEMIMG* dest, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag, int xOffsetFlag,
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

void DrawMemImgOvalByForms(MEMIMG* dest, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag,
                           int xOffsetFlag, int yOffsetFlag) {
  const int64_t F = std::llabs(int64_t(rx)), G = std::llabs(int64_t(ry));
  if (F == 0 || G == 0 || !IsMemImgValid(dest)) return;
  MemImgShapePlotter plot(dest, fillFlag != 0);
  if (!plot.Ready(color, __FILE__, __LINE__)) return;
  const int64_t ox = xOffsetFlag != 0, oy = yOffsetFlag != 0;
  const int64_t X = cx, Y = cy;
  const bool wide = F >= G;
  const int64_t M = wide ? F : G;
  OvalPath w(M, wide ? G : F);
  const RECT& area = MemImgDrawArea;
  const MemImgShapeOffsets xs = VisibleShapeOffsets(X, area.left, area.right, ox);
  const MemImgShapeOffsets ys = VisibleShapeOffsets(Y, area.top, area.bottom, oy);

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
    // The walk draws each state it moves to on rows 1 to M: on row u, the values of v from its first state to
    // its last (the first state of all is not drawn).
    const MemImgShapeOffsets& us = wide ? xs : ys;
    const MemImgShapeOffsets& vs = wide ? ys : xs;
    const int64_t top = std::min(M, us.last), bottom = std::max<int64_t>(1, us.first);
    if (top >= bottom) {
      int64_t end = top == M ? 0 : w.RowEnd(top + 1);
      for (int64_t u = top; u >= bottom; --u) {
        const int64_t start = u == M ? 0 : end + (w.Q(end, u + 1) < 0 ? 1 : 0);
        end = w.RowEnd(u);
        const int64_t first = std::max({w.V(start), u == M ? int64_t(1) : int64_t(0), vs.first});
        const int64_t last = std::min(w.V(end), vs.last);
        for (int64_t v = first; v <= last; ++v) wide ? four(u, v) : four(v, u);
      }
    }
    const int64_t v = w.V(w.RowEnd(0));
    if (wide && ox == 0) {
      plot.Point(X, Y - v);
      plot.Point(X, Y + v - oy);
    } else if (!wide && oy == 0) {
      plot.Point(X - v, Y);
      plot.Point(X + v - ox, Y);
    }
    return;
  }

  const int64_t last = w.RowEnd(0);
  if (wide) {
    if (oy == 0) plot.Span(Y, X - F, X + F - ox);
    // Row Y + v - oy (below the centre) or Y - v (above) is drawn when v first reaches its value, which happens
    // at accumulation ceil(v K / m), with the half width of the row the walk is on, if the walk has not yet
    // passed row 0.
    const int64_t m = G, K = M * M / m, top = std::max<int64_t>(area.top, 0);
    for (int64_t row = top; row < area.bottom; ++row) {
      const int64_t v = row >= Y + 1 - oy ? row - Y + oy : Y - row;
      if (v < 1) continue;
      const Wide t = (Wide(v) * K + m - 1) / m;
      if (t > last) continue;
      const int64_t u = w.RowOfAccumulation(int64_t(t));
      plot.Span(row, X - u, X + u - ox);
    }
  } else {
    // Rows Y - u and Y + u - oy are drawn at the end of row u of the walk, where P >= 0, with the half width
    // of v there. The walk counts u down, so of the two values of u that name a screen row the larger comes
    // first, and keeps the row unless its span misses the area.
    const int64_t top = std::max<int64_t>(area.top, 0);
    for (int64_t row = top; row < area.bottom; ++row) {
      int64_t us[2] = {Y - row, row - Y + oy};
      if (us[1] > us[0]) std::swap(us[0], us[1]);
      for (int64_t u : us) {
        if (u < 0 || u > M) continue;
        const int64_t v = w.V(w.RowEnd(u));
        if (plot.Span(row, X - v, X + v - ox)) break;
      }
    }
  }
}

void MemImg_DrawOval(MEMIMG* dest, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag, int xOffsetFlag,
                     int yOffsetFlag) {
  // The walk takes about K + 2M steps. Its closed forms cost some hundred steps' time per row or column of the
  // area they answer for, so a short walk is taken as it is.
  const int64_t F = std::llabs(int64_t(rx)), G = std::llabs(int64_t(ry));
  const int64_t M = std::max(F, G), m = std::min(F, G);
  if (m > 0 && M <= kShortWalkSteps && M * M / m + 2 * M <= kShortWalkSteps) {
    DrawMemImgOvalByWalk(dest, cx, cy, rx, ry, color, fillFlag, xOffsetFlag, yOffsetFlag);
  } else {
    DrawMemImgOvalByForms(dest, cx, cy, rx, ry, color, fillFlag, xOffsetFlag, yOffsetFlag);
  }
}
