// The stretched and mirrored blit: the 16.16 step ratios, the clipping offsets carried into the accumulators and
// the start pointers; the loops are in mem_img_blt_stretch16.cpp and mem_img_blt_stretch32.cpp. All fixed-point
// values are 64-bit, so rectangles of 65536 pixels and more, enlargements of 32768 times and clips of 32768 pixels
// keep the mapping that smaller ones have.
#include "library/graphics/software/mem_img_blt.h"
#include "library/graphics/software/mem_img_blt_kernels.h"
#include "library/image/mem_img_state.h"

#include <algorithm>
#include <cstdint>

namespace {

// Beyond this a source pixel is narrower than the 16.16 step can resolve, and the walk could pass the last column.
constexpr int kMaxStretchSourceSize = 65536;

}  // namespace

void MemImg_BltStretched(MEMIMG* dest, const MEMIMG* source, const RECT* rect, int transFlag,
                         const MEMIMG* blendImage) {
  if (rect == nullptr || !IsMemImgValid(dest) || !IsMemImgValid(source)) return;
  const MEMIMG_DATA* sourceBody = source->body;
  MEMIMG_DATA* destBody = dest->body;
  const int trans = sourceBody->hasKeyColor != 0 ? transFlag : 0;

  const int dirX = rect->left <= rect->right ? 1 : -1, dirY = rect->top <= rect->bottom ? 1 : -1;
  const int64_t left0 = std::min(rect->left, rect->right), right = std::max(rect->left, rect->right);
  const int64_t top0 = std::min(rect->top, rect->bottom), bottom = std::max(rect->top, rect->bottom);
  const int64_t width = right - left0, height = bottom - top0;
  if (width == 0 || height == 0) return;
  if (width == source->width && height == source->height && dirX == 1 && dirY == 1) {
    MemImg_Blt(dest, source, int(left0), int(top0), trans, blendImage);
    return;
  }

  if (sourceBody->formatIndex != destBody->formatIndex || destBody->hasPalette || destBody->hasAlpha) return;
  if (sourceBody->formatIndex != MEMIMG_FORMAT_16BIT && sourceBody->formatIndex != MEMIMG_FORMAT_32BIT) return;
  if (source->width <= 0 || source->height <= 0 || source->width > kMaxStretchSourceSize ||
      source->height > kMaxStretchSourceSize) {
    return;
  }
  if (blendImage != nullptr &&
      (!IsMemImgValid(blendImage) || blendImage->width < source->width || blendImage->height < source->height)) {
    return;
  }

  const int64_t ratioX = (width << 16) / source->width, ratioY = (height << 16) / source->height;
  RECT r{LONG(left0), LONG(top0), LONG(right), LONG(bottom)};
  MemImgClipToDrawArea(&r, dest);
  const int clippedWidth = r.right - r.left, clippedHeight = r.bottom - r.top;
  if (clippedWidth <= 0 || clippedHeight <= 0) return;
  const int64_t skippedX = ((r.left - left0) << 16) / ratioX, remainderX = ((r.left - left0) << 16) % ratioX;
  const int64_t skippedY = ((r.top - top0) << 16) / ratioY, remainderY = ((r.top - top0) << 16) % ratioY;

  MEMIMG_BLIT_JOB job{};
  MEMIMG_BLIT_CHOICE choice{};
  if (!MemImgChooseBlit(sourceBody, blendImage != nullptr, trans != 0, &choice, &job.pixel)) return;

  const int64_t startColumn = dirX > 0 ? skippedX : source->width - 1 - skippedX;
  const int64_t startRow = dirY > 0 ? skippedY : source->height - 1 - skippedY;
  const int64_t sourceBytes = sourceBody->format->bytesPerPixel, destBytes = destBody->format->bytesPerPixel;
  job.source = source->pixels + startColumn * sourceBytes + startRow * sourceBody->pitch;
  job.sourcePixelStep = dirX * sourceBytes;
  job.sourceRowStep = dirY * int64_t(sourceBody->pitch);
  job.dest = dest->pixels + int64_t(r.top) * destBody->pitch + int64_t(r.left) * destBytes;
  job.destRowStep = destBody->pitch;
  if (blendImage != nullptr) {
    const int64_t blendPitch = blendImage->body->pitch;
    job.blend = blendImage->pixels + startColumn + startRow * blendPitch;
    job.blendPixelStep = dirX;
    job.blendRowStep = dirY * blendPitch;
  }
  job.width = clippedWidth;
  job.height = clippedHeight;
  job.ratioX = ratioX;
  job.ratioY = ratioY;
  job.accumX0 = ratioX - remainderX;
  job.accumY = ratioY - remainderY;

  // The vector rows read each row's source words before drawing it: never an image onto itself.
  MEMIMG_SIMD_ROWS simd;
  if (sourceBody != destBody &&
      MemImgPickSimdRows(MemImgBlitSimdPick(choice, int(destBytes)), MemImgBlitSimdArgs(job.pixel), &simd)) {
    job.simd = &simd;
  }
  if (sourceBody->formatIndex == MEMIMG_FORMAT_16BIT) {
    MemImgRunStretchedBlit16(job, choice);
  } else {
    MemImgRunStretchedBlit32(job, choice);
  }
  MarkMemImgPixelsChanged(dest);
}
