// A working buffer that lives on the stack when the request fits and otherwise comes from tracked memory, as
// the formatting and scanning engines need for decoded format strings and digit text.
#pragma once

#include "library/core/tracked_memory.h"

#include <cstddef>
#include <cstring>

template <size_t LocalBytes>
class SCRATCH_BUFFER {
 public:
  SCRATCH_BUFFER() = default;
  SCRATCH_BUFFER(const SCRATCH_BUFFER&) = delete;
  SCRATCH_BUFFER& operator=(const SCRATCH_BUFFER&) = delete;
  ~SCRATCH_BUFFER() { TrackedFree(heap_); }

  // Room for bytes bytes, zeroed; null when the tracked allocation fails. path and line name the caller.
  void* Get(size_t bytes, const char* path, int line) {
    TrackedFree(heap_);
    heap_ = nullptr;
    if (bytes <= LocalBytes) {
      std::memset(local_, 0, bytes);
      return local_;
    }
    heap_ = TrackedAllocZero(bytes, path, line);
    return heap_;
  }

 private:
  alignas(16) unsigned char local_[LocalBytes];
  void* heap_ = nullptr;
};
