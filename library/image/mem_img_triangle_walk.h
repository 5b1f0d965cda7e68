// Inside the triangle rasteriser: the per-call state that the set-up hands to the kernels, the scanline walk
// that every kernel shares, and the dispatch that turns the call's choices into one kernel instance, so that no
// pixel loop tests a choice that is fixed for the call. Positions are 14.18 fixed point (one pixel is 0x40000).
#pragma once

#include "library/image/mem_img.h"
#include "library/image/mem_img_route.h"

#include <cstdint>
#include <cstring>

namespace memimg_triangle {

inline constexpr int32_t kOne = 0x40000;  // one pixel in 14.18 fixed point
inline constexpr int kFixedShift = 18;

// Whole pixels of a 14.18 value, truncated toward zero (not a floor: -1.75 gives -1).
inline int32_t PixelOf(uint32_t fixed) { return int32_t(fixed) / kOne; }

enum class Source { Paletted, Direct, DirectAlpha, Flat };

// Bytes per texel: an index byte; a 16-bit value; four bytes for 32-bit texels and for 16-bit texels with alpha
// (the alpha in byte 2). 0 for a flat colour, which reads no texel.
constexpr int TexelBytes(bool dest32, Source source) {
  if (source == Source::Flat) return 0;
  if (source == Source::Paletted) return 1;
  return (dest32 || source == Source::DirectAlpha) ? 4 : 2;
}

// One segment of an edge: start x and y (14.18), rows, x step per row (14.18).
struct Segment {
  uint32_t startX = 0, startY = 0;
  int32_t rows = 0;
  uint32_t step = 0;
};

// What the set-up fixes for the walk: two edges of one or two segments, the texture gradients and the mapping's
// reference point, the clipped draw area.
struct TriangleWalk {
  Segment left[2], right[2];
  int leftFirst = 1, rightFirst = 1;  // segment index the edge starts on (0 first, 1 second)
  uint32_t dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;  // 14.18 source pixels per destination pixel
  int32_t x0 = 0, y0 = 0;
  uint32_t us0 = 0, vs0 = 0;
  int32_t areaLeft = 0, areaTop = 0, areaRight = 0, areaBottom = 0;
};

// The values the kernels read, fixed once per call.
struct DrawValues {
  uint8_t* destPixels = nullptr;
  intptr_t destPitch = 0;
  const uint8_t* srcPixels = nullptr;
  intptr_t srcPitch = 0;
  uint64_t uLimit = 0, vLimit = 0;  // source width and height in 14.18, unsigned, unwrapped
  const uint8_t* blendPixels = nullptr;
  intptr_t blendPitch = 0;
  uint32_t key = 0;                 // the source's transparent colour
  const void* palette = nullptr;
  uint32_t p = 0;                   // MemImgBlendParam, 0..255
  const int32_t* mulP = nullptr;    // MemImgMulTable row P
  const int32_t* diffP = nullptr;   // MemImgDiffMulTable row P at its entry 255: index by a signed difference
  const int32_t* brightB = nullptr; // MemImgMulTable rows of the draw-bright bytes
  const int32_t* brightG = nullptr;
  const int32_t* brightR = nullptr;
  const uint8_t* weight = nullptr;  // MemImgBlendGraphTable
  uint32_t flat = 0;                // the prepared flat colour F
  // The vector route's row function that the row kernel hands its runs of texels and blend bytes to, and its
  // settings.
  MemImgSimdRow rows = nullptr;
  const MEMIMG_SIMD_ARGS* rowArgs = nullptr;
  MemImgGather32 gather = nullptr;  // the route's gather of 8 texels, where the source's offsets fit it
};

// The choices the dispatch turns into one kernel.
struct KernelChoice {
  bool dest32 = false;
  Source source = Source::Flat;
  bool blend = false;
  bool coloured = false;  // draw-bright not white
  bool trans = false;
};

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The scanline walk: rows from the top vertex, spans from pixel(left x) to pixel(right x) both included,
// clipped to the draw area; u and v of each pixel follow the affine mapping exactly (wrapping 32-bit sums).
// Kernel supplies kDestBytes, kTexelBytes (0 for a flat colour), kBlend and
// Pixel(values, dest pixel, texel or null, blend byte or null), or instead kSpans and
// Span(values, first dest pixel, pixels, u, v, u step, v step), which draws a whole span.
template <class Kernel>
void WalkTriangle(const TriangleWalk& w, const DrawValues& dv) {
  constexpr int kDestBytes = Kernel::kDestBytes;
  constexpr int kTexelBytes = Kernel::kTexelBytes;
  constexpr bool kBlend = Kernel::kBlend;

  int leftSeg = w.leftFirst, rightSeg = w.rightFirst;
  uint32_t leftX = w.left[leftSeg].startX, rightX = w.right[rightSeg].startX;
  uint32_t leftStep = w.left[leftSeg].step, rightStep = w.right[rightSeg].step;
  int32_t leftRows = w.left[leftSeg].rows, rightRows = w.right[rightSeg].rows;
  int32_t y = PixelOf(w.left[leftSeg].startY);
  int32_t firstColumn = PixelOf(leftX);
  int32_t count = PixelOf(rightX) - firstColumn;

  for (;;) {
    int32_t column = firstColumn;
    int32_t n = count;
    if (column < w.areaLeft) {
      n -= w.areaLeft - column;
      column = w.areaLeft;
    }
    n += 1;
    if (y >= w.areaTop && y < w.areaBottom && column < w.areaRight && n > 0) {
      if (n > w.areaRight - column) n = w.areaRight - column;
      uint8_t* dst = dv.destPixels + intptr_t(y) * dv.destPitch + intptr_t(column) * kDestBytes;
      if constexpr (kTexelBytes == 0) {
        for (int32_t i = 0; i < n; ++i, dst += kDestBytes) Kernel::Pixel(dv, dst, nullptr, nullptr);
      } else if constexpr (requires { Kernel::kSpans; }) {
        const uint32_t u = uint32_t(column - w.x0) * w.dudx + uint32_t(y - w.y0) * w.dudy + w.us0;
        const uint32_t v = uint32_t(column - w.x0) * w.dvdx + uint32_t(y - w.y0) * w.dvdy + w.vs0;
        Kernel::Span(dv, dst, n, u, v, w.dudx, w.dvdx);
      } else {
        uint32_t u = uint32_t(column - w.x0) * w.dudx + uint32_t(y - w.y0) * w.dudy + w.us0;
        uint32_t v = uint32_t(column - w.x0) * w.dvdx + uint32_t(y - w.y0) * w.dvdy + w.vs0;
        for (int32_t i = 0; i < n; ++i, dst += kDestBytes, u += w.dudx, v += w.dvdx) {
          // Unsigned: a negative u or v is huge and fails, so the test bounds the texel on both sides.
          if (u >= dv.uLimit || v >= dv.vLimit) continue;
          const intptr_t col = intptr_t(u >> kFixedShift), row = intptr_t(v >> kFixedShift);
          const uint8_t* texel = dv.srcPixels + col * kTexelBytes + row * dv.srcPitch;
          const uint8_t* blendByte = nullptr;
          if constexpr (kBlend) blendByte = dv.blendPixels + col + row * dv.blendPitch;
          Kernel::Pixel(dv, dst, texel, blendByte);
        }
      }
    }

    rightX += rightStep;
    leftX += leftStep;
    firstColumn = PixelOf(leftX);
    count = PixelOf(rightX) - firstColumn;
    ++y;
    --leftRows;
    --rightRows;
    if (leftRows <= 0) {
      if (leftSeg == 1) return;
      leftSeg = 1;
      leftStep = w.left[1].step;
      leftX = w.left[1].startX;
      firstColumn = PixelOf(leftX);
      y = PixelOf(w.left[1].startY);
      leftRows = w.left[1].rows;
      count = PixelOf(rightX) - firstColumn;
    }
    if (rightRows <= 0) {
      if (rightSeg == 1) return;
      rightSeg = 1;
      rightStep = w.right[1].step;
      rightX = w.right[1].startX;
      rightRows = w.right[1].rows;
      count = PixelOf(rightX) - firstColumn;
    }
  }
}

// Runs the kernel instance of the choice: Kernel<dest32, source, blend, coloured, trans>. A flat colour has one
// kernel per destination format.
template <template <bool, Source, bool, bool, bool> class Kernel>
struct Dispatch {
  template <bool D32, Source S, bool B, bool C>
  static void Trans(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
    if (k.trans) WalkTriangle<Kernel<D32, S, B, C, true>>(w, dv);
    else WalkTriangle<Kernel<D32, S, B, C, false>>(w, dv);
  }
  template <bool D32, Source S, bool B>
  static void Bright(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
    if (k.coloured) Trans<D32, S, B, true>(w, dv, k);
    else Trans<D32, S, B, false>(w, dv, k);
  }
  template <bool D32, Source S>
  static void Blend(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
    if (k.blend) Bright<D32, S, true>(w, dv, k);
    else Bright<D32, S, false>(w, dv, k);
  }
  template <bool D32>
  static void Kind(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
    switch (k.source) {
      case Source::Paletted: Blend<D32, Source::Paletted>(w, dv, k); break;
      case Source::Direct: Blend<D32, Source::Direct>(w, dv, k); break;
      case Source::DirectAlpha: Blend<D32, Source::DirectAlpha>(w, dv, k); break;
      case Source::Flat: WalkTriangle<Kernel<D32, Source::Flat, false, false, false>>(w, dv); break;
    }
  }
  static void Run(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
    if (k.dest32) Kind<true>(w, dv, k);
    else Kind<false>(w, dv, k);
  }
};

// The spans of texels onto a destination of their depth through the vector route's row function (dv.rows), in
// the mode after its parameter short cut; false when the route has none for the choice, and the mode's own
// kernels draw.
bool DrawByRows(const TriangleWalk& w, DrawValues& dv, const KernelChoice& k, int mode, const MEMIMG* src,
                const MEMIMG* dest);

// The draw of one blend mode, one per kernel file.
void DrawMode0(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k);
void DrawMode1(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k);
void DrawMode2(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k);
void DrawMode3(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k);
void DrawMode4(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k);
void DrawMode10(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k);
void DrawMode11(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k);

}  // namespace memimg_triangle
