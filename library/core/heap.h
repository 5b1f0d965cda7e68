// Tagged two-level segregated-fit heap.
//
// A heap takes memory areas from the system in large steps and carves them into blocks. Every block starts with
// a tag that records who allocated it (tail of the source path, line, id, time) and is framed by guard bytes, so
// that misuse (a foreign or damaged block, a double free, an overrun) is caught and reported with the operation's
// name before the process stops. Free blocks sit in 32 x 32 segregated lists found through two bitmaps.
//
// Block layout: tag | 16 guard bytes (0xAA) | gap | 32-bit distance from tag to user memory | user memory
// (aligned) | slack | 16 guard bytes (0xAA). The tag's size and the constants derived from it depend on the
// pointer width of the build; they are computed from sizeof below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/core/thread_lock.h"

struct HEAP_RECORD;
struct HeapMemInfo;

// "DMEM" read as a little-endian 32-bit word.
inline constexpr uint32_t kHeapTagMagic = 0x4D454D44u;
inline constexpr uint8_t kHeapGuardByte = 0xAA;
inline constexpr size_t kHeapGuardBytes = 16;
inline constexpr int kHeapKindTlsf = 1;

// Tag flag bits.
inline constexpr uint8_t kTagLineHighMask = 0x03;  // bits 16-17 of the source line
inline constexpr uint8_t kTagInUse = 0x04;
inline constexpr uint8_t kTagNextAdjacent = 0x08;  // the next block of the same area directly follows
inline constexpr uint8_t kTagPrevAdjacent = 0x10;  // the previous block of the same area directly precedes
inline constexpr uint8_t kTagHidden = 0x20;        // hidden from dumps (never set by the library)

struct MemTag {
  uint32_t Magic;
  char Name[18];  // last 17 characters of the source path, "NoName" or "Free"
  uint8_t Flags;
  uint8_t FLI;
  uint8_t SLI;
  uint8_t IDHigh;    // bits 16-23 of the allocation id
  uint16_t IDLow;    // bits 0-15
  uint16_t Time;     // heap time in seconds when the tag was written
  uint16_t LineLow;  // bits 0-15 of the source line
  size_t Size;       // whole block: tag, guards, user memory and slack
  uintptr_t AllocAddress;  // only for tags kept apart from their blocks, a mode the library never uses
  uintptr_t UserAddress;
  size_t UserSize;
  MemTag* Prev;  // list of all tags: areas one after another, address order within an area
  MemTag* Next;
  MemTag* ListPrev;  // used list or free list
  MemTag* ListNext;
  HEAP_RECORD* Heap;
  HeapMemInfo* UseHeapMem;
};

// Filled by the page callbacks: the area's address, then its size.
struct HEAP_PAGE_RECORD {
  void* Address;
  size_t Size;
  uint8_t Reserved[32 - sizeof(void*) - sizeof(size_t)];
};

// Header at the start of every memory area.
struct HeapMemInfo {
  void* Address;  // as obtained
  size_t Size;
  uintptr_t AlignedAddress;
  size_t AlignedSize;
  uintptr_t TagSpaceAddress;  // first tag, 16-aligned, just after this header
  size_t TagSpaceSize;        // (area end - first tag) rounded down to 16
  int UseMemTagCount;
  MemTag* FirstTag;
  HeapMemInfo* Prev;
  HeapMemInfo* Next;
  uint32_t Flags;  // bit 0: obtained automatically, must be returned
  HEAP_PAGE_RECORD Page;
};

using HeapPageAllocFunction = int (*)(void* data, HEAP_PAGE_RECORD* page, size_t size);
using HeapPageFreeFunction = int (*)(void* data, HEAP_PAGE_RECORD* page);
using HeapPageAddressFunction = void* (*)(void* data, HEAP_PAGE_RECORD* page);
using HeapPageSizeFunction = size_t (*)(void* data, HEAP_PAGE_RECORD* page);

inline constexpr int kHeapClassCount = 32;

struct HEAP_RECORD {
  int AutoAlloc;       // the heap may obtain new areas by itself
  size_t AutoAllocUnit;  // extra bytes asked for with every automatic area
  void* CallbackData;
  HeapPageAllocFunction PageAlloc;
  HeapPageFreeFunction PageFree;
  HeapPageAddressFunction PageAddress;
  HeapPageSizeFunction PageSize;
  int Kind;
  size_t Aligned;
  uint32_t IDCounter;  // 24 bits
  uint16_t Time;
  int UseSeparateInfo;  // always 0: tags live inside the blocks
  HeapMemInfo* FirstMem;
  int FreeTagNum;
  size_t TotalFreeSize;
  MemTag* FirstTag;
  MemTag* LastTag;
  int UseTagNum;
  size_t TotalUseSize;
  MemTag* FirstUseTag;
  MemTag* LastUseTag;
  LOCK_RECORD Lock;
  int LockInitialized;
  uint32_t FirstLevelBitmap;
  uint32_t SecondLevelBitmap[kHeapClassCount];
  MemTag* FreeList[kHeapClassCount][kHeapClassCount];
};

