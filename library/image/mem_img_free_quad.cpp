// The free quad: two textured triangles sharing the edge from the top-right to the bottom-left corner, after a
// box test against the draw area with margins of 2 pixels before and 4 after.
#include "library/image/mem_img_free_quad.h"

#include "library/core/base_functions.h"
#include "library/image/mem_img_state.h"
#include "library/image/mem_img_triangle.h"

#include <algorithm>
#include <cstdint>

namespace {

// Clamps the span [low, high) into [areaLow, areaHigh) as the box test does; true when something is left.
bool ClampSpan(int32_t low, int32_t high, int32_t areaLow, int32_t areaHigh) {
  high = std::max(low, high);
  if (high > areaHigh) high = areaHigh;
  else if (high < areaLow) high = areaLow;
  if (low > areaHigh) low = areaHigh;
  else low = std::max(low, areaLow);
  return low != high;
}

}  // namespace

bool MemImgQuadBoxMeetsArea(const POINT points[4], const RECT& area) {
  // 64-bit so that corners near the int range cannot wrap the margins.
  int64_t minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (int i = 1; i < 4; ++i) {
    minX = std::min<int64_t>(minX, points[i].x);
    maxX = std::max<int64_t>(maxX, points[i].x);
    minY = std::min<int64_t>(minY, points[i].y);
    maxY = std::max<int64_t>(maxY, points[i].y);
  }
  const auto toInt = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
  return ClampSpan(toInt(minX - 2), toInt(maxX + 4), area.left, area.right) &&
         ClampSpan(toInt(minY - 2), toInt(maxY + 4), area.top, area.bottom);
}

void MemImg_DrawQuad(MEMIMG* dest, const MEMIMG* src, const POINT* points, int trans, const MEMIMG* blend) {
  if (src == nullptr) return;
  POINT p[4];
  MemCopyBytes(p, points, sizeof(p));
  if (!MemImgQuadBoxMeetsArea(p, MemImgDrawArea)) return;

  const MEMIMG_VERTEX records[4] = {
      {p[0].x, p[0].y, 0, 0},
      {p[1].x, p[1].y, src->width, 0},
      {p[2].x, p[2].y, 0, src->height},
      {p[3].x, p[3].y, src->width, src->height},
  };
  MemImg_RasterTriangle(dest, src, &records[0], trans, blend, 0);
  MemImg_RasterTriangle(dest, src, &records[1], trans, blend, 0);
}
