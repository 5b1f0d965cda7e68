// The Direct3D 9 filter shaders on the OpenGL shim (Mesa's llvmpipe) against their software kernels: a filter runs
// on a graph once through the device path and once through the software kernel (the shader-usable flag off for
// the call), and every channel of the two results lies within 2: every filter on a 4 x 4 picture, and those that
// pass through work graphs (the blur, the two-pass hue shift, the down-scales) on a 64 x 64 one.
#include "d3d9_world.h"
#include "../filter_gl_table.h"
#include "../filter_run_info.h"

#include "library/core/handle.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/d3d9/d3d9_filter.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter_constants.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class D3D9FilterOnGL : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    d3d9fake::Uninstall();
    PlatformUseDirect3D9Shim(true);
    SetScreenModeParams(64, 64, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    ASSERT_EQ(GraphicsShadersAvailable, 1);
  }
  void TearDown() override {
    LibraryEnd();
    D3D9World::TearDown();
  }
};

TEST_F(D3D9FilterOnGL, EveryFilterMatchesItsSoftwareKernelWithinTwo) {
  const int gradient = MakeFilterPicture(64, false);
  const std::vector<FILTER_CASE> cases = ColourFilterCases(gradient);
  // Every colour filter on a small picture, straight and (types 3 to 10, 18 higher) premultiplied.
  for (const FILTER_CASE& c : cases) {
    CompareFilterPaths(c, 4, false);
    if (c.type >= FILTER_BRIGHT_CLIP) {
      FILTER_CASE p = c;
      p.type += FILTER_PMA_BRIGHT_CLIP - FILTER_BRIGHT_CLIP;
      CompareFilterPaths(p, 4, true);
    }
  }
  CompareFilterPaths({"to premultiplied", FILTER_PREMUL_ALPHA, {}}, 4, false);
  CompareFilterPaths({"to straight", FILTER_INTERP_ALPHA, {}}, 4, true);
  // The passes through work graphs on the larger picture: the blur (with its repeated rows), the two-pass hue
  // shift, and the down-scales.
  // Straight 8-bit graphs blur in the software kernel's byte steps: exactly its result.
  for (int size : {2, 64}) CompareFilterPaths({"gauss 8", FILTER_GAUSS, {8, 150}}, size, false, 0);
  CompareFilterPaths({"gauss 16", FILTER_GAUSS, {16, 400}}, 64, true);
  CompareFilterPaths({"hsb shift", FILTER_HSB, {0, 70, 60, 20}}, 64, false);
  CompareFilterPaths({"hsb shift", FILTER_PMA_BRIGHT_CLIP + (FILTER_HSB - FILTER_BRIGHT_CLIP), {0, -50, -30, -20}}, 64, true);
  CompareFilterPaths({"down scale 2", FILTER_DOWN_SCALE, {2}}, 64, false);
  CompareFilterPaths({"down scale 8", FILTER_DOWN_SCALE, {8}}, 64, false);
}

