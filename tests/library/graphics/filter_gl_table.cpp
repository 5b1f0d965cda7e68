#include "filter_gl_table.h"

#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter_device.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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

}  // namespace

int MakeFilterPicture(int size, bool premultiplied) {
  const int graph = MakeDrawableGraph(size, size, 1);
  BASEIMAGE image{};
  EXPECT_EQ(AllocARGB8BaseImage(size, size, &image), 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint32_t c = Photo(x, y, size);
      if (premultiplied) {
        const uint32_t a = c >> 24;
        const uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
        c = a << 24 | r << 16 | g << 8 | b;
      }
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 4, &c, 4);
    }
  }
  EXPECT_EQ(Graphics_TransferImageToGraphPos(&image, nullptr, 0, 0, graph, 0, nullptr), 0);
  ReleaseBaseImage(&image);
  return graph;
}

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
  ShaderUsable = 0;
  const int softResult = run(inSoftware);
  ShaderUsable = 1;
  ASSERT_EQ(softResult, 0);
  const std::vector<uint32_t> device = ReadFilterGraph(onDevice, size), software = ReadFilterGraph(inSoftware, size);
  ASSERT_EQ(device.size(), software.size());
  ASSERT_FALSE(device.empty());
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
