/*
 * Copies and converts between BASEIMAGE records, clears rectangles, and averages 2x2 blocks into
 * half-size images. CopyBaseImageRect first makes both images plain, decoding block-compressed
 * ones in place so the caller's records change, then clips in 64 bits and hands the rectangle to
 * ConvertPixelFormatBlt. ShrinkImageHalf works on raw pointers sharing one format, reading values
 * with ReadPixelValue and averaging each mask field with AverageFields.
 */
#include "library/image/base_image_copy.h"

#include "library/image/dxt_codec.h"
#include "library/image/pixel_convert.h"
#include "library/image/pixel_io.h"

#include <algorithm>
#include <cstring>

namespace {

// Decodes in place with DecodeBlockCompressedImage (argument 1); true only when pixels exist
// afterwards.
bool Plain(BASEIMAGE* image) {
  if (IsBlockCompressed(image->format) && DecodeBlockCompressedImage(image, 1) != 0) return false;
  return image->pixels != nullptr;
}

// The average of 2 or 4 pixel values, field by field.
uint32_t AverageFields(const PIXELFORMAT& f, const uint32_t* values, int count) {
  const uint32_t masks[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
  const int shifts[4] = {f.redShift, f.greenShift, f.blueShift, f.alphaShift};
  uint32_t result = 0;
  for (int c = 0; c < 4; ++c) {
    // A field with no mask or a shift of 32 or more is skipped and stays 0 in the result.
    if (masks[c] == 0 || shifts[c] >= 32) continue;
    // Fields of up to 32 bits: four of them are summed in 64 bits.
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) total += (values[i] & masks[c]) >> shifts[c];
    // Truncating average: red fields 10, 11, 12, 12 sum to 45, and 45 / 4 gives 11.
    result |= uint32_t(((total / uint64_t(count)) << shifts[c]) & masks[c]);
  }
  return result;
}

}  // namespace

int CopyBaseImageRect(int sourceX, int sourceY, int width, int height, int destX, int destY, BASEIMAGE* source,
                      BASEIMAGE* dest) {
  if (!Plain(source) || !Plain(dest)) return -1;
  // Clipping in 64 bits: the sums of a caller's coordinates may pass the int range.
  int64_t sx = sourceX, sy = sourceY, dx = destX, dy = destY, w = width, h = height;
  // A negative source origin moves the destination by the same amount and shortens the copy:
  // sourceX -3, destX 5, width 10 becomes sx 0, dx 8, w 7.
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  // The destination side is clipped the same way, pushing the source origin forward.
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  // The width is then cut to what remains in both images from their clipped origins.
  w = std::min({w, int64_t(dest->width) - dx, int64_t(source->width) - sx});
  h = std::min({h, int64_t(dest->height) - dy, int64_t(source->height) - sy});
  // A fully clipped copy counts as success.
  if (w <= 0 || h <= 0) return 0;
  // The rectangle is in source coordinates; the destination position goes separately as dx, dy.
  const RECT rect{LONG(sx), LONG(sy), LONG(sx + w), LONG(sy + h)};
  const int result = ConvertPixelFormatBlt(dest->pixels, dest->pitch, &dest->format, source->pixels, source->pitch,
                                           &source->format, nullptr, 0, nullptr, int(dx), int(dy), &rect, 0, 0, 0,
                                           0, 0, 0, 0, 1);
  return result < 0 ? -1 : 0;
}

int CopyBaseImage(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest) {
  return CopyBaseImageRect(0, 0, source->width, source->height, destX, destY, source, dest);
}

int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height) {
  // Only the far edges are tested here; a negative x or y is clipped below.
  if (x >= image->width || y >= image->height || width <= 0 || height <= 0) return -1;
  if (IsBlockCompressed(image->format) || image->pixels == nullptr) return -1;
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + width, image->width);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + height, image->height);
  // A rectangle lying wholly left of or above the image clears nothing and still gives 0.
  if (right <= left || bottom <= top) return 0;
  const int bytes = image->format.bytesPerPixel;
  for (int64_t row = top; row < bottom; ++row) {
    uint8_t* p = static_cast<uint8_t*>(image->pixels) + row * image->pitch + left * bytes;
    // Bytes are zeroed regardless of format, so a paletted image gets index 0.
    std::memset(p, 0, size_t(right - left) * size_t(bytes));
  }
  return 0;
}

int ShrinkImageHalf(const PIXELFORMAT* format, void* destPixels, int destPitch, const void* sourcePixels,
                    int sourcePitch, int destX, int destY, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight) {
  const int bytes = format->bytesPerPixel;
  // Only 2- and 4-byte plain pixels can be averaged.
  const bool wordOrLong = !IsBlockCompressed(*format) && (bytes == 2 || bytes == 4);
  const auto* s = static_cast<const uint8_t*>(sourcePixels);
  auto* d = static_cast<uint8_t*>(destPixels);
  auto at = [bytes](auto* base, int pitch, int x, int y) { return base + int64_t(y) * pitch + int64_t(x) * bytes; };
  // A 1x1 source is handled before any other check: copied for 2 or 4 bytes, and for any other
  // size nothing is written but 0 is returned.
  if (sourceWidth == 1 && sourceHeight == 1) {
    if (wordOrLong) std::memcpy(at(d, destPitch, destX, destY), at(s, sourcePitch, sourceX, sourceY), bytes);
    return 0;
  }
  if (sourceWidth <= 0 || sourceHeight <= 0) return -1;
  if ((sourceWidth & 1) != 0 && sourceWidth != 1) return -1;
  if ((sourceHeight & 1) != 0 && sourceHeight != 1) return -1;
  if (!wordOrLong) return -1;
  const int outWidth = sourceWidth == 1 ? 1 : sourceWidth / 2;
  const int outHeight = sourceHeight == 1 ? 1 : sourceHeight / 2;
  // A side of 1 has step 0, so that axis reads no neighbour and pairs are averaged instead of 2x2
  // blocks.
  const int stepX = sourceWidth == 1 ? 0 : 1;
  const int stepY = sourceHeight == 1 ? 0 : 1;
  for (int y = 0; y < outHeight; ++y) {
    for (int x = 0; x < outWidth; ++x) {
      // Output pixel x reads source column sourceX + 2x: sourceX 4, x 2 reads columns 8 and 9.
      const int sx = sourceX + x * (stepX + 1);
      const int sy = sourceY + y * (stepY + 1);
      uint32_t values[4];
      int count = 0;
      values[count++] = ReadPixelValue(at(s, sourcePitch, sx, sy), bytes);
      if (stepX) values[count++] = ReadPixelValue(at(s, sourcePitch, sx + 1, sy), bytes);
      if (stepY) values[count++] = ReadPixelValue(at(s, sourcePitch, sx, sy + 1), bytes);
      if (stepX && stepY) values[count++] = ReadPixelValue(at(s, sourcePitch, sx + 1, sy + 1), bytes);
      WritePixelValue(at(d, destPitch, destX + x, destY + y), bytes, AverageFields(*format, values, count));
    }
  }
  return 0;
}
