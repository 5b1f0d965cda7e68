// The triangle rasteriser's set-up and scan conversion: which pixels a triangle covers (top row in, bottom row
// out, both span ends in), the affine texture mapping and its texel test, clipping to the draw area, the
// refusals, and the guards against inputs the callers should never send.
#include "triangle_test_support.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

namespace {

using triangle_test::Image;
using triangle_test::SetArea;
using Pixels = std::set<std::pair<int, int>>;

class RasterTriangle : public triangle_test::TriangleTest {};

// The pixels of a 32-bit destination that a flat triangle writes (the destination starts at 0).
Pixels FlatCoverage(const std::array<MEMIMG_VERTEX, 3>& v, int width = 16, int height = 16) {
  Image dest(width, height, 1);
  MemImg_RasterTriangle(dest.get(), nullptr, v.data(), 0, nullptr, 0xFFFFFFFF);
  Pixels out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (dest.Get(x, y) != 0) out.insert({x, y});
  return out;
}

Pixels Rows(std::initializer_list<std::array<int, 3>> rows) {  // {y, first x, last x}
  Pixels out;
  for (const auto& r : rows)
    for (int x = r[1]; x <= r[2]; ++x) out.insert({x, r[0]});
  return out;
}

// The worked example: (1,1) (5,1) (1,4) covers rows 1 to 3 with columns 1-5, 1-4, 1-2; a 4 by 3 source maps
// pixel (x, y) to texel (x - 1, y - 1), and pixel (5, 1) reads u = 4 and fails the texel test.
TEST_F(RasterTriangle, WorkedExampleCoversElevenPixelsAndWritesTen) {
  const std::array<MEMIMG_VERTEX, 3> v{{{1, 1, 0, 0}, {5, 1, 4, 0}, {1, 4, 0, 3}}};
  EXPECT_EQ(FlatCoverage(v), Rows({{1, 1, 5}, {2, 1, 4}, {3, 1, 2}}));

  Image src(4, 3, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.Set(x, y, 0x01000000u | uint32_t(y << 8 | x));
  Image dest(8, 8, 1);
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, nullptr, 0);
  Pixels written;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (dest.Get(x, y) == 0) continue;
      written.insert({x, y});
      EXPECT_EQ(dest.Get(x, y), 0x01000000u | uint32_t((y - 1) << 8 | (x - 1))) << x << "," << y;
    }
  EXPECT_EQ(written, Rows({{1, 1, 4}, {2, 1, 4}, {3, 1, 2}}));
}

TEST_F(RasterTriangle, EveryVertexOrderCoversTheSamePixels) {
  std::array<MEMIMG_VERTEX, 3> v{{{1, 1, 0, 0}, {5, 1, 4, 0}, {1, 4, 0, 3}}};
  const Pixels expected = Rows({{1, 1, 5}, {2, 1, 4}, {3, 1, 2}});
  std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  do {
    EXPECT_EQ(FlatCoverage(v), expected);
  } while (std::next_permutation(v.begin(), v.end(),
                                 [](auto& a, auto& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); }));
}

TEST_F(RasterTriangle, CoverageCases) {
  struct Case {
    const char* name;
    std::array<MEMIMG_VERTEX, 3> v;
    Pixels expected;
  } cases[] = {
      {"two rows high, the top row a single pixel", {{{2, 0, 0, 0}, {0, 2, 0, 0}, {4, 2, 0, 0}}},
       Rows({{0, 2, 2}, {1, 1, 3}})},
      {"collinear", {{{0, 0, 0, 0}, {2, 2, 0, 0}, {4, 4, 0, 0}}}, {}},
      {"two equal vertices", {{{3, 3, 0, 0}, {3, 3, 0, 0}, {8, 1, 0, 0}}}, {}},
      {"one row", {{{0, 5, 0, 0}, {9, 5, 0, 0}, {4, 5, 0, 0}}}, {}},
      // Middle vertex right of the long edge: the lower right segment starts 1/262144 right of (6, 3).
      {"middle vertex on the right", {{{1, 0, 0, 0}, {6, 3, 0, 0}, {1, 6, 0, 0}}},
       Rows({{0, 1, 1}, {1, 1, 3}, {2, 1, 4}, {3, 1, 6}, {4, 1, 4}, {5, 1, 3}})},
      // Middle vertex left of the long edge: the left edge switches at row 3.
      {"middle vertex on the left", {{{6, 0, 0, 0}, {1, 3, 0, 0}, {6, 6, 0, 0}}},
       Rows({{0, 6, 6}, {1, 4, 6}, {2, 3, 6}, {3, 1, 6}, {4, 3, 6}, {5, 4, 6}})},
      // The top vertex above the image: rows are counted from pixel(-2.5) = -2, so every row is drawn with the
      // edge positions of the row above it, down to y = 3 itself.
      {"flat bottom from above the image", {{{2, -3, 0, 0}, {0, 3, 0, 0}, {4, 3, 0, 0}}},
       Rows({{0, 1, 3}, {1, 1, 3}, {2, 1, 3}, {3, 0, 4}})},
  };
  for (const Case& c : cases) EXPECT_EQ(FlatCoverage(c.v), c.expected) << c.name;
}

