#include "library/graphics/thickness_spans.h"

#include "library/core/tracked_memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/thickness_spans_forms.h"
#include "library/image/mem_img_circle_path.h"

#include <algorithm>
#include <cstdint>

namespace {

struct WORK_BUFFER {
  void* memory;
  int size;  // bytes
};
WORK_BUFFER WorkBuffers[3]{};

// The rows of the draw area that the calculators may write.
struct SpanWriter {
  THICK_OUTLINE_SPAN* spans;
  int64_t top, bottom;

  // x values beyond 32 bits are held at the int32 edges: far off any image, so they still draw nothing.
  static int32_t Narrow(int64_t x) {
    return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN + 1, INT32_MAX - 1));
  }

  void Put(int64_t row, int64_t left, int64_t right, bool inner) const {
    if (row < top || row >= bottom) return;
    THICK_OUTLINE_SPAN& s = spans[row];
    const int32_t l = Narrow(left), r = Narrow(right);
    if (!inner) {
      if (!(s.flags & THICK_SPAN_OUTER_LEFT) || l < s.outerLeft) s.outerLeft = l;
      if (!(s.flags & THICK_SPAN_OUTER_RIGHT) || r > s.outerRight) s.outerRight = r;
      s.flags |= THICK_SPAN_OUTER_LEFT | THICK_SPAN_OUTER_RIGHT;
    } else {
      if (!(s.flags & THICK_SPAN_INNER_LEFT) || l > s.innerLeft) s.innerLeft = l;
      if (!(s.flags & THICK_SPAN_INNER_RIGHT) || r < s.innerRight) s.innerRight = r;
      s.flags |= THICK_SPAN_INNER_LEFT | THICK_SPAN_INNER_RIGHT;
    }
  }
};

SpanWriter WriterFor(THICK_OUTLINE_SPAN* spans) {
  const RECT& a = DrawSettings.drawArea;
  return SpanWriter{spans, std::max<int64_t>(a.top, 0), spans ? int64_t{a.bottom} : 0};
}

// The integer midpoint circle of radius r: the centre row, the top and bottom rows, then the first octant with
// its mirror images.
void WalkCircle(const SpanWriter& w, int64_t cx, int64_t cy, int64_t r, bool inner) {
  w.Put(cy, cx - r, cx + r, inner);
  w.Put(cy - r, cx, cx, inner);
  w.Put(cy + r, cx, cx, inner);
  int64_t x = 0, y = r, d = 3 - 2 * r;
  for (;;) {
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
    if (x > y) break;
    w.Put(cy + x, cx - y, cx + y, inner);
    w.Put(cy - x, cx - y, cx + y, inner);
    w.Put(cy + y, cx - x, cx + x, inner);
    w.Put(cy - y, cx - x, cx + x, inner);
  }
}

// The two-region integer midpoint ellipse (decision values scaled by 4 so that they stay whole); every row from
// cy - b to cy + b receives at least one point. The terms of the start values grow with the fourth power of the
// radii and pass 64 bits from radii of about 40000, so the decision values are kept in 128 bits.
void WalkOval(const SpanWriter& w, int64_t cx, int64_t cy, int64_t a, int64_t b, bool inner) {
  using Wide = __int128;
  const Wide a2 = Wide{a} * a, b2 = Wide{b} * b;
  int64_t x = 0, y = b;
  auto plot = [&] {
    w.Put(cy - y, cx - x, cx + x, inner);
    w.Put(cy + y, cx - x, cx + x, inner);
  };
  Wide dx = 0, dy = 2 * a2 * y;
  Wide d1 = 4 * b2 - 4 * a2 * b + a2;
  while (dx < dy) {
    plot();
    ++x;
    dx += 2 * b2;
    if (d1 < 0) {
      d1 += 4 * (dx + b2);
    } else {
      --y;
      dy -= 2 * a2;
      d1 += 4 * (dx - dy + b2);
    }
  }
  Wide d2 = b2 * (2 * Wide{x} + 1) * (2 * Wide{x} + 1) + 4 * a2 * (Wide{y} - 1) * (Wide{y} - 1) - 4 * a2 * b2;
  while (y >= 0) {
    plot();
    --y;
    dy -= 2 * a2;
    if (d2 > 0) {
      d2 += 4 * (a2 - dy);
    } else {
      ++x;
      dx += 2 * b2;
      d2 += 4 * (dx - dy + a2);
    }
  }
}

