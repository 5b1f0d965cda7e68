// The image filters' shaders on the OpenGL shim (Mesa's llvmpipe) against their software kernels: each filter of
// the filter archive runs on a graph once through the device path and once through the software kernel (the
// shader-usable flag off for the call), on 2 x 2, 4 x 4 and 64 x 64 images, straight and premultiplied, and every
// channel of the two results lies within 2.
#include "d3d11_world.h"
#include "../filter_gl_table.h"

#include "library/graphics/d3d11/d3d11_filter.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class D3D11FilterOnGL : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
    SetScreenModeParams(64, 64, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
    ASSERT_EQ(ShaderUsable, 1);
  }
};

TEST_F(D3D11FilterOnGL, EveryColourShaderMatchesItsSoftwareKernelWithinTwo) {
  const int gradient = MakeFilterPicture(64, false);
  const std::vector<FILTER_CASE> cases = ColourFilterCases(gradient);
  for (const FILTER_CASE& c : cases) {
    for (int size : {2, 4, 64}) {
      CompareFilterPaths(c, size, false);
      // Types 3 to 10 have premultiplied twins 18 higher.
      if (c.type >= FILTER_BRIGHT_CLIP) {
        FILTER_CASE p = c;
        p.type += FILTER_PMA_BRIGHT_CLIP - FILTER_BRIGHT_CLIP;
        CompareFilterPaths(p, size, true);
      }
    }
  }
  for (int size : {2, 4, 64}) {
    CompareFilterPaths({"to premultiplied", FILTER_PREMUL_ALPHA, {}}, size, false);
    CompareFilterPaths({"to straight", FILTER_INTERP_ALPHA, {}}, size, true);
  }
}

TEST_F(D3D11FilterOnGL, ABrightnessClipWithoutFillInPlaceKeepsTheClippedPixels) {
  for (bool premultiplied : {false, true}) {
    SCOPED_TRACE(premultiplied ? "premultiplied" : "straight");
    const int type = premultiplied ? FILTER_PMA_BRIGHT_CLIP : FILTER_BRIGHT_CLIP;
    const int onDevice = MakeFilterPicture(64, premultiplied), inSoftware = MakeFilterPicture(64, premultiplied);
    const std::vector<uint32_t> before = ReadFilterGraph(onDevice, 64);
    ASSERT_EQ(FilterGraphInPlace(onDevice, type, {2, 120, 0}), 0);
    ShaderUsable = 0;
    const int softResult = FilterGraphInPlace(inSoftware, type, {2, 120, 0});
    ShaderUsable = 1;
    ASSERT_EQ(softResult, 0);
    // Clipped pixels keep the graph's own, unclipped ones are copied: nothing changes.
    EXPECT_EQ(ReadFilterGraph(onDevice, 64), before);
    EXPECT_EQ(ReadFilterGraph(inSoftware, 64), before);
  }
}

TEST_F(D3D11FilterOnGL, BlurAndDownScaleMatchTheirSoftwareKernelsWithinTwo) {
  for (int size : {2, 4, 64}) {
    CompareFilterPaths({"gauss 8", FILTER_GAUSS, {8, 150}}, size, false);
    CompareFilterPaths({"gauss 16", FILTER_GAUSS, {16, 400}}, size, true);
    CompareFilterPaths({"gauss 32", FILTER_GAUSS, {32, 1000}}, size, false);
    CompareFilterPaths({"down scale 2", FILTER_DOWN_SCALE, {2}}, size, false);
    if (size >= 4) CompareFilterPaths({"down scale 4", FILTER_DOWN_SCALE, {4}}, size, false);
  }
  CompareFilterPaths({"down scale 8", FILTER_DOWN_SCALE, {8}}, 64, false);
}

