// An image filter run on a GPU back end over the OpenGL shim (Mesa's llvmpipe) against its software kernel: the
// photograph-like test picture, its read-back, the comparison of the two paths and the table of colour filters
// every back end's comparison runs.
#pragma once

#include "library/graphics/image_filter.h"

#include <cstdint>
#include <string>
#include <vector>

struct FILTER_CASE {
  const char* name;
  int type;
  std::vector<FILTER_ARG> args;
};

// A drawable size x size graph holding the photograph-like picture (smooth gradients, a few edges, some noise and
// varying alpha), premultiplied when asked. Variant 1 is another picture (turned, other colours, and an alpha
// that runs through every value, 0 and 255 included) to blend the first with.
int MakeFilterPicture(int size, bool premultiplied, int variant = 0);
// The graph's top-left size x size pixels as 0xAARRGGBB; empty when they cannot be read.
std::vector<uint32_t> ReadFilterGraph(int graph, int size);
// Runs the filter from a fresh picture into a fresh graph once through the device and once through the software
// kernel (the shader-usable flag off for the call) and expects every channel of the two results within tolerance.
void CompareFilterPaths(const FILTER_CASE& c, int size, bool premultiplied, int tolerance = 2);
// The largest difference of one channel between two read-backs of the same size (256 when the sizes differ).
int WorstChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// A blend run (ImageFilter_Run with the blend flag) of the picture with its variant 1, from a fresh picture into
// a fresh graph, once through the device and once through the software kernel; every channel within tolerance.
// Selectors are read by the channel selections (blend types 1 and 18).
struct BLEND_CASE {
  const char* name;
  int type;
  int ratio;  // 0..255
  std::vector<int> selectors;
  bool exchanged = false;  // the variant is the source, so that the source's alpha runs through 0
};
// With an inset, only the rectangle that far inside the pictures is blended, at its own place, the blend graph
// read there too.
void CompareBlendPaths(const BLEND_CASE& c, int size, bool premultiplied, int tolerance = 2, int inset = 0);
// Every blend mode (types 0 and 2 to 16) at two ratios, and the modes that leave a pixel of no alpha unwritten
// over a transparent source; the premultiplied twins are 17 higher.
std::vector<BLEND_CASE> BlendModeCases();

// A pass whose draw has nothing to write into fails: a destination or source that is no graph, no shadow map and
// not the back screen leaves a back end's invert body with -1, where the same pass into a drawable graph succeeds.
void ExpectAPassWithNowhereToDrawFails(int (*invert)(GRAPHFILTER_INFO* info, int premultiplied));
// A run whose device body cannot draw tells its caller: with the filter shaders hidden by hide(), filters (one
// pass, two passes through a work graph, in place, a rectangle elsewhere, a device-only scaler) and blends (a
// blend mode, a channel selection) return -1 and leave their destination's pixels as they were, and running them
// again makes no more graphs; a gradient map whose gradient graph is gone fails the same way. After restore() the
// same runs return 0 and draw, and without usable shaders a device-only filter has nothing to do and gives 0.
void ExpectRunsWhoseDeviceBodyFailsToFail(void (*hide)(), void (*restore)());
// A sample of the channel selections: every source channel (source and blend graph, red to alpha) reaches every
// output channel, through the precompiled, exchanged, named and general shaders; the premultiplied type is 18.
std::vector<BLEND_CASE> ChannelSelectionCases();

// Adds to names the entry of every channel selection of selectors 0 to 7 (straight and premultiplied) that is not
// precompiled: the general entries and the named ones, each once.
void AddChannelSelectionEntryNames(std::vector<std::string>* names);

// The CPU references of the scalers, from the size x size source's pixels (0xAARRGGBB, the texture as large as
// the graph) to width x height: cubic convolution (a = -0.5) over 4 x 4 taps, or Lanczos-3 over 6 x 6 taps
// divided by the weights' sum, each channel on its own, texels past the edge reading the edge.
std::vector<uint32_t> ScaleReference(const std::vector<uint32_t>& source, int size, int width, int height,
                                     bool lanczos);

// A scaler run (bicubic or Lanczos-3) of a 16 x 16 picture into (0, 0)-(width, height) of a 32 x 32 graph; every
// channel within 2 of ScaleReference.
void CompareScalerWithItsFormula(int type, int width, int height);

// Every colour filter with arguments that reach its branches; gradient is the gradient map's graph. Types from the
// brightness clip on have premultiplied twins at the same distance above.
std::vector<FILTER_CASE> ColourFilterCases(int gradient);
