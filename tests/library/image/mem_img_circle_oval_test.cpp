// Circles and ovals: the exact pixel sets of their edge tables, the offset flags, clipping, and how often each
// pixel is blended (an additive colour of 1 counts the blends in the blue byte of a black 32-bit image).
#include "library/core/tracked_memory.h"
#include "library/image/mem_img_shape.h"
#include "mem_img_draw_test_support.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using namespace draw_test;

using Counts = std::map<std::pair<int, int>, int>;

// One row of a shape, with left and right both included.
struct Span {
  int row, left, right;
};

// For example, {8, 9, 11} adds (9, 8), (10, 8) and (11, 8).
PixelSet FromSpans(const std::vector<Span>& spans) {
  PixelSet s;
  for (const Span& sp : spans) {
    for (int x = sp.left; x <= sp.right; ++x) s.insert({x, sp.row});
  }
  return s;
}

class CircleOvalTest : public DrawStateTest {
 protected:
  static constexpr int kSize = 40;
  // Draws on a fresh black 40 x 40 image with an additive colour of 1 and returns the blend count per pixel.
  template <class Draw>
  Counts Blends(Draw draw) {
    Img img(kSize, kSize, 1);
    // A right edge of 0 means no area has been set; an area that a test set before the draw is
    // left in place.
    if (MemImgDrawArea.right == 0) Area(0, 0, kSize, kSize);
    // Blend mode 2 with a colour of 1 adds 1 to blue on each blend of a pixel, so the low byte
    // read back counts the blends.
    SetMemImgBlendMode(2, 255);
    draw(img.get());
    Counts out;
    for (const auto& [xy, v] : img.Changed(0)) out[xy] = int(v & 0xFF);
    return out;
  }
  Counts Circle(int cx, int cy, int r, int fill, int ox = 0, int oy = 0) {
    return Blends([&](MEMIMG* m) { MemImg_DrawCircle(m, cx, cy, r, 1, fill, ox, oy); });
  }
  Counts Oval(int cx, int cy, int rx, int ry, int fill, int ox = 0, int oy = 0) {
    return Blends([&](MEMIMG* m) { MemImg_DrawOval(m, cx, cy, rx, ry, 1, fill, ox, oy); });
  }
  static PixelSet Keys(const Counts& c) {
    PixelSet s;
    for (const auto& [xy, n] : c) s.insert(xy);
    return s;
  }
  // Pixels blended n times.
  static PixelSet BlendedTimes(const Counts& c, int n) {
    PixelSet s;
    for (const auto& [xy, k] : c) {
      if (k == n) s.insert(xy);
    }
    return s;
  }
  // True when every drawn pixel was blended exactly once; an empty result also counts as true.
  static bool AllOnce(const Counts& c) { return BlendedTimes(c, 1).size() == c.size(); }
};

TEST_F(CircleOvalTest, CircleSizesAndOffsets) {
  const int cx = 10, cy = 10;
  struct Case {
    int r, ox, oy;
    size_t filled, outline;
  };
  // Filled counts are sums of row widths: r 2 is 3 + 5 + 5 + 5 + 3 = 21. An offset of 1 takes one
  // column off every row (2 + 4 + 4 + 4 + 2 = 16) or drops one row (3 + 5 + 5 + 3 = 16).
  const Case cases[] = {
      {0, 0, 0, 1, 1},   {1, 0, 0, 5, 4},   {2, 0, 0, 21, 12}, {2, 1, 0, 16, 10},
      {2, 0, 1, 16, 10}, {3, 0, 0, 37, 16}, {5, 0, 0, 97, 28},
  };
  for (const Case& c : cases) {
    const Counts filled = Circle(cx, cy, c.r, 1, c.ox, c.oy);
    EXPECT_EQ(filled.size(), c.filled) << "r " << c.r << " ox " << c.ox << " oy " << c.oy;
    EXPECT_TRUE(AllOnce(filled)) << "r " << c.r;
    // Outline sizes count distinct pixels, because a pixel blended twice is one key.
    EXPECT_EQ(Circle(cx, cy, c.r, 0, c.ox, c.oy).size(), c.outline) << "r " << c.r;
  }
  EXPECT_EQ(Keys(Circle(cx, cy, 1, 0)), (PixelSet{{9, 10}, {11, 10}, {10, 9}, {10, 11}}));
  EXPECT_EQ(Keys(Circle(cx, cy, 2, 1)), FromSpans({{8, 9, 11}, {9, 8, 12}, {10, 8, 12}, {11, 8, 12}, {12, 9, 11}}));
  EXPECT_EQ(Keys(Circle(cx, cy, 2, 1, 0, 1)), FromSpans({{8, 9, 11}, {9, 8, 12}, {10, 8, 12}, {11, 9, 11}}));
  std::vector<Span> r5;
  // The row widths 5, 7, 9, 11, 11, 11, 11, 11, 9, 7, 5 add up to the 97 pixels of the r 5 case.
  const int halfWidths[] = {2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2};
  for (int i = 0; i < 11; ++i) r5.push_back({cy - 5 + i, cx - halfWidths[i], cx + halfWidths[i]});
  EXPECT_EQ(Keys(Circle(cx, cy, 5, 1)), FromSpans(r5));
}

