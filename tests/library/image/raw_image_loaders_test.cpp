// The library's raw formats: "BGRA" at both channel depths and "DBIM" with its conditional blocks.
#include "image_file_writers.h"
#include "image_test_support.h"
#include "library/image/image_loaders.h"

#include <gtest/gtest.h>

namespace {

using image_files::BgraBytes;
using image_files::PutLe32;
using image_test::ByteStream;
using image_test::OwnedImage;

// The header word holds the bit depth of each channel, four bytes of 8 here. Eight-bit data is
// copied as is into an ARGB8 image with pitch 2 * 4 = 8.
TEST(BgraLoader, BothDepthsGiveArgb8) {
  const std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  ByteStream s8(BgraBytes(0x08080808, 2, 1, eight));
  OwnedImage a;
  ASSERT_EQ(LoadBgraImage(s8.get(), a.get(), 0), 0);
  EXPECT_EQ(a->format.alphaMask, 0xff000000u);
  EXPECT_EQ(a->pitch, 8);
  EXPECT_EQ(0, std::memcmp(a->pixels, eight.data(), 8));
  // Sixteen bits: the high byte of each little-endian channel.
  std::vector<uint8_t> sixteen;
  // Each 16-bit channel is stored low byte first: 0xEE then i + 1. Only the high byte i + 1 is
  // kept, so the result matches the 8-bit case.
  for (int i = 0; i < 8; ++i) sixteen.insert(sixteen.end(), {uint8_t(0xEE), uint8_t(i + 1)});
  ByteStream s16(BgraBytes(0x10101010, 2, 1, sixteen));
  OwnedImage b;
  ASSERT_EQ(LoadBgraImage(s16.get(), b.get(), 0), 0);
  EXPECT_EQ(0, std::memcmp(b->pixels, eight.data(), 8));
}

TEST(BgraLoader, WrongDepthShortDataAndHugeSizesAreRefused) {
  const std::vector<uint8_t> seven(7, 1);
  // Refusals: a channel of depth 0, data one byte short at each depth (7 of 8, 15 of 16), and
  // 65536 x 65536 pixels, which exceeds the size cap before any data is read.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"depth", BgraBytes(0x08080800, 2, 1, std::vector<uint8_t>(8, 1))},
      {"short 8-bit", BgraBytes(0x08080808, 2, 1, seven)},
      {"short 16-bit", BgraBytes(0x10101010, 2, 1, std::vector<uint8_t>(15, 1))},
      {"size beyond the cap", BgraBytes(0x08080808, 0x10000, 0x10000, seven)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream s(c.bytes);
    OwnedImage im;
    EXPECT_EQ(LoadBgraImage(s.get(), im.get(), 0), -1);
    EXPECT_EQ(im->pixels, nullptr);
  }
}

// A DBIM file of the image's fields as the table lists them, with the data right after the header.
std::vector<uint8_t> DbimBytes(const BASEIMAGE& im, uint64_t dataSize, const std::vector<uint8_t>& data) {
  const PIXELFORMAT& f = im.format;
  // Mask fields are written only for kind 0 without a per-channel description, and a palette only
  // when such a packed format has at most 8 colour bits.
  const bool packed = f.kind == 0 && (f.channelCount == 0 || f.channelBits == 0);
  const bool palette = packed && f.colorBits <= 8;
  // 41 header bytes: magic 4, five fields 20, offset 4, 64-bit size 8, five format bytes 5. Packed
  // adds 11 bytes plus five 4-byte masks (31). A palette adds its 4-byte highest index plus 4
  // bytes per entry, so PAL8 adds 4 + 1024.
  const uint32_t offset = 41 + (packed ? 31 : 0) + (palette ? 4 + (4u << f.colorBits) : 0);
  std::vector<uint8_t> b = {'D', 'B', 'I', 'M'};
  for (int32_t v : {im.width, im.height, im.pitch, im.mipCount, im.cubeFaceCount}) PutLe32(b, uint32_t(v));
  PutLe32(b, offset);
  PutLe32(b, uint32_t(dataSize));
  // The data size is stored as two little-endian 32-bit halves, low half first.
  PutLe32(b, uint32_t(dataSize >> 32));
  b.insert(b.end(), {f.kind, f.channelCount, f.channelBits, f.isFloat, f.bytesPerPixel});
  if (packed) {
    b.insert(b.end(), {f.colorBits, f.noneShift, f.noneWidth, f.redWidth, f.greenWidth, f.blueWidth, f.alphaWidth,
                       f.redShift, f.greenShift, f.blueShift, f.alphaShift});
    for (uint32_t m : {f.redMask, f.greenMask, f.blueMask, f.alphaMask, f.noneMask}) PutLe32(b, m);
    if (palette) {
      PutLe32(b, uint32_t(f.maxPaletteIndex));
      for (int i = 0; i < (1 << f.colorBits); ++i) {
        const PALETTE_ENTRY& e = f.palette[i];
        // Palette entries are written blue, green, red, alpha.
        b.insert(b.end(), {e.blue, e.green, e.red, e.alpha});
      }
    }
  }
  image_files::PutBytes(b, data);
  return b;
}

TEST(DbimLoader, PackedPaletteAndBlockImagesReadBack) {
  {
    BASEIMAGE im{};
    SetPixelFormatPAL8(&im.format, 1);
    // An odd highest index shows that the loader reads the stored value rather than resetting it
    // to 255.
    im.format.maxPaletteIndex = 77;
    im.width = 3;
    im.height = 2;
    im.pitch = 4;
    const std::vector<uint8_t> data = {1, 2, 3, 0, 4, 5, 6, 0};
    ByteStream s(DbimBytes(im, data.size(), data));
    OwnedImage out;
    ASSERT_EQ(LoadDbimImage(s.get(), out.get(), 0), 0);
    // The whole format struct, palette included, must come back byte for byte.
    EXPECT_EQ(0, std::memcmp(&out->format, &im.format, sizeof(PIXELFORMAT)));
    EXPECT_EQ(out->pitch, 4);
    EXPECT_EQ(0, std::memcmp(out->pixels, data.data(), data.size()));
  }
  {
    // DXT1: no mask block, no palette; 8x4 pixels are two 8-byte blocks.
    BASEIMAGE im{};
    im.format.kind = PIXEL_KIND_DXT1;
    im.format.bytesPerPixel = 4;
    im.format.colorBits = 4;
    im.width = 8;
    im.height = 4;
    const std::vector<uint8_t> data(16, 0x5A);
    ByteStream s(DbimBytes(im, data.size(), data));
    OwnedImage out;
    ASSERT_EQ(LoadDbimImage(s.get(), out.get(), 0), 0);
    EXPECT_EQ(out->format.kind, PIXEL_KIND_DXT1);
    EXPECT_EQ(0, std::memcmp(out->pixels, data.data(), data.size()));
  }
}

// A 2x4 ARGB8 image with pitch 8 needs exactly 32 bytes. The first load proves this file is
// accepted, so each later refusal comes from the one field changed.
TEST(DbimLoader, DataSmallerThanTheImageOrImpossibleFieldsAreRefused) {
  BASEIMAGE im{};
  SetPixelFormatARGB8(&im.format);
  im.width = 2;
  im.height = 4;
  im.pitch = 8;
  const std::vector<uint8_t> data(32, 1);
  auto refused = [](const std::vector<uint8_t>& bytes) {
    ByteStream s(bytes);
    OwnedImage out;
    const int r = LoadDbimImage(s.get(), out.get(), 0);
    return r == -1 && out->pixels == nullptr;
  };
  {
    ByteStream s(DbimBytes(im, 32, data));
    OwnedImage out;
    ASSERT_EQ(LoadDbimImage(s.get(), out.get(), 0), 0);
  }
  EXPECT_TRUE(refused(DbimBytes(im, 31, std::vector<uint8_t>(31, 1)))) << "size below rows x pitch";
  EXPECT_TRUE(refused(DbimBytes(im, 32, std::vector<uint8_t>(20, 1)))) << "data cut";
  EXPECT_TRUE(refused(DbimBytes(im, uint64_t{1} << 40, data))) << "size beyond the cap";
  BASEIMAGE mips = im;
  // The next level is 1x2 at 4 bytes per pixel, needing 8 bytes past the 32 given.
  mips.mipCount = 2;  // a 1x2 level more: 8 bytes beyond the top level
  EXPECT_TRUE(refused(DbimBytes(mips, 32, data))) << "levels not in the data";
  BASEIMAGE narrow = im;
  narrow.pitch = 4;
  // A pitch of 4 is below the 2 * 4 = 8 bytes one row needs.
  EXPECT_TRUE(refused(DbimBytes(narrow, 32, data))) << "pitch below a row";
  BASEIMAGE shifted = im;
  shifted.format.redShift = 40;
  EXPECT_TRUE(refused(DbimBytes(shifted, 32, data))) << "shift past the word";
  BASEIMAGE cube = im;
  cube.cubeFaceCount = 3;
  // Data for six faces is present, yet a face count of 3 is still refused.
  EXPECT_TRUE(refused(DbimBytes(cube, 32 * 6, std::vector<uint8_t>(32 * 6, 1)))) << "three faces";
}

}  // namespace
