// Filled boxes, lines and line lists of the software renderer.
#include "library/image/mem_img_draw_area.h"
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_shape_blend.h"
#include "library/image/mem_img_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero as the processor converts: a value outside the int range (or NaN) gives INT32_MIN,
// where a plain C++ conversion would be undefined.
int32_t TruncToInt(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

void MemImg_FillBox(MEMIMG* dest, const RECT* rect, uint32_t color) {
  if (!IsMemImgValid(dest)) return;
  const MEMIMG_DATA* body = dest->body;
  if (body->hasPalette || body->hasAlpha) return;
  RECT r{0, 0, dest->width, dest->height};
  if (rect != nullptr) {
    r.left = std::min(rect->left, rect->right);
    r.right = std::max(rect->left, rect->right);
    r.top = std::min(rect->top, rect->bottom);
    r.bottom = std::max(rect->top, rect->bottom);
  }
  ClipRectToMemImgDrawArea(&r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  // A draw area with right left of left can clamp to a negative width.
  if (width <= 0 || height <= 0) return;
  MemImgFlatBlend blend;
  if (!PrepareMemImgFlatBlend(body->formatIndex, color, &blend)) return;
  uint8_t* row = dest->pixels + ptrdiff_t(r.top) * body->pitch + ptrdiff_t(r.left) * blend.bytesPerPixel;
  for (int y = 0; y < height; ++y, row += body->pitch) blend.span(row, width, blend);
}

void MemImg_DrawLine(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t color) {
  if (!IsMemImgValid(dest)) return;
  const int L = MemImgDrawArea.left, T = MemImgDrawArea.top, R = MemImgDrawArea.right, B = MemImgDrawArea.bottom;
  if (R <= L || B <= T) return;
  if (std::min(y1, y2) >= B || std::min(x1, x2) >= R || std::max(y1, y2) < T || std::max(x1, x2) < L) return;

  // The line's equation from the unclipped ends; differences in double so that no int can overflow.
  const double sx = y1 == y2 ? 0.0 : (double(x2) - x1) / (double(y2) - y1);
  const double sy = x1 == x2 ? 0.0 : (double(y2) - y1) / (double(x2) - x1);
  const double bx = x1 - y1 * sx;
  const double by = y1 - x1 * sy;
  auto yAt = [&](int x) { return TruncToInt(by + x * sy); };
  auto xAt = [&](int y) { return TruncToInt(bx + y * sx); };

  // The start moves to the first column and row inside, the end to the first outside.
  if (x1 < L) y1 = yAt(x1 = L);
  else if (x1 >= R) y1 = yAt(x1 = R - 1);
  if (x2 < L) y2 = yAt(x2 = L - 1);
  else if (x2 >= R) y2 = yAt(x2 = R);
  if (y1 < T) x1 = xAt(y1 = T);
  else if (y1 >= B) x1 = xAt(y1 = B - 1);
  if (y2 < T) x2 = xAt(y2 = T - 1);
  else if (y2 >= B) x2 = xAt(y2 = B);
  x1 = std::clamp(x1, L, R - 1);
  y1 = std::clamp(y1, T, B - 1);
  if (x2 < L) x2 = L - 1;
  else if (x2 >= R) x2 = R;
  if (y2 < T) y2 = T - 1;
  else if (y2 >= B) y2 = B;

  int dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return;
  MemImgFlatBlend blend;
  if (!PrepareMemImgFlatBlend(dest->body->formatIndex, color, &blend)) return;
  const int stepX = dx < 0 ? -1 : 1;
  const int stepY = dy < 0 ? -1 : 1;
  dx = std::abs(dx);
  dy = std::abs(dy);
  const ptrdiff_t pitch = dest->body->pitch;
  auto plot = [&](int x, int y) {
    // Only the last pixels of a walk whose end was moved one past the area can fall outside it.
    if (x < L || x >= R || y < T || y >= B) return;
    blend.span(dest->pixels + y * pitch + ptrdiff_t(x) * blend.bytesPerPixel, 1, blend);
  };
  int x = x1, y = y1;
  if (dx >= dy) {
    int e = dx / 2;
    for (int n = dx; n > 0; --n) {
      plot(x, y);
      e += dy;
      x += stepX;
      if (e >= dx) {
        y += stepY;
        e -= dx;
      }
    }
  } else {
    int e = dy / 2;
    for (int n = dy; n > 0; --n) {
      plot(x, y);
      e += dx;
      y += stepY;
      if (e >= dy) {
        x += stepX;
        e -= dy;
      }
    }
  }
}

void MemImg_DrawLines(MEMIMG* dest, const MEMIMG_LINE_RECORD* records, int count) {
  for (int i = 0; i < count; ++i) {
    const MEMIMG_LINE_RECORD& r = records[i];
    MemImg_DrawLine(dest, r.x1, r.y1, r.x2, r.y2, uint32_t(r.color));
  }
}
