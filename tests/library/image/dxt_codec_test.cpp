// DXT blocks: known blocks decode to known pixels, encoding then decoding stays within a tolerance, and whole
// images decode in place with faces and mip levels laid out as the reader stores them.
#include "library/image/base_image_pixel.h"
#include "library/image/dxt_codec.h"
#include "library/core/tracked_memory.h"
#include "library/image/pixel_io.h"
#include "image_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using image_test::OwnedImage;

// Compared whole through the defaulted equality, and printed by the operator below so that a
// failing EXPECT_EQ shows all four channels.
struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// Reads pixel (x, y) from a decoded 4x4 block. The block holds 16 pixels of 4 bytes in rows of
// four, stored as blue, green, red, alpha, so pixel (1, 2) starts at byte 4 * 9 = 36.
Pixel At(const uint8_t out[64], int x, int y) {
  const uint8_t* p = out + 4 * (4 * y + x);
  return Pixel{p[2], p[1], p[0], p[3]};
}

// Builds the 8-byte colour part of a block: two little-endian RGB565 endpoints, then 32 bits that
// hold a 2-bit index for each pixel, with pixel 0 in the lowest bits.
std::vector<uint8_t> ColourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  std::vector<uint8_t> b(8);
  WriteLe16(&b[0], c0);
  WriteLe16(&b[2], c1);
  WriteLe32(&b[4], indices);
  return b;
}

