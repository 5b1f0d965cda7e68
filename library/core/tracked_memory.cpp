// Temporary malloc-based body; replaced by the tagged heaps.
#include "library/core/tracked_memory.h"

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <malloc.h>

static std::atomic<int> g_count{0};
static std::atomic<uint32_t> g_total{0};

void* TrackedAllocCore(size_t size, size_t, const char*, int, const void*) {
  if (size == 0) size = 1;
  void* p = aligned_alloc(16, (size + 15) & ~size_t(15));
  if (p) { g_count++; g_total += uint32_t(malloc_usable_size(p)); }
  return p;
}
void* TrackedReallocCore(void* block, size_t size, size_t a, const char* path, int line, const void* h) {
  if (!block) return TrackedAllocCore(size, a, path, line, h);
  if (size == 0) return nullptr;
  void* n = TrackedAllocCore(size, a, path, line, h);
  if (!n) return nullptr;
  size_t old = malloc_usable_size(block);
  memcpy(n, block, old < size ? old : size);
  TrackedFree(block);
  return n;
}
void* TrackedAlloc(size_t size, const char* path, int line) { return TrackedAllocCore(size, 0, path, line, nullptr); }
void* TrackedAllocZero(size_t size, const char* path, int line) {
  void* p = TrackedAlloc(size, path, line);
  if (p) memset(p, 0, size);
  return p;
}
void* TrackedRealloc(void* block, size_t size, const char* path, int line) {
  return TrackedReallocCore(block, size, 0, path, line, nullptr);
}
void TrackedFree(void* block) {
  if (!block) return;
  g_count--; g_total -= uint32_t(malloc_usable_size(block));
  free(block);
}
int GetTrackedAllocCount() { return g_count; }
uint32_t GetTrackedAllocTotal() { return g_total; }
int TrackedDump() { return 0; }
int TrackedHeapsCheck() { return 0; }
int TrackedHeapsStart() { return 0; }
int TrackedHeapsTick() { return 0; }
int TrackedHeapsStop() { return 0; }
