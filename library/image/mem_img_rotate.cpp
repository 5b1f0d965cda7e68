// The rotated and scaled draw's geometry: the rotated corners, the hand-over of mirrored draws to the free quad,
// and the inverse mapping of the destination box back into the source in 14.18 fixed point.
#include "library/core/base_functions.h"
#include "library/image/mem_img_draw_area.h"
#include "library/image/mem_img_free_quad.h"
#include "library/image/mem_img_rotate.h"
#include "library/image/mem_img_rotate_scan.h"
#include "library/image/mem_img_state.h"

#include <algorithm>
#include <vector>

MemImgQuadDrawFn MemImgRotQuadDrawer = MemImg_DrawQuad;

namespace {

constexpr int kFixedShift = 18;  // 14.18: 1.0 = 2^18

// Row pointers of the source and the blend image, refilled by every scan draw. They grow to the tallest image
// drawn so far, so no image is too tall for them and no row is read past them.
std::vector<uint8_t*> MemImgRotSrcRowTable;
std::vector<uint8_t*> MemImgRotBlendRowTable;

// Truncation toward zero as the processor converts: a value outside the int range (or NaN) gives INT32_MIN,
// where a plain C++ conversion would be undefined.
int32_t Trunc(float v) {
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
  return int32_t(v);
}

// Whole pixels of a 14.18 value, rounding toward zero.
int32_t FixedToInt(int32_t v) { return (v < 0 ? v + ((1 << kFixedShift) - 1) : v) >> kFixedShift; }

// Wrapping int arithmetic: positions outside the 14.18 range give unspecified pictures, never undefined code.
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t Mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

void FillRows(std::vector<uint8_t*>& table, const MEMIMG* image) {
  if (table.size() < size_t(image->height)) table.resize(size_t(image->height));
  for (int i = 0; i < image->height; ++i) table[size_t(i)] = image->pixels + ptrdiff_t(i) * image->body->pitch;
}

// A source extent in 14.18, saturated so that a source too large for the format still bounds the texel index.
uint32_t FixedLimit(int32_t size) {
  const uint64_t v = uint64_t(uint32_t(size)) << kFixedShift;
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

}  // namespace

void MemImg_BltRotated(MEMIMG* dest, const MEMIMG* src, int centerX, int centerY, float angle, float scaleX,
                       float scaleY, int transFlag, int reverseXFlag, int reverseYFlag, const MEMIMG* blend) {
  if (!IsMemImgValid(dest) || !IsMemImgValid(src)) return;
  const MEMIMG_DATA* sb = src->body;
  const MEMIMG_DATA* db = dest->body;
  const bool trans = sb->hasKeyColor != 0 && transFlag != 0;
  if (sb->formatIndex != db->formatIndex || db->hasPalette || db->hasAlpha) return;
  // The blend image is read at source texel positions: a smaller one would be read past its end.
  if (blend != nullptr && (!IsMemImgValid(blend) || blend->width < src->width || blend->height < src->height)) {
    return;
  }

  float sinN, cosN, sinP, cosP;
  MathSinCosF(-angle, &sinN, &cosN);
  MathSinCosF(angle, &sinP, &cosP);
  const int32_t sN = Trunc(sinN * 262144.0f), cN = Trunc(cosN * 262144.0f);
  const int32_t s = Trunc(sinP * 262144.0f), c = Trunc(cosP * 262144.0f);

  const int32_t X = Mul(centerX, 1 << kFixedShift), Y = Mul(centerY, 1 << kFixedShift);
  const float hw = float(uint32_t(src->width)) * scaleX * 0.5f;
  const float hh = float(uint32_t(src->height)) * scaleY * 0.5f;
  const float C = float(c), S = float(s);
  const int32_t ax = Trunc(C * hw - S * hh), ay = Trunc(C * hh + S * hw);
  const int32_t bx = Trunc(C * hw + S * hh), by = Trunc(C * hh - S * hw);
  // The places of the source's top-left, bottom-left, bottom-right and top-right corners.
  const POINT P[4] = {{Sub(X, ax), Sub(Y, ay)}, {Sub(X, bx), Add(Y, by)}, {Add(X, ax), Add(Y, ay)},
                      {Add(X, bx), Sub(Y, by)}};

  if (reverseXFlag != 0 || reverseYFlag != 0) {
    if (MemImgRotQuadDrawer == nullptr) return;
    // The quad takes top-left, top-right, bottom-left, bottom-right; mirroring swaps which corner is which.
    static constexpr int kOrder[3][4] = {{3, 0, 2, 1}, {1, 2, 0, 3}, {2, 1, 3, 0}};
    const int* order = kOrder[reverseYFlag == 0 ? 0 : reverseXFlag == 0 ? 1 : 2];
    POINT q[4];
    for (int i = 0; i < 4; ++i) q[i] = {FixedToInt(P[order[i]].x), FixedToInt(P[order[i]].y)};
    MemImgRotQuadDrawer(dest, src, q, trans ? 1 : 0, blend);
    return;
  }

  // The inverse mapping divides by the scales: a zero (or not-a-number) scale has no image to draw.
  if (!(scaleX != 0.0f && scaleY != 0.0f)) return;
  const int32_t dudx = Trunc(float(c) / scaleX), dvdx = Trunc(float(sN) / scaleY);

  int32_t minX = P[0].x, maxX = P[0].x, minY = P[0].y, maxY = P[0].y;
  for (const POINT& p : P) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // A margin of 2 pixels before and 4 after catches the texels that truncation leaves at the edges.
  RECT box{Sub(FixedToInt(minX), 2), Sub(FixedToInt(minY), 2), Add(FixedToInt(maxX), 4), Add(FixedToInt(maxY), 4)};
  ClipRectToMemImgDrawArea(&box);
  if (box.left >= box.right || box.top >= box.bottom) return;

  MemImgRotChoice choice;
  choice.mode = MemImgBlendMode;
  // The front end keeps the parameter in 0..255; a stray value must not index past the tables.
  choice.param = std::clamp(MemImgBlendParam, 0, 255);
  choice.blend = blend != nullptr;
  choice.white = (MemImgDrawBright & 0xFFFFFFu) == 0xFFFFFFu;
  choice.alpha = sb->hasAlpha != 0;
  choice.trans = trans;
  choice.palette = sb->hasPalette != 0;
  MemImgRotLoopFn loop = nullptr;
  if (db->formatIndex == MEMIMG_FORMAT_32BIT) loop = SelectMemImgRotLoop32(choice);
  else if (db->formatIndex == MEMIMG_FORMAT_16BIT) loop = SelectMemImgRotLoop16(choice);
  if (loop == nullptr) return;

  const int32_t dx = Sub(box.left, centerX), dy0 = Sub(box.top, centerY), dy1 = Sub(box.bottom, centerY);
  const int32_t hx = Mul(int32_t(uint32_t(src->width) / 2), 1 << kFixedShift);
  const int32_t hy = Mul(int32_t(uint32_t(src->height) / 2), 1 << kFixedShift);
  auto sourceU = [&](int32_t dy) { return Add(Trunc(float(Sub(Mul(dx, cN), Mul(dy, sN))) / scaleX), hx); };
  auto sourceV = [&](int32_t dy) { return Add(Trunc(float(Add(Mul(dx, sN), Mul(dy, cN))) / scaleY), hy); };
  const int32_t uTop = sourceU(dy0), vTop = sourceV(dy0);
  const int32_t uBottom = sourceU(dy1), vBottom = sourceV(dy1);

  MemImgRotScan scan;
  scan.rows = box.bottom - box.top;
  scan.columns = box.right - box.left;
  const int32_t duRow = Sub(uBottom, uTop) / scan.rows;
  const int32_t dvRow = Sub(vBottom, vTop) / scan.rows;
  scan.u = uint32_t(uTop);
  scan.v = uint32_t(vTop);
  scan.dudx = uint32_t(dudx);
  scan.dvdx = uint32_t(dvdx);
  // After a row the position has moved columns steps along it; what is added brings it to the next row's start.
  scan.duRowEnd = uint32_t(duRow) - uint32_t(scan.columns) * uint32_t(dudx);
  scan.dvRowEnd = uint32_t(dvRow) - uint32_t(scan.columns) * uint32_t(dvdx);
  scan.uLimit = FixedLimit(src->width);
  scan.vLimit = FixedLimit(src->height);

  FillRows(MemImgRotSrcRowTable, src);
  scan.srcRows = MemImgRotSrcRowTable.data();
  scan.blendRows = nullptr;
  if (blend != nullptr) {
    FillRows(MemImgRotBlendRowTable, blend);
    scan.blendRows = MemImgRotBlendRowTable.data();
  }

  const int destBytes = db->formatIndex == MEMIMG_FORMAT_32BIT ? 4 : 2;
  scan.dest = dest->pixels + ptrdiff_t(box.top) * db->pitch + ptrdiff_t(box.left) * destBytes;
  scan.destSkip = ptrdiff_t(db->pitch) - ptrdiff_t(scan.columns) * destBytes;
  scan.param = uint32_t(choice.param);
  scan.mulParam = MemImgMulTable[choice.param];
  scan.diffParam = &MemImgDiffMulTable[choice.param][255];
  for (int ch = 0; ch < 3; ++ch) scan.mulBright[ch] = MemImgMulTable[(MemImgDrawBright >> (8 * ch)) & 0xFFu];
  scan.transColor = sb->keyColor;
  scan.palette = sb->paletteEntries;
  loop(scan);
}