TEST_F(D3D9FilterOnGL, AfterTheHorizontalPassTheRowsBelowTheAreaRepeatItsLastRow) {
  // A 50 x 40 area of a 64 x 64 graph blurred to another place of another graph: pass 0 writes into the 64 x 64
  // work graph at the area's own place, where pass 1 reads it.
  const int source = MakeFilterPicture(64, false), destination = MakeFilterPicture(64, false);
  GRAPHFILTER_INFO info = DeviceFilterInfo(source, destination, FILTER_GAUSS, 50, 40);
  info.destinationX = 7;
  info.destinationY = 5;
  IMAGE_FILTER_PARAMS params{};
  // The program's draw bright tints nothing of the filter's work.
  SetDrawBrightness(200, 100, 50);
  ASSERT_EQ(ImageFilter_Api_PlanPasses(&info, &params), 0);
  ASSERT_EQ(info.passCount, 2);
  int current = source, work = -1;
  info.pass = 0;
  ASSERT_EQ(ImageFilter_Api_RoutePass(&info, &current, &work), 0);
  info.source = current;
  info.destination = work;
  float weights[16] = {0.4f, 0.2f, 0.1f};
  ASSERT_EQ(ImageFilter_Api_GaussBlur(&info, 8, 1.0f, weights), 0);
  ImageFilter_Api_EndPasses();
  SetDrawBrightness(255, 255, 255);
  const std::vector<uint32_t> pixels = ReadFilterGraph(work, 64);
  ASSERT_EQ(pixels.size(), 64u * 64u);
  int differing = 0;
  for (int y = 40; y < 64; ++y) {
    for (int x = 0; x < 50; ++x) differing += pixels[y * 64 + x] != pixels[39 * 64 + x] ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << std::hex << pixels[39 * 64 + 10] << " " << pixels[40 * 64 + 10] << " " << pixels[63 * 64 + 10] << " " << pixels[10 * 64 + 10];
  // And the filtered row is the blur of the source's row 39 there, not something drawn at (7, 5).
  const std::vector<uint32_t> original = ReadFilterGraph(source, 64);
  EXPECT_NE(pixels[39 * 64 + 20], 0u);
  EXPECT_LE(std::abs(static_cast<int>((pixels[39 * 64 + 20] >> 8) & 0xFF) -
                     static_cast<int>((original[39 * 64 + 20] >> 8) & 0xFF)),
            40);
}

TEST_F(D3D9FilterOnGL, ABrightnessClipWithoutFillInPlaceKeepsTheClippedPixels) {
  for (bool premultiplied : {false, true}) {
    SCOPED_TRACE(premultiplied ? "premultiplied" : "straight");
    const int type = premultiplied ? FILTER_PMA_BRIGHT_CLIP : FILTER_BRIGHT_CLIP;
    const int graph = MakeFilterPicture(16, premultiplied);
    const std::vector<uint32_t> before = ReadFilterGraph(graph, 16);
    ASSERT_EQ(FilterGraphInPlace(graph, type, {2, 120, 0}), 0);
    // Clipped pixels keep the graph's own, unclipped ones are copied: nothing changes.
    EXPECT_EQ(ReadFilterGraph(graph, 16), before);
  }
}

TEST_F(D3D9FilterOnGL, ASourceOfSeveralTexturesIsFilteredWithItsAlpha) {
  // A plain graph in 32 x 32 textures: the first pass reads a copy of it put together tile by tile. The inversion
  // keeps each pixel's alpha and turns its colour into 255 minus it.
  const int saved = GraphCreateSettings.maxTextureSize;
  GraphCreateSettings.maxTextureSize = 32;
  const int tiled = MakeEmptyGraph(64, 64, 0);
  GraphCreateSettings.maxTextureSize = saved;
  ASSERT_GE(tiled, 0);
  ASSERT_GE(GetGraphHandleData(tiled)->drawInfoCount, 2);
  const int picture = MakeFilterPicture(64, false);
  BASEIMAGE image{};
  const RECT whole{0, 0, 64, 64};
  ASSERT_EQ(ImageFilter_ReadGraphRect(picture, &image, &whole), 0);
  ASSERT_EQ(Graphics_TransferImageToGraphPos(&image, nullptr, 0, 0, tiled, 0, nullptr), 0);
  ReleaseBaseImage(&image);
  const int onDevice = MakeDrawableGraph(64, 64, 1);
  ASSERT_EQ(FilterGraphIntoGraph(tiled, onDevice, FILTER_INVERT), 0);
  const std::vector<uint32_t> device = ReadFilterGraph(onDevice, 64), original = ReadFilterGraph(picture, 64);
  ASSERT_EQ(device.size(), original.size());
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < device.size(); ++i) {
    const uint32_t expected = (original[i] & 0xFF000000u) | (~original[i] & 0x00FFFFFFu);
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs(static_cast<int>((device[i] >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF));
      if (d > worst) worst = d, at = i;
    }
  }
  EXPECT_LE(worst, 2) << "pixel " << at << " device " << std::hex << device[at] << " picture " << original[at];
}

