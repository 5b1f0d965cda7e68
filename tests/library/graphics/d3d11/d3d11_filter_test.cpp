// The image filters' pass routing on the recording Direct3D 11 fake: where each pass writes (the destination, or
// a work graph by size and slot), the assembly of a tiled source, the final copy, the constants a body leaves
// in FilterConstants, and the log of an entry the filter archive does not hold.
#include "d3d11_world.h"
#include "../filter_run_info.h"

#include "library/core/handle.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_filter.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/file/archive_reader.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/shader_handle.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class D3D11Filter : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
    ASSERT_EQ(GraphicsShadersAvailable, 1);
  }
  // The passes of a run as ImageFilter_Run drives them, without the kernels: each pass's destination, the
  // source the first pass reads, and whether the final copy copied anything.
  struct ROUTE {
    std::vector<int> destinations;
    int firstSource = 0;
    bool copied = false;
  };
  ROUTE Route(int source, int destination, int type, int w, int h) {
    GRAPHFILTER_INFO info = DeviceFilterInfo(source, destination, type, w, h);
    ROUTE r;
    EXPECT_EQ(ImageFilter_D3D11_PlanPasses(&info, nullptr), 0);
    int current = source, passDestination = destination;
    for (int p = 0; p < info.passCount; ++p) {
      info.source = source;
      info.destination = destination;
      info.pass = p;
      EXPECT_EQ(ImageFilter_D3D11_RoutePass(&info, &current, &passDestination), 0);
      if (p == 0) r.firstSource = current;
      r.destinations.push_back(passDestination);
      current = passDestination;
    }
    info.source = source;
    info.destination = destination;
    const int before = d3d11fake::Record().counts.count("Draw") ? d3d11fake::Record().counts.at("Draw") : 0;
    const int copiesBefore = Copies();
    ImageFilter_D3D11_FinalCopy(&info, passDestination, 0);
    const int after = d3d11fake::Record().counts.count("Draw") ? d3d11fake::Record().counts.at("Draw") : 0;
    r.copied = after != before || Copies() != copiesBefore;
    return r;
  }
  static int Copies() {
    int n = 0;
    for (const auto& [name, count] : d3d11fake::Record().counts) {
      if (name.find("Copy") != std::string::npos) n += count;
    }
    return n;
  }
  static int WorkGraph(int floatFlag, int e, int f, int slot) {
    return D3D11FilterWorkGraphs[((floatFlag * 18 + e) * 18 + f) * 2 + slot];
  }
  static const float* Constants() { return reinterpret_cast<const float*>(D3D11Buffers.library[D3D11_CONSTANTS_FILTER]->SystemCopy); }
};

