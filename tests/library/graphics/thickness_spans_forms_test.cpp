// The thick circle's and oval's spans found per row of the draw area against the plain midpoint walks they
// stand for: a small draw area inside a larger row range, centres inside it, on arcs crossing it at many angles and far
// outside, radii up to 1e5 where the walk is still quick, thicknesses odd, even, zero and negative. Every field
// of every row must match, and the oval's refusals too. Radii of a billion and at the int limit must finish.
#include "library/graphics/draw_settings.h"
#include "library/graphics/thickness_spans.h"
#include "library/graphics/thickness_spans_forms.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 40;

class ThickCircleForms : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DrawSettings.drawArea;
    DrawSettings.drawArea = RECT{5, 7, 45, kRows};
  }
  void TearDown() override { DrawSettings.drawArea = saved_; }

  template <typename Calc>
  static std::vector<THICK_OUTLINE_SPAN> Spans(Calc calc, int cx, int cy, int r, int t) {
    std::vector<THICK_OUTLINE_SPAN> spans(kRows);
    EXPECT_EQ(calc(cx, cy, r, t, spans.data()), 0);
    return spans;
  }

  static void ExpectSame(int cx, int cy, int r, int t) {
    ExpectSameSpans(Spans(Graphics_CalcCircleThicknessSpansByWalk, cx, cy, r, t),
                    Spans(Graphics_CalcCircleThicknessSpansByForms, cx, cy, r, t),
                    Spans(Graphics_CalcCircleThicknessSpans, cx, cy, r, t), cx, cy, r, t);
  }

  static std::vector<THICK_OUTLINE_SPAN> Oval(int (*calc)(int, int, int, int, int, THICK_OUTLINE_SPAN*), int cx,
                                              int cy, int rx, int ry, int t) {
    std::vector<THICK_OUTLINE_SPAN> spans(kRows);
    calc(cx, cy, rx, ry, t, spans.data());
    return spans;
  }

  static void ExpectSameOval(int cx, int cy, int rx, int ry, int t) {
    std::vector<THICK_OUTLINE_SPAN> results[3];
    int codes[3];
    int (*calcs[3])(int, int, int, int, int, THICK_OUTLINE_SPAN*) = {
        Graphics_CalcOvalThicknessSpansByWalk, Graphics_CalcOvalThicknessSpansByForms,
        Graphics_CalcOvalThicknessSpans};
    for (int i = 0; i < 3; ++i) {
      results[i].assign(kRows, THICK_OUTLINE_SPAN{});
      codes[i] = calcs[i](cx, cy, rx, ry, t, results[i].data());
    }
    EXPECT_EQ(codes[1], codes[0]) << rx << "x" << ry << " thickness " << t;
    EXPECT_EQ(codes[2], codes[0]) << rx << "x" << ry << " thickness " << t;
    ExpectSameSpans(results[0], results[1], results[2], cx, cy, rx * 100000 + ry, t);
  }

  static void ExpectSameSpans(const std::vector<THICK_OUTLINE_SPAN>& walk, const std::vector<THICK_OUTLINE_SPAN>& forms,
                              const std::vector<THICK_OUTLINE_SPAN>& chosen, int cx, int cy, int r, int t) {
    for (int row = 0; row < kRows; ++row) {
      for (const auto* got : {&forms, &chosen}) {
        const THICK_OUTLINE_SPAN &a = walk[size_t(row)], &b = (*got)[size_t(row)];
        EXPECT_TRUE(a.flags == b.flags && a.outerLeft == b.outerLeft && a.outerRight == b.outerRight &&
                    a.innerLeft == b.innerLeft && a.innerRight == b.innerRight)
            << "centre (" << cx << ", " << cy << ") radius " << r << " thickness " << t << " row " << row << ": walk "
            << a.flags << " " << a.outerLeft << ".." << a.outerRight << " / " << a.innerLeft << ".." << a.innerRight
            << ", forms " << b.flags << " " << b.outerLeft << ".." << b.outerRight << " / " << b.innerLeft << ".."
            << b.innerRight;
      }
    }
  }

  RECT saved_{};
};

TEST_F(ThickCircleForms, MatchTheWalkInsideCrossingAndOutsideTheArea) {
  const int radii[] = {0, 1, 2, 3, 4, 5, 7, 10, 16, 33, 100, 257, 1000, 4095, 4097, 12345, 99999, 100000};
  const int thicknesses[] = {1, 2, 3, 4, 7, 10, 0, -3, 51};
  std::mt19937 random(75);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI);
  for (int r : radii) {
    for (int t : thicknesses) {
      // Inside, with the centre on the area's corner and edges, and far outside on each side.
      ExpectSame(25, 22, r, t);
      ExpectSame(5, 7, r, t);
      ExpectSame(44, 39, r, t);
      ExpectSame(25, -3 * r - 200, r, t);
      ExpectSame(-3 * r - 200, 22, r, t);
      ExpectSame(3 * r + 200, 3 * r + 200, r, t);
      // On the outline crossing the area: the centre r away from a point of it, at angles of all kinds.
      for (int i = 0; i < 6; ++i) {
        const double a = angle(random);
        const int dx = int(std::lround(r * std::cos(a))), dy = int(std::lround(r * std::sin(a)));
        ExpectSame(25 - dx, 22 - dy, r, t);
        ExpectSame(5 - dx + i, 7 - dy - i, r, t);
      }
      // The centre level with the area and its outline just reaching its edge.
      ExpectSame(5 - r, 22, r, t);
      ExpectSame(25, kRows + r - 1, r, t);
    }
  }
}

