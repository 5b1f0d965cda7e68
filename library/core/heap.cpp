// Tagged two-level segregated-fit heap: blocks, free lists, growth, resizing and the consistency walk.
#include "library/core/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "library/core/char_code.h"
#include "library/core/fatal_exit.h"
#include "library/core/format_print.h"
#include "library/core/log.h"

// Blocks of these heaps live on pages of their own, which LeakSanitizer does not read: an object of the system
// heap whose only pointer sits in such a block (a Direct3D view kept in a graph's tile) would look lost.
// GCC's own macro comes first: the sanitizer headers define a __has_feature that answers 0 where the compiler
// has none, so a file that included one before this would otherwise lose the check.
#if defined(__SANITIZE_ADDRESS__)
#define ZARV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
// Once defined, this flag makes PageAreaAlloc register each mapped area as a root region and
// PageAreaFree unregister it, so the leak checker scans the blocks held in those pages.
#define ZARV_LEAK_CHECKED 1
#endif
#endif
#ifdef ZARV_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// HeapGrowAndAlloc's smallest step when it raises a request into a higher size class. Requests
// above 100 MiB step by one hundredth of themselves instead.
constexpr size_t kOneMiB = 0x100000;
// HeapGrowAndAlloc keeps halving after a failed try while the unit is at least this much. The last
// try is the first unit below it: a unit of 8 MiB tries 8, 4, 2 and 1 MiB, then gives up.
constexpr size_t kGrowUnitFloor = 0x200000;  // halving the growth unit stops after trying this much
// Ids are 24 bits, split into IDHigh (8) and IDLow (16). The counter wraps from 0xFFFFFF back to
// 0.
constexpr uint32_t kIdMask = 0xFFFFFF;
// Marks an area obtained from the page callbacks. Only such areas are returned through PageFree:
// by SubHeapMemory when their last used block goes, and by HeapShutDown.
constexpr uint32_t kAreaAutomatic = 1;
// SetName keeps at most this many characters, taken from the end of a longer name. The zero fill
// after the copy needs tag->Name to be at least this long.
constexpr size_t kNameChars = 17;

// a must be a power of two. AlignUp(37, 16) is 48 and AlignDown(37, 16) is 32.
size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }
uintptr_t AlignUpPtr(uintptr_t v, size_t a) { return (v + a - 1) & ~uintptr_t(a - 1); }
size_t AlignDown(size_t v, size_t a) { return v & ~(a - 1); }

uint8_t* Bytes(MemTag* tag) { return reinterpret_cast<uint8_t*>(tag); }
uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
uintptr_t BlockEnd(MemTag* tag) { return Addr(tag) + tag->Size; }

// v must not be 0, because __builtin_clz of 0 is undefined. HighestBit(0x300) is 9 and
// LowestBit(0x300) is 8.
int HighestBit(uint32_t v) { return 31 - __builtin_clz(v); }
int LowestBit(uint32_t v) { return __builtin_ctz(v); }

// 0 is excluded explicitly. For 48, 48 & 47 is 32, so the result is false.
bool IsPowerOfTwo(size_t v) { return v != 0 && (v & (v - 1)) == 0; }

// ---- Locking -------------------------------------------------------------------------------------------

struct HeapLockScope {
  // Holding the lock for a scope releases it on every return path. The ...Serialised and ...Locked
  // functions take no lock of their own and run under whatever lock their caller holds.
  explicit HeapLockScope(HEAP_RECORD* h) : heap(h) { SectionLockEnterLiteral(&heap->Lock, __FILE__, __LINE__); }
  ~HeapLockScope() { SectionLockLeave(&heap->Lock); }
  HEAP_RECORD* heap;
};

// ---- Reporting ------------------------------------------------------------------------------------------

// Formats a UTF-16 message with the library's print engine into a caller's buffer.
void FormatMessage(char16_t* buffer, size_t units, const char16_t* format, va_list args) {
  // The formatter gets a copy of the list, so the caller's va_list is left untouched and the
  // caller still ends it.
  va_list copy;
  va_copy(copy, args);
  int written = CodeFormatPrint(TEXT_ENCODING_UTF16LE, 1, GetNarrowTextEncoding(), TEXT_ENCODING_UTF16LE, buffer,
                                units, format, copy);
  va_end(copy);
  // On a formatting failure the message becomes empty, so the log and the exit still receive a
  // terminated string.
  if (written < 0) buffer[0] = 0;
}

// Logs the message (and the block's line when one is known), then stops the process. The heap is damaged or
// misused at this point, so the stop neither allocates nor runs the library end.
[[noreturn]] void HeapStop(MemTag* tag, const char16_t* format, ...) {
  // The message lives in a stack buffer, so stopping never asks the damaged heap for memory.
  char16_t message[1024];
  va_list args;
  va_start(args, format);
  FormatMessage(message, sizeof message / sizeof message[0], format, args);
  va_end(args);
  LogWriteTextUTF16LE(message);
  LogWriteTextUTF16LE(u"\n");
  // A block that was never handed out has UserAddress 0 (WriteFreeTag clears the tag). HeapTagOf
  // then rejects it and no block line is written.
  if (tag != nullptr) HeapLogBlock(reinterpret_cast<void*>(tag->UserAddress));
  FatalErrorExitHeapDamaged(message);
}

// ---- Tags -----------------------------------------------------------------------------------------------

uint32_t NextId(HEAP_RECORD* heap) {
  // Returns the current value and then advances the counter, so the first id is the counter's
  // value at set-up (0 after HeapSetUp clears the record).
  uint32_t id = heap->IDCounter;
  heap->IDCounter = (heap->IDCounter + 1) & kIdMask;
  return id;
}

void SetId(MemTag* tag, uint32_t id) {
  // For example, id 0x123456 is stored as IDHigh 0x12 and IDLow 0x3456. TagId joins the two halves
  // back together.
  tag->IDHigh = uint8_t(id >> 16);
  tag->IDLow = uint16_t(id);
}

void SetName(MemTag* tag, const char* name) {
  // With a 27-character path such as "src/graphics/draw_image.cpp", the first branch keeps its
  // last 17 characters, "cs/draw_image.cpp". A name of exactly 17 characters takes the same branch
  // and is copied whole.
  size_t len = strlen(name);
  if (len >= kNameChars) {
    // The usual case (a source path): a copy of fixed size, which needs no library call.
    memcpy(tag->Name, name + len - kNameChars, kNameChars);
    memset(tag->Name + kNameChars, 0, sizeof tag->Name - kNameChars);
    return;
  }
  // A shorter name is copied and the rest of the field is zeroed. The field is then fully
  // determined, which the block log prints with %s.
  memcpy(tag->Name, name, len);
  memset(tag->Name + len, 0, sizeof tag->Name - len);
}

