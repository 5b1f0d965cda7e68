// The TGA loader over generated files: every image type it takes, the four row and column orders, run-length
// packets across rows, colour maps, and files whose sizes or packets would run past the image.
#include "image_file_writers.h"
#include "image_test_support.h"
#include "library/image/image_loaders.h"

#include <gtest/gtest.h>

namespace {

using image_files::TgaBytes;
using image_files::TgaFile;
using image_test::ByteStream;
using image_test::OwnedImage;

// The pixel the file stores at (x, y) in storage order, depth / 8 bytes.
std::vector<uint8_t> StoredPixel(int x, int y, int bytes) {
  std::vector<uint8_t> p;
  for (int i = 0; i < bytes; ++i) p.push_back(uint8_t(x * 40 + y * 7 + i * 90 + 1));
  return p;
}

// Rows as stored, storage row 0 first.
std::vector<uint8_t> StoredPixels(int w, int h, int bytes) {
  std::vector<uint8_t> d;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image_files::PutBytes(d, StoredPixel(x, y, bytes));
  }
  return d;
}

const uint8_t* PixelAt(const BASEIMAGE& im, int x, int y) {
  return static_cast<const uint8_t*>(im.pixels) + size_t(y) * size_t(im.pitch) + size_t(x) * im.format.bytesPerPixel;
}

TEST(TgaLoader, TheFourStorageOrdersComeOutTopRowFirstLeftToRight) {
  struct OrderCase {
    uint8_t descriptor;
    bool bottomUp, rightToLeft;
  };
  const OrderCase cases[] = {{0x20, false, false}, {0x00, true, false}, {0x30, false, true}, {0x10, true, true},
                             {0x08, true, false}};
  const int w = 3, h = 2;
  for (const OrderCase& c : cases) {
    for (int depth : {16, 24, 32}) {
      SCOPED_TRACE(testing::Message() << "descriptor " << int(c.descriptor) << " depth " << depth);
      TgaFile f;
      f.type = 2;
      f.width = w;
      f.height = h;
      f.pixelBits = uint8_t(depth);
      f.descriptor = c.descriptor;
      f.idLength = 3;
      f.data = StoredPixels(w, h, depth / 8);
      ByteStream s(TgaBytes(f));
      OwnedImage im;
      ASSERT_EQ(LoadTgaImage(s.get(), im.get(), 0), 0);
      EXPECT_EQ(im->pitch, w * depth / 8);
      EXPECT_EQ(im->format.colorBits, depth);
      EXPECT_EQ(im->format.alphaWidth, depth == 32 ? 8 : 0);
      EXPECT_EQ(im->format.noneMask, depth == 16 ? 0x8000u : 0u);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::vector<uint8_t> want =
              StoredPixel(c.rightToLeft ? w - 1 - x : x, c.bottomUp ? h - 1 - y : y, depth / 8);
          ASSERT_EQ(0, std::memcmp(PixelAt(im.image, x, y), want.data(), want.size())) << x << "," << y;
        }
      }
    }
  }
}

TEST(TgaLoader, RunLengthPacketsCrossRowsAndTheLastRunEndsTheImage) {
  // 16 x 9 = 144 pixels: a raw packet of 16 (one row), then a run of 128 that ends exactly at the last pixel.
  TgaFile f;
  f.type = 10;
  f.width = 16;
  f.height = 9;
  f.pixelBits = 24;
  f.footer = true;
  f.data.push_back(15);
  const std::vector<uint8_t> row = StoredPixels(16, 1, 3);
  image_files::PutBytes(f.data, row);
  f.data.insert(f.data.end(), {0xFF, 1, 2, 3});
  ByteStream s(TgaBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadTgaImage(s.get(), im.get(), 0), 0);
  EXPECT_EQ(0, std::memcmp(PixelAt(im.image, 0, 0), row.data(), row.size()));
  for (int y = 1; y < 9; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = PixelAt(im.image, x, y);
      ASSERT_TRUE(p[0] == 1 && p[1] == 2 && p[2] == 3) << x << "," << y;
    }
  }
}

