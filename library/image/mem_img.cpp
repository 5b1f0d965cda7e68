/*
 * Keeps in-memory images: a MEMIMG view holds size, pixel pointers and a validity marker over a
 * reference-counted MEMIMG_DATA body that owns the pixels, an optional premultiplied copy, a run
 * table and a palette block. SetupMemImg builds a body, DeriveMemImg shares it with a
 * sub-rectangle view, and ReleaseMemImg drops a reference, freeing the body at zero. Writes mark
 * the derived tables stale; CopyBaseImageToMemImg and SetMemImgKeyColor rebuild them.
 */
#include "library/image/mem_img.h"

#include "library/core/tracked_memory.h"
#include "library/image/dxt_codec.h"
#include "library/image/pixel_convert.h"
#include "library/image/pixel_io.h"

#include <algorithm>
#include <cstring>

namespace {

// Tracked allocations of the image area name this source, as the library's dumps expect.
constexpr const char* kSource = "RoVaraDivad";
// The 256 entries take 1024 bytes (32-bit) or 512 (16-bit) at the start of the block, and their
// copy starts at 1024.
constexpr size_t kPaletteBlockBytes = 2048;
constexpr size_t kPaletteCopyOffset = 1024;

// Used by CreateMemImgSimple when given -1; process-wide, and set by SetMemImgDefaultFormat.
int DefaultFormatIndex = MEMIMG_FORMAT_16BIT;

int BytesPerPixel(int formatIndex, bool palette, bool alpha) {
  // 16-bit with alpha takes 4 bytes, with 565 colour in the low half and alpha in bits 16 to 23,
  // as RebuildPremultiplied and Classify read it.
  if (formatIndex == MEMIMG_FORMAT_16BIT && alpha) return 4;
  if (palette) return 1;
  static constexpr int kBytes[4] = {2, 4, 1, 2};
  return kBytes[formatIndex];
}

// Frees what a body owns besides itself, leaving it zeroed but for nothing.
void FreeBodyMemory(MEMIMG_DATA* body) {
  if (!body->userPixels) TrackedFree(body->pixels);
  TrackedFree(body->premultipliedPixels);
  TrackedFree(body->runTable);
  TrackedFree(body->paletteEntries);
  body->pixels = nullptr;
  body->premultipliedPixels = nullptr;
  body->runTable = nullptr;
  body->paletteEntries = nullptr;
  // paletteCopy points into the paletteEntries block, so it is only cleared.
  body->paletteCopy = nullptr;
  body->userPixels = 0;
}

int Fail(MEMIMG_DATA* body) {
  FreeBodyMemory(body);
  return -1;
}

// Taken from the format descriptor set at setup, not from BytesPerPixel.
int BodyBytesPerPixel(const MEMIMG_DATA* body) { return body->format->bytesPerPixel; }

// The view's rectangle inside itself: null means all of it. false when it leaves the view or is empty.
bool RectInsideView(const MEMIMG* image, const RECT* rect, RECT* out) {
  *out = rect != nullptr ? *rect : RECT{0, 0, image->width, image->height};
  return out->left >= 0 && out->top >= 0 && out->left < out->right && out->top < out->bottom &&
         out->right <= image->width && out->bottom <= image->height;
}

// Alpha images: each colour field times alpha >> 8, alpha kept.
void RebuildPremultiplied(MEMIMG_DATA* body) {
  // Both layouts use four bytes per pixel; alpha scales each colour field by a/256, so even alpha
  // 255 lowers 255 to 254. Example: 32-bit 0x80FF4020 becomes 0x807F2010.
  for (int y = 0; y < body->height; ++y) {
    const uint8_t* s = body->pixels + int64_t(y) * body->pitch;
    uint8_t* d = body->premultipliedPixels + int64_t(y) * body->pitch;
    for (int x = 0; x < body->width; ++x) {
      const uint32_t v = ReadLe32(s + 4 * x);
      uint32_t out;
      if (body->formatIndex == MEMIMG_FORMAT_32BIT) {
        const uint32_t a = v >> 24;
        out = (v & 0xff000000u) | (((v >> 16 & 0xff) * a) >> 8) << 16 | (((v >> 8 & 0xff) * a) >> 8) << 8 |
              (((v & 0xff) * a) >> 8);
      } else {
        const uint32_t a = v >> 16 & 0xff;
        out = (v & 0xffff0000u) | (((v >> 11 & 31) * a) >> 8) << 11 | (((v >> 5 & 63) * a) >> 8) << 5 |
              (((v & 31) * a) >> 8);
      }
      WriteLe32(d + 4 * x, out);
    }
  }
}

enum PixelClass { kTransparent, kOpaque, kPartial };

PixelClass Classify(const MEMIMG_DATA* body, const uint8_t* p) {
  // Palette pixels compare their index with the key, alpha pixels classify by their alpha byte,
  // and all others compare their whole value with the key.
  if (body->hasPalette) return p[0] == body->keyColor ? kTransparent : kOpaque;
  if (body->hasAlpha) {
    const uint32_t a = body->formatIndex == MEMIMG_FORMAT_32BIT ? p[3] : p[2];
    return a == 0 ? kTransparent : a == 255 ? kOpaque : kPartial;
  }
  const uint32_t v = ReadPixelValue(p, BodyBytesPerPixel(body));
  return v == body->keyColor ? kTransparent : kOpaque;
}

// Each row becomes one-byte codes, the class code OR'd with the run length minus one, with runs
// capped at kMemImgRunMax, then MEMIMG_RUN_END. Example: opaque, opaque, transparent gives
// OPAQUE|1, SKIP|0, END. A row takes at most width + 1 bytes.
void RebuildRunTable(MEMIMG_DATA* body) {
  static constexpr uint8_t kCode[3] = {MEMIMG_RUN_SKIP, MEMIMG_RUN_OPAQUE, MEMIMG_RUN_PARTIAL};
  const int bytes = BodyBytesPerPixel(body);
  uint8_t* out = body->runTable;
  for (int y = 0; y < body->height; ++y) {
    const uint8_t* row = body->pixels + int64_t(y) * body->pitch;
    int x = 0;
    while (x < body->width) {
      const PixelClass kind = Classify(body, row + int64_t(x) * bytes);
      int run = 1;
      while (run < kMemImgRunMax && x + run < body->width && Classify(body, row + int64_t(x + run) * bytes) == kind) {
        ++run;
      }
      *out++ = uint8_t(kCode[kind] | (run - 1));
      x += run;
    }
    *out++ = MEMIMG_RUN_END;
  }
}

// The source palette in the image's own layout, then copied to the second half of the block.
void ConvertPalette(MEMIMG_DATA* body, const PIXELFORMAT& source) {
  auto* entries = static_cast<uint8_t*>(body->paletteEntries);
  for (int i = 0; i < 256; ++i) {
    const PALETTE_ENTRY& e = source.palette[i];
    if (body->formatIndex == MEMIMG_FORMAT_32BIT) {
      // 32-bit entries hold red, green and blue in bits 16, 8 and 0; 16-bit entries keep the top
      // 5, 6 and 5 bits, so 255, 128, 64 become 0xFC08.
      WriteLe32(entries + 4 * i, uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
    } else {
      WriteLe16(entries + 2 * i, uint16_t((e.red >> 3) << 11 | (e.green >> 2) << 5 | e.blue >> 3));
    }
  }
  std::memcpy(body->paletteCopy, entries, body->formatIndex == MEMIMG_FORMAT_32BIT ? 1024 : 512);
}

}  // namespace

// pitch -1 rounds the row up to 16 bytes: 10 pixels of 2 bytes give a 20-byte row and a 32-byte
// pitch. Any pitch must cover the row, fit an int32 and keep pitch × height within
// kBaseImageMaxBytes. A failure after the body exists frees its memory but keeps the body, with
// the marker unset.
int SetupMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t keyColor, int formatIndex,
                int paletteFlag, int alphaFlag, int extrasFlag, void* callerPixels) {
  if (image->validMarker == kMemImgValidMarker) return -1;
  if (formatIndex < 0 || formatIndex > MEMIMG_FORMAT_SINGLE16 || width < 0 || height < 0 || pitch < -1) return -1;
  bool palette = paletteFlag != 0;
  bool alpha = alphaFlag != 0;
  // Single-channel formats take neither palette nor alpha, and a palette excludes alpha.
  if (formatIndex >= MEMIMG_FORMAT_SINGLE8) palette = alpha = false;
  if (palette) alpha = false;
  const int bytes = BytesPerPixel(formatIndex, palette, alpha);
  const uint64_t row = uint64_t(width) * uint64_t(bytes);
  const uint64_t fullPitch = pitch == -1 ? (row + 15) & ~uint64_t{15} : uint64_t(pitch);
  if (fullPitch < row || fullPitch > INT32_MAX || fullPitch * uint64_t(height) > kBaseImageMaxBytes) return -1;

  if (image->body == nullptr) {
    image->body = static_cast<MEMIMG_DATA*>(TrackedAllocZero(sizeof(MEMIMG_DATA), kSource, __LINE__));
    if (image->body == nullptr) return -1;
  }
  MEMIMG_DATA* body = image->body;
  // A body kept from a failed attempt holds nothing any more; start it afresh.
  std::memset(body, 0, sizeof(*body));
  body->width = width;
  body->height = height;
  body->refCount = 1;
  body->hasKeyColor = 1;
  body->keyColor = keyColor;
  body->formatIndex = formatIndex;
  body->hasPalette = palette ? 1 : 0;
  body->hasAlpha = alpha ? 1 : 0;
  if (palette) {
    body->paletteEntries = TrackedAllocZero(kPaletteBlockBytes, kSource, __LINE__);
    if (body->paletteEntries == nullptr) return Fail(body);
    body->paletteCopy = static_cast<uint8_t*>(body->paletteEntries) + kPaletteCopyOffset;
  }
  body->pitch = int32_t(fullPitch);
  // pitchShift names the power of two at or above the asked pitch (the row with -1) only when it is the pitch.
  const uint64_t asked = pitch == -1 ? row : uint64_t(pitch);
  // Example: pitch -1 with a 24-byte row asks 24; power 32 equals the 32-byte pitch, so shift is
  // 5. An asked pitch of 40 reaches 64, which is not the pitch, so shift is -1.
  uint64_t power = 1;
  int shift = 0;
  while (power < asked) {
    power <<= 1;
    ++shift;
  }
  body->pitchShift = power == fullPitch ? shift : -1;
  body->format = GetMemImgPixelFormat(formatIndex, alpha ? 1 : 0, palette ? 1 : 0);
  const size_t pixelBytes = size_t(fullPitch * uint64_t(height));
  // Caller pixels are used in place and never freed here.
  if (callerPixels != nullptr) {
    body->pixels = static_cast<uint8_t*>(callerPixels);
    body->userPixels = 1;
  } else {
    body->pixels = static_cast<uint8_t*>(TrackedAlloc(pixelBytes, kSource, __LINE__));
    if (body->pixels == nullptr) return Fail(body);
  }
  // Extras: a premultiplied copy for alpha images, and a run table for all but SINGLE8, sized
  // (width + 5) × height.
  if (extrasFlag != 0) {
    if (alpha) {
      body->premultipliedPixels = static_cast<uint8_t*>(TrackedAlloc(pixelBytes, kSource, __LINE__));
      if (body->premultipliedPixels == nullptr) return Fail(body);
    }
    if (formatIndex != MEMIMG_FORMAT_SINGLE8) {
      const uint64_t runBytes = (uint64_t(width) + 5) * uint64_t(height);
      body->runTable = static_cast<uint8_t*>(TrackedAlloc(size_t(runBytes), kSource, __LINE__));
      if (body->runTable == nullptr) return Fail(body);
    }
  }
  image->width = width;
  image->height = height;
  image->pixels = body->pixels;
  image->premultipliedPixels = body->premultipliedPixels;
  image->validMarker = kMemImgValidMarker;
  return 0;
}