TEST_F(D3D11Filter, PassesGoWhereTheRoutingTableSays) {
  const int graph = MakeDrawableGraph(300, 200, 1), other = MakeDrawableGraph(300, 200, 1);
  ASSERT_GE(graph, 0);
  ASSERT_GE(other, 0);
  {
    SCOPED_TRACE("a blur into the back screen: pass 0 into a 512 x 256 work graph in slot 0, pass 1 the screen");
    const ROUTE r = Route(graph, -2, FILTER_GAUSS, 300, 200);
    ASSERT_EQ(r.destinations.size(), 2u);
    EXPECT_EQ(r.destinations[0], WorkGraph(0, 9, 8, 0));
    int w = 0, h = 0;
    QueryGraphSize(r.destinations[0], &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(r.destinations[1], -2);
    EXPECT_FALSE(r.copied);
  }
  {
    SCOPED_TRACE("a filter in place draws into slot 1 and copies back");
    const ROUTE r = Route(graph, graph, FILTER_INVERT, 300, 200);
    ASSERT_EQ(r.destinations.size(), 1u);
    EXPECT_EQ(r.destinations[0], WorkGraph(0, 9, 8, 1));
    EXPECT_TRUE(r.copied);
  }
  {
    SCOPED_TRACE("the ambient occlusion: destination, slot 0, destination");
    const ROUTE r = Route(graph, other, FILTER_SSAO, 300, 200);
    ASSERT_EQ(r.destinations.size(), 3u);
    EXPECT_EQ(r.destinations[0], other);
    EXPECT_EQ(r.destinations[1], WorkGraph(0, 9, 8, 0));
    EXPECT_EQ(r.destinations[2], other);
    EXPECT_FALSE(r.copied);
  }
}

TEST_F(D3D11Filter, ASourceOfTwoTilesIsAssembledIntoAWorkGraphFirst) {
  const int saved = GraphCreateSettings.maxTextureSize;
  GraphCreateSettings.maxTextureSize = 256;
  const int tiled = MakeEmptyGraph(300, 128, 0);
  GraphCreateSettings.maxTextureSize = saved;
  const int destination = MakeDrawableGraph(300, 128, 1);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(tiled);
  ASSERT_NE(g, nullptr);
  ASSERT_GE(g->drawInfoCount, 2);
  const int tiles = g->drawInfoCount;
  const int drawsBefore = d3d11fake::Record().counts.count("Draw") ? d3d11fake::Record().counts.at("Draw") : 0;
  const ROUTE r = Route(tiled, destination, FILTER_INVERT, 300, 128);
  ASSERT_EQ(r.destinations.size(), 1u);
  EXPECT_EQ(r.destinations[0], destination);
  EXPECT_EQ(r.firstSource, WorkGraph(0, 9, 7, 0));
  // One draw per tile into the work graph, none for the final copy.
  EXPECT_EQ(d3d11fake::Record().counts.at("Draw") - drawsBefore, tiles);
  EXPECT_FALSE(r.copied);
}

// The failure reaches the caller: a run that drew nothing must not pass for one that did.
TEST_F(D3D11Filter, AnEntryTheArchiveLacksIsLoggedOncePerRunAndTheRunFails) {
  const int graph = MakeDrawableGraph(64, 64, 1);
  const std::string line = "フィルター用シェーダーの作成に失敗しました Bicubic.pso";
  // The archive carries every entry: an archive that lacks them is one that is not open.
  Archive_CloseAndClear(&D3D11FilterArchive);
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_BICUBIC_SCALE, {32, 32}), -1);
  EXPECT_EQ(CountLines(line), 1);
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_BICUBIC_SCALE, {32, 32}), -1);
  EXPECT_EQ(CountLines(line), 2);
  EXPECT_LT(ImageFilterShaderHandles[IMAGE_FILTER_SLOT_BICUBIC], 0);
  // The body itself reports the failure.
  GRAPHFILTER_INFO info{};
  info.source = info.destination = graph;
  info.sourceX2 = info.sourceY2 = 64;
  EXPECT_EQ(ImageFilter_D3D11_BicubicScale(&info, 32, 32), -1);
  Archive_Clear(&D3D11FilterArchive);
  ASSERT_EQ(Archive_OpenFromMemory(&D3D11FilterArchive, D3D11ShaderCode.FilterBlock, D3D11ShaderCode.FilterSize, 0,
                                   0, nullptr, u""),
            0);
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_BICUBIC_SCALE, {32, 32}), 0);
  EXPECT_EQ(CountLines(line), 3);
  EXPECT_GE(ImageFilterShaderHandles[IMAGE_FILTER_SLOT_BICUBIC], 0);
}

