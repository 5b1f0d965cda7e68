// The image-blend kernels of the filter module: a blend graph mixed into the source rectangle by blend type
// (0 to 33; types 1 and 18 select channels instead), or each output channel copied from a chosen channel of the
// source (selectors 0 to 3: red, green, blue, alpha) or of the blend graph (4 to 7). 0, or -1 when the work
// images cannot be prepared; on the device the device body's result (-1 when it could not draw).
#pragma once

struct GRAPHFILTER_INFO;

int ImageBlend_Generic(GRAPHFILTER_INFO* info, int premultiplied);
int ImageBlend_SelectChannels(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha, int premultiplied);
