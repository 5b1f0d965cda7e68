// The library's own PNG decoder over generated files: every colour type and bit depth it takes, with and
// without tRNS, all five row filters, split image data, and the files it must hand on to the next loader.
#include "image_file_writers.h"
#include "image_test_support.h"
#include "library/image/image_loaders.h"

#include <gtest/gtest.h>

namespace {

using image_files::PngBytes;
using image_files::PngFile;
using image_test::ByteStream;
using image_test::OwnedImage;

constexpr uint32_t kWidth = 13;  // not a multiple of 8: 1-bit rows end inside a byte
constexpr uint32_t kHeight = 7;  // more rows than filter types

int SampleCount(int colorType) { return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1; }

// Sample c of pixel (x, y) at the given depth.
uint32_t Sample(uint32_t x, uint32_t y, int c, int depth) {
  const uint32_t v = x * 2654435761u + y * 40503u + uint32_t(c) * 977u + 17u;
  return (v ^ (v >> 13)) & ((depth == 16 ? 0x10000u : 1u << depth) - 1);
}

std::vector<std::vector<uint8_t>> RawRows(int colorType, int depth, uint32_t width = kWidth,
                                          uint32_t height = kHeight) {
  const int samples = SampleCount(colorType);
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row((size_t(width) * samples * depth + 7) / 8, 0);
    size_t bit = 0;
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < samples; ++c, bit += size_t(depth)) {
        const uint32_t s = Sample(x, y, c, depth);
        if (depth < 8) {
          row[bit / 8] |= uint8_t(s << (8 - depth - bit % 8));
        } else if (depth == 8) {
          row[bit / 8] = uint8_t(s);
        } else {
          row[bit / 8] = uint8_t(s >> 8);
          row[bit / 8 + 1] = uint8_t(s);
        }
      }
    }
    rows.push_back(row);
  }
  return rows;
}

uint8_t Scaled(uint32_t s, int depth) {
  if (depth == 16) return uint8_t(s >> 8);
  return uint8_t(s * 255 / ((1u << depth) - 1));
}

// The pixel bytes the table of output formats asks for, pixel (x, y); keys hold the samples of tRNS.
std::vector<uint8_t> ExpectedPixel(int colorType, int depth, bool keyed, const uint32_t key[3], uint32_t x,
                                   uint32_t y) {
  auto s = [&](int c) { return Sample(x, y, c, depth); };
  auto high = [&](uint32_t v) { return depth == 16 ? v >> 8 : v; };
  switch (colorType) {
    case 0: {
      const uint8_t g = Scaled(s(0), depth);
      if (!keyed) return {g};
      return {g, g, g, uint8_t(high(s(0)) == high(key[0]) ? 0 : 255)};
    }
    case 2: {
      const uint8_t r = uint8_t(high(s(0))), g = uint8_t(high(s(1))), b = uint8_t(high(s(2)));
      if (!keyed) return {b, g, r};
      const bool hit = r == high(key[0]) && g == high(key[1]) && b == high(key[2]);
      return {b, g, r, uint8_t(hit ? 0 : 255)};
    }
    case 3:
      return {uint8_t(high(s(0)))};
    case 4: {
      const uint8_t g = uint8_t(high(s(0)));
      return {g, g, g, uint8_t(high(s(1)))};
    }
    default:
      return {uint8_t(high(s(2))), uint8_t(high(s(1))), uint8_t(high(s(0))), uint8_t(high(s(3)))};
  }
}

struct PngCase {
  int colorType;
  int depth;
  bool transparency;
};

std::vector<PngCase> AllCases() {
  std::vector<PngCase> cases;
  for (bool t : {false, true}) {
    for (int d : {1, 2, 4, 8, 16}) cases.push_back({0, d, t});
    for (int d : {8, 16}) cases.push_back({2, d, t});
    for (int d : {1, 2, 4, 8}) cases.push_back({3, d, t});
  }
  for (int d : {8, 16}) {
    cases.push_back({4, d, false});
    cases.push_back({6, d, false});
  }
  return cases;
}

// The file of one case; keys are taken from pixel (1, 0) so that some pixels match.
PngFile MakeFile(const PngCase& c, uint32_t key[3]) {
  PngFile f;
  f.width = kWidth;
  f.height = kHeight;
  f.depth = uint8_t(c.depth);
  f.colorType = uint8_t(c.colorType);
  f.rows = RawRows(c.colorType, c.depth);
  for (int i = 0; i < 3; ++i) key[i] = Sample(1, 0, i, c.depth);
  if (c.colorType == 3) {
    for (int i = 0; i < (1 << c.depth); ++i) f.palette.insert(f.palette.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)});
  }
  if (c.transparency) {
    f.writeTransparency = true;
    if (c.colorType == 0) {
      f.transparency = {uint8_t(key[0] >> 8), uint8_t(key[0])};
    } else if (c.colorType == 2) {
      // A 16-bit key whose low bytes differ from the pixel's still matches: only high bytes are compared.
      for (int i = 0; i < 3; ++i) {
        const uint32_t k = c.depth == 16 ? (key[i] & 0xff00) | (~key[i] & 0xff) : key[i];
        f.transparency.insert(f.transparency.end(), {uint8_t(k >> 8), uint8_t(k)});
      }
    } else if (c.colorType == 3) {
      f.transparency = {10, 20, 30};
    }
  }
  return f;
}