TEST_F(CircleOvalTest, CircleBlendsOutlinePointsPerOccurrenceAndDiscsOnce) {
  // The centre of radius 0 comes four times in the outline, once in the disc.
  EXPECT_EQ(Circle(10, 10, 0, 0), (Counts{{{10, 10}, 4}}));
  EXPECT_EQ(Circle(10, 10, 0, 1), (Counts{{{10, 10}, 1}}));
  const Counts outline = Circle(5, 5, 3, 0);
  // The r 3 outline has 16 pixels: the four diagonal points at (±2, ±2) are blended twice and the
  // other 12 once.
  EXPECT_EQ(BlendedTimes(outline, 2), (PixelSet{{3, 3}, {7, 3}, {3, 7}, {7, 7}}));
  EXPECT_EQ(BlendedTimes(outline, 1).size(), 12u);
  EXPECT_TRUE(AllOnce(Circle(5, 5, 3, 1)));
}

TEST_F(CircleOvalTest, CircleDegenerateOffsets) {
  // With an x offset, the r 1 disc keeps only its middle row, cut to two pixels. A zero radius
  // with the offset fills nothing, while its outline still gives two pixels; a y offset gives a
  // two-pixel column either way.
  EXPECT_EQ(Keys(Circle(10, 10, 1, 1, 1, 0)), (PixelSet{{9, 10}, {10, 10}}));
  EXPECT_TRUE(Circle(10, 10, 0, 1, 1, 0).empty());
  EXPECT_EQ(Keys(Circle(10, 10, 0, 0, 1, 0)), (PixelSet{{10, 10}, {9, 10}}));
  for (int fill : {0, 1}) EXPECT_EQ(Keys(Circle(10, 10, 0, fill, 0, 1)), (PixelSet{{10, 9}, {10, 10}}));
  EXPECT_TRUE(Circle(10, 10, -1, 1).empty());
  EXPECT_TRUE(Circle(10, 10, -1, 0).empty());
}

