// The stretched blit: which source pixel each destination pixel shows (the worked table), mirroring, clipping
// that keeps the mapping, its own alpha rule, and the limits of the 16.16 walk.
#include "library/graphics/software/mem_img_blt.h"
#include "mem_img_blt_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using blt_test::Kind;
using blt_test::TestImage;

class BltStretched : public blt_test::BltWorld {};

constexpr uint32_t kUntouched = 0x00DEAD00;

// Source pixel u of a one-row source holds 0x100 + u, so the destination row reads back as source columns.
std::vector<int> ShownColumns(int sourceWidth, RECT rect, RECT area, int destWidth) {
  TestImage source(sourceWidth, 1, 1), dest(destWidth, 1, 1);
  for (int u = 0; u < sourceWidth; ++u) source.Set(u, 0, 0x100u + uint32_t(u));
  for (int x = 0; x < destWidth; ++x) dest.Set(x, 0, kUntouched);
  MemImgDrawArea = area;
  MemImg_BltStretched(dest.get(), source.get(), &rect, 0, nullptr);
  std::vector<int> shown;
  for (int x = 0; x < destWidth; ++x) {
    const uint32_t v = dest.Get(x, 0);
    shown.push_back(v == kUntouched ? -1 : int(v) - 0x100);
  }
  return shown;
}

