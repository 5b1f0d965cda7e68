// The image filters on the recording Direct3D 9 fake: where each pass writes (the destination, or a work graph by
// size and slot), the assembly of an awkward source, the final copy, the multisample resolve, the constants each
// body sends for its draw, the rows the blur repeats below its area, and the names it loads its shaders by.
#include "d3d9_world.h"
#include "../filter_run_info.h"

#include "library/graphics/d3d9/d3d9_filter.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/shader_handle.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture for the filter tests on the recording Direct3D 9 fake: each test runs with a 640 x 480
// windowed library on the Direct3D 9 path with shaders available, and reads what the fake recorded
// through the helpers below.
class D3D9Filter : public D3D9World {
 protected:
  // The base set-up comes first and the screen mode is set before the library starts. The two
  // checks after the start stop a test whose filters would not run through the shader bodies at
  // all.
  void SetUp() override {
    D3D9World::SetUp();
    SetScreenModeParams(640, 480, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    ASSERT_EQ(GraphicsShadersAvailable, 1);
  }
  // Takes things down in the reverse order of SetUp: the library ends before the base fixture
  // tears down.
  void TearDown() override {
    LibraryEnd();
    D3D9World::TearDown();
  }
  // Looks up how many times the fake saw a method called. A method never called gives 0, so a test
  // can take the count before and after a call without the name being recorded yet.
  static int Calls(const std::string& method) {
    const auto& counts = d3d9fake::Record().counts;
    const auto found = counts.find(method);
    return found == counts.end() ? 0 : found->second;
  }
  // The passes of a run as ImageFilter_Run drives them, without the bodies: each pass's destination, the source
  // the first pass reads, the tile draws of its set-up, and whether the end of the run copied anything.
  struct ROUTE {
    // One entry per pass in pass order: the graph that pass was routed to draw into.
    std::vector<int> destinations;
    // The graph pass 0 reads after its set-up. This is the source itself, or a work graph holding
    // an assembled copy of it.
    int firstSource = 0;
    // DrawPrimitiveUP calls made inside SetupPassTargets over all passes, which are the tile
    // copies of an awkward source.
    int setupDraws = 0;
    // True when FinishRun issued any StretchRect or DrawPrimitiveUP.
    bool copied = false;
  };
  // Drives RunBegin, SetupPassTargets for each planned pass, RunEnd and FinishRun in that order,
  // without any filter body drawing. RunBegin must plan a run through work graphs, which is what
  // the routing needs. Each pass's own destination becomes the next pass's source through current.
  ROUTE Route(int source, int destination, int type, int w, int h) {
    GRAPHFILTER_INFO info = DeviceFilterInfo(source, destination, type, w, h);
    IMAGE_FILTER_PARAMS params{};
    ROUTE r;
    EXPECT_EQ(ImageFilter_D3D9_RunBegin(&info, &params), 0);
    EXPECT_EQ(info.workGraphFlag, 1);
    int current = source, passDestination = destination;
    for (int p = 0; p < info.passCount; ++p) {
      // Each pass starts from the caller's source and destination in info. The chain between
      // passes is carried only in current and passDestination.
      info.source = source;
      info.destination = destination;
      info.pass = p;
      const int draws = Calls("DrawPrimitiveUP");
      EXPECT_EQ(ImageFilter_D3D9_SetupPassTargets(&info, &current, &passDestination), 0);
      r.setupDraws += Calls("DrawPrimitiveUP") - draws;
      if (p == 0) r.firstSource = current;
      r.destinations.push_back(passDestination);
      // The next pass reads what this pass was routed to write.
      current = passDestination;
    }
    ImageFilter_D3D9_RunEnd();
    // FinishRun sees the caller's graphs again and is given the last pass's destination as what it
    // may have to copy from.
    info.source = source;
    info.destination = destination;
    const int copies = Calls("StretchRect") + Calls("DrawPrimitiveUP");
    ImageFilter_D3D9_FinishRun(&info, passDestination, 0);
    r.copied = Calls("StretchRect") + Calls("DrawPrimitiveUP") != copies;
    return r;
  }
  // Reads D3D9FilterWorkGraphs, 18 entries per e, then f, then slot 0 or 1. The tests pair e and f
  // with size exponents: WorkGraph(8, 8, 1) is entry (8 * 18 + 8) * 2 + 1 = 305, which is 256 x
  // 256, and (7, 6) is 128 x 64, as the ExpectSize checks confirm.
  static int WorkGraph(int e, int f, int slot) { return D3D9FilterWorkGraphs[(e * 18 + f) * 2 + slot]; }
  // An ASSERT here returns only from this helper. The caller goes on with whatever EXPECTs follow.
  static void ExpectSize(int graph, int w, int h) {
    int gw = 0, gh = 0;
    ASSERT_EQ(QueryGraphSize(graph, &gw, &gh), 0);
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, h);
  }
  // The pixel registers of the last filter draw (the last draw through the 40-byte quad).
  static std::vector<float> LastFilterConstants() {
    const auto& draws = d3d9fake::Record().drawsUP;
    for (auto d = draws.rbegin(); d != draws.rend(); ++d) {
      if (d->stride == 40 || d->stride == 84) return d->pixelConstants;
    }
    return {};
  }
};

