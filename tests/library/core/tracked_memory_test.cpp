// Tracked memory: the size split between the two heaps, zeroing, resizing, totals and the dump.
#include "library/core/tracked_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library/core/heap.h"
#include "library/core/log.h"
#include "memory_test_support.h"

namespace {

// Finds the heap that owns a block by reading the tag stored with the block.
HEAP_RECORD* HeapOf(void* p) { return HeapTagOf(p)->Heap; }

TEST(TrackedMemoryTest, ZeroBytesGiveAOneByteBlock) {
  // A request for zero bytes still yields a real block: its size reads back as 1 and its address
  // is 16-byte aligned.
  void* p = TrackedAlloc(0, __FILE__, __LINE__);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1u, GetAllocSize(p));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
  TrackedFree(p);
}

TEST(TrackedMemoryTest, RequestsSplitBetweenTheHeapsAt64KiB) {
  struct Case {
    size_t size;
    bool small;
  } cases[] = {{1, true}, {65535, true}, {65536, true}, {65537, false}, {1 << 20, false}};
  for (const Case& c : cases) {
    void* p = TrackedAlloc(c.size, __FILE__, __LINE__);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.small ? TrackedSmallBlockHeap() : TrackedLargeBlockHeap(), HeapOf(p)) << c.size;
    TrackedFree(p);
  }
}

TEST(TrackedMemoryTest, AllocZeroClearsReusedMemory) {
  // The block is dirtied and freed first so the zeroing request can land on reused memory, where
  // fresh pages would hide a missing clear.
  void* dirty = TrackedAlloc(5000, __FILE__, __LINE__);
  memset(dirty, 0xEE, 5000);
  TrackedFree(dirty);
  auto* p = static_cast<uint8_t*>(TrackedAllocZero(5000, __FILE__, __LINE__));
  ASSERT_NE(nullptr, p);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(0, p[i]) << i;
  TrackedFree(p);
}

TEST(TrackedMemoryTest, ReallocOfNullAllocatesAndToZeroKeepsTheBlock) {
  int count = GetTrackedAllocCount();
  uint32_t total = GetTrackedAllocTotal();
  // Realloc of null behaves as an allocation, raising the count by one and the total by 48.
  void* p = TrackedRealloc(nullptr, 48, __FILE__, __LINE__);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(count + 1, GetTrackedAllocCount());
  EXPECT_EQ(total + 48, GetTrackedAllocTotal());
  // Resizing to zero returns null but keeps the block live at 48 bytes, with the count and total
  // unchanged.
  EXPECT_EQ(nullptr, TrackedRealloc(p, 0, __FILE__, __LINE__));
  EXPECT_EQ(48u, GetAllocSize(p));
  EXPECT_EQ(count + 1, GetTrackedAllocCount());
  EXPECT_EQ(total + 48, GetTrackedAllocTotal());
  TrackedFree(p);
  EXPECT_EQ(count, GetTrackedAllocCount());
  EXPECT_EQ(total, GetTrackedAllocTotal());
}

TEST(TrackedMemoryTest, ResizedBlocksStayInTheirHeapAndKeepTheirBytes) {
  uint32_t total = GetTrackedAllocTotal();
  auto* p = static_cast<uint8_t*>(TrackedAlloc(1000, __FILE__, __LINE__));
  for (int i = 0; i < 1000; ++i) p[i] = uint8_t(i);
  // Because the second block sits right after the first, the first cannot simply grow where it is.
  void* keep = TrackedAlloc(16, __FILE__, __LINE__);  // forces a move
  auto* q = static_cast<uint8_t*>(TrackedRealloc(p, 200000, __FILE__, __LINE__));
  ASSERT_NE(nullptr, q);
  // The grown block is expected to stay in the small-block heap even though 200000 bytes is above
  // the 64 KiB split.
  EXPECT_EQ(TrackedSmallBlockHeap(), HeapOf(q));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(uint8_t(i), q[i]);
  // Only the new size counts in the total: 200000 plus the 16 bytes kept, with the old 1000 bytes
  // gone.
  EXPECT_EQ(total + 200000 + 16, GetTrackedAllocTotal());
  TrackedFree(q);
  TrackedFree(keep);
  EXPECT_EQ(total, GetTrackedAllocTotal());
}

