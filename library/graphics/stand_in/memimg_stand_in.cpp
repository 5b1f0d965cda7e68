/*
 * Software images share a reference-counted body that owns the pixel allocation unless the caller
 * supplied the pixels. DeriveMemImg makes a sub-image view onto the same body, and ReleaseMemImg
 * drops one reference, freeing the body and any owned pixels on the last. Setup checks the size
 * and rounds the row pitch, and FillMemImgRect writes one pixel value across a clipped rectangle.
 * The remaining setters only record the blend mode, parameter, draw area, brightness and default
 * format in globals that the kernels read.
 */
#include "library/graphics/stand_in/memimg_stand_in.h"

#include "library/core/tracked_memory.h"

#include <cstring>

int MemImgBlendMode = 0;
int MemImgBlendParam = 0;
RECT MemImgDrawArea{};
// 0x00FFFFFF is full brightness in every channel, so colours are drawn untinted.
int MemImgDrawBright = 0x00FFFFFF;
int MemImgDefaultFormat = 0;

int SetupMemImg(MEMIMG* image, int width, int height, int pitch, unsigned transparentColor, int formatIndex,
                int palette, int alphaKind, int, void* pixels) {
  if (!image || width <= 0 || height <= 0) return -1;
  if (formatIndex < 0) formatIndex = MemImgDefaultFormat;
  // Alpha kind 1 with the 16-bit format keeps 4 bytes per pixel.
  int bytes = (formatIndex == 0 && alphaKind != 1) ? 2 : 4;
  // Width 100 gives 200 bytes rounded up to 208 in 16-bit, and 400 unchanged in 32-bit. The sum is
  // in 64 bits so that width times bytes times height cannot overflow before the size check.
  int64_t rowBytes = pitch >= 0 ? pitch : (static_cast<int64_t>(width) * bytes + 15) / 16 * 16;
  int64_t total = rowBytes * height;
  // Refuses a caller's pitch that is shorter than one row, and any image of more than 0x7FFFFFFF
  // bytes.
  if (rowBytes < static_cast<int64_t>(width) * bytes || total > 0x7FFFFFFF) return -1;
  // Cleared first, so any failure below leaves the image with valid 0.
  std::memset(image, 0, sizeof(*image));
  auto* body = static_cast<MEMIMG_BODY*>(TrackedAllocZero(sizeof(MEMIMG_BODY), __FILE__, __LINE__));
  if (!body) return -1;
  if (!pixels) {
    body->allocation = static_cast<uint8_t*>(TrackedAllocZero(static_cast<size_t>(total), __FILE__, __LINE__));
    if (!body->allocation) {
      // On a failed pixel allocation the body is freed too, so nothing stays held.
      TrackedFree(body);
      return -1;
    }
    pixels = body->allocation;
  }
  body->refCount = 1;
  *image = MEMIMG{1, body, static_cast<uint8_t*>(pixels), static_cast<int>(rowBytes), width, height, formatIndex,
                  bytes, palette, alphaKind, transparentColor};
  return 0;
}

int CreateMemImgSimple(MEMIMG* image, int width, int height, int formatIndex) {
  if (!image) return -1;
  std::memset(image, 0, sizeof(*image));
  return SetupMemImg(image, width, height, -1, 0, formatIndex, 0, 0, 0, nullptr);
}

int SetMemImgDefaultFormat(int formatIndex) {
  MemImgDefaultFormat = formatIndex;
  return 0;
}

int IsMemImgValid(const MEMIMG* image) { return image && image->valid && image->body ? 1 : 0; }

int ReleaseMemImg(MEMIMG* image) {
  if (!IsMemImgValid(image)) return 0;
  // The last reference frees the pixels only if the body allocated them itself.
  if (--image->body->refCount == 0) {
    if (image->body->allocation) TrackedFree(image->body->allocation);
    TrackedFree(image->body);
  }
  // Zeroing clears valid, so a second release of the same image returns 0 and does nothing.
  std::memset(image, 0, sizeof(*image));
  return 0;
}

int DeriveMemImg(MEMIMG* view, MEMIMG* image, int x, int y, int width, int height) {
  if (!view || !IsMemImgValid(image) || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > image->width ||
      y + height > image->height) {
    return -1;
  }
  *view = *image;
  view->pixels = image->pixels + static_cast<size_t>(y) * image->pitch + static_cast<size_t>(x) * image->bytesPerPixel;
  view->width = width;
  view->height = height;
  ++image->body->refCount;
  return 0;
}

int FillMemImgRect(MEMIMG* image, const RECT* rect, unsigned pixelValue) {
  if (!IsMemImgValid(image)) return -1;
  // Out-of-range edges are clamped; an empty or inverted rectangle leaves the loops without a
  // pass.
  RECT r = rect ? *rect : RECT{0, 0, image->width, image->height};
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > image->width) r.right = image->width;
  if (r.bottom > image->height) r.bottom = image->height;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* row = image->pixels + static_cast<size_t>(y) * image->pitch;
    for (int x = r.left; x < r.right; ++x) {
      if (image->bytesPerPixel == 2) {
        uint16_t v = static_cast<uint16_t>(pixelValue);
        std::memcpy(row + x * 2, &v, 2);
      } else {
        std::memcpy(row + x * 4, &pixelValue, 4);
      }
    }
  }
  return 0;
}

unsigned MemImgPackRGB(const MEMIMG* image, int r, int g, int b) {
  if (image && image->bytesPerPixel == 2) {
    // R5G6B5: for example, 255, 128, 0 gives 31<<11 | 32<<5 | 0, which is 0xFC00.
    return static_cast<unsigned>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  }
  return static_cast<unsigned>(r << 16 | g << 8 | b);
}

int InitializeMemImgTables() { return 0; }

int SetMemImgBlendMode(int mode, int param) {
  MemImgBlendMode = mode;
  MemImgBlendParam = param;
  return 0;
}

int SetMemImgDrawState(int bright) {
  MemImgDrawBright = bright;
  return 0;
}

int SetMemImgDrawArea(RECT area) {
  MemImgDrawArea = area;
  return 0;
}

// Takes its arguments and records nothing.
int SetMemImgBlendParam(int, int) { return 0; }
