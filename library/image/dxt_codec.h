// DXT1 to DXT5 block compression: 4x4-pixel blocks of 8 bytes (DXT1: a colour block) or 16 bytes (an alpha
// block, explicit 4-bit for DXT2/DXT3 or interpolated for DXT4/DXT5, then a colour block). DXT2 and DXT4 hold
// colours premultiplied by alpha.
#pragma once

#include "library/image/base_image.h"

#include <cstdint>

// Decodes one block into 16 pixels (row-major, 4 bytes each in the order blue, green, red, alpha: ARGB8 in
// memory). kind is DXT1 to DXT5.
void DecodeDxtBlock(int kind, const uint8_t* block, uint8_t out[64]);
// Encodes 16 pixels (the same layout) into one block of the kind. DXT1 turns pixels of alpha below 128 into its
// transparent colour.
void EncodeDxtBlock(int kind, const uint8_t pixels[64], uint8_t* block);

// Turns a block-compressed image into ARGB8 in place: every face's top level, rows padded to whole blocks
// (pitch = width rounded up to 4, times 4); width, height, mipCount and cubeFaceCount stay. 0 for a plain image
// and on success; -1 for BC7 kinds or when memory runs out (the image is then unchanged). With freeOld the
// compressed memory is freed, else it stays the caller's.
int DecodeBlockCompressedImage(BASEIMAGE* image, int freeOld);

// Compresses a plain image (any readable layout) into a new block-compressed image of the kind (DXT1 to DXT5),
// one level, no faces; edge blocks repeat the last column and row. -1 for a bad kind, an unreadable source or
// when memory runs out (result is then released).
int EncodeBlockCompressedImage(const BASEIMAGE* source, int kind, BASEIMAGE* result);