TEST(TrackedMemoryTest, FreeOfNullChangesNothing) {
  int count = GetTrackedAllocCount();
  uint32_t total = GetTrackedAllocTotal();
  TrackedFree(nullptr);
  EXPECT_EQ(count, GetTrackedAllocCount());
  EXPECT_EQ(total, GetTrackedAllocTotal());
}

TEST(TrackedMemoryTest, DumpListsLiveBlocksAndTotals) {
  TempFolder folder;
  LogResetForTest();
  // The log is sent to a temporary folder so the dump can be read back from Log.txt.
  LogSetFolder(folder.path16().c_str());
  int count = GetTrackedAllocCount();
  uint32_t total = GetTrackedAllocTotal();
  void* a = TrackedAlloc(10, "some/where/first_block_file.cpp", 11);
  void* b = TrackedAlloc(20, "second.cpp", 22);
  void* c = TrackedAlloc(30, "third.cpp", 33);
  memcpy(a, "0123456789", 10);
  // Block b is freed before the dump, so only a and c (10 + 30 = 40 bytes, 2 blocks) should
  // appear.
  TrackedFree(b);
  EXPECT_EQ(count + 2, GetTrackedAllocCount());
  EXPECT_EQ(total + 40, GetTrackedAllocTotal());
  TrackedDump();
  std::string log = ReadFileBytes(folder.path() + "/Log.txt");
  RestoreTestLog();

  EXPECT_NE(std::string::npos, log.find("Alloc memory dump\r\n"));
  // The long source path is expected to appear only as its trailing part.
  EXPECT_NE(std::string::npos, log.find("file:st_block_file.cpp ")) << log;
  EXPECT_NE(std::string::npos, log.find("line:11     ")) << log;
  // The 10 data bytes are listed in hex: the ASCII digits '0' to '9' give 30 to 39.
  EXPECT_NE(std::string::npos, log.find("data:[30 31 32 33 34 35 36 37 38 39]\r\n")) << log;
  // "third.cpp" has 9 characters, padded to a 26-character column and followed by 2 more spaces
  // before the line field.
  EXPECT_NE(std::string::npos, log.find("file:third.cpp" + std::string(26 - 9 + 2, ' ') + "line:33")) << log;
  EXPECT_EQ(std::string::npos, log.find("second.cpp")) << log;
  char totals[128];
  snprintf(totals, sizeof totals, "\tTotal size:%d(%.3fkb)  Alloc num:%d\r\n", int(total + 40),
           double(float(total + 40) / 1024.0f), count + 2);
  EXPECT_NE(std::string::npos, log.find(totals)) << log;
  TrackedFree(a);
  TrackedFree(c);
}

TEST(TrackedMemoryTest, ImpossibleRequestsReturnNullAndChangeNoTotals) {
  int count = GetTrackedAllocCount();
  uint32_t total = GetTrackedAllocTotal();
  // Sizes whose arithmetic would wrap near 4 GiB on a 32-bit build, and beyond: refused, dumped, no growth.
  for (size_t n : {size_t(0xFFFFFFF0u), size_t(0x80000000u), SIZE_MAX}) {
    EXPECT_EQ(nullptr, TrackedAlloc(n, __FILE__, __LINE__)) << n;
  }
  void* p = TrackedAlloc(32, __FILE__, __LINE__);
  // A resize that cannot be met returns null and leaves the original 32-byte block untouched.
  EXPECT_EQ(nullptr, TrackedRealloc(p, SIZE_MAX, __FILE__, __LINE__));
  EXPECT_EQ(32u, GetAllocSize(p));
  TrackedFree(p);
  EXPECT_EQ(count, GetTrackedAllocCount());
  EXPECT_EQ(total, GetTrackedAllocTotal());
}

TEST(TrackedMemoryTest, HeapsCheckAndTickRunOnLiveHeaps) {
  TrackedHeapsStart();
  void* p = TrackedAlloc(64, __FILE__, __LINE__);
  // On live heaps both the check and the tick are expected to return 0.
  EXPECT_EQ(0, TrackedHeapsCheck());
  EXPECT_EQ(0, TrackedHeapsTick());
  TrackedFree(p);
}

