// The shapes drawn on Direct3D 9 over the OpenGL shim (Mesa's llvmpipe) against the software renderer, the same
// scene on a 32 x 32 screen: boxes, outlines, lines, circles and ovals cover exactly the software renderer's
// pixels, each channel within 2; a triangle and a line llvmpipe rasterises by its own rule may differ in the edge
// pixels the case's budget says.
#include "../gl_comparison_support.h"
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;

struct SHAPE_CASE {
  const char* name;
  int blendMode, blendParam;
  std::function<void(unsigned colour)> draw;
  int edgeBudget;  // pixels that may differ by more than the channel tolerance
};

class D3D9PrimOnGL : public OnGLWorld<D3D9World, PlatformUseDirect3D9Shim, d3d9fake::Uninstall> {
 protected:
  // The scene of the case on a screen erased to grey, read back as 0x00RRGGBB per pixel.
  std::vector<uint32_t> Render(const SHAPE_CASE& c, bool device) {
    PlatformUseDirect3D9Shim(device);
    if (device) {
      EXPECT_EQ(SetAllowDirect3D11(0), 0);
    }
    if (!StartComparisonScreen(title_, kSize, kSize, device ? GRAPHICS_API_D3D9 : GRAPHICS_API_NONE)) return {};
    if (device) spanStartOffsets_.push_back(D3D9Module.spanStartOffset);
    EraseComparisonScreen();
    SelectDrawBlendMode(c.blendMode, c.blendParam);
    c.draw(GetColorCode(250, 120, 30));
    SelectDrawBlendMode(0, 255);
    return ReadScreenAndEnd(kSize, kSize);
  }
  std::vector<float> spanStartOffsets_;  // what the start-up's pixel-centre probe found, per device run
};

TEST_F(D3D9PrimOnGL, ShapesMatchTheSoftwareRenderer) {
  const SHAPE_CASE cases[] = {
      {"filled box", 0, 255, [](unsigned c) { PaintBoxFilled(3, 4, 20, 13, c); }, 0},
      {"filled box clipped", 0, 255, [](unsigned c) { PaintBoxFilled(-5, 20, 40, 40, c); }, 0},
      {"alpha box", 1, 128, [](unsigned c) { PaintBoxFilled(3, 4, 20, 13, c); }, 0},
      {"added box", 2, 100, [](unsigned c) { PaintBoxFilled(3, 4, 20, 13, c); }, 0},
      {"outline", 0, 255, [](unsigned c) { PaintBoxOutline(10, 10, 20, 20, c); }, 0},
      {"thin outline", 0, 255, [](unsigned c) { PaintBoxOutline(2, 2, 3, 9, c); }, 0},
      {"alpha outline", 1, 128, [](unsigned c) { PaintBoxOutline(4, 5, 28, 27, c); }, 0},
      {"horizontal line", 0, 255, [](unsigned c) { PaintLine(5, 5, 20, 5, c, 1); }, 0},
      // llvmpipe rasterises a line as a thin rectangle, so a line that starts on a pixel centre and runs upwards
      // leaves its first pixel out, where the diamond-exit rule of Direct3D 9 lights it.
      {"vertical line back", 0, 255, [](unsigned c) { PaintLine(7, 25, 7, 3, c, 1); }, 1},
      {"vertical line", 0, 255, [](unsigned c) { PaintLine(9, 3, 9, 25, c, 1); }, 0},
      {"diagonal line", 0, 255, [](unsigned c) { PaintLine(2, 3, 29, 20, c, 1); }, 0},
      {"circle outline", 0, 255, [](unsigned c) { PaintCircle(15, 15, 9, c, 0, 1); }, 0},
      {"oval outline", 0, 255, [](unsigned c) { PaintOval(15, 15, 12, 6, c, 0, 1); }, 0},
      {"tall oval outline", 0, 255, [](unsigned c) { PaintOval(15, 15, 5, 13, c, 0, 1); }, 0},
      {"filled circle", 0, 255, [](unsigned c) { PaintCircle(15, 15, 9, c, 1, 1); }, 0},
      {"thick circle", 0, 255, [](unsigned c) { PaintCircle(15, 15, 10, c, 0, 3); }, 0},
      // Spans wholly left of the clip are skipped, not drawn along its left edge.
      {"thick circle clipped", 0, 255,
       [](unsigned c) {
         SetDrawClipRect(18, 2, 32, 30);
         PaintCircle(8, 15, 10, c, 0, 4);
       },
       0},
      {"thick oval", 0, 255, [](unsigned c) { PaintOval(15, 15, 12, 7, c, 0, 3); }, 0},
      {"filled oval", 0, 255, [](unsigned c) { PaintOval(15, 15, 12, 6, c, 1, 1); }, 0},
      {"filled tall oval", 0, 255, [](unsigned c) { PaintOval(15, 15, 5, 13, c, 1, 1); }, 0},
      // The software renderer also fills the pixels its right edges touch: one more column along them.
      {"filled triangle", 0, 255, [](unsigned c) { PaintTriangle(3, 3, 28, 9, 10, 27, c, 1); }, 33},
  };
  for (const SHAPE_CASE& c : cases) {
    const std::vector<uint32_t> soft = Render(c, false);
    const std::vector<uint32_t> device = Render(c, true);
    ASSERT_EQ(soft.size(), device.size());
    std::string picture;
    const int differing = CompareCell(soft, device, kSize, 0, 0, kSize, &picture);
    EXPECT_LE(differing, c.edgeBudget) << c.name << " software " << std::hex << soft[0] << " " << soft[5 * kSize + 5]
                                       << " device " << device[0] << " " << device[5 * kSize + 5] << std::dec << "\n"
                                       << picture;
  }
  // The start-up's probe settled on one of its offsets, the same at every start.
  ASSERT_FALSE(spanStartOffsets_.empty());
  // llvmpipe fills a span from the first pixel centre inside it: every start's probe, on the grey screen the
  // earlier cases leave as background, finds the offset -0.5.
  for (float o : spanStartOffsets_) EXPECT_EQ(o, -0.5f);
}

