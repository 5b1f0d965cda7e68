// Every blend mode from texels (direct, with alpha, or paletted; with or without a blend image) through the vector
// route: the walk gathers each span's texels (palette entries looked up, the transparent index left out) and
// their blend bytes, and every run of them that lies inside the source goes to the route's row function. The
// rows' formulas are the mode kernels' own: the copy's and the mixes' weights (A/256, W/256, P/256 or 1/255 of P
// by the signed table, and their products), the scaled term of the add and subtract, the multiply's shifts, the
// draw-bright rows, and the transparent colour and alpha tests as each kernel makes them.
#include "library/image/mem_img_state.h"
#include "library/image/mem_img_triangle_walk.h"

namespace memimg_triangle {
namespace {

// PickTrans: a paletted source's transparent index is skipped while its entries are picked.
template <int DestBytes, Source S, bool Blend, bool PickTrans>
struct RowKernel {
  static constexpr int kDestBytes = DestBytes;
  static constexpr int kTexelBytes = TexelBytes(DestBytes == 4, S);
  // What the row reads a pixel: the palette entry, or the texel as it is.
  static constexpr int kWordBytes = S == Source::Paletted ? DestBytes : kTexelBytes;
  static constexpr bool kBlend = false;  // the span reads its blend bytes itself
  static constexpr bool kSpans = true;

