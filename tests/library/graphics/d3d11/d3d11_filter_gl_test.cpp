// The image filters' shaders on the OpenGL shim (Mesa's llvmpipe) against their software kernels: each filter of
// the filter archive runs on a graph once through the device path and once through the software kernel (the
// shader-usable flag off for the call), on 2 x 2, 4 x 4 and 64 x 64 images, straight and premultiplied, and every
// channel of the two results lies within 2.
#include "d3d11_world.h"
#include "../filter_gl_table.h"

#include "library/core/handle.h"
#include "library/file/archive_reader.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_filter.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/image_filter_constants.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/movie/movie_layer_graphs.h"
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
    ASSERT_EQ(GraphicsShadersAvailable, 1);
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
    GraphicsShadersAvailable = 0;
    const int softResult = FilterGraphInPlace(inSoftware, type, {2, 120, 0});
    GraphicsShadersAvailable = 1;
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
  GraphicsShadersAvailable = 0;
  const int softResult = FilterGraphRectIntoGraph(source, inSoftware, 0, 0, 32, 32, 20, 24, FILTER_GAUSS, {8, 200});
  GraphicsShadersAvailable = 1;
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
        GraphicsShadersAvailable = 0;
        const int softResult = FilterGraphRectIntoGraph(y, inSoftware, 0, 0, w, size, 0, 0, type, {uv});
        GraphicsShadersAvailable = 1;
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

// A movie's Y and UV layer graphs (one and two 8-bit channels) convert as the movie players convert them on the
// CPU, on the device and in the software kernel alike: studio-range BT.601 in the image module's 14-bit tables
// for exactly half-size chroma, in single precision otherwise, each pixel's chroma sample at its place scaled by
// the UV size (so an odd width's last column takes the last of its rounded-up chroma columns).
TEST_F(D3D11FilterOnGL, AMoviesLayerGraphsConvertByThePlayersFormula) {
  struct CASE {
    int width, height, uvWidth, uvHeight;
  } cases[] = {{32, 16, 16, 8}, {33, 17, 17, 9}, {32, 16, 16, 16}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", chroma " +
                 std::to_string(c.uvWidth) + " x " + std::to_string(c.uvHeight));
    std::vector<uint8_t> y(static_cast<size_t>(c.width) * c.height), uv(static_cast<size_t>(c.uvWidth) * c.uvHeight * 2);
    // Every luma and chroma value from the extremes inward, different at each place.
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 37 + i / 7);
    for (size_t i = 0; i < uv.size(); ++i) uv[i] = static_cast<uint8_t>(i * 59 + 3);
    int yGraph = -1, uvGraph = -1;
    MovieMakeLayerGraph(&yGraph, 1, c.width, c.height, nullptr);
    MovieMakeLayerGraph(&uvGraph, 2, c.uvWidth, c.uvHeight, nullptr);
    ASSERT_GE(yGraph, 0);
    ASSERT_GE(uvGraph, 0);
    MovieTransferLayer(yGraph, y.data(), 1, c.width, c.height, c.width, nullptr);
    MovieTransferLayer(uvGraph, uv.data(), 2, c.uvWidth, c.uvHeight, c.uvWidth * 2, nullptr);
    const bool tables = c.uvWidth * 2 == c.width && c.uvHeight * 2 == c.height;
    const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    std::vector<int> want;
    for (int py = 0; py < c.height; ++py) {
      for (int px = 0; px < c.width; ++px) {
        const int Y = y[static_cast<size_t>(py) * c.width + px];
        const size_t at = (static_cast<size_t>(py * c.uvHeight / c.height) * c.uvWidth + px * c.uvWidth / c.width) * 2;
        const int U = uv[at], V = uv[at + 1];
        if (tables) {
          const int l = 19070 * (Y - 16);
          want.insert(want.end(), {clamp((l + 33062 * (U - 128)) >> 14), clamp((l + 6406 * (128 - U) + 13320 * (128 - V)) >> 14),
                                   clamp((l + 26148 * (V - 128)) >> 14)});
        } else {
          const float l = (static_cast<float>(Y) - 16.0f) * 1.164f, u = static_cast<float>(U) - 128.0f,
                      v = static_cast<float>(V) - 128.0f;
          want.insert(want.end(), {clamp(static_cast<int>(l + 2.018f * u)),
                                   clamp(static_cast<int>(l - 0.391f * u - 0.813f * v)),
                                   clamp(static_cast<int>(l + 1.596f * v))});
        }
      }
    }
    for (int shaders : {1, 0}) {
      SCOPED_TRACE(shaders ? "device" : "software kernel");
      const int out = MakeDrawableGraph(c.width, c.height, 0);
      GraphicsShadersAvailable = shaders;
      const int result = FilterGraphIntoGraph(yGraph, out, FILTER_Y2UV1_TO_RGB, {uvGraph});
      GraphicsShadersAvailable = 1;
      ASSERT_EQ(result, 0);
      BASEIMAGE image{};
      const RECT whole{0, 0, c.width, c.height};
      ASSERT_EQ(ImageFilter_ReadGraphRect(out, &image, &whole), 0);
      int worst = 0, at = -1;
      for (int py = 0; py < c.height; ++py) {
        for (int px = 0; px < c.width; ++px) {
          const uint8_t* p = static_cast<const uint8_t*>(image.pixels) + py * image.pitch + px * 4;
          for (int k = 0; k < 3; ++k) {
            const int d = std::abs(p[k] - want[(static_cast<size_t>(py) * c.width + px) * 3 + k]);
            if (d > worst) worst = d, at = py * c.width + px;
          }
        }
      }
      // The device's floats may round a step apart where a product lands on a whole number.
      EXPECT_LE(worst, shaders ? 1 : 0) << "pixel " << at;
      ReleaseBaseImage(&image);
      DeleteGraphHandle(out);
    }
    DeleteGraphHandle(yGraph);
    DeleteGraphHandle(uvGraph);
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