TEST_F(CircleOvalTest, CircleClipsToTheDrawArea) {
  Area(0, 0, 16, 12);
  const Counts disc = Circle(7, 9, 3, 1);
  std::set<int> discRows, outlineRows;
  for (const auto& [xy, n] : disc) discRows.insert(xy.second);
  for (const auto& [xy, n] : Circle(7, 9, 3, 0)) outlineRows.insert(xy.second);
  // The area's bottom edge of 12 is exclusive, so row 12 of the circle (rows 6 to 12) is cut off.
  EXPECT_EQ(discRows, (std::set<int>{6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(discRows, outlineRows);
  // A disc reaching past the right edge is cut at the last column, also where a span starts on it.
  Area(0, 0, 16, 12);
  const Counts cut = Circle(17, 6, 3, 1);
  // At cx 17, rows 5 to 7 span 14 to 20 and are cut to 14 to 15. Rows 4 and 8 span 15 to 19 and
  // start on the last column, so they keep only column 15. Rows 3 and 9 span 16 to 18, past the
  // edge, and draw nothing.
  EXPECT_EQ(Keys(cut), FromSpans({{4, 15, 15}, {5, 14, 15}, {6, 14, 15}, {7, 14, 15}, {8, 15, 15}}));
  Area(2, 2, 10, 9);
  // The disc covers rows and columns 0 to 10; the area (2, 2, 10, 9) keeps rows 2 to 8 and columns
  // 2 to 9.
  EXPECT_EQ(Keys(Circle(5, 5, 5, 1)), FromSpans({{2, 2, 9}, {3, 2, 9}, {4, 2, 9}, {5, 2, 9}, {6, 2, 9},
                                                  {7, 2, 9}, {8, 2, 9}}));
}

TEST_F(CircleOvalTest, FilledCallsFreeTheirRowFlagsAlsoWhenNothingDraws) {
  Img img(kSize, kSize, 1);
  Area(0, 0, kSize, kSize);
  SetMemImgBlendMode(5, 255);
  // The tracked allocation count must be the same after the filled draws, both when blend mode 5
  // changes no pixel and when mode 0 draws.
  const int before = GetTrackedAllocCount();
  MemImg_DrawCircle(img.get(), 10, 10, 4, 0xFFFFFF, 1, 0, 0);
  MemImg_DrawOval(img.get(), 10, 10, 4, 2, 0xFFFFFF, 1, 0, 0);
  EXPECT_TRUE(img.Changed(0).empty());
  SetMemImgBlendMode(0, 255);
  MemImg_DrawCircle(img.get(), 10, 10, 4, 0xFFFFFF, 1, 0, 0);
  MemImg_DrawOval(img.get(), 20, 20, 4, 2, 0xFFFFFF, 1, 0, 0);
  EXPECT_EQ(GetTrackedAllocCount(), before);
  EXPECT_FALSE(img.Changed(0).empty());
}

TEST_F(CircleOvalTest, OvalFilledEdgeTable) {
  struct Case {
    const char* what;
    int cx, cy, rx, ry, ox, oy;
    std::vector<Span> spans;
  };
  // In "5 x 3" the rows run cy ± 3 and the widest spans cx ± 5. An x offset takes each span's
  // right pixel off, and a y offset drops one of the three widest rows; negative radii act like
  // positive ones.
  const Case cases[] = {
      {"5 x 3", 8, 8, 5, 3, 0, 0,
       {{5, 6, 10}, {6, 4, 12}, {7, 3, 13}, {8, 3, 13}, {9, 3, 13}, {10, 4, 12}, {11, 6, 10}}},
      {"5 x 3 ox", 8, 8, 5, 3, 1, 0,
       {{5, 6, 9}, {6, 4, 11}, {7, 3, 12}, {8, 3, 12}, {9, 3, 12}, {10, 4, 11}, {11, 6, 9}}},
      {"5 x 3 oy", 8, 8, 5, 3, 0, 1, {{5, 6, 10}, {6, 4, 12}, {7, 3, 13}, {8, 3, 13}, {9, 4, 12}, {10, 6, 10}}},
      {"negative radii", 8, 8, -5, -3, 0, 0,
       {{5, 6, 10}, {6, 4, 12}, {7, 3, 13}, {8, 3, 13}, {9, 3, 13}, {10, 4, 12}, {11, 6, 10}}},
      {"3 x 5 tall", 8, 8, 3, 5, 0, 0,
       {{3, 7, 9}, {4, 6, 10}, {5, 6, 10}, {6, 5, 11}, {7, 5, 11}, {8, 5, 11}, {9, 5, 11}, {10, 5, 11},
        {11, 6, 10}, {12, 6, 10}, {13, 7, 9}}},
      {"1 x 4", 8, 8, 1, 4, 0, 0, {{4, 8, 8}, {5, 8, 8}, {6, 8, 8}, {7, 8, 8}, {8, 7, 9}, {9, 8, 8}, {10, 8, 8},
                                   {11, 8, 8}, {12, 8, 8}}},
      {"1 x 4 ox", 8, 8, 1, 4, 1, 0, {{8, 7, 8}}},
      {"4 x 1", 8, 8, 4, 1, 0, 0, {{7, 8, 8}, {8, 4, 12}, {9, 8, 8}}},
      {"4 x 1 oy", 8, 8, 4, 1, 0, 1, {{7, 8, 8}, {8, 8, 8}}},
      {"10 x 2 oy", 20, 20, 10, 2, 0, 1, {{18, 19, 21}, {19, 11, 29}, {20, 11, 29}, {21, 19, 21}}},
      {"1 x 1", 8, 8, 1, 1, 0, 0, {{7, 8, 8}, {8, 7, 9}, {9, 8, 8}}},
      {"1 x 1 ox", 8, 8, 1, 1, 1, 0, {{8, 7, 8}}},
  };
  for (const Case& c : cases) {
    const Counts got = Oval(c.cx, c.cy, c.rx, c.ry, 1, c.ox, c.oy);
    EXPECT_EQ(Keys(got), FromSpans(c.spans)) << c.what;
    EXPECT_TRUE(AllOnce(got)) << c.what;
  }
  std::set<int> rows;
  // The 2 x 10 oval with an x offset still spans rows 11 to 29, that is 20 ± 9.
  for (const auto& [xy, n] : Oval(20, 20, 2, 10, 1, 1, 0)) rows.insert(xy.second);
  EXPECT_EQ(*rows.begin(), 11);
  EXPECT_EQ(*rows.rbegin(), 29);
  // A zero radius on either axis draws nothing, filled or as an outline.
  EXPECT_TRUE(Oval(8, 8, 0, 3, 1).empty());
  EXPECT_TRUE(Oval(8, 8, 5, 0, 0).empty());
}

TEST_F(CircleOvalTest, OvalOutlineEdgeTable) {
  const Counts wide = Oval(8, 8, 5, 3, 0);
  PixelSet want = FromSpans({{5, 6, 10}, {11, 6, 10}});
  for (int row : {6, 10}) want.insert({{4, row}, {5, row}, {11, row}, {12, row}});
  for (int row : {7, 9}) want.insert({{3, row}, {4, row}, {12, row}, {13, row}});
  want.insert({{3, 8}, {13, 8}});
  EXPECT_EQ(Keys(wide), want);
  EXPECT_TRUE(AllOnce(wide));

  // The tall outline has 28 pixels: 3 in each of rows 3 and 13, 4 in rows 4 and 12, and 2 in each
  // of rows 5 to 11.
  const Counts tall = Oval(8, 8, 3, 5, 0);
  PixelSet tallWant = FromSpans({{3, 7, 9}, {13, 7, 9}});
  for (int row : {4, 12}) tallWant.insert({{6, row}, {7, row}, {9, row}, {10, row}});
  for (int row : {5, 11}) tallWant.insert({{6, row}, {10, row}});
  for (int row = 6; row <= 10; ++row) tallWant.insert({{5, row}, {11, row}});
  EXPECT_EQ(Keys(tall), tallWant);
  EXPECT_TRUE(AllOnce(tall));

  const Counts tallOx = Oval(8, 8, 3, 5, 0, 1, 0);
  // The x offset takes this outline from 28 pixels down to 26.
  EXPECT_EQ(tallOx.size(), 26u);
  EXPECT_TRUE(AllOnce(tallOx));
  auto row = [](const Counts& c, int y) {
    std::set<int> xs;
    for (const auto& [xy, n] : c) {
      if (xy.second == y) xs.insert(xy.first);
    }
    return xs;
  };
  EXPECT_EQ(row(tallOx, 3), (std::set<int>{7, 8}));
  EXPECT_EQ(row(tallOx, 4), (std::set<int>{6, 7, 8, 9}));
  EXPECT_EQ(row(tallOx, 8), (std::set<int>{5, 10}));
  const Counts tallOy = Oval(8, 8, 3, 5, 0, 0, 1);
  EXPECT_EQ(tallOy.size(), 26u);
  EXPECT_TRUE(AllOnce(tallOy));
  std::set<int> rows;
  for (const auto& [xy, n] : tallOy) rows.insert(xy.second);
  EXPECT_EQ(*rows.begin(), 3);
  EXPECT_EQ(*rows.rbegin(), 12);

  // Points on the long axis come twice.
  const Counts thin = Oval(8, 8, 1, 4, 0);
  EXPECT_EQ(Keys(thin), FromSpans({{4, 8, 8}, {5, 8, 8}, {6, 8, 8}, {7, 8, 8}, {9, 8, 8}, {10, 8, 8},
                                   {11, 8, 8}, {12, 8, 8}, {8, 7, 7}, {8, 9, 9}}));
  // Only the end pixels (8, 4) and (8, 12) are blended once.
  EXPECT_EQ(BlendedTimes(thin, 2), (PixelSet{{8, 5}, {8, 6}, {8, 7}, {8, 9}, {8, 10}, {8, 11}}));
  const Counts flat = Oval(20, 20, 10, 1, 0);
  PixelSet flatWant = FromSpans({{20, 10, 30}});
  // Row 20 of the flat oval runs from 10 to 30 without its centre. The centre column gets (20, 19)
  // and (20, 21) instead, and the pixels from 11 to 29 are blended twice, so only the ends 10 and
  // 30 are blended once.
  flatWant.erase({20, 20});
  flatWant.insert({{20, 19}, {20, 21}});
  EXPECT_EQ(Keys(flat), flatWant);
  PixelSet twice = FromSpans({{20, 11, 29}});
  twice.erase({20, 20});
  EXPECT_EQ(BlendedTimes(flat, 2), twice);

  EXPECT_EQ(Keys(Oval(8, 8, 1, 1, 0)), (PixelSet{{7, 8}, {9, 8}, {8, 7}, {8, 9}}));
  // A 1 x 1 outline with both offsets draws nothing.
  EXPECT_TRUE(Oval(8, 8, 1, 1, 0, 1, 1).empty());
}

TEST_F(CircleOvalTest, OvalWithEqualRadiiIsTheCircle) {
  for (int r = 1; r <= 9; ++r) {
    for (int ox : {0, 1}) {
      for (int oy : {0, 1}) {
        EXPECT_EQ(Oval(20, 20, r, r, 1, ox, oy), Circle(20, 20, r, 1, ox, oy)) << r << ox << oy;
        const Counts outline = Oval(20, 20, r, r, 0, ox, oy);
        // Only the pixel sets are compared, because the circle's outline blends its diagonal
        // points twice while the oval's outline blends each point once when there is no offset.
        EXPECT_EQ(Keys(outline), Keys(Circle(20, 20, r, 0, ox, oy))) << r << ox << oy;
        if (ox == 0 && oy == 0) {
          EXPECT_TRUE(AllOnce(outline)) << r;
        }
      }
    }
  }
}

TEST_F(CircleOvalTest, OvalClipsToTheDrawArea) {
  Area(2, 2, 12, 12);
  const Counts cut = Oval(10, 10, 4, 4, 1);
  // The disc covers rows and columns 6 to 14; the area keeps rows 6 to 11 and columns 6 to 11,
  // which leaves 3 + 5 + 5 + 6 + 6 + 6 = 31 pixels.
  EXPECT_EQ(Keys(cut), FromSpans({{6, 9, 11}, {7, 7, 11}, {8, 7, 11}, {9, 6, 11}, {10, 6, 11}, {11, 6, 11}}));
  EXPECT_EQ(cut.size(), 31u);
  Area(2, 2, 12, 12);
  // Columns 11 to 15 of this oval are cut to column 11, and only rows 7 to 9 reach back that far.
  EXPECT_EQ(Keys(Oval(13, 8, 2, 3, 1)), (PixelSet{{11, 7}, {11, 8}, {11, 9}}));
}

}  // namespace