TEST(PngDecoder, EveryColourTypeAndDepthDecodesPixelExact) {
  for (const PngCase& c : AllCases()) {
    SCOPED_TRACE(testing::Message() << "colour type " << c.colorType << " depth " << c.depth
                                    << (c.transparency ? " with tRNS" : ""));
    uint32_t key[3];
    const PngFile f = MakeFile(c, key);
    ByteStream s(PngBytes(f));
    OwnedImage im;
    ASSERT_EQ(LoadPngImageFast(s.get(), im.get(), 0), 0);
    const bool keyed = c.transparency && c.colorType != 3;
    const int bytes = im->format.bytesPerPixel;
    EXPECT_EQ(im->pitch, int(kWidth) * bytes);
    EXPECT_EQ(im->format.alphaWidth != 0, keyed || c.colorType >= 4 || (c.colorType == 3 && c.transparency));
    int transparent = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const std::vector<uint8_t> want = ExpectedPixel(c.colorType, c.depth, keyed, key, x, y);
        ASSERT_EQ(size_t(bytes), want.size());
        const uint8_t* p = static_cast<const uint8_t*>(im->pixels) + y * im->pitch + x * bytes;
        ASSERT_EQ(0, std::memcmp(p, want.data(), want.size())) << x << "," << y;
        if (keyed && p[3] == 0) ++transparent;
      }
    }
    if (keyed) {
      EXPECT_GE(transparent, 1);
    }
    if (c.colorType == 3) {
      EXPECT_EQ(im->format.maxPaletteIndex, (1 << c.depth) - 1);
      EXPECT_EQ(im->format.palette[1].red, 1);
      EXPECT_EQ(im->format.palette[1].blue, 3);
      EXPECT_EQ(im->format.palette[1].alpha, c.transparency ? 20 : 0);
      EXPECT_EQ(im->format.palette[3].alpha, c.transparency ? 255 : 0);
    }
  }
}

TEST(PngDecoder, OneBitGreyKeyMakesWhiteTransparent) {
  PngFile f;
  f.width = 2;
  f.height = 1;
  f.depth = 1;
  f.colorType = 0;
  f.rows = {{0x40}};  // black, white
  f.writeTransparency = true;
  f.transparency = {0, 1};
  ByteStream s(PngBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadPngImageFast(s.get(), im.get(), 0), 0);
  const uint8_t want[8] = {0, 0, 0, 255, 255, 255, 255, 0};
  EXPECT_EQ(0, std::memcmp(im->pixels, want, 8));
}

// A tRNS too short to hold its colour type's key is taken as none (the key bytes would lie past the chunk); a
// 16-bit palette image takes the high byte of each sample as its index.
TEST(PngDecoder, ShortKeysAndSixteenBitIndices) {
  uint32_t key[3];
  PngFile rgb = MakeFile({2, 8, false}, key);
  rgb.writeTransparency = true;
  rgb.transparency = {0, 1};
  ByteStream s(PngBytes(rgb));
  OwnedImage im;
  ASSERT_EQ(LoadPngImageFast(s.get(), im.get(), 0), 0);
  EXPECT_EQ(im->format.bytesPerPixel, 3);
  EXPECT_EQ(im->format.alphaWidth, 0);

  PngFile pal;
  pal.width = 2;
  pal.height = 1;
  pal.depth = 16;
  pal.colorType = 3;
  pal.rows = {{0x05, 0xff, 0xfe, 0x00}};
  for (int i = 0; i < 256; ++i) pal.palette.insert(pal.palette.end(), {uint8_t(i), 0, 0});
  ByteStream p(PngBytes(pal));
  OwnedImage indexed;
  ASSERT_EQ(LoadPngImageFast(p.get(), indexed.get(), 0), 0);
  const auto* px = static_cast<const uint8_t*>(indexed->pixels);
  EXPECT_EQ(px[0], 0x05);
  EXPECT_EQ(px[1], 0xfe);
  EXPECT_EQ(indexed->format.maxPaletteIndex, 255);
}

// Entries past PLTE keep the palette setter's 3-3-2 ramp (red the low three bits of the index, green the next
// three, blue the top two), so an index beyond the chunk shows that colour instead of black.
TEST(PngDecoder, IndicesBeyondThePaletteShowTheRamp) {
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "with tRNS" : "without tRNS");
    PngFile f;
    f.width = 3;
    f.height = 1;
    f.depth = 8;
    f.colorType = 3;
    f.rows = {{1, 200, 255}};
    f.palette = {7, 8, 9, 10, 11, 12};
    if (keyed) {
      f.writeTransparency = true;
      f.transparency = {40};
    }
    ByteStream s(PngBytes(f));
    OwnedImage im;
    ASSERT_EQ(LoadPngImageFast(s.get(), im.get(), 0), 0);
    const PIXELFORMAT& p = im->format;
    EXPECT_EQ(p.maxPaletteIndex, 1);
    EXPECT_EQ(p.palette[1].red, 10);
    EXPECT_EQ(p.palette[1].blue, 12);
    for (int i : {2, 200, 255}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(p.palette[i].red, (i % 8) * 255 / 7);
      EXPECT_EQ(p.palette[i].green, ((i / 8) % 8) * 255 / 7);
      EXPECT_EQ(p.palette[i].blue, (i / 64) * 85);
      EXPECT_EQ(p.palette[i].alpha, keyed ? 255 : 0);
    }
    EXPECT_EQ(p.palette[0].alpha, keyed ? 40 : 0);
  }
}