namespace {

// Every entry name the Direct3D 11 bodies can ask for: the filter part, the blend part, the general channel
// selections and every named one the selection plan reaches from selectors 0 to 7.
std::vector<std::string> D3D11EntryNamesInUse() {
  std::vector<std::string> names;
  for (const char* n : D3D11FilterEntryNames) {
    if (*n) names.push_back(n);
  }
  for (const char* n : ImageFilterBlendEntryNames) {
    if (*n) names.push_back(n);
  }
  AddChannelSelectionEntryNames(&names);
  return names;
}

TEST_F(D3D11FilterOnGL, EveryEntryTheBodiesAskForIsInThePackAndCompiles) {
  const std::vector<std::string> names = D3D11EntryNamesInUse();
  // 45 filter entries, 32 blends, the 2 general and 32 named channel selections.
  EXPECT_EQ(names.size(), 45u + 32u + 2u + 32u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const int shader = ImageFilter_D3D11_LoadShader(name.c_str(), 1);
    EXPECT_GE(shader, 0);
    if (shader >= 0) HandleDelete(shader);
  }
  // The precompiled selections: all 512 carried; one of each selector value per channel compiles.
  ASSERT_EQ(D3D11ShaderCode.ChannelMixPresent, 1);
  for (const D3D11_SHADER_CODE& code : D3D11ShaderCode.ChannelMix) EXPECT_NE(code.code, nullptr);
  for (int i = 0; i < 4; ++i) {
    const int index = (((i * 4 + (i + 1) % 4) * 4 + (i + 2) % 4) * 4 + (i + 3) % 4) * 2 + (i & 1);
    const D3D11_SHADER_CODE& code = D3D11ShaderCode.ChannelMix[index];
    const int shader = MakeShaderHandleFromMemory(1, code.code, static_cast<int>(code.size), 0, 0, 0);
    EXPECT_GE(shader, 0) << index;
    if (shader >= 0) HandleDelete(shader);
  }
}

TEST_F(D3D11FilterOnGL, EveryBlendModeMatchesItsSoftwareKernelWithinTwo) {
  for (const BLEND_CASE& c : BlendModeCases()) {
    CompareBlendPaths(c, 16, false);
    BLEND_CASE p = c;
    p.type += 17;
    CompareBlendPaths(p, 16, true);
  }
}

TEST_F(D3D11FilterOnGL, ChannelSelectionsMatchTheSoftwareKernelExactly) {
  for (const BLEND_CASE& c : ChannelSelectionCases()) {
    CompareBlendPaths(c, 8, false, 0);
    BLEND_CASE p = c;
    p.type = 18;
    CompareBlendPaths(p, 8, true, 0);
  }
}

TEST_F(D3D11FilterOnGL, BicubicAndLanczos3MatchTheirFormulasWithinTwo) {
  for (int type : {FILTER_BICUBIC_SCALE, FILTER_LANCZOS3_SCALE}) {
    CompareScalerWithItsFormula(type, 16, 16);  // the identity: every tap but the centre weighs 0
    CompareScalerWithItsFormula(type, 29, 23);  // up
    CompareScalerWithItsFormula(type, 9, 12);   // down
  }
}

TEST_F(D3D11FilterOnGL, FloatColorScaleMultipliesAndAddsEachChannel) {
  const int source = MakeFilterPicture(8, false), destination = MakeDrawableGraph(8, 8, 1);
  const double scale[4] = {0.5, 1.25, 0.75, 1.0}, offset[4] = {0.1, -0.05, 0.0, -0.2};
  ASSERT_EQ(FilterGraphIntoGraph(source, destination, FILTER_FLOAT_COLOR_SCALE,
                                 {scale[0], scale[1], scale[2], scale[3], offset[0], offset[1], offset[2], offset[3]}),
            0);
  std::vector<uint32_t> expected;
  for (uint32_t c : ReadFilterGraph(source, 8)) {
    // Red, green, blue, alpha at bits 16, 8, 0, 24.
    const int shifts[4] = {16, 8, 0, 24};
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const double f = ((c >> shifts[k]) & 0xFF) / 255.0 * scale[k] + offset[k];
      v |= static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(f * 255.0)), 0, 255)) << shifts[k];
    }
    expected.push_back(v);
  }
  EXPECT_LE(WorstChannelDifference(ReadFilterGraph(destination, 8), expected), 2);
  DeleteGraphHandle(source);
  DeleteGraphHandle(destination);
}

