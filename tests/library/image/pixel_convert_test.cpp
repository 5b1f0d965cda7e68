// The conversion blit: the documented results of its paths, and a property check over every pair of formats that
// the fast loops equal their pixel-by-pixel form and stay within the widened low bits of the general rule.
#include "library/image/color_code.h"
#include "library/image/pixel_convert.h"
#include "library/image/pixel_convert_paths.h"
#include "library/image/pixel_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

PIXELFORMAT Masks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  PIXELFORMAT f;
  SetPixelFormatFromMasks(&f, bits, r, g, b, a, 0, 0, 0);
  return f;
}

PIXELFORMAT Channels(int count, int bits, int isFloat) {
  PIXELFORMAT f;
  SetPixelFormatFromMasks(&f, 0, 0, 0, 0, 0, count, bits, isFloat);
  return f;
}

// Returns a format filled in by one of the preset setters, starting from a zeroed value; the
// setter's return code is ignored.
PIXELFORMAT Ready(int (*set)(PIXELFORMAT*)) {
  PIXELFORMAT f{};
  set(&f);
  return f;
}

// Builds an 8-bit palette format whose 256 entries come from a generator seeded with seed, so each
// run sees the same palette. The fourth byte of an entry is random only when alpha is set, else 0.
PIXELFORMAT Palette(bool alpha, uint32_t seed) {
  PIXELFORMAT f{};
  SetPixelFormatPAL8(&f, alpha ? 1 : 0);
  std::mt19937 rng(seed);
  for (auto& e : f.palette) {
    const uint32_t v = rng();
    e = PALETTE_ENTRY{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), alpha ? uint8_t(v >> 24) : uint8_t(0)};
  }
  return f;
}

struct NamedFormat {
  std::string name;
  PIXELFORMAT format;
};

// Twenty-four formats: several byte orders, 16-bit packings with and without alpha or with a low
// unused bit, two palettes, unsigned and float channel formats, and one format whose four masks
// are the same 16 bits.
std::vector<NamedFormat> AllFormats() {
  return {
      {"ARGB8", Ready(SetPixelFormatARGB8)},
      {"XRGB8", Ready(SetPixelFormatXRGB8)},
      {"ABGR8", Ready(SetPixelFormatABGR8)},
      {"XBGR8", Masks(32, 0xff, 0xff00, 0xff0000, 0)},
      {"RGB8", Ready(SetPixelFormatRGB8)},
      {"BGR8", Ready(SetPixelFormatBGR8)},
      {"R5G6B5", Ready(SetPixelFormatR5G6B5)},
      {"X1R5G5B5", Ready(SetPixelFormatX1R5G5B5)},
      {"A1R5G5B5", Masks(16, 0x7c00, 0x03e0, 0x001f, 0x8000)},
      {"A4R4G4B4", Masks(16, 0x0f00, 0x00f0, 0x000f, 0xf000)},
      {"R5G5B5X1", Masks(16, 0xf800, 0x07c0, 0x003e, 0)},
      {"R5G5B5A1", Masks(16, 0xf800, 0x07c0, 0x003e, 0x0001)},
      {"R5G6B5A8", Masks(32, 0xf800, 0x07e0, 0x001f, 0x00ff0000)},
      {"PAL8", Palette(false, 1)},
      {"PAL8A", Palette(true, 2)},
      {"CH8x1", Channels(1, 8, 0)},
      {"CH8x2", Channels(2, 8, 0)},
      {"CH8x4", Channels(4, 8, 0)},
      {"U16x4", Channels(4, 16, 0)},
      {"U16x1", Channels(1, 16, 0)},
      {"F16x4", Channels(4, 16, 1)},
      {"F32x4", Channels(4, 32, 1)},
      {"F32x1", Channels(1, 32, 1)},
      {"SINGLE16", Masks(16, 0xffff, 0xffff, 0xffff, 0xffff)},
  };
}