// Sizes derived from the tag. On a 32-bit build the tag is 72 bytes, user memory starts at least 92 bytes after
// it, and no block is smaller than 144 bytes; here the same rules give the values below.
inline constexpr size_t kHeapTagBytes = sizeof(MemTag);
inline constexpr size_t kHeapUserOffsetMin = kHeapTagBytes + kHeapGuardBytes + sizeof(uint32_t);
inline constexpr size_t kHeapMinBlockBytes = 2 * kHeapTagBytes;
inline constexpr size_t kHeapMemInfoBytes = (sizeof(HeapMemInfo) + 15) & ~size_t(15);
// An area given by address must hold its header and one smallest block.
inline constexpr size_t kHeapMinAreaBytes = kHeapMinBlockBytes + kHeapMemInfoBytes;
// Requests above this are refused, so that no size arithmetic can wrap and every size prints as an int.
inline constexpr size_t kHeapMaxRequest = 0x7F000000;
inline constexpr size_t kHeapMaxAlignment = 4096;
// Bytes of an automatic area request below which 1 MiB + 16 is asked for instead.
inline constexpr size_t kHeapMinAutoArea = 0x100000;
static_assert(kHeapTagBytes % 16 == 0, "tags must keep 16-byte alignment");
static_assert(kHeapMinBlockBytes >= 128, "the smallest block must lie in first-level class 7 or above");

// Block size needed for n user bytes at alignment a (a power of two, at least 16).
size_t HeapBlockSizeFor(size_t n, size_t a);
// Size class of a block size: first level = highest set bit, second level = the five bits below it.
void HeapSizeClass(size_t size, int* fli, int* sli);

int HeapSetUp(HEAP_RECORD* heap, int kind, size_t alignment, int autoAlloc, size_t autoAllocUnit,
              void* callbackData, HeapPageAllocFunction pageAlloc, HeapPageFreeFunction pageFree,
              HeapPageAddressFunction pageAddress, HeapPageSizeFunction pageSize, void* initialAddress,
              size_t initialSize);
// Adds an area: address 0 obtains one automatically of at least size bytes. 0, or -1.
int AttachHeapMemory(HEAP_RECORD* heap, void* address, size_t size);
// User memory of at least size bytes, aligned to alignment (0 = the heap's), or null.
void* HeapAllocBlock(HEAP_RECORD* heap, size_t size, size_t alignment, const char* path, int line);
// The resized block (same or new address), or null with the old block untouched (also for size 0).
void* ReallocMemory(void* user, size_t size, size_t alignment, const char* path, int line);
// Frees a block (null ignored). 0.
int FreeMemory(void* user);
// GetAllocSize and then FreeMemory of a live block under one lock, with the same checks and messages in the
// same order; returns the user size the block had. The tracked allocator frees through this, since it needs
// the size for its totals.
size_t FreeMemoryWithSize(void* user);
// HeapAllocBlock and FreeMemoryWithSize for heaps whose every use the caller already serialises with a lock of
// its own (the tracked allocator's heaps): the same work, checks and messages, without entering the heap's lock
// a second time. A block of any heap other than first and second is freed under its heap's lock as usual.
void* HeapAllocBlockSerialised(HEAP_RECORD* heap, size_t size, size_t alignment, const char* path, int line);
size_t FreeMemoryWithSizeSerialised(void* user, const HEAP_RECORD* first, const HEAP_RECORD* second);
// User size of a live block.
size_t GetAllocSize(void* user);
// Removes an empty area and returns it to the system. 0.
int SubHeapMemory(HEAP_RECORD* heap, HeapMemInfo* area);
// Walks the whole heap and checks every invariant; any failure logs and stops the process. 0.
int HeapErrorCheck(HEAP_RECORD* heap);
int HeapLogAllBlocks(HEAP_RECORD* heap);
int HeapLogBlock(void* user);
int HeapSetTime(HEAP_RECORD* heap, int seconds);
// Returns every automatic area (live blocks included) and clears the record. 0.
int HeapShutDown(HEAP_RECORD* heap);

// System pages for the heaps (mmap): commit read-write pages of at least size bytes and record the region.
int PageAreaAlloc(void* data, HEAP_PAGE_RECORD* page, size_t size);
int PageAreaFree(void* data, HEAP_PAGE_RECORD* page);
void* PageAreaAddress(void* data, HEAP_PAGE_RECORD* page);
size_t PageAreaSize(void* data, HEAP_PAGE_RECORD* page);

// Number of automatic areas currently held (for tests and reports).
int HeapAreaCount(const HEAP_RECORD* heap);
// The tag of a user address, or null when the distance word cannot lead to a tag. No checks beyond that.
MemTag* HeapTagOf(void* user);