TEST_F(D3D9Filter, PassesGoWhereTheRoutingTableSays) {
  // A 256 x 256 texture whatever the rectangle: the work graphs take the texture's size.
  const int graph = MakeDrawableGraph(256, 256, 1);
  ASSERT_GE(graph, 0);
  {
    SCOPED_TRACE("a blur onto the back screen: pass 0 into a 256 x 256 work graph of slot 0, pass 1 the screen");
    const ROUTE r = Route(graph, -2, FILTER_GAUSS, 50, 40);
    ASSERT_EQ(r.destinations.size(), 2u);
    // The work graph is sized from the 256 x 256 texture, exponent 8 both ways, not from the 50 x
    // 40 rectangle.
    EXPECT_EQ(r.destinations[0], WorkGraph(8, 8, 0));
    ExpectSize(r.destinations[0], 256, 256);
    EXPECT_EQ(r.destinations[1], -2);
    EXPECT_EQ(r.firstSource, graph);
    // The last pass drew straight onto the screen, so there was nothing to copy.
    EXPECT_FALSE(r.copied);
  }
  {
    SCOPED_TRACE("a one-pass filter in place: slot 1, copied back");
    // With the source and destination the same graph, the single pass writes into slot 1, and
    // FinishRun copies the result back.
    const ROUTE r = Route(graph, graph, FILTER_INVERT, 100, 60);
    ASSERT_EQ(r.destinations.size(), 1u);
    EXPECT_EQ(r.destinations[0], WorkGraph(8, 8, 1));
    EXPECT_TRUE(r.copied);
  }
  {
    SCOPED_TRACE("hue, saturation and brightness in mode 0: two passes, the second into another graph");
    const int other = MakeDrawableGraph(256, 256, 1);
    // Pass 0 goes to slot 0 and pass 1 draws directly into the other graph, so no copy follows.
    const ROUTE r = Route(graph, other, FILTER_HSB, 100, 60);
    ASSERT_EQ(r.destinations.size(), 2u);
    EXPECT_EQ(r.destinations[0], WorkGraph(8, 8, 0));
    EXPECT_EQ(r.destinations[1], other);
    EXPECT_FALSE(r.copied);
  }
}

