// The tagged two-level segregated-fit heap: layout, size classes, splitting and merging, growth and return of
// areas, resizing, the error walk, and the fatal stops on misuse.
#include "library/core/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library/core/log.h"
#include "memory_test_support.h"

namespace {

// Passed to HeapSetUp; FirstAllocationObtainsOneAreaWithOneUsedAndOneFreeBlock expects the first
// area to be at least 0x100000 + request + this many bytes.
constexpr size_t kGrowth = 0x400000;

class HeapTest : public ::testing::Test {
 protected:
  // Areas come from the page-area callbacks of memory_test_support, and TearDown shuts the heap
  // down after every test, so each test starts with no areas.
  void SetUp() override {
    ASSERT_EQ(0, HeapSetUp(&heap, kHeapKindTlsf, 16, 1, kGrowth, nullptr, PageAreaAlloc, PageAreaFree,
                           PageAreaAddress, PageAreaSize, nullptr, 0));
  }
  void TearDown() override { HeapShutDown(&heap); }

  // Passes alignment 0; the tests expect such blocks on 16-byte boundaries.
  void* Alloc(size_t n, const char* path = "heap_test.cpp", int line = 1) {
    return HeapAllocBlock(&heap, n, 0, path, line);
  }

  HEAP_RECORD heap;
};

// Joins the two id fields into one value; IdCounterWrapsAfter24Bits shows the id running to
// 0xFFFFFF before it wraps.
uint32_t IdOf(void* p) {
  MemTag* tag = HeapTagOf(p);
  return tag->IDLow | (uint32_t(tag->IDHigh) << 16);
}

TEST(HeapLayoutTest, ConstantsFollowFromTheTagSize) {
  // Pointer-sized fields make the tag 112 bytes on a 64-bit build (72 on a 32-bit one); user memory starts at
  // least tag + guard + distance word after the tag, and the smallest block is two tags.
  EXPECT_EQ(sizeof(MemTag), kHeapTagBytes);
  EXPECT_EQ(0u, kHeapTagBytes % 16);
  EXPECT_EQ(kHeapTagBytes + 20, kHeapUserOffsetMin);
  EXPECT_EQ(2 * kHeapTagBytes, kHeapMinBlockBytes);
  EXPECT_EQ(32u, sizeof(HEAP_PAGE_RECORD));
  if (sizeof(void*) == 8) {
    EXPECT_EQ(112u, kHeapTagBytes);
    EXPECT_EQ(132u, kHeapUserOffsetMin);
    EXPECT_EQ(224u, kHeapMinBlockBytes);
  }
  // The magic word equals the bytes "DMEM" read in host byte order.
  uint32_t magic;
  memcpy(&magic, "DMEM", 4);
  EXPECT_EQ(kHeapTagMagic, magic);
}

// Worked for a = 64 on a 64-bit build: (1 + 224 + 192 - 0 - 2) = 415, and 415 rounded down to a
// multiple of 64 is 384.
TEST(HeapLayoutTest, NeededBlockSizes) {
  // n + min block + 3a - ((n + a - 1) mod a) - 2, rounded down to a: for a = 16 that is the user size rounded up
  // to 16 plus min block + 16.
  struct Case {
    size_t n, a, expected;
  } cases[] = {
      {1, 16, 16 + kHeapMinBlockBytes + 16},
      {16, 16, 16 + kHeapMinBlockBytes + 16},
      {17, 16, 32 + kHeapMinBlockBytes + 16},
      {100, 16, 112 + kHeapMinBlockBytes + 16},
      {4096, 16, 4096 + kHeapMinBlockBytes + 16},
      {1, 64, (1 + kHeapMinBlockBytes + 192 - 0 - 2) & ~size_t(63)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, HeapBlockSizeFor(c.n, c.a)) << "n=" << c.n << " a=" << c.a;
    // Whatever the alignment, the block holds the aligned user memory and the end guard.
    size_t worstUser = AlignUpForTest(kHeapUserOffsetMin + 15, c.a);
    EXPECT_GE(HeapBlockSizeFor(c.n, c.a), AlignUpForTest(worstUser + c.n + kHeapGuardBytes, 16));
  }
}

// The first index is the position of the top set bit, the second the next five bits below it: 4224
// = 4096 + 128 and each of the 32 steps above 4096 is 128 wide, so 12 and 1; for 255, (255 - 128)
// / 4 = 31.
TEST(HeapLayoutTest, SizeClasses) {
  struct Case {
    size_t size;
    int fli, sli;
  } cases[] = {
      {128, 7, 0},       {kHeapMinBlockBytes, 7, 24}, {255, 7, 31},       {256, 8, 0},
      {4096, 12, 0},     {4224, 12, 1},               {0x100000, 20, 0},  {0x17FFFF, 20, 15},
      {0x7F000000, 30, 31}, {0x80000000u, 31, 0},     {0xFFFFFFFFu, 31, 31},
  };
  for (const Case& c : cases) {
    int f = -1, s = -1;
    HeapSizeClass(c.size, &f, &s);
    EXPECT_EQ(c.fli, f) << c.size;
    EXPECT_EQ(c.sli, s) << c.size;
  }
}

TEST_F(HeapTest, FirstAllocationObtainsOneAreaWithOneUsedAndOneFreeBlock) {
  void* p = Alloc(100);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
  ASSERT_EQ(1, HeapAreaCount(&heap));
  // The area must hold the request plus the growth step on top of 0x100000.
  EXPECT_GE(heap.FirstMem->Size, size_t(0x100000 + 100 + 0x400000));
  EXPECT_EQ(1, heap.UseTagNum);
  EXPECT_EQ(1, heap.FreeTagNum);
  EXPECT_EQ(100u, GetAllocSize(p));
  MemTag* tag = HeapTagOf(p);
  EXPECT_EQ(kHeapTagMagic, tag->Magic);
  EXPECT_EQ(tag->Size, heap.TotalUseSize);
  // Every byte of the area's tag space is in either the used block or the free remainder.
  EXPECT_EQ(heap.FirstMem->TagSpaceSize, heap.TotalUseSize + heap.TotalFreeSize);
  HeapErrorCheck(&heap);
}

// When the only used block is freed, the whole area goes back through the page-area callbacks and
// the heap holds no tags.
TEST_F(HeapTest, FreeingTheOnlyBlockReturnsTheArea) {
  void* p = Alloc(100);
  ASSERT_EQ(1, HeapAreaCount(&heap));
  FreeMemory(p);
  EXPECT_EQ(0, HeapAreaCount(&heap));
  EXPECT_EQ(0, heap.FreeTagNum);
  EXPECT_EQ(0u, heap.TotalFreeSize);
  EXPECT_EQ(nullptr, heap.FirstTag);
  HeapErrorCheck(&heap);
}

TEST_F(HeapTest, AdjacentFreedBlocksMergeInEitherOrder) {
  for (bool firstThenSecond : {true, false}) {
    void* a = Alloc(300);
    void* b = Alloc(300);
    // keep stops the freed pair from merging with the area's free tail, so they must merge with
    // each other and leave exactly two free tags.
    void* keep = Alloc(300);
    ASSERT_EQ(1, heap.FreeTagNum);
    FreeMemory(firstThenSecond ? a : b);
    FreeMemory(firstThenSecond ? b : a);
    // One free block covers both, plus the area's tail.
    EXPECT_EQ(2, heap.FreeTagNum);
    MemTag* merged = HeapTagOf(a);
    EXPECT_EQ(0, merged->Flags & kTagInUse);
    // The merged block starts at a's tag and ends exactly where keep's tag begins, so it spans
    // both freed blocks.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(HeapTagOf(keep)), reinterpret_cast<uintptr_t>(merged) + merged->Size);
    HeapErrorCheck(&heap);
    FreeMemory(keep);
    EXPECT_EQ(0, HeapAreaCount(&heap));
  }
}

TEST_F(HeapTest, RestBelowTheSmallestBlockIsTakenWholeAtItIsSplit) {
  // A free block of (used end + rest) bytes at the area's start, between nothing and a used barrier. All sizes
  // are multiples of 16, so the largest rest that stays attached is min block - 16.
  const size_t n = 4096;
  // On a 64-bit build the user memory starts at (132 + 15) / 16 * 16 = 144 bytes into the block.
  const size_t usedBytes = (kHeapUserOffsetMin + 15) / 16 * 16 + n + kHeapGuardBytes;
  struct Case {
    size_t rest;
    bool split;
  } cases[] = {{kHeapMinBlockBytes - 16, false}, {kHeapMinBlockBytes, true}};
  for (const Case& c : cases) {
    size_t holeBytes = usedBytes + c.rest;
    // Inverts the layout so the hole's tag Size comes out exactly holeBytes, which the assertion
    // checks.
    size_t holeUser = holeBytes - ((kHeapUserOffsetMin + 15) / 16 * 16) - kHeapGuardBytes;
    void* hole = Alloc(holeUser);
    // The barrier keeps the freed hole from merging with the area's free tail.
    void* barrier = Alloc(16);
    ASSERT_EQ(holeBytes, HeapTagOf(hole)->Size);
    FreeMemory(hole);
    int freeBefore = heap.FreeTagNum;
    void* p = Alloc(n);
    ASSERT_EQ(hole, p) << "the hole's class lies above the request's, so it is found first";
    EXPECT_EQ(c.split ? usedBytes : holeBytes, HeapTagOf(p)->Size) << c.rest;
    // A split leaves a new free piece in place of the hole, so the count is unchanged; taking the
    // hole whole removes one free tag.
    EXPECT_EQ(c.split ? freeBefore : freeBefore - 1, heap.FreeTagNum);
    HeapErrorCheck(&heap);
    FreeMemory(p);
    FreeMemory(barrier);
  }
}

TEST_F(HeapTest, ReallocKeepsTheAddressWhenTheBlockCanStay) {
  void* p = Alloc(1000);
  memset(p, 0x5A, 1000);
  uint32_t id = IdOf(p);
  EXPECT_EQ(p, ReallocMemory(p, 1000, 0, "same.cpp", 7));
  // A same-size realloc keeps the address but stamps a new id and the new path into the tag.
  EXPECT_NE(id, IdOf(p)) << "the same size stamps the tag afresh";
  EXPECT_STREQ("same.cpp", HeapTagOf(p)->Name);

  EXPECT_EQ(p, ReallocMemory(p, 200, 0, "smaller.cpp", 8));
  EXPECT_EQ(200u, GetAllocSize(p));
  HeapErrorCheck(&heap);

  // The next neighbour is the area's free tail: growing stays in place.
  EXPECT_EQ(p, ReallocMemory(p, 50000, 0, "larger.cpp", 9));
  EXPECT_EQ(50000u, GetAllocSize(p));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(0x5A, static_cast<uint8_t*>(p)[i]);
  HeapErrorCheck(&heap);
  FreeMemory(p);
}

// The barrier sits right behind p, so growing to 4000 cannot stay in place and must move and free
// the old block.
TEST_F(HeapTest, ReallocMovesAndCopiesOnlyTheUserBytes) {
  void* p = Alloc(40);
  void* barrier = Alloc(40);
  memset(p, 0x33, 40);
  void* q = ReallocMemory(p, 4000, 0, "moved.cpp", 3);
  ASSERT_NE(nullptr, q);
  EXPECT_NE(p, q);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(0x33, static_cast<uint8_t*>(q)[i]);
  EXPECT_EQ(1, HeapTagOf(barrier)->Flags & kTagInUse ? 1 : 0);
  EXPECT_EQ(0, HeapTagOf(p)->Flags & kTagInUse);
  HeapErrorCheck(&heap);
  // A 64-aligned request: moving copies the user bytes only, never the old block's whole room.
  void* r = ReallocMemory(q, 10000, 64, "aligned.cpp", 4);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(r) % 64);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(0x33, static_cast<uint8_t*>(r)[i]);
  FreeMemory(r);
  FreeMemory(barrier);
  HeapErrorCheck(&heap);
}