// An image in plain memory of exactly its size, so that AddressSanitizer sees any write past it.
struct Buffer {
  int width, height, pitch;
  std::vector<uint8_t> bytes;
  // The pitch is the width times the pixel size, with no padding. Every byte is random, so bytes
  // left untouched or written differently by two runs show up as differences.
  Buffer(int w, int h, int bytesPerPixel, std::mt19937* rng) : width(w), height(h), pitch(w * bytesPerPixel) {
    bytes.resize(size_t(pitch) * h);
    for (auto& b : bytes) b = uint8_t((*rng)());
  }
};

// Each integer member is passed as the blit argument of the same meaning; alphaImage adds a
// separate 8-bit grey alpha image.
struct Options {
  const char* name;
  int mirror, keyToAlpha, dither, dropColor, alphaFromRed, skipKey, remap;
  bool alphaImage;
};

// Each of these ten sets runs on every ordered pair of formats: 24*24*10 = 5760 conversions.
const Options kOptionSets[] = {
    {"none", 0, 0, 0, 0, 0, 0, 0, false},
    {"key-to-alpha", 0, 1, 0, 0, 0, 0, 0, false},
    {"key-to-alpha mirrored", 1, 1, 0, 0, 0, 0, 0, false},
    {"mirror", 1, 0, 0, 0, 0, 0, 0, false},
    {"ordered dither", 0, 0, 1, 0, 0, 0, 0, false},
    {"running dither", 0, 0, 2, 0, 0, 0, 0, false},
    {"alpha image", 0, 0, 0, 0, 0, 0, 0, true},
    {"single channel", 0, 0, 0, 1, 1, 0, 0, false},
    {"skip key", 0, 0, 0, 0, 0, 1, 0, false},
    {"palette remap", 0, 0, 0, 0, 0, 0, 1, false},
};

struct Outcome {
  int result;
  ConvertPath path;
  std::vector<uint8_t> dest;
};

// Masks the value, then shifts it down, giving the raw field in units of its own width.
uint32_t FieldOf(uint32_t v, uint32_t mask, int shift) { return (v & mask) >> shift; }