// Filled circles and ovals in a row of cells across a screen that is no power of two wide, so that the right
// ends of their spans fall at every kind of distance from the screen's edges: each covers exactly the software
// renderer's pixels. One frame per renderer, read back once.
TEST_F(D3D9PrimOnGL, FilledCirclesAndOvalsMatchTheSoftwareRendererAcrossTheScreen) {
  constexpr int kWide = 200, kHigh = 20, kCell = 20;
  struct SHAPE {
    int radiusX, radiusY;  // equal: a circle
  };
  const SHAPE shapes[] = {{9, 9}, {1, 1}, {4, 4}, {8, 3}, {3, 9}, {7, 7}, {6, 6}, {9, 5}, {2, 8}, {5, 5}};
  const auto render = [&](bool device) {
    PlatformUseDirect3D9Shim(device);
    if (device) {
      EXPECT_EQ(SetAllowDirect3D11(0), 0);
    }
    if (!StartComparisonScreen(title_, kWide, kHigh, device ? GRAPHICS_API_D3D9 : GRAPHICS_API_NONE)) return std::vector<uint32_t>{};
    EraseComparisonScreen();
    for (int cell = 0; cell < kWide / kCell; ++cell) {
      const SHAPE& s = shapes[cell];
      // The centre moves a pixel further right in each cell, so the span ends meet every remainder.
      const int x = cell * kCell + 9 + cell % 2, y = 9;
      if (s.radiusX == s.radiusY) PaintCircle(x, y, s.radiusX, GetColorCode(250, 120, 30), 1, 1);
      else PaintOval(x, y, s.radiusX, s.radiusY, GetColorCode(250, 120, 30), 1, 1);
    }
    return ReadScreenAndEnd(kWide, kHigh);
  };
  const std::vector<uint32_t> soft = render(false);
  const std::vector<uint32_t> device = render(true);
  ASSERT_EQ(soft.size(), device.size());
  ASSERT_EQ(soft.size(), static_cast<size_t>(kWide * kHigh));
  for (int cell = 0; cell < kWide / kCell; ++cell) {
    std::string picture;
    EXPECT_EQ(CompareCell(soft, device, kWide, cell * kCell, 0, kCell, &picture), 0)
        << "cell " << cell << " radii " << shapes[cell].radiusX << ", " << shapes[cell].radiusY << "\n" << picture;
  }
}

// The probe's own circle (radius 10 at (16, 16), filled) covers exactly x 6..26 of its centre row at every offset
// the probe may settle on, so whichever it chooses on llvmpipe the filled shapes match the software renderer.
TEST_F(D3D9PrimOnGL, ProbeCircleSpansItsRowAtEveryOffset) {
  PlatformUseDirect3D9Shim(true);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_TRUE(StartComparisonScreen(title_, kSize, kSize, GRAPHICS_API_D3D9));
  for (int& v : BackgroundColorRGBA) v = 0;
  for (float offset : {-0.5f, -0.1f, 0.0f}) {
    D3D9Module.spanStartOffset = offset;
    EraseDrawTarget();
    PaintCircle(16, 16, 10, GetColorCode(255, 255, 255), 1, 1);
    for (int x = 4; x <= 28; ++x) {
      const bool lit = (ReadDrawTargetPixel(x, 16) & 0xFFFFFF) != 0;
      EXPECT_EQ(lit, x >= 6 && x <= 26) << offset << " x " << x;
    }
  }
  LibraryEnd();
}

}  // namespace