int CreateMemImgSimple(MEMIMG* image, int width, int height, int formatIndex) {
  // The whole view is zeroed first, so it always counts as fresh; pitch -1, key 0, no palette,
  // alpha or extras.
  std::memset(image, 0, sizeof(*image));
  return SetupMemImg(image, width, height, -1, 0, formatIndex == -1 ? DefaultFormatIndex : formatIndex, 0, 0, 0,
                     nullptr);
}

int SetMemImgDefaultFormat(int formatIndex) {
  // Stored as given; SetupMemImg checks the range when it is used.
  DefaultFormatIndex = formatIndex;
  return 0;
}

// Does nothing to a view that is not set up; otherwise it drops one reference, freeing the body at
// zero, and clears the view so a second release does nothing.
void ReleaseMemImg(MEMIMG* image) {
  if (image->validMarker != kMemImgValidMarker) return;
  MEMIMG_DATA* body = image->body;
  if (body != nullptr && --body->refCount <= 0) {
    FreeBodyMemory(body);
    TrackedFree(body);
  }
  image->body = nullptr;
  image->validMarker = 0;
}

int IsMemImgValid(const MEMIMG* image) {
  return image->validMarker == kMemImgValidMarker && image->body != nullptr ? 1 : 0;
}

// The view shares the source's body at the sub-rectangle. Example: x 3, y 2 with 4-byte pixels and
// a 64-byte pitch give an offset of 12 + 128 = 140.
int DeriveMemImg(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height) {
  if (!IsMemImgValid(source) || x < 0 || y < 0 || width < 0 || height < 0) return -1;
  if (int64_t(x) + width > source->width || int64_t(y) + height > source->height) return -1;
  MEMIMG_DATA* body = source->body;
  const int64_t offset = int64_t(x) * BodyBytesPerPixel(body) + int64_t(y) * body->pitch;
  MEMIMG result{};
  result.validMarker = kMemImgValidMarker;
  result.width = width;
  result.height = height;
  result.pixels = source->pixels + offset;
  result.premultipliedPixels = body->premultipliedPixels != nullptr ? source->premultipliedPixels + offset : nullptr;
  result.body = body;
  // The new reference is taken before the old view lets go, so that deriving from the view itself is safe.
  ++body->refCount;
  ReleaseMemImg(view);
  *view = result;
  return 0;
}

