// The library's own TIFF loader, the platform loader's TIFF decoding and the whole loading road under an
// allocation cap (allocation_cap.h): a file of a few hundred bytes
// whose tags claim a picture of hundreds of megabytes is refused before any buffer for the picture or for a strip or
// tile is made. The cap is 16 MiB: libtiff itself keeps 16 bytes for each strip or tile the picture is cut into
// (4 MB for the fuzzing input below) when it reads the directory.
#include "allocation_cap.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "tests/library/image/image_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void PutLe(std::vector<uint8_t>* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A little-endian TIFF: its directory of LONG fields (counts of one but for the block offsets and byte counts),
// then `payload` bytes of 0x55 where every block of the directory points.
struct Claim {
  uint32_t width, height;
  uint32_t compression;
  uint32_t samples, bits, photometric;
  uint32_t tileSize;  // 0: strips, one of them for the whole picture
  uint32_t blocks;    // offsets and byte counts listed
  uint32_t payload;
};

std::vector<uint8_t> ClaimBytes(const Claim& c) {
  struct Entry {
    uint16_t tag;
    std::vector<uint32_t> values;
  };
  const uint32_t bits[3] = {c.bits, c.bits, c.bits};
  std::vector<Entry> entries = {{256, {c.width}},       {257, {c.height}},
                                {258, std::vector<uint32_t>(bits, bits + std::min(c.samples, 3u))},
                                {259, {c.compression}}, {262, {c.photometric}}};
  const bool tiled = c.tileSize != 0;
  if (!tiled) entries.push_back({273, {}});
  entries.push_back({277, {c.samples}});
  if (!tiled) entries.push_back({278, {c.height}});
  if (!tiled) entries.push_back({279, {}});
  if (tiled) {
    entries.push_back({322, {c.tileSize}});
    entries.push_back({323, {c.tileSize}});
    entries.push_back({324, {}});
    entries.push_back({325, {}});
  }
  // Header, directory, the arrays too long for their entries, the payload.
  uint32_t at = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
  const uint32_t arrays = at;
  const uint32_t arrayBytes = c.blocks > 1 ? c.blocks * 4 : 0;
  const uint32_t payloadAt = arrays + 2 * arrayBytes + 3 * 4;
  for (Entry& e : entries) {
    if (e.tag == 273 || e.tag == 324) e.values.assign(c.blocks, payloadAt);
    if (e.tag == 279 || e.tag == 325) e.values.assign(c.blocks, c.payload);
  }
  std::vector<uint8_t> f = {'I', 'I'};
  PutLe(&f, 42, 2);
  PutLe(&f, 8, 4);
  PutLe(&f, uint32_t(entries.size()), 2);
  std::vector<uint8_t> extra;
  for (const Entry& e : entries) {
    PutLe(&f, e.tag, 2);
    const bool shortType = e.tag == 258;
    PutLe(&f, shortType ? 3 : 4, 2);
    PutLe(&f, uint32_t(e.values.size()), 4);
    const uint32_t size = uint32_t(e.values.size()) * (shortType ? 2 : 4);
    if (size <= 4) {
      std::vector<uint8_t> field;
      for (uint32_t v : e.values) PutLe(&field, v, shortType ? 2 : 4);
      field.resize(4, 0);
      f.insert(f.end(), field.begin(), field.end());
      continue;
    }
    PutLe(&f, at, 4);
    for (uint32_t v : e.values) PutLe(&extra, v, shortType ? 2 : 4);
    at += size;
  }
  PutLe(&f, 0, 4);
  f.insert(f.end(), extra.begin(), extra.end());
  f.resize(payloadAt, 0);
  f.insert(f.end(), c.payload, uint8_t(0x55));
  return f;
}

class TiffClaimAllocation : public ::testing::Test {
 protected:
  static constexpr size_t kCap = size_t{16} << 20;

  // The factory is made before counting starts: only the load is measured.
  void SetUp() override { CreateWicFactory(); }
  void TearDown() override { ReleaseWicFactory(); }

  static void ExpectRefusedUnderTheCap(const std::vector<uint8_t>& bytes) {
    for (const char* road : {"library loader", "platform loader", "whole road"}) {
      SCOPED_TRACE(road);
      image_test::ByteStream stream(bytes);
      image_test::OwnedImage image;
      allocation_cap::Arm(kCap);
      int result = -1;
      if (road[0] == 'l') {
        result = LoadTiffImage(stream.get(), image.get(), 0);
      } else if (road[0] == 'p') {
        result = LoadWicImage(stream.get(), image.get(), 0);
      } else {
        result = LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 1, image.get(),
                                           nullptr, nullptr);
      }
      const size_t largest = allocation_cap::Disarm();
      EXPECT_EQ(result, -1);
      EXPECT_LE(largest, kCap) << "largest request " << largest;
      EXPECT_EQ(image->pixels, nullptr);
    }
  }
};

// The fuzzing input that showed it: 380 bytes claiming 8,585,236 x 18 pixels in tiles, of which the file lists none
// that it holds.
TEST_F(TiffClaimAllocation, TinyFileClaimingAHugeTiledPictureIsRefused) {
  std::ifstream in(std::string(ZARV_FIXTURES_DIR) + "/fuzz/codec_loaders/tiff_tiny_file_huge_claim.tif",
                   std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 380u);
  ExpectRefusedUnderTheCap(bytes);
}

// Strips and tiles of every kind of compression that cannot hold what they claim: uncompressed ones shorter than
// their pixels, deflate and PackBits ones claiming more than they can expand to, JPEG ones claiming over a thousand
// times their size for a picture past 64 MiB, a tile far larger than the picture, and tiles the file does not list.
TEST_F(TiffClaimAllocation, BlocksThatCannotHoldTheirClaimAreRefused) {
  struct Case {
    const char* name;
    Claim claim;
  };
  const Case cases[] = {
      {"uncompressed strip", {8000, 8000, 1, 3, 8, 2, 0, 1, 200}},
      {"deflate strip", {16000, 16000, 8, 1, 8, 1, 0, 1, 200}},
      {"PackBits strip", {8000, 8000, 32773, 3, 8, 2, 0, 1, 200}},
      {"JPEG strip", {10000, 10000, 7, 3, 8, 2, 0, 1, 200}},
      {"one tile far larger than the picture", {16, 16, 8, 3, 8, 2, 65520, 1, 200}},
      {"uncompressed tiles", {6000, 6000, 1, 3, 8, 2, 3008, 4, 200}},
      {"one tile listed of many", {16000, 16000, 8, 1, 8, 1, 4000, 1, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefusedUnderTheCap(ClaimBytes(c.claim));
  }
}

// The same directory with blocks that do hold their pixels loads, so the refusals above are about the claims.
TEST_F(TiffClaimAllocation, TheSameDirectoryHoldingItsPixelsLoads) {
  const std::vector<uint8_t> bytes = ClaimBytes({20, 10, 1, 3, 8, 2, 0, 1, 600});
  image_test::ByteStream stream(bytes);
  image_test::OwnedImage image;
  ASSERT_EQ(LoadWicImage(stream.get(), image.get(), 0), 0);
  EXPECT_EQ(image->width, 20);
  EXPECT_EQ(image->height, 10);
  EXPECT_EQ(static_cast<const uint8_t*>(image->pixels)[0], 0x55);
  image_test::ByteStream again(bytes);
  image_test::OwnedImage own;
  ASSERT_EQ(LoadTiffImage(again.get(), own.get(), 0), 0);
  EXPECT_EQ(static_cast<const uint8_t*>(own->pixels)[0], 0x55);
}

}  // namespace