// A channel selection whose shader cannot be made says so and reports the failure; with its shader it draws.
TEST_F(D3D11Filter, AChannelSelectionWithoutItsShaderIsLoggedAndFails) {
  const int source = MakeDrawableGraph(16, 16, 1), blend = MakeDrawableGraph(16, 16, 1);
  const int destination = MakeDrawableGraph(16, 16, 1);
  GRAPHFILTER_INFO info = DeviceFilterInfo(source, destination, 1, 16, 16);
  info.blendFlag = 1;
  info.blendGraph = blend;
  const int draws = d3d11fake::Record().counts.count("Draw") ? d3d11fake::Record().counts.at("Draw") : 0;
  ASSERT_EQ(D3D11ShaderCode.ChannelMixPresent, 1);
  D3D11ShaderCode.ChannelMixPresent = 0;
  EXPECT_EQ(ImageFilter_D3D11_BlendSelectChannels(&info, 2, 1, 0, 3, 0), -1);
  EXPECT_EQ(CountLines("RGBAMixS フィルター用シェーダーの作成に失敗しました"), 1);
  D3D11ShaderCode.ChannelMixPresent = 1;
  // The exchanged form restores the graphs whatever happens.
  EXPECT_EQ(ImageFilter_D3D11_BlendSelectChannels(&info, 6, 5, 4, 7, 0), 0);
  EXPECT_EQ(info.source, source);
  EXPECT_EQ(info.blendGraph, blend);
  EXPECT_EQ(d3d11fake::Record().counts.at("Draw") - draws, 1);
}

TEST_F(D3D11Filter, ABlurOfFourWeightsLeavesTheOtherWeightRegistersZero) {
  const int graph = MakeDrawableGraph(64, 64, 1);
  float* c = reinterpret_cast<float*>(D3D11Buffers.library[D3D11_CONSTANTS_FILTER]->SystemCopy);
  for (int i = 0; i < 16; ++i) c[i] = 7.0f;
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_GAUSS, {8, 300}), 0);
  const float* k = Constants();
  float sum = k[0];
  for (int i = 1; i < 4; ++i) sum += 2.0f * k[i];
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(k[i], 0.0f) << "weight register float " << i;
  // Pass 1 (vertical) left its offsets: (0, o / 64) for o = 0, 1.5, 3.5, ...
  EXPECT_EQ(k[16 + 2], 0.0f);
  EXPECT_FLOAT_EQ(k[16 + 3], 1.5f / 64.0f);
}

TEST_F(D3D11Filter, LevelsWithAnEmptyInputRangeSendFiniteConstants) {
  const int graph = MakeDrawableGraph(16, 16, 1);
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_LEVEL, {100, 100, 100, 0, 255}), 0);
  const float* k = Constants();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(k[i])) << i;
  EXPECT_FLOAT_EQ(k[1], 255.0f);
  EXPECT_FLOAT_EQ(k[0], 100.0f / 255.0f);
}

// The blur passes a run drives through the Direct3D 11 bodies, seen through a back end that forwards to them.
struct BLUR_PASS {
  int pass, source, destination, size;
  float strength;
};
std::vector<BLUR_PASS> BlurPasses;
int FinalCopyDraws = 0, FinalCopyCopies = 0;

int CountOf(const char* method) {
  const auto& counts = d3d11fake::Record().counts;
  return counts.count(method) ? counts.at(method) : 0;
}
int CopyCalls() { return CountOf("CopyResource") + CountOf("CopySubresourceRegion"); }

int RecordingGaussBlur(GRAPHFILTER_INFO* info, int size, float strength, const float* weights) {
  BlurPasses.push_back({info->pass, info->source, info->destination, size, strength});
  return Direct3D11FilterBackEnd.GaussBlur(info, size, strength, weights);
}
int RecordingFinalCopy(GRAPHFILTER_INFO* info, int lastDestination, int kernelResult) {
  const int draws = CountOf("Draw"), copies = CopyCalls();
  const int result = Direct3D11FilterBackEnd.FinalCopy(info, lastDestination, kernelResult);
  FinalCopyDraws += CountOf("Draw") - draws;
  FinalCopyCopies += CopyCalls() - copies;
  return result;
}

