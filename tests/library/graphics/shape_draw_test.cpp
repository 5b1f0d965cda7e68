// The shape front ends drawing in software onto the screen image: the pixels each shape covers, the blend rule
// applied once per pixel, the early returns, and the erase.
#include "screen_test_support.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/software/soft_draw.h"
#include "library/graphics/on_screen_log/on_screen_log_draw.h"
#include "library/graphics/thickness_spans.h"
#include "library/image/color_code.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlack = 0;

class ShapeDraw : public SoftwareScreenWorld {
 protected:
  void SetUp() override {
    SoftwareScreenWorld::SetUp();
    for (int& c : BackgroundColorRGBA) c = 0;
    StartScreen(160, 120, 32);
  }
  int CountOnRow(int y, uint32_t colour) const {
    int n = 0;
    for (int x = 0; x < width_; ++x) n += ScreenPixel(x, y) == colour;
    return n;
  }
  int CountAll(uint32_t colour) const {
    int n = 0;
    for (int y = 0; y < height_; ++y) n += CountOnRow(y, colour);
    return n;
  }
  // "x" where the row has the colour, "." elsewhere, from x0 to x1 inclusive.
  std::string Row(int y, int x0, int x1, uint32_t colour) const {
    std::string s;
    for (int x = x0; x <= x1; ++x) s += ScreenPixel(x, y) == colour ? 'x' : '.';
    return s;
  }
};

TEST_F(ShapeDraw, ColourCodesArePixelsOfTheScreenDepth) {
  EXPECT_EQ(GetColorCode(255, 0, 0) & 0xFFFFFF, kRed);
  PaintBoxFilled(0, 0, 1, 1, GetColorCode(255, 0, 0));
  EXPECT_EQ(ScreenPixel(0, 0), kRed);
}

