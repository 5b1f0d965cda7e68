// Graph drawing over the software renderer: the at, reversible, about-a-point, rectangle and tiled members, with
// the states that draw nothing.
#include "graph_test_support.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/mask.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/base_image_shape.h"
#include "library/image/image_savers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

class GraphDraw : public GraphWorld {
 protected:
  void SetUp() override {
    GraphWorld::SetUp();
    BASEIMAGE image = QuadrantImage(16, 12);
    graph_ = MakeGraphFromImageDataDefault(&image);
    ReleaseBaseImage(&image);
    ASSERT_GE(graph_, 0);
  }
  int graph_ = -1;
};

TEST_F(GraphDraw, AtPutsTheGraphsTopLeftAtThePoint) {
  EXPECT_EQ(DrawGraphAt(20, 10, graph_, 0), 0);
  EXPECT_EQ(ScreenPixel(20, 10), kRed);
  EXPECT_EQ(ScreenPixel(35, 10), kGreen);
  EXPECT_EQ(ScreenPixel(20, 21), kBlue);
  EXPECT_EQ(ScreenPixel(35, 21), kWhite);
  EXPECT_EQ(ScreenPixel(36, 22), 0u);
  EXPECT_EQ(ScreenPixel(19, 10), 0u);
}

TEST_F(GraphDraw, EmptyDrawAreaDrawsNothingEvenForAnInvalidGraph) {
  SetDrawClipRect(10, 10, 10, 40);
  EXPECT_EQ(DrawGraphAt(0, 0, -1, 0), 0);
  EXPECT_EQ(DrawGraphAt(0, 0, graph_, 0), 0);
  SetDrawClipRect(0, 0, 160, 120);
  EXPECT_EQ(DrawGraphAt(0, 0, -1, 0), -1);
  for (uint32_t p : ScreenPixels()) ASSERT_EQ(p, 0u);
}

TEST_F(GraphDraw, ReversibleWithBothFlagsTurnsTheGraphHalfRound) {
  EXPECT_EQ(DrawGraphReversible(20, 10, graph_, 0, 1, 1), 0);
  EXPECT_EQ(ScreenPixel(20, 10), kWhite);
  EXPECT_EQ(ScreenPixel(35, 10), kBlue);
  EXPECT_EQ(ScreenPixel(20, 21), kGreen);
  EXPECT_EQ(ScreenPixel(35, 21), kRed);
}

// About a point with angle 0 and both scales 1 is the reversible draw of the point minus the graph's point.
TEST_F(GraphDraw, AboutAPointWithoutTurnOrScaleEqualsThePlainDraw) {
  struct Case {
    int reverseX, reverseY;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    SCOPED_TRACE(c.reverseX * 2 + c.reverseY);
    EraseDrawTarget();
    DrawGraphReversible(40 - 5, 30 - 7, graph_, 0, c.reverseX, c.reverseY);
    const std::vector<uint32_t> plain = ScreenPixels();
    EraseDrawTarget();
    EXPECT_EQ(DrawGraphRotatedAboutPoint(40, 30, 5, 7, 1.0, 1.0, 0.0, graph_, 0, c.reverseX, c.reverseY), 0);
    EXPECT_EQ(ScreenPixels(), plain);
    EraseDrawTarget();
    EXPECT_EQ(DrawGraphRotatedAboutPointFast(40, 30, 5, 7, 1.0f, 1.0f, 0.0f, graph_, 0, c.reverseX, c.reverseY), 0);
    EXPECT_EQ(ScreenPixels(), plain);
  }
  EraseDrawTarget();
  DrawGraphRotatedAboutPoint(40, 30, 5, 7, 1.0, 1.0, 0.0, graph_, 0, 0, 0);
  EXPECT_EQ(ScreenPixel(35, 23), kRed);
}

TEST_F(GraphDraw, AboutAPointScaledKeepsThePointInPlace) {
  // Scale 2 about the graph's (8, 6): the bottom-right quadrant begins at the point itself.
  EXPECT_EQ(DrawGraphRotatedAboutPoint(80, 60, 8, 6, 2.0, 2.0, 0.0, graph_, 0, 0, 0), 0);
  EXPECT_EQ(ScreenPixel(80, 60), kWhite);
  EXPECT_EQ(ScreenPixel(79, 59), kRed);
  EXPECT_EQ(ScreenPixel(64, 48), kRed);
  EXPECT_EQ(ScreenPixel(63, 47), 0u);
  EXPECT_EQ(ScreenPixel(95, 71), kWhite);
}

