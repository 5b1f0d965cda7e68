// The free quad: a whole source drawn onto four corner points as two triangles sharing the edge from the
// top-right to the bottom-left corner, and the box test against the draw area with its uneven margins.
#include "library/image/mem_img_free_quad.h"
#include "triangle_test_support.h"

#include <array>

namespace {

using triangle_test::Image;
using triangle_test::SetArea;

class FreeQuad : public triangle_test::TriangleTest {
 protected:
  // A 4 by 4 32-bit source whose texel (x, y) is 0x10 * (y + 1) + x + 1, over an 8 by 8 destination of 0.
  FreeQuad() : src_(4, 4, 1), dest_(8, 8, 1) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) src_.Set(x, y, Texel(x, y));
  }
  static uint32_t Texel(int x, int y) { return uint32_t(0x10 * (y + 1) + x + 1); }
  void Draw(std::array<POINT, 4> p) { MemImg_DrawQuad(dest_.get(), src_.get(), p.data(), 0, nullptr); }
  Image src_, dest_;
};

TEST_F(FreeQuad, SourceSizedQuadCopiesOneToOneAndBlendsTheDiagonalTwice) {
  Draw({{{0, 0}, {4, 0}, {0, 4}, {4, 4}}});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dest_.Get(x, y), (x < 4 && y < 4) ? Texel(x, y) : 0u) << x << "," << y;

  // Additive: the shared diagonal (3,1), (2,2), (1,3) receives its texel twice.
  Image again(8, 8, 1);
  SetMemImgBlendMode(2, 255);
  const std::array<POINT, 4> p{{{0, 0}, {4, 0}, {0, 4}, {4, 4}}};
  MemImg_DrawQuad(again.get(), src_.get(), p.data(), 0, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool twice = x + y == 4;
      // Texel values stay below 0x80, so a doubled value is a plain sum (no saturation, no lowest-bit OR of b).
      EXPECT_EQ(again.Get(x, y), twice ? 2 * Texel(x, y) : Texel(x, y)) << x << "," << y;
    }
}

TEST_F(FreeQuad, MirroredLeftToRightMovesOneColumnRight) {
  Draw({{{4, 0}, {0, 0}, {4, 4}, {0, 4}}});
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(dest_.Get(0, y), 0u);
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(dest_.Get(x, y), Texel(4 - x, y)) << x << "," << y;
  }
}

TEST_F(FreeQuad, MirroredTopToBottomLosesTexelRowZero) {
  Draw({{{0, 4}, {4, 4}, {0, 0}, {4, 0}}});
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(dest_.Get(x, 0), 0u);
    for (int y = 1; y <= 3; ++y) EXPECT_EQ(dest_.Get(x, y), Texel(x, 4 - y)) << x << "," << y;
    EXPECT_EQ(dest_.Get(x, 4), 0u);
  }
}

// Left of the area the quad is still passed on while its largest x is at least area left - 3; right of it while
// its smallest x is at most area right + 1 (likewise above and below); one step further out it is refused.
TEST(FreeQuadBox, MarginsOfTwoBeforeAndFourAfter) {
  struct Case {
    const char* name;
    int dx, dy;  // the quad (0,0)-(4,4) moved by this much
    RECT area;
    bool meets;
  } cases[] = {
      {"largest x at area left - 3", 1, 0, {8, 0, 20, 20}, true},
      {"largest x at area left - 4", 0, 0, {8, 0, 20, 20}, false},
      {"smallest x at area right + 1", 5, 0, {0, 0, 4, 20}, true},
      {"smallest x at area right + 2", 6, 0, {0, 0, 4, 20}, false},
      {"largest y at area top - 3", 0, 1, {0, 8, 20, 20}, true},
      {"largest y at area top - 4", 0, 0, {0, 8, 20, 20}, false},
      {"smallest y at area bottom + 1", 0, 5, {0, 0, 20, 4}, true},
      {"smallest y at area bottom + 2", 0, 6, {0, 0, 20, 4}, false},
      {"empty area", 0, 0, {2, 2, 2, 9}, false},
      {"corners near the int range", INT32_MAX - 4, 0, {0, 0, 20, 20}, false},
  };
  for (const Case& c : cases) {
    const POINT p[4] = {{c.dx, c.dy}, {4 + c.dx, c.dy}, {c.dx, 4 + c.dy}, {4 + c.dx, 4 + c.dy}};
    EXPECT_EQ(MemImgQuadBoxMeetsArea(p, c.area), c.meets) << c.name;
  }
}

TEST_F(FreeQuad, EmptyAreaOrNullSourceDrawsNothing) {
  SetArea(2, 2, 2, 6);
  Draw({{{0, 0}, {4, 0}, {0, 4}, {4, 4}}});
  const std::array<POINT, 4> p{{{0, 0}, {4, 0}, {0, 4}, {4, 4}}};
  SetArea(0, 0, 8, 8);
  MemImg_DrawQuad(dest_.get(), nullptr, p.data(), 0, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dest_.Get(x, y), 0u);
}

// Inside the area the quad draws exactly what its two triangles draw directly.
TEST_F(FreeQuad, InsideTheAreaEqualsItsTwoTriangles) {
  SetMemImgBlendMode(1, 100);
  const std::array<POINT, 4> p{{{1, 0}, {7, 2}, {0, 6}, {6, 7}}};
  Image direct(8, 8, 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) dest_.Set(x, y, 0x00808080), direct.Set(x, y, 0x00808080);
  MemImg_DrawQuad(dest_.get(), src_.get(), p.data(), 0, nullptr);
  const MEMIMG_VERTEX records[4] = {{1, 0, 0, 0}, {7, 2, 4, 0}, {0, 6, 0, 4}, {6, 7, 4, 4}};
  MemImg_RasterTriangle(direct.get(), src_.get(), &records[0], 0, nullptr, 0);
  MemImg_RasterTriangle(direct.get(), src_.get(), &records[1], 0, nullptr, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dest_.Get(x, y), direct.Get(x, y)) << x << "," << y;
}

}  // namespace
