// BASEIMAGE: the library's image in main memory. Rows run downwards, row y at pixels + y * pitch; mip levels
// (mipCount 2 or more) follow the top level, each half the size of the one before; a cube map holds its six
// faces one after another, each with its own levels. Block-compressed images store rows of 4x4 blocks and have
// pitch 0. The image owns pixels (a tracked allocation), except a view made by DeriveBaseImage.
#pragma once

#include "library/image/pixel_format.h"

#include <cstddef>
#include <cstdint>

struct BASEIMAGE {
  PIXELFORMAT format;
  int32_t width;
  int32_t height;
  int32_t pitch;          // bytes; 0 for block-compressed images
  void* pixels;           // null when the image holds none
  int32_t mipCount;       // levels stored, top included; 0 when only the top level is stored
  int32_t cubeFaceCount;  // 0, or 6 for a cube map
};

// The most pixel bytes one image may hold (1 GiB): sizes are computed in 64 bits and refused above this, so
// that no size from a file or a caller can wrap or ask for absurd memory.
inline constexpr uint64_t kBaseImageMaxBytes = uint64_t{1} << 30;

// The allocators: copy the format, set width, height and pitch (the row rounded up to 4 bytes), allocate pitch *
// height bytes (contents undefined), mipCount and cubeFaceCount 0. -1 when the size is negative, too large or
// memory runs out; pixels is then null.
int AllocBaseImageByFormat(int width, int height, const PIXELFORMAT* format, BASEIMAGE* image);
int AllocARGB8BaseImage(int width, int height, BASEIMAGE* image);
int AllocXRGB8BaseImage(int width, int height, BASEIMAGE* image);
int AllocRGB8BaseImage(int width, int height, BASEIMAGE* image);
int AllocPAL8BaseImage(int width, int height, BASEIMAGE* image, int alphaFlag);
// Four 32-bit float channels (pitch 16 * width); the format is zeroed first.
int AllocARGBF32BaseImage(int width, int height, BASEIMAGE* image);

// Frees the pixels and zero-fills the whole record; harmless on a released image. 0.
int ReleaseBaseImage(BASEIMAGE* image);

// Makes result a view (no copy) of the source rectangle (x1, y1) inclusive to (x2, y2) exclusive; the view
// shares the source's pixels and pitch and must never be released. The view describes one plain image: its
// mipCount and cubeFaceCount are 0. -1 for an empty or outside rectangle or a block-compressed source.
int DeriveBaseImage(const BASEIMAGE* source, int x1, int y1, int x2, int y2, BASEIMAGE* result);

// Plain one-byte images: the highest pixel value (255 at the first 255 met; 0 for an empty image); -1 for any
// other format.
int GetHighestPaletteIndexUsed(const BASEIMAGE* image);

// Bytes of pixel data in the image's layout: every face, every stored level (see BaseImageLevelBytes). -1 for
// an unknown kind or a size above kBaseImageMaxBytes.
int64_t GetBaseImageDataSize(const BASEIMAGE* image);

// Bytes of one level of width x height: blocks of 8 (DXT1) or 16 bytes for block-compressed kinds, else
// width * bytesPerPixel * height (no row padding: lower levels are stored packed). 0 for an unknown kind.
uint64_t BaseImageLevelBytes(const PIXELFORMAT& format, uint64_t width, uint64_t height);
// The size of level `level` below a top size of `size` (never below 1).
inline uint64_t MipLevelSize(uint64_t size, int level) {
  const uint64_t s = level >= 64 ? 0 : size >> level;
  return s == 0 ? 1 : s;
}
// Block size of a block-compressed kind: 8 for DXT1, 16 for the others; 0 for plain.
int BlockBytesOfKind(int kind);

// The name of an image's separate alpha image: "_a" inserted before the extension of the file name (the last
// '.' after the last '/' or '\\'), or appended when the name has none. Written within bufferBytes. 0.
int MakeAlphaImagePath(const char16_t* path, char16_t* buffer, size_t bufferBytes);
