/*
 * These helpers are shared by the image-filter tests. They build fixed, repeatable pictures in
 * graphs and read graphs back as 32-bit pixels. They run each filter or blend twice: once on the
 * device, and once with GraphicsShadersAvailable cleared so that the software path runs. The two
 * results are then compared channel by channel within a tolerance. The file also holds the case
 * tables, a reference bicubic and Lanczos-3 scaler for checking the device scalers, and a check
 * that runs whose device body fails return -1, leave the destination unchanged and leave behind no
 * extra graphs. GraphicsShadersAvailable is shared global state, and it is set back to its earlier
 * value after every software run.
 */
#include "filter_gl_table.h"
#include "filter_run_info.h"

#include "library/core/handle.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter_constants.h"
#include "library/graphics/image_filter_device.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// This makes a repeatable picture: smooth sine and cosine gradients plus per-pixel noise from 0 to
// 22 taken from a hash of x and y, so that neighbouring pixels differ. Alpha falls from 255 at the
// left edge to about 55 near the top-right corner. Each channel is clamped to 0..255 and packed as
// alpha, red, green, blue.
uint32_t Photo(int x, int y, int size) {
  const double fx = static_cast<double>(x) / size, fy = static_cast<double>(y) / size;
  const unsigned noise = (static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u) % 23;
  int r = static_cast<int>(120 + 100 * std::sin(fx * 5.0 + fy * 2.0)) + static_cast<int>(noise);
  int g = static_cast<int>(90 + 80 * std::cos(fy * 4.0)) + (x > size / 2 ? 40 : 0);
  int b = static_cast<int>(60 + 150 * fx * fy) + static_cast<int>(noise / 2);
  int a = 255 - static_cast<int>(200 * fx * (1.0 - fy));
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  return static_cast<uint32_t>(clamp(a)) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// The second picture: the first turned a quarter, its colours exchanged, and an alpha through every value.
uint32_t BlendPhoto(int x, int y, int size) {
  // The first picture is read at the rotated position. Its blue moves to red, red to green and
  // green to blue. Alpha cycles through 0..255 across x and y.
  const uint32_t c = Photo(size - 1 - y, x, size);
  const uint32_t a = static_cast<uint32_t>((x * 53 + y * 29) % 256);
  return a << 24 | (c & 0xFF) << 16 | (c >> 16 & 0xFF) << 8 | (c >> 8 & 0xFF);
}

}  // namespace

// Variant 1 selects BlendPhoto and any other variant selects Photo. When premultiplied is set,
// each colour is scaled by alpha / 255 and truncated, so red 200 at alpha 128 becomes 100. The
// temporary image is released here, while the returned graph belongs to the caller. Failures are
// recorded by EXPECT, but the handle is returned anyway.
int MakeFilterPicture(int size, bool premultiplied, int variant) {
  const int graph = MakeDrawableGraph(size, size, 1);
  BASEIMAGE image{};
  EXPECT_EQ(AllocARGB8BaseImage(size, size, &image), 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint32_t c = variant == 1 ? BlendPhoto(x, y, size) : Photo(x, y, size);
      if (premultiplied) {
        const uint32_t a = c >> 24;
        const uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
        c = a << 24 | r << 16 | g << 8 | b;
      }
      // Rows are stepped by the image's pitch, which the allocator chooses, not by size * 4.
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 4, &c, 4);
    }
  }
  EXPECT_EQ(Graphics_TransferImageToGraphPos(&image, nullptr, 0, 0, graph, 0, nullptr), 0);
  ReleaseBaseImage(&image);
  return graph;
}

// This returns the graph's size x size pixels in row order, or an empty vector when reading fails.
// Callers test for emptiness or size to catch that case.
std::vector<uint32_t> ReadFilterGraph(int graph, int size) {
  BASEIMAGE image{};
  const RECT r{0, 0, size, size};
  std::vector<uint32_t> out;
  if (ImageFilter_ReadGraphRect(graph, &image, &r) < 0) return out;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 4, 4);
      out.push_back(v);
    }
  }
  ReleaseBaseImage(&image);
  return out;
}