TEST_F(BltStretched, SourceColumnsShownFollowTheStepRatio) {
  struct Case {
    const char* name;
    int sourceWidth;
    RECT rect, area;
    int destWidth;
    std::vector<int> shown;  // -1: not drawn
  } cases[] = {
      {"3 -> 7", 3, {0, 0, 7, 1}, {0, 0, 100, 1}, 7, {0, 0, 0, 1, 1, 2, 2}},
      {"3 -> 7 mirrored", 3, {7, 0, 0, 1}, {0, 0, 100, 1}, 7, {2, 2, 2, 1, 1, 0, 0}},
      {"3 -> 7 from -2, clipped at 0", 3, {-2, 0, 5, 1}, {0, 0, 100, 1}, 6, {0, 1, 1, 2, 2, -1}},
      {"7 -> 3", 7, {0, 0, 3, 1}, {0, 0, 100, 1}, 3, {0, 2, 4}},
      {"4 -> 10", 4, {0, 0, 10, 1}, {0, 0, 100, 1}, 10, {0, 0, 0, 1, 1, 2, 2, 2, 3, 3}},
      {"5 -> 2", 5, {0, 0, 2, 1}, {0, 0, 100, 1}, 2, {0, 2}},
      {"3 -> 3 mirrored", 3, {3, 0, 0, 1}, {0, 0, 100, 1}, 3, {2, 1, 0}},
      {"zero width", 3, {2, 0, 2, 1}, {0, 0, 100, 1}, 3, {-1, -1, -1}},
      {"zero height", 3, {0, 1, 3, 1}, {0, 0, 100, 1}, 3, {-1, -1, -1}},
      // 65536 columns: the 32-bit step ratio would be 0 and the walk endless; a clip of 43688 pixels would
      // overflow the shifted offset. Column i shows floor(i * 65536 / 1431655765).
      {"3 -> 65536, clipped by 43688", 3, {-43688, 0, 21848, 1}, {0, 0, 8, 1}, 8, {1, 1, 1, 2, 2, 2, 2, 2}},
      // An enlargement of 50000 times: the accumulators pass 2^31.
      {"2 -> 100000, clipped by 49998", 2, {-49998, 0, 50002, 1}, {0, 0, 8, 1}, 8, {0, 0, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shown, ShownColumns(c.sourceWidth, c.rect, c.area, c.destWidth));
  }
}

TEST_F(BltStretched, RowsFollowTheSameRuleAndMirror) {
  TestImage source(1, 3, 0), dest(1, 7, 0);
  for (int v = 0; v < 3; ++v) source.Set(0, v, 0x100u + uint32_t(v));
  RECT down{0, 0, 1, 7}, up{0, 7, 1, 0};
  MemImg_BltStretched(dest.get(), source.get(), &down, 0, nullptr);
  const uint32_t downRows[7] = {0x100, 0x100, 0x100, 0x101, 0x101, 0x102, 0x102};
  for (int y = 0; y < 7; ++y) EXPECT_EQ(downRows[y], dest.Get(0, y)) << y;
  MemImg_BltStretched(dest.get(), source.get(), &up, 0, nullptr);
  const uint32_t upRows[7] = {0x102, 0x102, 0x102, 0x101, 0x101, 0x100, 0x100};
  for (int y = 0; y < 7; ++y) EXPECT_EQ(upRows[y], dest.Get(0, y)) << y;
}

TEST_F(BltStretched, AlphaSourceIsWeighedEvenWhereThePlainBlitCopies) {
  TestImage source(2, 1, 1, Kind::Alpha), dest(2, 1, 1);
  source.Set(0, 0, 0xFF0000FF);  // alpha 255, blue 255
  source.Set(1, 0, 0x00FFFFFF);  // alpha 0
  dest.Set(0, 0, 0x00000010);
  dest.Set(1, 0, 0x00000010);
  RECT mirrored{2, 0, 0, 1};
  MemImg_BltStretched(dest.get(), source.get(), &mirrored, 0, nullptr);
  // Column 0 shows source 1 (alpha 0: unchanged); column 1 source 0: (16 * 256 + 239 * 255) >> 8 = 254, not 255.
  EXPECT_EQ(0x00000010u, dest.Get(0, 0));
  EXPECT_EQ(0x000000FEu, dest.Get(1, 0));
  // The same rectangle unmirrored is handed to the plain blit, which copies the word.
  RECT same{0, 0, 2, 1};
  MemImg_BltStretched(dest.get(), source.get(), &same, 0, nullptr);
  EXPECT_EQ(0xFF0000FFu, dest.Get(0, 0));
  EXPECT_EQ(0x00FFFFFFu, dest.Get(1, 0));
}

TEST_F(BltStretched, TransparentPixelsKeepEveryDestinationPixelTheyCover) {
  TestImage source(3, 1, 0, Kind::Palette, 300), dest(7, 1, 0);
  source.SetPalette(0, 0xF800);
  source.SetPalette(1, 0x07E0);
  for (int u = 0; u < 3; ++u) source.Set(u, 0, uint32_t(u));
  RECT rect{0, 0, 7, 1};
  // A transparent colour above 255 never matches an index byte.
  MemImg_BltStretched(dest.get(), source.get(), &rect, 1, nullptr);
  const uint32_t all[7] = {0xF800, 0xF800, 0xF800, 0x07E0, 0x07E0, 0, 0};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(all[x], dest.Get(x, 0)) << x;
  source.image.body->keyColor = 1;
  for (int x = 0; x < 7; ++x) dest.Set(x, 0, 0x1111);
  MemImg_BltStretched(dest.get(), source.get(), &rect, 1, nullptr);
  const uint32_t keyed[7] = {0xF800, 0xF800, 0xF800, 0x1111, 0x1111, 0, 0};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(keyed[x], dest.Get(x, 0)) << x;
}

TEST_F(BltStretched, RefusesWhatTheWalkCannotDraw) {
  struct Case {
    const char* name;
    int sourceFormat, sourceWidth, destFormat;
    int mode, param;
  } cases[] = {
      {"32-bit source onto a 16-bit image", 1, 2, 0, 0, 255},
      {"16-bit source onto a 32-bit image", 0, 2, 1, 0, 255},
      {"a source wider than 65536", 1, 65537, 1, 0, 255},
      {"an empty source", 1, 0, 1, 0, 255},
      {"mode 3 at 0", 1, 2, 1, 3, 0},
      {"mode 9", 1, 2, 1, 9, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage source(c.sourceWidth, 2, c.sourceFormat), dest(8, 8, c.destFormat);
    for (int x = 0; x < c.sourceWidth && x < 4; ++x) source.Set(x, 0, 0xFFFF);
    SetState(c.mode, c.param, 0xFFFFFF, RECT{0, 0, 8, 8});
    RECT rect{0, 0, 5, 5};
    MemImg_BltStretched(dest.get(), source.get(), &rect, 0, nullptr);
    for (uint32_t v : dest.All()) EXPECT_EQ(0u, v);
  }
}

}  // namespace
