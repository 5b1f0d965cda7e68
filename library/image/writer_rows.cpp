/*
 * Turns a BASEIMAGE into separately allocated rows of 3 or 4 bytes per pixel, reading every pixel
 * through GetBaseImagePixel. FreeWriterRows undoes it, and MakeWriterRows also calls it on its own
 * failure paths.
 */
#include "library/image/writer_rows.h"

#include "library/core/tracked_memory.h"
#include "library/image/base_image_pixel.h"

namespace {
// Source tag passed with __LINE__ to every allocation made here.
constexpr const char* kSource = "UseCLib";
}

uint8_t** MakeWriterRows(BASEIMAGE* image, int channels) {
  // Negative sizes count as 0. A height of 0 gives an array with no rows.
  const int width = image->width > 0 ? image->width : 0;
  const int height = image->height > 0 ? image->height : 0;
  if (uint64_t(width) * uint64_t(channels) * uint64_t(height) > kBaseImageMaxBytes) return nullptr;
  // Zero-filled, so rows not yet allocated are null when FreeWriterRows walks all height entries
  // after a failure.
  auto** rows = static_cast<uint8_t**>(TrackedAllocZero(sizeof(uint8_t*) * (size_t(height) + 1), kSource, __LINE__));
  if (rows == nullptr) return nullptr;
  for (int y = 0; y < height; ++y) {
    rows[y] = static_cast<uint8_t*>(TrackedAlloc(size_t(width) * size_t(channels) + 1, kSource, __LINE__));
    if (rows[y] == nullptr) {
      FreeWriterRows(rows, height);
      return nullptr;
    }
    uint8_t* out = rows[y];
    for (int x = 0; x < width; ++x, out += channels) {
      int red = 0, green = 0, blue = 0, alpha = 255;
      // A pixel that cannot be read discards every row made so far.
      if (GetBaseImagePixel(image, x, y, &red, &green, &blue, &alpha) != 0) {
        FreeWriterRows(rows, height);
        return nullptr;
      }
      out[0] = uint8_t(red);
      out[1] = uint8_t(green);
      out[2] = uint8_t(blue);
      if (channels == 4) out[3] = uint8_t(alpha);
    }
  }
  return rows;
}

void FreeWriterRows(uint8_t** rows, int height) {
  if (rows == nullptr) return;
  for (int y = 0; y < height; ++y) TrackedFree(rows[y]);
  TrackedFree(rows);
}