TEST(TgaLoader, ColourMappedFilesLookUpTheirEntries) {
  // Entries 0 and 1 given; index 5 lies beyond the map's length and reads black.
  for (uint8_t type : {uint8_t(1), uint8_t(9)}) {
    SCOPED_TRACE(int(type));
    TgaFile f;
    f.type = type;
    f.width = 3;
    f.height = 1;
    f.mapLength = 2;
    f.entryBits = 24;
    f.pixelBits = 8;
    f.colorMap = {10, 20, 30, 40, 50, 60};
    f.data = type == 1 ? std::vector<uint8_t>{0, 1, 5} : std::vector<uint8_t>{2, 0, 1, 5};
    ByteStream s(TgaBytes(f));
    OwnedImage im;
    ASSERT_EQ(LoadTgaImage(s.get(), im.get(), 0), 0);
    const uint8_t want[9] = {10, 20, 30, 40, 50, 60, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(im->pixels, want, 9));
  }
  // A map placed from its first entry on: entry 254 and 255.
  TgaFile f;
  f.type = 9;
  f.width = 4;
  f.height = 1;
  f.firstEntry = 254;
  f.mapLength = 2;
  f.entryBits = 16;
  f.pixelBits = 8;
  f.colorMap = {1, 2, 3, 4};
  f.data = {0x83, 255};  // a run of four index-255 pixels
  ByteStream s(TgaBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadTgaImage(s.get(), im.get(), 0), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(ReadLe16(PixelAt(im.image, x, 0)), 0x0403);
}

TEST(TgaLoader, AFooterBoundsTheRunLengthData) {
  // Packets that need bytes from the footer must not take them: the data ends before it.
  TgaFile f;
  f.type = 10;
  f.width = 4;
  f.height = 1;
  f.pixelBits = 32;
  f.footer = true;
  f.data = {0x03, 1, 2, 3};  // a raw packet of four 4-byte pixels that holds only 3 bytes
  ByteStream s(TgaBytes(f));
  OwnedImage im;
  EXPECT_EQ(LoadTgaImage(s.get(), im.get(), 0), -1);
  EXPECT_EQ(im->pixels, nullptr);
}

TEST(TgaLoader, ImpossibleOrDamagedFilesAreRefused) {
  TgaFile good;
  good.type = 10;
  good.width = 4;
  good.height = 4;
  good.pixelBits = 32;
  good.data = {0xFF, 9, 9, 9, 9};  // one run of 128 cut at the 16th pixel
  {
    ByteStream s(TgaBytes(good));
    OwnedImage im;
    ASSERT_EQ(LoadTgaImage(s.get(), im.get(), 0), 0);
  }
  struct Damage {
    const char* name;
    TgaFile file;
    int cut;  // bytes taken off the end
  };
  std::vector<Damage> cases;
  auto with = [&](const char* name, auto change, int cut = 0) {
    TgaFile f = good;
    change(f);
    cases.push_back({name, f, cut});
  };
  with("grey", [](TgaFile& f) { f.type = 3; });
  with("grey run-length", [](TgaFile& f) { f.type = 11; });
  with("no image", [](TgaFile& f) { f.type = 0; });
  with("x origin", [](TgaFile& f) { f.xOrigin = 1; });
  with("width 32769", [](TgaFile& f) { f.width = 32769; });
  with("depth 8", [](TgaFile& f) { f.pixelBits = 8; });
  with("map past 256", [](TgaFile& f) {
    f.type = 9;
    f.entryBits = 24;
    f.firstEntry = 200;
    f.mapLength = 57;
  });
  with("run-length data ends early", [](TgaFile& f) { f.data = {0x05, 1, 2, 3, 4}; });
  with("packet header only", [](TgaFile& f) { f.data = {0x85}; });
  // 32768 x 32768 x 4 bytes is 4 GiB: in 32 bits it wraps to 0.
  with("size that wraps 32 bits", [](TgaFile& f) {
    f.width = 32768;
    f.height = 32768;
  });
  with("more pixels than the packets can make", [](TgaFile& f) {
    f.width = 32768;
    f.height = 2048;
  });
  with("short true-colour pixels", [](TgaFile& f) {
    f.type = 2;
    f.data = std::vector<uint8_t>(63, 1);
  });
  with("short header", [](TgaFile&) {}, 40);
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bytes = TgaBytes(d.file);
    bytes.resize(bytes.size() > size_t(d.cut) ? bytes.size() - size_t(d.cut) : 0);
    ByteStream s(bytes);
    OwnedImage im;
    EXPECT_EQ(LoadTgaImage(s.get(), im.get(), 0), -1);
    EXPECT_EQ(im->pixels, nullptr);
  }
}

TEST(TgaLoader, FormatOnlyStopsBeforeThePixels) {
  TgaFile f;
  f.type = 2;
  f.width = 7;
  f.height = 5;
  f.pixelBits = 24;  // no pixel data at all
  ByteStream s(TgaBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadTgaImage(s.get(), im.get(), 1), 0);
  EXPECT_EQ(im->pixels, nullptr);
  EXPECT_EQ(im->pitch, 21);
}

}  // namespace
