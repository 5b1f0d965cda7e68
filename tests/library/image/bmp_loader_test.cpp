// The BMP loader over generated files of every layout it decodes itself, both row orders, run-length data
// and damaged files.
#include "image_file_writers.h"
#include "image_test_support.h"
#include "library/image/image_loaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using image_files::BmpBytes;
using image_files::BmpFile;
using image_test::ByteStream;
using image_test::OwnedImage;

constexpr int kWidth = 5;  // odd, so every depth pads its rows
constexpr int kHeight = 3;

// A value per pixel that differs between neighbours in both directions.
uint32_t PixelValue(int x, int y, int bits) {
  const uint32_t v = uint32_t(x * 0x9E3779B1u + y * 0x7F4A7C15u + 0x1234567u);
  return bits >= 32 ? v : v & ((1u << bits) - 1);
}

// The image's rows packed as the file stores them (indices most significant bits first, values
// little-endian).
std::vector<std::vector<uint8_t>> PackedRows(int bits) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<uint8_t> row((size_t(kWidth) * bits + 7) / 8, 0);
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t v = PixelValue(x, y, bits);
      if (bits < 8) {
        const int perByte = 8 / bits;
        row[size_t(x / perByte)] |= uint8_t(v << (8 - bits * (x % perByte + 1)));
      } else {
        WritePixelValue(&row[size_t(x) * bits / 8], bits / 8, v);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<uint8_t> Palette(int entries) {
  std::vector<uint8_t> p;
  for (int i = 0; i < entries; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0x77});
  return p;
}

struct LayoutCase {
  const char* name;
  int bitCount;
  uint32_t compression;
  uint32_t masks[3];
  int bytesPerPixel;  // of the output
  int expectedPitch;
  uint32_t redMask, alphaMask;
  int maxPaletteIndex;
};

const LayoutCase kLayouts[] = {
    {"1-bit", 1, 0, {}, 1, 8, 0x00ff0000, 0, 15},
    {"4-bit", 4, 0, {}, 1, 8, 0x00ff0000, 0, 15},
    {"8-bit", 8, 0, {}, 1, 8, 0x00ff0000, 0, 255},
    {"16-bit", 16, 0, {}, 2, 12, 0x7c00, 0, 0},
    {"24-bit", 24, 0, {}, 3, 16, 0x00ff0000, 0, 0},
    {"32-bit", 32, 0, {}, 4, 20, 0x00ff0000, 0xff000000u, 0},
    {"565 fields", 16, 3, {0xf800, 0x07e0, 0x001f}, 2, 12, 0xf800, 0, 0},
    {"555 fields", 16, 3, {0x7c00, 0x03e0, 0x001f}, 2, 12, 0x7c00, 0, 0},
    {"XRGB fields", 32, 3, {0x00ff0000, 0x0000ff00, 0x000000ff}, 4, 20, 0x00ff0000, 0, 0},
    {"RGBX fields", 32, 3, {0xff000000u, 0x00ff0000, 0x0000ff00}, 4, 20, 0xff000000u, 0, 0},
};

TEST(BmpLoader, EveryLayoutInBothRowOrdersDecodesPixelExact) {
  for (const LayoutCase& c : kLayouts) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (topDown ? " top-down" : " bottom-up"));
      BmpFile f;
      f.width = kWidth;
      f.height = kHeight;
      f.topDown = topDown;
      f.bitCount = c.bitCount;
      f.compression = c.compression;
      std::copy(std::begin(c.masks), std::end(c.masks), f.masks);
      if (c.bitCount <= 8) f.palette = Palette(1 << c.bitCount);
      f.rows = PackedRows(c.bitCount);
      ByteStream s(BmpBytes(f));
      OwnedImage im;
      ASSERT_EQ(LoadBmpImage(s.get(), im.get(), 0), 0);
      EXPECT_EQ(im->width, kWidth);
      EXPECT_EQ(im->height, kHeight);
      EXPECT_EQ(im->pitch, c.expectedPitch);
      EXPECT_EQ(im->format.bytesPerPixel, c.bytesPerPixel);
      EXPECT_EQ(im->format.redMask, c.redMask);
      EXPECT_EQ(im->format.alphaMask, c.alphaMask);
      EXPECT_EQ(im->format.maxPaletteIndex, c.maxPaletteIndex);
      if (c.bitCount <= 8) {
        EXPECT_EQ(im->format.palette[1].blue, 1);
        EXPECT_EQ(im->format.palette[1].green, 254);
        EXPECT_EQ(im->format.palette[1].alpha, 0);
      }
      const auto* px = static_cast<const uint8_t*>(im->pixels);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const uint8_t* p = px + size_t(y) * size_t(im->pitch) + size_t(x) * size_t(c.bytesPerPixel);
          ASSERT_EQ(ReadPixelValue(p, c.bytesPerPixel), PixelValue(x, y, c.bitCount)) << x << "," << y;
        }
      }
    }
  }
}