// The name of every free block, written as one fixed-size copy.
void SetFreeName(MemTag* tag) {
  // The array is zero-padded to the field's size, so a single copy both writes "Free" and clears
  // the old owner's name.
  static constexpr char kFree[sizeof tag->Name] = "Free";
  memcpy(tag->Name, kFree, sizeof tag->Name);
}

// HeapBlockSizeFor for the hot path: a is a power of two there, so the remainder is a mask rather than a
// division.
inline size_t BlockSizeFor(size_t n, size_t a) {
  // Matches HeapBlockSizeFor only when a is a power of two, where % a and & (a - 1) agree. For n =
  // 100 and a = 16 the subtracted remainder is 115 & 15 = 3, so the result is
  // AlignDown(kHeapMinBlockBytes + 143, 16).
  return AlignDown(n + kHeapMinBlockBytes + 3 * a - ((n + a - 1) & (a - 1)) - 2, a);
}

// HeapSizeClass for the hot paths, where the call itself cost as much as the work.
inline void SizeClassOf(size_t size, int* fli, int* sli) {
  // f is the highest set bit and s is the next five bits below it. For 1000 (binary 1111101000), f
  // = 9 and s = (1000 >> 4) & 31 = 30. Sizes below 32 all get s = 0. Size 0 must not reach here.
  uint32_t s = uint32_t(size);
  int f = HighestBit(s);
  *fli = f;
  *sli = f >= 5 ? int((s >> (f - 5)) & 31) : 0;
}

// The first guard sits right after the tag header and the second fills the last kHeapGuardBytes of
// the block. User bytes lie between them, so an overrun in either direction changes a guard.
void WriteGuards(MemTag* tag) {
  memset(Bytes(tag) + kHeapTagBytes, kHeapGuardByte, kHeapGuardBytes);
  memset(Bytes(tag) + tag->Size - kHeapGuardBytes, kHeapGuardByte, kHeapGuardBytes);
}

// Every free and resize checks both guards, so they are compared as words rather than byte by byte.
bool GuardsIntact(MemTag* tag) {
  static_assert(kHeapGuardBytes == 16, "the guards are compared as two 64-bit words each");
  // Multiplying by 0x0101010101010101 repeats the guard byte in all eight bytes of a word.
  constexpr uint64_t kPattern = 0x0101010101010101ull * kHeapGuardByte;
  uint64_t w[4];
  // memcpy reads the guard words without relying on their alignment or on the tag's type.
  memcpy(&w[0], Bytes(tag) + kHeapTagBytes, 16);
  memcpy(&w[2], Bytes(tag) + tag->Size - kHeapGuardBytes, 16);
  // The OR of the four XORs is zero only when all four words equal the pattern, so one comparison
  // covers all 32 guard bytes.
  return ((w[0] ^ kPattern) | (w[1] ^ kPattern) | (w[2] ^ kPattern) | (w[3] ^ kPattern)) == 0;
}

// Stamps the owner of a used block: name, line, a new id and the heap's time.
void StampOwner(HEAP_RECORD* heap, MemTag* tag, const char* path, int line) {
  tag->Magic = kHeapTagMagic;
  SetName(tag, path != nullptr ? path : "NoName");
  uint32_t l = line < 0 ? 0u : uint32_t(line);
  tag->LineLow = uint16_t(l);
  tag->Flags = uint8_t((tag->Flags & ~kTagLineHighMask) | ((l >> 16) & kTagLineHighMask) | kTagInUse);
  SetId(tag, NextId(heap));
  // Time is whatever HeapSetTime last stored.
  tag->Time = heap->Time;
}

// A fresh free tag at address p covering size bytes.
MemTag* WriteFreeTag(HEAP_RECORD* heap, uintptr_t p, size_t size, HeapMemInfo* area, uint8_t neighbourFlags) {
  MemTag* tag = reinterpret_cast<MemTag*>(p);
  // Clearing the whole tag also zeroes UserAddress, UserSize and every link. The caller must link
  // the tag into the tag list and a free list and update the counters.
  memset(tag, 0, sizeof *tag);
  tag->Magic = kHeapTagMagic;
  SetFreeName(tag);
  // Only the adjacency bits the caller passes are set. kTagInUse stays clear, so the block counts
  // as free.
  tag->Flags = neighbourFlags;
  SetId(tag, NextId(heap));
  tag->Time = heap->Time;
  tag->Size = size;
  tag->Heap = heap;
  tag->UseHeapMem = area;
  // A free block gets guards too, because HeapErrorCheck tests the guards of every tag, free or
  // used.
  WriteGuards(tag);
  return tag;
}

uint32_t TagLine(const MemTag* tag) { return tag->LineLow | (uint32_t(tag->Flags & kTagLineHighMask) << 16); }
uint32_t TagId(const MemTag* tag) { return tag->IDLow | (uint32_t(tag->IDHigh) << 16); }

// ---- Tag list (all tags) --------------------------------------------------------------------------------

void TagListInsertAfter(HEAP_RECORD* heap, MemTag* after, MemTag* tag) {
  // The tag list holds the tags of all areas. Inserting after the current last tag makes the new
  // tag LastTag.
  tag->Prev = after;
  tag->Next = after->Next;
  if (after->Next != nullptr) after->Next->Prev = tag; else heap->LastTag = tag;
  after->Next = tag;
}

// Each new area's tag goes to the front. Neighbours in the list can therefore lie in different
// areas, and only the adjacency flags tell when list neighbours also touch in memory.
void TagListPushFront(HEAP_RECORD* heap, MemTag* tag) {
  tag->Prev = nullptr;
  tag->Next = heap->FirstTag;
  if (heap->FirstTag != nullptr) heap->FirstTag->Prev = tag; else heap->LastTag = tag;
  heap->FirstTag = tag;
}

void TagListRemove(HEAP_RECORD* heap, MemTag* tag) {
  if (tag->Prev != nullptr) tag->Prev->Next = tag->Next; else heap->FirstTag = tag->Next;
  if (tag->Next != nullptr) tag->Next->Prev = tag->Prev; else heap->LastTag = tag->Prev;
  tag->Prev = tag->Next = nullptr;
}

// ---- Used list ------------------------------------------------------------------------------------------

