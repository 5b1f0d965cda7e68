// Reads through a loader's stream that check what actually arrived.
#pragma once

#include "library/file/file_system.h"

#include <cstddef>
#include <cstdint>

// True when exactly bytes bytes were read (whole-element reads of size 1, so a short read is seen).
inline bool StreamReadExact(STREAM_DATA* s, void* buffer, uint64_t bytes) {
  if (bytes == 0) return true;
  if (bytes > SIZE_MAX) return false;
  return s->functions.Read(buffer, 1, static_cast<size_t>(bytes), s->stream) == bytes;
}

// The stream's size, measured by seeking to the end; the position is restored. -1 when it cannot tell.
inline int64_t StreamMeasureSize(STREAM_DATA* s) {
  const int64_t here = s->functions.Tell(s->stream);
  if (here < 0 || s->functions.Seek(s->stream, 0, 2) != 0) return -1;
  const int64_t end = s->functions.Tell(s->stream);
  s->functions.Seek(s->stream, here, 0);
  return end;
}
