// The Live2D framework's objects live in tracked memory: a class that derives from this allocates through
// TrackedAlloc and frees through TrackedFree, and a failed allocation gives a null object instead of throwing.
#pragma once

#include <cstddef>

struct D_Live2DTracked {
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) noexcept;
};