TEST_F(ShapeDraw, BoxOutlineBlendsEveryOutlinePixelOnce) {
  // Additive blending shows a pixel drawn twice as twice the colour.
  SelectDrawBlendMode(2, 255);
  PaintBoxOutline(10, 10, 20, 15, GetColorCode(0, 0, 40));
  SelectDrawBlendMode(0, 0);
  for (int y = 8; y < 17; ++y) {
    for (int x = 8; x < 22; ++x) {
      const bool outline = (x >= 10 && x <= 19 && y >= 10 && y <= 14) && (x == 10 || x == 19 || y == 10 || y == 14);
      EXPECT_EQ(ScreenPixel(x, y), outline ? 40u : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(CountAll(40), 26);
  // PaintBox chooses the outline or the filled box.
  PaintBox(30, 30, 34, 33, GetColorCode(255, 0, 0), 1);
  EXPECT_EQ(CountAll(kRed), 12);
}

TEST_F(ShapeDraw, ThickCircleRowsComeFromTheSpans) {
  PaintCircle(80, 60, 10, GetColorCode(255, 0, 0), 1, 4);  // thickness 4: an outline, fill not used
  EXPECT_EQ(Row(60, 66, 94, kRed), "..xxxx" + std::string(17, '.') + "xxxx..");
  EXPECT_EQ(ScreenPixel(80, 60), kBlack);
  // Thickness 3 gives radii 11 and 9, thickness 2 gives 11 and 10.
  EraseDrawTarget();
  PaintCircle(80, 60, 10, GetColorCode(255, 0, 0), 0, 3);
  EXPECT_EQ(Row(60, 68, 92, kRed), ".xxx" + std::string(17, '.') + "xxx.");
  EraseDrawTarget();
  PaintCircle(80, 60, 10, GetColorCode(255, 0, 0), 0, 2);
  EXPECT_EQ(Row(60, 68, 92, kRed), ".xx" + std::string(19, '.') + "xx.");
}

TEST_F(ShapeDraw, ThickOutlinesOfABillionPixelsDrawTheirArcAcrossTheScreen) {
  // The centre a billion pixels left of x = 80: level with it the ring of thickness 5 covers x = 78..82.
  PaintCircle(80 - 1000000000, 60, 1000000000, GetColorCode(255, 0, 0), 0, 5);
  EXPECT_EQ(Row(60, 76, 84, kRed), "..xxxxx..");
  EraseDrawTarget();
  PaintOval(80 - 1000000000, 60, 1000000000, 1000000000, GetColorCode(255, 0, 0), 0, 5);
  EXPECT_EQ(Row(60, 76, 84, kRed), "..xxxxx..");
  // A long thin oval whose arc crosses the screen's top rows.
  EraseDrawTarget();
  PaintOval(80, 1000000, 1000000000, 1000000, GetColorCode(255, 0, 0), 0, 3);
  EXPECT_GT(CountAll(kRed), 0);
}

TEST_F(ShapeDraw, ThicknessesBelowOneStayInsideTheShape) {
  // Thickness 0 or less puts the inner circle outside the outer one: rows that have only an inner edge have no
  // run to draw (their outer fields were never set and would read as x = 0).
  for (int t : {0, -1, -4}) {
    EraseDrawTarget();
    PaintCircle(80, 60, 10, GetColorCode(255, 0, 0), 0, t);
    PaintOval(80, 60, 20, 12, GetColorCode(255, 0, 0), 0, t);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (ScreenPixel(x, y) == kRed) {
          ASSERT_TRUE(x >= 58 && x <= 102 && y >= 46 && y <= 74) << "t " << t << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(ShapeDraw, ThickCircleCrossingTheDrawAreaTopIsDrawnBelowIt) {
  const uint32_t red = GetColorCode(255, 0, 0);
  PaintCircle(80, 60, 20, red, 0, 5);
  std::vector<uint32_t> whole = ScreenPixels();
  EraseDrawTarget();
  SetDrawClipRect(0, 50, 160, 120);
  PaintCircle(80, 60, 20, red, 0, 5);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      EXPECT_EQ(ScreenPixel(x, y), y < 50 ? 0u : whole[size_t(y) * width_ + x]) << x << "," << y;
    }
  }
}

TEST_F(ShapeDraw, ThickShapesFarBeyondSixteenBitsDrawNothing) {
  // With 16-bit span fields a circle at x = 65536 + 60 wrapped onto the screen at x = 60.
  PaintCircle(65536 + 60, 60, 20, GetColorCode(255, 0, 0), 0, 4);
  PaintOval(65536 + 60, 60, 30, 20, GetColorCode(255, 0, 0), 0, 4);
  PaintCircle(-65536 + 60, 60, 20, GetColorCode(255, 0, 0), 0, 4);
  EXPECT_EQ(CountAll(kRed), 0);
  // Just beyond the right edge the inside of the outline is still clipped correctly.
  PaintCircle(170, 60, 20, GetColorCode(255, 0, 0), 0, 4);
  EXPECT_EQ(Row(60, 148, 159, kRed), "xxxx........");
}

TEST_F(ShapeDraw, ThickCircleWithAnEmptyDrawAreaReservesNothing) {
  Graphics_ReleaseWorkBuffers();
  SetDrawClipRect(0, 0, 160, 0);
  EXPECT_EQ(SoftDraw_CircleThick(80, 60, 10, GetColorCode(255, 0, 0), 4), 0);
  EXPECT_EQ(Graphics_GetWorkBufferSize(1), 0);
  // A draw area down to row 120 needs one 10-byte record per row from row 0.
  SetDrawClipRect(0, 100, 160, 120);
  EXPECT_EQ(SoftDraw_CircleThick(80, 60, 10, GetColorCode(255, 0, 0), 4), 0);
  EXPECT_EQ(Graphics_GetWorkBufferSize(1), 120 * THICK_SPAN_RECORD_BYTES);
  EXPECT_EQ(CountAll(kRed), 0);
  // An oval whose inner radius vanishes refuses.
  SetDrawClipRect(0, 0, 160, 120);
  EXPECT_EQ(SoftDraw_OvalThick(80, 60, 3, 20, GetColorCode(255, 0, 0), 8), -1);
  EXPECT_EQ(CountAll(kRed), 0);
}

TEST_F(ShapeDraw, EarlyReturnsAndThinPaths) {
  const uint32_t red = GetColorCode(255, 0, 0);
  struct Case {
    const char* what;
    std::function<int()> draw;
    int pixels;
  } cases[] = {
      {"circle radius 0", [&] { return PaintCircle(50, 50, 0, red, 1, 1); }, 1},
      {"circle radius -1", [&] { return PaintCircle(50, 50, -1, red, 1, 1); }, 0},
      {"thick circle radius -1", [&] { return PaintCircle(50, 50, -1, red, 0, 4); }, 0},
      {"oval radius 0", [&] { return PaintOval(50, 50, 0, 10, red, 1, 1); }, 0},
      {"oval radius -3", [&] { return PaintOval(50, 50, 10, -3, red, 1, 1); }, 0},
      {"line thickness 0", [&] { return PaintLine(10, 10, 20, 10, red, 0); }, 10},
      {"line thickness -5", [&] { return PaintLine(10, 10, 10, 20, red, -5); }, 10},
      {"thick line thickness 1", [&] { return PaintThickLine(10, 10, 20, 10, red, 1); }, 10},
      {"filled triangle", [&] { return PaintTriangle(10, 10, 30, 10, 10, 30, red, 1); }, -1},
      {"triangle outline", [&] { return PaintTriangle(10, 10, 30, 10, 10, 30, red, 0); }, 60},
  };
  for (const Case& c : cases) {
    EraseDrawTarget();
    EXPECT_EQ(c.draw(), 0) << c.what;
    if (c.pixels >= 0) EXPECT_EQ(CountAll(kRed), c.pixels) << c.what;
    else EXPECT_GT(CountAll(kRed), 150) << c.what;
  }
}

TEST_F(ShapeDraw, ThickLines) {
  const uint32_t red = GetColorCode(255, 0, 0);
  // Odd thickness on a vertical line: the box (8, 10)-(13, 50).
  PaintThickLine(10, 10, 10, 50, red, 5);
  EXPECT_EQ(CountAll(kRed), 5 * 40);
  EXPECT_EQ(Row(30, 6, 14, kRed), "..xxxxx..");
  EXPECT_EQ(ScreenPixel(8, 10), kRed);
  EXPECT_EQ(ScreenPixel(12, 49), kRed);
  EXPECT_EQ(ScreenPixel(12, 50), kBlack);
  // Odd thickness on a horizontal line: the box (10, 27)-(50, 30); PaintLine hands thickness above 1 on.
  EraseDrawTarget();
  PaintLine(10, 28, 50, 28, red, 3);
  EXPECT_EQ(CountAll(kRed), 3 * 40);
  EXPECT_EQ(ScreenPixel(10, 27), kRed);
  EXPECT_EQ(ScreenPixel(49, 29), kRed);
  // Even thickness: a quadrangle with corners 2 pixels either side of the line, centred on it; the triangle
  // kernel fills both of its edges, x = 8 and x = 12.
  EraseDrawTarget();
  PaintThickLine(10, 10, 10, 50, red, 4);
  EXPECT_EQ(Row(30, 6, 14, kRed), "..xxxxx..");
  // Equal end points with an even thickness have no direction: nothing.
  EraseDrawTarget();
  EXPECT_EQ(PaintThickLine(40, 40, 40, 40, red, 4), 0);
  EXPECT_EQ(CountAll(kRed), 0);
}

TEST_F(ShapeDraw, SuppressedAndMaskedDrawing) {
  const uint32_t red = GetColorCode(255, 0, 0);
  SetDrawClipRect(10, 10, 10, 50);  // empty: drawing is suppressed
  EXPECT_EQ(PaintBoxFilled(0, 0, 160, 120, red), 0);
  EXPECT_EQ(CountAll(kRed), 0);
  SetDrawClipRect(0, 0, 160, 120);
  // Masked drawing (no mask screen yet) still draws the shape, between the masked draw's begin and end.
  SwitchMaskDrawing(1);
  PaintBoxFilled(0, 0, 4, 4, red);
  SwitchMaskDrawing(0);
  EXPECT_EQ(CountAll(kRed), 16);
}

TEST_F(ShapeDraw, EraseClipsEveryEdgeAndTakesNegativeCornersAsTheWholeTarget) {
  BackgroundColorRGBA[0] = 0, BackgroundColorRGBA[1] = 0, BackgroundColorRGBA[2] = 255;
  PaintBoxFilled(0, 0, 160, 120, GetColorCode(255, 0, 0));
  // Right and bottom far beyond the image: only the image's own corner is cleared.
  const RECT beyond{150, 110, 100000, 100000};
  EXPECT_EQ(EraseDrawTargetRect(&beyond), 0);
  EXPECT_EQ(CountAll(0x0000FF), 10 * 10);
  EXPECT_EQ(ScreenPixel(159, 119), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(149, 119), kRed);
  EXPECT_EQ(ScreenPixel(0, 0), kRed);  // nothing ran on past the row ends
  // A top or left of -1 counts as no rectangle: everything.
  const RECT negative{-1, 5, 6, 6};
  EXPECT_EQ(EraseDrawTargetRect(&negative), 0);
  EXPECT_EQ(CountAll(0x0000FF), 160 * 120);
  // An empty or inverted rectangle clears nothing.
  PaintBoxFilled(0, 0, 160, 120, GetColorCode(255, 0, 0));
  const RECT inverted{50, 50, 40, 60};
  EXPECT_EQ(EraseDrawTargetRect(&inverted), 0);
  EXPECT_EQ(CountAll(kRed), 160 * 120);
}

TEST_F(ShapeDraw, FillGraphRectWithColor) {
  const int graph = MakeEmptyGraph(8, 6, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(FillGraphRectWithColor(graph, 0, 0, 8, 6, 300, -5, 0, 255), 0);  // clamped: red
  EXPECT_EQ(FillGraphRectWithColor(graph, 2, 1, 3, 2, 0, 0, 255, 255), 0);
  EXPECT_EQ(FillGraphRectWithColor(graph, 1, 0, 8, 6, 0, 0, 255, 255), -1);  // one beyond the width
  EXPECT_EQ(FillGraphRectWithColor(graph, 0, -1, 2, 2, 0, 0, 255, 255), -1);
  EXPECT_EQ(FillGraphRectWithColor(-1, 0, 0, 1, 1, 0, 0, 255, 255), -1);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  ASSERT_NE(g, nullptr);
  SoftDraw_Graph(100, 100, g, 0);
  EXPECT_EQ(CountAll(kRed), 48 - 6);
  EXPECT_EQ(CountAll(0x0000FF), 6);
  EXPECT_EQ(ScreenPixel(102, 101), 0x0000FFu);
}

}  // namespace

namespace {

// A device that records its box fills with the blend mode and parameter in force, and the projection installs.
struct RecordingDevice {
  struct Fill {
    RECT rect;
    unsigned color;
    int mode, param;
  };
  static inline std::vector<Fill> fills;
  static inline int projections = 0;
  static int FillBox(int x1, int y1, int x2, int y2, unsigned color) {
    fills.push_back(Fill{RECT{x1, y1, x2, y2}, color, DrawSettings.blendMode, DrawSettings.blendParam});
    return 0;
  }
  static int ApplyProjection() {
    ++projections;
    return 0;
  }
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Without the subtract operation a device draws mode 3 as: invert the rectangle (mode 3 at 255 with white, which
// the device's table turns into 1 - destination), add the shape (mode 5 at the parameter), invert again; the
// 2-D projection is installed first, once.
TEST_F(ShapeDraw, BlendMode3OnADeviceWithoutSubtractIsInvertAddInvert) {
  GRAPHICS_API_BACK_END device{};
  device.name = "recording";
  device.DrawFillBox = RecordingDevice::FillBox;
  device.ApplyProjection = RecordingDevice::ApplyProjection;
  const GRAPHICS_API_BACK_END* kept = GraphicsApiBackEnds[GRAPHICS_API_D3D9];
  const int keptKind = GraphicsApiKind;
  const GRAPHICS_DEVICE_INFO keptCaps = GraphicsDeviceCaps;
  GraphicsApiBackEnds[GRAPHICS_API_D3D9] = &device;
  GraphicsApiKind = GRAPHICS_API_D3D9;
  GraphicsModule.hardwareRenderingActive = 1;
  GraphicsDeviceCaps.blendOperationSupported = 0;
  DrawSettings.transform2DInstalled = 0;
  SetDrawClipRect(0, 0, 100, 100);
  SelectDrawBlendMode(3, 128);
  const unsigned red = GetColorCode(255, 0, 0), white = GetColorCode(255, 255, 255);
  EXPECT_EQ(PaintBoxFilled(90, 10, 120, 30, red), 0);  // clamped to the draw area for the inversions
  const int modeAfter = DrawSettings.blendMode, paramAfter = DrawSettings.blendParam;
  const auto fills = RecordingDevice::fills;
  const int projections = RecordingDevice::projections;
  // With the operation the shape is drawn once in mode 3.
  RecordingDevice::fills.clear();
  GraphicsDeviceCaps.blendOperationSupported = 1;
  EXPECT_EQ(PaintBoxFilled(1, 2, 3, 4, red), 0);
  const auto direct = RecordingDevice::fills;
  GraphicsDeviceCaps = keptCaps;
  GraphicsModule.hardwareRenderingActive = 0;
  GraphicsApiKind = keptKind;
  GraphicsApiBackEnds[GRAPHICS_API_D3D9] = kept;
  SelectDrawBlendMode(0, 255);

  ASSERT_EQ(fills.size(), 3u);
  const RECT clamped{90, 10, 100, 30};
  EXPECT_TRUE(SameRect(fills[0].rect, clamped));
  EXPECT_EQ(fills[0].color, white);
  EXPECT_EQ(fills[0].mode, 3);
  EXPECT_EQ(fills[0].param, 255);
  EXPECT_TRUE(SameRect(fills[1].rect, RECT{90, 10, 120, 30}));
  EXPECT_EQ(fills[1].color, red);
  EXPECT_EQ(fills[1].mode, 5);
  EXPECT_EQ(fills[1].param, 128);
  EXPECT_TRUE(SameRect(fills[2].rect, clamped));
  EXPECT_EQ(fills[2].color, white);
  EXPECT_EQ(fills[2].mode, 3);
  EXPECT_EQ(fills[2].param, 255);
  EXPECT_EQ(modeAfter, 3);
  EXPECT_EQ(paramAfter, 128);
  EXPECT_EQ(projections, 1);
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(direct[0].mode, 3);
  EXPECT_EQ(direct[0].param, 128);
}

}  // namespace
