// Copies between base images, clearing and halving, and the premultiplied-alpha conversion built on the copy.
#include "library/image/base_image_copy.h"
#include "library/image/base_image_pixel.h"
#include "library/image/pixel_io.h"
#include "image_test_support.h"

#include <gtest/gtest.h>

namespace {

using image_test::OwnedImage;

// Reads the pixel at (x, y) as a little-endian 32-bit value, stepping rows by the image's pitch
// and columns by 4 bytes, so it only fits 4-byte formats.
uint32_t Pixel32(const BASEIMAGE* image, int x, int y) {
  return ReadLe32(static_cast<const uint8_t*>(image->pixels) + y * image->pitch + 4 * x);
}

TEST(CopyBaseImageRect, ClipsNegativeCoordinatesAndBothImages) {
  OwnedImage source, dest;
  ASSERT_EQ(AllocARGB8BaseImage(4, 4, source.get()), 0);
  ASSERT_EQ(AllocARGB8BaseImage(3, 3, dest.get()), 0);
  for (int y = 0; y < 4; ++y) {
    // Each source pixel holds y * 16 + x, so a copied value names where it came from: 0x22 is
    // source (2, 2).
    for (int x = 0; x < 4; ++x) WriteLe32(static_cast<uint8_t*>(source->pixels) + y * source->pitch + 4 * x, y * 16 + x);
  }
  struct Case {
    const char* name;
    int sx, sy, w, h, dx, dy;
    int expectAt00;  // the value expected at dest (dx', dy') after clipping, -1: untouched
    int atX, atY;
  } cases[] = {
      {"negative source x moves the destination", -1, 0, 3, 1, 0, 0, 0x00, 1, 0},
      {"negative destination x moves the source", 0, 0, 3, 1, -2, 0, 0x02, 0, 0},
      {"cut to the destination", 2, 2, 4, 4, 1, 1, 0x22, 1, 1},
      {"nothing left", 0, 0, 2, 2, 3, 0, -1, 0, 0},
  };
  // Worked cases: sx -1, width 3 becomes sx 0, width 2 at dx 1, so dest (1, 0) gets 0x00; dx -2
  // starts the source at x 2, giving 0x02 at dest (0, 0); a 4 x 4 copy from (2, 2) to (1, 1) is
  // cut to the 3 x 3 destination.
  for (const Case& c : cases) {
    for (int y = 0; y < 3; ++y) {
      // The marker is rewritten before every case, so any pixel a case leaves alone still reads
      // 0xdeadbeef.
      for (int x = 0; x < 3; ++x) WriteLe32(static_cast<uint8_t*>(dest->pixels) + y * dest->pitch + 4 * x, 0xdeadbeef);
    }
    // Even the case that copies nothing (dx 3 equals the destination's width) returns 0, not -1.
    EXPECT_EQ(CopyBaseImageRect(c.sx, c.sy, c.w, c.h, c.dx, c.dy, source.get(), dest.get()), 0) << c.name;
    const uint32_t expected = c.expectAt00 < 0 ? 0xdeadbeef : uint32_t(c.expectAt00);
    EXPECT_EQ(Pixel32(dest.get(), c.atX, c.atY), expected) << c.name;
  }
  // After the last case nothing was copied, so the far corner keeps the marker.
  EXPECT_EQ(Pixel32(dest.get(), 2, 2), 0xdeadbeefu);
}

TEST(CopyBaseImageRect, ConvertsAndReportsARefusedPair) {
  OwnedImage source, dest;
  ASSERT_EQ(AllocRGB8BaseImage(2, 1, source.get()), 0);
  ASSERT_EQ(AllocXRGB8BaseImage(2, 1, dest.get()), 0);
  uint8_t* s = static_cast<uint8_t*>(source->pixels);
  WritePixelValue(s, 3, 0x102030);
  WritePixelValue(s + 3, 3, 0xa0b0c0);
  // The 3-byte source has no alpha, and the 4-byte destination's top byte comes out 0xff.
  ASSERT_EQ(CopyBaseImage(0, 0, source.get(), dest.get()), 0);
  EXPECT_EQ(Pixel32(dest.get(), 0, 0), 0xff102030u);
  EXPECT_EQ(Pixel32(dest.get(), 1, 0), 0xffa0b0c0u);
  // Only 8-bit pixels pack into a 4-bit image: the refusal is reported, not hidden behind a 0.
  OwnedImage nibbles;
  PIXELFORMAT four;
  SetPixelFormatFromMasks(&four, 4, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(AllocBaseImageByFormat(2, 1, &four, nibbles.get()), 0);
  EXPECT_EQ(CopyBaseImage(0, 0, source.get(), nibbles.get()), -1);
}

TEST(ClearBaseImageRect, ClipsAndRefuses) {
  OwnedImage image;
  ASSERT_EQ(AllocARGB8BaseImage(5, 2, image.get()), 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x) WriteLe32(static_cast<uint8_t*>(image->pixels) + y * image->pitch + 4 * x, 0xffffffff);
  }
  // A rect from x -10 of width 20 is clipped to the whole first row; the second row stays
  // untouched.
  EXPECT_EQ(ClearBaseImageRect(image.get(), -10, 0, 20, 1), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel32(image.get(), x, 0), 0u);
  EXPECT_EQ(Pixel32(image.get(), 0, 1), 0xffffffffu);
  struct Refusal {
    int x, y, w, h;
  } refusals[] = {{5, 0, 1, 1}, {0, 2, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, -1}};
  // Refused: a start at the width or height, a zero width, a negative height.
  for (const Refusal& r : refusals) EXPECT_EQ(ClearBaseImageRect(image.get(), r.x, r.y, r.w, r.h), -1);
}

TEST(ShrinkImageHalf, AveragesFieldsAndRefusesOddSides) {
  PIXELFORMAT argb8;
  SetPixelFormatARGB8(&argb8);
  const uint32_t src[2][2] = {{0xff000000, 0x01020304}, {0x00ff0000, 0x00000003}};
  uint32_t out[2] = {0, 0};
  ASSERT_EQ(ShrinkImageHalf(&argb8, out, 8, src, 8, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(out[0], 0x40400001u);  // alpha (255+1)/4, red (2+255)/4, green 3/4, blue (4+3)/4
  const uint32_t column[4][1] = {{0x00000002}, {0x00000004}, {0x000000ff}, {0x00000001}};
  uint32_t pair[2] = {0, 0};
  // A side of 1 is kept and only the other halved: (2 + 4) / 2 = 3 and (255 + 1) / 2 = 0x80,
  // truncated.
  ASSERT_EQ(ShrinkImageHalf(&argb8, pair, 4, column, 4, 0, 0, 0, 0, 1, 4), 0);
  EXPECT_EQ(pair[0], 3u);
  EXPECT_EQ(pair[1], 0x80u);
  // A width of 3 is refused, and so is a 3-byte format even at even sides.
  EXPECT_EQ(ShrinkImageHalf(&argb8, out, 8, src, 8, 0, 0, 0, 0, 3, 2), -1);
  PIXELFORMAT rgb8;
  SetPixelFormatRGB8(&rgb8);
  EXPECT_EQ(ShrinkImageHalf(&rgb8, out, 8, src, 8, 0, 0, 0, 0, 2, 2), -1);
  // X1R5G5B5: the unused bit comes out 0.
  PIXELFORMAT x555;
  SetPixelFormatX1R5G5B5(&x555);
  const uint16_t words[2] = {0xffff, 0xffff};
  uint16_t half = 0;
  ASSERT_EQ(ShrinkImageHalf(&x555, &half, 2, words, 4, 0, 0, 0, 0, 2, 1), 0);
  EXPECT_EQ(half, 0x7fff);
}

TEST(ConvertBaseImageToPremultipliedAlpha, ConvertsThroughTheCopyAndTheTable) {
  OwnedImage image;
  PIXELFORMAT a4;
  SetPixelFormatFromMasks(&a4, 16, 0x0f00, 0x00f0, 0x000f, 0xf000, 0, 0, 0);
  ASSERT_EQ(AllocBaseImageByFormat(1, 1, &a4, image.get()), 0);
  WriteLe16(static_cast<uint8_t*>(image->pixels), 0x8f84);  // alpha 8, red 15, green 8, blue 4
  // Worked: red 0xff * 0x88 / 255 stays 0x88, green 0x88 * 0x88 / 255 = 72 (0x48), blue 0x44 *
  // 0x88 / 255 = 36 (0x24), alpha 0x88.
  ASSERT_EQ(ConvertBaseImageToPremultipliedAlpha(image.get()), 0);
  // The conversion leaves a 32-bit image, which is why Pixel32 can read the result.
  EXPECT_EQ(image->format.colorBits, 32);
  // 4-bit fields scale to 8 bits (0x88, 0xff, 0x88, 0x44), then colour * alpha / 255.
  EXPECT_EQ(Pixel32(image.get(), 0, 0), 0x88884824u);
}

}  // namespace