// The same points as WalkCircle, found per row of the draw area: row cy +- k holds the point of step k (half
// width y(k)) and the points of the steps whose y is k (half widths from the first to the last such step). Only
// the widest and the narrowest of them count. Radii below 1 give the walk's three points and are walked.
void FormCircle(const SpanWriter& w, int64_t cx, int64_t cy, int64_t r, bool inner) {
  if (r < 1) {
    WalkCircle(w, cx, cy, r, inner);
    return;
  }
  const MemImgCirclePath path(r);
  for (int64_t row = w.top; row < w.bottom; ++row) {
    const int64_t k = row >= cy ? row - cy : cy - row;
    if (k > r) continue;
    int64_t narrow = INT64_MAX, widest = -1;
    auto add = [&](int64_t h) {
      narrow = std::min(narrow, h);
      widest = std::max(widest, h);
    };
    int64_t y;
    __int128 d;
    if (path.At(k, &y, &d)) add(y);
    if (k >= path.LowestRow()) {
      // The walk enters row k one step after row k + 1 ended, and leaves the walk once x passes y.
      const int64_t first = k == r ? 0 : path.RowEnd(k + 1) + 1;
      const int64_t last = std::min(path.RowEnd(k), k);
      if (first <= last) {
        add(first);
        add(last);
      }
    }
    if (widest < 0) continue;
    w.Put(row, cx - widest, cx + widest, inner);
    w.Put(row, cx - narrow, cx + narrow, inner);
  }
}

// The outer radius r + t/2 and the inner r - t/2, one more for an even t.
void CircleRadii(int radius, int thickness, int64_t* outer, int64_t* inner) {
  const int half = thickness / 2;
  *outer = int64_t{radius} + half;
  *inner = int64_t{radius} - half + (thickness % 2 == 0 ? 1 : 0);
}

// The same points as WalkOval, found per row of the draw area. The first region's point at column x sits on
// the row L(x), the highest row y whose decision value at the column before is below 0,
//   4 b^2 x^2 + a^2 (2y - 1)^2 < 4 a^2 b^2,
// as long as the outline falls by at most a row a column, which holds while the first region lasts: up to the
// first column X1 with b^2 X1 >= a^2 y, y the walk's row there, which the step into it may have taken down two
// rows (one below L(X1 - 1) then). The second region starts at (X1, that row Y1) and visits each row
// below once, at the column max(X1, M(y)), M(y) the first column x whose midpoint x + 1/2 lies outside the
// oval on row y (it moves right by at most a column a row). Terms reach 4 a^2 b^2, within 128 bits for radii
// of up to 2^31.
class OvalForms {
 public:
  OvalForms(int64_t a, int64_t b) : a_(a), b_(b), a2_(Wide{a} * a), b2_(Wide{b} * b) {
    int64_t lo = 0, hi = a_ + 1;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (b2_ * mid >= a2_ * Walked(mid)) hi = mid;
      else lo = mid + 1;
    }
    x1_ = lo;
    y1_ = Walked(x1_);
  }

  // The narrowest and widest half widths of the points on row y (false: none).
  bool Row(int64_t y, int64_t* narrow, int64_t* widest) const {
    *narrow = INT64_MAX;
    *widest = -1;
    auto add = [&](int64_t h) {
      *narrow = std::min(*narrow, h);
      *widest = std::max(*widest, h);
    };
    // First region, columns 0 to X1 - 1 with L(x) == y: from the first column with L(x) <= y to the last with
    // L(x) >= y.
    if (x1_ > 0) {
      const int64_t first = FirstColumn([&](int64_t x) { return Below(x, y + 1); });
      const int64_t last = y == 0 ? x1_ - 1 : FirstColumn([&](int64_t x) { return Below(x, y); }) - 1;
      if (std::max<int64_t>(first, 0) <= std::min(last, x1_ - 1)) {
        add(std::max<int64_t>(first, 0));
        add(std::min(last, x1_ - 1));
      }
    }
    if (y <= y1_) add(y == y1_ ? x1_ : std::max(x1_, M(y)));
    return *widest >= 0;
  }

 private:
  using Wide = __int128;

  // Whether row y lies at or below the outline at column x: 4 b^2 x^2 + a^2 (2y - 1)^2 >= 4 a^2 b^2.
  bool Below(int64_t x, int64_t y) const {
    const Wide h = 2 * Wide{y} - 1;
    return 4 * b2_ * x * x + a2_ * h * h >= 4 * a2_ * b2_;
  }
  // The first column of 0..X1 where below holds (X1 when none before it does).
  template <typename Pred>
  int64_t FirstColumn(Pred below) const {
    int64_t lo = 0, hi = x1_;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (below(mid)) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  }
  // The walk's row at column x, where the step into it may fall two rows: L(x) or one below the row before.
  int64_t Walked(int64_t x) const { return x == 0 ? b_ : std::max(L(x), L(x - 1) - 1); }
  int64_t L(int64_t x) const {
    if (Below(x, 1)) return 0;
    int64_t lo = 1, hi = b_;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo + 1) / 2;
      if (!Below(x, mid)) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }
  int64_t M(int64_t y) const {
    const Wide limit = 4 * a2_ * (b2_ - Wide{y} * y);
    int64_t lo = 0, hi = a_ + 1;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      const Wide w = 2 * Wide{mid} + 1;
      if (b2_ * w * w > limit) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  }

  int64_t a_, b_;
  Wide a2_, b2_;
  int64_t x1_ = 0, y1_ = 0;
};

