/*
 * Replaces malloc, calloc, realloc, aligned_alloc, memalign and posix_memalign with wrappers over
 * glibc's allocator. While Arm has set the shared flag, each wrapper passes the request size to
 * Allowed, which raises the largest-seen size and refuses anything above the cap with null or
 * ENOMEM. Disarm clears the flag and returns that largest size.
 */
#include "allocation_cap.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<size_t> largest{0};
std::atomic<size_t> cap{allocation_cap::kCap};

bool Allowed(size_t size) {
  if (!armed.load(std::memory_order_relaxed)) return true;
  size_t seen = largest.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads seen, so the loop retries until largest is at least
  // size even under concurrent requests: seen 100, size 300 leaves 300.
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  return size <= cap.load(std::memory_order_relaxed);
}

}  // namespace

namespace allocation_cap {

void Arm(size_t most) {
  // The count and cap are reset before the flag turns on, so Allowed never checks against stale
  // values.
  largest = 0;
  cap = most;
  armed = true;
}

size_t Disarm() {
  armed = false;
  return largest.load();
}

}  // namespace allocation_cap

extern "C" void* malloc(size_t size) { return Allowed(size) ? __libc_malloc(size) : nullptr; }
extern "C" void* calloc(size_t count, size_t size) {
  // A product that would wrap past SIZE_MAX is refused before the multiplication, so the cap is
  // not checked against a small wrapped size.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return Allowed(count * size) ? __libc_calloc(count, size) : nullptr;
}
extern "C" void* realloc(void* block, size_t size) { return Allowed(size) ? __libc_realloc(block, size) : nullptr; }
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  return Allowed(size) ? __libc_memalign(alignment, size) : nullptr;
}
extern "C" void* memalign(size_t alignment, size_t size) {
  return Allowed(size) ? __libc_memalign(alignment, size) : nullptr;
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  // A refusal returns ENOMEM and leaves *out unwritten.
  if (!Allowed(size)) return ENOMEM;
  *out = __libc_memalign(alignment, size);
  return *out != nullptr ? 0 : ENOMEM;
}
