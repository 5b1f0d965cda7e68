// The software image: set-up and its layouts, views sharing a reference-counted body, filling and copying,
// base images copied in (palettes, single channels, run tables), and the renderer's tables.
#include "library/core/tracked_memory.h"
#include "library/image/image_module.h"
#include "library/image/mem_img.h"
#include "library/image/mem_img_state.h"
#include "library/image/pixel_io.h"
#include "image_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using image_test::OwnedImage;

// A MEMIMG released at scope end (harmless when already released).
struct OwnedMemImg {
  // Value-initialised, so the destructor's release always sees either a set-up image or an
  // all-zero one, even when an ASSERT leaves the test before set-up.
  MEMIMG image{};
  ~OwnedMemImg() { ReleaseMemImg(&image); }
  MEMIMG* operator->() { return &image; }
  MEMIMG* get() { return &image; }
};

// Offsets from the view's own pixels pointer, so coordinates are relative to the view. The row
// step comes from the shared body's pitch. For example, (3, 1) in a 32-bit image with a 1024-byte
// pitch reads 4 bytes at offset 1024 + 12.
uint32_t At(const MEMIMG* image, int x, int y) {
  const int bytes = image->body->format->bytesPerPixel;
  return ReadPixelValue(image->pixels + y * image->body->pitch + x * bytes, bytes);
}

TEST(SetupMemImg, LayoutsPitchesAndShifts) {
  struct Case {
    const char* name;
    // A pitch of -1 lets the set-up choose it. formatIndex 0 is 16-bit, 1 is 32-bit, 2 is one byte
    // per pixel and 3 is two, as the expected byte counts show.
    int width, height, pitch, formatIndex, palette, alpha;
    // In this table pitchShift is log2 of the pitch only when the row fills a power-of-two pitch
    // exactly (256 * 4 = 1024 gives 10; 8 * 2 = 16 gives 4) or such a pitch is passed (64 gives
    // 6). Rows rounded up to 16, like 2 * 2 = 4, keep -1.
    int expectPitch, expectShift, expectBytes, expectPalette, expectAlpha;
  } cases[] = {
      {"16-bit 640 wide", 640, 480, -1, 0, 0, 0, 1280, -1, 2, 0, 0},
      {"32-bit 256 wide", 256, 2, -1, 1, 0, 0, 1024, 10, 4, 0, 0},
      {"16-bit 2 wide rounds to 16", 2, 1, -1, 0, 0, 0, 16, -1, 2, 0, 0},
      {"16-bit with alpha has 4 bytes", 4, 1, -1, 0, 0, 1, 16, 4, 4, 0, 1},
      {"palette turns alpha off", 3, 1, -1, 1, 1, 1, 16, -1, 1, 1, 0},
      {"single channel drops palette and alpha", 3, 1, -1, 2, 1, 1, 16, -1, 1, 0, 0},
      {"16-bit single channel", 8, 1, -1, 3, 0, 0, 16, 4, 2, 0, 0},
      {"a given power-of-two pitch", 10, 2, 64, 1, 0, 0, 64, 6, 4, 0, 0},
  };
  for (const Case& c : cases) {
    OwnedMemImg image;
    // The 7 becomes the key colour, and the trailing null makes the image allocate its own pixels.
    ASSERT_EQ(SetupMemImg(image.get(), c.width, c.height, c.pitch, 7, c.formatIndex, c.palette, c.alpha, 0, nullptr),
              0)
        << c.name;
    const MEMIMG_DATA* body = image->body;
    EXPECT_EQ(image->validMarker, kMemImgValidMarker);
    EXPECT_EQ(body->pitch, c.expectPitch) << c.name;
    EXPECT_EQ(body->pitchShift, c.expectShift) << c.name;
    EXPECT_EQ(body->format->bytesPerPixel, c.expectBytes) << c.name;
    EXPECT_EQ(body->hasPalette, c.expectPalette) << c.name;
    EXPECT_EQ(body->hasAlpha, c.expectAlpha) << c.name;
    // A fresh image holds the only reference to its body.
    EXPECT_EQ(body->refCount, 1);
    EXPECT_EQ(body->hasKeyColor, 1);
    EXPECT_EQ(body->keyColor, 7u);
    // Palette storage exists exactly when the palette flag survives the format's rules.
    EXPECT_EQ(body->paletteEntries != nullptr, c.expectPalette == 1) << c.name;
    EXPECT_EQ(IsMemImgValid(image.get()), 1);
  }
}