void UsedListInsert(HEAP_RECORD* heap, MemTag* tag) {
  // The walk goes back along the tag list to the nearest used tag, so the used list keeps the tag
  // list's order. Its cost grows with the free tags in between. With no used tag before it, the
  // tag becomes FirstUseTag.
  MemTag* before = tag->Prev;
  while (before != nullptr && (before->Flags & kTagInUse) == 0) before = before->Prev;
  tag->ListPrev = before;
  tag->ListNext = before != nullptr ? before->ListNext : heap->FirstUseTag;
  if (tag->ListNext != nullptr) tag->ListNext->ListPrev = tag; else heap->LastUseTag = tag;
  if (before != nullptr) before->ListNext = tag; else heap->FirstUseTag = tag;
}

void UsedListRemove(HEAP_RECORD* heap, MemTag* tag) {
  if (tag->ListPrev != nullptr) tag->ListPrev->ListNext = tag->ListNext; else heap->FirstUseTag = tag->ListNext;
  if (tag->ListNext != nullptr) tag->ListNext->ListPrev = tag->ListPrev; else heap->LastUseTag = tag->ListPrev;
  tag->ListPrev = tag->ListNext = nullptr;
}

// ---- Free lists -----------------------------------------------------------------------------------------

void FreeListPush(HEAP_RECORD* heap, MemTag* tag) {
  int f, s;
  SizeClassOf(tag->Size, &f, &s);
  // The class is stored in the tag because FreeListRemove relies on it. A block's Size must
  // therefore not change while it is on a free list, and the callers that change sizes take the
  // block off its list first.
  tag->FLI = uint8_t(f);
  tag->SLI = uint8_t(s);
  tag->ListPrev = nullptr;
  tag->ListNext = heap->FreeList[f][s];
  if (tag->ListNext != nullptr) tag->ListNext->ListPrev = tag;
  heap->FreeList[f][s] = tag;
  // The two bitmaps mark non-empty lists, which FindFreeFrom scans with bit operations instead of
  // walking the lists.
  heap->SecondLevelBitmap[f] |= 1u << s;
  heap->FirstLevelBitmap |= 1u << f;
}

void FreeListRemove(HEAP_RECORD* heap, MemTag* tag) {
  int f = tag->FLI, s = tag->SLI;
  if (tag->ListPrev != nullptr) tag->ListPrev->ListNext = tag->ListNext; else heap->FreeList[f][s] = tag->ListNext;
  if (tag->ListNext != nullptr) tag->ListNext->ListPrev = tag->ListPrev;
  tag->ListPrev = tag->ListNext = nullptr;
  // Bits are cleared only when a list becomes empty. This keeps the rule HeapErrorCheck tests: a
  // first-level bit is set exactly when its second-level word is non-zero.
  if (heap->FreeList[f][s] == nullptr) {
    heap->SecondLevelBitmap[f] &= ~(1u << s);
    if (heap->SecondLevelBitmap[f] == 0) heap->FirstLevelBitmap &= ~(1u << f);
  }
}

// First free block in a class at or above (f, s), or null.
MemTag* FindFreeFrom(HEAP_RECORD* heap, int f, int s) {
  // Searches row f from class s upward, then the lowest non-empty row above f, where it takes the
  // smallest class. s can equal kHeapClassCount after a caller's increment; a shift by that amount
  // would be undefined, so that case skips row f.
  if (f >= kHeapClassCount) return nullptr;
  uint32_t word = s < kHeapClassCount ? heap->SecondLevelBitmap[f] & (~0u << s) : 0;
  if (word == 0) {
    uint32_t above = f + 1 < kHeapClassCount ? heap->FirstLevelBitmap & (~0u << (f + 1)) : 0;
    if (above == 0) return nullptr;
    f = LowestBit(above);
    word = heap->SecondLevelBitmap[f];
    // A set first-level bit with an empty second-level word breaks the bitmap rule, and is treated
    // as finding nothing.
    if (word == 0) return nullptr;
  }
  return heap->FreeList[f][LowestBit(word)];
}

// ---- Taking and releasing blocks ------------------------------------------------------------------------

// Marks a used block free: counters, used list, in-use flag. It is not on any free list yet.
void ReleaseCounters(HEAP_RECORD* heap, MemTag* tag) {
  // The block's whole Size moves from the used totals to the free totals, and FreeTagNum counts it
  // now. The caller merges the block and then puts it on a free list.
  heap->UseTagNum--;
  tag->UseHeapMem->UseMemTagCount--;
  heap->FreeTagNum++;
  heap->TotalUseSize -= tag->Size;
  heap->TotalFreeSize += tag->Size;
  tag->Flags &= uint8_t(~kTagInUse);
  UsedListRemove(heap, tag);
}

// tag absorbs its free next neighbour (which must be off its free list).
void AbsorbNext(HEAP_RECORD* heap, MemTag* tag) {
  MemTag* next = tag->Next;
  // The block also takes over the neighbour's kTagNextAdjacent bit, so a later merge can continue
  // past the absorbed block. The absorbed header stays behind as unused bytes inside the larger
  // block.
  tag->Size += next->Size;
  tag->Flags = uint8_t((tag->Flags & ~kTagNextAdjacent) | (next->Flags & kTagNextAdjacent));
  TagListRemove(heap, next);
  heap->FreeTagNum--;
}

bool NextIsFreeNeighbour(MemTag* tag) {
  // The adjacency flag is checked first because the next tag in the list may start a different
  // area.
  return (tag->Flags & kTagNextAdjacent) != 0 && tag->Next != nullptr && (tag->Next->Flags & kTagInUse) == 0;
}

bool PrevIsFreeNeighbour(MemTag* tag) {
  return (tag->Flags & kTagPrevAdjacent) != 0 && tag->Prev != nullptr && (tag->Prev->Flags & kTagInUse) == 0;
}

// Releases a used block and merges it with its free neighbours (backwards only when asked). Returns the merged
// free block, not yet on a free list.
MemTag* ReleaseAndMerge(HEAP_RECORD* heap, MemTag* tag, bool mergeBackwards) {
  // FreeTagNum: ReleaseCounters adds one, and each merge subtracts one. Freeing a used block
  // between two free blocks turns three blocks into one, and the count drops from 2 to 1.
  ReleaseCounters(heap, tag);
  if (mergeBackwards && PrevIsFreeNeighbour(tag)) {
    MemTag* prev = tag->Prev;
    FreeListRemove(heap, prev);
    AbsorbNext(heap, prev);
    tag = prev;
  }
  if (NextIsFreeNeighbour(tag)) {
    FreeListRemove(heap, tag->Next);
    AbsorbNext(heap, tag);
  }
  // The name and both guards are rewritten for the merged extent. The absorbed blocks' old guards
  // now lie inside it and are no longer checked.
  SetFreeName(tag);
  WriteGuards(tag);
  return tag;
}

