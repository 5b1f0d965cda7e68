// What the circle and the oval draw lies at offsets from their centre mirrored both ways, c - a and c + a - off
// (off: the offset flag that ends the second half one pixel early). Of a walk that reaches offsets far beyond the
// image only the offsets that land in the draw area need visiting.
#pragma once

#include <algorithm>
#include <cstdint>

// The offsets first..last (empty when last < first).
struct MemImgShapeOffsets {
  int64_t first = 0, last = -1;
};

// The smallest range of offsets a >= 0 holding every a for which c - a or c + a - off lies in [lo, hi). The two
// sets lie near the same offsets (the centre is inside [lo, hi)) or one of them is empty, so the range holds
// little else.
inline MemImgShapeOffsets VisibleShapeOffsets(int64_t c, int64_t lo, int64_t hi, int64_t off) {
  MemImgShapeOffsets out;
  bool any = false;
  auto add = [&](int64_t a, int64_t b) {
    a = std::max<int64_t>(a, 0);
    if (b < a) return;
    out.first = any ? std::min(out.first, a) : a;
    out.last = any ? std::max(out.last, b) : b;
    any = true;
  };
  add(c - hi + 1, c - lo);
  add(lo - c + off, hi - 1 - c + off);
  return out;
}