TEST(DxtBlocks, KnownBlocksDecodeToKnownPixels) {
  struct Case {
    const char* name;
    int kind;
    std::vector<uint8_t> block;
    int x, y;
    Pixel expected;
  };
  // Every row uses indices 0, 1, 2, 3 from left to right.
  const uint32_t kColumns = 0xE4E4E4E4;
  // Pure red then pure blue. Because c0 > c1, DXT1 uses the four-colour table, so index 2 is (2 *
  // 255 + 0) / 3 = 170 red and 85 blue, and index 3 is the reverse.
  const std::vector<uint8_t> redBlue = ColourBlock(0xF800, 0x001F, kColumns);
  // Equal endpoints fail c0 > c1, so DXT1 uses its three-colour table, in which index 3 is
  // expected to decode with alpha 0.
  const std::vector<uint8_t> greenGreen = ColourBlock(0x07E0, 0x07E0, kColumns);
  // Explicit alpha: nibble per pixel, pixel 0 = 0xA, pixel 1 = 0x0, pixel 2 = 0xF.
  const std::vector<uint8_t> explicitAlpha = {0x0A, 0x0F, 0, 0, 0, 0, 0, 0};
  // Interpolated alpha 0 and 255 (six-value table); pixel 0 index 6, pixel 1 index 7, pixel 2 index 2.
  const uint64_t alphaBits = 6u | 7u << 3 | 2u << 6;
  // Alpha endpoints 0 then 255. The first is not greater than the second, which selects the
  // six-value table: index 6 means 0, index 7 means 255, and index 2 is (4 * 0 + 255) / 5 = 51.
  std::vector<uint8_t> sixValue = {0, 255};
  // The 48 index bits follow the two endpoints in little-endian order, 3 bits per pixel.
  for (int i = 0; i < 6; ++i) sixValue.push_back(static_cast<uint8_t>(alphaBits >> (8 * i)));
  // Interpolated alpha 255 and 0 (eight-value table): index 2 = (6 * 255) / 7.
  std::vector<uint8_t> eightValue = {255, 0};
  // Pixel 0 takes index 2, which gives 218. Pixel 1 takes index 1, the second endpoint, which is
  // 0.
  for (int i = 0; i < 6; ++i) eightValue.push_back(static_cast<uint8_t>(uint64_t{2u | 1u << 3} >> (8 * i)));
  // Premultiplied: red 5-bit 16 (131) under alpha nibble 8 (136) is 131 * 255 / 136; alpha 0 pixels.
  const std::vector<uint8_t> premulAlpha = {0x08, 0, 0, 0, 0, 0, 0, 0};
  // Both endpoints hold 5-bit red 16 with green and blue 0, and every index is 0, so each pixel
  // gets that colour.
  const std::vector<uint8_t> darkRed = ColourBlock(16 << 11, 16 << 11, 0);

  // Each case picks one pixel of one block and gives its red, green, blue and alpha after
  // decoding. In the DXT4 case with alpha 51 the division gives 131 * 255 / 51 = 655, and the
  // expected 255 shows that the result is clamped.
  const Case cases[] = {
      {"DXT1 four colours 0", PIXEL_KIND_DXT1, redBlue, 0, 0, {255, 0, 0, 255}},
      {"DXT1 four colours 1", PIXEL_KIND_DXT1, redBlue, 1, 2, {0, 0, 255, 255}},
      {"DXT1 four colours 2", PIXEL_KIND_DXT1, redBlue, 2, 1, {170, 0, 85, 255}},
      {"DXT1 four colours 3", PIXEL_KIND_DXT1, redBlue, 3, 3, {85, 0, 170, 255}},
      {"DXT1 equal ends, colour 2", PIXEL_KIND_DXT1, greenGreen, 2, 0, {0, 255, 0, 255}},
      {"DXT1 equal ends, colour 3 is colour 2 transparent", PIXEL_KIND_DXT1, greenGreen, 3, 0, {0, 255, 0, 0}},
      {"DXT3 nibble A", PIXEL_KIND_DXT3, image_test::Concat(explicitAlpha, redBlue), 0, 0, {255, 0, 0, 170}},
      {"DXT3 nibble 0", PIXEL_KIND_DXT3, image_test::Concat(explicitAlpha, redBlue), 1, 0, {0, 0, 255, 0}},
      {"DXT3 nibble F", PIXEL_KIND_DXT3, image_test::Concat(explicitAlpha, redBlue), 2, 0, {170, 0, 85, 255}},
      {"DXT3 four colours even when c0 < c1", PIXEL_KIND_DXT3,
       image_test::Concat(explicitAlpha, ColourBlock(0x001F, 0xF800, kColumns)), 3, 1, {170, 0, 85, 0}},
      {"DXT5 six-value index 6", PIXEL_KIND_DXT5, image_test::Concat(sixValue, redBlue), 0, 0, {255, 0, 0, 0}},
      {"DXT5 six-value index 7", PIXEL_KIND_DXT5, image_test::Concat(sixValue, redBlue), 1, 0, {0, 0, 255, 255}},
      {"DXT5 six-value index 2", PIXEL_KIND_DXT5, image_test::Concat(sixValue, redBlue), 2, 0, {170, 0, 85, 51}},
      {"DXT5 eight-value index 2", PIXEL_KIND_DXT5, image_test::Concat(eightValue, redBlue), 0, 0,
       {255, 0, 0, 218}},
      {"DXT5 eight-value index 1", PIXEL_KIND_DXT5, image_test::Concat(eightValue, redBlue), 1, 0, {0, 0, 255, 0}},
      {"DXT2 colours divided by alpha", PIXEL_KIND_DXT2, image_test::Concat(premulAlpha, darkRed), 0, 0,
       {245, 0, 0, 136}},
      {"DXT2 alpha 0 gives colour 0", PIXEL_KIND_DXT2, image_test::Concat(premulAlpha, darkRed), 1, 0,
       {0, 0, 0, 0}},
      {"DXT4 alpha 0 keeps the colour", PIXEL_KIND_DXT4, image_test::Concat(sixValue, darkRed), 0, 0,
       {131, 0, 0, 0}},
      {"DXT4 colours divided by alpha", PIXEL_KIND_DXT4, image_test::Concat(sixValue, darkRed), 2, 0,
       {255, 0, 0, 51}},
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT, so the trace adds the case name to any failure.
    SCOPED_TRACE(c.name);
    uint8_t out[64];
    // Fills all 64 bytes of out for the given kind; the test checks only the chosen pixel.
    DecodeDxtBlock(c.kind, c.block.data(), out);
    EXPECT_EQ(At(out, c.x, c.y), c.expected);
  }
}

// A smooth image with an alpha ramp, 13x9 so that the edge blocks are partial.
void MakeTestImage(OwnedImage& image, int minAlpha) {
  // The 13x9 image covers 4 by 3 blocks of 4x4. Alpha climbs from minAlpha at (0, 0) to 255 at
  // (12, 8), where x + y = 20.
  ASSERT_EQ(AllocARGB8BaseImage(13, 9, image.get()), 0);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 13; ++x) {
      // Colour steps of about 6 per pixel: a block spans about 20 levels in each of two directions.
      const int alpha = minAlpha + (255 - minAlpha) * (x + y) / 20;
      // Red stays within 40..112, green within 152..200 and blue within 90..130, so no channel
      // clips.
      SetBaseImagePixel(image.get(), x, y, 40 + x * 6, 200 - y * 6, 90 + x * 2 + y * 2, alpha);
    }
  }
}

