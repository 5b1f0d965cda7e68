// The ready-made formats, formats from masks, the allocators and the small queries on base images.
#include "library/image/base_image.h"
#include "library/image/pixel_format.h"
#include "image_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using image_test::OwnedImage;

// One row per ready-made format: the setter to call and the value every field of the format is
// expected to hold afterwards, so a single loop covers them all.
struct FormatRow {
  const char* name;
  // The setter fills the format it is given and returns 0 on success; PAL8 takes an alpha flag, so
  // the two wrappers below fix it at 1 and 0 to fit this signature.
  int (*set)(PIXELFORMAT*);
  int bytesPerPixel, colorBits;
  uint32_t red, green, blue, alpha, none;
  int redShift, redWidth, greenShift, greenWidth, blueShift, blueWidth, alphaShift, alphaWidth;
  // 255 for the one-byte formats, whose pixels are palette indices; 0 for the direct-colour
  // formats.
  int maxPaletteIndex;
};

int SetPal8Alpha(PIXELFORMAT* f) { return SetPixelFormatPAL8(f, 1); }
int SetPal8(PIXELFORMAT* f) { return SetPixelFormatPAL8(f, 0); }

// Masks and shift/width pairs describe the same bits, e.g. R5G6B5 red 0xf800 is bits 11 to 15, so
// shift 11, width 5. XRGB8 and X1R5G5B5 put their unused top bits in the none mask rather than the
// alpha mask.
const FormatRow kFormats[] = {
    {"ARGB8", SetPixelFormatARGB8, 4, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000, 0, 16, 8, 8, 8, 0, 8, 24, 8, 0},
    {"XRGB8", SetPixelFormatXRGB8, 4, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0, 0xff000000, 16, 8, 8, 8, 0, 8, 0, 0, 0},
    {"ABGR8", SetPixelFormatABGR8, 4, 32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000, 0, 0, 8, 8, 8, 16, 8, 24, 8, 0},
    {"RGB8", SetPixelFormatRGB8, 3, 24, 0xff0000, 0x00ff00, 0x0000ff, 0, 0, 16, 8, 8, 8, 0, 8, 0, 0, 0},
    {"BGR8", SetPixelFormatBGR8, 3, 24, 0x0000ff, 0x00ff00, 0xff0000, 0, 0, 0, 8, 8, 8, 16, 8, 0, 0, 0},
    {"R5G6B5", SetPixelFormatR5G6B5, 2, 16, 0xf800, 0x07e0, 0x001f, 0, 0, 11, 5, 5, 6, 0, 5, 0, 0, 0},
    {"X1R5G5B5", SetPixelFormatX1R5G5B5, 2, 16, 0x7c00, 0x03e0, 0x001f, 0, 0x8000, 10, 5, 5, 5, 0, 5, 0, 0, 0},
    {"PAL8 alpha", SetPal8Alpha, 1, 8, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000, 0, 16, 8, 8, 8, 0, 8, 24, 8, 255},
    {"PAL8", SetPal8, 1, 8, 0x00ff0000, 0x0000ff00, 0x000000ff, 0, 0xff000000, 16, 8, 8, 8, 0, 8, 0, 0, 255},
    {"PAL8 blank", SetPixelFormatPAL8Blank, 1, 8, 0x00ff0000, 0x0000ff00, 0x000000ff, 0, 0xff000000, 16, 8, 8, 8, 0, 8, 0, 0, 255},
    {"grey", SetPixelFormatGray, 1, 8, 0x00ff0000, 0x0000ff00, 0x000000ff, 0, 0xff000000, 16, 8, 8, 8, 0, 8, 0, 0, 255},
};

