// The two ways the thick circle finds its spans, with Graphics_CalcCircleThicknessSpans's arguments and result:
// the midpoint walks step by step, which it takes for small radii, and the walks' closed forms, which visit only
// the rows of the draw area, for any radius. Both write the same spans; the tests hold them to that.
#pragma once

#include "library/graphics/thickness_spans.h"

int Graphics_CalcCircleThicknessSpansByWalk(int cx, int cy, int radius, int thickness, THICK_OUTLINE_SPAN* spans);
int Graphics_CalcCircleThicknessSpansByForms(int cx, int cy, int radius, int thickness, THICK_OUTLINE_SPAN* spans);