TEST(BmpLoader, FormatOnlyFillsTheFormatWithoutPixels) {
  BmpFile f;
  f.width = kWidth;
  f.height = kHeight;
  f.bitCount = 8;
  f.palette = Palette(256);
  f.rows = PackedRows(8);
  ByteStream s(BmpBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadBmpImage(s.get(), im.get(), 1), 0);
  EXPECT_EQ(im->pixels, nullptr);
  EXPECT_EQ(im->width, kWidth);
  EXPECT_EQ(im->pitch, 8);
  EXPECT_EQ(im->format.palette[255].red, uint8_t(255 * 3));
}

// Run-length codes: runs, an absolute run with its pad byte, end of line, a delta, end of bitmap.
TEST(BmpLoader, Rle8CodesLandWhereTheyPoint) {
  BmpFile f;
  f.width = 6;
  f.height = 3;
  f.bitCount = 8;
  f.compression = 1;
  f.palette = Palette(256);
  // Bottom-up: the first row decoded is the image's last.
  f.rleData = {3, 7,  0, 3, 1, 2, 3, 0,  // run of 7s, absolute 1 2 3 + pad
               0, 0,                      // end of line
               0, 2, 2, 1,                // delta: one row on, x = 2
               2, 9,                      // two 9s at x 2..3 of the top row
               0, 1};                     // end of bitmap
  ByteStream s(BmpBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadBmpImage(s.get(), im.get(), 0), 0);
  const auto* px = static_cast<const uint8_t*>(im->pixels);
  const uint8_t expected[3][6] = {{0, 0, 9, 9, 0, 0}, {0, 0, 0, 0, 0, 0}, {7, 7, 7, 1, 2, 3}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(px[y * im->pitch + x], expected[y][x]) << x << "," << y;
  }
}

TEST(BmpLoader, Rle4AlternatesNibblesAndDropsWritesOutsideTheImage) {
  BmpFile f;
  f.width = 4;
  f.height = 2;
  f.topDown = true;
  f.bitCount = 4;
  f.compression = 2;
  f.palette = Palette(16);
  // A run of 6 over a row of 4 drops the last two; absolute 3 nibbles (2 bytes, even: no pad); a run past
  // the bottom row is dropped.
  f.rleData = {6, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 0, 4, 0x55};
  ByteStream s(BmpBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadBmpImage(s.get(), im.get(), 0), 0);
  EXPECT_EQ(im->format.maxPaletteIndex, 255);
  const auto* px = static_cast<const uint8_t*>(im->pixels);
  const uint8_t expected[2][4] = {{1, 2, 1, 2}, {0xA, 0xB, 0xC, 0}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px[y * im->pitch + x], expected[y][x]) << x << "," << y;
  }
}

TEST(BmpLoader, Rle8WithoutEndCodeKeepsWhatWasDecoded) {
  BmpFile f;
  f.width = 4;
  f.height = 2;
  f.bitCount = 8;
  f.compression = 1;
  f.palette = Palette(256);
  f.rleData = {2, 5, 0, 5, 1, 2};  // an absolute run cut short by the end of the data
  ByteStream s(BmpBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadBmpImage(s.get(), im.get(), 0), 0);
  const auto* px = static_cast<const uint8_t*>(im->pixels);
  const uint8_t bottom[4] = {5, 5, 1, 2};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(px[im->pitch + x], bottom[x]);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(px[x], 0);
}

