// Tracked memory: the library's own allocator. Every block records the caller's source file and line so that
// the dump at library end (or after a failed allocation) lists every live block with where it came from.
// Blocks of up to 64 KiB come from a small-block heap, larger ones from a large-block heap; a block stays in
// the heap it was born in for its whole life.
#pragma once

#include <cstddef>
#include <cstdint>

// Requests up to this many bytes go to the small-block heap.
inline constexpr size_t kTrackedSmallBlockLimit = 0x10000;

// A block of at least size bytes (0 counts as 1), aligned to 16, or null. path and line name the caller.
void* TrackedAlloc(size_t size, const char* path, int line);
// As TrackedAlloc, then the size bytes are set to 0.
void* TrackedAllocZero(size_t size, const char* path, int line);
// Resizes block within its own heap (null allocates). Contents up to the smaller size are kept. Returns null and
// leaves the old block allocated when memory runs out or size is 0.
void* TrackedRealloc(void* block, size_t size, const char* path, int line);
// Frees a block; null is ignored.
void TrackedFree(void* block);

// The bodies behind TrackedAlloc and TrackedRealloc: alignment 0 means the heap's 16; hidden is a dump marker
// that nothing in the library sets (pass null).
void* TrackedAllocCore(size_t size, size_t alignment, const char* path, int line, const void* hidden);
void* TrackedReallocCore(void* block, size_t size, size_t alignment, const char* path, int line,
                         const void* hidden);

// Live block count and the sum of their user sizes; read without the lock (a reader may see a value mid-update).
int GetTrackedAllocCount();
uint32_t GetTrackedAllocTotal();

// Logs every live block and the totals line.
int TrackedDump();
// Runs the heaps' full consistency walk; any damage stops the process there. Returns 0.
int TrackedHeapsCheck();
// Sets both heaps up once (allocation does it by itself when needed). Returns 0.
int TrackedHeapsStart();
// Hands the current time in seconds (low 16 bits) to both heaps for the tags they write from now on. Returns 0.
int TrackedHeapsTick();
// Ends both heaps, returning all their memory to the system (live blocks included). Returns 0.
int TrackedHeapsStop();

// The two heaps (for reports and tests). Blocks of these heaps are allocated and freed under the tracked lock
// alone, so only the tracked functions may change them.
struct HEAP_RECORD;
HEAP_RECORD* TrackedSmallBlockHeap();
HEAP_RECORD* TrackedLargeBlockHeap();

// Shorthands that pass the caller's position.
#define TRACKED_ALLOC(size) TrackedAlloc((size), __FILE__, __LINE__)
#define TRACKED_ALLOC_ZERO(size) TrackedAllocZero((size), __FILE__, __LINE__)
#define TRACKED_REALLOC(block, size) TrackedRealloc((block), (size), __FILE__, __LINE__)