// Takes a free block (off its free list) for n user bytes at user address user, splitting off a tail of at least
// the smallest block size, and stamps it.
void TakeBlock(HEAP_RECORD* heap, MemTag* tag, uintptr_t user, size_t n, const char* path, int line) {
  // The 4 bytes just before the user address hold the distance back to the tag. HeapTagOf reads
  // them to find the tag from a user pointer.
  uint32_t offset = uint32_t(user - Addr(tag));
  memcpy(reinterpret_cast<void*>(user - sizeof(uint32_t)), &offset, sizeof offset);
  // usedEnd is the user end plus the trailing guard, rounded up to 16. For user 0x2040 and n =
  // 100, 0x2040 + 100 + 16 = 0x20B4, which rounds to 0x20C0.
  uintptr_t usedEnd = AlignUpPtr(user + n + kHeapGuardBytes, 16);
  size_t rest = BlockEnd(tag) - usedEnd;
  // A rest too small for a block stays inside this block, so Size can exceed what UserSize needs.
  // Splitting leaves FreeTagNum unchanged, since the tail replaces this block among the free ones;
  // without a split the count drops by one.
  if (rest >= kHeapMinBlockBytes) {
    // The tail touches this block and inherits its old next-adjacency. This block now always
    // touches the tail.
    uint8_t flags = uint8_t(kTagPrevAdjacent | (tag->Flags & kTagNextAdjacent));
    MemTag* tail = WriteFreeTag(heap, usedEnd, rest, tag->UseHeapMem, flags);
    TagListInsertAfter(heap, tag, tail);
    FreeListPush(heap, tail);
    tag->Size = usedEnd - Addr(tag);
    tag->Flags |= kTagNextAdjacent;
  } else {
    heap->FreeTagNum--;
  }
  // Only the bytes kept for the used block leave the free total. The tail's bytes stay counted as
  // free.
  heap->TotalFreeSize -= tag->Size;
  StampOwner(heap, tag, path, line);
  tag->UserAddress = user;
  tag->UserSize = n;
  WriteGuards(tag);
  UsedListInsert(heap, tag);
  heap->UseTagNum++;
  tag->UseHeapMem->UseMemTagCount++;
  heap->TotalUseSize += tag->Size;
}

// ---- Finding a tag from user memory ---------------------------------------------------------------------

constexpr const char16_t* kFreeMemoryWrongMagic =
    u"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";
constexpr const char16_t* kGetAllocSizeWrongMagic =
    u"GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";
constexpr const char16_t* kReallocMemoryWrongMagic =
    u"ReallocMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";

// The tag of a user address with its magic checked; stops with the operation's message when it is wrong.
MemTag* CheckedTag(void* user, const char16_t* wrongMagicMessage) {
  // HeapTagOf rejects null, misaligned addresses and out-of-range offsets. The magic check then
  // catches a pointer that did not come from a heap.
  MemTag* tag = HeapTagOf(user);
  if (tag == nullptr || tag->Magic != kHeapTagMagic) HeapStop(nullptr, u"%s", wrongMagicMessage);
  return tag;
}

// Ranks a size's class in one number: class (f, s) becomes f * kHeapClassCount + s. A higher class
// always has a larger rank.
size_t ClassOrder(size_t size) {
  int f, s;
  SizeClassOf(size, &f, &s);
  return size_t(f) * kHeapClassCount + size_t(s);
}

// Adds an automatic area able to serve a block of r bytes, trying smaller growth units when memory is short; the
// caller then allocates again.
bool HeapGrowAndAlloc(HEAP_RECORD* heap, size_t r) {
  if (!heap->AutoAlloc) return false;
  size_t e = r;
  while (ClassOrder(e) <= ClassOrder(r)) e += e / 100 > kOneMiB ? e / 100 : kOneMiB;
  size_t unit = heap->AutoAllocUnit;
  for (;;) {
    // AttachHeapMemory takes the heap lock itself. On the HeapAllocBlock path the caller already
    // holds it, so the same thread enters it a second time.
    if (AttachHeapMemory(heap, nullptr, e + unit) == 0) return true;
    if (unit < kGrowUnitFloor) return false;
    unit /= 2;
  }
}

void* AllocLocked(HEAP_RECORD* heap, size_t n, size_t a, const char* path, int line) {
  // A zero or oversized request returns null without changing the heap.
  if (n == 0 || n > kHeapMaxRequest) return nullptr;
  size_t need = BlockSizeFor(n, a);
  int f, s;
  SizeClassOf(need, &f, &s);
  // A block in the request's own class may still be smaller than need, but every block in a higher
  // class is at least as large. The search therefore starts one class up, rolling over to the next
  // row after the last class.
  int f0 = s == kHeapClassCount - 1 ? f + 1 : f;
  int s0 = s == kHeapClassCount - 1 ? 0 : s + 1;
  MemTag* tag = nullptr;
  // Growth adds a block in a class above the request's, so one growth is enough; the bound only guards against
  // a page callback that reports less than it was asked for.
  for (int attempt = 0; attempt < 3; ++attempt) {
    tag = FindFreeFrom(heap, f0, s0);
    if (tag != nullptr) break;
    // From the top row no higher class exists, so growth could not help and the request fails.
    if (f >= kHeapClassCount - 1 || !HeapGrowAndAlloc(heap, need)) return nullptr;
  }
  if (tag == nullptr) return nullptr;
  // The user address lies at least kHeapUserOffsetMin past the tag and is rounded up to the
  // alignment. The room this needs is part of BlockSizeFor's result.
  uintptr_t user = AlignUpPtr(Addr(tag) + kHeapUserOffsetMin, a);
  if (AlignUpPtr(user + n + kHeapGuardBytes, 16) > BlockEnd(tag)) {
    HeapStop(nullptr, u"TLSF カテゴリ構造エラー 2  MemTag->Size %d", int(tag->Size));
  }
  FreeListRemove(heap, tag);
  TakeBlock(heap, tag, user, n, path, line);
  return reinterpret_cast<void*>(user);
}

// 0 selects the heap's default. Otherwise the value rounds up to a multiple of 16: 8 gives 16, 24
// gives 32, and 48 stays 48, which AlignmentAcceptable then rejects because it is not a power of
// two.
size_t EffectiveAlignment(HEAP_RECORD* heap, size_t alignment) {
  if (alignment == 0) return heap->Aligned;
  return alignment < 16 ? 16 : AlignUp(alignment, 16);
}