TEST(PngDecoder, SplitImageDataAndWrongCrcsDecodeTheSame) {
  uint32_t key[3];
  PngFile f = MakeFile({6, 8, false}, key);
  ByteStream plain(PngBytes(f));
  OwnedImage reference;
  ASSERT_EQ(LoadPngImageFast(plain.get(), reference.get(), 0), 0);
  const size_t bytes = size_t(reference->pitch) * kHeight;
  f.idatPieces = 4;
  f.badCrc = true;
  ByteStream split(PngBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadPngImageFast(split.get(), im.get(), 0), 0);
  EXPECT_EQ(0, std::memcmp(im->pixels, reference->pixels, bytes));
}

TEST(PngDecoder, FormatOnlyFillsThePaletteWithoutInflating) {
  uint32_t key[3];
  PngFile f = MakeFile({3, 8, true}, key);
  f.trimInflated = 5;  // the image data would not decode
  ByteStream s(PngBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadPngImageFast(s.get(), im.get(), 1), 0);
  EXPECT_EQ(im->pixels, nullptr);
  EXPECT_EQ(im->width, int(kWidth));
  EXPECT_EQ(im->format.palette[2].green, 4);
  EXPECT_EQ(im->format.palette[2].alpha, 30);
}

// What the decoder leaves to the next loader: it refuses, with nothing left allocated.
TEST(PngDecoder, FilesItDoesNotHandleAreRefused) {
  uint32_t key[3];
  const PngFile good = MakeFile({2, 8, false}, key);
  struct Refusal {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Refusal> cases;
  auto with = [&](const char* name, auto change) {
    PngFile f = good;
    change(f);
    cases.push_back({name, PngBytes(f)});
  };
  with("interlaced", [](PngFile& f) { f.interlace = 1; });
  with("one inflated byte short", [](PngFile& f) { f.trimInflated = 1; });
  with("colour type 5", [](PngFile& f) { f.colorType = 5; });
  with("truecolour at depth 4", [](PngFile& f) { f.depth = 4; });
  with("palette without PLTE", [](PngFile& f) {
    f.colorType = 3;
    f.rows = RawRows(3, 8);
  });
  with("filter type 5", [](PngFile& f) { f.firstFilterByte = 5; });
  const std::vector<uint8_t> whole = PngBytes(good);
  cases.push_back({"cut inside the image data", std::vector<uint8_t>(whole.begin(), whole.end() - 30)});
  cases.push_back({"no IEND", std::vector<uint8_t>(whole.begin(), whole.end() - 12)});
  cases.push_back({"signature only", std::vector<uint8_t>(whole.begin(), whole.begin() + 8)});
  std::vector<uint8_t> longChunk = whole;
  WriteLe32(&longChunk[8], 0xffffff7f);  // IHDR length, big-endian 0x7fffffff
  cases.push_back({"chunk longer than the file", longChunk});
  std::vector<uint8_t> huge = whole;
  huge[16] = 0x7f;  // width 0x7f00000d
  cases.push_back({"size beyond the cap", huge});
  std::vector<uint8_t> tall = whole;
  tall[16] = 0x00, tall[17] = 0x00, tall[18] = 0x40, tall[19] = 0x00;  // 16384 x 7 rows from a few bytes
  tall[20] = 0x00, tall[21] = 0x00, tall[22] = 0x40, tall[23] = 0x00;  // x 16384: a gigabyte asked for
  cases.push_back({"more rows than the image data can hold", tall});
  std::vector<uint8_t> second = whole;
  second.insert(second.begin() + 33, whole.begin() + 8, whole.begin() + 33);
  cases.push_back({"second IHDR", second});
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.name);
    ByteStream s(r.bytes);
    OwnedImage im;
    EXPECT_EQ(LoadPngImageFast(s.get(), im.get(), 0), -1);
    EXPECT_EQ(im->pixels, nullptr);
  }
}

TEST(PngDecoder, OnlyMemoryStreamsAreRead) {
  uint32_t key[3];
  ByteStream s(PngBytes(MakeFile({2, 8, false}, key)));
  STREAM_DATA other = *s.get();
  other.functions.Read = [](void*, size_t, size_t, void*) -> size_t { return 0; };
  OwnedImage im;
  EXPECT_EQ(LoadPngImageFast(&other, im.get(), 0), -1);
}

}  // namespace
