// Tracked memory over two tagged heaps: blocks up to 64 KiB in a small-block heap that grows in 4 MiB steps,
// larger ones in a large-block heap that grows in 32 MiB steps. An area that falls empty goes back to the
// system one area later: each heap's page source keeps the last emptied area and hands it out again, so that a
// buffer allocated and freed over and over (a whole-file read, a decoder's scratch) does not map, fault in and
// unmap tens of MiB each time.
#include "library/core/tracked_memory.h"

#include <atomic>
#include <cstring>

#include "library/core/char_code.h"
#include "library/core/clock.h"
#include "library/core/format_print.h"
#include "library/core/heap.h"
#include "library/core/log.h"
#include "library/core/thread_lock.h"

namespace {

constexpr size_t kSmallHeapGrowth = 0x400000;
constexpr size_t kLargeHeapGrowth = 0x2000000;

// The one emptied area a heap's page source holds back.
struct KeptArea {
  HEAP_PAGE_RECORD page{};
  bool held = false;
};

// Hands out the kept area when it is big enough, else new pages.
int KeptPageAlloc(void* data, HEAP_PAGE_RECORD* page, size_t size) {
  KeptArea* kept = static_cast<KeptArea*>(data);
  if (kept->held && kept->page.Size >= size) {
    *page = kept->page;
    kept->held = false;
    return 0;
  }
  return PageAreaAlloc(nullptr, page, size);
}

// Keeps the newest emptied area; the one kept before it goes back to the system now.
int KeptPageFree(void* data, HEAP_PAGE_RECORD* page) {
  KeptArea* kept = static_cast<KeptArea*>(data);
  if (kept->held) PageAreaFree(nullptr, &kept->page);
  kept->page = *page;
  kept->held = true;
  return 0;
}

void ReturnKeptArea(KeptArea* kept) {
  if (kept->held) PageAreaFree(nullptr, &kept->page);
  kept->held = false;
}

struct TrackedState {
  LOCK_RECORD lock{};
  std::atomic<int> lockInitialized{0};
  int heapsStarted = 0;
  HEAP_RECORD smallHeap{};
  HEAP_RECORD largeHeap{};
  KeptArea smallKept;
  KeptArea largeKept;
  // Read without the lock by the count and total getters.
  std::atomic<uint32_t> totalBytes{0};
  std::atomic<int> blockCount{0};
  // Last time handed to the heaps, kept across a stop and start.
  int seconds = 0;
};

// Built at compile time, so it is ready before any static initialiser of the program allocates, and reaching it
// costs no guard check.
constinit TrackedState g_state;

inline TrackedState& State() { return g_state; }

// The first operation from any thread finds the lock ready: a local static is initialised once, thread-safely.
LOCK_RECORD* LockFirstTime() {
  static LOCK_RECORD* lock = [] {
    TrackedState& s = State();
    SectionLockInitialize(&s.lock);
    s.lockInitialized.store(1, std::memory_order_release);
    return &s.lock;
  }();
  return lock;
}

inline LOCK_RECORD* Lock() {
  if (g_state.lockInitialized.load(std::memory_order_acquire) != 0) return &g_state.lock;
  return LockFirstTime();
}

struct TrackedLockScope {
  TrackedLockScope() { SectionLockEnterLiteral(Lock(), __FILE__, __LINE__); }
  ~TrackedLockScope() { SectionLockLeave(Lock()); }
};

// Only holders of the module lock write the totals, so a plain load and store suffices; a locked
// read-modify-write here cost as much as a quarter of a tracked allocation. Lock-free readers still see whole values.
void AddTotals(uint32_t bytes, int blocks) {
  TrackedState& s = State();
  s.totalBytes.store(s.totalBytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
  s.blockCount.store(s.blockCount.load(std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
}

void StartHeapsFirstTime();

inline void StartHeapsLocked() {
  if (!g_state.heapsStarted) StartHeapsFirstTime();
}

void StartHeapsFirstTime() {
  TrackedState& s = State();
  HeapSetUp(&s.smallHeap, kHeapKindTlsf, 16, 1, kSmallHeapGrowth, &s.smallKept, KeptPageAlloc, KeptPageFree,
            PageAreaAddress, PageAreaSize, nullptr, 0);
  HeapSetUp(&s.largeHeap, kHeapKindTlsf, 16, 1, kLargeHeapGrowth, &s.largeKept, KeptPageAlloc, KeptPageFree,
            PageAreaAddress, PageAreaSize, nullptr, 0);
  HeapSetTime(&s.smallHeap, s.seconds);
  HeapSetTime(&s.largeHeap, s.seconds);
  s.heapsStarted = 1;
}

void CheckHeapsLocked() {
  TrackedState& s = State();
  if (!s.heapsStarted) return;
  HeapErrorCheck(&s.smallHeap);
  HeapErrorCheck(&s.largeHeap);
}

void DumpLocked() {
  TrackedState& s = State();
  LogWriteText("\n");
  LogWriteText("Alloc memory dump\n");
  if (s.heapsStarted) {
    HeapLogAllBlocks(&s.smallHeap);
    HeapLogAllBlocks(&s.largeHeap);
  }
  uint32_t total = s.totalBytes;
  float kb = float(total) / 1024.0f;
  char line[256];
  int narrow = GetNarrowTextEncoding();
  CodeSNPrintf(narrow, 0, narrow, TEXT_ENCODING_UTF16LE, line, sizeof line, "\tTotal size:%d(%.3fkb)  Alloc num:%d\n",
               int(total), double(kb), int(s.blockCount));
  LogWriteText(line);
  LogWriteText("\n");
}

}  // namespace

void* TrackedAllocCore(size_t size, size_t alignment, const char* path, int line, const void*) {
  TrackedLockScope lock;
  TrackedState& s = State();
  StartHeapsLocked();
  if (size == 0) size = 1;
  HEAP_RECORD* heap = size <= kTrackedSmallBlockLimit ? &s.smallHeap : &s.largeHeap;
  void* block = HeapAllocBlockSerialised(heap, size, alignment, path, line);
  if (block == nullptr) {
    DumpLocked();
    CheckHeapsLocked();
    return nullptr;
  }
  // The heap's user size of a new block is the request itself, so asking the heap for it again is not needed.
  AddTotals(uint32_t(size), 1);
  return block;
}

void* TrackedReallocCore(void* block, size_t size, size_t alignment, const char* path, int line,
                         const void* hidden) {
  if (block == nullptr) return TrackedAllocCore(size, alignment, path, line, hidden);
  TrackedLockScope lock;
  size_t oldSize = GetAllocSize(block);
  void* resized = ReallocMemory(block, size, alignment, path, line);
  if (resized == nullptr) {
    DumpLocked();
    return nullptr;
  }
  AddTotals(uint32_t(GetAllocSize(resized)) - uint32_t(oldSize), 0);
  return resized;
}

void* TrackedAlloc(size_t size, const char* path, int line) {
  return TrackedAllocCore(size, 0, path, line, nullptr);
}

void* TrackedAllocZero(size_t size, const char* path, int line) {
  void* block = TrackedAllocCore(size, 0, path, line, nullptr);
  if (block != nullptr) memset(block, 0, size);
  return block;
}

void* TrackedRealloc(void* block, size_t size, const char* path, int line) {
  return TrackedReallocCore(block, size, 0, path, line, nullptr);
}

void TrackedFree(void* block) {
  if (block == nullptr) return;
  TrackedLockScope lock;
  TrackedState& s = State();
  AddTotals(0u - uint32_t(FreeMemoryWithSizeSerialised(block, &s.smallHeap, &s.largeHeap)), -1);
}

int GetTrackedAllocCount() { return State().blockCount; }
uint32_t GetTrackedAllocTotal() { return State().totalBytes; }

int TrackedDump() {
  TrackedLockScope lock;
  DumpLocked();
  return 0;
}

int TrackedHeapsCheck() {
  TrackedLockScope lock;
  CheckHeapsLocked();
  return 0;
}

int TrackedHeapsStart() {
  TrackedLockScope lock;
  StartHeapsLocked();
  return 0;
}

int TrackedHeapsTick() {
  int tick = GetMilliSecondTick();
  int seconds = (tick < 0 ? 0 : tick / 1000) & 0xFFFF;
  TrackedLockScope lock;
  TrackedState& s = State();
  s.seconds = seconds;
  if (s.heapsStarted) {
    HeapSetTime(&s.smallHeap, seconds);
    HeapSetTime(&s.largeHeap, seconds);
  }
  return 0;
}

int TrackedHeapsStop() {
  TrackedLockScope lock;
  TrackedState& s = State();
  if (!s.heapsStarted) return 0;
  HeapShutDown(&s.smallHeap);
  HeapShutDown(&s.largeHeap);
  ReturnKeptArea(&s.smallKept);
  ReturnKeptArea(&s.largeKept);
  s.heapsStarted = 0;
  return 0;
}

HEAP_RECORD* TrackedSmallBlockHeap() { return &State().smallHeap; }
HEAP_RECORD* TrackedLargeBlockHeap() { return &State().largeHeap; }