bool AlignmentAcceptable(size_t a) { return IsPowerOfTwo(a) && a <= kHeapMaxAlignment; }

// The guards are tested before the in-use flag, so damage is reported as damage even on a block
// that has already been freed.
void CheckLiveBlock(MemTag* tag, const char16_t* damaged, const char16_t* notInUse) {
  if (!GuardsIntact(tag)) HeapStop(tag, damaged);
  if ((tag->Flags & kTagInUse) == 0) HeapStop(tag, notInUse);
}

HeapMemInfo* FindArea(HEAP_RECORD* heap, HeapMemInfo* area) {
  for (HeapMemInfo* m = heap->FirstMem; m != nullptr; m = m->Next) {
    if (m == area) return m;
  }
  return nullptr;
}

}  // namespace

// ---- Size classes ---------------------------------------------------------------------------------------

size_t HeapBlockSizeFor(size_t n, size_t a) {
  // The general form uses %, so any alignment works. BlockSizeFor is the faster twin for powers of
  // two.
  return AlignDown(n + kHeapMinBlockBytes + 3 * a - ((n + a - 1) % a) - 2, a);
}

void HeapSizeClass(size_t size, int* fli, int* sli) { SizeClassOf(size, fli, sli); }

// ---- Set-up and areas -----------------------------------------------------------------------------------

int HeapSetUp(HEAP_RECORD* heap, int kind, size_t alignment, int autoAlloc, size_t autoAllocUnit,
              void* callbackData, HeapPageAllocFunction pageAlloc, HeapPageFreeFunction pageFree,
              HeapPageAddressFunction pageAddress, HeapPageSizeFunction pageSize, void* initialAddress,
              size_t initialSize) {
  // Clearing the record empties every list, bitmap and counter. The lock is initialised after the
  // clearing so that it survives.
  memset(static_cast<void*>(heap), 0, sizeof *heap);
  SectionLockInitialize(&heap->Lock);
  heap->LockInitialized = 1;
  heap->Kind = kind;
  // 0 selects 16, and any other value rounds up to a multiple of 16: 20 becomes 32.
  heap->Aligned = alignment == 0 ? 16 : AlignUp(alignment, 16);
  heap->AutoAlloc = autoAlloc;
  heap->AutoAllocUnit = autoAllocUnit;
  heap->CallbackData = callbackData;
  heap->PageAlloc = pageAlloc;
  heap->PageFree = pageFree;
  heap->PageAddress = pageAddress;
  heap->PageSize = pageSize;
  // Without an initial area, memory can only come from automatic growth.
  if (initialAddress != nullptr && initialSize != 0) {
    return AttachHeapMemory(heap, initialAddress, initialSize);
  }
  return 0;
}

int AttachHeapMemory(HEAP_RECORD* heap, void* address, size_t size) {
  HeapLockScope lock(heap);
  HEAP_PAGE_RECORD page;
  memset(&page, 0, sizeof page);
  uintptr_t base;
  size_t bytes;
  uint32_t flags = 0;
  if (address == nullptr) {
    // The upper bound keeps size + 16 from overflowing in AlignUp. The extra 16 bytes cover the
    // shift from an unaligned base up to a 16-byte boundary.
    if (!heap->AutoAlloc || size > SIZE_MAX / 2) return -1;
    size_t request = size < kHeapMinAutoArea ? kHeapMinAutoArea + 16 : AlignUp(size + 16, 16);
    if (heap->PageAlloc == nullptr || heap->PageAlloc(heap->CallbackData, &page, request) != 0) {
      LogWriteTextUTF16LE(u"ヒープ用メモリの確保に失敗しました\n");
      return -1;
    }
    base = Addr(heap->PageAddress(heap->CallbackData, &page));
    bytes = heap->PageSize(heap->CallbackData, &page);
    flags = kAreaAutomatic;
  } else {
    base = Addr(address);
    bytes = size;
  }
  // Layout: padding up to 16-byte alignment, then the HeapMemInfo header, then the tag space,
  // whose length is rounded down to 16. A base of 0x1008 puts the header at 0x1010.
  uintptr_t aligned = AlignUpPtr(base, 16);
  uintptr_t end = base + bytes;
  uintptr_t firstTag = aligned + kHeapMemInfoBytes;
  size_t usable = end > firstTag ? AlignDown(end - firstTag, 16) : 0;
  // The minimum-size check applies only to caller-supplied memory.
  if (address != nullptr && usable < kHeapMinAreaBytes) {
    LogWriteFormatUTF16LE(u"ヒープのサイズ( %dbyte )が小さすぎます、最低でも %dbyte 必要です", int(usable),
                          int(kHeapMinAreaBytes));
    return -1;
  }
  HeapMemInfo* area = reinterpret_cast<HeapMemInfo*>(aligned);
  memset(area, 0, sizeof *area);
  area->Address = reinterpret_cast<void*>(base);
  area->Size = bytes;
  area->AlignedAddress = aligned;
  area->AlignedSize = end - aligned;
  area->TagSpaceAddress = firstTag;
  area->TagSpaceSize = usable;
  area->Flags = flags;
  // The page record is kept in the area so that SubHeapMemory and HeapShutDown can later return
  // the pages.
  area->Page = page;
  area->Next = heap->FirstMem;
  if (heap->FirstMem != nullptr) heap->FirstMem->Prev = area;
  heap->FirstMem = area;

  // One free tag covers the whole tag space. Its adjacency flags are 0, so it never merges with
  // tags of other areas.
  MemTag* tag = WriteFreeTag(heap, firstTag, usable, area, 0);
  area->FirstTag = tag;
  TagListPushFront(heap, tag);
  heap->FreeTagNum++;
  heap->TotalFreeSize += usable;
  FreeListPush(heap, tag);
  return 0;
}