TEST(PixelFormatTable, ReadyMadeFormatsFillEveryField) {
  for (const FormatRow& row : kFormats) {
    SCOPED_TRACE(row.name);
    PIXELFORMAT f;
    // Filling with a non-zero byte pattern first means a field the setter skips keeps 0xA5 and
    // fails its check, instead of passing by chance on a zeroed struct.
    std::memset(&f, 0xA5, sizeof(f));
    EXPECT_EQ(row.set(&f), 0);
    EXPECT_EQ(f.kind, 0);
    EXPECT_EQ(f.channelCount, 0);
    EXPECT_EQ(f.channelBits, 0);
    EXPECT_EQ(f.isFloat, 0);
    EXPECT_EQ(f.bytesPerPixel, row.bytesPerPixel);
    EXPECT_EQ(f.colorBits, row.colorBits);
    EXPECT_EQ(f.redMask, row.red);
    EXPECT_EQ(f.greenMask, row.green);
    EXPECT_EQ(f.blueMask, row.blue);
    EXPECT_EQ(f.alphaMask, row.alpha);
    EXPECT_EQ(f.noneMask, row.none);
    EXPECT_EQ(f.redShift, row.redShift);
    EXPECT_EQ(f.redWidth, row.redWidth);
    EXPECT_EQ(f.greenShift, row.greenShift);
    EXPECT_EQ(f.greenWidth, row.greenWidth);
    EXPECT_EQ(f.blueShift, row.blueShift);
    EXPECT_EQ(f.blueWidth, row.blueWidth);
    EXPECT_EQ(f.alphaShift, row.alphaShift);
    EXPECT_EQ(f.alphaWidth, row.alphaWidth);
    EXPECT_EQ(f.maxPaletteIndex, row.maxPaletteIndex);
  }
}

// Checks the palette each setter leaves and the none shift and width, which the table does not
// cover.
TEST(PixelFormatTable, PalettesOfTheSetters) {
  PIXELFORMAT f;
  std::memset(&f, 0xA5, sizeof(f));
  SetPixelFormatARGB8(&f);
  // The palette still holds the 0xA5 fill afterwards, so the direct-colour setter did not write
  // it.
  EXPECT_EQ(f.palette[7].red, 0xA5) << "direct-colour setters leave the palette";
  SetPixelFormatXRGB8(&f);
  // The none mask 0xff000000 begins at bit 24 and spans 8 bits.
  EXPECT_EQ(f.noneShift, 24);
  EXPECT_EQ(f.noneWidth, 8);

  SetPixelFormatGray(&f);
  // The grey palette is a ramp: entry i holds i in each colour channel and 0 alpha.
  EXPECT_EQ(f.palette[100].red, 100);
  EXPECT_EQ(f.palette[100].green, 100);
  EXPECT_EQ(f.palette[100].blue, 100);
  EXPECT_EQ(f.palette[100].alpha, 0);

  // 3-3-2 ramp, red fastest, blue from the top two bits of the index.
  SetPixelFormatPAL8(&f, 1);
  EXPECT_EQ(f.palette[7].red, 255);
  // Entry 8 has red bits 0 and green bits 1, so green is 1 * 255 / 7 = 36.
  EXPECT_EQ(f.palette[8].green, 255 / 7);
  EXPECT_EQ(f.palette[3].red, 3 * 255 / 7);
  EXPECT_EQ(f.palette[255].red, 255);
  EXPECT_EQ(f.palette[255].green, 255);
  EXPECT_EQ(f.palette[255].blue, 255);
  // Blue steps by 85 per value of the top two bits, so index 64 (01 000 000) gives 85 and 63 (00
  // 111 111) gives 0.
  EXPECT_EQ(f.palette[64].blue, 85);
  EXPECT_EQ(f.palette[63].blue, 0);
  EXPECT_EQ(f.palette[0].alpha, 255);
  // With the alpha flag clear, the same ramp is built with alpha 0 instead of 255.
  SetPixelFormatPAL8(&f, 0);
  EXPECT_EQ(f.palette[0].alpha, 0);
}