// Three copies of the same picture are made: the source, one destination for the device run and
// one for the software run. The device runs first. The shader flag is restored before the software
// result is asserted, so a failing assertion cannot leave shaders off for later tests. All four
// bytes, alpha included, count toward the worst difference.
void CompareFilterPaths(const FILTER_CASE& c, int size, bool premultiplied, int tolerance) {
  SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size) + (premultiplied ? " premultiplied" : ""));
  const int source = MakeFilterPicture(size, premultiplied);
  const int onDevice = MakeFilterPicture(size, premultiplied), inSoftware = MakeFilterPicture(size, premultiplied);
  const auto run = [&](int destination) {
    // The argument list as the public entry takes it; arguments past the filter's own are not read.
    std::vector<FILTER_ARG> a = c.args;
    while (a.size() < 9) a.push_back(FILTER_ARG(0));
    return FilterGraphIntoGraph(source, destination, c.type, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]});
  };
  ASSERT_EQ(run(onDevice), 0);
  GraphicsShadersAvailable = 0;
  const int softResult = run(inSoftware);
  GraphicsShadersAvailable = 1;
  ASSERT_EQ(softResult, 0);
  const std::vector<uint32_t> device = ReadFilterGraph(onDevice, size), software = ReadFilterGraph(inSoftware, size);
  ASSERT_EQ(device.size(), software.size());
  ASSERT_FALSE(device.empty());
  // at is used only in the failure message, and it is always set once worst rises above zero.
  int worst = 0, at = -1;
  for (size_t i = 0; i < device.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs(static_cast<int>((device[i] >> shift) & 0xFF) -
                             static_cast<int>((software[i] >> shift) & 0xFF));
      if (d > worst) worst = d, at = static_cast<int>(i);
    }
  }
  EXPECT_LE(worst, tolerance) << "pixel " << at << " device " << std::hex << device[at] << " software "
                              << software[at];
  DeleteGraphHandle(source);
  DeleteGraphHandle(onDevice);
  DeleteGraphHandle(inSoftware);
}

// A size mismatch returns 256, which is larger than any real channel difference, so it fails every
// tolerance.
int WorstChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)));
    }
  }
  return worst;
}

// With exchanged set, the blend picture becomes the source and the plain picture becomes the
// blend. Both destinations start as the plain picture, so pixels a mode leaves unwritten keep that
// picture. Without an inset, the rectangle spans the whole graph.
void CompareBlendPaths(const BLEND_CASE& c, int size, bool premultiplied, int tolerance, int inset) {
  SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type) + " ratio " + std::to_string(c.ratio) + " " +
               std::to_string(size) + (premultiplied ? " premultiplied" : "") + " inset " + std::to_string(inset));
  const int source = MakeFilterPicture(size, premultiplied, c.exchanged ? 1 : 0);
  const int blend = MakeFilterPicture(size, premultiplied, c.exchanged ? 0 : 1);
  const int onDevice = MakeFilterPicture(size, premultiplied), inSoftware = MakeFilterPicture(size, premultiplied);
  IMAGE_FILTER_REQUEST q{};
  q.blendFlag = 1;
  q.source = source;
  q.blendGraph = blend;
  q.blendRatio = c.ratio;
  q.type = c.type;
  q.x2 = q.y2 = size;
  if (inset > 0) {
    // The inner rectangle, written where it was read, and the blend graph read at the same place: the software
    // kernel reads the blend graph at the source rectangle, a device where the placement says.
    q.x1 = q.y1 = inset;
    q.x2 = q.y2 = size - inset;
    q.blendX = q.blendY = inset;
    q.blendPositionFlag = 1;
    q.destinationX = q.destinationY = inset;
  }
  std::vector<FILTER_ARG> args;
  for (int s : c.selectors) args.push_back(FILTER_ARG(s));
  q.destination = onDevice;
  ASSERT_EQ(ImageFilter_Run(q, args.data(), static_cast<int>(args.size())), 0);
  GraphicsShadersAvailable = 0;
  q.destination = inSoftware;
  const int softResult = ImageFilter_Run(q, args.data(), static_cast<int>(args.size()));
  GraphicsShadersAvailable = 1;
  ASSERT_EQ(softResult, 0);
  const std::vector<uint32_t> device = ReadFilterGraph(onDevice, size), software = ReadFilterGraph(inSoftware, size);
  ASSERT_FALSE(device.empty());
  int worst = 0, at = 0;
  for (size_t i = 0; i < device.size() && i < software.size(); ++i) {
    // Each pixel is wrapped as a one-element vector, so the helper gives that pixel's worst
    // channel difference.
    const int d = WorstChannelDifference({device[i]}, {software[i]});
    if (d > worst) worst = d, at = static_cast<int>(i);
  }
  EXPECT_LE(worst, tolerance) << "pixel " << at << " device " << std::hex << device[at] << " software "
                              << software[at];
  // The run changed the picture: a blend that drew nothing would leave it as it was.
  if (c.ratio > 0) {
    EXPECT_NE(device, ReadFilterGraph(source, size));
  }
  for (int g : {source, blend, onDevice, inSoftware}) DeleteGraphHandle(g);
}