void FormOval(const SpanWriter& w, int64_t cx, int64_t cy, int64_t a, int64_t b, bool inner) {
  const OvalForms forms(a, b);
  for (int64_t row = w.top; row < w.bottom; ++row) {
    const int64_t k = row >= cy ? row - cy : cy - row;
    int64_t narrow, widest;
    if (k > b || !forms.Row(k, &narrow, &widest)) continue;
    w.Put(row, cx - widest, cx + widest, inner);
    w.Put(row, cx - narrow, cx + narrow, inner);
  }
}

// The oval's four radii, or false when one is 0 or less, or past 2^31 - 1, where the walk's decision values
// would leave 128 bits (such an oval draws nothing).
bool OvalRadii(int radiusX, int radiusY, int thickness, int64_t r[4]) {
  const int half = thickness / 2, even = thickness % 2 == 0 ? 1 : 0;
  r[0] = int64_t{radiusX} + half;
  r[1] = int64_t{radiusY} + half;
  r[2] = int64_t{radiusX} - half + even;
  r[3] = int64_t{radiusY} - half + even;
  for (int i = 0; i < 4; ++i) {
    if (r[i] <= 0 || r[i] > INT32_MAX) return false;
  }
  return true;
}

// Circles and ovals whose radii are at most this long are walked; past it the forms' per-row searches cost
// less.
constexpr int64_t kShortWalk = 4096;

}  // namespace

int Graphics_CalcCircleThicknessSpansByWalk(int cx, int cy, int radius, int thickness, THICK_OUTLINE_SPAN* spans) {
  int64_t outer, inner;
  CircleRadii(radius, thickness, &outer, &inner);
  const SpanWriter w = WriterFor(spans);
  WalkCircle(w, cx, cy, outer, false);
  WalkCircle(w, cx, cy, inner, true);
  return 0;
}

int Graphics_CalcCircleThicknessSpansByForms(int cx, int cy, int radius, int thickness, THICK_OUTLINE_SPAN* spans) {
  int64_t outer, inner;
  CircleRadii(radius, thickness, &outer, &inner);
  const SpanWriter w = WriterFor(spans);
  FormCircle(w, cx, cy, outer, false);
  FormCircle(w, cx, cy, inner, true);
  return 0;
}

int Graphics_CalcCircleThicknessSpans(int cx, int cy, int radius, int thickness, THICK_OUTLINE_SPAN* spans) {
  int64_t outer, inner;
  CircleRadii(radius, thickness, &outer, &inner);
  if (std::max(outer, inner) <= kShortWalk) {
    return Graphics_CalcCircleThicknessSpansByWalk(cx, cy, radius, thickness, spans);
  }
  return Graphics_CalcCircleThicknessSpansByForms(cx, cy, radius, thickness, spans);
}

int Graphics_CalcOvalThicknessSpansByWalk(int cx, int cy, int radiusX, int radiusY, int thickness,
                                          THICK_OUTLINE_SPAN* spans) {
  int64_t r[4];
  if (!OvalRadii(radiusX, radiusY, thickness, r)) return -1;
  const SpanWriter w = WriterFor(spans);
  WalkOval(w, cx, cy, r[0], r[1], false);
  WalkOval(w, cx, cy, r[2], r[3], true);
  return 0;
}

int Graphics_CalcOvalThicknessSpansByForms(int cx, int cy, int radiusX, int radiusY, int thickness,
                                           THICK_OUTLINE_SPAN* spans) {
  int64_t r[4];
  if (!OvalRadii(radiusX, radiusY, thickness, r)) return -1;
  const SpanWriter w = WriterFor(spans);
  FormOval(w, cx, cy, r[0], r[1], false);
  FormOval(w, cx, cy, r[2], r[3], true);
  return 0;
}

