// The common blend modes (the copy, and the mix toward the source by P) from texels of the destination's depth,
// through the vector route: the walk gathers each span's texels, and every run of them that lies inside the
// source goes to the route's row function, whose formulas are the copy and mix kernels' own (32-bit: the alpha
// weight A/256 or P*A/65536, P/256 without it, the fourth byte kept except where the copy writes the whole
// texel; 16-bit: P/255 by the signed table; both: the draw-bright rows and the transparent colour).
#include "library/image/mem_img_state.h"
#include "library/image/mem_img_triangle_walk.h"

namespace memimg_triangle {
namespace {

template <int Bytes>
struct RowKernel {
  static constexpr int kDestBytes = Bytes;
  static constexpr int kTexelBytes = Bytes;
  static constexpr bool kBlend = false;
  static constexpr bool kSpans = true;

  static void Span(const DrawValues& dv, uint8_t* dst, int32_t n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv_) {
    // Texels of the current run inside the source, drawn at the run's end or when the buffer is full. The
    // values are locals: the buffer is written through bytes, which could alias them.
    constexpr int kRun = 64;
    uint8_t texels[Bytes * kRun];
    const uint64_t uLimit = dv.uLimit, vLimit = dv.vLimit;
    const uint8_t* const pixels = dv.srcPixels;
    const intptr_t pitch = dv.srcPitch;
    const MemImgGather32 gather = dv.gather;
    int32_t start = 0, count = 0;
    const auto flush = [&] {
      if (count > 0) dv.rows(*dv.rowArgs, texels, dst + Bytes * intptr_t(start), count);
      count = 0;
    };
    for (int32_t i = 0; i < n;) {
      // Eight texels at once where all eight lie inside the source.
      if (Bytes == 4 && gather != nullptr && n - i >= 8) {
        if (count > kRun - 8) flush();
        if (gather(pixels, int32_t(pitch), u, v, du, dv_, uint32_t(uLimit), uint32_t(vLimit), texels + 4 * count)) {
          if (count == 0) start = i;
          count += 8;
          i += 8;
          u += 8 * du;
          v += 8 * dv_;
          continue;
        }
      }
      if (u >= uLimit || v >= vLimit) {
        flush();
      } else {
        if (count == kRun) flush();
        if (count == 0) start = i;
        const uint8_t* texel = pixels + intptr_t(u >> kFixedShift) * Bytes + intptr_t(v >> kFixedShift) * pitch;
        std::memcpy(texels + Bytes * count, texel, Bytes);
        ++count;
      }
      ++i;
      u += du;
      v += dv_;
    }
    if (count > 0) dv.rows(*dv.rowArgs, texels, dst + Bytes * intptr_t(start), count);
  }
};

}  // namespace

bool DrawByRows(const TriangleWalk& w, DrawValues& dv, const KernelChoice& k, int mode, const MEMIMG* src,
                const MEMIMG* dest) {
  // A texel gathered ahead of the pixels drawn before it must not be one of them: no image onto itself.
  if (k.blend || src == nullptr || src->body == dest->body) return false;
  // 16-bit texels with alpha are four bytes: the mode's kernels draw them.
  if (k.source != Source::Direct && !(k.dest32 && k.source == Source::DirectAlpha)) return false;
  if (src->body->formatIndex != (k.dest32 ? MEMIMG_FORMAT_32BIT : MEMIMG_FORMAT_16BIT)) return false;
  if (mode != 0 && mode != 1) return false;
  const int kind = k.source == Source::DirectAlpha ? (k.trans ? MEMIMG_ROW_ALPHA_TEST : MEMIMG_ROW_ALPHA)
                                                   : (k.trans ? MEMIMG_ROW_KEY : MEMIMG_ROW_OPAQUE);
  const MemImgSimdRow row = MemImgPickSimdRow(k.dest32 ? 4 : 2, mode, k.coloured, kind);
  if (row == nullptr) return false;
  const MEMIMG_SIMD_ARGS args{dv.p, MemImgDrawBright & 0xFFFFFFu, dv.key};
  dv.rows = row;
  dv.rowArgs = &args;
  // The gather's offsets are 31-bit: a texel's column times 4 plus its row times the pitch.
  const uint64_t reach = uint64_t(src->height) * uint64_t(src->body->pitch) + uint64_t(src->width) * 4;
  if (dv.uLimit > 0 && dv.vLimit > 0 && dv.uLimit <= UINT32_MAX && dv.vLimit <= UINT32_MAX && src->body->pitch > 0 &&
      reach < (uint64_t(1) << 31)) {
    dv.gather = MemImgPickGather32();
  }
  if (k.dest32)
    WalkTriangle<RowKernel<4>>(w, dv);
  else
    WalkTriangle<RowKernel<2>>(w, dv);
  return true;
}

}  // namespace memimg_triangle