// A middle vertex on the left below a top vertex above the image: the left edge's switch reloads y from the
// middle vertex, so row 2 is drawn twice; an additive draw shows it.
TEST_F(RasterTriangle, LeftSwitchReloadsTheRowFromTheMiddleVertex) {
  const std::array<MEMIMG_VERTEX, 3> v{{{6, -3, 0, 0}, {1, 2, 0, 0}, {6, 6, 0, 0}}};
  Image dest(16, 16, 1);
  SetMemImgBlendMode(2, 255);
  MemImg_RasterTriangle(dest.get(), nullptr, v.data(), 0, nullptr, 0x000001);
  EXPECT_EQ(dest.Get(6, 2) & 0xFF, 2u);
  EXPECT_EQ(dest.Get(6, 1) & 0xFF, 1u);
  EXPECT_EQ(dest.Get(6, 3) & 0xFF, 1u);
}

TEST_F(RasterTriangle, FlatTriangleCoveringTheAreaWritesExactlyTheArea) {
  SetArea(3, 2, 9, 7);
  const std::array<MEMIMG_VERTEX, 3> v{{{-20, -20, 0, 0}, {60, -20, 0, 0}, {-20, 60, 0, 0}}};
  Pixels expected;
  for (int y = 2; y < 7; ++y)
    for (int x = 3; x < 9; ++x) expected.insert({x, y});
  EXPECT_EQ(FlatCoverage(v), expected);
}

// Left of the area, u and v are computed for the area's first column, not stepped from the edge.
TEST_F(RasterTriangle, ClippedSpanStartsWithTheMappingOfTheAreaColumn) {
  Image src(16, 1, 1);
  for (int x = 0; x < 16; ++x) src.Set(x, 0, 0x100u + uint32_t(x));
  Image dest(16, 4, 1);
  SetArea(5, 0, 16, 4);
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {16, 0, 16, 0}, {0, 4, 0, 0}}};
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, nullptr, 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(dest.Get(x, 0), 0u);
  for (int x = 5; x < 16; ++x) EXPECT_EQ(dest.Get(x, 0), 0x100u + uint32_t(x)) << x;
}

// u below 0 or not below the width fails the texel test; the pixels beside it are still drawn.
TEST_F(RasterTriangle, TexelTestBoundsBothSides) {
  Image src(4, 1, 1);
  src.Fill(0x0000FF);
  Image dest(12, 2, 1);
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, -3, 0}, {12, 0, 9, 0}, {0, 2, -3, 0}}};
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, nullptr, 0);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(dest.Get(x, 0), (x >= 3 && x < 7) ? 0x0000FFu : 0u) << x;
}

// Mended: width times 262144 wraps in 32 bits for a source 16384 or more pixels wide, which would refuse most
// of its texels; the bound is taken unwrapped.
TEST_F(RasterTriangle, TexelBoundOfAVeryWideSourceDoesNotWrap) {
  Image src(16400, 1, 1);
  for (int x = 0; x < 32; ++x) src.Set(x, 0, 0x100u + uint32_t(x));
  Image dest(32, 2, 1);
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {32, 0, 32, 0}, {0, 2, 0, 0}}};
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, nullptr, 0);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(dest.Get(x, 0), 0x100u + uint32_t(x)) << x;
}

