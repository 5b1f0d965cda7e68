// The blit at a position: clipping, refusals, the choice between the run-table walk and the plain loop, the blend
// image's alignment, and the run table kept in step with the pixels and the transparent colour.
#include "library/graphics/software/mem_img_blt.h"
#include "mem_img_blt_test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using blt_test::Kind;
using blt_test::TestImage;

// Each test starts from the state BltWorld sets up: mode 0 at parameter 255, bright 0xFFFFFF, an
// identity blend table and a draw area of 2^20 by 2^20, all restored after the test.
class BltAtPosition : public blt_test::BltWorld {};

void Fill(TestImage& image, uint32_t v) {
  for (int y = 0; y < image.image.height; ++y) {
    for (int x = 0; x < image.image.width; ++x) image.Set(x, y, v);
  }
}

// A run table that skips every pixel, marked valid: a blit that walks it draws nothing, the plain loop draws.
void SkipEverythingRunTable(TestImage& image) {
  MEMIMG_DATA* body = image.image.body;
  uint8_t* out = body->runTable;
  for (int y = 0; y < body->height; ++y) {
    // Each row is coded in pieces of at most 64 pixels, the low bits holding the count minus one
    // and END closing the row: a 4-wide row gives SKIP|3, END, and a 70-wide one gives SKIP|63,
    // SKIP|5, END.
    for (int left = body->width; left > 0; left -= 64) {
      *out++ = uint8_t(MEMIMG_RUN_SKIP | ((left > 64 ? 64 : left) - 1));
    }
    *out++ = MEMIMG_RUN_END;
  }
  // Marked valid by hand, the table disagrees with the pixels, so a blit that trusts it leaves the
  // destination alone while the per-pixel loop draws.
  body->runTableValid = 1;
}

// With an 8-wide area, the 4x4 source at x 8 starts just past the right edge and at x -4 ends just
// before column 0; at the two extreme positions, position plus size leaves the int range, and
// every case must still draw nothing.
TEST_F(BltAtPosition, NothingOutsideTheDrawAreaOrAtHugePositions) {
  TestImage source(4, 4, 1), dest(8, 8, 1);
  Fill(source, 0x00FFFFFF);
  SetState(0, 255, 0xFFFFFF, RECT{0, 0, 8, 8});
  MemImg_Blt(dest.get(), source.get(), 8, 0, 0, nullptr);
  MemImg_Blt(dest.get(), source.get(), -4, 2, 0, nullptr);
  MemImg_Blt(dest.get(), source.get(), INT_MAX - 1, INT_MAX - 1, 0, nullptr);
  MemImg_Blt(dest.get(), source.get(), INT_MIN, INT_MIN, 0, nullptr);
  for (uint32_t v : dest.All()) EXPECT_EQ(0u, v);
}