TEST_F(D3D9Filter, AnAwkwardSourceIsCopiedTileByTileIntoAWorkGraphOfItsOwnSize) {
  const int saved = GraphCreateSettings.maxTextureSize;
  // A 64-texel limit splits the 100 x 60 graph over several textures. The limit is put back at
  // once so that the later graphs are single textures.
  GraphCreateSettings.maxTextureSize = 64;
  const int tiled = MakeEmptyGraph(100, 60, 0);
  GraphCreateSettings.maxTextureSize = saved;
  const int big = MakeDrawableGraph(256, 256, 1);
  // A 100 x 60 graph at (10, 20) inside a 256 x 256 texture. It is one texture, but it does not
  // start at the texture's origin.
  const int derived = DeriveGraphFromRect(10, 20, 100, 60, big);
  const int destination = MakeDrawableGraph(128, 64, 1);
  ASSERT_GE(tiled, 0);
  ASSERT_GE(derived, 0);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(tiled);
  ASSERT_NE(g, nullptr);
  ASSERT_GE(g->drawInfoCount, 2);
  // The tiled case expects one set-up draw per tile. The derived case expects exactly one.
  const int tiles = g->drawInfoCount;
  struct CASE {
    const char* name;
    int source, tileDraws;
  };
  for (const CASE& c : {CASE{"two tiles", tiled, tiles}, CASE{"an offset inside its texture", derived, 1}}) {
    SCOPED_TRACE(c.name);
    const ROUTE r = Route(c.source, -2, FILTER_GAUSS, 100, 60);
    ASSERT_EQ(r.destinations.size(), 2u);
    // Pass 0 into slot 0 of the graph's size rounded up, the copy in slot 1.
    EXPECT_EQ(r.destinations[0], WorkGraph(7, 6, 0));
    ExpectSize(r.destinations[0], 128, 64);
    EXPECT_EQ(r.firstSource, WorkGraph(7, 6, 1));
    // Each tile one strip of four 28-byte vertices, straight on the device.
    EXPECT_EQ(r.setupDraws, c.tileDraws);
  }
  {
    // The one pass draws directly into the destination, so slot 0 is free for the assembled copy
    // of the source.
    SCOPED_TRACE("one pass into a drawable graph: the copy takes slot 0");
    const ROUTE r = Route(tiled, destination, FILTER_INVERT, 100, 60);
    EXPECT_EQ(r.destinations[0], destination);
    EXPECT_EQ(r.firstSource, WorkGraph(7, 6, 0));
  }
}

TEST_F(D3D9Filter, AMultisampledDestinationIsResolvedAfterThePass) {
  // Only the destination is multisampled. The count goes back to 0 before the source is made.
  GraphCreateSettings.drawableMultiSampleCount = 4;
  const int multisampled = MakeDrawableGraph(64, 64, 1);
  GraphCreateSettings.drawableMultiSampleCount = 0;
  ASSERT_GE(multisampled, 0);
  ASSERT_NE(IsGraphMultiSampleTexture(multisampled), 0);
  const int source = MakeDrawableGraph(64, 64, 1);
  const int before = Calls("StretchRect");
  ASSERT_EQ(FilterGraphIntoGraph(source, multisampled, FILTER_INVERT), 0);
  // Exactly one StretchRect: the resolve of the multisampled destination after the pass.
  EXPECT_EQ(Calls("StretchRect") - before, 1);
}