TEST_F(HeapTest, ReallocToZeroOrNullReturnsNullAndKeepsTheBlock) {
  void* p = Alloc(64);
  // A zero size returns null but does not free p, which keeps its 64 bytes.
  EXPECT_EQ(nullptr, ReallocMemory(p, 0, 0, "x", 1));
  EXPECT_EQ(64u, GetAllocSize(p));
  EXPECT_EQ(nullptr, ReallocMemory(nullptr, 10, 0, "x", 1));
  FreeMemory(p);
}

TEST_F(HeapTest, RequestsBeyondTheCapAreRefusedWithoutGrowing) {
  // These include values near SIZE_MAX, for which adding the block overhead would overflow size_t;
  // all must fail before any area is obtained.
  for (size_t n : {kHeapMaxRequest + 1, size_t(0xFFFFFFF0u), size_t(0xFFFFFFFFu), SIZE_MAX - 15, SIZE_MAX}) {
    EXPECT_EQ(nullptr, Alloc(n)) << n;
  }
  EXPECT_EQ(0, HeapAreaCount(&heap));
  void* p = Alloc(16);
  EXPECT_EQ(nullptr, ReallocMemory(p, SIZE_MAX, 0, "x", 1));
  EXPECT_EQ(16u, GetAllocSize(p));
  EXPECT_EQ(nullptr, Alloc(0));
  FreeMemory(p);
}

