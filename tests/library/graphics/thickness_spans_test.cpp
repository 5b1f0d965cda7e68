// The span records of thick circles and ovals: the radii a thickness gives, the rows the draw area lets through,
// x values beyond 16 bits, and the work buffers that hold the records.
#include "library/graphics/draw_settings.h"
#include "library/graphics/thickness_spans.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ThickSpans : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DrawSettings.drawArea;
    DrawSettings.drawArea = RECT{0, 0, 200, 200};
  }
  void TearDown() override { DrawSettings.drawArea = saved_; }

  std::vector<THICK_OUTLINE_SPAN> Circle(int cx, int cy, int r, int t) {
    std::vector<THICK_OUTLINE_SPAN> spans(size_t(DrawSettings.drawArea.bottom));
    EXPECT_EQ(Graphics_CalcCircleThicknessSpans(cx, cy, r, t, spans.data()), 0);
    return spans;
  }

  RECT saved_{};
};

constexpr int32_t kAll = THICK_SPAN_OUTER_LEFT | THICK_SPAN_OUTER_RIGHT | THICK_SPAN_INNER_LEFT | THICK_SPAN_INNER_RIGHT;

TEST_F(ThickSpans, CircleThicknessGivesOuterAndInnerRadii) {
  // Odd t: r + t/2 and r - t/2; even t: r + t/2 and r - t/2 + 1.
  struct Case {
    int radius, thickness, outer, inner;
  } cases[] = {{10, 4, 12, 9}, {10, 3, 11, 9}, {10, 2, 11, 10}, {10, 1, 10, 10}, {5, 11, 10, 0}};
  for (const Case& c : cases) {
    auto spans = Circle(100, 100, c.radius, c.thickness);
    const THICK_OUTLINE_SPAN& centre = spans[100];
    EXPECT_EQ(centre.flags, kAll) << c.radius << "/" << c.thickness;
    EXPECT_EQ(centre.outerLeft, 100 - c.outer) << c.radius << "/" << c.thickness;
    EXPECT_EQ(centre.outerRight, 100 + c.outer) << c.radius << "/" << c.thickness;
    EXPECT_EQ(centre.innerLeft, 100 - c.inner) << c.radius << "/" << c.thickness;
    EXPECT_EQ(centre.innerRight, 100 + c.inner) << c.radius << "/" << c.thickness;
    // The outer circle's top and bottom rows are the last written.
    EXPECT_NE(spans[100 - c.outer].flags, 0);
    EXPECT_NE(spans[100 + c.outer].flags, 0);
    EXPECT_EQ(spans[100 - c.outer - 1].flags, 0);
    EXPECT_EQ(spans[100 + c.outer + 1].flags, 0);
  }
}

TEST_F(ThickSpans, CircleOfRadiusTenThicknessFourRowByRow) {
  // The midpoint circles of radius 12 (outer) and 9 (inner) about (100, 100), worked by hand from the walk: per
  // row distance dy the outer half-width (the widest point of the row) and the inner one (the narrowest; -1: the
  // row has no inner edge).
  const int outer[13] = {12, 12, 12, 12, 11, 11, 10, 10, 9, 8, 7, 5, 3};
  const int inner[13] = {9, 9, 9, 8, 8, 7, 7, 5, 3, 0, -1, -1, -1};
  auto spans = Circle(100, 100, 10, 4);
  for (int dy = 0; dy <= 12; ++dy) {
    for (int row : {100 - dy, 100 + dy}) {
      const THICK_OUTLINE_SPAN& s = spans[size_t(row)];
      EXPECT_EQ(s.outerLeft, 100 - outer[dy]) << "row " << row;
      EXPECT_EQ(s.outerRight, 100 + outer[dy]) << "row " << row;
      if (inner[dy] < 0) {
        EXPECT_EQ(s.flags, THICK_SPAN_OUTER_LEFT | THICK_SPAN_OUTER_RIGHT) << "row " << row;
      } else {
        EXPECT_EQ(s.innerLeft, 100 - inner[dy]) << "row " << row;
        EXPECT_EQ(s.innerRight, 100 + inner[dy]) << "row " << row;
      }
    }
  }
}

TEST_F(ThickSpans, OnlyRowsOfTheDrawAreaAreWritten) {
  DrawSettings.drawArea = RECT{0, 95, 200, 104};
  std::vector<THICK_OUTLINE_SPAN> spans(104);
  ASSERT_EQ(Graphics_CalcCircleThicknessSpans(100, 100, 10, 4, spans.data()), 0);
  ASSERT_EQ(Graphics_CalcOvalThicknessSpans(100, 100, 20, 10, 4, spans.data()), 0);
  for (int row = 0; row < 104; ++row) EXPECT_EQ(spans[size_t(row)].flags != 0, row >= 95) << row;
  // The rows that are written are those of the whole shape, not of a shape cut at the top.
  EXPECT_EQ(spans[95].outerLeft, 100 - 20);  // the wider oval keeps the smaller outer left
}

