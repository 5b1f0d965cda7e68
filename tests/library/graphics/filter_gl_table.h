// An image filter run on a GPU back end over the OpenGL shim (Mesa's llvmpipe) against its software kernel: the
// photograph-like test picture, its read-back, the comparison of the two paths and the table of colour filters
// every back end's comparison runs.
#pragma once

#include "library/graphics/image_filter.h"

#include <cstdint>
#include <vector>

struct FILTER_CASE {
  const char* name;
  int type;
  std::vector<FILTER_ARG> args;
};

// A drawable size x size graph holding the photograph-like picture (smooth gradients, a few edges, some noise and
// varying alpha), premultiplied when asked.
int MakeFilterPicture(int size, bool premultiplied);
// The graph's top-left size x size pixels as 0xAARRGGBB; empty when they cannot be read.
std::vector<uint32_t> ReadFilterGraph(int graph, int size);
// Runs the filter from a fresh picture into a fresh graph once through the device and once through the software
// kernel (the shader-usable flag off for the call) and expects every channel of the two results within tolerance.
void CompareFilterPaths(const FILTER_CASE& c, int size, bool premultiplied, int tolerance = 2);
// Every colour filter with arguments that reach its branches; gradient is the gradient map's graph. Types from the
// brightness clip on have premultiplied twins at the same distance above.
std::vector<FILTER_CASE> ColourFilterCases(int gradient);