TEST_F(HeapTest, LargeRequestGrowsOneAreaAboveItsClass) {
  // The request is ten times the growth step, yet one area must hold it; writing all 40 MiB checks
  // that the whole block is usable.
  void* p = Alloc(40 * 0x100000);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, HeapAreaCount(&heap));
  memset(p, 1, 40 * 0x100000);
  HeapErrorCheck(&heap);
  FreeMemory(p);
  EXPECT_EQ(0, HeapAreaCount(&heap));
}

TEST_F(HeapTest, TagNamesKeepThePathTailAndTheLine) {
  struct Case {
    const char* path;
    int line;
    const char* name;
    uint32_t storedLine;
  } cases[] = {
      {"library/core/some/deeper/folder/abc.cpp", 12, "er/folder/abc.cpp", 12},
      {"short.cpp", 0x3FFFF, "short.cpp", 0x3FFFF},
      {nullptr, -5, "NoName", 0},
      {"a.cpp", 0x12345, "a.cpp", 0x12345},
  };
  for (const Case& c : cases) {
    void* p = Alloc(10, c.path, c.line);
    MemTag* tag = HeapTagOf(p);
    EXPECT_STREQ(c.name, tag->Name);
    EXPECT_EQ(c.storedLine, tag->LineLow | (uint32_t(tag->Flags & kTagLineHighMask) << 16));
    FreeMemory(p);
  }
}

