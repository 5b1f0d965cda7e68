/*
 * Allocates, releases, views and measures BASEIMAGE records in main memory, and derives the name
 * of an image's separate alpha file. Every allocator sets the format first and then calls
 * AllocPixels, which reads bytesPerPixel from that format, computes the padded row and total size
 * in 64 bits, and refuses anything above kBaseImageMaxBytes before allocating. DeriveBaseImage
 * makes views that point into a source's pixels, so the source must outlive them.
 * GetBaseImageDataSize walks the stored mip chain with BaseImageLevelBytes and MipLevelSize and
 * multiplies by six for cube maps.
 */
#include "library/image/base_image.h"

#include "library/core/char_base_wrappers.h"
#include "library/core/tracked_memory.h"

#include <cstring>
#include <string>

namespace {

// Tracked allocations of the image area name this source, as the library's dumps expect.
constexpr const char* kSource = "RoVaraDivad";

// pixels, mipCount and cubeFaceCount are reset before any check, so every failure leaves pixels
// null; width, height and pitch are written only once the size has been accepted.
int AllocPixels(int width, int height, BASEIMAGE* image) {
  image->pixels = nullptr;
  image->mipCount = 0;
  image->cubeFaceCount = 0;
  if (width < 0 || height < 0) return -1;
  // Rounds the row up to a multiple of 4 by adding 3 and clearing the low two bits: width 3 at 3
  // bytes per pixel gives 9, stored as pitch 12.
  const uint64_t row = (uint64_t(width) * image->format.bytesPerPixel + 3) & ~uint64_t{3};
  const uint64_t bytes = row * uint64_t(height);
  // The row must also fit the 32-bit pitch field.
  if (row > INT32_MAX || bytes > kBaseImageMaxBytes) return -1;
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int32_t>(row);
  image->pixels = TrackedAlloc(static_cast<size_t>(bytes), kSource, __LINE__);
  return image->pixels != nullptr ? 0 : -1;
}

}  // namespace

int AllocBaseImageByFormat(int width, int height, const PIXELFORMAT* format, BASEIMAGE* image) {
  // The format must be in place before AllocPixels, which reads its bytesPerPixel.
  std::memcpy(&image->format, format, sizeof(PIXELFORMAT));
  return AllocPixels(width, height, image);
}

int AllocARGB8BaseImage(int width, int height, BASEIMAGE* image) {
  SetPixelFormatARGB8(&image->format);
  return AllocPixels(width, height, image);
}

int AllocXRGB8BaseImage(int width, int height, BASEIMAGE* image) {
  SetPixelFormatXRGB8(&image->format);
  return AllocPixels(width, height, image);
}

int AllocRGB8BaseImage(int width, int height, BASEIMAGE* image) {
  SetPixelFormatRGB8(&image->format);
  return AllocPixels(width, height, image);
}

int AllocPAL8BaseImage(int width, int height, BASEIMAGE* image, int alphaFlag) {
  SetPixelFormatPAL8(&image->format, alphaFlag);
  return AllocPixels(width, height, image);
}

int AllocARGBF32BaseImage(int width, int height, BASEIMAGE* image) {
  // Zeroing first leaves every mask, shift and kind field 0, so only the four fields set below
  // describe the layout.
  std::memset(&image->format, 0, sizeof(PIXELFORMAT));
  image->format.channelCount = 4;
  image->format.channelBits = 32;
  image->format.isFloat = 1;
  image->format.bytesPerPixel = 16;
  return AllocPixels(width, height, image);
}

int ReleaseBaseImage(BASEIMAGE* image) {
  if (image->pixels != nullptr) TrackedFree(image->pixels);
  // With pixels now null, a second release frees nothing.
  std::memset(image, 0, sizeof(*image));
  return 0;
}

int DeriveBaseImage(const BASEIMAGE* source, int x1, int y1, int x2, int y2, BASEIMAGE* result) {
  // The rectangle is half-open, so x2 may equal the source width; an empty rectangle (x1 == x2) is
  // refused.
  if (x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2 || x2 > source->width || y2 > source->height) return -1;
  if (IsBlockCompressed(source->format) || source->pixels == nullptr) return -1;
  *result = *source;
  result->width = x2 - x1;
  result->height = y2 - y1;
  // Offset computed in 64 bits: (x1 2, y1 1) with pitch 40 and 4 bytes per pixel starts 40 + 8 =
  // 48 bytes in.
  result->pixels = static_cast<uint8_t*>(source->pixels) + int64_t(y1) * source->pitch +
                   int64_t(x1) * source->format.bytesPerPixel;
  result->mipCount = 0;
  result->cubeFaceCount = 0;
  return 0;
}