// Each mode except type 1 runs at ratio 255 and at ratio 77; type 1 is covered with selectors by
// ChannelSelectionCases. The last two cases run types 14 and 15 at ratio 0 with the fifth field
// set, which swaps source and blend pictures in CompareBlendPaths.
std::vector<BLEND_CASE> BlendModeCases() {
  const char* const names[17] = {"normal",  "",        "multiply", "difference", "add",       "screen",
                                 "overlay", "dodge",   "burn",     "darken",     "lighten",   "soft light",
                                 "hard light", "exclusion", "normal with alpha", "add with alpha", "alpha multiply"};
  std::vector<BLEND_CASE> cases;
  for (int type = 0; type <= 16; ++type) {
    if (type == 1) continue;
    cases.push_back({names[type], type, 255, {}});
    cases.push_back({names[type], type, 77, {}});
  }
  cases.push_back({"normal with alpha, transparent pixels unwritten", 14, 0, {}, true});
  cases.push_back({"add with alpha, transparent pixels unwritten", 15, 0, {}, true});
  return cases;
}

// Going by the case names, selectors 0 to 3 take source channels and 4 to 7 take blend channels.
// The last case passes 9.
std::vector<BLEND_CASE> ChannelSelectionCases() {
  return {
      {"precompiled, red and blue swapped", 1, 255, {2, 1, 0, 3}},
      {"precompiled, alpha as grey", 1, 255, {3, 3, 3, 0}},
      {"precompiled, turned", 1, 255, {1, 2, 3, 0}},
      {"precompiled, exchanged", 1, 255, {6, 5, 4, 7}},
      {"precompiled, exchanged and turned", 1, 255, {7, 4, 5, 6}},
      {"one source channel, blend alpha", 1, 255, {0, 0, 0, 4}},
      {"one source channel, blend alpha", 1, 255, {1, 1, 1, 7}},
      {"one source channel, blend green", 1, 255, {2, 2, 2, 5}},
      {"one blend channel, source alpha", 1, 255, {5, 5, 5, 1}},
      {"one blend channel, source alpha", 1, 255, {4, 4, 4, 3}},
      {"source colour, blend blue", 1, 255, {0, 1, 2, 6}},
      {"blend colour, source blue", 1, 255, {4, 5, 6, 2}},
      {"general", 1, 255, {4, 1, 6, 3}},
      {"general", 1, 255, {0, 5, 2, 7}},
      {"general", 1, 255, {1, 6, 7, 0}},
      {"general, a selector past 7", 1, 255, {9, 1, 2, 3}},
  };
}

