// The software renderer front's image draws: deformed corners truncated toward zero, the tiled grid centred on
// its rectangle and clipped to it, and the graph quad's corner order.
#include "screen_test_support.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/software/soft_draw.h"
#include "library/image/color_code.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class SoftDraw : public SoftwareScreenWorld {
 protected:
  void SetUp() override {
    SoftwareScreenWorld::SetUp();
    for (int& c : BackgroundColorRGBA) c = 0;
    StartScreen(160, 120, 32);
  }
  // A w x h graph: green with a red left column and a blue top row.
  GRAPH_HANDLE_DATA* MarkedGraph(int w, int h) {
    const int graph = MakeEmptyGraph(w, h, 0);
    EXPECT_GE(graph, 0);
    FillGraphRectWithColor(graph, 0, 0, w, h, 0, 255, 0, 255);
    FillGraphRectWithColor(graph, 0, 0, 1, h, 255, 0, 0, 255);
    FillGraphRectWithColor(graph, 1, 0, w - 1, 1, 0, 0, 255, 255);
    return GetGraphHandleData(graph);
  }
};

TEST_F(SoftDraw, DeformedCornersAreTruncatedTowardZero) {
  GRAPH_HANDLE_DATA* g = MarkedGraph(16, 16);
  ASSERT_NE(g, nullptr);
  SoftDraw_GraphQuad(10, 0, 40, 0, 10, 30, 40, 30, g, 0);
  const std::vector<uint32_t> whole = ScreenPixels();
  EraseDrawTarget();
  SoftDraw_GraphDeformed(10.9f, -0.9f, 40.9f, -0.9f, 10.9f, 30.9f, 40.9f, 30.9f, g, 0);
  EXPECT_EQ(ScreenPixels(), whole);
  // The quad's first corner is the graph's top-left: red column at the left, blue row at the top.
  EXPECT_EQ(ScreenPixel(10, 10), kRed);
  EXPECT_EQ(ScreenPixel(20, 0), kBlue);
  EXPECT_EQ(ScreenPixel(20, 10), kGreen);
}

TEST_F(SoftDraw, TiledGraphIsCentredOnItsRectangleAndClippedToIt) {
  GRAPH_HANDLE_DATA* g = MarkedGraph(32, 32);
  ASSERT_NE(g, nullptr);
  SetDrawClipRect(5, 6, 150, 110);
  // n = 141.42 / 32 + 2 = 6, made 7; the grid starts at 50 - 7 * 32 / 2 = -62 from the rectangle's corner, so
  // tiles begin at x = 30 + 2 + 32k and y = 10 + 2 + 32k.
  EXPECT_EQ(SoftDraw_GraphTiledInRect(30, 10, 130, 110, 0, 0, 1.0, 0.0, g, 0), 0);
  for (int x : {32, 64, 96, 128}) EXPECT_EQ(ScreenPixel(x, 50), kRed) << x;
  for (int x : {31, 33, 63, 129}) EXPECT_EQ(ScreenPixel(x, 50), kGreen) << x;
  for (int y : {12, 44, 76, 108}) EXPECT_EQ(ScreenPixel(50, y), kBlue) << y;
  // Nothing outside the rectangle, and the draw area is back.
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      if (x < 30 || x >= 130 || y < 10 || y >= 110) {
        ASSERT_EQ(ScreenPixel(x, y), 0u) << x << "," << y;
      }
    }
  }
  RECT area;
  QueryDrawClipRect(&area);
  EXPECT_EQ(area.left, 5);
  EXPECT_EQ(area.bottom, 110);
  // A negative scroll keeps its sign: -5 moves the grid 5 pixels right, not 27 left. (The row step, taken from
  // the angle plus 1.5707964, carries a drift of a millionth of a pixel per row across, so a tile that should
  // start at a whole pixel may start one to the left.)
  EraseDrawTarget();
  SoftDraw_GraphTiledInRect(30, 10, 130, 110, -5, 0, 1.0, 0.0, g, 0);
  EXPECT_TRUE(ScreenPixel(36, 50) == kRed || ScreenPixel(37, 50) == kRed);
  EXPECT_EQ(ScreenPixel(32, 50), kGreen);
  EXPECT_EQ(ScreenPixel(27, 50), 0u);
  // Corners in either order are the same rectangle.
  const std::vector<uint32_t> sorted = ScreenPixels();
  EraseDrawTarget();
  SoftDraw_GraphTiledInRect(130, 110, 30, 10, -5, 0, 1.0, 0.0, g, 0);
  EXPECT_EQ(ScreenPixels(), sorted);
}

// A rectangle of four billion pixels each way (a window of a save's size) is tiled where it can be seen, on the
// lattice its centre gives: tiles from -16 + 32k, red left columns at x = 16, 48, ... (or one to the left: the
// row step's drift, see above). Before, its width overflowed and its grid of 125 million tiles each way was
// walked tile by tile.
TEST_F(SoftDraw, TiledRectangleFarBeyondTheScreenTilesWhatCanBeSeen) {
  GRAPH_HANDLE_DATA* g = MarkedGraph(32, 32);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(SoftDraw_GraphTiledInRect(-2000000000, -2000000000, 2000000000, 2000000000, 0, 0, 1.0, 0.0, g, 0), 0);
  for (int x : {16, 48, 80, 144}) {
    EXPECT_TRUE(ScreenPixel(x, 50) == kRed || ScreenPixel(x - 1, 50) == kRed) << x;
    EXPECT_EQ(ScreenPixel(x + 2, 50), kGreen) << x;
    EXPECT_EQ(ScreenPixel(x - 3, 50), kGreen) << x;
  }
  EXPECT_TRUE(ScreenPixel(50, 16) == kBlue || ScreenPixel(50, 15) == kBlue);
  EXPECT_EQ(ScreenPixel(50, 18), kGreen);
}

TEST_F(SoftDraw, TiledGraphWithoutAPositiveScaleDrawsNothing) {
  GRAPH_HANDLE_DATA* g = MarkedGraph(8, 8);
  ASSERT_NE(g, nullptr);
  for (double scale : {0.0, -1.0}) {
    EXPECT_EQ(SoftDraw_GraphTiledInRect(0, 0, 160, 120, 0, 0, scale, 0.3, g, 0), 0);
  }
  EXPECT_EQ(ScreenPixels(), std::vector<uint32_t>(160 * 120, 0));
}

TEST_F(SoftDraw, RotatedTiledGridCoversTheRectangle) {
  GRAPH_HANDLE_DATA* g = MarkedGraph(16, 16);
  ASSERT_NE(g, nullptr);
  SoftDraw_GraphTiledInRect(20, 20, 100, 100, 3, 7, 1.5, 0.5, g, 0);
  int black = 0;
  for (int y = 20; y < 100; ++y) {
    for (int x = 20; x < 100; ++x) black += ScreenPixel(x, y) == 0;
  }
  EXPECT_LT(black, 80 * 80 / 50);  // seams at most
  EXPECT_EQ(ScreenPixel(19, 50), 0u);
  EXPECT_EQ(ScreenPixel(100, 50), 0u);
}

}  // namespace
