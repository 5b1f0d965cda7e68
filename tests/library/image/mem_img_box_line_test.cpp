// Filled boxes, lines and line lists: the exact pixel sets, clipping to the draw area, and each pixel blended
// once (an additive colour of 1 counts the blends in the blue byte).
#include "library/image/mem_img_shape.h"
#include "mem_img_draw_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace draw_test;

class ShapeTest : public DrawStateTest {
 protected:
  // Every later draw adds 1 to blue per blend.
  static void Counting() { SetMemImgBlendMode(2, 255); }
  // Blend counts of the pixels drawn on a 32-bit image that started black.
  static std::map<std::pair<int, int>, int> Counts(Img& img) {
    std::map<std::pair<int, int>, int> out;
    for (const auto& [xy, v] : img.Changed(0)) out[xy] = int(v & 0xFF);
    return out;
  }
  static PixelSet Pixels(Img& img) {
    PixelSet out;
    for (const auto& [xy, v] : img.Changed(0)) out.insert(xy);
    return out;
  }
};

PixelSet Rect(int l, int t, int r, int b) {
  PixelSet s;
  for (int y = t; y <= b; ++y) {
    for (int x = l; x <= r; ++x) s.insert({x, y});
  }
  return s;
}

PixelSet Join(PixelSet a, const PixelSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST_F(ShapeTest, BoxCoversItsSortedRectangleOnce) {
  Img img(8, 6, 1);
  Area(0, 0, 8, 6);
  Counting();
  MemImg_FillBox(img.get(), nullptr, 1);
  EXPECT_EQ(img.Changed(0).size(), 48u);
  for (const auto& [xy, n] : Counts(img)) EXPECT_EQ(n, 1);

  Img box(8, 6, 1);
  RECT corners{5, 4, 2, 1};
  MemImg_FillBox(box.get(), &corners, 1);
  EXPECT_EQ(Pixels(box), Rect(2, 1, 4, 3));
}

TEST_F(ShapeTest, BoxClipsAndRefuses) {
  Img img(8, 6, 1);
  Area(2, 2, 6, 5);
  RECT big{-100, -100, 100, 100};
  MemImg_FillBox(img.get(), &big, 0xFFFFFFFF);
  EXPECT_EQ(Pixels(img), Rect(2, 2, 5, 4));

  Img none(8, 6, 1);
  RECT outside{7, 0, 8, 2}, flat{3, 3, 3, 5};
  MemImg_FillBox(none.get(), &outside, 0xFFFFFFFF);
  MemImg_FillBox(none.get(), &flat, 0xFFFFFFFF);
  EXPECT_TRUE(none.Changed(0).empty());

  // An image with alpha is left alone by the box, but not by the line.
  Img alpha(8, 6, 1, 1);
  Area(0, 0, 8, 6);
  MemImg_FillBox(alpha.get(), nullptr, 0xFFFFFFFF);
  EXPECT_TRUE(alpha.Changed(0).empty());
  MemImg_DrawLine(alpha.get(), 0, 0, 3, 0, 0xFFFFFFFF);
  EXPECT_EQ(alpha.Changed(0).size(), 3u);

  // An empty or inverted draw area draws nothing.
  Img empty(8, 6, 1);
  Area(5, 0, 2, 6);
  MemImg_FillBox(empty.get(), nullptr, 0xFFFFFFFF);
  MemImg_DrawLine(empty.get(), 0, 1, 7, 1, 0xFFFFFFFF);
  EXPECT_TRUE(empty.Changed(0).empty());
}

TEST_F(ShapeTest, LinesAreTheWalksOfTheirEdgeTable) {
  struct Case {
    int x1, y1, x2, y2;
    PixelSet want;
  };
  const Case cases[] = {
      {0, 0, 5, 0, Rect(0, 0, 4, 0)},
      {5, 5, 0, 0, {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}}},
      {0, 0, 10, 1, Join(Rect(0, 0, 4, 0), Rect(5, 1, 9, 1))},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},
      {3, 3, 3, 3, {}},
      // Clipped to the draw area (0, 0, 20, 10).
      {25, 3, -5, 3, Rect(0, 3, 19, 3)},
      {2, 2, 2, -5, {{2, 2}, {2, 1}, {2, 0}}},
      {-10, 0, 10, 10, {{0, 5}, {1, 6}, {2, 6}, {3, 7}, {4, 7}, {5, 8}, {6, 8}, {7, 9}, {8, 9}}},
      {0, 8, 40, 12, Join(Rect(0, 8, 4, 8), Rect(5, 9, 14, 9))},
      // Bounding boxes that overlap the area while the line passes outside it: the walk lands on the border.
      // The corner pixel of the first is kept, as stored pictures made with these rules have it.
      {-10, 5, 5, -10, {{0, 0}}},
      {30, 5, 15, 20, {{19, 9}}},
      {19, 30, 21, -37, Rect(19, 0, 19, 9)},
      {-10, -5, -5, -10, {}},
  };
  for (const Case& c : cases) {
    Img img(24, 14, 1);
    Area(0, 0, 20, 10);
    Counting();
    MemImg_DrawLine(img.get(), c.x1, c.y1, c.x2, c.y2, 1);
    EXPECT_EQ(Pixels(img), c.want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    for (const auto& [xy, n] : Counts(img)) EXPECT_EQ(n, 1);
  }
}

