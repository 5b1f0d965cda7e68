// The shade under the shell's notices, overlay and debug views: a box filled in one colour at an opacity over
// what is drawn, with the blend mode back to none afterwards.
#pragma once

#include "library/graphics/draw_settings.h"
#include "library/graphics/shape_draw.h"

inline void PaintTranslucentBox(int left, int top, int right, int bottom, unsigned colour, int opacity) {
  SelectDrawBlendMode(1, opacity);
  PaintBox(left, top, right, bottom, colour, 1);
  SelectDrawBlendMode(0, 255);
}