// keep holds the area so the allocation under test splits the area's existing free tail.
TEST_F(HeapTest, IdCounterWrapsAfter24Bits) {
  void* keep = Alloc(10);
  heap.IDCounter = 0xFFFFFF;
  // Taking a block splits its tail off first: the new free tag gets the last 24-bit id, the block the next: 0.
  void* a = Alloc(10);
  MemTag* tail = HeapTagOf(a)->Next;
  EXPECT_EQ(0xFFFFFFu, tail->IDLow | (uint32_t(tail->IDHigh) << 16));
  EXPECT_EQ(0u, IdOf(a));
  EXPECT_EQ(1u, heap.IDCounter);
  FreeMemory(a);
  FreeMemory(keep);
}

TEST_F(HeapTest, TimeStampsNewTags) {
  HeapSetTime(&heap, 0x12345);
  void* p = Alloc(10);
  // Only the low 16 bits of the set time are stored: 0x12345 becomes 0x2345.
  EXPECT_EQ(0x2345, HeapTagOf(p)->Time);
  FreeMemory(p);
}

TEST_F(HeapTest, RandomOperationsKeepEveryInvariantAndEveryByte) {
  struct Live {
    uint8_t* p;
    size_t n;
    uint8_t seed;
  };
  // A fixed seed makes every run do the same operations, so a failing op number can be reproduced.
  std::mt19937 rng(12345);
  std::vector<Live> live;
  auto fill = [](Live& b) {
    for (size_t i = 0; i < b.n; ++i) b.p[i] = uint8_t(b.seed + i * 31);
  };
  auto verify = [](const Live& b) {
    for (size_t i = 0; i < b.n; ++i) {
      if (b.p[i] != uint8_t(b.seed + i * 31)) return false;
    }
    return true;
  };
  // About 70% of sizes are at most 256 bytes, 25% up to 8 KiB, and the rest up to 128 KiB or 2
  // MiB, so splits, merges and area growth all happen.
  auto randomSize = [&rng]() -> size_t {
    uint32_t r = rng() % 1000;
    if (r < 700) return 1 + rng() % 256;
    if (r < 950) return 1 + rng() % 8192;
    if (r < 995) return 1 + rng() % 0x20000;
    return 1 + rng() % 0x200000;
  };
  const int kOperations = 100000;
  const int kBatch = 2000;
  for (int op = 1; op <= kOperations; ++op) {
    uint32_t kind = rng() % 100;
    // New blocks come on kind < 45 or whenever nothing is live; once 3000 blocks are live, kinds
    // below 75 resize instead.
    if (live.empty() || (kind < 45 && live.size() < 3000)) {
      Live b{nullptr, randomSize(), uint8_t(rng())};
      b.p = static_cast<uint8_t*>(HeapAllocBlock(&heap, b.n, 0, "random.cpp", op));
      ASSERT_NE(nullptr, b.p);
      ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(b.p) % 16);
      fill(b);
      live.push_back(b);
    } else if (kind < 75) {
      size_t i = rng() % live.size();
      Live& b = live[i];
      ASSERT_TRUE(verify(b)) << "block damaged before resize, op " << op;
      size_t n = randomSize();
      uint8_t* q = static_cast<uint8_t*>(ReallocMemory(b.p, n, 0, "resize.cpp", op));
      ASSERT_NE(nullptr, q);
      size_t kept = n < b.n ? n : b.n;
      // Only the first min(old, new) bytes must survive a resize; the block is refilled for its
      // new size right after.
      for (size_t k = 0; k < kept; ++k) ASSERT_EQ(uint8_t(b.seed + k * 31), q[k]) << "op " << op;
      b.p = q;
      b.n = n;
      fill(b);
    } else {
      size_t i = rng() % live.size();
      ASSERT_TRUE(verify(live[i])) << "block damaged before free, op " << op;
      FreeMemory(live[i].p);
      // Swap with the last entry and pop, so removal does not shift the vector.
      live[i] = live.back();
      live.pop_back();
    }
    if (op % kBatch == 0) {
      HeapErrorCheck(&heap);
      for (const Live& b : live) ASSERT_TRUE(verify(b)) << "op " << op;
      // Every 2000 ops the heap is walked, every live block is checked byte for byte, and the used
      // tag count must match the live list.
      ASSERT_EQ(int(live.size()), heap.UseTagNum);
    }
  }
  for (const Live& b : live) {
    ASSERT_TRUE(verify(b));
    FreeMemory(b.p);
  }
  HeapErrorCheck(&heap);
  EXPECT_EQ(0, heap.UseTagNum);
  EXPECT_EQ(0, HeapAreaCount(&heap));
}