TEST_F(RasterTriangle, RefusedInputsDrawNothing) {
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {8, 0, 4, 0}, {0, 8, 0, 4}}};
  Image dest16(8, 8, 0), dest32(8, 8, 1), src16(4, 4, 0), src8(4, 4, 2), destPal(8, 8, 1, 1), destAlpha(8, 8, 1, 0, 1);
  src16.Fill(0xFFFF);
  MemImg_RasterTriangle(dest32.get(), src16.get(), v.data(), 0, nullptr, 0);  // formats differ
  MemImg_RasterTriangle(destPal.get(), nullptr, v.data(), 0, nullptr, 0xFF);
  MemImg_RasterTriangle(destAlpha.get(), nullptr, v.data(), 0, nullptr, 0xFF);
  Image dest8(8, 8, 2);
  MemImg_RasterTriangle(dest8.get(), src8.get(), v.data(), 0, nullptr, 0);  // single-channel source
  MemImg_RasterTriangle(dest8.get(), nullptr, v.data(), 0, nullptr, 0xFF);  // single-channel flat
  for (int mode : {5, 6, 7, 8, 9, 12, 255, -1}) {
    SetMemImgBlendMode(mode, 128);
    MemImg_RasterTriangle(dest16.get(), src16.get(), v.data(), 0, nullptr, 0);
    MemImg_RasterTriangle(dest32.get(), nullptr, v.data(), 0, nullptr, 0xFFFFFF);
  }
  for (Image* image : {&dest16, &dest32, &destPal, &destAlpha, &dest8})
    for (size_t i = 0; i < image->ByteCount(); ++i) ASSERT_EQ(image->image.body->pixels[i], 0) << i;
}

// Mended: coordinates beyond +-8191 (or vertices more than 8191 apart) wrap the 14.18 set-up; such triangles
// are refused instead of walking wrapped row counts.
TEST_F(RasterTriangle, HugeCoordinatesAreRefused) {
  Image dest(8, 8, 1), src(4, 4, 1);
  src.Fill(0xFFFFFF);
  const std::array<MEMIMG_VERTEX, 3> cases[] = {
      {{{0, 0, 0, 0}, {8192, 0, 0, 0}, {0, 8, 0, 0}}},
      {{{0, -8193, 0, 0}, {8, 8, 0, 0}, {0, 8, 0, 0}}},
      {{{-5000, 0, 0, 0}, {5000, 0, 0, 0}, {0, 8, 0, 0}}},
      {{{0, 0, 0, 0}, {8, 0, 100000, 0}, {0, 8, 0, 0}}},
      {{{0, 0, 0, 0}, {8, 0, 0, 0}, {0, 8, 0, INT32_MIN}}},
      {{{INT32_MAX, 0, 0, 0}, {8, 0, 0, 0}, {0, INT32_MAX, 0, 0}}},
  };
  for (const auto& v : cases) MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, nullptr, 0);
  for (size_t i = 0; i < dest.ByteCount(); ++i) ASSERT_EQ(dest.image.body->pixels[i], 0) << i;

  // The limits themselves are drawn: a flat triangle may carry any u and v.
  const std::array<MEMIMG_VERTEX, 3> edge{{{-8192, -8192, INT32_MIN, 7}, {-1, -8192, 0, 0}, {-8192, -1, 0, 0}}};
  const std::array<MEMIMG_VERTEX, 3> inside{{{0, 0, INT32_MIN, 7}, {8191, 0, 0, 0}, {0, 8191, 0, 0}}};
  MemImg_RasterTriangle(dest.get(), nullptr, edge.data(), 0, nullptr, 0x1);
  MemImg_RasterTriangle(dest.get(), nullptr, inside.data(), 0, nullptr, 0x2);
  EXPECT_EQ(dest.Get(0, 0), 0x2u);
  EXPECT_EQ(dest.Get(7, 7), 0x2u);
}

