// The blit at a position: clipping, the choice between the run-table walk and the plain loop, and the start
// pointers; the loops are in mem_img_blt16.cpp and mem_img_blt32.cpp.
#include "library/graphics/software/mem_img_blt.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/software/mem_img_blt_kernels.h"
#include "library/image/mem_img_state.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Keeps x plus the width from wrapping past the 32-bit range: x = INT32_MAX - 10 with width 100
// gives INT32_MAX, a right edge that the clip then cuts to the draw area.
LONG SaturateToLong(int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

bool MemImgChooseBlit(const MEMIMG_DATA* source, bool blend, bool trans, MEMIMG_BLIT_CHOICE* choice,
                      MEMIMG_PIXEL_CONTEXT* context) {
  int mode = MemImgBlendMode;
  // The front end clamps the parameter; a stray value must still index inside the table rows.
  const uint32_t param = uint32_t(std::clamp<int32_t>(MemImgBlendParam, 0, 255));
  // A full-strength mode 1 is drawn as mode 0, so it can take mode 0's loops, including the plain
  // word copy.
  if (mode == 1 && param == 255) mode = 0;
  if ((mode == 1 || mode == 2 || mode == 3) && param == 0) return false;
  if (!(mode >= 0 && mode <= 4) && mode != 10 && mode != 11) return false;
  choice->kind = source->hasPalette ? MemImgSourceKind::Palette
                 : source->hasAlpha ? MemImgSourceKind::Alpha
                                    : MemImgSourceKind::Plain;
  choice->mode = mode;
  // Bright is false only when all three components are 255, so a white draw-bright needs no
  // per-channel multiply.
  choice->bright = (MemImgDrawBright & 0xFFFFFFu) != 0xFFFFFFu;
  choice->blend = blend;
  choice->trans = trans;
  context->paramRow = MemImgMulTable[param];
  // Points at column 255 of the parameter's row, so signed offsets down to -255 still read inside
  // that row.
  context->paramDiffRow = &MemImgDiffMulTable[param][255];
  // Each draw-bright component (red in bits 16 to 23, green in 8 to 15, blue in 0 to 7) selects
  // its own multiply row.
  context->brightRed = MemImgMulTable[MemImgDrawBright >> 16 & 0xFF];
  context->brightGreen = MemImgMulTable[MemImgDrawBright >> 8 & 0xFF];
  context->brightBlue = MemImgMulTable[MemImgDrawBright & 0xFF];
  context->param = param;
  context->blendTable = MemImgBlendGraphTable;
  context->palette = source->hasPalette ? static_cast<const uint8_t*>(source->paletteEntries) : nullptr;
  context->keyColor = source->keyColor;
  return true;
}

MEMIMG_SIMD_PICK MemImgBlitSimdPick(const MEMIMG_BLIT_CHOICE& choice, int destBytes) {
  // The last flag marks a 16-bit destination fed from an alpha source, whose texels are four bytes
  // rather than two.
  return MEMIMG_SIMD_PICK{destBytes, choice.mode, choice.bright, choice.blend,
                          destBytes == 2 && choice.kind == MemImgSourceKind::Alpha};
}

MEMIMG_SIMD_ARGS MemImgBlitSimdArgs(const MEMIMG_PIXEL_CONTEXT& pixel) {
  return MEMIMG_SIMD_ARGS{pixel.param, MemImgDrawBright & 0xFFFFFFu, pixel.keyColor, pixel.blendTable};
}

bool MemImgBlitOverlaps(const MEMIMG_BLIT_JOB& job, int pixelBytes) {
  // The bytes each side touches, from the first row's start to the last row's end, whichever way the rows run.
  const auto span = [&](const uint8_t* first, int64_t rowStep) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(first);
    // With a negative row step (a mirrored walk) the last row lies below the first. For example,
    // first at 1000, step -100 and 3 rows put b at 800, so the span runs from 800 to 1000 plus one
    // row's bytes.
    const uintptr_t b = reinterpret_cast<uintptr_t>(first + rowStep * (job.height - 1));
    return std::pair<uintptr_t, uintptr_t>{std::min(a, b), std::max(a, b) + size_t(job.width) * size_t(pixelBytes)};
  };
  const auto [sourceLow, sourceHigh] = span(job.source, job.sourceRowStep);
  const auto [destLow, destHigh] = span(job.dest, job.destRowStep);
  // These are half-open byte intervals, so two ranges that only touch end to start do not count as
  // overlapping.
  return sourceLow < destHigh && destLow < sourceHigh;
}