// ---- Fatal stops ----------------------------------------------------------------------------------------

using HeapDeathTest = HeapTest;

TEST_F(HeapDeathTest, DoubleFreeStops) {
  // keep holds the area; freeing the only block would return it, and the second free would then
  // read a tag in memory the heap no longer holds.
  void* keep = Alloc(100);
  void* p = Alloc(100);
  FreeMemory(p);
  // EXPECT_EXIT runs the call in a child process, which must exit with code 255 and print exactly
  // the expected text.
  EXPECT_EXIT(FreeMemory(p), ::testing::ExitedWithCode(255),
              ExactStderr(u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました"));
  FreeMemory(keep);
}

TEST_F(HeapDeathTest, DamagedGuardBehindA32ByteBlockStopsTheFree) {
  void* p = Alloc(32);
  MemTag* tag = HeapTagOf(p);
  // The block was split off a large free block, so its end guard follows its 32 user bytes directly.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) + 32, reinterpret_cast<uintptr_t>(tag) + tag->Size - kHeapGuardBytes);
  // Overwrites the first guard byte right after the 32 user bytes.
  static_cast<uint8_t*>(p)[32] = 0;
  EXPECT_EXIT(FreeMemory(p), ::testing::ExitedWithCode(255),
              ExactStderr(u"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます"));
  // The child process stopped, not this one, so the guard is restored here before the normal free.
  static_cast<uint8_t*>(p)[32] = kHeapGuardByte;
  FreeMemory(p);
}

TEST_F(HeapDeathTest, SameSizeReallocOfAFreedBlockStopsBeforeRestamping) {
  void* keep = Alloc(100);
  void* p = Alloc(100);
  FreeMemory(p);
  EXPECT_EXIT(ReallocMemory(p, 100, 0, "x", 1), ::testing::ExitedWithCode(255),
              ExactStderr(u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました"));
  FreeMemory(keep);
}

TEST_F(HeapDeathTest, ForeignPointersStopWithTheMagicMessage) {
  alignas(16) static uint8_t foreign[1024];
  memset(foreign, 0, sizeof foreign);
  // Four bytes before the pointer hold the distance back to the tag; on a 64-bit build that lands
  // at offset 512 - 144 = 368, inside the zeroed buffer, where no magic is found.
  uint32_t distance = uint32_t(kHeapUserOffsetMin + 12);  // a plausible distance leading to a tag without magic
  memcpy(foreign + 512 - 4, &distance, 4);
  void* p = foreign + 512;
  EXPECT_EXIT(FreeMemory(p), ::testing::ExitedWithCode(255),
              ExactStderr(u"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています"));
  EXPECT_EXIT(GetAllocSize(p), ::testing::ExitedWithCode(255),
              ExactStderr(u"GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています"));
}

TEST_F(HeapDeathTest, ErrorWalkPrintsTheValuesItCompares) {
  void* p = Alloc(100);
  // The tampering happens in this process and each EXPECT_EXIT child inherits it, so every change
  // is undone before the next check.
  heap.FreeTagNum += 4;
  EXPECT_EXIT(HeapErrorCheck(&heap), ::testing::ExitedWithCode(255),
              ExactStderr(u"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:1  Heap->FreeTagNum:5"));
  heap.FreeTagNum -= 4;
  heap.TotalUseSize += 16;
  std::u16string expected = u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:" +
                            Utf16Decimal(heap.FirstMem->TagSpaceSize) +
                            u"   ( Heap->TotalUseSize + Heap->TotalFreeSize ):" +
                            Utf16Decimal(heap.FirstMem->TagSpaceSize + 16);
  EXPECT_EXIT(HeapErrorCheck(&heap), ::testing::ExitedWithCode(255), ExactStderr(expected));
  heap.TotalUseSize -= 16;
  // 100 user bytes round up to 112, so byte 120 lies in the end guard.
  static_cast<uint8_t*>(p)[100 + 20] = 1;  // into the end guard (user 100 -> end guard 16 bytes after 112)
  EXPECT_EXIT(HeapErrorCheck(&heap), ::testing::ExitedWithCode(255),
              ExactStderr(u"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます"));
  static_cast<uint8_t*>(p)[100 + 20] = kHeapGuardByte;
  HeapErrorCheck(&heap);

  MemTag* tail = HeapTagOf(p)->Next;
  int fli, sli;
  HeapSizeClass(tail->Size, &fli, &sli);
  // Flipping the low bit changes the class stored in the tag; the message prints the stored and
  // computed first and second indexes side by side.
  tail->SLI = uint8_t(sli ^ 1);
  // The tag is still on the list of its real class; only its own record of the class is wrong.
  std::u16string wrongClass = u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:" +
                              Utf16Decimal(fli) + u"  MSB:" + Utf16Decimal(fli) + u"  MemTag->SLI:" +
                              Utf16Decimal(sli ^ 1) + u"  SLI:" + Utf16Decimal(sli);
  EXPECT_EXIT(HeapErrorCheck(&heap), ::testing::ExitedWithCode(255), ExactStderr(wrongClass));
  tail->SLI = uint8_t(sli);
  HeapErrorCheck(&heap);
  FreeMemory(p);
}

}  // namespace
