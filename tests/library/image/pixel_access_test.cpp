// Colour codes, packing and unpacking by format, half floats and the per-pixel and whole-image operations.
#include "library/image/base_image_pixel.h"
#include "library/image/color_code.h"
#include "library/image/pixel_io.h"
#include "image_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using image_test::OwnedImage;

PIXELFORMAT Format(int (*set)(PIXELFORMAT*)) {
  PIXELFORMAT f{};
  set(&f);
  return f;
}

PIXELFORMAT FromMasks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  PIXELFORMAT f;
  SetPixelFormatFromMasks(&f, bits, r, g, b, a, 0, 0, 0);
  return f;
}

PIXELFORMAT Channels(int count, int bits, int isFloat) {
  PIXELFORMAT f;
  SetPixelFormatFromMasks(&f, 0, 0, 0, 0, 0, count, bits, isFloat);
  return f;
}

// In the hardware state at 32 bits a colour code is 0xAARRGGBB with alpha full. The screen state
// persists between tests, so the test restores the 16-bit software state at the end.
TEST(ColorCode, HardwareForm) {
  SetColorCodeScreenState(1, 32);
  EXPECT_EQ(GetColorCode(255, 128, 0), 0xFFFF8000u);
  int r = -1, g = -1, b = -1;
  EXPECT_EQ(GetColorComponents(0xFFFF8000u, &r, &g, &b), 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(b, 0);
  SetColorCodeScreenState(0, 16);
}

// The 16-bit software screen packs 5-6-5, so red 255 keeps its top 5 bits: 31 << 11 = 0xF800.
TEST(ColorCode, SoftwareScreenFormats) {
  SetColorCodeScreenState(0, 16);
  EXPECT_EQ(GetColorCode(255, 255, 255), 0xFFFFu);
  EXPECT_EQ(GetColorCode(255, 0, 0), 0xF800u);
  int r, g, b;
  GetColorComponents(0xFFFF, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);
  SetColorCodeScreenState(0, 32);
  // The 32-bit screen format has no alpha: its top byte is unused and set.
  EXPECT_EQ(GetColorCode(1, 2, 3), 0xFF010203u);
  // Unpacking ignores the top byte, which is 0x00 here.
  GetColorComponents(0x00102030, &r, &g, &b);
  EXPECT_EQ(r, 0x10);
  EXPECT_EQ(g, 0x20);
  EXPECT_EQ(b, 0x30);
  SetColorCodeScreenState(0, 16);
}

// Pack then unpack of one colour in each packed format.
TEST(PackColor, EveryPackedFormat) {
  // Each case holds one colour, the value packing gives for it, and the components unpacking gives
  // back. The unpacked values show how narrow fields widen again.
  struct Case {
    const char* name;
    PIXELFORMAT format;
    int r, g, b, a;
    uint32_t packed;
    int ur, ug, ub, ua;  // unpacked; ua -2 means "left as it was"
  };
  // Ten-bit fields take the 8-bit value shifted left by 2, so 255 becomes 1020 and 128 becomes
  // 512. They unpack to 1020*255/1023 = 254 and 512*255/1023 = 127. X1R5G5B5 comes out with its
  // unused top bit set: 0x7C1F | 0x8000 = 0xFC1F.
  const Case cases[] = {
      {"ARGB8", Format(SetPixelFormatARGB8), 0x12, 0x34, 0x56, 0x78, 0x78123456u, 0x12, 0x34, 0x56, 0x78},
      {"XRGB8", Format(SetPixelFormatXRGB8), 0x12, 0x34, 0x56, 0x78, 0xFF123456u, 0x12, 0x34, 0x56, -2},
      {"ABGR8", Format(SetPixelFormatABGR8), 0x12, 0x34, 0x56, 0x78, 0x78563412u, 0x12, 0x34, 0x56, 0x78},
      {"RGB8", Format(SetPixelFormatRGB8), 0x12, 0x34, 0x56, 0x78, 0x123456u, 0x12, 0x34, 0x56, -2},
      {"BGR8", Format(SetPixelFormatBGR8), 0x12, 0x34, 0x56, 0x78, 0x563412u, 0x12, 0x34, 0x56, -2},
      {"R5G6B5 white", Format(SetPixelFormatR5G6B5), 255, 255, 255, 0, 0xFFFFu, 255, 255, 255, 0},
      {"R5G6B5", Format(SetPixelFormatR5G6B5), 0x80, 0x40, 0x20, 0, 0x8204u, 131, 64, 32, 0},
      {"X1R5G5B5", Format(SetPixelFormatX1R5G5B5), 255, 0, 255, 0, 0xFC1Fu, 255, 0, 255, 0},
      {"A1R5G5B5", FromMasks(16, 0x7c00, 0x03e0, 0x001f, 0x8000), 0, 255, 0, 255, 0x83E0u, 0, 255, 0, 255},
      {"A4R4G4B4", FromMasks(16, 0xf00, 0xf0, 0xf, 0xf000), 0xff, 0x80, 0x00, 0x40, 0x4F80u, 255, 136, 0, 68},
      {"A2R10G10B10", FromMasks(32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000), 255, 0, 128, 255, 0xFFC00200u, 254, 0,
       127, 255},
  };
  // For R5G6B5 with 0x80, 0x40, 0x20: 0x80>>3 = 16 goes at bit 11, 0x40>>2 = 16 at bit 5, and
  // 0x20>>3 = 4 at bit 0, giving 0x8204. Unpacking scales by 255 over the field maximum and
  // truncates: 16*255/31 = 131, 16*255/63 = 64 and 4*255/31 = 32.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PackColorByFormat(&c.format, c.r, c.g, c.b, c.a), c.packed);
    // Alpha starts at -2, so formats that leave it untouched are told apart from formats that
    // write 0.
    int r = -1, g = -1, b = -1, a = -2;
    EXPECT_EQ(UnpackColorByFormat(&c.format, c.packed, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, c.ur);
    EXPECT_EQ(g, c.ug);
    EXPECT_EQ(b, c.ub);
    EXPECT_EQ(a, c.ua);
  }
}

TEST(PackColor, ChannelsAndPalettes) {
  const PIXELFORMAT two = Channels(2, 8, 0);
  // In channel formats the first channel goes in the lowest byte: 0x11 then 0x22 gives 0x2211, and
  // four channels give 0x44332211.
  EXPECT_EQ(PackColorByFormat(&two, 0x11, 0x22, 0x33, 0x44), 0x2211u);
  const PIXELFORMAT four = Channels(4, 8, 0);
  EXPECT_EQ(PackColorByFormat(&four, 0x11, 0x22, 0x33, 0x44), 0x44332211u);

  const PIXELFORMAT grey = Format(SetPixelFormatGray);
  EXPECT_EQ(PackColorByFormat(&grey, 200, 100, 0, 0), 100u);
  PIXELFORMAT blank = Format(SetPixelFormatPAL8Blank);
  // The whole palette is zeroed, so only entry 9 differs from black.
  std::memset(blank.palette, 0, sizeof(blank.palette));
  blank.palette[9] = PALETTE_ENTRY{0, 0, 255, 0};
  // Every other entry is black: an exact tie among them goes to the first.
  EXPECT_EQ(PackColorByFormat(&blank, 250, 10, 0, 0), 9u);
  EXPECT_EQ(PackColorByFormat(&blank, 0, 0, 0, 0), 0u);
}

TEST(HalfFloat, Conversions) {
  // 0x3c00 and 0xc000 are the standard half-precision encodings of 1 and -2. A value of 2^-16
  // becomes 0 with either sign, and a value too large for half precision comes out with all five
  // exponent bits set.
  EXPECT_EQ(HalfToFloat(0x3c00), 1.0f);
  EXPECT_EQ(HalfToFloat(0xc000), -2.0f);
  EXPECT_EQ(HalfToFloat(0), 0.0f);
  EXPECT_EQ(FloatToHalf(1.0f), 0x3c00);
  EXPECT_EQ(FloatToHalf(-2.0f), 0xc000);
  EXPECT_EQ(FloatToHalf(0.5f), 0x3800);
  EXPECT_EQ(FloatToHalf(1.0f / 65536.0f), 0);  // below 2^-15
  EXPECT_EQ(FloatToHalf(-1.0f / 65536.0f), 0);
  EXPECT_EQ(FloatToHalf(1e10f) & 0x7c00, 0x7c00);
}

TEST(ArgbCodes, Makers) {
  // Only the low byte of red is kept (0x112 becomes 0x12), and alpha goes in the top byte.
  EXPECT_EQ(MakeArgbColorCode(0x112, 0x34, 0x56, 0x80), 0x80123456u);
  COLOR_F c;
  // The maker returns the colour it was given.
  EXPECT_EQ(MakeFloatColor(&c, 0.1f, 0.2f, 0.3f, 0.4f), &c);
  EXPECT_EQ(c.b, 0.3f);
}

// Set then get of one pixel in every layout; the image is 3x2 and the pixel is at (2, 1).
TEST(BaseImagePixels, SetThenGetInEveryFormat) {
  struct Case {
    const char* name;
    PIXELFORMAT format;
    int expected[4];  // -1: the channel is not written
  };
  const int r = 200, g = 100, b = 50, a = 150;
  // Narrow fields come back scaled and truncated. In R5G6B5, 200>>3 = 25 reads back as 25*255/31 =
  // 205, and 100>>2 = 25 as 25*255/63 = 101. In A4R4G4B4 each 4-bit field reads back as 17 times
  // its value: 12 gives 204 and 9 gives 153. Half-precision entries read back one lower than
  // written.
  const Case cases[] = {
      {"ARGB8", Format(SetPixelFormatARGB8), {200, 100, 50, 150}},
      {"XRGB8", Format(SetPixelFormatXRGB8), {200, 100, 50, -1}},
      {"ABGR8", Format(SetPixelFormatABGR8), {200, 100, 50, 150}},
      {"RGB8", Format(SetPixelFormatRGB8), {200, 100, 50, -1}},
      {"BGR8", Format(SetPixelFormatBGR8), {200, 100, 50, -1}},
      {"R5G6B5", Format(SetPixelFormatR5G6B5), {205, 101, 49, 0}},
      {"X1R5G5B5", Format(SetPixelFormatX1R5G5B5), {205, 98, 49, 0}},
      {"A4R4G4B4", FromMasks(16, 0xf00, 0xf0, 0xf, 0xf000), {204, 102, 51, 153}},
      {"grey", Format(SetPixelFormatGray), {117, 117, 117, 0}},
      {"8-bit x1", Channels(1, 8, 0), {200, -1, -1, -1}},
      {"8-bit x2", Channels(2, 8, 0), {200, 100, -1, -1}},
      {"8-bit x4", Channels(4, 8, 0), {200, 100, 50, 150}},
      {"16-bit x1", Channels(1, 16, 0), {200, -1, -1, -1}},
      {"16-bit x4", Channels(4, 16, 0), {200, 100, 50, 150}},
      {"half x2", Channels(2, 16, 1), {199, 99, -1, -1}},
      {"half x4", Channels(4, 16, 1), {199, 99, 49, 149}},
      {"float x1", Channels(1, 32, 1), {200, -1, -1, -1}},
      {"float x4", Channels(4, 32, 1), {200, 100, 50, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage image;
    ASSERT_EQ(AllocBaseImageByFormat(3, 2, &c.format, image.get()), 0);
    // Both rows are zeroed up to the pitch, which may exceed three pixels, so unwritten channels
    // and the neighbour read from zeroed memory.
    std::memset(image->pixels, 0, size_t(image->pitch) * 2);
    ASSERT_EQ(SetBaseImagePixel(image.get(), 2, 1, r, g, b, a), 0);
    int out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(GetBaseImagePixel(image.get(), 2, 1, &out[0], &out[1], &out[2], &out[3]), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << "channel " << i;
    // Its neighbours are untouched.
    int n[4] = {-1, -1, -1, -1};
    ASSERT_EQ(GetBaseImagePixel(image.get(), 1, 1, &n[0], &n[1], &n[2], &n[3]), 0);
    // Every expected red is non-zero while (1, 1) holds zeroed memory, so a write that reached the
    // neighbour's red would fail here.
    EXPECT_NE(n[0], c.expected[0]);
  }
}

// On a 2x2 image only 0 and 1 are valid coordinates; -1 and 2 are refused with -1 by both the
// getter and the setter. Null output pointers are accepted.
TEST(BaseImagePixels, OutsideIsRefused) {
  OwnedImage image;
  ASSERT_EQ(AllocARGB8BaseImage(2, 2, image.get()), 0);
  int v;
  EXPECT_EQ(GetBaseImagePixel(image.get(), -1, 0, &v, &v, &v, &v), -1);
  EXPECT_EQ(GetBaseImagePixel(image.get(), 0, 2, &v, &v, &v, &v), -1);
  EXPECT_EQ(SetBaseImagePixel(image.get(), 2, 0, 1, 2, 3, 4), -1);
  EXPECT_EQ(GetBaseImagePixel(image.get(), 1, 1, nullptr, nullptr, nullptr, nullptr), 0);
}

// Float channels are multiplied by 255 and truncated without clamping: 1.5 gives 382, -0.2 gives
// -51 and 0.5 gives 127, while 1e30 saturates at INT32_MAX.
TEST(BaseImagePixels, FloatsAreScaledNotClamped) {
  OwnedImage image;
  ASSERT_EQ(AllocARGBF32BaseImage(1, 1, image.get()), 0);
  const float values[4] = {1.5f, -0.2f, 0.5f, 1e30f};
  uint8_t* p = static_cast<uint8_t*>(image->pixels);
  // The four floats are written straight into the single pixel, in the order the getter returns
  // them.
  std::memcpy(p, values, sizeof(values));
  int out[4];
  ASSERT_EQ(GetBaseImagePixel(image.get(), 0, 0, &out[0], &out[1], &out[2], &out[3]), 0);
  EXPECT_EQ(out[0], 382);
  EXPECT_EQ(out[1], -51);
  EXPECT_EQ(out[2], 127);
  EXPECT_EQ(out[3], INT32_MAX);
}

// Each field goes to the top of its byte of 0xAARRGGBB, with the low bits left 0. R5G6B5 white
// gives red 31<<3 = 0xF8, green 63<<2 = 0xFC and blue 0xF8, and alpha 0 because the format has
// none.
TEST(BaseImagePixels, PixelCodePlacesFieldsAtTheTopOfTheirBytes) {
  PIXELFORMAT f = Format(SetPixelFormatR5G6B5);
  OwnedImage image;
  ASSERT_EQ(AllocBaseImageByFormat(1, 1, &f, image.get()), 0);
  WriteLe16(static_cast<uint8_t*>(image->pixels), 0xFFFF);
  EXPECT_EQ(GetBaseImagePixelCode(image.get(), 0, 0), 0x00F8FCF8u);
  OwnedImage argb;
  ASSERT_EQ(AllocARGB8BaseImage(1, 1, argb.get()), 0);
  WriteLe32(static_cast<uint8_t*>(argb->pixels), 0x80112233);
  // ARGB8 pixels come back unchanged.
  EXPECT_EQ(GetBaseImagePixelCode(argb.get(), 0, 0), 0x80112233u);
  OwnedImage pal;
  ASSERT_EQ(AllocPAL8BaseImage(1, 1, pal.get(), 0), 0);
  EXPECT_EQ(GetBaseImagePixelCode(pal.get(), 0, 0), 0u);
}

// On this 5x3 image a rectangle at x -10, y 1 of size 20x5 clips to columns 0 to 4 of rows 1 and
// 2, so row 0 stays 0.
TEST(BaseImageFill, RectangleIsClipped) {
  OwnedImage image;
  ASSERT_EQ(AllocPAL8BaseImage(5, 3, image.get(), 0), 0);
  std::memset(image->pixels, 0, size_t(image->pitch) * 3);
  // One-byte pixels take red itself as the index.
  ASSERT_EQ(FillBaseImageRect(image.get(), -10, 1, 20, 5, 7, 0, 0, 0), 0);
  const uint8_t* p = static_cast<const uint8_t*>(image->pixels);
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(p[x], 0);
    EXPECT_EQ(p[image->pitch + x], 7);
    EXPECT_EQ(p[2 * image->pitch + x], 7);
  }
  // This index assumes the pitch exceeds the width of 5, putting byte 5 in the zeroed padding.
  EXPECT_EQ(p[image->pitch + 5], 0) << "row padding stays";
  // Rectangles starting at x 5 or y 3, or with zero width or negative height, are refused with -1
  // rather than clipped to nothing.
  EXPECT_EQ(FillBaseImageRect(image.get(), 5, 0, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(FillBaseImageRect(image.get(), 0, 3, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(FillBaseImageRect(image.get(), 0, 0, 0, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(FillBaseImageRect(image.get(), 0, 0, 1, -1, 1, 1, 1, 1), -1);

  OwnedImage rgb;
  ASSERT_EQ(AllocRGB8BaseImage(2, 2, rgb.get()), 0);
  ASSERT_EQ(FillBaseImageRect(rgb.get(), 1, 1, 1, 1, 1, 2, 3, 0), 0);
  // RGB8 stores blue first, so red 1, green 2, blue 3 appear as 3, 2, 1 at pixel (1, 1), pitch + 3
  // bytes in.
  const uint8_t* q = static_cast<const uint8_t*>(rgb->pixels) + rgb->pitch + 3;
  EXPECT_EQ(q[0], 3);
  EXPECT_EQ(q[1], 2);
  EXPECT_EQ(q[2], 1);
}

TEST(BaseImageReorder, MirrorAndFlip) {
  OwnedImage image;
  ASSERT_EQ(AllocRGB8BaseImage(3, 3, image.get()), 0);
  for (int y = 0; y < 3; ++y) {
    // Each pixel holds its own x in red and its own y in green, so its position can be read back
    // after reordering.
    for (int x = 0; x < 3; ++x) SetBaseImagePixel(image.get(), x, y, x, y, 9, 0);
  }
  // After the mirror, column 0 holds the old column 2 and the middle column keeps its values.
  ASSERT_EQ(MirrorBaseImage(image.get()), 0);
  int r, g, b, a;
  GetBaseImagePixel(image.get(), 0, 1, &r, &g, &b, &a);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(g, 1);
  GetBaseImagePixel(image.get(), 1, 1, &r, &g, &b, &a);
  EXPECT_EQ(r, 1);
  // Flipping the mirrored image brings the original (2, 2) to (0, 0).
  ASSERT_EQ(FlipBaseImageVertically(image.get()), 0);
  GetBaseImagePixel(image.get(), 0, 0, &r, &g, &b, &a);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(g, 2);

  // A zeroed image with no pixels is refused. A copy whose kind is changed to DXT1 is refused by
  // both operations.
  BASEIMAGE empty{};
  SetPixelFormatARGB8(&empty.format);
  EXPECT_EQ(MirrorBaseImage(&empty), -1);
  BASEIMAGE compressed = *image.get();
  compressed.format.kind = PIXEL_KIND_DXT1;
  EXPECT_EQ(FlipBaseImageVertically(&compressed), -1);
  EXPECT_EQ(MirrorBaseImage(&compressed), -1);
}

TEST(PremultipliedAlpha, ChannelsTimesAlpha) {
  OwnedImage argb;
  ASSERT_EQ(AllocARGB8BaseImage(1, 1, argb.get()), 0);
  // Alpha 0x80 = 128 scales red 255 to 128 = 0x80 and green 0x40 = 64 to 32 = 0x20, truncating.
  WriteLe32(static_cast<uint8_t*>(argb->pixels), 0x80FF4000);
  ASSERT_EQ(ConvertBaseImageToPremultipliedAlpha(argb.get()), 0);
  EXPECT_EQ(ReadLe32(static_cast<uint8_t*>(argb->pixels)), 0x80802000u);

  OwnedImage rgb;
  ASSERT_EQ(AllocRGB8BaseImage(1, 1, rgb.get()), 0);
  std::memcpy(rgb->pixels, "\x10\x20\x30", 3);
  // An image without alpha is left as it was and keeps its 24 bits.
  ASSERT_EQ(ConvertBaseImageToPremultipliedAlpha(rgb.get()), 0);
  EXPECT_EQ(std::memcmp(rgb->pixels, "\x10\x20\x30", 3), 0);
  EXPECT_EQ(rgb->format.colorBits, 24);

  // Another layout with alpha becomes ARGB8.
  PIXELFORMAT a4 = FromMasks(16, 0xf00, 0xf0, 0xf, 0xf000);
  OwnedImage small;
  ASSERT_EQ(AllocBaseImageByFormat(1, 1, &a4, small.get()), 0);
  WriteLe16(static_cast<uint8_t*>(small->pixels), 0x8F00);  // alpha 136, red 255
  // Alpha 8 widens to 136 and red 15 to 255; premultiplied red is 255*136/255 = 136, so the ARGB8
  // result is 0x88880000.
  ASSERT_EQ(ConvertBaseImageToPremultipliedAlpha(small.get()), 0);
  EXPECT_EQ(small->format.colorBits, 32);
  EXPECT_EQ(small->format.alphaMask, 0xff000000u);
  EXPECT_EQ(ReadLe32(static_cast<uint8_t*>(small->pixels)), 0x88880000u);
}

}  // namespace