int GetHighestPaletteIndexUsed(const BASEIMAGE* image) {
  if (IsBlockCompressed(image->format) || image->format.bytesPerPixel != 1) return -1;
  // An image without pixels gives 0, not -1.
  if (image->pixels == nullptr) return 0;
  int highest = 0;
  for (int y = 0; y < image->height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(image->pixels) + int64_t(y) * image->pitch;
    for (int x = 0; x < image->width; ++x) {
      // 255 is the largest byte value, so the scan can stop there.
      if (row[x] == 255) return 255;
      if (row[x] > highest) highest = row[x];
    }
  }
  return highest;
}

int BlockBytesOfKind(int kind) {
  if (kind == PIXEL_KIND_DXT1) return 8;
  // Every kind numbered from PIXEL_KIND_DXT2 through PIXEL_KIND_BC7_SRGB counts as 16-byte blocks,
  // so this depends on that ordering of the kinds.
  if (kind >= PIXEL_KIND_DXT2 && kind <= PIXEL_KIND_BC7_SRGB) return 16;
  return 0;
}

uint64_t BaseImageLevelBytes(const PIXELFORMAT& format, uint64_t width, uint64_t height) {
  if (format.kind == PIXEL_KIND_PLAIN) return width * format.bytesPerPixel * height;
  const int block = BlockBytesOfKind(format.kind);
  // Sides round up to whole 4x4 blocks: DXT1 at 5x3 is 2 * 1 blocks of 8, 16 bytes.
  return ((width + 3) / 4) * ((height + 3) / 4) * uint64_t(block);
}

int64_t GetBaseImageDataSize(const BASEIMAGE* image) {
  const PIXELFORMAT& f = image->format;
  if (f.kind > PIXEL_KIND_BC7_SRGB) return -1;
  // Negative sides count as 0 bytes.
  const uint64_t w = image->width < 0 ? 0 : uint64_t(image->width);
  const uint64_t h = image->height < 0 ? 0 : uint64_t(image->height);
  // The top level of a plain image has padded rows; lower levels are stored packed.
  uint64_t face = f.kind == PIXEL_KIND_PLAIN ? uint64_t(image->pitch < 0 ? 0 : image->pitch) * h
                                             : BaseImageLevelBytes(f, w, h);
  const int levels = image->mipCount >= 2 ? image->mipCount : 1;
  // The loop stops adding once face passes the limit, so the sum cannot wrap; the check below then
  // refuses it.
  for (int level = 1; level < levels && face <= kBaseImageMaxBytes; ++level) {
    face += BaseImageLevelBytes(f, MipLevelSize(w, level), MipLevelSize(h, level));
  }
  // Each of the six cube faces carries the same chain of levels.
  const uint64_t total = face * (image->cubeFaceCount != 0 ? 6 : 1);
  if (total > kBaseImageMaxBytes) return -1;
  return static_cast<int64_t>(total);
}

int MakeAlphaImagePath(const char16_t* path, char16_t* buffer, size_t bufferBytes) {
  const std::u16string whole(path);
  // Both '/' and '\\' count as separators.
  const size_t separator = whole.find_last_of(u"/\\");
  const size_t nameStart = separator == std::u16string::npos ? 0 : separator + 1;
  size_t dot = whole.find_last_of(u'.');
  // A dot inside a directory name is ignored: "dir.x/name" becomes "dir.x/name_a".
  if (dot != std::u16string::npos && dot < nameStart) dot = std::u16string::npos;
  std::u16string result;
  if (dot == std::u16string::npos) {
    result = whole + u"_a";
  } else {
    // "a/pic.png" becomes "a/pic_a.png": the extension, dot included, is kept after "_a".
    result = whole.substr(0, dot) + u"_a" + whole.substr(dot);
  }
  // A buffer smaller than one character is left untouched; the result is 0 in every case.
  if (bufferBytes >= sizeof(char16_t)) WCharStrCopyS(buffer, bufferBytes, result.c_str());
  return 0;
}
