/*
 * Implements the memory-stream operations on a MEMORY_STREAM record taken from the tracked
 * allocator. The record points at the creator's bytes without copying them. After CreateMemStream,
 * Tell, Seek, Read and Eof may be called in any order; each keeps position within 0..size.
 * MemStream_Close frees only the record.
 */
#include "library/file/memory_stream.h"

#include "library/core/tracked_memory.h"

#include <cstring>
#include <limits>

MEMORY_STREAM* CreateMemStream(const void* data, size_t size) {
  // The size field is 32-bit, so a block of 2^32 bytes or more gives null rather than a cut size.
  if (size > std::numeric_limits<uint32_t>::max()) return nullptr;
  // Null data is accepted only with size 0. Such a stream's first read finds position 0 >= size 0
  // and sets eof.
  if (!data && size != 0) return nullptr;
  MEMORY_STREAM* ms = static_cast<MEMORY_STREAM*>(TrackedAlloc(sizeof(MEMORY_STREAM), __FILE__, __LINE__));
  if (!ms) return nullptr;
  ms->data = static_cast<const uint8_t*>(data);
  ms->size = static_cast<uint32_t>(size);
  ms->position = 0;
  ms->eof = 0;
  return ms;
}

int64_t MemStream_Tell(void* stream) { return static_cast<MEMORY_STREAM*>(stream)->position; }

int MemStream_Seek(void* stream, int64_t offset, int origin) {
  MEMORY_STREAM* ms = static_cast<MEMORY_STREAM*>(stream);
  // Saturating adds: an offset near the 64-bit limits must clamp, not wrap.
  auto add = [](int64_t base, int64_t off) -> int64_t {
    if (off > 0 && base > std::numeric_limits<int64_t>::max() - off) return std::numeric_limits<int64_t>::max();
    if (off < 0 && base < std::numeric_limits<int64_t>::min() - off) return std::numeric_limits<int64_t>::min();
    return base + off;
  };
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = add(ms->position, offset); break;
    // From the end: with size 100, offset -10 gives 90, and offset 5 gives 105, which is clamped
    // to 100.
    case 2: target = add(ms->size, offset); break;
    default: target = 0; break;
  }
  // After clamping, target lies in 0..size, so the cast to uint32_t keeps its value.
  if (target < 0) target = 0;
  if (target > ms->size) target = ms->size;
  ms->position = static_cast<uint32_t>(target);
  ms->eof = 0;
  return 0;
}

size_t MemStream_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream) {
  MEMORY_STREAM* ms = static_cast<MEMORY_STREAM*>(stream);
  // This test comes before the zero-size test, so even a zero-size read at the end sets eof.
  if (ms->position >= ms->size) {
    ms->eof = 1;
    return 0;
  }
  if (elementSize == 0 || elementCount == 0) return 0;
  size_t left = ms->size - ms->position;
  size_t count = elementCount;
  // Size 10, position 4, elementSize 4, count 3: left 6, 6 / 4 = 1, so one element (4 bytes) is
  // copied and position becomes 8.
  if (count > left / elementSize) count = left / elementSize;
  if (count == 0) {
    // Less than one element is left: deliver no partial element, as a plain file does.
    ms->eof = 1;
    return 0;
  }
  size_t bytes = count * elementSize;
  std::memcpy(buffer, ms->data + ms->position, bytes);
  // bytes is at most left, which fits in 32 bits.
  ms->position += static_cast<uint32_t>(bytes);
  ms->eof = 0;
  return count;
}

int MemStream_Eof(void* stream) { return static_cast<MEMORY_STREAM*>(stream)->eof ? 1 : 0; }

int MemStream_IdleCheck(void*) { return 1; }

int MemStream_Close(void* stream) {
  if (stream) TrackedFree(stream);
  return 0;
}
