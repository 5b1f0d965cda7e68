// The thick circle's spans found per row of the draw area against the plain midpoint walks they stand for: a
// small draw area inside a larger row range, centres inside it, on arcs crossing it at many angles and far
// outside, radii up to 1e5 where the walk is still quick, thicknesses odd, even, zero and negative. Every field
// of every row must match. Radii of a billion and at the int limit must finish.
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
    const auto walk = Spans(Graphics_CalcCircleThicknessSpansByWalk, cx, cy, r, t);
    const auto forms = Spans(Graphics_CalcCircleThicknessSpansByForms, cx, cy, r, t);
    const auto chosen = Spans(Graphics_CalcCircleThicknessSpans, cx, cy, r, t);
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
