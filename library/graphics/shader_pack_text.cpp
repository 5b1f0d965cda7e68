/*
 * Expands a shader pack: the Base64 text is decoded in place on the first call only, then each
 * call sizes the LZ data, allocates a tracked block and decodes into it, and FreeShaderPackBlock
 * releases the block.
 */
#include "library/graphics/shader_pack_text.h"

#include "library/core/tracked_memory.h"
#include "library/file/archive_base64.h"
#include "library/file/archive_lz.h"

uint8_t* ExpandShaderPack(SHADER_PACK_TEXT& pack, uint64_t* size) {
  if (!pack.decoded) {
    pack.packedSize = DecodeBase64(pack.text, *pack.length, pack.text, *pack.length);
    if (pack.packedSize < 0) return nullptr;
    pack.decoded = 1;
  }
  // A first pass with no destination gives the expanded size.
  const int64_t expanded = Archive_LzDecode(pack.text, static_cast<uint64_t>(pack.packedSize), nullptr, 0);
  if (expanded < 0) return nullptr;
  // One extra byte, so an empty pack still gets a block.
  auto* block = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(expanded) + 1, __FILE__, __LINE__));
  if (!block) return nullptr;
  // A count that differs from the sizing pass counts as damaged data.
  if (Archive_LzDecode(pack.text, static_cast<uint64_t>(pack.packedSize), block, static_cast<uint64_t>(expanded)) !=
      expanded) {
    TrackedFree(block);
    return nullptr;
  }
  *size = static_cast<uint64_t>(expanded);
  return block;
}

void FreeShaderPackBlock(uint8_t*& block) {
  if (block) TrackedFree(block);
  block = nullptr;
}
