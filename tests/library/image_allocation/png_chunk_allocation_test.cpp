// The libpng loader under an allocation cap: every chunk the loader does not read, stating a length of nearly
// 8 MB (the most libpng lets a chunk state) in a file of a few dozen bytes, is refused without any allocation
// above 1 MiB. This binary replaces malloc and its kin with a counting version over glibc's allocator: while
// armed it records the largest request and refuses (null) any request above the cap, as a memory limit would.
#include "library/image/image_loaders.h"
#include "tests/library/image/image_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

constexpr size_t kCap = size_t{1} << 20;
std::atomic<bool> armed{false};
std::atomic<size_t> largest{0};

bool Allowed(size_t size) {
  if (!armed.load(std::memory_order_relaxed)) return true;
  size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  return size <= kCap;
}

}  // namespace

extern "C" void* malloc(size_t size) { return Allowed(size) ? __libc_malloc(size) : nullptr; }
extern "C" void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return Allowed(count * size) ? __libc_calloc(count, size) : nullptr;
}
extern "C" void* realloc(void* block, size_t size) { return Allowed(size) ? __libc_realloc(block, size) : nullptr; }
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  return Allowed(size) ? __libc_memalign(alignment, size) : nullptr;
}
extern "C" void* memalign(size_t alignment, size_t size) {
  return Allowed(size) ? __libc_memalign(alignment, size) : nullptr;
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  if (!Allowed(size)) return ENOMEM;
  *out = __libc_memalign(alignment, size);
  return *out != nullptr ? 0 : ENOMEM;
}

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
    largest = 0;
    armed = true;
    const int result = LoadPngImageLib(stream.get(), image.get(), 0);
    armed = false;
    EXPECT_EQ(result, -1);
    EXPECT_LE(largest.load(), kCap) << "largest request " << largest.load();
    EXPECT_EQ(image->pixels, nullptr);
  }
}

}  // namespace
