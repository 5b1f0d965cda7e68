// The draw area clip of the software draws. It is the front end's rectangle clip (which lives in the graphics
// area, above this one) applied to MemImgDrawArea: each edge is clamped into the area, so a rectangle outside
// it collapses to zero width or height on the area's border.
#pragma once

#include "library/image/mem_img_state.h"
#include "platform/include/windows_types.h"

inline void ClipRectToMemImgDrawArea(RECT* r) {
  const RECT& c = MemImgDrawArea;
  auto clamp = [](LONG& v, LONG lo, LONG hi) {
    if (v > hi) v = hi;
    else if (v < lo) v = lo;
  };
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
  clamp(r->bottom, c.top, c.bottom);
  clamp(r->top, c.top, c.bottom);
  clamp(r->right, c.left, c.right);
  clamp(r->left, c.left, c.right);
}