TEST_F(D3D9Filter, EachBodySendsItsConstantsFromC0) {
  const int graph = MakeDrawableGraph(256, 256, 1), other = MakeDrawableGraph(256, 256, 1);
  const int gradient = MakeDrawableGraph(200, 4, 1);
  struct CASE {
    const char* name;
    int type;
    std::vector<FILTER_ARG> args;
    std::vector<float> expected;  // from c0.x on
  };
  // 85 / 255, the two-colour case's threshold as a fraction.
  const float third = 1.0f / 3.0f;
  // Worked values: 51 / 255 = 0.2 and 153 / 255 = 0.6, so the levels scale is 1 / (0.6 - 0.2) =
  // 2.5. Equal bounds of 100 give a scale of 255, one 8-bit step. The rescale is 255 / (204 - 51).
  // The mono Cb and Cr of ±255 become ±0.5 and are multiplied by the standard YCbCr-to-RGB
  // coefficients.
  const std::vector<CASE> cases = {
      {"saturation 0.2 is scaled by five", FILTER_HSB, {1, 0, 51, 0}, {0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1}},
      {"saturation -0.2 is kept", FILTER_HSB, {1, 0, -51, 0}, {0.0f, -0.2f, 0.0f, 0.0f}},
      {"levels 0.2 .. 0.6", FILTER_LEVEL, {51, 153, 100, 0, 255}, {0.2f, 2.5f, 0.0f, 1.0f}},
      {"levels with equal bounds: one step", FILTER_LEVEL, {100, 100, 100, 0, 255}, {100 / 255.0f, 255.0f, 0.0f, 1.0f}},
      {"down-scale by 8 of 256 x 256", FILTER_DOWN_SCALE, {8}, {-3 / 256.0f, -3 / 256.0f, 0, 0, -1 / 256.0f, -3 / 256.0f, 0, 0}},
      {"mono: Cb 0.5, Cr -0.5", FILTER_MONO, {255, -255}, {0.299f, 0.587f, 0.114f, 0.0f, 1.402f * -0.5f, -0.34414f * 0.5f + 0.71414f * 0.5f, 1.772f * 0.5f, 0.0f}},
      {"brightness rescale", FILTER_BRIGHT_SCALE, {51, 204}, {0.2f, 255.0f / 153.0f, 0, 0}},
      {"colour replacement", FILTER_REPLACEMENT, {0x33, 0x66, 0x99, 0xFF, 0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 1.0f, 0, 0, 0, 0}},
      {"gradient: its width in c1.x", FILTER_GRADIENT_MAP, {gradient, 0}, {0.299f, 0.587f, 0.114f, 0.0f, 200.0f, 0, 0, 0}},
      {"two colours", FILTER_TWO_COLOR, {85, 0xFF0000, 255, 0x0000FF, 255}, {0.299f, 0.587f, 0.114f, third}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the recording and the shader handles makes each case's draws and shader loads its
    // own. The last filter draw found afterwards is then this case's draw.
    d3d9fake::Reset();
    ImageFilter_ResetShaderHandles();
    std::vector<FILTER_ARG> a = c.args;
    while (a.size() < 9) a.push_back(FILTER_ARG(0));
    ASSERT_EQ(FilterGraphRectIntoGraph(graph, other, 0, 0, 256, 256, 0, 0, c.type,
                                       {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]}),
              0);
    const std::vector<float> k = LastFilterConstants();
    ASSERT_EQ(k.size(), 128u);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_TRUE(std::isfinite(k[i])) << i;
      // The tolerance is absolute up to 1 and relative above it. For example, the expected 255
      // allows ±0.00255.
      EXPECT_NEAR(k[i], c.expected[i], 1e-5f * std::max(1.0f, std::fabs(c.expected[i]))) << "float " << i;
    }
  }
}

TEST_F(D3D9Filter, TheBlurSendsSizeWeightsAndTapsAndZeroesTheWeightsPastItsWidth) {
  const int graph = MakeDrawableGraph(64, 64, 1);
  // A 32-pixel blur first fills all sixteen weights; the 8-pixel blur after it must not send its leftovers.
  ASSERT_EQ(FilterGraphGaussBlur(graph, 32, 300), 0);
  d3d9fake::Reset();
  ASSERT_EQ(FilterGraphGaussBlur(graph, 8, 300), 0);
  std::vector<std::vector<float>> passes;
  for (const auto& d : d3d9fake::Record().drawsUP) {
    if (d.stride == 40) passes.push_back(d.pixelConstants);
  }
  ASSERT_EQ(passes.size(), 2u);
  for (int p = 0; p < 2; ++p) {
    const std::vector<float>& k = passes[static_cast<size_t>(p)];
    // c0.x and c0.y hold the 64 x 64 texture size.
    EXPECT_EQ(k[0], 64.0f);
    EXPECT_EQ(k[1], 64.0f);
    // The weights start at c1. The centre weight plus twice each of the three side weights sums to
    // 1.
    float sum = k[4];
    for (int i = 1; i < 4; ++i) sum += 2.0f * k[4 + i];
    EXPECT_NEAR(sum, 1.0f, 1e-5f) << p;
    for (int i = 4; i < 16; ++i) EXPECT_EQ(k[4 + i], 0.0f) << "weight " << i << " of pass " << p;
    // The tap offsets start at c5 and are divided by the 64-texel size. They lie along x in pass 0
    // and along y in pass 1, with the other component 0. For example, pass 1's second tap is float
    // 25 = 1.5 / 64.
    const float taps[3] = {0.0f, 1.5f, 3.5f};
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(k[(5 + i) * 4 + (p == 0 ? 0 : 1)], taps[i] / 64.0f) << p;
      EXPECT_EQ(k[(5 + i) * 4 + (p == 0 ? 1 : 0)], 0.0f) << p;
    }
  }
}