TEST_F(D3D11FilterOnGL, ABlurOfARectangleMovedElsewhereMatchesTheSoftwareKernel) {
  // Pass 0 goes through the work graph at the source rectangle; pass 1 writes at the destination position.
  const int source = MakeFilterPicture(64, false);
  const int onDevice = MakeFilterPicture(64, false), inSoftware = MakeFilterPicture(64, false);
  ASSERT_EQ(FilterGraphRectIntoGraph(source, onDevice, 0, 0, 32, 32, 20, 24, FILTER_GAUSS, {8, 200}), 0);
  ShaderUsable = 0;
  const int softResult = FilterGraphRectIntoGraph(source, inSoftware, 0, 0, 32, 32, 20, 24, FILTER_GAUSS, {8, 200});
  ShaderUsable = 1;
  ASSERT_EQ(softResult, 0);
  const std::vector<uint32_t> device = ReadFilterGraph(onDevice, 64), software = ReadFilterGraph(inSoftware, 64);
  ASSERT_EQ(device.size(), software.size());
  int worst = 0;
  for (size_t i = 0; i < device.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      worst = std::max(worst, std::abs(static_cast<int>((device[i] >> shift) & 0xFF) -
                                       static_cast<int>((software[i] >> shift) & 0xFF)));
    }
  }
  // The software kernel repeats the rectangle's own edges; the device reads the source's pixels past the right
  // edge (they lie inside the 64 x 64 graph) and, below the bottom edge, the source's unblurred last row: only the
  // six columns and rows next to those edges may differ.
  int farFromEdge = 0;
  for (int y = 24; y < 48; ++y) {
    for (int x = 20; x < 44; ++x) {
      const uint32_t a = device[y * 64 + x], b = software[y * 64 + x];
      for (int shift = 0; shift < 32; shift += 8) {
        farFromEdge = std::max(farFromEdge, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                     static_cast<int>((b >> shift) & 0xFF)));
      }
    }
  }
  EXPECT_LE(farFromEdge, 2) << "worst anywhere " << worst;
}

TEST_F(D3D11FilterOnGL, YuvWithAUvGraphMatchesItsSoftwareKernelWithinTwo) {
  for (int size : {2, 4, 64}) {
    SCOPED_TRACE(size);
    const int y = MakeFilterPicture(size, false);
    for (int uvSize : {size, size / 2}) {
      const int uv = MakeFilterPicture(uvSize, false);
      for (bool rightHalfAlpha : {false, true}) {
        SCOPED_TRACE(rightHalfAlpha ? "alpha from the right half" : "plain");
        const int type = rightHalfAlpha ? FILTER_Y2UV1_TO_RGB_RRA : FILTER_Y2UV1_TO_RGB;
        const int w = rightHalfAlpha ? size / 2 : size;
        // A rectangle narrower than one UV sample's block is left to the implementation: the kernel converts none.
        if (w < size / uvSize) continue;
        const int onDevice = MakeFilterPicture(size, false), inSoftware = MakeFilterPicture(size, false);
        ASSERT_EQ(FilterGraphRectIntoGraph(y, onDevice, 0, 0, w, size, 0, 0, type, {uv}), 0);
        ShaderUsable = 0;
        const int softResult = FilterGraphRectIntoGraph(y, inSoftware, 0, 0, w, size, 0, 0, type, {uv});
        ShaderUsable = 1;
        ASSERT_EQ(softResult, 0);
        const std::vector<uint32_t> device = ReadFilterGraph(onDevice, size), software = ReadFilterGraph(inSoftware, size);
        ASSERT_EQ(device.size(), software.size());
        int worst = 0;
        for (size_t i = 0; i < device.size(); ++i) {
          for (int shift = 0; shift < 32; shift += 8) {
            worst = std::max(worst, std::abs(static_cast<int>((device[i] >> shift) & 0xFF) -
                                             static_cast<int>((software[i] >> shift) & 0xFF)));
          }
        }
        EXPECT_LE(worst, 2);
        DeleteGraphHandle(onDevice);
        DeleteGraphHandle(inSoftware);
      }
      DeleteGraphHandle(uv);
    }
    DeleteGraphHandle(y);
  }
}

}  // namespace
