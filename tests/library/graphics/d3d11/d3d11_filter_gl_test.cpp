// The image filters' shaders on the OpenGL shim (Mesa's llvmpipe) against their software kernels: each filter of
// the filter archive runs on a graph once through the device path and once through the software kernel (the
// shader-usable flag off for the call), on 2 x 2, 4 x 4 and 64 x 64 images, straight and premultiplied, and every
// channel of the two results lies within 2.
#include "d3d11_world.h"
#include "../filter_gl_table.h"

#include "library/core/handle.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_filter.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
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

// The blur of straight 8-bit graphs takes the software kernel's byte steps: it matches exactly, so that the scene
// of a game looks the same on every renderer.
TEST_F(D3D11FilterOnGL, BlurAndDownScaleMatchTheirSoftwareKernelsWithinTwo) {
  for (int size : {2, 4, 64}) {
    CompareFilterPaths({"gauss 8", FILTER_GAUSS, {8, 150}}, size, false, 0);
    CompareFilterPaths({"gauss 16", FILTER_GAUSS, {16, 400}}, size, true);
    CompareFilterPaths({"gauss 32", FILTER_GAUSS, {32, 1000}}, size, false, 0);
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

// The first texel of a one-channel 16-bit texture, as a fraction: unsigned normalised or half float.
float FirstTexelOf(ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC d{};
  D3D11Api_Texture2D_GetDesc(texture, &d);
  const DXGI_FORMAT format = d.Format;
  d.Usage = D3D11_USAGE_STAGING;
  d.BindFlags = 0;
  d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Texture2D* staging = nullptr;
  EXPECT_EQ(D3D11Api_Device_CreateTexture2D(&d, nullptr, &staging), S_OK);
  if (!staging) return -1.0f;
  D3D11Api_Context_CopyResource(staging, texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  uint16_t bits = 0;
  if (D3D11Api_Context_Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    std::memcpy(&bits, mapped.pData, sizeof bits);
    D3D11Api_Context_Unmap_ASync(staging, 0, 0);
  }
  D3D11Api_ReleaseTexture2D(staging);
  if (format == DXGI_FORMAT_R16_UNORM) return static_cast<float>(bits) / 65535.0f;
  EXPECT_EQ(format, DXGI_FORMAT_R16_FLOAT);
  return HalfToFloat(bits);
}

// The blur at the end of a shadow map's drawing weighs its taps to 1: a uniform depth stays what it was, to the
// texel's own precision on a float map and to the 8-bit work graph's step on an integer one.
TEST_F(D3D11FilterOnGL, AUniformShadowMapKeepsItsDepthThroughTheEndOfItsDrawing) {
  struct CASE {
    int floatFormat;
    float depth;
    float within;
  } cases[] = {{1, 0.25f, 1e-6f}, {1, 0.75f, 1e-6f}, {0, 16384.0f / 65535.0f, 0.5f / 255.0f}, {0, 1.0f, 0.0f}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.floatFormat) + " " + std::to_string(c.depth));
    const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
    ASSERT_GT(map, 0);
    SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(map);
    s->width = s->height = 16;
    s->floatFormat = c.floatFormat;
    ASSERT_EQ(Graphics_D3D11_ShadowMap_Create(s, 0), 0);
    const float depth[4] = {c.depth, c.depth, c.depth, c.depth};
    D3D11Api_Context_ClearRenderTargetView(Graphics_D3D11_ShadowMapDeviceObjects(s)->colourTarget, depth);
    ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
    ASSERT_EQ(Graphics_EndShadowMapDrawing(), 0);
    EXPECT_NEAR(FirstTexelOf(Graphics_D3D11_ShadowMapDeviceObjects(s)->colourTexture), c.depth, c.within);
    EXPECT_EQ(HandleDelete(map), 0);
  }
}

}  // namespace