int Graphics_CalcOvalThicknessSpans(int cx, int cy, int radiusX, int radiusY, int thickness, THICK_OUTLINE_SPAN* spans) {
  int64_t r[4];
  if (!OvalRadii(radiusX, radiusY, thickness, r)) return -1;
  if (*std::max_element(r, r + 4) <= kShortWalk) {
    return Graphics_CalcOvalThicknessSpansByWalk(cx, cy, radiusX, radiusY, thickness, spans);
  }
  return Graphics_CalcOvalThicknessSpansByForms(cx, cy, radiusX, radiusY, thickness, spans);
}

void Graphics_PutThicknessSpanRecord(uint8_t* record, const THICK_OUTLINE_SPAN& span, int areaLeft, int areaRight) {
  // One left of the area in 64 bits: an area from the int limit must not wrap.
  const auto low = static_cast<int32_t>(std::max<int64_t>(int64_t{areaLeft} - 1, -32768));
  const int32_t high = std::min(areaRight, 32767);
  const int32_t values[5] = {std::clamp(span.outerLeft, low, high), std::clamp(span.outerRight, low, high),
                             std::clamp(span.innerLeft, low, high), std::clamp(span.innerRight, low, high),
                             span.flags};
  for (int i = 0; i < 5; ++i) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(values[i]));
    record[2 * i] = static_cast<uint8_t>(v & 0xFF);
    record[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

THICK_OUTLINE_SPAN Graphics_GetThicknessSpanRecord(const uint8_t* record) {
  int32_t values[5];
  for (int i = 0; i < 5; ++i) {
    values[i] = static_cast<int16_t>(static_cast<uint16_t>(record[2 * i] | record[2 * i + 1] << 8));
  }
  return THICK_OUTLINE_SPAN{values[0], values[1], values[2], values[3], values[4]};
}

namespace {

// The spans in work buffer 2 (zeroed, then filled by calc), packed into the records of work buffer 1.
template <typename Calc>
int MakeSpanRecords(Calc calc) {
  const RECT area = DrawSettings.drawArea;
  const int64_t rows = std::max<int64_t>(area.bottom, 0);
  const int64_t wide = rows * static_cast<int64_t>(sizeof(THICK_OUTLINE_SPAN));
  const int64_t packed = rows * THICK_SPAN_RECORD_BYTES;
  if (wide > INT32_MAX || Graphics_ReserveWorkBuffer(2, static_cast<int>(wide)) < 0 ||
      Graphics_ReserveWorkBuffer(1, static_cast<int>(packed)) < 0) {
    return -1;
  }
  auto* spans = static_cast<THICK_OUTLINE_SPAN*>(Graphics_GetWorkBuffer(2));
  auto* records = static_cast<uint8_t*>(Graphics_GetWorkBuffer(1));
  if (rows == 0) return calc(nullptr) < 0 ? -1 : 0;
  std::fill(spans, spans + rows, THICK_OUTLINE_SPAN{});
  std::fill(records, records + packed, uint8_t{0});
  if (calc(spans) < 0) return -1;
  for (int64_t row = std::max<int64_t>(area.top, 0); row < rows; ++row) {
    Graphics_PutThicknessSpanRecord(records + row * THICK_SPAN_RECORD_BYTES, spans[row], area.left, area.right);
  }
  return 0;
}

}  // namespace

int Graphics_MakeCircleThicknessSpanRecords(int cx, int cy, int radius, int thickness) {
  return MakeSpanRecords(
      [&](THICK_OUTLINE_SPAN* spans) { return Graphics_CalcCircleThicknessSpans(cx, cy, radius, thickness, spans); });
}

int Graphics_MakeOvalThicknessSpanRecords(int cx, int cy, int radiusX, int radiusY, int thickness) {
  return MakeSpanRecords([&](THICK_OUTLINE_SPAN* spans) {
    return Graphics_CalcOvalThicknessSpans(cx, cy, radiusX, radiusY, thickness, spans);
  });
}

int Graphics_ReserveWorkBuffer(int index, int size) {
  if (static_cast<unsigned>(index) > 2) return -1;
  WORK_BUFFER& b = WorkBuffers[index];
  if (b.size >= size) return 0;
  void* grown = TrackedRealloc(b.memory, static_cast<size_t>(size), __FILE__, __LINE__);
  if (!grown) return -1;
  b.memory = grown;
  b.size = size;
  return 0;
}

void* Graphics_GetWorkBuffer(int index) {
  return static_cast<unsigned>(index) > 2 ? nullptr : WorkBuffers[index].memory;
}

int Graphics_GetWorkBufferSize(int index) { return static_cast<unsigned>(index) > 2 ? 0 : WorkBuffers[index].size; }

void Graphics_ReleaseWorkBuffers() {
  for (WORK_BUFFER& b : WorkBuffers) {
    TrackedFree(b.memory);
    b = WORK_BUFFER{};
  }
}
