// Global memory blocks: a header before the bytes keeps the size and lock count. Moveable and fixed blocks are
// the same here (nothing ever moves).
#include "platform/include/win_clipboard.h"

#include "platform/include/platform_modules.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The header sits just before the caller's bytes, and its alignment to max_align_t keeps block + 1
// aligned for any type.
struct alignas(std::max_align_t) GLOBAL_BLOCK {
  uint32_t magic;
  uint32_t lockCount;
  size_t size;
};

constexpr uint32_t BlockMagic = 0x474C4F42u;  // "GLOB"

// Null, or a handle whose header lacks the magic, gives null, which each caller turns into its own
// failure value.
GLOBAL_BLOCK* BlockOf(HGLOBAL handle) {
  auto* block = static_cast<GLOBAL_BLOCK*>(handle);
  return block && block->magic == BlockMagic ? block : nullptr;
}

}  // namespace

namespace win {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // A request for zero bytes still reserves one byte past the header, but the size recorded stays
  // 0, so GlobalSize reports 0.
  void* memory = std::malloc(sizeof(GLOBAL_BLOCK) + (bytes ? bytes : 1));
  if (!memory) return nullptr;
  auto* block = new (memory) GLOBAL_BLOCK{BlockMagic, 0, bytes};
  if (flags & GMEM_ZEROINIT) std::memset(block + 1, 0, bytes);
  return block;
}

LPVOID GlobalLock(HGLOBAL handle) {
  GLOBAL_BLOCK* block = BlockOf(handle);
  if (!block) return nullptr;
  ++block->lockCount;
  // The caller gets the bytes after the header; each lock adds one to the count.
  return block + 1;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  GLOBAL_BLOCK* block = BlockOf(handle);
  if (!block || block->lockCount == 0) return FALSE_VALUE;
  --block->lockCount;
  // TRUE while locks remain: after two locks, the first unlock gives TRUE and the second FALSE;
  // unlocking an unlocked block also gives FALSE.
  return block->lockCount > 0 ? TRUE_VALUE : FALSE_VALUE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  GLOBAL_BLOCK* block = BlockOf(handle);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  GLOBAL_BLOCK* block = BlockOf(handle);
  // An unrecognised handle comes back unchanged as the failure result; success returns null.
  if (!block) return handle;
  block->magic = 0;
  std::free(block);
  return nullptr;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32GlobalMemoryExports, PLATFORM_EXPORT_FN(GlobalAlloc), PLATFORM_EXPORT_FN(GlobalLock),
                        PLATFORM_EXPORT_FN(GlobalUnlock), PLATFORM_EXPORT_FN(GlobalSize),
                        PLATFORM_EXPORT_FN(GlobalFree));