// Fast loops against their pixel-by-pixel form, for every pair of formats and every option set, on random
// images with odd sizes and offsets. Fast pairs without options are also held against the general rule: each
// channel agrees but for the low bits that a widening shift leaves 0 where the general rule scales.
TEST(ConvertPixelFormatBlt, FastPathsEqualTheirPerPixelFormOnEveryPair) {
  const std::vector<NamedFormat> formats = AllFormats();
  std::mt19937 rng(20261212);
  int fastPairs = 0;
  for (const NamedFormat& source : formats) {
    for (const NamedFormat& dest : formats) {
      for (const Options& o : kOptionSets) {
        SCOPED_TRACE(source.name + " -> " + dest.name + " with " + o.name);
        // The source is 7 to 15 pixels wide and 3 to 6 high. The rectangle starts at column 0 to 2
        // and row 0 to 1, and ends at the last column or one before it.
        const int sw = 7 + int(rng() % 9), sh = 3 + int(rng() % 4);
        Buffer src(sw, sh, source.format.bytesPerPixel, &rng);
        Buffer alpha(sw, sh, 1, &rng);
        PIXELFORMAT alphaFormat = Ready(SetPixelFormatGray);
        const RECT rect{LONG(rng() % 3), LONG(rng() % 2), LONG(sw - rng() % 2), LONG(sh)};
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        // The destination x is 0, 2 or 4. The buffer is one pixel wider than the rectangle needs,
        // so a write past the rectangle lands in bytes the comparison still covers.
        const int destX = int(rng() % 3) * 2, destY = int(rng() % 2);
        Buffer start(destX + w + 1, destY + h, dest.format.bytesPerPixel, &rng);
        // A key that occurs: the first source pixel's colour.
        uint32_t key = ReadPixelValue(src.bytes.data(), source.format.bytesPerPixel);
        // For a palette source the key is the first entry's colour, not the index.
        if (o.keyToAlpha && source.format.bytesPerPixel == 1) key = PaletteEntryValue(source.format, src.bytes[0]);
        // For a 16-bit source with key-to-alpha, the key is rebuilt as 0xRRGGBB from the unpacked
        // components, the form in which the documented cases below give their keys.
        if (o.keyToAlpha && source.format.colorBits == 16) {
          int r, g, b;
          UnpackColorByFormat(&source.format, key, &r, &g, &b, nullptr);
          key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
        // Every run starts from its own copy of the same random destination, so identical results
        // mean identical writes, including bytes a path must leave alone.
        auto convert = [&](ConvertPathMode mode) {
          Outcome run{0, ConvertPath::Refused, start.bytes};
          run.result = ConvertPixelFormatBltWithMode(
              mode, &run.path, run.dest.data(), start.pitch, &dest.format, src.bytes.data(), src.pitch,
              &source.format, o.alphaImage ? alpha.bytes.data() : nullptr, o.alphaImage ? alpha.pitch : 0,
              o.alphaImage ? &alphaFormat : nullptr, destX, destY, &rect, o.mirror, o.keyToAlpha, key, o.dither,
              o.dropColor, o.alphaFromRed, o.skipKey, o.remap);
          return run;
        };
        const Outcome fast = convert(ConvertPathMode::Fast);
        const Outcome perPixel = convert(ConvertPathMode::PerPixel);
        // Both modes must choose the same path, return the same value and leave identical bytes.
        ASSERT_EQ(fast.path, perPixel.path);
        ASSERT_EQ(fast.result, perPixel.result);
        ASSERT_EQ(fast.dest, perPixel.dest);
        if (fast.path == ConvertPath::Fast) ++fastPairs;

        const bool packedPair = IsPackedLayout(source.format) && IsPackedLayout(dest.format);
        // Only fast conversions between packed layouts with no options are held against the
        // general rule.
        if (fast.path != ConvertPath::Fast || std::string(o.name) != "none" || !packedPair) continue;
        const Outcome general = convert(ConvertPathMode::GeneralOnly);
        ASSERT_EQ(general.path, ConvertPath::General);
        const PIXELFORMAT& d = dest.format;
        const PIXELFORMAT& s = source.format;
        // A palette source counts as 8 bits in every channel.
        const bool palette = s.bytesPerPixel == 1;
        const uint32_t masks[4] = {d.redMask, d.greenMask, d.blueMask, d.alphaMask};
        const int shifts[4] = {d.redShift, d.greenShift, d.blueShift, d.alphaShift};
        const int widths[4] = {d.redWidth, d.greenWidth, d.blueWidth, d.alphaWidth};
        const int sourceWidths[4] = {palette ? 8 : s.redWidth, palette ? 8 : s.greenWidth, palette ? 8 : s.blueWidth,
                                     palette ? 8 : s.alphaWidth};
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            const size_t at = size_t(destY + y) * start.pitch + size_t(destX + x) * d.bytesPerPixel;
            const uint32_t a = ReadPixelValue(&fast.dest[at], d.bytesPerPixel);
            const uint32_t b = ReadPixelValue(&general.dest[at], d.bytesPerPixel);
            for (int c = 0; c < 4; ++c) {
              // Fields the destination lacks are skipped.
              if (widths[c] == 0) continue;
              // Alpha the source lacks is full on both roads; colour fields agree above the widened bits.
              const int added = c == 3 && sourceWidths[3] == 0 ? 0 : widths[c] - sourceWidths[c];
              // The tolerance is 2 to the power of the bits gained. R5G6B5 red gains 3 bits into
              // XRGB8: the shift gives 0xf8 and the general rule 0xff, a difference of 7, under 8.
              // A field that gains nothing, or alpha the source lacks, must match exactly.
              const int64_t tolerance = added > 0 ? int64_t{1} << added : 1;
              const int64_t diff = int64_t(FieldOf(a, masks[c], shifts[c])) - int64_t(FieldOf(b, masks[c], shifts[c]));
              ASSERT_LT(diff < 0 ? -diff : diff, tolerance) << "channel " << c << " at " << x << "," << y;
            }
          }
        }
      }
    }
  }
  // The formats above meet every row of both fast tables, most of them under several option sets.
  EXPECT_GE(fastPairs, 150);
}