// On a flat scene (one depth everywhere) a kernel sample counts exactly when radius x k.z <= -bias, whatever the
// noise turns: with bias -0.15 x radius the occlusion is the share of kernel vectors with k.z <= 0.15, the blur keeps
// it, and the mix draws the scene toward the colour by (1 - ao) x strength. The background (depth 1) is left as
// the scene.
TEST_F(D3D11FilterOnGL, AmbientOcclusionOfAFlatSceneMatchesItsFormula) {
  const float radius = 0.5f, bias = -0.15f * radius, range = 0.0f, intensity = 1.0f, strength = 0.8f;
  int count = 0;
  for (const auto& k : D3D11SsaoKernel) {
    // No vector lies near the edge, so that rounding cannot move one across.
    ASSERT_GT(std::fabs(k[2] - 0.15f), 1e-3f);
    if (k[2] <= 0.15f) ++count;
  }
  const double ao = std::clamp(1.0 - intensity * count / 64.0, 0.0, 1.0), o = (1.0 - ao) * strength;
  const int red = 40, green = 200, blue = 90;
  for (float depth : {0.5f, 1.0f}) {
    SCOPED_TRACE(depth);
    // A 24-bit depth buffer, which a shader can read (a 16-bit one has no shader view).
    const int savedBits = GraphCreateSettings.drawableDepthBits;
    GraphCreateSettings.drawableDepthBits = 24;
    const int scene = MakeFilterPicture(16, false), destination = MakeDrawableGraph(16, 16, 1);
    GraphCreateSettings.drawableDepthBits = savedBits;
    D3D11_GRAPH_TEXTURE* area = Graphics_D3D11_GraphFirstArea(GetGraphHandleData(scene));
    ASSERT_TRUE(area && area->DepthStencilViews && area->DepthStencilViews[0] && area->DepthShaderResourceView);
    D3D11Api_Context_ClearDepthStencilView(area->DepthStencilViews[0], D3D11_CLEAR_DEPTH, depth, 0);
    ASSERT_EQ(FilterGraphIntoGraph(scene, destination, FILTER_SSAO,
                                   {scene, static_cast<double>(radius), static_cast<double>(bias),
                                    static_cast<double>(range), static_cast<double>(intensity),
                                    static_cast<int>(GetColorCode(red, green, blue)), static_cast<double>(strength)}),
              0);
    const double mix = depth < 1.0f ? o : 0.0;
    std::vector<uint32_t> expected;
    for (uint32_t c : ReadFilterGraph(scene, 16)) {
      const auto channel = [&](int shift, int to) {
        const double v = ((c >> shift) & 0xFF) * (1.0 - mix) + to * mix;
        return static_cast<uint32_t>(std::lround(v)) << shift;
      };
      expected.push_back((c & 0xFF000000u) | channel(16, red) | channel(8, green) | channel(0, blue));
    }
    EXPECT_LE(WorstChannelDifference(ReadFilterGraph(destination, 16), expected), 2);
    DeleteGraphHandle(scene);
    DeleteGraphHandle(destination);
  }
}

}  // namespace

namespace {

TEST_F(D3D11FilterOnGL, APassWithNowhereToDrawFailsInsteadOfReportingSuccess) {
  ExpectAPassWithNowhereToDrawFails(ImageFilter_D3D11_InvertColors);
}

// The filter archive closed and the precompiled channel selections gone: no filter or blend shader can be made.
TEST_F(D3D11FilterOnGL, ARunWhoseShaderCannotBeMadeFailsAndLeavesItsDestinationAlone) {
  ExpectRunsWhoseDeviceBodyFailsToFail(
      [] {
        Archive_CloseAndClear(&D3D11FilterArchive);
        D3D11ShaderCode.ChannelMixPresent = 0;
      },
      [] {
        Archive_Clear(&D3D11FilterArchive);
        ASSERT_EQ(Archive_OpenFromMemory(&D3D11FilterArchive, D3D11ShaderCode.FilterBlock, D3D11ShaderCode.FilterSize,
                                         0, 0, nullptr, u""),
                  0);
        D3D11ShaderCode.ChannelMixPresent = 1;
      });
}

// A blend of an inner rectangle reads the blend graph at the placement the caller gave, as the software kernel
// reads it at the same rectangle.
TEST_F(D3D11FilterOnGL, ABlendOfAnInnerRectangleReadsTheBlendGraphWhereItIsPlaced) {
  for (const BLEND_CASE& c : BlendModeCases()) {
    if (c.type == 4) CompareBlendPaths(c, 16, false, 2, 4);
  }
}

}  // namespace
