/*
 * Draws midpoint circles and solid fills straight into BASEIMAGE pixels, clipping every write to
 * the image. Drawable admits only images with pixels that are not block-compressed and have 1 to 4
 * bytes per pixel; other images get 0 and stay unchanged. A filled circle is drawn as horizontal
 * spans, with a zeroed flag per row so that each row is filled only once, whichever step reaches
 * it first.
 */
#include "library/image/base_image_shape.h"

#include "library/core/tracked_memory.h"
#include "library/image/color_code.h"
#include "library/image/pixel_io.h"

#include <algorithm>

namespace {

constexpr const char* kSource = "RoVaraDivad";

bool Drawable(const BASEIMAGE* image) {
  const int bytes = image->format.bytesPerPixel;
  return image->pixels != nullptr && !IsBlockCompressed(image->format) && bytes >= 1 && bytes <= 4;
}

uint8_t* Row(const BASEIMAGE* image, int64_t y) { return static_cast<uint8_t*>(image->pixels) + y * image->pitch; }

void Plot(const BASEIMAGE* image, int64_t x, int64_t y, uint32_t value) {
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  const int bytes = image->format.bytesPerPixel;
  WritePixelValue(Row(image, y) + x * bytes, bytes, value);
}

// Fills a row once (rowDone marks rows already filled), the span clipped to the image.
void Span(const BASEIMAGE* image, uint8_t* rowDone, int64_t y, int64_t x1, int64_t x2, uint32_t value) {
  if (y < 0 || y >= image->height || rowDone[y]) return;
  rowDone[y] = 1;
  const int64_t left = std::max<int64_t>(x1, 0);
  const int64_t right = std::min<int64_t>(x2, int64_t(image->width) - 1);
  const int bytes = image->format.bytesPerPixel;
  for (int64_t x = left; x <= right; ++x) WritePixelValue(Row(image, y) + x * bytes, bytes, value);
}

}  // namespace

int DrawCircleToBaseImage(BASEIMAGE* image, int centreX, int centreY, int radius, int red, int green, int blue,
                          int alpha, int fillFlag) {
  uint8_t* rowDone = nullptr;
  if (fillFlag) {
    // At least one byte, so a zero-height image still allocates a flag buffer.
    rowDone = static_cast<uint8_t*>(TrackedAllocZero(size_t(std::max(image->height, 1)), kSource, __LINE__));
    if (rowDone == nullptr) return -1;
  }
  // An undrawable image still frees the flags and returns 0.
  if (Drawable(image)) {
    const uint32_t value = PackColorByFormat(&image->format, red, green, blue, alpha);
    const int64_t cx = centreX, cy = centreY;
    // 64-bit, so that a large radius cannot wrap the decision variable or the point coordinates.
    int64_t x = 0, y = radius, d = 3 - 2 * int64_t(radius);
    while (x <= y) {
      // True when y shrinks after this step; rows cy ± y are filled only then, at their widest x,
      // because a row once flagged is never widened.
      const bool stepsY = d >= 0;
      if (fillFlag) {
        Span(image, rowDone, cy + x, cx - y, cx + y, value);
        Span(image, rowDone, cy - x, cx - y, cx + y, value);
        if (stepsY) {
          Span(image, rowDone, cy + y, cx - x, cx + x, value);
          Span(image, rowDone, cy - y, cx - x, cx + x, value);
        }
      } else if (x == 0) {
        Plot(image, cx - y, cy, value);
        Plot(image, cx + y, cy, value);
        Plot(image, cx, cy + y, value);
        Plot(image, cx, cy - y, value);
      } else {
        for (int sx : {-1, 1}) {
          for (int sy : {-1, 1}) {
            Plot(image, cx + sx * y, cy + sy * x, value);
            Plot(image, cx + sx * x, cy + sy * y, value);
          }
        }
      }
      // Radius 3 traced: d starts at -3; x 0 gives d 3; x 1, d >= 0, gives d 3 + 4 * (1 - 3) + 10
      // = 5 and y 2; x 2 still meets y, then the loop ends.
      if (d < 0) {
        d += 4 * x + 6;
      } else {
        d += 4 * (x - y) + 10;
        --y;
      }
      ++x;
    }
  }
  TrackedFree(rowDone);
  return 0;
}

int FillBaseImage(BASEIMAGE* image, int red, int green, int blue, int alpha) {
  if (!Drawable(image)) return 0;
  const int bytes = image->format.bytesPerPixel;
  // One-byte pixels take only the low byte of red.
  const uint32_t value = bytes == 1 ? static_cast<uint32_t>(red) & 0xffu
                                    : PackColorByFormat(&image->format, red, green, blue, alpha);
  for (int64_t y = 0; y < image->height; ++y) {
    uint8_t* p = Row(image, y);
    for (int x = 0; x < image->width; ++x, p += bytes) WritePixelValue(p, bytes, value);
  }
  return 0;
}
