// The libpng loader under an allocation cap (allocation_cap.h): every chunk the loader does not read, stating a
// length of nearly 8 MB (the most libpng lets a chunk state) in a file of a few dozen bytes, is refused without any
// allocation above 1 MiB.
#include "allocation_cap.h"
#include "library/image/image_loaders.h"
#include "tests/library/image/image_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out->push_back(uint8_t(v >> shift));
}

// A 1 x 1 truecolour PNG's signature and IHDR, then a chunk of `type` stating `statedLength` bytes of which only
// ten follow: 51 bytes in all.
std::vector<uint8_t> ShortFileWithLongChunk(const char* type, uint32_t statedLength) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PutBe32(&f, 13);
  f.insert(f.end(), {'I', 'H', 'D', 'R'});
  PutBe32(&f, 1);
  PutBe32(&f, 1);
  f.insert(f.end(), {8, 2, 0, 0, 0});
  PutBe32(&f, 0x907753DEu);  // the CRC of that IHDR
  PutBe32(&f, statedLength);
  f.insert(f.end(), type, type + 4);
  f.insert(f.end(), {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x', 'y'});
  return f;
}

TEST(PngChunkAllocation, UnreadChunksStatingMegabytesAllocateNoMoreThanTheCap) {
  const char* kTypes[] = {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL", "prVt"};
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    const std::vector<uint8_t> bytes = ShortFileWithLongChunk(type, 7999999);
    ASSERT_EQ(bytes.size(), 51u);
    image_test::ByteStream stream(bytes);
    image_test::OwnedImage image;
    allocation_cap::Arm();
    const int result = LoadPngImageLib(stream.get(), image.get(), 0);
    const size_t largest = allocation_cap::Disarm();
    EXPECT_EQ(result, -1);
    EXPECT_LE(largest, allocation_cap::kCap) << "largest request " << largest;
    EXPECT_EQ(image->pixels, nullptr);
  }
}

}  // namespace