TEST_F(D3D9Filter, AWidthClassOtherThanSixteenOrThirtyTwoTakesTheEightPixelShader) {
  const int graph = MakeDrawableGraph(64, 64, 1), other = MakeDrawableGraph(64, 64, 1);
  struct CASE {
    int size, slot;
  };
  // Widths 12, 8 and 0 all load slot 0, the 8-pixel shader. 16 loads slot 1 and 32 loads slot 2.
  for (const CASE& c : {CASE{12, 0}, CASE{8, 0}, CASE{16, 1}, CASE{32, 2}, CASE{0, 0}}) {
    SCOPED_TRACE(c.size);
    // Clearing the handles first means that only the slot this call loaded is 0 or above.
    ImageFilter_ResetShaderHandles();
    GRAPHFILTER_INFO info{};
    info.type = FILTER_GAUSS;
    info.source = graph;
    info.destination = other;
    info.sourceX2 = info.sourceY2 = 64;
    info.passCount = 2;
    info.pass = 1;
    const float weights[16] = {1.0f};
    EXPECT_EQ(ImageFilter_D3D9_GaussBlur(&info, c.size, 1.0f, weights), 0);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(ImageFilterShaderHandles[IMAGE_FILTER_SLOT_GAUSS + s] >= 0, s == c.slot) << s;
  }
}

TEST_F(D3D9Filter, TheBlurRepeatsItsLastRowDownTheWorkGraphBeforeTheVerticalPass) {
  const int graph = MakeDrawableGraph(64, 64, 1), other = MakeDrawableGraph(64, 64, 1);
  d3d9fake::Reset();
  ASSERT_EQ(FilterGraphRectIntoGraph(graph, other, 0, 0, 50, 40, 0, 0, FILTER_GAUSS, {8, 100}), 0);
  // Between the two 40-byte pass quads, one 28-byte strip: rows 40 .. 63 of columns 0 .. 49, every vertex reading
  // the centre of row 39.
  const auto& draws = d3d9fake::Record().drawsUP;
  std::vector<size_t> quads;
  for (size_t i = 0; i < draws.size(); ++i) {
    if (draws[i].stride == 40) quads.push_back(i);
  }
  ASSERT_EQ(quads.size(), 2u);
  const d3d9fake::FAKE_DRAW_UP* edge = nullptr;
  for (size_t i = quads[0] + 1; i < quads[1]; ++i) {
    if (draws[i].stride == 28) edge = &draws[i];
  }
  ASSERT_NE(edge, nullptr);
  ASSERT_GE(edge->vertices.size(), 4u * 28u);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (size_t v = 0; v * 28 < edge->vertices.size(); ++v) {
    VERTEX2D x{};
    std::memcpy(&x, edge->vertices.data() + v * 28, sizeof(x));
    minX = std::min(minX, x.x), maxX = std::max(maxX, x.x), minY = std::min(minY, x.y), maxY = std::max(maxY, x.y);
    // Every vertex samples row 39 at its texel centre: 39.5 / 64.
    EXPECT_FLOAT_EQ(x.v, 39.5f / 64.0f);
  }
  // The positions carry the Direct3D 9 half-pixel offset. Columns 0 to 49 and rows 40 to 63 are
  // covered as -0.5 .. 49.5 and 39.5 .. 63.5.
  EXPECT_FLOAT_EQ(minX, -0.5f);
  EXPECT_FLOAT_EQ(maxX, 49.5f);
  EXPECT_FLOAT_EQ(minY, 39.5f);
  EXPECT_FLOAT_EQ(maxY, 63.5f);
}

