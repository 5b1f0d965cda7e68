// The two ways the thick circle and oval find their spans, with the arguments and results of
// Graphics_CalcCircleThicknessSpans and Graphics_CalcOvalThicknessSpans: the midpoint walks step by step, which
// they take for small radii, and the walks' closed forms, which visit only the rows of the draw area, for any
// radius. Both write the same spans; the tests hold them to that.
#pragma once

#include "library/graphics/thickness_spans.h"

int Graphics_CalcCircleThicknessSpansByWalk(int cx, int cy, int radius, int thickness, THICK_OUTLINE_SPAN* spans);
int Graphics_CalcCircleThicknessSpansByForms(int cx, int cy, int radius, int thickness, THICK_OUTLINE_SPAN* spans);
int Graphics_CalcOvalThicknessSpansByWalk(int cx, int cy, int radiusX, int radiusY, int thickness,
                                          THICK_OUTLINE_SPAN* spans);
int Graphics_CalcOvalThicknessSpansByForms(int cx, int cy, int radiusX, int radiusY, int thickness,
                                           THICK_OUTLINE_SPAN* spans);
