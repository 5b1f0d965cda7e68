// Circles and fills drawn straight into base images.
#include "library/image/base_image_pixel.h"
#include "library/image/base_image_shape.h"
#include "image_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using image_test::OwnedImage;

// A zeroed one-byte image whose palette is black except white at entry 1.
void MakeBrushImage(OwnedImage& image, int size) {
  ASSERT_EQ(AllocPAL8BaseImage(size, size, image.get(), 0), 0);
  std::memset(image->format.palette, 0, sizeof(image->format.palette));
  // Entry 1 is the only non-black one, so drawing in white selects index 1 and the picture shows
  // '#' for it.
  image->format.palette[1] = PALETTE_ENTRY{255, 255, 255, 0};
  std::memset(image->pixels, 0, size_t(image->pitch) * size);
}

// Renders the image as text, '#' for any non-zero index and '.' for zero, one line per row, so
// shapes compare as strings.
std::string Picture(const BASEIMAGE* image) {
  std::string s;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      s += static_cast<const uint8_t*>(image->pixels)[y * image->pitch + x] ? '#' : '.';
    }
    s += '\n';
  }
  return s;
}

TEST(CircleShape, RadiusZeroIsOnePixel) {
  for (int fill : {0, 1}) {
    OwnedImage image;
    MakeBrushImage(image, 3);
    // A zero radius draws the centre pixel alone, with or without fill.
    ASSERT_EQ(DrawCircleToBaseImage(image.get(), 1, 1, 0, 255, 255, 255, 255, fill), 0);
    EXPECT_EQ(Picture(image.get()), "...\n.#.\n...\n") << "fill " << fill;
  }
}

TEST(CircleShape, FilledDiscIsTheFontEdgeBrush) {
  OwnedImage image;
  MakeBrushImage(image, 7);
  ASSERT_EQ(DrawCircleToBaseImage(image.get(), 3, 3, 3, 255, 255, 255, 255, 1), 0);
  EXPECT_EQ(Picture(image.get()),
            "..###..\n"
            ".#####.\n"
            "#######\n"
            "#######\n"
            "#######\n"
            ".#####.\n"
            "..###..\n");
  // The centre byte holds index 1, the entry nearest the white drawing colour.
  EXPECT_EQ(static_cast<uint8_t*>(image->pixels)[3 * image->pitch + 3], 1) << "the nearest palette entry";
}

TEST(CircleShape, OutlineAndClipping) {
  OwnedImage image;
  MakeBrushImage(image, 7);
  ASSERT_EQ(DrawCircleToBaseImage(image.get(), 3, 3, 3, 255, 255, 255, 255, 0), 0);
  EXPECT_EQ(Picture(image.get()),
            "..###..\n"
            ".#...#.\n"
            "#.....#\n"
            "#.....#\n"
            "#.....#\n"
            ".#...#.\n"
            "..###..\n");

  // Centre row outside the image: the rows inside are still filled.
  OwnedImage clipped;
  MakeBrushImage(clipped, 5);
  // The centre sits two rows above the image. Row 0 is 2 rows from the centre and row 1 is 3, the
  // radius, which is why row 1 is narrower.
  ASSERT_EQ(DrawCircleToBaseImage(clipped.get(), 2, -2, 3, 255, 255, 255, 255, 1), 0);
  EXPECT_EQ(Picture(clipped.get()),
            "#####\n"
            ".###.\n"
            ".....\n"
            ".....\n"
            ".....\n");
  // Far outside and huge: nothing written, nothing overrun.
  ASSERT_EQ(DrawCircleToBaseImage(clipped.get(), -100000, 2, 1000, 255, 255, 255, 255, 1), 0);
  ASSERT_EQ(DrawCircleToBaseImage(clipped.get(), 2000000000, 2000000000, 3, 255, 255, 255, 255, 0), 0);
  // substr(12) skips the first two rows (6 characters each) and checks that the rows below stayed
  // blank after both calls.
  EXPECT_EQ(Picture(clipped.get()).substr(12), ".....\n.....\n.....\n");
}

TEST(FillShape, OneBytePixelsTakeRedItself) {
  OwnedImage image;
  MakeBrushImage(image, 3);
  // A one-byte pixel stores the red argument directly as its index.
  ASSERT_EQ(FillBaseImage(image.get(), 7, 255, 255, 255), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(static_cast<uint8_t*>(image->pixels)[y * image->pitch + x], 7);
  }

  OwnedImage rgb;
  ASSERT_EQ(AllocRGB8BaseImage(2, 2, rgb.get()), 0);
  ASSERT_EQ(FillBaseImage(rgb.get(), 1, 2, 3, 0), 0);
  // The last pixel, (1, 1), starts at pitch + 3. Its bytes run blue, green, red, so byte 0 holds 3
  // and byte 2 holds 1.
  const uint8_t* last = static_cast<uint8_t*>(rgb->pixels) + rgb->pitch + 3;
  EXPECT_EQ(last[0], 3);
  EXPECT_EQ(last[2], 1);
}

TEST(FillShape, EightBytePixelsAreLeftAlone) {
  PIXELFORMAT f;
  // Four 16-bit float channels make 8-byte pixels.
  SetPixelFormatFromMasks(&f, 0, 0, 0, 0, 0, 4, 16, 1);
  OwnedImage image;
  ASSERT_EQ(AllocBaseImageByFormat(3, 3, &f, image.get()), 0);
  std::memset(image->pixels, 0x5A, size_t(image->pitch) * 3);
  EXPECT_EQ(FillBaseImage(image.get(), 1, 2, 3, 4), 0);
  EXPECT_EQ(DrawCircleToBaseImage(image.get(), 1, 1, 1, 1, 2, 3, 4, 1), 0);
  EXPECT_EQ(DrawCircleToBaseImage(image.get(), 1, 1, 1, 1, 2, 3, 4, 0), 0);
  // Both calls report success, but every byte keeps the 0x5A fill, so neither writes 8-byte
  // pixels.
  for (int i = 0; i < image->pitch * 3; ++i) ASSERT_EQ(static_cast<uint8_t*>(image->pixels)[i], 0x5A);
}

}  // namespace