void MemImgClipToDrawArea(RECT* rect, const MEMIMG* dest) {
  ClipRectToRect(rect, &MemImgDrawArea);
  const RECT view{0, 0, dest->width, dest->height};
  ClipRectToRect(rect, &view);
}

void MemImg_Blt(MEMIMG* dest, const MEMIMG* source, int x, int y, int transFlag, const MEMIMG* blendImage) {
  if (!IsMemImgValid(dest) || !IsMemImgValid(source)) return;
  if (blendImage != nullptr &&
      (!IsMemImgValid(blendImage) || blendImage->width < source->width || blendImage->height < source->height)) {
    return;
  }
  const MEMIMG_DATA* sourceBody = source->body;
  MEMIMG_DATA* destBody = dest->body;
  const int trans = sourceBody->hasKeyColor != 0 ? transFlag : 0;
  if (sourceBody->formatIndex != destBody->formatIndex || destBody->hasPalette || destBody->hasAlpha) return;
  // Only these two depths have loops (DestBytes 2 and 4); any other format draws nothing.
  if (sourceBody->formatIndex != MEMIMG_FORMAT_16BIT && sourceBody->formatIndex != MEMIMG_FORMAT_32BIT) return;

  RECT r{x, y, SaturateToLong(int64_t(x) + source->width), SaturateToLong(int64_t(y) + source->height)};
  MemImgClipToDrawArea(&r, dest);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // A blit clipped away entirely returns before the destination is marked changed.
  if (w <= 0 || h <= 0) return;

  MEMIMG_BLIT_JOB job{};
  MEMIMG_BLIT_CHOICE choice{};
  if (!MemImgChooseBlit(sourceBody, blendImage != nullptr, trans != 0, &choice, &job.pixel)) return;
  // The run table describes the whole body, so only an unclipped view of the whole image may walk it.
  const bool runs = trans == 1 && sourceBody->runTableValid != 0 && sourceBody->runTable != nullptr &&
                    w == source->width && h == source->height && source->width == sourceBody->width &&
                    source->height == sourceBody->height;

  // Gives the pixels clipped off the left and top: x = -5 clipped to left 0 starts the source 5
  // pixels in.
  const int64_t originX = int64_t(r.left) - x, originY = int64_t(r.top) - y;
  const int64_t sourceBytes = sourceBody->format->bytesPerPixel, destBytes = destBody->format->bytesPerPixel;
  job.source = source->pixels + sourceBytes * originX + int64_t(sourceBody->pitch) * originY;
  job.sourcePixelStep = sourceBytes;
  job.sourceRowStep = sourceBody->pitch;
  job.dest = dest->pixels + destBytes * r.left + int64_t(destBody->pitch) * r.top;
  job.destRowStep = destBody->pitch;
  if (blendImage != nullptr) {
    // The blend image has one byte per pixel, so its start moves by originX bytes, not by originX
    // times a pixel size.
    job.blend = blendImage->pixels + originX + int64_t(blendImage->body->pitch) * originY;
    job.blendPixelStep = 1;
    job.blendRowStep = blendImage->body->pitch;
  }
  job.width = w;
  job.height = h;
  job.runTable = sourceBody->runTable;

  const bool depth16 = sourceBody->formatIndex == MEMIMG_FORMAT_16BIT;
  // The plain copy (mode 0 without bright or transparency) is a row copy: no rows to pick.
  const bool copies = choice.mode == 0 && !choice.bright && !choice.trans;
  MEMIMG_SIMD_ROWS simd;
  // Vector rows are used only when source and destination bytes cannot overlap, since only the
  // scalar loops keep the pixel-by-pixel order's result for an image drawn onto itself.
  if (!copies && !MemImgBlitOverlaps(job, int(destBytes)) &&
      MemImgPickSimdRows(MemImgBlitSimdPick(choice, int(destBytes)), MemImgBlitSimdArgs(job.pixel), &simd)) {
    // simd is a local, so job.simd is valid only for the rest of this call.
    job.simd = &simd;
  }
  if (runs) {
    depth16 ? MemImgRunRunLengthBlit16(job, choice) : MemImgRunRunLengthBlit32(job, choice);
  } else {
    depth16 ? MemImgRunPlainBlit16(job, choice) : MemImgRunPlainBlit32(job, choice);
  }
  MarkMemImgPixelsChanged(dest);
}