// Format index 0 is 16-bit, 1 is 32-bit and 2 is single-channel; the source is filled with 0xFF,
// so any drawn pixel would leave a non-zero destination.
TEST_F(BltAtPosition, RefusesMismatchedOrUnfitDestinations) {
  struct Case {
    const char* name;
    int sourceFormat, destFormat;
    Kind destKind;
  } cases[] = {
      {"16-bit onto 32-bit", 0, 1, Kind::Plain},
      {"32-bit onto 16-bit", 1, 0, Kind::Plain},
      {"onto an alpha image", 1, 1, Kind::Alpha},
      {"onto a paletted image", 0, 0, Kind::Palette},
      {"a single-channel source", 2, 2, Kind::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage source(2, 2, c.sourceFormat), dest(2, 2, c.destFormat, c.destKind);
    Fill(source, 0xFF);
    MemImg_Blt(dest.get(), source.get(), 0, 0, 0, nullptr);
    for (uint32_t v : dest.All()) EXPECT_EQ(0u, v);
  }
}

TEST_F(BltAtPosition, BlendImageIsAlignedWithTheClippedSource) {
  TestImage source(6, 1, 1), dest(3, 1, 1), blend(6, 1, MEMIMG_FORMAT_SINGLE8);
  Fill(source, 0x000000FF);
  for (int x = 0; x < 6; ++x) blend.Set(x, 0, uint32_t(x * 40));
  SetState(0, 255, 0xFFFFFF, RECT{0, 0, 3, 1});
  // At x -3 the first three source columns fall off the left, so destination columns 0 to 2 take
  // source columns 3 to 5 and blend bytes 120, 160 and 200; 255 * 120 >> 8 gives 119, where
  // reading the blend image from its column 0 would give 0.
  MemImg_Blt(dest.get(), source.get(), -3, 0, 0, blend.get());
  // Blue (0 * 256 + 255 * W) >> 8 with W the byte of source columns 3, 4, 5.
  EXPECT_EQ(uint32_t(255 * 120 >> 8), dest.Get(0, 0));
  EXPECT_EQ(uint32_t(255 * 160 >> 8), dest.Get(1, 0));
  EXPECT_EQ(uint32_t(255 * 200 >> 8), dest.Get(2, 0));
}

// The blend image is one column narrower than the source, and the whole blit is refused, even the
// columns the blend image covers.
TEST_F(BltAtPosition, BlendImageSmallerThanTheSourceIsRefused) {
  TestImage source(4, 4, 0), dest(4, 4, 0), blend(3, 4, MEMIMG_FORMAT_SINGLE8);
  Fill(source, 0xFFFF);
  Fill(blend, 255);
  MemImg_Blt(dest.get(), source.get(), 0, 0, 0, blend.get());
  for (uint32_t v : dest.All()) EXPECT_EQ(0u, v);
}

// At x and y 1 the 4x4 source fills columns and rows 1 to 4 of the 5x5 draw area, the only
// placement here with no clipping; x -1 cuts one column on the left and y 2 one row at the bottom.
TEST_F(BltAtPosition, RunTableIsWalkedOnlyForAWholeUnclippedViewWithTransparencyOne) {
  struct Case {
    const char* name;
    int x, y, trans;
    bool keyed, subView;
    bool walked;
  } cases[] = {
      {"whole, unclipped", 1, 1, 1, true, false, true},
      {"clipped by one pixel on the left", -1, 1, 1, true, false, false},
      {"clipped by one pixel at the bottom", 1, 2, 1, true, false, false},
      {"transparency flag 2", 1, 1, 2, true, false, false},
      {"transparency off", 1, 1, 0, true, false, false},
      {"no transparent colour", 1, 1, 1, false, false, false},
      {"a view of part of the body", 1, 1, 1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The transparent colour 0x1234 is never a pixel value, since every pixel is 0xFFFF, so the
    // plain loop draws all of them while the all-skip table draws none.
    TestImage source(4, 4, 0, Kind::Plain, 0x1234), dest(8, 8, 0);
    Fill(source, 0xFFFF);
    SkipEverythingRunTable(source);
    // The flag is changed directly and the hand-made table stays marked valid, so only the walk
    // condition differs between cases.
    source.image.body->hasKeyColor = c.keyed ? 1 : 0;
    MEMIMG view{};
    if (c.subView) {
      // The view is the top-left 3x3 of the same body, so it shares the body's table without being
      // the whole image.
      ASSERT_EQ(0, DeriveMemImg(&view, source.get(), 0, 0, 3, 3));
    }
    SetState(0, 255, 0xFFFFFF, RECT{0, 0, 5, 5});
    MemImg_Blt(dest.get(), c.subView ? &view : source.get(), c.x, c.y, c.trans, nullptr);
    // Destination (2,2) lies under the sprite in every case, so it reads 0 when the skip table was
    // walked and 0xFFFF when the plain loop drew.
    EXPECT_EQ(c.walked ? 0u : 0xFFFFu, dest.Get(2, 2));
    ReleaseMemImg(&view);
  }
}

TEST_F(BltAtPosition, DrawingOntoAnImageRetiresItsRunTable) {
  TestImage sprite(5, 3, 1, Kind::Plain, 0x00000000), paint(5, 3, 1), dest(5, 3, 1);
  Fill(sprite, 0);  // every pixel transparent
  ASSERT_EQ(0, SetMemImgKeyColor(sprite.get(), 0));
  // With every pixel at the key, the freshly built table holds only skips.
  ASSERT_EQ(1, sprite.image.body->runTableValid);
  Fill(paint, 0x00405060);
  MemImg_Blt(sprite.get(), paint.get(), 0, 0, 0, nullptr);
  // Blitting onto the sprite must clear the flag, because its pixels no longer match the table.
  EXPECT_EQ(0, sprite.image.body->runTableValid);
  // The painted sprite is opaque now: a stale all-skip table would leave the destination black.
  MemImg_Blt(dest.get(), sprite.get(), 0, 0, 1, nullptr);
  for (uint32_t v : dest.All()) EXPECT_EQ(0x00405060u, v);

  ASSERT_EQ(0, SetMemImgKeyColor(sprite.get(), 0));
  RECT corner{0, 0, 2, 2};
  // The fill, and after another rebuild the stretched blit, must each clear the flag as the plain
  // blit did.
  FillMemImgRect(sprite.get(), &corner, 0x00111111);
  EXPECT_EQ(0, sprite.image.body->runTableValid);
  ASSERT_EQ(0, SetMemImgKeyColor(sprite.get(), 0));
  MemImg_BltStretched(sprite.get(), paint.get(), &corner, 0, nullptr);
  EXPECT_EQ(0, sprite.image.body->runTableValid);
}

TEST_F(BltAtPosition, ANewTransparentColourRebuildsTheRunTable) {
  // The width of 70 needs two run codes per row; row 0 is 0x1111 at every third column and row 1
  // switches from 0x2222 to 0x3333 at column 40, so the runs for the two keys differ.
  TestImage sprite(70, 2, 0, Kind::Plain, 0x1111);
  for (int x = 0; x < 70; ++x) {
    sprite.Set(x, 0, x % 3 == 0 ? 0x1111 : 0x2222);
    sprite.Set(x, 1, x < 40 ? 0x2222 : 0x3333);
  }
  ASSERT_EQ(0, SetMemImgKeyColor(sprite.get(), 0x1111));
  // The second call changes the key while a table is already valid; if the table kept skipping the
  // 0x1111 pixels, the walked result would differ from the plain one.
  ASSERT_EQ(0, SetMemImgKeyColor(sprite.get(), 0x2222));
  for (int mode : {0, 2, 4}) {
    SCOPED_TRACE(mode);
    SetState(mode, 255, 0xFFFFFF, RECT{0, 0, 72, 4});
    TestImage walked(72, 4, 0), plain(72, 4, 0);
    Fill(walked, 0x0841);
    Fill(plain, 0x0841);
    MemImg_Blt(walked.get(), sprite.get(), 1, 1, 1, nullptr);
    // Clipped by one column, the same sprite goes through the plain loop's key test.
    SetState(mode, 255, 0xFFFFFF, RECT{0, 0, 71, 4});
    MemImg_Blt(plain.get(), sprite.get(), 1, 1, 1, nullptr);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 71; ++x) EXPECT_EQ(plain.Get(x, y), walked.Get(x, y)) << x << "," << y;
    }
    EXPECT_EQ(0x0841u, walked.Get(2, 1));  // 0x2222 is the transparent colour now
  }
}

