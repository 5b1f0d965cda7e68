// A shader pack as the build stores it: LZ-packed bytes in Base64 text, decoded in place the first time it is
// expanded and left decoded for the rest of the process.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHADER_PACK_TEXT {
  char* text;
  const std::size_t* length;
  int decoded;
  int64_t packedSize;
};

// The pack expanded into a TrackedAlloc block (one byte longer, so an empty pack still has a block), its size in
// *size; null when the text or the packed bytes are damaged.
uint8_t* ExpandShaderPack(SHADER_PACK_TEXT& pack, uint64_t* size);
void FreeShaderPackBlock(uint8_t*& block);