// The loop walks all 8192 combinations: four 3-bit selectors taken from bits 10, 7, 4 and 1, and a
// flag in bit 0. It appends each distinct name of a plan that is not precompiled, once, after any
// names already in the list.
void AddChannelSelectionEntryNames(std::vector<std::string>* names) {
  for (int code = 0; code < 8 * 8 * 8 * 8 * 2; ++code) {
    IMAGE_FILTER_MIX_PLAN plan;
    ImageFilter_PlanChannelMix(code >> 10 & 7, code >> 7 & 7, code >> 4 & 7, code >> 1 & 7, code & 1, &plan);
    if (plan.kind != IMAGE_FILTER_MIX_PRECOMPILED &&
        std::find(names->begin(), names->end(), plan.name) == names->end()) {
      names->push_back(plan.name);
    }
  }
}

// This is a reference scaler. The cubic kernel (with a = -0.5) uses 4 taps per axis, and Lanczos-3
// uses 6. Taps past an edge repeat the edge texel. Lanczos weights are divided by their sum, while
// the cubic weights are used as they are. For 16 scaled to 8, output 0 centres at p = 0.5, so its
// taps lie 1.5, 0.5, -0.5 and -1.5 texels away.
std::vector<uint32_t> ScaleReference(const std::vector<uint32_t>& source, int size, int width, int height,
                                     bool lanczos) {
  const auto cubic = [](double x) {
    x = std::fabs(x);
    if (x <= 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
  };
  const auto lanczos3 = [](double x) {
    if (std::fabs(x) < 1e-5) return 1.0;
    if (std::fabs(x) >= 3.0) return 0.0;
    const double p = M_PI * x;
    return 3.0 * std::sin(p) * std::sin(p / 3.0) / (p * p);
  };
  // These tap offsets are relative to the texel at or left of the centre: -1..2 for cubic and
  // -2..3 for Lanczos.
  const int first = lanczos ? -2 : -1, last = lanczos ? 3 : 2;
  std::vector<uint32_t> out;
  for (int oy = 0; oy < height; ++oy) {
    for (int ox = 0; ox < width; ++ox) {
      // The output pixel's centre in source texels from the first texel's centre.
      const double p = (ox + 0.5) / width * size - 0.5, q = (oy + 0.5) / height * size - 0.5;
      const double bx = std::floor(p), by = std::floor(q);
      double sum[4] = {}, wsum = 0.0;
      for (int j = first; j <= last; ++j) {
        for (int i = first; i <= last; ++i) {
          const double w = lanczos ? lanczos3(p - bx - i) * lanczos3(q - by - j) : cubic(p - bx - i) * cubic(q - by - j);
          const int x = std::clamp(static_cast<int>(bx) + i, 0, size - 1), y = std::clamp(static_cast<int>(by) + j, 0, size - 1);
          const uint32_t c = source[static_cast<size_t>(y * size + x)];
          for (int k = 0; k < 4; ++k) sum[k] += w * ((c >> (8 * k)) & 0xFF);
          wsum += w;
        }
      }
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) {
        const double c = lanczos ? sum[k] / wsum : sum[k];
        v |= static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(c)), 0, 255)) << (8 * k);
      }
      out.push_back(v);
    }
  }
  return out;
}

// The 16 x 16 picture is scaled into the top-left width x height of a 32 x 32 graph. Only those
// rows and columns are compared against the reference, within 2 per channel.
void CompareScalerWithItsFormula(int type, int width, int height) {
  SCOPED_TRACE(std::string(type == FILTER_BICUBIC_SCALE ? "bicubic " : "lanczos-3 ") + std::to_string(width) + "x" +
               std::to_string(height));
  const int source = MakeFilterPicture(16, false), destination = MakeDrawableGraph(32, 32, 1);
  ASSERT_EQ(FilterGraphIntoGraph(source, destination, type, {width, height}), 0);
  const std::vector<uint32_t> all = ReadFilterGraph(destination, 32);
  ASSERT_EQ(all.size(), 32u * 32u);
  std::vector<uint32_t> device;
  for (int y = 0; y < height; ++y) device.insert(device.end(), all.begin() + y * 32, all.begin() + y * 32 + width);
  const std::vector<uint32_t> expected =
      ScaleReference(ReadFilterGraph(source, 16), 16, width, height, type == FILTER_LANCZOS3_SCALE);
  EXPECT_LE(WorstChannelDifference(device, expected), 2);
  DeleteGraphHandle(source);
  DeleteGraphHandle(destination);
}