int SubHeapMemory(HEAP_RECORD* heap, HeapMemInfo* area) {
  HeapLockScope lock(heap);
  // An area can be removed only when it holds exactly one tag: a free one, belonging to it, and
  // spanning its whole tag space. Anything else stops the process.
  if (area->UseMemTagCount != 0) {
    HeapStop(nullptr,
             u"SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました  HeapMemInfo->UseMemTagCount:%d",
             area->UseMemTagCount);
  }
  MemTag* tag = area->FirstTag;
  if ((tag->Flags & kTagInUse) != 0) {
    HeapStop(tag, u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした");
  }
  if (tag->UseHeapMem != area) {
    HeapStop(tag,
             u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません MemTag->UseHeapMem:0x%016llx  HeapMemInfo:0x%016llx",
             static_cast<unsigned long long>(Addr(tag->UseHeapMem)), static_cast<unsigned long long>(Addr(area)));
  }
  if (tag->Size != area->TagSpaceSize) {
    HeapStop(tag, u"SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります");
  }
  TagListRemove(heap, tag);
  FreeListRemove(heap, tag);
  heap->FreeTagNum--;
  heap->TotalFreeSize -= tag->Size;
  if (area->Prev != nullptr) area->Prev->Next = area->Next; else heap->FirstMem = area->Next;
  if (area->Next != nullptr) area->Next->Prev = area->Prev;
  if ((area->Flags & kAreaAutomatic) != 0 && heap->PageFree != nullptr) {
    // The page record is copied out first because the area header holding it lies inside the pages
    // being released.
    HEAP_PAGE_RECORD page = area->Page;
    heap->PageFree(heap->CallbackData, &page);
  }
  return 0;
}

// ---- Blocks ---------------------------------------------------------------------------------------------

MemTag* HeapTagOf(void* user) {
  // Only 16-byte-aligned addresses whose stored offset is a multiple of 16 within the range
  // TakeBlock can write are accepted. The magic is left for the caller to check.
  if (user == nullptr || (Addr(user) & 15) != 0) return nullptr;
  uint32_t offset;
  memcpy(&offset, static_cast<uint8_t*>(user) - sizeof offset, sizeof offset);
  if (offset < kHeapUserOffsetMin || offset > kHeapUserOffsetMin + kHeapMaxAlignment || (offset & 15) != 0) {
    return nullptr;
  }
  return reinterpret_cast<MemTag*>(static_cast<uint8_t*>(user) - offset);
}

void* HeapAllocBlock(HEAP_RECORD* heap, size_t size, size_t alignment, const char* path, int line) {
  size_t a = EffectiveAlignment(heap, alignment);
  // An alignment that is not a power of two, or exceeds kHeapMaxAlignment, returns null before the
  // lock is taken.
  if (!AlignmentAcceptable(a)) return nullptr;
  HeapLockScope lock(heap);
  return AllocLocked(heap, size, a, path, line);
}

void* HeapAllocBlockSerialised(HEAP_RECORD* heap, size_t size, size_t alignment, const char* path, int line) {
  size_t a = EffectiveAlignment(heap, alignment);
  if (!AlignmentAcceptable(a)) return nullptr;
  // No lock is taken here; the caller's lock serialises this call.
  return AllocLocked(heap, size, a, path, line);
}

namespace {

void FreeLocked(HEAP_RECORD* heap, MemTag* tag) {
  CheckLiveBlock(tag,
                 u"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
                 u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました");
  // The area is read before the merge, because merges stay within one area.
  HeapMemInfo* area = tag->UseHeapMem;
  MemTag* merged = ReleaseAndMerge(heap, tag, true);
  FreeListPush(heap, merged);
  // Once an automatic area's last used block is freed, merging has joined all its bytes into one
  // free block, which is the state SubHeapMemory requires.
  if (area->UseMemTagCount == 0 && (area->Flags & kAreaAutomatic) != 0) SubHeapMemory(heap, area);
}

}  // namespace

int FreeMemory(void* user) {
  if (user == nullptr) return 0;
  // The heap comes from the block's own tag, so callers need not know which heap the block belongs
  // to.
  MemTag* tag = CheckedTag(user, kFreeMemoryWrongMagic);
  HEAP_RECORD* heap = tag->Heap;
  HeapLockScope lock(heap);
  FreeLocked(heap, tag);
  return 0;
}

namespace {

size_t FreeWithSizeLocked(HEAP_RECORD* heap, MemTag* tag) {
  // The in-use check runs here first so that a double free is reported with GetAllocSize's
  // message. FreeLocked repeats the check.
  if ((tag->Flags & kTagInUse) == 0) {
    HeapStop(tag, u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
  }
  size_t size = tag->UserSize;
  FreeLocked(heap, tag);
  return size;
}

}  // namespace

size_t FreeMemoryWithSize(void* user) {
  // Unlike FreeMemory, a null pointer is not accepted: HeapTagOf rejects it and the process stops.
  MemTag* tag = CheckedTag(user, kGetAllocSizeWrongMagic);
  HEAP_RECORD* heap = tag->Heap;
  HeapLockScope lock(heap);
  return FreeWithSizeLocked(heap, tag);
}

size_t FreeMemoryWithSizeSerialised(void* user, const HEAP_RECORD* first, const HEAP_RECORD* second) {
  MemTag* tag = CheckedTag(user, kGetAllocSizeWrongMagic);
  HEAP_RECORD* heap = tag->Heap;
  // first and second name heaps whose lock the caller already holds. A block from any other heap
  // is freed under that heap's own lock.
  if (heap == first || heap == second) return FreeWithSizeLocked(heap, tag);
  HeapLockScope lock(heap);
  return FreeWithSizeLocked(heap, tag);
}

void* ReallocMemory(void* user, size_t size, size_t alignment, const char* path, int line) {
  if (user == nullptr) return nullptr;
  MemTag* tag = CheckedTag(user, kReallocMemoryWrongMagic);
  HEAP_RECORD* heap = tag->Heap;
  HeapLockScope lock(heap);
  // The block must be live and whole before anything about it is rewritten, the same-size case included.
  CheckLiveBlock(tag,
                 u"ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
                 u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました");
  // A zero or oversized size returns null and leaves the block untouched.
  if (size == 0 || size > kHeapMaxRequest) return nullptr;
  size_t a = EffectiveAlignment(heap, alignment);
  if (!AlignmentAcceptable(a)) return nullptr;
  uintptr_t u = Addr(user);
  // An unchanged size only restamps the owner (a new id, name, line and time), and the block stays
  // in place.
  if (size == tag->UserSize) {
    StampOwner(heap, tag, path, line);
    return user;
  }
  // room runs from the user address to the trailing guard. needed is the new size rounded up to
  // the alignment.
  size_t room = BlockEnd(tag) - kHeapGuardBytes - u;
  size_t needed = AlignUp(size, a);
  bool userAligned = (u & (a - 1)) == 0;
  bool fitsHere = AlignDown(room, a) >= needed;
  bool fitsWithNext = NextIsFreeNeighbour(tag) && AlignDown(room + tag->Next->Size, a) >= needed;
  // The block stays put when its address already meets the alignment and the new size fits, alone
  // or together with a free next block. TakeBlock then splits off any surplus, so shrinking 1000
  // bytes to 100 frees the tail. User bytes are never written on this path.
  if (userAligned && (fitsHere || fitsWithNext)) {
    // Release without merging backwards (so the block keeps its start), then take it again at the same address.
    MemTag* merged = ReleaseAndMerge(heap, tag, false);
    TakeBlock(heap, merged, u, size, path, line);
    return user;
  }
  // The new block is taken before the old one is released, so a failed move returns null with the
  // old block still intact.
  void* moved = AllocLocked(heap, size, a, path, line);
  if (moved == nullptr) return nullptr;
  memcpy(moved, user, tag->UserSize < size ? tag->UserSize : size);
  HeapMemInfo* area = tag->UseHeapMem;
  // The old block is released exactly as FreeLocked would, after CheckLiveBlock above; an
  // automatic area it leaves empty is returned.
  FreeListPush(heap, ReleaseAndMerge(heap, tag, true));
  if (area->UseMemTagCount == 0 && (area->Flags & kAreaAutomatic) != 0) SubHeapMemory(heap, area);
  return moved;
}

size_t GetAllocSize(void* user) {
  MemTag* tag = CheckedTag(user, kGetAllocSizeWrongMagic);
  HeapLockScope lock(tag->Heap);
  if ((tag->Flags & kTagInUse) == 0) {
    HeapStop(tag, u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
  }
  // This is the size requested by the caller, not the larger block size.
  return tag->UserSize;
}

// ---- Consistency walk -----------------------------------------------------------------------------------

int HeapErrorCheck(HEAP_RECORD* heap) {
  HeapLockScope lock(heap);
  unsigned long long total = 0;
  // First pass: each tag's magic, its area range, its guards and its 16-byte alignment. The sizes
  // must add up both to the use and free totals and to the areas' tag space, so each byte of tag
  // space lies in exactly one tag.
  for (MemTag* tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
    if (tag->Magic != kHeapTagMagic) {
      HeapStop(nullptr, u"HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    }
    HeapMemInfo* area = FindArea(heap, tag->UseHeapMem);
    if (area == nullptr || Addr(tag) < area->TagSpaceAddress ||
        BlockEnd(tag) > area->TagSpaceAddress + area->TagSpaceSize) {
      HeapStop(nullptr, u"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE");
    }
    if (!GuardsIntact(tag)) {
      HeapStop(tag, u"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    }
    if ((Addr(tag) & 15) != 0) {
      HeapStop(tag, u"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = FALSE");
    }
    total += tag->Size;
  }
  unsigned long long totals = heap->TotalUseSize + heap->TotalFreeSize;
  if (total != totals) {
    HeapStop(nullptr, u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld",
             static_cast<long long>(total), static_cast<long long>(totals));
  }
  unsigned long long spaces = 0;
  for (HeapMemInfo* m = heap->FirstMem; m != nullptr; m = m->Next) spaces += m->TagSpaceSize;
  if (total != spaces) {
    HeapStop(nullptr, u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   TotalSize2:%lld",
             static_cast<long long>(total), static_cast<long long>(spaces));
  }
  // Second pass: the adjacency flags must match the addresses, and no two touching blocks may both
  // be free, which merging on release always prevents.
  for (MemTag* tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
    if ((tag->Flags & kTagPrevAdjacent) != 0 && (tag->Prev == nullptr || BlockEnd(tag->Prev) != Addr(tag))) {
      unsigned long long prevEnd = tag->Prev != nullptr ? BlockEnd(tag->Prev) : 0;
      HeapStop(tag, u"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev + MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx",
               prevEnd, static_cast<unsigned long long>(Addr(tag)));
    }
    if ((tag->Flags & kTagNextAdjacent) != 0 && (tag->Next == nullptr || BlockEnd(tag) != Addr(tag->Next))) {
      HeapStop(tag, u"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size ):0x%016llx",
               static_cast<unsigned long long>(Addr(tag->Next)), static_cast<unsigned long long>(BlockEnd(tag)));
    }
    if ((tag->Flags & kTagInUse) == 0) {
      if (PrevIsFreeNeighbour(tag)) {
        HeapStop(tag, u"HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています");
      }
      if (NextIsFreeNeighbour(tag)) {
        HeapStop(tag, u"HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています");
      }
    }
  }
  int useNum = 0;
  unsigned long long useSize = 0;
  // The used list may hold only in-use tags, and its count and bytes must equal UseTagNum and
  // TotalUseSize.
  for (MemTag* tag = heap->FirstUseTag; tag != nullptr; tag = tag->ListNext) {
    if ((tag->Flags & kTagInUse) == 0) {
      HeapStop(tag, u"HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました");
    }
    useNum++;
    useSize += tag->Size;
  }
  if (useNum != heap->UseTagNum) {
    HeapStop(nullptr, u"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:%d  Heap->UseTagNum:%d", useNum,
             heap->UseTagNum);
  }
  if (useSize != heap->TotalUseSize) {
    HeapStop(nullptr, u"HeapErrorCheck Error : 使用メモリのサイズが一致しません  TotalUseSize:%lld  Heap->TotalUseSize:%lld",
             static_cast<long long>(useSize), static_cast<long long>(heap->TotalUseSize));
  }
  int freeNum = 0;
  unsigned long long freeSize = 0;
  // Every free list is walked whatever the bitmaps say. Each tag must sit in the class of its
  // size, with matching stored FLI and SLI. The count and bytes must equal FreeTagNum and
  // TotalFreeSize.
  for (int i = 0; i < kHeapClassCount; ++i) {
    for (int j = 0; j < kHeapClassCount; ++j) {
      bool bit = (heap->SecondLevelBitmap[i] & (1u << j)) != 0;
      if (bit && heap->FreeList[i][j] == nullptr) {
        HeapStop(nullptr, u"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー");
      }
      for (MemTag* tag = heap->FreeList[i][j]; tag != nullptr; tag = tag->ListNext) {
        int msb, sli;
        HeapSizeClass(tag->Size, &msb, &sli);
        if (msb != i || sli != j) {
          HeapStop(tag, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー  MSB:%d  i:%d  SLI:%d  j:%d", msb, i,
                   sli, j);
        }
        if (tag->FLI != msb || tag->SLI != sli) {
          HeapStop(tag, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:%d  MSB:%d  MemTag->SLI:%d  SLI:%d",
                   int(tag->FLI), msb, int(tag->SLI), sli);
        }
        if ((tag->Flags & kTagInUse) != 0) {
          HeapStop(tag, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました");
        }
        freeNum++;
        freeSize += tag->Size;
      }
    }
    if ((heap->FirstLevelBitmap & (1u << i)) != 0 && heap->SecondLevelBitmap[i] == 0) {
      HeapStop(nullptr, u"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー");
    }
  }
  if (freeNum != heap->FreeTagNum) {
    HeapStop(nullptr, u"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:%d  Heap->FreeTagNum:%d", freeNum,
             heap->FreeTagNum);
  }
  if (freeSize != heap->TotalFreeSize) {
    HeapStop(nullptr, u"HeapErrorCheck Error : 空きメモリのサイズが一致しません  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld",
             static_cast<long long>(freeSize), static_cast<long long>(heap->TotalFreeSize));
  }
  // Each user address is tested against the heap's default alignment, and HeapTagOf must lead back
  // from it to its own tag.
  for (MemTag* tag = heap->FirstUseTag; tag != nullptr; tag = tag->ListNext) {
    if ((tag->UserAddress & (heap->Aligned - 1)) != 0) {
      HeapStop(tag, u"HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります  MemTag->UserAddress:0x%016llx  Heap->Aligned:0x%08x",
               static_cast<unsigned long long>(tag->UserAddress), unsigned(heap->Aligned));
    }
    if (HeapTagOf(reinterpret_cast<void*>(tag->UserAddress)) != tag) {
      HeapStop(tag, u"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE");
    }
  }
  return 0;
}

// ---- Block lines ----------------------------------------------------------------------------------------

namespace {

void LogBlockLine(MemTag* tag) {
  char line[512];
  int narrow = GetNarrowTextEncoding();
  // Block and user sizes are also shown in KiB, to three decimals.
  float blockKb = float(tag->Size) / 1024.0f;
  float userKb = float(tag->UserSize) / 1024.0f;
  int len = CodeSNPrintf(narrow, 0, narrow, TEXT_ENCODING_UTF16LE, line, sizeof line,
                         "\tsize:%10d(%10.3fkb)  user size:%10d(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5d  addr:%08llx",
                         int(tag->Size), double(blockKb), int(tag->UserSize), double(userKb), int(tag->Time), tag->Name,
                         int(TagLine(tag)), int(TagId(tag)), static_cast<unsigned long long>(tag->UserAddress));
  if (len < 0) len = 0;
  size_t pos = size_t(len);
  const char data[] = "  data:[";
  // The "  data:[" prefix is added only if it fits. sizeof includes the terminator, so pos
  // advances by one less.
  if (pos + sizeof data < sizeof line) {
    memcpy(line + pos, data, sizeof data);
    pos += sizeof data - 1;
  }
  // At most the first 16 user bytes are dumped, three characters each. The loop bound leaves room
  // for the closing bracket, the newline and the terminator after the final space is dropped.
  size_t shown = tag->UserSize < 16 ? tag->UserSize : 16;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(tag->UserAddress);
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < shown && pos + 4 < sizeof line; ++i) {
    line[pos++] = kHex[bytes[i] >> 4];
    line[pos++] = kHex[bytes[i] & 15];
    line[pos++] = ' ';
  }
  if (pos > 0 && line[pos - 1] == ' ') pos--;
  line[pos++] = ']';
  line[pos++] = '\n';
  line[pos] = 0;
  LogWriteText(line);
}

}  // namespace

// No lock is taken. Returns -1 for an address without a valid tag, which HeapStop relies on for
// blocks never handed out.
int HeapLogBlock(void* user) {
  MemTag* tag = HeapTagOf(user);
  if (tag == nullptr || tag->Magic != kHeapTagMagic) return -1;
  LogBlockLine(tag);
  return 0;
}

int HeapLogAllBlocks(HEAP_RECORD* heap) {
  HeapLockScope lock(heap);
  for (MemTag* tag = heap->FirstUseTag; tag != nullptr; tag = tag->ListNext) {
    // Blocks flagged kTagHidden are left out. The others appear in address order within each area,
    // following the used list.
    if ((tag->Flags & kTagHidden) == 0) LogBlockLine(tag);
  }
  return 0;
}

int HeapSetTime(HEAP_RECORD* heap, int seconds) {
  // Only 16 bits are kept, so 70000 seconds is stored as 4464. The value is stamped into each tag
  // as it is written.
  heap->Time = uint16_t(seconds);
  return 0;
}

int HeapShutDown(HEAP_RECORD* heap) {
  // Every automatic area is released, whether or not it still has used blocks. Caller-supplied
  // memory is left alone.
  if (heap->LockInitialized) SectionLockEnterLiteral(&heap->Lock, __FILE__, __LINE__);
  HeapMemInfo* area = heap->FirstMem;
  while (area != nullptr) {
    // The next pointer is read first because the area header lies in the pages about to be
    // released.
    HeapMemInfo* next = area->Next;
    if ((area->Flags & kAreaAutomatic) != 0 && heap->PageFree != nullptr) {
      HEAP_PAGE_RECORD page = area->Page;
      heap->PageFree(heap->CallbackData, &page);
    }
    area = next;
  }
  if (heap->LockInitialized) {
    SectionLockLeave(&heap->Lock);
    SectionLockDelete(&heap->Lock);
  }
  // Clearing the record also clears LockInitialized, so a second shutdown takes no lock and frees
  // nothing.
  memset(static_cast<void*>(heap), 0, sizeof *heap);
  return 0;
}

int HeapAreaCount(const HEAP_RECORD* heap) {
  int n = 0;
  for (const HeapMemInfo* m = heap->FirstMem; m != nullptr; m = m->Next) n++;
  return n;
}

// ---- System pages ---------------------------------------------------------------------------------------

int PageAreaAlloc(void*, HEAP_PAGE_RECORD* page, size_t size) {
  size_t pageBytes = size_t(sysconf(_SC_PAGESIZE));
  // The request rounds up to whole pages: 0x200010 bytes with 4096-byte pages maps 0x201000.
  size_t bytes = AlignUp(size, pageBytes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return -1;
#ifdef ZARV_LEAK_CHECKED
  __lsan_register_root_region(p, bytes);
#endif
  page->Address = p;
  page->Size = bytes;
  return 0;
}

int PageAreaFree(void*, HEAP_PAGE_RECORD* page) {
  if (page->Address != nullptr) {
#ifdef ZARV_LEAK_CHECKED
    __lsan_unregister_root_region(page->Address, page->Size);
#endif
    munmap(page->Address, page->Size);
  }
  // The record is cleared, so a second call with the same record does nothing.
  page->Address = nullptr;
  page->Size = 0;
  return 0;
}

// These two return what PageAreaAlloc stored; the callback data goes unused.
void* PageAreaAddress(void*, HEAP_PAGE_RECORD* page) { return page->Address; }
size_t PageAreaSize(void*, HEAP_PAGE_RECORD* page) { return page->Size; }