// Ends far outside the int range of the line's equation still land on the draw area's border.
TEST_F(ShapeTest, ExtremeEndsStayInsideTheArea) {
  Img img(24, 14, 1);
  Area(2, 2, 20, 10);
  const int big = 2147483647, small = -2147483647 - 1;
  MemImg_DrawLine(img.get(), small, small, big, big, 0xFFFFFFFF);
  MemImg_DrawLine(img.get(), big, 5, small, 5, 0xFFFFFFFF);
  MemImg_DrawLine(img.get(), 7, small, 7, big, 0xFFFFFFFF);
  MemImg_DrawLine(img.get(), small, big, big, small, 0xFFFFFFFF);
  EXPECT_FALSE(img.Changed(0).empty());
  for (const auto& [xy, v] : img.Changed(0)) {
    EXPECT_TRUE(xy.first >= 2 && xy.first < 20 && xy.second >= 2 && xy.second < 10) << xy.first << "," << xy.second;
  }
  EXPECT_EQ(img.Get(2, 5), 0xFFFFFFFFu);
  EXPECT_EQ(img.Get(7, 2), 0xFFFFFFFFu);
}

TEST_F(ShapeTest, LineOn16BitImage) {
  Img img(8, 4, 0);
  Area(0, 0, 8, 4);
  MemImg_DrawLine(img.get(), 1, 2, 5, 2, 0xF81F);
  EXPECT_EQ(Pixels(img), Rect(1, 2, 4, 2));
  EXPECT_EQ(img.Get(1, 2), 0xF81Fu);
}

TEST_F(ShapeTest, LineListJoinsOutlinesOnce) {
  Img img(12, 10, 1);
  Area(0, 0, 12, 10);
  Counting();
  const int a = 2, b = 3, c = 9, d = 8;
  const MEMIMG_LINE_RECORD lines[4] = {{a, b, c - 1, b, 1, 77},
                                       {c - 1, b, c - 1, d - 1, 1, 77},
                                       {c - 1, d - 1, a, d - 1, 1, 77},
                                       {a, d - 1, a, b, 1, 77}};
  MemImg_DrawLines(img.get(), lines, 4);
  PixelSet outline = Join(Join(Rect(a, b, c - 1, b), Rect(a, d - 1, c - 1, d - 1)),
                          Join(Rect(a, b, a, d - 1), Rect(c - 1, b, c - 1, d - 1)));
  EXPECT_EQ(Pixels(img), outline);
  for (const auto& [xy, n] : Counts(img)) EXPECT_EQ(n, 1) << xy.first << "," << xy.second;

  Img none(12, 10, 1);
  MemImg_DrawLines(none.get(), lines, 0);
  MemImg_DrawLines(none.get(), lines, -3);
  EXPECT_TRUE(none.Changed(0).empty());
}

}  // namespace