TEST(PixelFormatFromMasks, PackedAndPerChannel) {
  PIXELFORMAT f;
  // Layout: a 16-bit word with 5-5-5 masks, no alpha and zero channel fields. Each shift is the
  // mask's lowest set bit and each width its run length.
  SetPixelFormatFromMasks(&f, 16, 0x7c00, 0x03e0, 0x001f, 0, 0, 0, 0);
  EXPECT_EQ(f.redShift, 10);
  EXPECT_EQ(f.greenShift, 5);
  EXPECT_EQ(f.blueShift, 0);
  EXPECT_EQ(f.redWidth, 5);
  EXPECT_EQ(f.greenWidth, 5);
  EXPECT_EQ(f.blueWidth, 5);
  // The none mask is whatever the bit count covers that no colour mask claims. Here only bit 15 of
  // the 16 bits is left.
  EXPECT_EQ(f.noneMask, 0x8000u);
  EXPECT_EQ(f.noneShift, 15);
  EXPECT_EQ(f.noneWidth, 1);
  EXPECT_EQ(f.bytesPerPixel, 2);

  SetPixelFormatFromMasks(&f, 32, 0xff0000, 0xff00, 0xff, 0, 0, 0, 0);
  EXPECT_EQ(f.noneMask, 0xff000000u);

  // A mask with a gap counts its lowest run only.
  SetPixelFormatFromMasks(&f, 16, 0xf0f0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(f.redShift, 4);
  EXPECT_EQ(f.redWidth, 4);

  // A per-channel format: 4 channels of 16-bit floats. Bytes per pixel come from channels times
  // bits (4 * 16 / 8 = 8), and the packed masks given are dropped.
  SetPixelFormatFromMasks(&f, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 4, 16, 1);
  EXPECT_EQ(f.bytesPerPixel, 8);
  EXPECT_EQ(f.colorBits, 0);
  EXPECT_EQ(f.channelCount, 4);
  EXPECT_EQ(f.isFloat, 1);
  EXPECT_EQ(f.redMask | f.greenMask | f.blueMask | f.alphaMask | f.noneMask, 0u);
}

TEST(PixelFormatFromMasks, NoneMaskAfterAnEdit) {
  PIXELFORMAT f;
  SetPixelFormatARGB8(&f);
  f.alphaMask = 0;
  f.alphaWidth = 0;
  // Recomputes the none mask from the current masks. Once alpha is cleared, the top byte counts as
  // unused. With ARGB8 intact, every bit is claimed and the mask is 0.
  SetPixelFormatNoneMask(&f);
  EXPECT_EQ(f.noneMask, 0xff000000u);
  SetPixelFormatARGB8(&f);
  SetPixelFormatNoneMask(&f);
  EXPECT_EQ(f.noneMask, 0u);
}

// Each row is padded up to a multiple of four bytes: RGB8 width 3 is 9 bytes, padded to 12. PAL8
// width 1 is 1 byte, padded to 4. ARGBF32 width 3 is 3 * 16 = 48, already aligned.
TEST(BaseImageAlloc, PitchIsTheRowRoundedToFourBytes) {
  struct Case {
    const char* name;
    int width;
    int expectedPitch;
    int (*alloc)(int, int, BASEIMAGE*);
  };
  const Case cases[] = {
      {"RGB8 width 3", 3, 12, AllocRGB8BaseImage},
      {"ARGB8 width 3", 3, 12, AllocARGB8BaseImage},
      {"XRGB8 width 5", 5, 20, AllocXRGB8BaseImage},
      {"PAL8 width 1", 1, 4, [](int w, int h, BASEIMAGE* i) { return AllocPAL8BaseImage(w, h, i, 0); }},
      {"ARGBF32 width 3", 3, 48, AllocARGBF32BaseImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage image;
    ASSERT_EQ(c.alloc(c.width, 2, image.get()), 0);
    EXPECT_EQ(image->pitch, c.expectedPitch);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, 2);
    EXPECT_NE(image->pixels, nullptr);
    // A fresh allocation holds one level and no cube faces.
    EXPECT_EQ(image->mipCount, 0);
    EXPECT_EQ(image->cubeFaceCount, 0);
  }
  OwnedImage f32;
  ASSERT_EQ(AllocARGBF32BaseImage(1, 1, f32.get()), 0);
  EXPECT_EQ(f32->format.bytesPerPixel, 16);
  EXPECT_EQ(f32->format.channelCount, 4);
  EXPECT_EQ(f32->format.isFloat, 1);
}

// Sizes whose byte count cannot be represented, or which are negative, must fail with -1 and leave
// no buffer behind.
TEST(BaseImageAlloc, AbsurdSizesAreRefusedNotWrapped) {
  OwnedImage image;
  // 65536 * 65536 * 4 bytes wraps to 0 in 32 bits.
  EXPECT_EQ(AllocARGB8BaseImage(65536, 65536, image.get()), -1);
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(AllocARGB8BaseImage(-1, 4, image.get()), -1);
  // 0x7fffffff * 4 bytes per pixel overflows a 32-bit int even at height 1.
  EXPECT_EQ(AllocARGB8BaseImage(0x7fffffff, 1, image.get()), -1);
}

// Releasing zeroes the pixel pointer, the size and the format, so a second release finds nothing
// to free and still returns 0.
TEST(BaseImageRelease, TwiceIsHarmless) {
  BASEIMAGE image{};
  ASSERT_EQ(AllocARGB8BaseImage(4, 4, &image), 0);
  EXPECT_EQ(ReleaseBaseImage(&image), 0);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.format.colorBits, 0);
  EXPECT_EQ(ReleaseBaseImage(&image), 0);
}