// The end of a shadow map's drawing blurs it onto itself: the horizontal pass reads the shadow map into a work
// graph of its texture size and float flag, the vertical pass writes the shadow map, and nothing is copied after,
// for both formats of the shadow map.
TEST_F(D3D11Filter, EndingAShadowMapsDrawingBlursItThroughAWorkGraphAndBack) {
  static IMAGE_FILTER_BACK_END recording = Direct3D11FilterBackEnd;
  recording.GaussBlur = RecordingGaussBlur;
  recording.FinalCopy = RecordingFinalCopy;
  struct RESTORE {
    ~RESTORE() { ImageFilterBackEnds[GRAPHICS_API_D3D11] = &Direct3D11FilterBackEnd; }
  } restore;
  ImageFilterBackEnds[GRAPHICS_API_D3D11] = &recording;
  const int target = MakeDrawableGraph(40, 30, 1);
  ASSERT_EQ(SelectDrawTarget(target), 0);
  for (const int floatFormat : {0, 1}) {
    SCOPED_TRACE(floatFormat ? "float shadow map" : "integer shadow map");
    const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
    ASSERT_GT(map, 0);
    SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(map);
    s->width = 64;
    s->height = 32;
    s->floatFormat = floatFormat;
    ASSERT_EQ(Graphics_D3D11_ShadowMap_Create(s, 0), 0);
    BlurPasses.clear();
    FinalCopyDraws = FinalCopyCopies = 0;

    ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
    const int copies = CopyCalls();
    ASSERT_EQ(Graphics_EndShadowMapDrawing(), 0);

    const int work = WorkGraph(floatFormat, 6, 5, 0);
    ASSERT_GT(work, 0) << "a 64 x 32 work graph in slot 0 of the shadow map's float flag";
    int w = 0, h = 0;
    QueryGraphSize(work, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    ASSERT_EQ(BlurPasses.size(), 2u);
    EXPECT_EQ(BlurPasses[0].pass, 0);
    EXPECT_EQ(BlurPasses[0].source, map);
    EXPECT_EQ(BlurPasses[0].destination, work);
    EXPECT_EQ(BlurPasses[1].pass, 1);
    EXPECT_EQ(BlurPasses[1].source, work);
    EXPECT_EQ(BlurPasses[1].destination, map);
    for (const BLUR_PASS& p : BlurPasses) {
      EXPECT_EQ(p.size, 8);
      EXPECT_FLOAT_EQ(p.strength, 1.0f);
    }
    EXPECT_EQ(FinalCopyDraws, 0);
    EXPECT_EQ(FinalCopyCopies, 0);
    EXPECT_EQ(CopyCalls(), copies);
    // The weights of unit strength: exp(-j*j/2), scaled so that the first and twice the others make 1.
    float e[4], sum = 0.0f;
    for (int j = 0; j < 4; ++j) {
      e[j] = std::exp(-0.5f * static_cast<float>(j * j));
      sum += j ? 2.0f * e[j] : e[j];
    }
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(Constants()[j], e[j] / sum, 1e-6f) << "weight " << j;
    EXPECT_EQ(GetDrawTargetHandle(), target);
    EXPECT_EQ(DrawSettings.shadowMapDrawing, 0);

    // A shadow map deleted while it is drawn into ends its drawing without a blur.
    BlurPasses.clear();
    ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
    EXPECT_EQ(HandleDelete(map), 0);
    EXPECT_TRUE(BlurPasses.empty());
    EXPECT_EQ(GetDrawTargetHandle(), target);
  }
}

TEST(D3D11SsaoKernel, SixtyFourSamplesInTheUpperHemisphereCrowdTowardsTheCentre) {
  for (int i = 0; i < 64; ++i) {
    const float* v = D3D11SsaoKernel[i];
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_NEAR(length, 0.1f + 0.9f * (i / 64.0f) * (i / 64.0f), 2e-4f) << i;
    EXPECT_GE(v[2], 0.0f) << i;
    EXPECT_EQ(v[3], 1.0f) << i;
  }
  EXPECT_FLOAT_EQ(D3D11SsaoKernel[0][0], -0.079099f);
  EXPECT_FLOAT_EQ(D3D11SsaoKernel[32][1], 0.324601f);
  EXPECT_FLOAT_EQ(D3D11SsaoKernel[63][2], 0.192770f);
}

}  // namespace