TEST_F(ThickSpans, XValuesBeyondSixteenBitsAreKept) {
  // A 16-bit field turned 32760 + 12 into -32764, which put a shape far to the right onto the screen.
  auto spans = Circle(32760, 100, 10, 4);
  EXPECT_EQ(spans[100].outerRight, 32772);
  spans = Circle(65536 + 60, 100, 10, 4);
  EXPECT_EQ(spans[100].outerLeft, 65536 + 48);
  // Beyond 32 bits the values stay at the int32 edges, far off any image.
  spans = Circle(2147483600, 100, 100, 4);
  EXPECT_GT(spans[100].outerRight, 2147483600);
  EXPECT_LT(spans[100].outerLeft, spans[100].outerRight);
}

TEST_F(ThickSpans, LargeOvalsKeepTheirEdges) {
  // With radii of 100000 the terms of the second region's start value pass 2^63. The left edge of an oval of
  // x-radius 100000 crosses x = 100 on the centre row.
  std::vector<THICK_OUTLINE_SPAN> spans(200);
  const int cx = 100 + 100002;
  ASSERT_EQ(Graphics_CalcOvalThicknessSpans(cx, 100, 100000, 90000, 4, spans.data()), 0);
  EXPECT_EQ(spans[100].outerLeft, 100);
  EXPECT_EQ(spans[100].innerLeft, cx - 99999);
  for (int d = 1; d < 100; ++d) {
    ASSERT_GE(spans[size_t(100 - d)].outerLeft, spans[size_t(100 - d + 1)].outerLeft) << d;
    ASSERT_EQ(spans[size_t(100 - d)].outerLeft, spans[size_t(100 + d)].outerLeft) << d;
  }
  std::vector<THICK_OUTLINE_SPAN> tall(200);
  ASSERT_EQ(Graphics_CalcOvalThicknessSpans(100, 100 + 60002, 50, 60000, 4, tall.data()), 0);
  EXPECT_EQ(tall[100].outerLeft, 100);  // the top row: the single point on the centre column
  EXPECT_EQ(tall[99].flags, 0);
}

TEST_F(ThickSpans, OvalRadiiAndRefusals) {
  std::vector<THICK_OUTLINE_SPAN> spans(200);
  ASSERT_EQ(Graphics_CalcOvalThicknessSpans(100, 100, 30, 10, 4, spans.data()), 0);
  // Outer radii 32 and 12, inner radii 29 and 9 (even thickness adds 1 inside).
  EXPECT_EQ(spans[100].outerLeft, 68);
  EXPECT_EQ(spans[100].outerRight, 132);
  EXPECT_EQ(spans[100].innerLeft, 71);
  EXPECT_EQ(spans[100].innerRight, 129);
  EXPECT_EQ(spans[87].flags, 0);  // above the outer oval's top row
  EXPECT_EQ(spans[113].flags, 0);
  for (int row = 88; row <= 112; ++row) EXPECT_NE(spans[size_t(row)].flags, 0) << "every row is visited: " << row;
  // Mirror images: the rows above and below the centre are equal.
  for (int d = 1; d <= 12; ++d) {
    EXPECT_EQ(spans[size_t(100 - d)].outerLeft, spans[size_t(100 + d)].outerLeft) << d;
    EXPECT_EQ(spans[size_t(100 - d)].innerRight, spans[size_t(100 + d)].innerRight) << d;
  }
  // An inner or outer radius of 0 or less: -1, nothing written.
  struct Case {
    int rx, ry, t;
  } refused[] = {{3, 10, 8}, {10, 3, 8}, {0, 10, 1}, {10, -2, 1}, {2, 10, 6}};
  for (const Case& c : refused) {
    std::vector<THICK_OUTLINE_SPAN> none(200);
    EXPECT_EQ(Graphics_CalcOvalThicknessSpans(100, 100, c.rx, c.ry, c.t, none.data()), -1) << c.rx << "," << c.ry;
    for (const THICK_OUTLINE_SPAN& s : none) EXPECT_EQ(s.flags, 0);
  }
}

TEST(WorkBuffers, GrowToExactlyTheSizeAndNeverShrink) {
  Graphics_ReleaseWorkBuffers();
  EXPECT_EQ(Graphics_ReserveWorkBuffer(3, 16), -1);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(-1, 16), -1);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(1, 0), 0);
  EXPECT_EQ(Graphics_GetWorkBuffer(1), nullptr);
  ASSERT_EQ(Graphics_ReserveWorkBuffer(1, 4000), 0);
  EXPECT_EQ(Graphics_GetWorkBufferSize(1), 4000);
  void* memory = Graphics_GetWorkBuffer(1);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(1, 100), 0);
  EXPECT_EQ(Graphics_GetWorkBufferSize(1), 4000);
  EXPECT_EQ(Graphics_GetWorkBuffer(1), memory);
  EXPECT_EQ(Graphics_GetWorkBufferSize(0), 0);
  Graphics_ReleaseWorkBuffers();
  EXPECT_EQ(Graphics_GetWorkBufferSize(1), 0);
  EXPECT_EQ(Graphics_GetWorkBuffer(1), nullptr);
}

