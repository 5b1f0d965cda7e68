// The library's heaps under LeakSanitizer: an object of the system heap whose only pointer is kept in a block of
// one of our heaps (as a graph's tile keeps its Direct3D view) is still in use, and the leak check must see that.
#include "library/core/heap.h"

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

namespace {

constexpr size_t kGrowth = 0x100000;

// Not inlined, so that no copy of the pointer stays in the test's own frame or registers.
[[gnu::noinline]] void KeepOnlyInBlock(void** block) { *block = new int[8]; }
[[gnu::noinline]] void DeleteFromBlock(void** block) {
  delete[] static_cast<int*>(*block);
  *block = nullptr;
}

TEST(HeapLeakCheckTest, ObjectHeldOnlyByAHeapBlockIsNotALeak) {
  HEAP_RECORD heap{};
  ASSERT_EQ(0, HeapSetUp(&heap, kHeapKindTlsf, 16, 1, kGrowth, nullptr, PageAreaAlloc, PageAreaFree,
                         PageAreaAddress, PageAreaSize, nullptr, 0));
  auto** block = static_cast<void**>(HeapAllocBlock(&heap, sizeof(void*), 0, "heap_leak_check_test.cpp", 1));
  ASSERT_NE(nullptr, block);
  KeepOnlyInBlock(block);
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
  DeleteFromBlock(block);
  FreeMemory(block);
  HeapShutDown(&heap);
  // Pages given back are no longer read: a later check must not touch them.
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
}

}  // namespace