TEST_F(GraphDraw, RotatedHalfRoundAboutTheCentre) {
  EXPECT_EQ(DrawGraphRotatedF(80.0f, 60.0f, 1.0, 3.14159265358979, graph_, 0, 0, 0), 0);
  EXPECT_EQ(ScreenPixel(75, 56), kWhite);
  EXPECT_EQ(ScreenPixel(85, 64), kRed);
}

TEST_F(GraphDraw, RectDrawsOnlyTheSourceRectangleAndKeepsTheArea) {
  SetDrawClipRect(2, 3, 150, 110);
  RECT before{};
  QueryDrawClipRect(&before);
  EXPECT_EQ(DrawGraphRect(50, 40, 8, 0, 8, 6, graph_, 0, 0, 0), 0);
  EXPECT_EQ(ScreenPixel(50, 40), kGreen);
  EXPECT_EQ(ScreenPixel(57, 45), kGreen);
  EXPECT_EQ(ScreenPixel(49, 40), 0u);
  EXPECT_EQ(ScreenPixel(50, 46), 0u);
  EXPECT_EQ(DrawGraphRect(50, 40, 0, 0, 8, 6, -1, 0, 1, 0), -1);
  EXPECT_EQ(DrawGraphRect(50, 40, 0, 0, 0, 6, graph_, 0, 0, 0), -1);
  RECT after{};
  QueryDrawClipRect(&after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  // The float member through a temporary graph gives the same picture.
  const std::vector<uint32_t> byRect = ScreenPixels();
  EraseDrawTarget();
  const int count = GetGraphHandleCount();
  EXPECT_EQ(DrawGraphRectF(50.0f, 40.0f, 8, 0, 8, 6, graph_, 0, 0, 0), 0);
  EXPECT_EQ(ScreenPixels(), byRect);
  EXPECT_EQ(GetGraphHandleCount(), count);
}

TEST_F(GraphDraw, TiledWithNoPositiveScaleDrawsNothing) {
  for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(DrawGraphTiledInRect(0, 0, 160, 120, 0, 0, scale, 0.3, graph_, 0), 0);
    for (uint32_t p : ScreenPixels()) ASSERT_EQ(p, 0u);
  }
  EXPECT_EQ(DrawGraphTiledInRect(0, 0, 160, 120, 0, 0, 1.0, 0.0, -1, 0), -1);
  EXPECT_EQ(DrawGraphTiledInRect(10, 0, 10, 120, 0, 0, 1.0, 0.0, graph_, 0), 0);
  // An offset of one whole graph width gives the same picture as none.
  EXPECT_EQ(DrawGraphTiledInRect(0, 0, 160, 120, 0, 0, 1.0, 0.0, graph_, 0), 0);
  const std::vector<uint32_t> plain = ScreenPixels();
  EraseDrawTarget();
  EXPECT_EQ(DrawGraphTiledInRect(0, 0, 160, 120, 16, 0, 1.0, 0.0, graph_, 0), 0);
  EXPECT_EQ(ScreenPixels(), plain);
}

TEST_F(GraphDraw, ThroughBlendGraphRestoresTheSelectedBlendGraph) {
  const int blend = MakeEmptyGraph(4, 4, 0);
  ASSERT_GE(blend, 0);
  SelectBlendGraph(-1, 0);
  // Too small for the graph: the software path refuses it and nothing is drawn.
  EXPECT_EQ(DrawGraphThroughBlendGraph(0, 0, graph_, 0, blend, 64, 0), 0);
  for (uint32_t p : ScreenPixels()) ASSERT_EQ(p, 0u);
  EXPECT_EQ(DrawSettings.blendGraph, -1);
}