// ---- the 10-byte records in work buffer 1 ----

TEST_F(ThickSpans, ARecordIsFiveLittleEndianSixteenBitValues) {
  uint8_t record[THICK_SPAN_RECORD_BYTES];
  const THICK_OUTLINE_SPAN span{-2, 300, 5, 0x1234, kAll};
  Graphics_PutThicknessSpanRecord(record, span, -32768, 32767);
  const uint8_t expected[THICK_SPAN_RECORD_BYTES] = {0xFE, 0xFF, 0x2C, 0x01, 0x05, 0x00, 0x34, 0x12, 0x0F, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(record, record + 10), std::vector<uint8_t>(expected, expected + 10));
  const THICK_OUTLINE_SPAN back = Graphics_GetThicknessSpanRecord(record);
  EXPECT_EQ(back.outerLeft, -2);
  EXPECT_EQ(back.outerRight, 300);
  EXPECT_EQ(back.innerLeft, 5);
  EXPECT_EQ(back.innerRight, 0x1234);
  EXPECT_EQ(back.flags, kAll);
}

// Inside the draw area the records say what the 32-bit spans say, row by row; the buffer holds bottom x 10 bytes.
TEST_F(ThickSpans, RecordsOfAShapeInsideTheAreaEqualItsSpans) {
  DrawSettings.drawArea = RECT{10, 20, 190, 180};
  ASSERT_EQ(Graphics_MakeOvalThicknessSpanRecords(100, 100, 60, 40, 5), 0);
  EXPECT_GE(Graphics_GetWorkBufferSize(1), 180 * THICK_SPAN_RECORD_BYTES);
  std::vector<uint8_t> records(static_cast<const uint8_t*>(Graphics_GetWorkBuffer(1)),
                               static_cast<const uint8_t*>(Graphics_GetWorkBuffer(1)) + 180 * THICK_SPAN_RECORD_BYTES);
  std::vector<THICK_OUTLINE_SPAN> spans(180);
  ASSERT_EQ(Graphics_CalcOvalThicknessSpans(100, 100, 60, 40, 5, spans.data()), 0);
  for (int row = 0; row < 180; ++row) {
    const THICK_OUTLINE_SPAN r = Graphics_GetThicknessSpanRecord(records.data() + row * THICK_SPAN_RECORD_BYTES);
    ASSERT_EQ(r.flags, spans[size_t(row)].flags) << row;
    if (!r.flags) continue;
    EXPECT_EQ(r.outerLeft, spans[size_t(row)].outerLeft) << row;
    EXPECT_EQ(r.outerRight, spans[size_t(row)].outerRight) << row;
    if (!(r.flags & THICK_SPAN_INNER_LEFT)) continue;  // no inner edge on this row: the fields say nothing
    EXPECT_EQ(r.innerLeft, spans[size_t(row)].innerLeft) << row;
    EXPECT_EQ(r.innerRight, spans[size_t(row)].innerRight) << row;
  }
  EXPECT_EQ(Graphics_MakeOvalThicknessSpanRecords(100, 100, 2, 40, 8), -1);  // radii refused
}

// Far outside the area (beyond 16 bits) a value is held one pixel outside the area instead of wrapping onto it:
// 65536 + 48 would read back as 48.
TEST_F(ThickSpans, RecordsHoldFarValuesJustOutsideTheArea) {
  ASSERT_EQ(Graphics_MakeCircleThicknessSpanRecords(65536 + 60, 100, 10, 4), 0);
  const auto* records = static_cast<const uint8_t*>(Graphics_GetWorkBuffer(1));
  THICK_OUTLINE_SPAN r = Graphics_GetThicknessSpanRecord(records + 100 * THICK_SPAN_RECORD_BYTES);
  EXPECT_EQ(r.flags, kAll);
  EXPECT_EQ(r.outerLeft, 200);
  EXPECT_EQ(r.outerRight, 200);
  // A ring around the area: its gap covers the area, so the area stays empty on that row.
  ASSERT_EQ(Graphics_MakeCircleThicknessSpanRecords(100, 100, 70000, 4), 0);
  r = Graphics_GetThicknessSpanRecord(records + 100 * THICK_SPAN_RECORD_BYTES);
  EXPECT_EQ(r.outerLeft, -1);
  EXPECT_EQ(r.innerLeft, -1);
  EXPECT_EQ(r.innerRight, 200);
  EXPECT_EQ(r.outerRight, 200);
  EXPECT_LT(r.innerLeft, r.innerRight);
}

}  // namespace