// The first channel of a shadow map's first texel, as a fraction: 16-bit unsigned normalised (L16, or the red of
// G16R16 in the low half) or half float.
float FirstTexelOf(IDirect3DSurface9* surface, D3DFORMAT format, UINT size) {
  IDirect3DSurface9* copy = nullptr;
  EXPECT_EQ(D3D9Api_Device_CreateOffscreenPlainSurface(size, size, format, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
  if (copy == nullptr) return -1.0f;
  EXPECT_EQ(D3D9Api_Device_GetRenderTargetData(surface, copy), D3D_OK);
  D3DLOCKED_RECT locked{};
  uint16_t bits = 0;
  if (D3D9Api_Surface_LockRect(copy, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    std::memcpy(&bits, locked.pBits, sizeof bits);
    D3D9Api_Surface_UnlockRect(copy);
  }
  D3D9Api_Release_ASync(copy, nullptr);
  if (format == D3DFMT_L16 || format == D3DFMT_G16R16) return static_cast<float>(bits) / 65535.0f;
  EXPECT_EQ(format, D3DFMT_R16F);
  return HalfToFloat(bits);
}

// The blur at the end of a shadow map's drawing weighs its taps to 1: a uniform depth stays what it was, to the
// texel's own precision on a float map and to the 8-bit work graph's step on an integer one.
TEST_F(D3D9FilterOnGL, AUniformShadowMapKeepsItsDepthThroughTheEndOfItsDrawing) {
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
    ASSERT_EQ(Graphics_D3D9_ShadowMap_Create(s, nullptr), 0);
    auto* surface = static_cast<IDirect3DSurface9*>(Graphics_D3D9_ShadowMapObjects(s)[1]);
    const D3DFORMAT format = D3D9FormatChoices.colour[c.floatFormat ? 43 : 42];
    const D3DCOLOR grey = static_cast<D3DCOLOR>(std::lround(c.depth * 255.0f)) * 0x010101u | 0xFF000000u;
    // A fill takes an 8-bit colour, so the depth after the end is held against what the fill stored.
    ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
    ASSERT_EQ(D3D9Api_Device_ColorFill(surface, nullptr, grey), D3D_OK);
    const float before = FirstTexelOf(surface, format, 16);
    ASSERT_EQ(Graphics_EndShadowMapDrawing(), 0);
    EXPECT_NEAR(FirstTexelOf(surface, format, 16), before, c.within) << "before " << before;
    EXPECT_EQ(HandleDelete(map), 0);
  }
}

// Every file name the Direct3D 9 bodies can ask for: the filter shader name table, the blend part and every
// channel selection the plan reaches from selectors 0 to 7 (the precompiled ones go to the general entries).
TEST_F(D3D9FilterOnGL, EveryShaderTheBodiesAskForIsInTheArchiveAndCompiles) {
  std::vector<std::string> names(D3D9FilterShaderNames, D3D9FilterShaderNames + D3D9_FILTER_SHADER_COUNT);
  for (const char* n : ImageFilterBlendEntryNames) {
    if (*n) names.push_back(n);
  }
  AddChannelSelectionEntryNames(&names);
  EXPECT_EQ(names.size(), 43u + 32u + 2u + 32u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const int shader = ImageFilter_D3D9_LoadShader(name.c_str(), 1);
    EXPECT_GE(shader, 0);
    if (shader >= 0) HandleDelete(shader);
  }
}

TEST_F(D3D9FilterOnGL, EveryBlendModeAndChannelSelectionMatchesTheSoftwareKernel) {
  for (const BLEND_CASE& c : BlendModeCases()) {
    CompareBlendPaths(c, 8, false);
    BLEND_CASE p = c;
    p.type += 17;
    CompareBlendPaths(p, 8, true);
  }
  for (const BLEND_CASE& c : ChannelSelectionCases()) {
    CompareBlendPaths(c, 4, false, 0);
    BLEND_CASE p = c;
    p.type = 18;
    CompareBlendPaths(p, 4, true, 0);
  }
}

TEST_F(D3D9FilterOnGL, BicubicAndLanczos3MatchTheirFormulasWithinTwo) {
  for (int type : {FILTER_BICUBIC_SCALE, FILTER_LANCZOS3_SCALE}) {
    CompareScalerWithItsFormula(type, 16, 16);
    CompareScalerWithItsFormula(type, 29, 23);
    CompareScalerWithItsFormula(type, 9, 12);
  }
}

}  // namespace

namespace {

TEST_F(D3D9FilterOnGL, APassWithNowhereToDrawFailsInsteadOfReportingSuccess) {
  ExpectAPassWithNowhereToDrawFails(ImageFilter_D3D9_InvertColors);
}

// Without the shader code no filter or blend shader can be made.
TEST_F(D3D9FilterOnGL, ARunWhoseShaderCannotBeMadeFailsAndLeavesItsDestinationAlone) {
  ExpectRunsWhoseDeviceBodyFailsToFail([] { ASSERT_EQ(Graphics_D3D9_ShaderCode_Terminate(), 1); },
                                       [] { ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1); });
}

// A blend of an inner rectangle reads the blend graph at the placement the caller gave, as the software kernel
// reads it at the same rectangle.
TEST_F(D3D9FilterOnGL, ABlendOfAnInnerRectangleReadsTheBlendGraphWhereItIsPlaced) {
  for (const BLEND_CASE& c : BlendModeCases()) {
    if (c.type == 4) CompareBlendPaths(c, 16, false, 2, 4);
  }
}

}  // namespace