TEST_F(ThickCircleForms, OvalsMatchTheWalkInsideCrossingAndOutsideTheArea) {
  const int radii[] = {1, 2, 3, 5, 8, 13, 40, 99, 1000, 4097, 30011, 100000};
  const int thicknesses[] = {1, 2, 3, 4, 9, 0, -2};
  std::mt19937 random(76);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI);
  for (int rx : radii) {
    for (int ry : radii) {
      if (int64_t{rx} + ry > 120000 && rx != ry) continue;  // keeps the walks few
      for (int t : thicknesses) {
        ExpectSameOval(25, 22, rx, ry, t);
        ExpectSameOval(5, 7, rx, ry, t);
        ExpectSameOval(25, -ry - 300, rx, ry, t);
        ExpectSameOval(-rx - 300, 22, rx, ry, t);
        for (int i = 0; i < 4; ++i) {
          const double a = angle(random);
          const int dx = int(std::lround(rx * std::cos(a))), dy = int(std::lround(ry * std::sin(a)));
          ExpectSameOval(25 - dx, 22 - dy, rx, ry, t);
        }
        ExpectSameOval(25, kRows + ry - 1, rx, ry, t);
      }
    }
  }
}

TEST_F(ThickCircleForms, OvalsOfManyShapesMatchTheWalk) {
  // Random radii, long and thin ones among them, where each region's turn falls at a different place.
  std::mt19937 random(77);
  std::uniform_int_distribution<int> radius(1, 3000), small(1, 12), thickness(-3, 12), offset(-40, 80);
  for (int i = 0; i < 3000; ++i) {
    const int rx = i % 3 == 1 ? small(random) : radius(random), ry = i % 3 == 2 ? small(random) : radius(random);
    const int t = thickness(random);
    ExpectSameOval(25 + offset(random), 22 + offset(random), rx, ry, t);
    ExpectSameOval(25 - rx + offset(random) / 10, 22 - ry + offset(random) / 10, rx, ry, t);
  }
}

TEST_F(ThickCircleForms, RadiiOfABillionAndTheIntLimitFinish) {
  struct Case {
    int cx, cy, radius, thickness;
  } cases[] = {
      {20 - 1000000000, 20, 1000000000, 5},
      {25, 22 + 1000000000, 1000000000, 4},
      {25, 22, 1000000000, 1000000000},
      {INT_MIN, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, 22, INT_MAX, INT_MAX},
      {25, 22, INT_MAX, INT_MIN},
  };
  for (const Case& c : cases) {
    const auto spans = Spans(Graphics_CalcCircleThicknessSpans, c.cx, c.cy, c.radius, c.thickness);
    EXPECT_EQ(Graphics_MakeCircleThicknessSpanRecords(c.cx, c.cy, c.radius, c.thickness), 0);
    // The oval's radii must lie in 1..2^31 - 1 once the thickness has widened and narrowed them; past the int
    // limit the walk's decision values would leave 128 bits.
    for (const int ry : {c.radius, c.radius / 3 + 1}) {
      const int64_t half = c.thickness / 2, even = c.thickness % 2 == 0;
      bool fits = true;
      for (const int64_t r : {int64_t{c.radius} + half, int64_t{ry} + half, int64_t{c.radius} - half + even,
                              int64_t{ry} - half + even}) {
        fits = fits && r > 0 && r <= INT32_MAX;
      }
      EXPECT_EQ(Graphics_MakeOvalThicknessSpanRecords(c.cx, c.cy, c.radius, ry, c.thickness), fits ? 0 : -1)
          << c.radius << "x" << ry << " thickness " << c.thickness;
    }
  }
  // Level with the centre the outer edge is the outer radius away: a billion and two to the left of x = 20.
  const auto spans = Spans(Graphics_CalcCircleThicknessSpans, 20 - 1000000000, 20, 1000000000, 5);
  EXPECT_EQ(spans[20].flags, THICK_SPAN_OUTER_LEFT | THICK_SPAN_OUTER_RIGHT | THICK_SPAN_INNER_LEFT |
                                 THICK_SPAN_INNER_RIGHT);
  EXPECT_EQ(spans[20].outerRight, 22);
  EXPECT_EQ(spans[20].innerRight, 18);
}

TEST_F(ThickCircleForms, RecordsOfAnAreaFromTheIntLimitHoldTheLowestValue) {
  uint8_t record[THICK_SPAN_RECORD_BYTES];
  Graphics_PutThicknessSpanRecord(record, THICK_OUTLINE_SPAN{INT32_MIN + 1, 3, -40000, 40000, 15}, INT_MIN, 10);
  const THICK_OUTLINE_SPAN back = Graphics_GetThicknessSpanRecord(record);
  EXPECT_EQ(back.outerLeft, -32768);
  EXPECT_EQ(back.outerRight, 3);
  EXPECT_EQ(back.innerLeft, -32768);
  EXPECT_EQ(back.innerRight, 10);
}

}  // namespace