TEST(SetupMemImg, Refusals) {
  OwnedMemImg image;
  ASSERT_EQ(CreateMemImgSimple(image.get(), 4, 4, 1), 0);
  // A set-up over an image that is still valid is refused and leaves it as it was.
  EXPECT_EQ(SetupMemImg(image.get(), 4, 4, -1, 0, 1, 0, 0, 0, nullptr), -1) << "already set up";
  struct Refusal {
    const char* name;
    // The cases cover a format index past 3, a pitch of 8 under the 4 * 4 = 16-byte row, and 65536
    // squared pixels over the cap.
    int width, height, pitch, formatIndex;
  } refusals[] = {
      {"format index 4", 4, 4, -1, 4},
      {"negative width", -1, 4, -1, 1},
      {"pitch below the row", 4, 4, 8, 1},
      {"more than the image cap", 65536, 65536, -1, 1},
  };
  for (const Refusal& r : refusals) {
    MEMIMG fresh{};
    EXPECT_EQ(SetupMemImg(&fresh, r.width, r.height, r.pitch, 0, r.formatIndex, 0, 0, 0, nullptr), -1) << r.name;
    // A refused set-up leaves the image unusable.
    EXPECT_EQ(IsMemImgValid(&fresh), 0);
  }
}

// Views keep the body alive and the last release frees it, once. Tracked blocks are counted, and the run under
// AddressSanitizer (build-asan) checks that nothing reads or writes outside the blocks.
TEST(MemImgViews, ShareTheBodyUntilTheLastRelease) {
  // Counts are compared with this baseline, not with zero.
  const int before = GetTrackedAllocCount();
  MEMIMG image{};
  ASSERT_EQ(SetupMemImg(&image, 10, 10, -1, 0, 1, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(GetTrackedAllocCount(), before + 4) << "body, pixels, premultiplied copy, run table";
  MEMIMG view{};
  // A 10 by 10 rectangle at (5, 5) runs 5 pixels past the parent, so the view is refused and stays
  // invalid.
  EXPECT_EQ(DeriveMemImg(&view, &image, 5, 5, 10, 10), -1);
  EXPECT_EQ(IsMemImgValid(&view), 0);
  ASSERT_EQ(DeriveMemImg(&view, &image, 0, 0, 10, 10), 0);
  EXPECT_EQ(image.body->refCount, 2);
  MEMIMG corner{};
  // Deriving from a view takes (6, 7) relative to that view; here it is the whole image. The 4 by
  // 3 corner ends exactly at (10, 10). Both pixel planes use the same pitch, so both pointers move
  // by the same offset.
  ASSERT_EQ(DeriveMemImg(&corner, &view, 6, 7, 4, 3), 0);
  EXPECT_EQ(corner.pixels, image.pixels + 7 * image.body->pitch + 6 * 4);
  EXPECT_EQ(corner.premultipliedPixels, image.premultipliedPixels + 7 * image.body->pitch + 6 * 4);
  EXPECT_EQ(image.body->refCount, 3);

  // Releasing the original only drops its reference; the body stays reachable through the other
  // two views.
  ReleaseMemImg(&image);
  EXPECT_EQ(IsMemImgValid(&image), 0);
  ReleaseMemImg(&image);  // a second release of the same view does nothing
  EXPECT_EQ(view.body->refCount, 2);
  // A null rectangle fills the whole corner, image pixels 6..9 by 7..9, which the full view sees
  // at (9, 9).
  ASSERT_EQ(FillMemImgRect(&corner, nullptr, 0xff123456), 0);
  EXPECT_EQ(At(&view, 9, 9), 0xff123456u);
  // No block is freed while any view refers to the body.
  EXPECT_EQ(GetTrackedAllocCount(), before + 4);

  // Deriving into a view that is set up lets its old reference go.
  ASSERT_EQ(DeriveMemImg(&view, &corner, 0, 0, 1, 1), 0);
  // The view drops its old reference and takes a new one on the same body, so the count stays at
  // 2.
  EXPECT_EQ(view.body->refCount, 2);
  ReleaseMemImg(&corner);
  EXPECT_EQ(GetTrackedAllocCount(), before + 4);
  ReleaseMemImg(&view);
  // The last release frees all four blocks at once.
  EXPECT_EQ(GetTrackedAllocCount(), before);
}

TEST(MemImgViews, CallerPixelsStayTheCallers) {
  std::vector<uint8_t> pixels(16 * 4, 0);
  const int before = GetTrackedAllocCount();
  {
    OwnedMemImg image;
    // An 8-wide 16-bit row is exactly 16 bytes, so the caller's 16-byte pitch fits and gives a
    // shift of 4.
    ASSERT_EQ(SetupMemImg(image.get(), 8, 4, 16, 0, 0, 0, 0, 0, pixels.data()), 0);
    EXPECT_EQ(image->body->userPixels, 1);
    EXPECT_EQ(image->body->pitchShift, 4);
    ASSERT_EQ(FillMemImgRect(image.get(), nullptr, 0xf800), 0);
  }
  // The body is freed, but the caller's buffer is not.
  EXPECT_EQ(GetTrackedAllocCount(), before);
  // Byte 3 * 16 + 7 * 2 = 62 is the last pixel of the last row; it still holds the fill after the
  // release.
  EXPECT_EQ(ReadLe16(&pixels[3 * 16 + 14]), 0xf800);
}

TEST(FillMemImgRect, ClipsToTheView) {
  OwnedMemImg image;
  ASSERT_EQ(CreateMemImgSimple(image.get(), 6, 4, 0), 0);
  ASSERT_EQ(FillMemImgRect(image.get(), nullptr, 0x1111), 0);
  // Left 10 lies past the 6-pixel width, so nothing is drawn, yet the call still succeeds.
  const RECT outside{10, 0, 20, 4};
  ASSERT_EQ(FillMemImgRect(image.get(), &outside, 0x2222), 0);
  const RECT inverted{4, 3, 2, 1};
  ASSERT_EQ(FillMemImgRect(image.get(), &inverted, 0x2222), 0);
  // Right and bottom are exclusive. Clipping to 6 by 4 leaves columns 0..1 of rows 2..3.
  const RECT overhanging{-3, 2, 2, 9};
  ASSERT_EQ(FillMemImgRect(image.get(), &overhanging, 0x3333), 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(At(image.get(), x, y), (x < 2 && y >= 2) ? 0x3333u : 0x1111u) << x << y;
  }
}

TEST(CopyMemImg, ConvertsBetweenFormatsAndRefusesOverruns) {
  OwnedMemImg colour, wide;
  ASSERT_EQ(CreateMemImgSimple(colour.get(), 4, 2, 0), 0);
  ASSERT_EQ(CreateMemImgSimple(wide.get(), 4, 2, 1), 0);
  ASSERT_EQ(FillMemImgRect(colour.get(), nullptr, 0xffff), 0);
  ASSERT_EQ(CopyMemImg(wide.get(), colour.get(), nullptr, 0, 0), 0);
  // White 0xffff shifts to 0x1f << 3 = f8, 0x3f << 2 = fc and 0x1f << 3 = f8, with no low-bit fill
  // and an alpha byte of 0.
  EXPECT_EQ(At(wide.get(), 3, 1), 0x00f8fcf8u) << "R5G6B5 into X8R8G8B8 is a fast pair: it shifts";
  // A single-channel image is read as its value on every channel, not through a palette it does not have.
  OwnedMemImg single;
  ASSERT_EQ(CreateMemImgSimple(single.get(), 4, 2, 2), 0);
  ASSERT_EQ(FillMemImgRect(single.get(), nullptr, 0x5a), 0);
  ASSERT_EQ(CopyMemImg(wide.get(), single.get(), nullptr, 0, 0), 0);
  // Unlike the 16-bit copy above, this one writes 0xff in the top byte.
  EXPECT_EQ(At(wide.get(), 2, 1), 0xff5a5a5au);
  const RECT two{0, 0, 2, 2};
  // Two columns placed at destination x 3 would end at 5 in a 4-wide image, so the copy is
  // refused.
  EXPECT_EQ(CopyMemImg(wide.get(), colour.get(), &two, 3, 0), -1);
  const RECT beyond{0, 0, 5, 2};
  // A source rectangle 5 wide reaches past the 4-wide source and is refused.
  EXPECT_EQ(CopyMemImg(wide.get(), colour.get(), &beyond, 0, 0), -1);
}

TEST(CopyBaseImageToMemImg, PaletteImagesTakeTheSourcePalette) {
  OwnedImage source;
  ASSERT_EQ(AllocPAL8BaseImage(3, 1, source.get(), 0), 0);
  source->format.palette[9] = PALETTE_ENTRY{0x10, 0x20, 0xff, 0};  // blue, green, red
  uint8_t* s = static_cast<uint8_t*>(source->pixels);
  s[0] = 2;
  s[1] = 9;
  s[2] = 4;
  for (int formatIndex : {0, 1}) {
    OwnedMemImg image;
    // Key colour 4 is one of the pixel values, and the final 1 of the copy asks for the key flag.
    ASSERT_EQ(SetupMemImg(image.get(), 3, 1, -1, 4, formatIndex, 1, 0, 1, nullptr), 0);
    ASSERT_EQ(CopyBaseImageToMemImg(source.get(), nullptr, image.get(), 0, 0, 3, 1, 0, 0, 1), 0);
    const MEMIMG_DATA* body = image->body;
    // The count is the highest index used plus one: 9 + 1.
    EXPECT_EQ(body->paletteCount, 10);
    EXPECT_EQ(std::memcmp(image->pixels, s, 3), 0);
    const auto* entries = static_cast<const uint8_t*>(body->paletteEntries);
    if (formatIndex == 1) {
      EXPECT_EQ(ReadLe32(entries + 4 * 9), 0x00ff2010u);
    } else {
      // Red 0xff >> 3 = 0x1f, green 0x20 >> 2 = 8, blue 0x10 >> 3 = 2, which packs to 0xf902.
      EXPECT_EQ(ReadLe16(entries + 2 * 9), (0x1f << 11) | (0x20 >> 2) << 5 | (0x10 >> 3));
    }
    // Both entry tables hold 256 entries, at 4 or 2 bytes each.
    EXPECT_EQ(std::memcmp(body->paletteCopy, entries, formatIndex == 1 ? 1024 : 512), 0);
    EXPECT_EQ(body->hasKeyColor, 1);
    EXPECT_EQ(body->runTableValid, 1);
    // Each run byte stores its length minus one. Indices 2 and 9 make one opaque run of 2, and key
    // index 4 makes one skipped pixel.
    const uint8_t expectedRuns[] = {MEMIMG_RUN_OPAQUE | 1, MEMIMG_RUN_SKIP, MEMIMG_RUN_END};
    EXPECT_EQ(std::memcmp(body->runTable, expectedRuns, sizeof(expectedRuns)), 0);
  }
}

TEST(CopyBaseImageToMemImg, SingleChannelTakesTheRedField) {
  OwnedImage source;
  ASSERT_EQ(AllocARGB8BaseImage(2, 1, source.get()), 0);
  WriteLe32(static_cast<uint8_t*>(source->pixels), 0x40302010);
  WriteLe32(static_cast<uint8_t*>(source->pixels) + 4, 0x00ff0000);
  OwnedMemImg eight, sixteen;
  ASSERT_EQ(CreateMemImgSimple(eight.get(), 2, 1, 2), 0);
  ASSERT_EQ(CreateMemImgSimple(sixteen.get(), 2, 1, 3), 0);
  ASSERT_EQ(CopyBaseImageToMemImg(source.get(), nullptr, eight.get(), 0, 0, 2, 1, 0, 0, 0), 0);
  ASSERT_EQ(CopyBaseImageToMemImg(source.get(), nullptr, sixteen.get(), 0, 0, 2, 1, 0, 0, 0), 0);
  // Red of 0x40302010 is 0x30. The two-byte format repeats that byte, giving 0x3030.
  EXPECT_EQ(At(eight.get(), 0, 0), 0x30u);
  EXPECT_EQ(At(eight.get(), 1, 0), 0xffu);
  EXPECT_EQ(At(sixteen.get(), 0, 0), 0x3030u);
  EXPECT_EQ(At(sixteen.get(), 1, 0), 0xffffu);
}

TEST(CopyBaseImageToMemImg, AlphaImagesGetRunsAndAPremultipliedCopy) {
  OwnedImage source;
  ASSERT_EQ(AllocARGB8BaseImage(70, 1, source.get()), 0);
  auto* s = static_cast<uint8_t*>(source->pixels);
  // The row holds 66 pixels of alpha 0, then 2 opaque pixels, then 2 at alpha 0x80.
  for (int x = 0; x < 70; ++x) WriteLe32(s + 4 * x, x < 66 ? 0x00ffffff : x < 68 ? 0xff804020 : 0x80ff0000);
  OwnedMemImg image;
  ASSERT_EQ(SetupMemImg(image.get(), 70, 1, -1, 0, 1, 0, 1, 1, nullptr), 0);
  ASSERT_EQ(CopyBaseImageToMemImg(source.get(), nullptr, image.get(), 0, 0, 70, 1, 0, 0, 0), 0);
  const MEMIMG_DATA* body = image->body;
  EXPECT_EQ(body->premultipliedValid, 1);
  // Lengths are stored minus one, up to 64 pixels per byte. The 66 transparent pixels split into
  // 64 + 2, and each later run of 2 stores 1.
  const uint8_t expectedRuns[] = {MEMIMG_RUN_SKIP | 63, MEMIMG_RUN_SKIP | 1, MEMIMG_RUN_OPAQUE | 1,
                                  MEMIMG_RUN_PARTIAL | 1, MEMIMG_RUN_END};
  EXPECT_EQ(std::memcmp(body->runTable, expectedRuns, sizeof(expectedRuns)), 0);
  // 0x80 * 255 >> 8 = 127, 0x40 * 255 >> 8 = 63 and 0x20 * 255 >> 8 = 31. At alpha 0x80, red 0xff
  // gives 0xff * 0x80 >> 8 = 0x7f.
  EXPECT_EQ(ReadLe32(body->premultipliedPixels + 4 * 66), 0xff7f3f1fu) << "each channel * 255 >> 8";
  EXPECT_EQ(ReadLe32(body->premultipliedPixels + 4 * 68), 0x807f0000u);
  // A part of the image leaves the run table and the copy marked stale.
  ASSERT_EQ(CopyBaseImageToMemImg(source.get(), nullptr, image.get(), 0, 0, 10, 1, 0, 0, 0), 0);
  EXPECT_EQ(body->runTableValid, 0);
  EXPECT_EQ(body->premultipliedValid, 0);
  // Ten columns from destination x 65 would end at 75 in a 70-wide image, so the copy is refused.
  EXPECT_EQ(CopyBaseImageToMemImg(source.get(), nullptr, image.get(), 0, 0, 10, 1, 65, 0, 0), -1);
}

TEST(CopyBaseImageToMemImg, SeparateAlphaImageFillsTheAlphaOfBothDepths) {
  OwnedImage source, alpha;
  ASSERT_EQ(AllocXRGB8BaseImage(2, 1, source.get()), 0);
  WriteLe32(static_cast<uint8_t*>(source->pixels), 0x00ff8040);
  WriteLe32(static_cast<uint8_t*>(source->pixels) + 4, 0x00102030);
  ASSERT_EQ(AllocPAL8BaseImage(2, 1, alpha.get(), 0), 0);
  // With the gray palette, each alpha byte is read as the alpha level itself.
  SetPixelFormatGray(&alpha->format);
  static_cast<uint8_t*>(alpha->pixels)[0] = 0x00;
  static_cast<uint8_t*>(alpha->pixels)[1] = 0x99;
  struct Case {
    int formatIndex;
    uint32_t first, second;
  } cases[] = {
      // 32-bit: A8R8G8B8. 16-bit: R5G6B5 in bits 0..15, alpha in bits 16..23 (byte 3 unused, set).
      {1, 0x00ff8040, 0x99102030},
      {0, 0xff00fc08, 0xff991106},
  };
  for (const Case& c : cases) {
    OwnedMemImg image;
    // With alpha on, format 0 stores 4 bytes per pixel.
    ASSERT_EQ(SetupMemImg(image.get(), 2, 1, -1, 0, c.formatIndex, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(CopyBaseImageToMemImg(source.get(), alpha.get(), image.get(), 0, 0, 2, 1, 0, 0, 0), 0);
    EXPECT_EQ(At(image.get(), 0, 0), c.first) << c.formatIndex;
    EXPECT_EQ(At(image.get(), 1, 0), c.second) << c.formatIndex;
    EXPECT_EQ(image->body->hasKeyColor, 1) << "alpha images keep the flag of their set-up";
  }
}

TEST(CopyBaseImageToMemImg, KeyFlagOnColourImages) {
  OwnedImage source;
  ASSERT_EQ(AllocXRGB8BaseImage(1, 1, source.get()), 0);
  WriteLe32(static_cast<uint8_t*>(source->pixels), 0x00123456);
  OwnedMemImg image;
  ASSERT_EQ(CreateMemImgSimple(image.get(), 1, 1, 1), 0);
  ASSERT_EQ(CopyBaseImageToMemImg(source.get(), nullptr, image.get(), 0, 0, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(image->body->hasKeyColor, 0);
  ASSERT_EQ(CopyBaseImageToMemImg(source.get(), nullptr, image.get(), 0, 0, 1, 1, 0, 0, 1), 0);
  EXPECT_EQ(image->body->hasKeyColor, 1);
  // The last copy argument alone sets or clears the key flag; the colour's low 24 bits are kept
  // either way.
  EXPECT_EQ(At(image.get(), 0, 0) & 0xffffff, 0x123456u);
}

TEST(MemImgState, BlendTableEdges) {
  struct Case {
    int border, width;
    int entries[4];  // at 0, 1, 254, 255
  } cases[] = {
      {128, 255, {0, 1, 254, 255}},
      {0, 255, {255, 255, 255, 255}},
      {255, 255, {0, 0, 0, 1}},
      {0, 0, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    // The table is global and each call rebuilds it.
    SetMemImgBlendParam(c.border, c.width);
    const int at[4] = {0, 1, 254, 255};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(MemImgBlendGraphTable[at[i]], c.entries[i]) << c.border << "/" << c.width;
  }
  // Border 128 with width 255 gives the identity table. It is restored because later draws read
  // this shared table.
  SetMemImgBlendParam(128, 255);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(MemImgBlendGraphTable[i], i);
}

TEST(MemImgState, SettersAndLookupTables) {
  const RECT area{1, 2, 300, 200};
  EXPECT_EQ(SetMemImgDrawArea(&area), 0);
  EXPECT_EQ(MemImgDrawArea.right, 300);
  EXPECT_EQ(SetMemImgBlendMode(3, 77), 0);
  EXPECT_EQ(MemImgBlendMode, 3);
  EXPECT_EQ(MemImgBlendParam, 77);
  EXPECT_EQ(SetMemImgDrawState(0x808080), 0);
  EXPECT_EQ(MemImgDrawBright, 0x808080u);

  EXPECT_EQ(InitializeMemImgTables(), 0);
  // Entries are a * b / 255, truncated: 100 * 100 / 255 = 39.2 gives 39.
  EXPECT_EQ(MemImgMulTable[255][200], 200);
  EXPECT_EQ(MemImgMulTable[128][255], 128);
  EXPECT_EQ(MemImgMulTable[100][100], 39);
  // The row is centred at column 255, so signed differences from -255 to 255 index it directly.
  const int32_t* signedRow = &MemImgDiffMulTable[100][255];
  EXPECT_EQ(signedRow[-100], -39) << "truncates toward zero";
  EXPECT_EQ(signedRow[255], 100);
  EXPECT_EQ(signedRow[-255], -100);
  // Index 63 yields the first value and index 0 the second. 32 between 63 and 0 gives 32.
  EXPECT_EQ(MemImgLerp64Table[63][10][50], 10);
  EXPECT_EQ(MemImgLerp64Table[0][10][50], 50);
  EXPECT_EQ(MemImgLerp64Table[32][63][0], 32);
}

TEST(ImageModule, StartsOnceAndBuildsItsTables) {
  EXPECT_EQ(TerminateBaseImage(), -1) << "not started";
  EXPECT_EQ(InitializeBaseImage(), 0);
  EXPECT_EQ(InitializeBaseImage(), -1);
  // ClampByte accepts negative indices: -512 clamps to 0 and 300 clamps to 255.
  EXPECT_EQ(ClampByte[-512], 0);
  EXPECT_EQ(ClampByte[300], 255);
  EXPECT_EQ(ClampByte[77], 77);
  EXPECT_EQ(YuvToRgbTables.y[16], 0);
  // The entry holds 26148 times 255 - 128 = 127.
  EXPECT_EQ(YuvToRgbTables.vToRed[255], 26148 * 127);
  EXPECT_EQ(AlphaMulTable[200][128], 200 * 128 / 255);
  // Entries are a * 255 / b, truncated and capped: 100 * 255 / 128 = 199.2 gives 199, and 510 caps
  // at 255. A divisor of 0 gives 0.
  EXPECT_EQ(AlphaDivTable[100][128], 199);
  EXPECT_EQ(AlphaDivTable[200][100], 255);
  EXPECT_EQ(AlphaDivTable[5][0], 0);
  EXPECT_EQ(TerminateBaseImage(), 0);
  // A second end is refused like a second start.
  EXPECT_EQ(TerminateBaseImage(), -1);
  EXPECT_EQ(AlphaMulTable[255][255], 255) << "the tables stay after the end";
}

}  // namespace