// Clips the rectangle to the view; an empty result, or a pixel size other than 1, 2 or 4, returns
// 0 without writing.
int FillMemImgRect(MEMIMG* image, const RECT* rect, uint32_t value) {
  if (!IsMemImgValid(image)) return -1;
  const int bytes = BodyBytesPerPixel(image->body);
  if (bytes != 1 && bytes != 2 && bytes != 4) return 0;
  RECT r = rect != nullptr ? *rect : RECT{0, 0, image->width, image->height};
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, image->width);
  r.bottom = std::min<LONG>(r.bottom, image->height);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  // The first row pixel by pixel, every other row as a copy of its bytes: a screen's clear each frame runs at
  // the speed of memory.
  uint8_t* first = image->pixels + int64_t(r.top) * image->body->pitch + int64_t(r.left) * bytes;
  const size_t rowBytes = size_t(r.right - r.left) * size_t(bytes);
  uint8_t pixel[4];
  WritePixelValue(pixel, bytes, value);
  for (size_t x = 0; x < rowBytes; x += size_t(bytes)) std::memcpy(first + x, pixel, size_t(bytes));
  for (LONG y = r.top + 1; y < r.bottom; ++y) {
    std::memcpy(image->pixels + int64_t(y) * image->body->pitch + int64_t(r.left) * bytes, first, rowBytes);
  }
  MarkMemImgPixelsChanged(image);
  return 0;
}