TEST(BaseImageQueries, HighestPaletteIndex) {
  OwnedImage pal;
  ASSERT_EQ(AllocPAL8BaseImage(3, 2, pal.get(), 0), 0);
  // Width 3 gives pitch 4, so each row has one padding byte; here the padding is zeroed too.
  std::memset(pal->pixels, 0, size_t(pal->pitch) * 2);
  EXPECT_EQ(GetHighestPaletteIndexUsed(pal.get()), 0);
  // Padding bytes beyond the width never count.
  static_cast<uint8_t*>(pal->pixels)[3] = 200;
  EXPECT_EQ(GetHighestPaletteIndexUsed(pal.get()), 0);
  // Pixel (2, 1) is the last pixel of the second row, so it does count.
  static_cast<uint8_t*>(pal->pixels)[pal->pitch + 2] = 17;
  EXPECT_EQ(GetHighestPaletteIndexUsed(pal.get()), 17);
  static_cast<uint8_t*>(pal->pixels)[1] = 255;
  EXPECT_EQ(GetHighestPaletteIndexUsed(pal.get()), 255);

  OwnedImage rgb16;
  PIXELFORMAT f;
  SetPixelFormatR5G6B5(&f);
  ASSERT_EQ(AllocBaseImageByFormat(2, 2, &f, rgb16.get()), 0);
  // A format that is not one byte per palette index has no highest index, so the query returns -1.
  EXPECT_EQ(GetHighestPaletteIndexUsed(rgb16.get()), -1);
}