// Mended: the draw area is trusted by the callers' contract; an area larger than the destination is cut to it.
TEST_F(RasterTriangle, DrawAreaBeyondTheImageIsCutToTheImage) {
  Image dest(6, 4, 1);
  SetArea(-100, -100, 1000, 1000);
  const std::array<MEMIMG_VERTEX, 3> v{{{-50, -50, 0, 0}, {80, -50, 0, 0}, {-50, 80, 0, 0}}};
  MemImg_RasterTriangle(dest.get(), nullptr, v.data(), 0, nullptr, 0x123456);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dest.Get(x, y), 0x123456u);
}

// Mended: the blend image is read at the source's texel positions without a test of its own; one smaller than
// the source is refused.
TEST_F(RasterTriangle, BlendImageSmallerThanTheSourceIsRefused) {
  Image src(8, 8, 1), blendNarrow(7, 8, 2), blendShort(8, 7, 2), blendFits(8, 8, 2), dest(8, 8, 1);
  src.Fill(0xFFFFFF);
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {8, 0, 8, 0}, {0, 8, 0, 8}}};
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, blendNarrow.get(), 0);
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, blendShort.get(), 0);
  EXPECT_EQ(dest.Get(0, 0), 0u);
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, blendFits.get(), 0);
  // Blend byte 0 has weight 255 (border 0): 255 over 0 mixes to 254.
  EXPECT_EQ(dest.Get(0, 0), 0xFEFEFEu);
}

// Mended: a 16-bit flat colour with bits above 16 indexed past a table row; it is masked to 16 bits.
TEST_F(RasterTriangle, SixteenBitFlatColourIsMaskedTo16Bits) {
  Image dest(4, 4, 0);
  SetMemImgDrawState(0x80FFFF);
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}};
  MemImg_RasterTriangle(dest.get(), nullptr, v.data(), 0, nullptr, 0xFFFFF800u);
  EXPECT_EQ(dest.Get(0, 0), uint32_t(31 * 128 / 255) << 11);
}

// Mended: the blend parameter is trusted to be 0..255; out of range it is clamped once per call.
TEST_F(RasterTriangle, BlendParameterOutOfRangeIsClamped) {
  Image dest(4, 4, 1);
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}};
  SetMemImgBlendMode(1, 100000);  // as 255: a copy
  MemImg_RasterTriangle(dest.get(), nullptr, v.data(), 0, nullptr, 0x11FF8001u);
  EXPECT_EQ(dest.Get(0, 0), 0x11FF8001u);
  SetMemImgBlendMode(1, -7);  // as 0: nothing
  MemImg_RasterTriangle(dest.get(), nullptr, v.data(), 0, nullptr, 0);
  EXPECT_EQ(dest.Get(0, 0), 0x11FF8001u);
  SetMemImgBlendMode(2, 1 << 30);  // as 255: the whole colour added
  MemImg_RasterTriangle(dest.get(), nullptr, v.data(), 0, nullptr, 0x00000001u);
  // Green's and red's lowest bits are ORed, not added; red did not carry, so the fourth byte is 0.
  EXPECT_EQ(dest.Get(0, 0), 0x00FF8002u);
}

// The selection reads the renderer state once per call: the blend image is read at the texel's own position,
// so scaling the triangle on the destination keeps each texel's weight.
TEST_F(RasterTriangle, BlendImageIsReadAtTheTexelPosition) {
  Image src(2, 1, 1), blend(2, 1, 2), dest(8, 2, 1);
  src.Fill(0xFFFFFF);
  blend.At(0, 0)[0] = 0;
  blend.At(1, 0)[0] = 255;
  SetMemImgBlendParam(128, 0);  // range 1: byte 0 weighs 0, byte 255 weighs 255
  ASSERT_EQ(MemImgBlendGraphTable[0], 0);
  ASSERT_EQ(MemImgBlendGraphTable[255], 255);
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {8, 0, 2, 0}, {0, 2, 0, 0}}};
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 0, blend.get(), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.Get(x, 0), 0u) << x;
  for (int x = 4; x < 8; ++x) EXPECT_EQ(dest.Get(x, 0), 0xFEFEFEu) << x;
}

}  // namespace
