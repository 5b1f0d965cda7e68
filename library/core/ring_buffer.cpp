// The ring buffer.
#include "library/core/ring_buffer.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void NormaliseEnds(RING_BUFFER* buffer) {
  if (buffer->start == buffer->capacity) buffer->start = 0;
  if (buffer->end == buffer->capacity) buffer->end = 0;
}

void LogGrowthFailure(long long triedCapacity) {
  std::u16string text = u"リングバッファの再確保に失敗しました(確保しようとしたサイズ ";
  for (char c : std::to_string(triedCapacity)) text.push_back(static_cast<char16_t>(c));
  text += u" byte)\n";
  LogWriteTextUTF16LE(text.c_str());
}

}  // namespace

int RingBufferInitialize(RING_BUFFER* buffer) {
  *buffer = RING_BUFFER{};
  return 0;
}

int RingBufferReserve(RING_BUFFER* buffer, int bytes) {
  if (bytes < 0) return -1;
  NormaliseEnds(buffer);
  if (static_cast<long long>(buffer->capacity) >= static_cast<long long>(buffer->length) + bytes) return 0;

  // Computed wide: a capacity that an int cannot hold is a failed growth, not a wrapped size.
  long long newCapacity = static_cast<long long>(buffer->length) * 3 / 2 + bytes + 1000;
  unsigned char* storage = nullptr;
  if (newCapacity <= INT_MAX) {
    storage = static_cast<unsigned char*>(TrackedAlloc(static_cast<size_t>(newCapacity), __FILE__, __LINE__));
  }
  if (!storage) {
    TrackedFree(buffer->data);
    *buffer = RING_BUFFER{};
    LogGrowthFailure(newCapacity);
    return -1;
  }

  if (buffer->length > 0) {
    int firstPiece = buffer->capacity - buffer->start;
    if (firstPiece >= buffer->length) {
      std::memcpy(storage, buffer->data + buffer->start, static_cast<size_t>(buffer->length));
    } else {
      std::memcpy(storage, buffer->data + buffer->start, static_cast<size_t>(firstPiece));
      std::memcpy(storage + firstPiece, buffer->data, static_cast<size_t>(buffer->length - firstPiece));
    }
  }
  TrackedFree(buffer->data);
  buffer->data = storage;
  buffer->capacity = static_cast<int>(newCapacity);
  buffer->start = 0;
  buffer->end = buffer->length;
  return 0;
}

int RingBufferRead(RING_BUFFER* buffer, void* destination, int count, int peek) {
  if (count < 0 || buffer->length < count) return -1;
  NormaliseEnds(buffer);
  if (count == 0) return 0;

  auto* out = static_cast<unsigned char*>(destination);
  if (buffer->start + count > buffer->capacity) {
    int firstPiece = buffer->capacity - buffer->start;
    std::memcpy(out, buffer->data + buffer->start, static_cast<size_t>(firstPiece));
    std::memcpy(out + firstPiece, buffer->data, static_cast<size_t>(count - firstPiece));
  } else {
    std::memcpy(out, buffer->data + buffer->start, static_cast<size_t>(count));
  }

  if (!peek) {
    buffer->length -= count;
    buffer->start += count;
    if (buffer->start >= buffer->capacity) buffer->start -= buffer->capacity;
  }
  return 0;
}

int RingBufferTerminate(RING_BUFFER* buffer) {
  TrackedFree(buffer->data);
  *buffer = RING_BUFFER{};
  return 0;
}
