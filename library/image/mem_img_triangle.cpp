// The triangle's set-up: refusals, conversion to 14.18 fixed point, the orders by y and by x, the texture
// gradients, the edges of flat-top, flat-bottom and general triangles, the per-call values, and the choice of
// one kernel by the blend mode and its parameter. The walk and the kernels live in mem_img_triangle_walk.h and
// the triangle_kernels_*.cpp files.
#include "library/image/mem_img_triangle.h"

#include "library/core/system_base.h"
#include "library/image/mem_img_state.h"
#include "library/image/mem_img_triangle_walk.h"

#include <algorithm>
#include <cstdint>

using namespace memimg_triangle;

namespace {

// Beyond these the 14.18 set-up wraps in 32 bits (and a wrapped row count could walk billions of rows).
constexpr int32_t kCoordinateMin = -8192, kCoordinateMax = 8191, kSpreadMax = 8191;

bool InLimits(int32_t a, int32_t b, int32_t c) {
  for (int32_t v : {a, b, c}) {
    if (v < kCoordinateMin || v > kCoordinateMax) return false;
  }
  return std::max({a, b, c}) - std::min({a, b, c}) <= kSpreadMax;
}

// Exchange sort of the indexes 0, 1, 2 by key; equal keys are never exchanged.
void SortBy(const int32_t key[3], int order[3]) {
  order[0] = 0;
  order[1] = 1;
  order[2] = 2;
  for (int i = 0; i < 2; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (key[order[i]] > key[order[j]]) std::swap(order[i], order[j]);
    }
  }
}

Segment MakeSegment(const int32_t X[3], const int32_t Y[3], int from, int to) {
  Segment s;
  s.startX = uint32_t(X[from]);
  s.startY = uint32_t(Y[from]);
  s.rows = PixelOf(uint32_t(Y[to]) - uint32_t(Y[from]));
  s.step = s.rows > 0 ? uint32_t((X[to] - X[from]) / s.rows) : 0;
  return s;
}

// 0x00RRGGBB-style flat colour through the bright rows; 16-bit: the R5G6B5 fields (the argument is masked to
// 16 bits so that the red field stays inside the table row).
uint32_t PrepareFlat(uint32_t color, bool dest32, const DrawValues& dv) {
  if (dest32) {
    return (color & 0xFF000000u) | uint32_t(dv.brightR[(color >> 16) & 0xFF]) << 16 |
           uint32_t(dv.brightG[(color >> 8) & 0xFF]) << 8 | uint32_t(dv.brightB[color & 0xFF]);
  }
  const uint32_t c = color & 0xFFFF;
  return uint32_t(dv.brightR[c >> 11]) << 11 | uint32_t(dv.brightG[(c & 0x7E0) >> 5]) << 5 |
         uint32_t(dv.brightB[c & 0x1F]);
}

}  // namespace