  static void Span(const DrawValues& dv, uint8_t* dst, int32_t n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv_) {
    // Words of the current run inside the source, drawn at the run's end or when the buffer is full. The
    // values are locals: the buffer is written through bytes, which could alias them.
    constexpr int kRun = 64;
    uint8_t words[kWordBytes * kRun];
    uint8_t blends[Blend ? kRun : 1];
    const uint64_t uLimit = dv.uLimit, vLimit = dv.vLimit;
    const uint8_t* const pixels = dv.srcPixels;
    const intptr_t pitch = dv.srcPitch;
    const uint8_t* const blendPixels = dv.blendPixels;
    const intptr_t blendPitch = dv.blendPitch;
    const uint8_t* const palette = static_cast<const uint8_t*>(dv.palette);
    const uint32_t key = dv.key;
    const MemImgGather32 gather = dv.gather;
    int32_t start = 0, count = 0;
    const auto flush = [&] {
      if (count > 0) dv.rows(*dv.rowArgs, words, blends, dst + DestBytes * intptr_t(start), count);
      count = 0;
    };
    for (int32_t i = 0; i < n;) {
      // Eight four-byte texels at once where all eight lie inside the source.
      if constexpr (kWordBytes == 4 && S != Source::Paletted && !Blend) {
        if (gather != nullptr && n - i >= 8) {
          if (count > kRun - 8) flush();
          if (gather(pixels, int32_t(pitch), u, v, du, dv_, uint32_t(uLimit), uint32_t(vLimit), words + 4 * count)) {
            if (count == 0) start = i;
            count += 8;
            i += 8;
            u += 8 * du;
            v += 8 * dv_;
            continue;
          }
        }
      }
      if (u >= uLimit || v >= vLimit) {
        flush();
      } else {
        const intptr_t column = intptr_t(u >> kFixedShift), row = intptr_t(v >> kFixedShift);
        const uint8_t* texel = pixels + column * kTexelBytes + row * pitch;
        if (PickTrans && texel[0] == key) {
          flush();
        } else {
          if (count == kRun) flush();
          if (count == 0) start = i;
          if constexpr (S == Source::Paletted) {
            std::memcpy(words + DestBytes * count, palette + DestBytes * texel[0], DestBytes);
          } else {
            std::memcpy(words + kTexelBytes * count, texel, kTexelBytes);
          }
          if constexpr (Blend) blends[count] = blendPixels[column + row * blendPitch];
          ++count;
        }
      }
      ++i;
      u += du;
      v += dv_;
    }
    flush();
  }
};

// The plain copy of picked words (the route's rows leave it to the caller): the copy kernel writes each texel or
// palette entry as it is.
template <int Bytes>
void CopyWords(const MEMIMG_SIMD_ARGS&, const uint8_t* s, const uint8_t*, uint8_t* d, int count) {
  std::memcpy(d, s, size_t(count) * Bytes);
}

template <int DestBytes, Source S>
void Walk(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
  const bool pickTrans = S == Source::Paletted && k.trans;
  if (k.blend) {
    if (pickTrans) WalkTriangle<RowKernel<DestBytes, S, true, true>>(w, dv);
    else WalkTriangle<RowKernel<DestBytes, S, true, false>>(w, dv);
  } else {
    if (pickTrans) WalkTriangle<RowKernel<DestBytes, S, false, true>>(w, dv);
    else WalkTriangle<RowKernel<DestBytes, S, false, false>>(w, dv);
  }
}

template <int DestBytes>
void WalkSource(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
  switch (k.source) {
    case Source::Paletted: Walk<DestBytes, Source::Paletted>(w, dv, k); break;
    case Source::Direct: Walk<DestBytes, Source::Direct>(w, dv, k); break;
    case Source::DirectAlpha: Walk<DestBytes, Source::DirectAlpha>(w, dv, k); break;
    case Source::Flat: break;
  }
}

}  // namespace

bool DrawByRows(const TriangleWalk& w, DrawValues& dv, const KernelChoice& k, int mode, const MEMIMG* src,
                const MEMIMG* dest) {
  // A texel gathered ahead of the pixels drawn before it must not be one of them: no image onto itself.
  if (k.source == Source::Flat || src == nullptr || src->body == dest->body) return false;
  if (src->body->formatIndex != (k.dest32 ? MEMIMG_FORMAT_32BIT : MEMIMG_FORMAT_16BIT)) return false;
  const bool alpha = k.source == Source::DirectAlpha;
  // The kernels skip a texel of alpha 0 with transparency on, or draw it to the same pixels, except the multiply,
  // where it clears the pixel; a paletted source's transparent index is left out of the picked runs.
  int kind = MEMIMG_ROW_OPAQUE;
  if (alpha) kind = !k.trans ? MEMIMG_ROW_ALPHA : mode == 4 ? MEMIMG_ROW_ALPHA_FULL : MEMIMG_ROW_ALPHA_TEST;
  else if (k.trans && k.source == Source::Direct) kind = MEMIMG_ROW_KEY;
  const MEMIMG_SIMD_PICK pick{k.dest32 ? 4 : 2, mode, k.coloured, k.blend, !k.dest32 && alpha};
  MemImgSimdRow row = MemImgPickSimdRow(pick, kind);
  if (row == nullptr && MemImgBltRoute() != MEMIMG_ROUTE_SCALAR && mode == 0 && !k.coloured && !k.blend &&
      kind == MEMIMG_ROW_OPAQUE) {
    row = k.dest32 ? CopyWords<4> : CopyWords<2>;
  }
  if (row == nullptr) return false;
  const MEMIMG_SIMD_ARGS args{dv.p, MemImgDrawBright & 0xFFFFFFu, dv.key, dv.weight};
  dv.rows = row;
  dv.rowArgs = &args;
  // The gather's offsets are 31-bit: a texel's column times 4 plus its row times the pitch.
  const uint64_t reach = uint64_t(src->height) * uint64_t(src->body->pitch) + uint64_t(src->width) * 4;
  if (dv.uLimit > 0 && dv.vLimit > 0 && dv.uLimit <= UINT32_MAX && dv.vLimit <= UINT32_MAX && src->body->pitch > 0 &&
      reach < (uint64_t(1) << 31)) {
    dv.gather = MemImgPickGather32();
  }
  if (k.dest32) WalkSource<4>(w, dv, k);
  else WalkSource<2>(w, dv, k);
  return true;
}

}  // namespace memimg_triangle