TEST(TrackedMemoryTest, ThreadsAllocateAndFreeTogether) {
  int count = GetTrackedAllocCount();
  uint32_t total = GetTrackedAllocTotal();
  // Each worker fills its blocks with its own seed and checks every byte before freeing, so a
  // block shared with another thread or overwritten would show as a mismatch.
  auto worker = [](unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::pair<uint8_t*, size_t>> live;
    for (int op = 0; op < 20000; ++op) {
      // The number of live blocks is capped at 200 per worker, and an allocation is forced
      // whenever none is live.
      if (live.size() < 200 && (live.empty() || rng() % 2 == 0)) {
        // Most sizes fall between 1 and 600; about one pick in 50 goes up to 100000, which crosses
        // into the large-block heap.
        size_t n = 1 + rng() % (rng() % 50 == 0 ? 100000 : 600);
        auto* p = static_cast<uint8_t*>(TrackedAlloc(n, __FILE__, __LINE__));
        if (p == nullptr) return false;
        memset(p, int(seed), n);
        live.emplace_back(p, n);
      } else {
        size_t i = rng() % live.size();
        for (size_t k = 0; k < live[i].second; ++k) {
          if (live[i].first[k] != uint8_t(seed)) return false;
        }
        TrackedFree(live[i].first);
        // A freed slot is filled with the last entry so removal stays constant-time.
        live[i] = live.back();
        live.pop_back();
      }
    }
    for (auto& b : live) TrackedFree(b.first);
    return true;
  };
  bool ok[4] = {};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back([&, t] { ok[t] = worker(t + 1); });
  for (std::thread& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
  // Once every worker has freed all its blocks, the count and total must return to their starting
  // values.
  EXPECT_EQ(count, GetTrackedAllocCount());
  EXPECT_EQ(total, GetTrackedAllocTotal());
  TrackedHeapsCheck();
}

}  // namespace

namespace {

// An emptied area is kept for the next growth instead of being unmapped at once: a large buffer freed and asked
// for again lands where it was, with its pages still there. A second emptied area sends the kept one back, and
// the heaps' stop returns everything, after which allocation starts afresh.
TEST(TrackedMemoryTest, AnEmptiedAreaIsKeptForTheNextGrowthOnly) {
  // Stopping the heaps first starts the test from a state with no kept area.
  TrackedHeapsStop();
  const size_t size = 3 * 0x100000;
  uint8_t* first = static_cast<uint8_t*>(TRACKED_ALLOC(size));
  ASSERT_NE(nullptr, first);
  memset(first, 7, size);
  TrackedFree(first);
  // The emptied area is kept but not counted among the heap's areas.
  EXPECT_EQ(0, HeapAreaCount(TrackedLargeBlockHeap()));
  uint8_t* again = static_cast<uint8_t*>(TRACKED_ALLOC(size));
  EXPECT_EQ(first, again);
  // Fresh pages from the system would read 0 here.
  EXPECT_EQ(7, again[size / 2]);
  // A request bigger than the kept area needs new pages; both areas fall empty, and one of them is kept.
  uint8_t* bigger = static_cast<uint8_t*>(TRACKED_ALLOC(64 * 0x100000));
  ASSERT_NE(nullptr, bigger);
  // The 64 MiB request cannot use the 3 MiB area, so a second area is added.
  EXPECT_EQ(2, HeapAreaCount(TrackedLargeBlockHeap()));
  TrackedFree(again);
  TrackedFree(bigger);
  EXPECT_EQ(0, HeapAreaCount(TrackedLargeBlockHeap()));
  // The test expects no other tracked blocks to be live at this point.
  EXPECT_EQ(0, GetTrackedAllocCount());
  TrackedHeapsCheck();
  TrackedHeapsStop();
  // After the stop has returned every area, a new allocation still has to succeed.
  void* fresh = TRACKED_ALLOC(size);
  ASSERT_NE(nullptr, fresh);
  TrackedFree(fresh);
}

}  // namespace