// Run-length data reaches a row 127 on and column 127 with a delta (4 bytes), and 255 more columns with a run
// (2 bytes): six bytes can fill the top-right pixel of a 382 x 128 image, and of nothing wider or taller. A
// stated size the data cannot reach is refused, the format alone included; the saved 142-byte input states
// 32768 x 32767 over 24 bytes of data (before, a zero-filled image of a gigabyte was made for it).
TEST(BmpLoader, RleSizeIsBoundByWhatTheDataCanReach) {
  struct SizeCase {
    const char* name;
    int width, height;
    bool loads;
  };
  const SizeCase cases[] = {
      {"the data reaches the last row and column", 382, 128, true},
      {"one column more", 383, 128, false},
      {"one row more", 382, 129, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    BmpFile f;
    f.width = c.width;
    f.height = c.height;
    f.bitCount = 8;
    f.compression = 1;
    f.palette = Palette(256);
    f.rleData = {0, 2, 127, 127, 255, 9};  // delta to x = 127 of the top row, then 255 nines to its end
    for (int formatOnly : {1, 0}) {
      ByteStream s(BmpBytes(f));
      OwnedImage im;
      ASSERT_EQ(LoadBmpImage(s.get(), im.get(), formatOnly), c.loads ? 0 : -1);
      if (!c.loads) {
        EXPECT_EQ(im->pixels, nullptr);
        continue;
      }
      if (formatOnly == 1) continue;
      const auto* px = static_cast<const uint8_t*>(im->pixels);
      EXPECT_EQ(px[126], 0);
      EXPECT_EQ(px[127], 9);
      EXPECT_EQ(px[381], 9);
      EXPECT_EQ(px[size_t(im->pitch) + 381], 0);
    }
  }
  const std::filesystem::path saved =
      std::filesystem::path(ZARV_FIXTURES_DIR) / "fuzz" / "image_loader" / "bmp_rle4_size_beyond_data.bmp";
  std::ifstream in(saved, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), 142u);
  for (int formatOnly : {1, 0}) {
    ByteStream s(bytes);
    OwnedImage im;
    EXPECT_EQ(LoadBmpImage(s.get(), im.get(), formatOnly), -1);
  }
}

// A file cut short must not leave rows of the image past the data that was read.
TEST(BmpLoader, TruncatedOrDamagedFilesAreRefused) {
  BmpFile f;
  f.width = kWidth;
  f.height = kHeight;
  f.bitCount = 24;
  f.rows = PackedRows(24);
  const std::vector<uint8_t> whole = BmpBytes(f);
  struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> cases;
  cases.push_back({"one pixel byte short", std::vector<uint8_t>(whole.begin(), whole.end() - 1)});
  cases.push_back({"header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 54)});
  cases.push_back({"header cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 30)});
  std::vector<uint8_t> badOffset = whole;
  WriteLe32(&badOffset[10], 0xfffffff0u);
  cases.push_back({"data offset past the end", badOffset});
  std::vector<uint8_t> huge = whole;
  WriteLe32(&huge[18], 0x7fffffff);
  WriteLe32(&huge[22], 0x7fffffff);
  cases.push_back({"size beyond the cap", huge});
  std::vector<uint8_t> zeroWidth = whole;
  WriteLe32(&zeroWidth[18], 0);
  cases.push_back({"zero width", zeroWidth});
  std::vector<uint8_t> minHeight = whole;
  WriteLe32(&minHeight[22], 0x80000000u);
  cases.push_back({"height without a positive form", minHeight});
  std::vector<uint8_t> notBmp = whole;
  notBmp[1] = 'X';
  cases.push_back({"no signature", notBmp});
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    ByteStream s(d.bytes);
    OwnedImage im;
    EXPECT_EQ(LoadBmpImage(s.get(), im.get(), 0), -1);
    EXPECT_EQ(im->pixels, nullptr);
  }
}

// A 4-4-4 bit-field layout is not decoded here: the device interface draws it into 24-bit rows, each 4-bit
// field scaled to 0..255.
TEST(BmpLoader, LayoutsOutsideTheTableGoThroughTheDevice) {
  BmpFile f;
  f.width = 2;
  f.height = 2;
  f.bitCount = 16;
  f.compression = 3;
  f.masks[0] = 0xf00;
  f.masks[1] = 0x0f0;
  f.masks[2] = 0x00f;
  f.rows = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  {
    ByteStream s(BmpBytes(f));
    OwnedImage im;
    ASSERT_EQ(LoadBmpImage(s.get(), im.get(), 0), 0);
    EXPECT_EQ(im->format.colorBits, 24);
    EXPECT_EQ(im->format.redMask, 0xff0000u);
    EXPECT_EQ(im->pitch, 8);
    const uint8_t* p = static_cast<const uint8_t*>(im->pixels);
    // Blue, green, red of 0x0201 and 0x0403 (top row), then of 0x0605.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{17, 0, 34, 51, 0, 68}));
    EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 11), (std::vector<uint8_t>{85, 0, 102}));
  }
  {
    ByteStream s(BmpBytes(f));
    OwnedImage im;
    ASSERT_EQ(LoadBmpImage(s.get(), im.get(), 1), 0);
    EXPECT_EQ(im->width, 2);
    EXPECT_EQ(im->pitch, 0);
    EXPECT_EQ(im->pixels, nullptr);
  }
  {
    // Data shorter than its rows is refused, never read past.
    std::vector<uint8_t> bytes = BmpBytes(f);
    bytes.resize(bytes.size() - 5);
    ByteStream s(bytes);
    OwnedImage im;
    EXPECT_EQ(LoadBmpImage(s.get(), im.get(), 0), -1);
    EXPECT_EQ(im->pixels, nullptr);
  }
}

}  // namespace
