// The integer midpoint circle walk as closed forms, shared by the thin circle and the thick outlines: where the
// walk is at any step, and where each of its rows ends, without walking the steps before.
#pragma once

#include <cstdint>

// The walk from (x, y) = (0, r): each step draws (x, y), then x grows by one and y shrinks by one when the
// decision value d(x, y) >= 0, while x <= y. d is a closed form of the point,
//   d(x, y) = 3 - 2r + 2x^2 + 4x + 4(r - y) - 2(r(r + 1) - y(y + 1)),
// growing with x and (from y = 1 up) with y. Row y ends at the first x where d >= 0, E(y), as long as every row
// above ended at least one column before it (the walk enters a row one column after the row above ended); that
// holds for the rows from r down to the lowest row yb_ with E(yb_ + 1) <= yb_ - 1, and the walk ends (x > y)
// right after row yb_.
class MemImgCirclePath {
 public:
  explicit MemImgCirclePath(int64_t r) : R_(r) {
    int64_t lo = 0, hi = R_;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (RowEnd(mid + 1) <= mid - 1) hi = mid;
      else lo = mid + 1;
    }
    yb_ = lo;
    lastX_ = RowEnd(yb_);
  }

  __int128 D(int64_t x, int64_t y) const {
    using Wide = __int128;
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
  bool At(int64_t x, int64_t* y, __int128* d) const {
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