// gradient is a graph handle from the caller, used by both gradient-map cases. Each entry pairs a
// filter type with the arguments it is run with.
std::vector<FILTER_CASE> ColourFilterCases(int gradient) {
  return {
      {"mono", FILTER_MONO, {FILTER_ARG(-60), FILTER_ARG(90)}},
      {"bright clip less, fill", FILTER_BRIGHT_CLIP, {2, 128, 1, static_cast<int>(GetColorCode(10, 200, 30)), 180}},
      {"bright clip greater, fill", FILTER_BRIGHT_CLIP, {5, 100, 1, static_cast<int>(GetColorCode(250, 20, 90)), 255}},
      {"bright scale", FILTER_BRIGHT_SCALE, {40, 200}},
      {"hsb shift", FILTER_HSB, {0, 70, 60, 20}},
      {"hsb lock", FILTER_HSB, {1, 200, -40, -30}},
      {"invert", FILTER_INVERT, {}},
      {"levels", FILTER_LEVEL, {30, 220, 150, 10, 240}},
      {"two colour", FILTER_TWO_COLOR, {100, static_cast<int>(GetColorCode(0, 40, 80)), 200,
                                        static_cast<int>(GetColorCode(250, 240, 10)), 255}},
      {"gradient map", FILTER_GRADIENT_MAP, {gradient, 0}},
      {"gradient map reversed", FILTER_GRADIENT_MAP, {gradient, 1}},
      {"replacement", FILTER_REPLACEMENT, {255, 255, 255, 255, 1, 2, 3, 4}},
  };
}

// The pass under test runs once on valid handles and must return 0. Then either handle is moved
// 1000 past the ones made, which the test takes as unused, and it must return -1. The real handles
// are put back each time so that only one of them is wrong.
void ExpectAPassWithNowhereToDrawFails(int (*invert)(GRAPHFILTER_INFO* info, int premultiplied)) {
  const int source = MakeFilterPicture(4, false), destination = MakeDrawableGraph(4, 4, 1);
  GRAPHFILTER_INFO info = DeviceFilterInfo(source, destination, FILTER_INVERT, 4, 4);
  EXPECT_EQ(invert(&info, 0), 0);
  info.destination = destination + 1000;
  EXPECT_EQ(invert(&info, 0), -1);
  info.destination = destination;
  info.source = source + 1000;
  EXPECT_EQ(invert(&info, 0), -1);
  DeleteGraphHandle(source);
  DeleteGraphHandle(destination);
}

namespace {

// This counts the live graph handles. The failure check uses it to show that failing runs leave no
// extra graphs behind.
int LiveGraphCount() {
  int n = 0;
  HandleForEachLiveSettled(GRAPH_HANDLE_TYPE, [&](HANDLE_COMMON_HEAD*) { ++n; });
  return n;
}

// When inPlace is set, the destination is the source itself; run receives the source, destination
// and blend graph.
struct DEVICE_RUN_CASE {
  const char* name;
  bool inPlace;
  int (*run)(int source, int destination, int blendGraph);
};

// This runs the given blend type at full ratio over the whole 8 x 8 picture, with the selectors as
// extra arguments.
int BlendRun(int source, int destination, int blendGraph, int type, std::vector<FILTER_ARG> selectors) {
  IMAGE_FILTER_REQUEST q{};
  q.blendFlag = 1;
  q.source = source;
  q.blendGraph = blendGraph;
  q.blendRatio = 255;
  q.destination = destination;
  q.type = type;
  q.x2 = q.y2 = 8;
  return ImageFilter_Run(q, selectors.data(), static_cast<int>(selectors.size()));
}

// Runs the case on 8 x 8 pictures (the destination, unless in place, and the blend graph are the second picture);
// *changed tells whether the destination's pixels differ afterwards.
int RunDeviceCase(const DEVICE_RUN_CASE& c, bool* changed) {
  const int source = MakeFilterPicture(8, false), other = MakeFilterPicture(8, false, 1);
  const int blendGraph = MakeFilterPicture(8, false, 1);
  const int destination = c.inPlace ? source : other;
  const std::vector<uint32_t> before = ReadFilterGraph(destination, 8);
  const int result = c.run(source, destination, blendGraph);
  *changed = ReadFilterGraph(destination, 8) != before;
  for (int g : {source, other, blendGraph}) DeleteGraphHandle(g);
  return result;
}

}  // namespace