// --- Edge cases ------------------------------------------------------------------------------------------------

struct PixelCase {
  // Each case holds one source pixel and the conversion to run, with its key, the expected
  // destination value and the expected path.
  const char* name;
  PIXELFORMAT source;
  uint32_t sourceValue;
  PIXELFORMAT dest;
  int keyToAlpha;
  uint32_t key;
  uint32_t expected;
  ConvertPath path;
};

// Converts one pixel in Fast mode through zeroed 4-byte buffers. The return value is ignored, and
// the result is read back with the destination's pixel size.
uint32_t ConvertOne(const PixelCase& c, ConvertPath* path) {
  uint8_t src[4] = {};
  uint8_t dst[4] = {};
  WritePixelValue(src, c.source.bytesPerPixel, c.sourceValue);
  const RECT rect{0, 0, 1, 1};
  ConvertPixelFormatBltWithMode(ConvertPathMode::Fast, path, dst, 4, &c.dest, src, 4, &c.source, nullptr, 0,
                                nullptr, 0, 0, &rect, 0, c.keyToAlpha, c.key, 0, 0, 0, 0, 0);
  return ReadPixelValue(dst, c.dest.bytesPerPixel);
}

TEST(ConvertPixelFormatBlt, DocumentedSinglePixelResults) {
  const PIXELFORMAT argb8 = Ready(SetPixelFormatARGB8), xrgb8 = Ready(SetPixelFormatXRGB8);
  const PIXELFORMAT rgb8 = Ready(SetPixelFormatRGB8), r565 = Ready(SetPixelFormatR5G6B5);
  const PIXELFORMAT x555 = Ready(SetPixelFormatX1R5G5B5);
  // R5G6B5 white reaches ARGB8 by the general rule, which scales every field to 0xff, but XRGB8 by
  // the fast shift, which leaves 0xf8, 0xfc, 0xf8 and a zero top byte. Keying against 0xffffff
  // clears only the alpha.
  const PixelCase cases[] = {
      {"R5G6B5 white into ARGB8 scales", r565, 0xffff, argb8, 0, 0, 0xffffffff, ConvertPath::General},
      {"R5G6B5 white into XRGB8 shifts", r565, 0xffff, xrgb8, 0, 0, 0x00f8fcf8, ConvertPath::Fast},
      {"X1R5G5B5 white into ARGB8 shifts", x555, 0x7fff, argb8, 0, 0, 0xfff8f8f8, ConvertPath::Fast},
      {"R5G6B5 white keyed, not the key", r565, 0xffff, argb8, 1, 0x000000, 0xfff8fcf8, ConvertPath::Fast},
      {"R5G6B5 white keyed, the key", r565, 0xffff, argb8, 1, 0xffffff, 0x00f8fcf8, ConvertPath::Fast},
      {"RGB8 into ARGB8 gets top byte 0xff", rgb8, 0x123456, argb8, 0, 0, 0xff123456, ConvertPath::Fast},
      {"RGB8 into XRGB8 gets top byte 0xff", rgb8, 0x123456, xrgb8, 0, 0, 0xff123456, ConvertPath::Fast},
      {"ARGB8 into XRGB8 keeps the alpha", argb8, 0x80123456, xrgb8, 0, 0, 0x80123456, ConvertPath::Fast},
      {"R5G6B5 white into RGB8", r565, 0xffff, rgb8, 0, 0, 0xf8fcf8, ConvertPath::Fast},
      {"XRGB8 keyed into ARGB8: the key", xrgb8, 0x00102030, argb8, 1, 0x102030, 0x00102030,
       ConvertPath::FastKeySameLayout},
      {"XRGB8 keyed into ARGB8: not the key", xrgb8, 0x00102031, argb8, 1, 0x102030, 0xff102031,
       ConvertPath::FastKeySameLayout},
      // Equal colour layouts of 16 bits: the source's clear unused bit must not hide the key.
      {"X1R5G5B5 keyed into A1R5G5B5: the key", x555, 0x7fff, Masks(16, 0x7c00, 0x3e0, 0x1f, 0x8000), 1, 0xffffff,
       0x7fff, ConvertPath::FastKeySameLayout},
  };
  for (const PixelCase& c : cases) {
    ConvertPath path;
    EXPECT_EQ(ConvertOne(c, &path), c.expected) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
}

// Unlike reading a float pixel, the blit clamps: 1.5 gives 255 and -0.2 gives 0, while 0.5 gives
// 127 and 1.0 gives 255, packed as 0xffff007f.
TEST(ConvertPixelFormatBlt, FloatChannelsIntoArgb8) {
  const PIXELFORMAT f32 = Channels(4, 32, 1);
  const PIXELFORMAT argb8 = Ready(SetPixelFormatARGB8);
  const float channels[4] = {1.5f, -0.2f, 0.5f, 1.0f};
  uint8_t src[16];
  std::memcpy(src, channels, sizeof(src));
  uint8_t dst[4] = {};
  const RECT rect{0, 0, 1, 1};
  EXPECT_EQ(ConvertPixelFormatBlt(dst, 4, &argb8, src, 16, &f32, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0,
                                  0, 0),
            0);
  EXPECT_EQ(ReadLe32(dst), 0xffff007fu);  // red 255, green 0, blue 127, alpha 255
}

// Three 16-bit pixels (black, white, then blue 0x001f) each gain the alpha bit in A1R5G5B5. The
// row's fourth slot, 0xaaaa, must stay as it was.
TEST(ConvertPixelFormatBlt, OddWidthSixteenBitRowKeepsItsTail) {
  const PIXELFORMAT r565 = Ready(SetPixelFormatR5G6B5);
  const PIXELFORMAT a1555 = Masks(16, 0x7c00, 0x3e0, 0x1f, 0x8000);
  const uint8_t src[6] = {0x00, 0x00, 0xff, 0xff, 0x1f, 0x00};
  uint8_t dst[8] = {0, 0, 0, 0, 0, 0, 0xaa, 0xaa};
  const RECT rect{0, 0, 3, 1};
  ASSERT_EQ(ConvertPixelFormatBlt(dst, 8, &a1555, src, 6, &r565, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0,
                                  0, 0),
            0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadLe16(dst + 2 * i) & 0x8000) << i;
  EXPECT_EQ(ReadLe16(dst + 2), 0xffff);
  EXPECT_EQ(ReadLe16(dst + 4), 0x801f);
  EXPECT_EQ(ReadLe16(dst + 6), 0xaaaa) << "nothing written past the row";
}

TEST(ConvertPixelFormatBlt, EightBitCopiesReturnTheHighestIndexOrRemap) {
  PIXELFORMAT grey = Ready(SetPixelFormatGray);
  PIXELFORMAT reversed = grey;
  for (int i = 0; i < 256; ++i) reversed.palette[i] = grey.palette[255 - i];
  const uint8_t src[4] = {3, 200, 7, 0};
  const RECT rect{0, 0, 4, 1};
  uint8_t dst[4] = {};
  // With the same palette on both sides, the blit returns the largest index copied: 200 of 3, 200,
  // 7, 0, or 0 when every index is 0.
  EXPECT_EQ(ConvertPixelFormatBlt(dst, 4, &grey, src, 4, &grey, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0,
                                  0, 1),
            200);
  const uint8_t zeros[4] = {};
  EXPECT_EQ(ConvertPixelFormatBlt(dst, 4, &grey, zeros, 4, &grey, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0,
                                  0, 0, 1),
            0);
  ConvertPath path;
  // Into a reversed grey palette the remap path sends 3 to 252, 200 to 55 and 0 to 255, and
  // returns 0.
  EXPECT_EQ(ConvertPixelFormatBltWithMode(ConvertPathMode::Fast, &path, dst, 4, &reversed, src, 4, &grey, nullptr, 0,
                                          nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 1),
            0);
  EXPECT_EQ(path, ConvertPath::PaletteRemap);
  EXPECT_EQ(dst[0], 252);
  EXPECT_EQ(dst[1], 55);
  EXPECT_EQ(dst[3], 255);
}

TEST(ConvertPixelFormatBlt, Refusals) {
  const PIXELFORMAT argb8 = Ready(SetPixelFormatARGB8);
  PIXELFORMAT four = Masks(4, 0, 0, 0, 0);
  const PIXELFORMAT grey = Ready(SetPixelFormatGray);
  uint8_t src[16] = {1, 2, 3, 4};
  uint8_t dst[16] = {};
  struct Refusal {
    const char* name;
    const PIXELFORMAT* dest;
    const PIXELFORMAT* source;
    RECT rect;
    int destX;
  } refusals[] = {
      {"empty rectangle", &argb8, &argb8, {1, 0, 1, 1}, 0},
      {"inverted rectangle", &argb8, &argb8, {2, 0, 1, 1}, 0},
      {"4-bit from 32-bit", &four, &argb8, {0, 0, 2, 1}, 0},
      {"4-bit at an odd x", &four, &grey, {0, 0, 2, 1}, 1},
  };
  // Each case must return -1: a rectangle of zero or negative width, a 32-bit source into 4-bit
  // pixels, or a 4-bit destination starting at an odd x.
  for (const Refusal& r : refusals) {
    EXPECT_EQ(ConvertPixelFormatBlt(dst, 16, r.dest, src, 16, r.source, nullptr, 0, nullptr, r.destX, 0, &r.rect, 0,
                                    0, 0, 0, 0, 0, 0, 0),
              -1)
        << r.name;
  }
  // Eight-bit indexes into 4-bit pixels keep only their low nibble, two pixels to a byte with the
  // first in the low nibble. So 1 and 3 give 0x31, and the third index, 5, replaces only the low
  // nibble of 0xe0.
  const RECT rect{0, 0, 3, 1};
  const uint8_t indexes[3] = {0x21, 0x03, 0x15};
  uint8_t packed[2] = {0x00, 0xe0};
  ASSERT_EQ(ConvertPixelFormatBlt(packed, 2, &four, indexes, 3, &grey, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0,
                                  0, 0, 0, 0),
            0);
  EXPECT_EQ(packed[0], 0x31);
  EXPECT_EQ(packed[1], 0xe5) << "the last odd pixel keeps the neighbour's nibble";
}

TEST(ConvertPixelFormatBlt, GeneralRuleOptions) {
  const PIXELFORMAT argb8 = Ready(SetPixelFormatARGB8);
  const PIXELFORMAT r565 = Ready(SetPixelFormatR5G6B5);
  const PIXELFORMAT single8 = Masks(8, 0xff, 0xff, 0xff, 0xff);
  const PIXELFORMAT grey = Ready(SetPixelFormatGray);
  const RECT rect{0, 0, 2, 1};
  // Single channel: colour dropped, the red field becomes the value.
  const uint8_t argb[8] = {0x10, 0x20, 0x30, 0x40, 0x11, 0x22, 0x99, 0xff};
  uint8_t one[2] = {};
  // After the rectangle come mirror, key-to-alpha, key, dither, drop-colour, alpha-from-red,
  // skip-key and remap; here drop-colour and alpha-from-red are set. The bytes 10 20 30 40 read as
  // 0x40302010, whose red is 0x30.
  ASSERT_EQ(ConvertPixelFormatBlt(one, 2, &single8, argb, 8, &argb8, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 1,
                                  1, 0, 0),
            0);
  EXPECT_EQ(one[0], 0x30);
  EXPECT_EQ(one[1], 0x99);
  // Alpha image: its red field (through the grey palette) becomes the alpha of an alpha-less source.
  const uint8_t rgb565[4] = {0xff, 0xff, 0x00, 0xf8};
  const uint8_t alphas[2] = {0x40, 0xc0};
  uint8_t out[8] = {};
  // The 5-6-5 source pixels 0xffff and 0xf800 are white and red, and the grey alpha values 0x40
  // and 0xc0 land in the top byte.
  ASSERT_EQ(ConvertPixelFormatBlt(out, 8, &argb8, rgb565, 4, &r565, alphas, 2, &grey, 0, 0, &rect, 0, 0, 0, 0, 0, 0,
                                  0, 0),
            0);
  EXPECT_EQ(ReadLe32(out), 0x40ffffffu);
  EXPECT_EQ(ReadLe32(out + 4), 0xc0ff0000u);
  // Mirror writes right to left.
  ASSERT_EQ(ConvertPixelFormatBlt(out, 8, &argb8, argb, 8, &argb8, nullptr, 0, nullptr, 0, 0, &rect, 1, 0, 0, 0, 0,
                                  0, 0, 0),
            0);
  EXPECT_EQ(ReadLe32(out), 0xff992211u);
  EXPECT_EQ(ReadLe32(out + 4), 0x40302010u);
  // Skip-key leaves the destination where the source equals the key.
  uint8_t kept[8] = {1, 1, 1, 1, 2, 2, 2, 2};
  // The key 0x40302010 equals the first source pixel, so that pixel keeps 0x01010101 while the
  // second is copied.
  ASSERT_EQ(ConvertPixelFormatBlt(kept, 8, &argb8, argb, 8, &argb8, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0x40302010,
                                  0, 0, 0, 1, 0),
            0);
  EXPECT_EQ(ReadLe32(kept), 0x01010101u);
  EXPECT_EQ(ReadLe32(kept + 4), 0xff992211u);
}

TEST(ConvertPixelFormatBlt, DitherSpreadsTheDroppedBits) {
  const PIXELFORMAT xrgb8 = Ready(SetPixelFormatXRGB8);
  const PIXELFORMAT r565 = Ready(SetPixelFormatR5G6B5);
  // A flat red of 0x84 is 5-bit red 16 with dropped bits 4 of 8 (half way): ordered and running dither raise
  // exactly half of the pixels to 17, no dither none.
  std::vector<uint8_t> src(16 * 4 * 4);
  // 0x84 = 132 = 16*8 + 4, so every pixel sits exactly half way between 5-bit reds 16 and 17.
  for (size_t i = 0; i < src.size(); i += 4) WriteLe32(&src[i], 0x00840000);
  const RECT rect{0, 0, 16, 4};
  // Modes 0, 1 and 2 are no dither, ordered and running. The 16x4 rectangle has 64 pixels, so half
  // of them is 32.
  for (int mode : {0, 1, 2}) {
    std::vector<uint8_t> out(16 * 2 * 4);
    ASSERT_EQ(ConvertPixelFormatBlt(out.data(), 32, &r565, src.data(), 64, &xrgb8, nullptr, 0, nullptr, 0, 0, &rect,
                                    0, 0, 0, mode, 0, 0, 0, 0),
              0);
    int raised = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
      // Red is the top 5 bits of each 16-bit pixel.
      const int red = ReadLe16(&out[i]) >> 11;
      ASSERT_TRUE(red == 16 || red == 17);
      raised += red == 17;
    }
    if (mode == 0) {
      EXPECT_EQ(raised, 0);
    } else {
      EXPECT_EQ(raised, 32) << "mode " << mode;
    }
  }
}

}  // namespace