// Row 0 is all the key and row 1 holds x, which never equals 0x00ABCDEF, so row 0 is pure skips
// and row 1 is drawn in full.
TEST_F(BltAtPosition, FullyTransparentLongLineLeavesTheDestinationAndLandsOnTheNextRow) {
  TestImage sprite(100, 2, 1, Kind::Plain, 0x00ABCDEF), dest(100, 2, 1);
  for (int x = 0; x < 100; ++x) {
    sprite.Set(x, 0, 0x00ABCDEF);
    sprite.Set(x, 1, uint32_t(x));
  }
  ASSERT_EQ(0, SetMemImgKeyColor(sprite.get(), 0x00ABCDEF));
  const uint8_t* table = sprite.image.body->runTable;
  // The 100 skipped pixels split into 64 (SKIP|63) and 36 (SKIP|35) before END closes the row.
  EXPECT_EQ(MEMIMG_RUN_SKIP | 63, table[0]);
  EXPECT_EQ(MEMIMG_RUN_SKIP | 35, table[1]);
  EXPECT_EQ(MEMIMG_RUN_END, table[2]);
  Fill(dest, 0x77);
  MemImg_Blt(dest.get(), sprite.get(), 0, 0, 1, nullptr);
  // Row 0 keeps the fill 0x77 and row 1 shows x at column x, so the walk skipped exactly 100
  // pixels and began row 1 at its first column.
  for (int x = 0; x < 100; ++x) {
    EXPECT_EQ(0x77u, dest.Get(x, 0));
    EXPECT_EQ(uint32_t(x), dest.Get(x, 1));
  }
}

TEST_F(BltAtPosition, AnImageDrawnOntoItselfKeepsThePixelOrder) {
  TestImage image(4, 1, 1);
  for (int x = 0; x < 4; ++x) image.Set(x, 0, 0x10u + uint32_t(x));
  // Source columns 0 to 2 land on 1 to 3, source column 3 falls past the right edge, and image
  // column 0 is not covered, so it keeps 0x10.
  MemImg_Blt(image.get(), image.get(), 1, 0, 0, nullptr);
  // Left to right, each pixel copies the one just written.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(0x10u, image.Get(x, 0)) << x;
}

TEST_F(BltAtPosition, DrawAreaBeyondTheDestinationIsCutToIt) {
  TestImage canvas(8, 8, 1), source(6, 6, 1);
  Fill(source, 0x00FFFFFF);
  MEMIMG view{};
  // The view is the 4x4 block at (2,2) of the canvas, and the draw area reaches far past it on
  // every side.
  ASSERT_EQ(0, DeriveMemImg(&view, canvas.get(), 2, 2, 4, 4));
  SetState(0, 255, 0xFFFFFF, RECT{-10, -10, 100, 100});
  // At (-1,-1) the 6x6 source covers the whole view and more, so only canvas pixels inside the
  // view may change.
  MemImg_Blt(&view, source.get(), -1, -1, 0, nullptr);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(inside ? 0x00FFFFFFu : 0u, canvas.Get(x, y)) << x << "," << y;
    }
  }
  ReleaseMemImg(&view);
}

}  // namespace