// Only flags the run table and premultiplied copy as stale; nothing is rebuilt here.
void MarkMemImgPixelsChanged(MEMIMG* image) {
  if (!IsMemImgValid(image)) return;
  image->body->runTableValid = 0;
  image->body->premultipliedValid = 0;
}

// The run table depends on the key, so an existing one is rebuilt at once.
int SetMemImgKeyColor(MEMIMG* image, uint32_t keyColor) {
  if (!IsMemImgValid(image)) return -1;
  MEMIMG_DATA* body = image->body;
  body->keyColor = keyColor;
  if (body->runTable != nullptr) {
    RebuildRunTable(body);
    body->runTableValid = 1;
  }
  return 0;
}

// The source rectangle must lie wholly in the source view; the blit's result is returned.
int CopyMemImg(MEMIMG* dest, const MEMIMG* source, const RECT* sourceRect, int x, int y) {
  if (!IsMemImgValid(dest) || !IsMemImgValid(source)) return -1;
  RECT r;
  if (!RectInsideView(source, sourceRect, &r)) return -1;
  // The conversion does no clipping: a destination outside the view would be written past it.
  if (x < 0 || y < 0 || int64_t(x) + (r.right - r.left) > dest->width ||
      int64_t(y) + (r.bottom - r.top) > dest->height) {
    return -1;
  }
  const int result = ConvertPixelFormatBlt(dest->pixels, dest->body->pitch, dest->body->format, source->pixels,
                                           source->body->pitch, source->body->format, nullptr, 0, nullptr, x, y, &r,
                                           0, 0, 0, 0, 0, 0, 0, 0);
  MarkMemImgPixelsChanged(dest);
  return result;
}