TEST_F(D3D9Filter, YuvConstantsFollowTheUvGraphAndTheRightHalfAlpha) {
  const int graph = MakeDrawableGraph(200, 100, 1);
  int tw = 0, th = 0;
  ASSERT_EQ(QueryGraphTextureSize(graph, &tw, &th), 0);
  struct CASE {
    int type;
    bool anyConstant;
    float c0[4];
  };
  // The plain conversion sends zeros in c0. The right-half-alpha one sends in c0.z half the
  // graph's width as a fraction of its texture. For example, a 256-wide texture gives 200 / 256 *
  // 0.5 = 0.390625.
  const CASE cases[] = {{FILTER_YUV_TO_RGB, false, {}},
                        {FILTER_YUV_TO_RGB_RRA, true, {0, 0, 200.0f / static_cast<float>(tw) * 0.5f, 0}}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.type);
    d3d9fake::Reset();
    ASSERT_EQ(FilterGraphInPlace(graph, c.type), 0);
    const std::vector<float> k = LastFilterConstants();
    ASSERT_EQ(k.size(), 128u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(k[i], c.anyConstant ? c.c0[i] : 0.0f, 1e-6f) << i;
  }
}

TEST_F(D3D9Filter, ShadersAreLoadedByTheirNamesAndTheScalersLogShadersTheyCannotLoad) {
  const int graph = MakeDrawableGraph(32, 32, 1);
  EXPECT_EQ(FilterGraphHueSatBright(graph, 0, 30, 10, 10), 0);
  EXPECT_GE(ImageFilterShaderHandles[IMAGE_FILTER_SLOT_HSB + 0], 0);  // "Hsb_RGB_TO_HSB.pso"
  EXPECT_GE(ImageFilterShaderHandles[IMAGE_FILTER_SLOT_HSB + 2], 0);  // "Hsb_HSB_TO_RGB.pso"
  // Slot HSB + 4 was not loaded by a mode-0 run.
  EXPECT_LT(ImageFilterShaderHandles[IMAGE_FILTER_SLOT_HSB + 4], 0);
  for (const char* name : D3D9FilterShaderNames) EXPECT_GE(ImageFilter_D3D9_LoadShader(name, 1), 0) << name;
  // Without the shader code nothing can be loaded: the scalers log their shader and draw nothing.
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Terminate(), 1);
  const int draws = Calls("DrawPrimitiveUP");
  GRAPHFILTER_INFO info{};
  info.source = graph;
  info.destination = graph;
  info.sourceX2 = info.sourceY2 = 32;
  EXPECT_EQ(ImageFilter_D3D9_BicubicScale(&info, 64, 64), -1);
  EXPECT_EQ(ImageFilter_D3D9_Lanczos3Scale(&info, 64, 64), -1);
  EXPECT_TRUE(LogHas("フィルター用シェーダーの作成に失敗しました Bicubic.pso"));
  EXPECT_TRUE(LogHas("フィルター用シェーダーの作成に失敗しました Lanczos3.pso"));
  // The failed scalers returned -1 and drew nothing.
  EXPECT_EQ(Calls("DrawPrimitiveUP"), draws);
  // So do the blends, which drew nothing and reported success before they had a body.
  info.blendFlag = 1;
  info.blendGraph = graph;
  info.type = 4;
  EXPECT_EQ(ImageFilter_D3D9_BlendGeneric(&info, 0), -1);
  EXPECT_TRUE(LogHas("フィルター用シェーダーの作成に失敗しました BasBF_Add.pso"));
  EXPECT_EQ(ImageFilter_D3D9_BlendSelectChannels(&info, 0, 0, 0, 5, 0), -1);
  EXPECT_TRUE(LogHas("RGBAMixS フィルター用シェーダーの作成に失敗しました RGBAMix_SRSRSRBG.pso"));
  EXPECT_EQ(Calls("DrawPrimitiveUP"), draws);
  // With the shader code back, the same blend loads its shader and draws exactly once.
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  EXPECT_EQ(ImageFilter_D3D9_BlendGeneric(&info, 0), 0);
  EXPECT_EQ(Calls("DrawPrimitiveUP"), draws + 1);
  // Ambient occlusion and the float colour scale have no body here: 0, nothing drawn.
  EXPECT_EQ(ImageFilter_Api_AmbientOcclusion(&info, graph, nullptr, 0, 0.0f, -1), 0);
  EXPECT_EQ(ImageFilter_Api_FloatColorScale(&info, nullptr), 0);
  EXPECT_EQ(Calls("DrawPrimitiveUP"), draws + 1);
}