// hide makes every device body fail, and restore undoes that. The failing cases run two rounds.
// The graph count taken after the first round must hold after the second, so failing runs must not
// add work graphs each time. After restore, each case must succeed and change its destination.
void ExpectRunsWhoseDeviceBodyFailsToFail(void (*hide)(), void (*restore)()) {
  const DEVICE_RUN_CASE cases[] = {
      {"invert in place (drawn in a work graph, copied back)", true,
       [](int s, int, int) { return FilterGraphInPlace(s, FILTER_INVERT); }},
      {"blur into another graph (two passes)", false,
       [](int s, int d, int) { return FilterGraphIntoGraph(s, d, FILTER_GAUSS, {8, 200}); }},
      {"down-scale in place (its rectangle cleared only under a reduced image)", true,
       [](int s, int, int) { return FilterGraphInPlace(s, FILTER_DOWN_SCALE, {2}); }},
      {"levels of a rectangle placed elsewhere", false,
       [](int s, int d, int) {
         return FilterGraphRectIntoGraph(s, d, 1, 1, 5, 5, 3, 3, FILTER_LEVEL, {30, 220, 150, 10, 240});
       }},
      {"bicubic scale (device only)", false,
       [](int s, int d, int) { return FilterGraphIntoGraph(s, d, FILTER_BICUBIC_SCALE, {6, 6}); }},
      {"blend: add", false, [](int s, int d, int b) { return BlendRun(s, d, b, 4, {}); }},
      {"blend: channel selection", false, [](int s, int d, int b) { return BlendRun(s, d, b, 1, {2, 1, 0, 3}); }},
  };
  hide();
  int graphsAfterFirstRound = 0;
  for (int round = 0; round < 2; ++round) {
    for (const DEVICE_RUN_CASE& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", shaders hidden, round " + std::to_string(round));
      bool changed = true;
      EXPECT_EQ(RunDeviceCase(c, &changed), -1);
      EXPECT_FALSE(changed);
    }
    // The work graphs are made once and kept: a failing run leaves nothing more behind.
    if (round == 0) graphsAfterFirstRound = LiveGraphCount();
  }
  EXPECT_EQ(LiveGraphCount(), graphsAfterFirstRound);
  restore();
  for (const DEVICE_RUN_CASE& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", shaders back");
    bool changed = false;
    EXPECT_EQ(RunDeviceCase(c, &changed), 0);
    EXPECT_TRUE(changed);
  }
  {
    SCOPED_TRACE("a gradient map whose gradient graph is gone");
    const int gone = MakeFilterPicture(8, false);
    DeleteGraphHandle(gone);
    bool changed = true;
    // The gradient graph goes by a global: a capture-free run reads it.
    static int goneGraph;
    goneGraph = gone;
    EXPECT_EQ(RunDeviceCase({"gradient", false,
                             [](int s, int d, int) {
                               return FilterGraphIntoGraph(s, d, FILTER_GRADIENT_MAP, {goneGraph, 0});
                             }},
                            &changed),
              -1);
    EXPECT_FALSE(changed);
  }
  {
    SCOPED_TRACE("a device-only filter without usable shaders has nothing to do");
    // cases[4] is the bicubic scale, which runs only on the device. With shaders marked
    // unavailable it returns 0 and writes nothing. The flag is saved and put back before the
    // checks.
    const int saved = GraphicsShadersAvailable;
    GraphicsShadersAvailable = 0;
    bool changed = true;
    const int result = RunDeviceCase(cases[4], &changed);
    GraphicsShadersAvailable = saved;
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(changed);
  }
}
