/*
 * Routes the framework objects' new and delete through tracked memory, tagged with this source
 * line.
 */
#include "library/model/live2d_tracked.h"

#include "library/core/tracked_memory.h"

void* D_Live2DTracked::operator new(size_t size) noexcept { return TrackedAlloc(size, __FILE__, __LINE__); }

void D_Live2DTracked::operator delete(void* block) noexcept { TrackedFree(block); }