TEST_F(D3D9Filter, ARunGivesBackTheDrawSettingsAndTheDepthSurface) {
  const int graph = MakeDrawableGraph(32, 32, 1);
  // Non-default blend, filter and alpha-test settings, so that a run that reset them to defaults
  // would be seen.
  SelectDrawBlendMode(1, 128);
  SetDrawFilterMode(0);
  SelectDrawAlphaTest(5, 30);
  const int blend = DrawSettings.blendMode, param = DrawSettings.blendParam, mode = DrawSettings.drawMode;
  const int alpha = DrawSettings.alphaTestMode, ref = DrawSettings.alphaTestRef;
  IDirect3DSurface9* target = D3D9DeviceState.renderTargets[0];
  ASSERT_EQ(FilterGraphGaussBlur(graph, 8, 100), 0);
  EXPECT_EQ(DrawSettings.blendMode, blend);
  EXPECT_EQ(DrawSettings.blendParam, param);
  EXPECT_EQ(DrawSettings.drawMode, mode);
  EXPECT_EQ(DrawSettings.alphaTestMode, alpha);
  EXPECT_EQ(DrawSettings.alphaTestRef, ref);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], target);
  // No user pixel shader or stage-0 texture is left bound after the run.
  EXPECT_EQ(UserShaders.pixelShader, 0);
  EXPECT_EQ(UserShaders.textureStage[0], 0);
  // The depth surface was taken away for the run and given back after it.
  const auto& trace = d3d9fake::Record().trace;
  int unbound = 0, bound = 0;
  for (const std::string& line : trace) {
    // Each trace line that starts with SetDepthStencilSurface is counted as an unbinding if it
    // holds " 0 " and as a binding otherwise.
    if (line.rfind("SetDepthStencilSurface", 0) == 0) (line.find(" 0 ") != std::string::npos ? unbound : bound)++;
  }
  EXPECT_GE(unbound, 1);
  EXPECT_GE(bound, 1);
}

TEST_F(D3D9Filter, BadHandlesAndAWorkGraphThatCannotBeMadeFailThePassWithoutDrawing) {
  const int graph = MakeDrawableGraph(64, 64, 1);
  struct CASE {
    const char* name;
    int source, destination;
  };
  // Three bad handles: -1 as the source, a handle number no graph was given as the source, and -1
  // as the destination.
  for (const CASE& c : {CASE{"no source", -1, graph}, CASE{"a deleted source", 0x7FFF0000, graph},
                        CASE{"no destination", graph, -1}}) {
    SCOPED_TRACE(c.name);
    GRAPHFILTER_INFO info{};
    info.type = FILTER_INVERT;
    info.source = c.source;
    info.destination = c.destination;
    info.sourceX2 = info.sourceY2 = 64;
    info.passCount = 1;
    info.workGraphFlag = 1;
    int current = c.source, destination = 0;
    const int draws = Calls("DrawPrimitiveUP");
    // Both the routing and the drawing refuse the bad handles with -1 before any draw is issued.
    EXPECT_EQ(ImageFilter_D3D9_SetupPassTargets(&info, &current, &destination), -1);
    EXPECT_EQ(ImageFilter_D3D9_RenderRect(&info, 1, nullptr), -1);
    EXPECT_EQ(Calls("DrawPrimitiveUP"), draws);
  }
  // Every texture creation refused: the work graph of a filter in place cannot be made, which is logged with its
  // size, and the run stops.
  const int made = Calls("CreateTexture");
  // Call numbers count from the textures already made, so each of the next eight CreateTexture
  // calls fails with E_OUTOFMEMORY.
  for (int n = made + 1; n <= made + 8; ++n) d3d9fake::FailCall("CreateTexture", n, E_OUTOFMEMORY);
  const int draws = Calls("DrawPrimitiveUP");
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_INVERT), -1);
  EXPECT_TRUE(LogHas("作業用描画可能テクスチャの作成に失敗しました Size:64x64"));
  // The run stopped before drawing anything.
  EXPECT_EQ(Calls("DrawPrimitiveUP"), draws);
}

}  // namespace