void MemImg_RasterTriangle(MEMIMG* dest, const MEMIMG* src, const MEMIMG_VERTEX* vertices, int trans,
                           const MEMIMG* blend, uint32_t color) {
  const MEMIMG_DATA* destData = dest->body;
  if (src != nullptr) {
    if (src->body->hasKeyColor == 0) trans = 0;
    if (src->body->formatIndex != destData->formatIndex) return;
  }
  if (destData->hasPalette == 1 || destData->hasAlpha == 1) return;

  const MEMIMG_VERTEX* v = vertices;
  if (!InLimits(v[0].x, v[1].x, v[2].x) || !InLimits(v[0].y, v[1].y, v[2].y)) return;
  if (src != nullptr && (!InLimits(v[0].u, v[1].u, v[2].u) || !InLimits(v[0].v, v[1].v, v[2].v))) return;

  // Pixel centres for x and y; texel corners for u and v. Within the limits every value fits in 32 bits.
  int32_t X[3], Y[3], Us[3], Vs[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = v[i].x * kOne + kOne / 2;
    Y[i] = v[i].y * kOne + kOne / 2;
    Us[i] = src != nullptr ? v[i].u * kOne : 0;
    Vs[i] = src != nullptr ? v[i].v * kOne : 0;
  }
  int byY[3], byX[3];
  SortBy(Y, byY);
  SortBy(X, byX);
  const int T = byY[0], M = byY[1], B = byY[2];
  const int A0 = byX[0], A1 = byX[1], A2 = byX[2];

  const int32_t dx1 = (X[A1] - X[A0]) / kOne, dy1 = (Y[A1] - Y[A0]) / kOne;
  const int32_t du1 = (Us[A1] - Us[A0]) / kOne, dv1 = (Vs[A1] - Vs[A0]) / kOne;
  const int32_t dx2 = (X[A2] - X[A0]) / kOne, dy2 = (Y[A2] - Y[A0]) / kOne;
  const int32_t du2 = (Us[A2] - Us[A0]) / kOne, dv2 = (Vs[A2] - Vs[A0]) / kOne;
  const int32_t den = dx2 * dy1 - dx1 * dy2;
  if (den == 0) return;

  TriangleWalk w;
  const double denD = double(den);
  w.dudx = uint32_t(DoubleToIntTrunc(double(du2 * dy1 - du1 * dy2) * 262144.0 / denD));
  w.dudy = uint32_t(DoubleToIntTrunc(double(du1 * dx2 - du2 * dx1) * 262144.0 / denD));
  w.dvdx = uint32_t(DoubleToIntTrunc(double(dv2 * dy1 - dv1 * dy2) * 262144.0 / denD));
  w.dvdy = uint32_t(DoubleToIntTrunc(double(dv1 * dx2 - dv2 * dx1) * 262144.0 / denD));
  w.x0 = PixelOf(uint32_t(X[A0]));
  w.y0 = PixelOf(uint32_t(Y[A0]));
  w.us0 = uint32_t(Us[A0]);
  w.vs0 = uint32_t(Vs[A0]);

  if (Y[T] == Y[M]) {
    const int topLeft = X[T] > X[M] ? M : T, topRight = X[T] > X[M] ? T : M;
    w.left[1] = MakeSegment(X, Y, topLeft, B);
    w.right[1] = MakeSegment(X, Y, topRight, B);
  } else if (Y[M] == Y[B]) {
    const int bottomLeft = X[M] > X[B] ? B : M, bottomRight = X[M] > X[B] ? M : B;
    w.left[1] = MakeSegment(X, Y, T, bottomLeft);
    w.right[1] = MakeSegment(X, Y, T, bottomRight);
  } else {
    const double s1 = double(X[M] - X[T]) / (double(Y[M] - Y[T]) / 262144.0);
    const double s2 = double(X[B] - X[T]) / (double(Y[B] - Y[T]) / 262144.0);
    if (s2 > s1) {
      w.left[0] = MakeSegment(X, Y, T, M);
      w.left[1] = MakeSegment(X, Y, M, B);
      w.right[1] = MakeSegment(X, Y, T, B);
      w.leftFirst = 0;
    } else {
      w.right[0] = MakeSegment(X, Y, T, M);
      // One 1/262144 pixel right of the middle vertex.
      Segment lower = MakeSegment(X, Y, M, B);
      lower.startX = uint32_t(X[M]) + 1;
      lower.step = lower.rows > 0 ? uint32_t((X[B] - X[M] - 1) / lower.rows) : 0;
      w.right[1] = lower;
      w.left[1] = MakeSegment(X, Y, T, B);
      w.rightFirst = 0;
    }
  }
  for (const Segment* s : {&w.left[w.leftFirst], &w.left[1], &w.right[w.rightFirst], &w.right[1]}) {
    if (s->rows <= 0) return;
  }

  // The draw area as the callers should have set it: inside the destination.
  const RECT area = MemImgDrawArea;
  w.areaLeft = std::max<int32_t>(area.left, 0);
  w.areaTop = std::max<int32_t>(area.top, 0);
  w.areaRight = std::min<int32_t>(area.right, dest->width);
  w.areaBottom = std::min<int32_t>(area.bottom, dest->height);

  DrawValues dv;
  dv.destPixels = dest->pixels;
  dv.destPitch = destData->pitch;
  dv.p = uint32_t(std::clamp<int32_t>(MemImgBlendParam, 0, 255));
  dv.mulP = MemImgMulTable[dv.p];
  dv.diffP = &MemImgDiffMulTable[dv.p][255];
  dv.brightB = MemImgMulTable[MemImgDrawBright & 0xFF];
  dv.brightG = MemImgMulTable[(MemImgDrawBright >> 8) & 0xFF];
  dv.brightR = MemImgMulTable[(MemImgDrawBright >> 16) & 0xFF];
  dv.weight = MemImgBlendGraphTable;

  KernelChoice k;
  k.dest32 = destData->formatIndex == MEMIMG_FORMAT_32BIT;
  if (src != nullptr) {
    const MEMIMG_DATA* srcData = src->body;
    if (srcData->formatIndex != MEMIMG_FORMAT_16BIT && srcData->formatIndex != MEMIMG_FORMAT_32BIT) return;
    k.source = srcData->hasPalette == 1 ? Source::Paletted
               : srcData->hasAlpha == 1 ? Source::DirectAlpha
                                        : Source::Direct;
    dv.srcPixels = src->pixels;
    dv.srcPitch = srcData->pitch;
    dv.uLimit = uint64_t(uint32_t(std::max(src->width, 0))) << kFixedShift;
    dv.vLimit = uint64_t(uint32_t(std::max(src->height, 0))) << kFixedShift;
    dv.key = srcData->keyColor;
    dv.palette = srcData->paletteEntries;
    if (blend != nullptr) {
      // The blend image is read at the source's texel positions: it must cover the whole source.
      if (blend->width < src->width || blend->height < src->height) return;
      dv.blendPixels = blend->pixels;
      dv.blendPitch = blend->body->pitch;
      k.blend = true;
    }
    k.coloured = (MemImgDrawBright & 0xFFFFFF) != 0xFFFFFF;
    k.trans = trans != 0;
  } else {
    if (destData->formatIndex != MEMIMG_FORMAT_16BIT && destData->formatIndex != MEMIMG_FORMAT_32BIT) return;
    k.source = Source::Flat;
    dv.flat = PrepareFlat(color, k.dest32, dv);
  }

  // Every mode that draws takes the vector route where it has the row (mode 1 at 255 is the copy).
  int rowMode = MemImgBlendMode;
  if (rowMode == 1 && dv.p == 255) rowMode = 0;
  const bool draws = !((rowMode == 1 || rowMode == 2) && dv.p == 0) &&
                     !(rowMode == 3 && dv.p == 0 && k.source != Source::Paletted) &&
                     ((rowMode >= 0 && rowMode <= 4) || rowMode == 10 || rowMode == 11);
  if (draws && DrawByRows(w, dv, k, rowMode, src, dest)) return;
  switch (MemImgBlendMode) {
    case 0:
      DrawMode0(w, dv, k);
      break;
    case 1:
      if (dv.p == 255) DrawMode0(w, dv, k);
      else if (dv.p != 0) DrawMode1(w, dv, k);
      break;
    case 2:
      if (dv.p != 0) DrawMode2(w, dv, k);
      break;
    case 3:
      // The paletted kernels have no such gate: at P = 0 they still rewrite every pixel through the subtraction.
      if (dv.p != 0 || k.source == Source::Paletted) DrawMode3(w, dv, k);
      break;
    case 4:
      DrawMode4(w, dv, k);
      break;
    case 10:
      DrawMode10(w, dv, k);
      break;
    case 11:
      DrawMode11(w, dv, k);
      break;
    default:
      break;
  }
}