// Block formats are sized in whole 4x4 blocks per level and face. Other formats are sized by pitch
// times height.
TEST(BaseImageQueries, DataSizeFollowsTheLayout) {
  BASEIMAGE image{};
  SetPixelFormatARGB8(&image.format);
  image.format.kind = PIXEL_KIND_DXT1;
  image.width = 6;
  image.height = 6;
  // 2 x 2 blocks of 8 bytes: the reader stores whole blocks for a partial edge.
  EXPECT_EQ(GetBaseImageDataSize(&image), 32);
  image.format.kind = PIXEL_KIND_DXT5;
  image.width = 8;
  image.height = 8;
  image.mipCount = 4;  // 8x8, 4x4, 2x2, 1x1: 4 + 1 + 1 + 1 blocks
  EXPECT_EQ(GetBaseImageDataSize(&image), 7 * 16);
  image.cubeFaceCount = 6;
  // Six cube faces repeat the whole mip chain, so the size is six times the single-face total.
  EXPECT_EQ(GetBaseImageDataSize(&image), 6 * 7 * 16);
  image.format.kind = 9;
  // An unknown pixel kind has no size rule, so the call returns -1.
  EXPECT_EQ(GetBaseImageDataSize(&image), -1);

  BASEIMAGE plain{};
  SetPixelFormatRGB8(&plain.format);
  plain.width = 3;
  plain.height = 2;
  plain.pitch = 12;
  EXPECT_EQ(GetBaseImageDataSize(&plain), 24);
}

TEST(BaseImageDerive, ViewsOfARectangle) {
  OwnedImage source;
  ASSERT_EQ(AllocARGB8BaseImage(8, 4, source.get()), 0);
  BASEIMAGE view;
  // Corners are (x1, y1) inclusive and (x2, y2) exclusive. The view shares the source's buffer and
  // pitch and starts at (2, 1): 1 row down and 2 pixels * 4 bytes across, which is pitch + 8.
  ASSERT_EQ(DeriveBaseImage(source.get(), 2, 1, 8, 4, &view), 0);
  EXPECT_EQ(view.width, 6);
  EXPECT_EQ(view.height, 3);
  EXPECT_EQ(view.pitch, source->pitch);
  EXPECT_EQ(view.pixels, static_cast<uint8_t*>(source->pixels) + source->pitch + 8);

  struct Refused {
    int x1, y1, x2, y2;
  };
  // Refused in order: an empty width, a negative corner, x2 past the width of 8, y2 above y1, and
  // y2 past the height of 4.
  for (const Refused r : {Refused{3, 0, 3, 4}, Refused{-1, 0, 2, 2}, Refused{0, 0, 9, 4}, Refused{0, 2, 4, 1},
                          Refused{0, 0, 8, 5}}) {
    SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2);
    EXPECT_EQ(DeriveBaseImage(source.get(), r.x1, r.y1, r.x2, r.y2, &view), -1);
  }
  BASEIMAGE compressed = *source.get();
  compressed.format.kind = PIXEL_KIND_DXT1;
  // A block-compressed image cannot be cut at a pixel, so any view of it is refused.
  EXPECT_EQ(DeriveBaseImage(&compressed, 0, 0, 4, 4, &view), -1);
}

// The alpha companion's path: "_a" goes before the last '.' of the final path part, or at the end
// if that part has no '.'. Both '/' and '\\' count as separators.
TEST(AlphaImagePath, UnderscoreABeforeTheExtensionOfTheFileName) {
  struct Case {
    std::u16string path;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"pic.png", u"pic_a.png"},
      {u"Graphics/Pictures/face.bmp", u"Graphics/Pictures/face_a.bmp"},
      {u"noext", u"noext_a"},
      // A '.' in a folder name is not the extension.
      {u"data.v2/noext", u"data.v2/noext_a"},
      {u"data.v2\\pic", u"data.v2\\pic_a"},
      {u"a.b/c.d.png", u"a.b/c.d_a.png"},
  };
  for (const Case& c : cases) {
    char16_t buffer[64];
    EXPECT_EQ(MakeAlphaImagePath(c.path.c_str(), buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::u16string(buffer), c.expected);
  }
  // A small buffer is never overrun.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  // The buffer size is given in bytes; 3 * sizeof(char16_t) leaves room for two characters plus
  // the terminator.
  MakeAlphaImagePath(u"picture.png", small, 3 * sizeof(char16_t));
  EXPECT_EQ(small[2], 0);
  // The fourth unit lies beyond the stated size and keeps its 'x'.
  EXPECT_EQ(small[3], u'x');
}

}  // namespace