// For each kind, the test image is encoded and then decoded again. The worst channel error over
// all pixels that are checked must stay within the case's tolerance.
TEST(DxtBlocks, EncodeThenDecodeStaysClose) {
  struct Case {
    int kind;
    int minAlpha;
    int colourTolerance;
    int alphaTolerance;  // -1: DXT1's one-bit alpha
  };
  // DXT2 and DXT4 keep every alpha at 160 or above, because their decoder divides the colours back
  // by alpha.
  const Case cases[] = {
      {PIXEL_KIND_DXT1, 0, 14, -1}, {PIXEL_KIND_DXT2, 160, 14, 9}, {PIXEL_KIND_DXT3, 0, 14, 9},
      {PIXEL_KIND_DXT4, 160, 14, 6}, {PIXEL_KIND_DXT5, 0, 14, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    OwnedImage source;
    MakeTestImage(source, c.minAlpha);
    OwnedImage compressed;
    // The encoder writes a new image into compressed and leaves source unchanged; source is read
    // again below for the comparison.
    ASSERT_EQ(EncodeBlockCompressedImage(source.get(), c.kind, compressed.get()), 0);
    EXPECT_EQ(compressed->format.kind, c.kind);
    // A compressed image has pitch 0, and its size is counted in whole blocks: 4 x 3 blocks of 8
    // bytes for DXT1 and 16 bytes for the other kinds, so 96 or 192 bytes.
    EXPECT_EQ(compressed->pitch, 0);
    EXPECT_EQ(GetBaseImageDataSize(compressed.get()), 4 * 3 * (c.kind == PIXEL_KIND_DXT1 ? 8 : 16));
    // Decoding replaces the pixels in place. Kind becomes 0 and each row spans whole blocks, 16
    // pixels of 4 bytes, which is why the pitch is 64 and not 13 * 4.
    ASSERT_EQ(DecodeBlockCompressedImage(compressed.get(), 1), 0);
    EXPECT_EQ(compressed->format.kind, 0);
    EXPECT_EQ(compressed->pitch, 16 * 4);
    int worstColour = 0, worstAlpha = 0;
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 13; ++x) {
        int s[4], d[4];
        GetBaseImagePixel(source.get(), x, y, &s[0], &s[1], &s[2], &s[3]);
        GetBaseImagePixel(compressed.get(), x, y, &d[0], &d[1], &d[2], &d[3]);
        // DXT1 keeps one bit of alpha, so source alpha is expected to round at 128. Pixels that
        // come out transparent are left out of the colour check.
        if (c.alphaTolerance < 0) {
          EXPECT_EQ(d[3], s[3] >= 128 ? 255 : 0) << x << "," << y;
          if (s[3] < 128) continue;
        } else {
          worstAlpha = std::max(worstAlpha, std::abs(d[3] - s[3]));
        }
        for (int i = 0; i < 3; ++i) worstColour = std::max(worstColour, std::abs(d[i] - s[i]));
      }
    }
    EXPECT_LE(worstColour, c.colourTolerance);
    // For DXT1 the tolerance is -1, but worstAlpha is never raised, so taking the max with 0 just
    // requires it to stay 0.
    EXPECT_LE(worstAlpha, std::max(c.alphaTolerance, 0));
  }
}

TEST(DxtImages, PartialBlocksDecodeIntoWholeBlocksOfMemory) {
  // 6x6 DXT1: 2x2 blocks of one colour each.
  OwnedImage image;
  SetPixelFormatARGB8(&image->format);
  image->format.kind = PIXEL_KIND_DXT1;
  // A width and height of 6 need 2 x 2 blocks, 4 * 8 = 32 bytes, stored row by row.
  image->format.colorBits = 4;
  image->width = 6;
  image->height = 6;
  image->pixels = TrackedAlloc(32, __FILE__, __LINE__);
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  for (int i = 0; i < 4; ++i) {
    // Equal endpoints and all indices 0 make each block one solid colour: red, green, blue, then
    // white.
    const std::vector<uint8_t> b = ColourBlock(colours[i], colours[i], 0);
    std::memcpy(static_cast<uint8_t*>(image->pixels) + 8 * i, b.data(), 8);
  }
  ASSERT_EQ(DecodeBlockCompressedImage(image.get(), 1), 0);
  EXPECT_EQ(image->width, 6);
  EXPECT_EQ(image->height, 6);
  // Decoded rows cover both blocks, 8 pixels of 4 bytes each, even though the width stays 6.
  EXPECT_EQ(image->pitch, 32);
  // Pixel codes read as alpha, red, green, blue. Pixel (5, 0) lies in block 1, which is green, and
  // pixel (0, 5) lies in block 2, which is blue.
  EXPECT_EQ(GetBaseImagePixelCode(image.get(), 0, 0), 0xFFFF0000u);
  EXPECT_EQ(GetBaseImagePixelCode(image.get(), 5, 0), 0xFF00FF00u);
  EXPECT_EQ(GetBaseImagePixelCode(image.get(), 0, 5), 0xFF0000FFu);
  // Inside the decoded memory, beyond the width: the rest of the last block.
  EXPECT_EQ(GetBaseImagePixelCode(image.get(), 7, 7), 0xFFFFFFFFu);
}