// Masks are requested from the start but not active without a mask screen: the area comes back as it was,
// without a re-application that would store the clamped area as the requested one and drop the 2-D projection.
TEST_F(GraphDraw, RectReappliesTheAreaOnlyUnderAnActiveMask) {
  SetDrawClipRect(-10, -10, 500, 500);
  ASSERT_EQ(IsMaskDrawingRequested(), 1);
  ASSERT_EQ(IsMaskDrawingActive(), 0);
  DrawSettings.transform2DInstalled = 1;
  EXPECT_EQ(DrawGraphRect(50, 40, 8, 0, 8, 6, graph_, 0, 0, 0), 0);
  EXPECT_EQ(DrawSettings.transform2DInstalled, 1);
  EXPECT_EQ(DrawSettings.requestedDrawArea.left, -10);
  EXPECT_EQ(DrawSettings.requestedDrawArea.right, 500);
  EXPECT_EQ(DrawSettings.drawArea.right, 160);
  // Under an active mask the area is set again, closing the masked draw over it.
  ASSERT_EQ(SetupMaskScreen(), 0);
  ASSERT_EQ(IsMaskDrawingActive(), 1);
  EXPECT_EQ(DrawGraphRect(50, 40, 8, 0, 8, 6, graph_, 0, 0, 0), 0);
  EXPECT_EQ(DrawSettings.requestedDrawArea.left, 0);
  EXPECT_EQ(DrawSettings.drawArea.right, 160);
  ReleaseMaskScreen();
}

// A rule graph holds one grey byte per pixel; drawing through it mixes each pixel of the drawn graph into the
// screen by the weight its byte takes in the border and range table: D + (S - D) x W / 256.
TEST_F(GraphDraw, RuleTransitionMixesEachPixelByItsRuleWeight) {
  constexpr int kW = 32, kH = 4;
  BASEIMAGE rule{};
  ASSERT_EQ(AllocXRGB8BaseImage(kW, kH, &rule), 0);
  for (int x = 0; x < kW; ++x) FillBaseImageRect(&rule, x, 0, 1, kH, x * 8 + 3, x * 8 + 3, x * 8 + 3, 255);
  ASSERT_EQ(SaveBaseImageToPng(u"rule.png", &rule, -1), 0);
  ReleaseBaseImage(&rule);
  const int ruleGraph = LoadGraphForBlendDraw("rule.png");
  ASSERT_GE(ruleGraph, 0);
  EXPECT_EQ(GetGraphHandleData(ruleGraph)->softImage.body->formatIndex, MEMIMG_FORMAT_SINGLE8);
  auto solid = [](int r, int g, int b) {
    BASEIMAGE image{};
    EXPECT_EQ(AllocXRGB8BaseImage(kW, kH, &image), 0);
    FillBaseImage(&image, r, g, b, 255);
    const int graph = MakeGraphFromImageDataDefault(&image);
    ReleaseBaseImage(&image);
    return graph;
  };
  const int from = solid(200, 40, 90), to = solid(20, 220, 130);
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  struct Case {
    int border, range;
  };
  for (const Case c : {Case{128, 255}, Case{64, 32}, Case{200, 10}, Case{0, 0}, Case{255, 255}}) {
    SCOPED_TRACE(c.border * 1000 + c.range);
    DrawGraphAt(0, 0, from, 0);
    ASSERT_EQ(SelectBlendGraph(ruleGraph, 1, c.border, c.range), 0);
    DrawGraphAt(0, 0, to, 0);
    SelectBlendGraph(-1, 0);
    const int r = c.range + 1, a = c.border * (65536 / r + 256) / 256;
    for (int x = 0; x < kW; ++x) {
      const int weight = std::clamp((x * 8 + 3) * 256 / r + 256 - a, 0, 255);
      auto mix = [&](int s, int d) { return (d * 256 + (s - d) * weight) / 256; };
      const uint32_t expected = static_cast<uint32_t>(mix(20, 200) << 16 | mix(220, 40) << 8 | mix(130, 90));
      for (int y = 0; y < kH; ++y) ASSERT_EQ(ScreenPixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(GraphDraw, BaseImageThroughATemporaryGraph) {
  BASEIMAGE image = QuadrantImage(4, 4);
  const int count = GetGraphHandleCount();
  EXPECT_EQ(DrawBaseImageViaTempGraph(100, 100, &image), 0);
  ReleaseBaseImage(&image);
  EXPECT_EQ(ScreenPixel(100, 100), kRed);
  EXPECT_EQ(ScreenPixel(103, 103), kWhite);
  EXPECT_EQ(GetGraphHandleCount(), count);
}

}  // namespace