int CopyBaseImageToMemImg(BASEIMAGE* source, BASEIMAGE* alpha, MEMIMG* dest, int sourceX, int sourceY, int width,
                          int height, int destX, int destY, int keyFlag) {
  if (!IsMemImgValid(dest)) return -1;
  // Block-compressed source or alpha images are decoded first; a failed decode gives -1.
  if (IsBlockCompressed(source->format) && DecodeBlockCompressedImage(source, 1) != 0) return -1;
  if (alpha != nullptr && IsBlockCompressed(alpha->format) && DecodeBlockCompressedImage(alpha, 1) != 0) return -1;
  if (source->pixels == nullptr || (alpha != nullptr && alpha->pixels == nullptr)) return -1;
  // The conversion does no clipping, so both rectangles are checked here.
  const RECT rect{sourceX, sourceY, sourceX + width, sourceY + height};
  if (sourceX < 0 || sourceY < 0 || width <= 0 || height <= 0 || int64_t(sourceX) + width > source->width ||
      int64_t(sourceY) + height > source->height || destX < 0 || destY < 0 ||
      int64_t(destX) + width > dest->width || int64_t(destY) + height > dest->height) {
    return -1;
  }
  if (alpha != nullptr && (alpha->width < int64_t(sourceX) + width || alpha->height < int64_t(sourceY) + height)) {
    return -1;
  }
  MEMIMG_DATA* body = dest->body;
  const bool singleChannel = body->formatIndex >= MEMIMG_FORMAT_SINGLE8;
  int result;
  // Single-channel destinations take the plain conversion, with no alpha image and no key.
  if (singleChannel) {
    result = ConvertPixelFormatBlt(dest->pixels, body->pitch, body->format, source->pixels, source->pitch,
                                   &source->format, nullptr, 0, nullptr, destX, destY, &rect, 0, 0, 0, 0, 1, 1, 0, 0);
  } else {
    result = ConvertPixelFormatBlt(dest->pixels, body->pitch, body->format, source->pixels, source->pitch,
                                   &source->format, alpha != nullptr ? alpha->pixels : nullptr,
                                   alpha != nullptr ? alpha->pitch : 0, alpha != nullptr ? &alpha->format : nullptr,
                                   destX, destY, &rect, 0, keyFlag, body->keyColor, 0, 0, 0, 0, 0);
  }
  if (result < 0) return result;
  // Without an alpha image, a palette body records the blit's result plus one as its entry count;
  // the palette itself is converted from the source's in either case.
  if (body->hasPalette && alpha == nullptr) body->paletteCount = result + 1;
  if (body->hasPalette) ConvertPalette(body, source->format);
  // Key-colour transparency follows keyFlag only for colour bodies without alpha.
  if (!singleChannel && !body->hasAlpha) body->hasKeyColor = keyFlag != 0 ? 1 : 0;
  body->premultipliedValid = 0;
  body->runTableValid = 0;
  // Rebuilt only when the copy filled the whole body and a run table exists.
  if (width == body->width && height == body->height && !singleChannel && body->runTable != nullptr) {
    body->runTableValid = 1;
    if (body->hasAlpha && body->premultipliedPixels != nullptr) {
      RebuildPremultiplied(body);
      body->premultipliedValid = 1;
    }
    RebuildRunTable(body);
  }
  return 0;
}