TEST(DxtImages, CubeFacesStartAfterTheLevelsOfTheFacesBefore) {
  // 4x4 DXT1 cube with 3 levels: 3 blocks per face, the top block of face f a colour of its own.
  OwnedImage image;
  SetPixelFormatARGB8(&image->format);
  image->format.kind = PIXEL_KIND_DXT1;
  image->width = 4;
  image->height = 4;
  image->mipCount = 3;
  image->cubeFaceCount = 6;
  // Each face holds levels of 4x4, 2x2 and 1x1, each one block of 8 bytes, so each face takes 24
  // bytes and the image 144 in all.
  ASSERT_EQ(GetBaseImageDataSize(image.get()), 6 * 3 * 8);
  image->pixels = TrackedAllocZero(6 * 3 * 8, __FILE__, __LINE__);
  for (int face = 0; face < 6; ++face) {
    // c0 holds 5-bit red face + 1, c1 is 0 and every index is 0, so the face's top block is that
    // red. The smaller levels stay zero from the zeroed allocation.
    const std::vector<uint8_t> b = ColourBlock(static_cast<uint16_t>((face + 1) << 11), 0, 0);
    // The top block of face f starts after the 3 blocks of each earlier face, at byte 24 * f.
    std::memcpy(static_cast<uint8_t*>(image->pixels) + face * 24, b.data(), 8);
  }
  ASSERT_EQ(DecodeBlockCompressedImage(image.get(), 1), 0);
  EXPECT_EQ(image->mipCount, 3);
  EXPECT_EQ(image->cubeFaceCount, 6);
  for (int face = 0; face < 6; ++face) {
    // The check expects the decoded top level of face f to begin 4 * f rows into the pixels; byte
    // 2 of a pixel is red.
    const uint8_t* p = static_cast<const uint8_t*>(image->pixels) + face * 4 * image->pitch;
    // 5-bit red expands as v * 255 / 31, so face 0 expects 8 and face 5 expects 1530 / 31 = 49.
    EXPECT_EQ(p[2], (face + 1) * 255 / 31) << "face " << face;
  }
}

TEST(DxtImages, PlainAndBc7) {
  OwnedImage plain;
  ASSERT_EQ(AllocARGB8BaseImage(2, 2, plain.get()), 0);
  void* before = plain->pixels;
  // An image that is not block-compressed decodes with success and keeps its pixel buffer.
  EXPECT_EQ(DecodeBlockCompressedImage(plain.get(), 1), 0);
  EXPECT_EQ(plain->pixels, before);

  BASEIMAGE bc7{};
  bc7.format.kind = PIXEL_KIND_BC7;
  bc7.width = 4;
  bc7.height = 4;
  uint8_t block[16] = {};
  bc7.pixels = block;
  // BC7 is not decoded: the call fails and the image still points at the stack array.
  EXPECT_EQ(DecodeBlockCompressedImage(&bc7, 0), -1);
  EXPECT_EQ(bc7.pixels, block);
  int v;
  // Reading a pixel from the BC7 image fails too, and so does encoding to BC7 below.
  EXPECT_EQ(GetBaseImagePixel(&bc7, 0, 0, &v, &v, &v, &v), -1);
  OwnedImage none;
  EXPECT_EQ(EncodeBlockCompressedImage(plain.get(), PIXEL_KIND_BC7, none.get()), -1);
}

TEST(DxtImages, PixelReadsDecodeFirst) {
  OwnedImage source;
  ASSERT_EQ(AllocRGB8BaseImage(4, 4, source.get()), 0);
  FillBaseImageRect(source.get(), 0, 0, 4, 4, 255, 0, 0, 255);
  OwnedImage compressed;
  ASSERT_EQ(EncodeBlockCompressedImage(source.get(), PIXEL_KIND_DXT1, compressed.get()), 0);
  int r, g, b, a;
  ASSERT_EQ(GetBaseImagePixel(compressed.get(), 3, 3, &r, &g, &b, &a), 0);
  // Reading a pixel decodes the compressed image first, which is why kind is now 0. The exact 255
  // relies on pure red being exact in RGB565.
  EXPECT_EQ(compressed->format.kind, 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(a, 255);
}

}  // namespace
