// The shapes drawn on Direct3D 9 over the OpenGL shim (Mesa's llvmpipe) against the software renderer, the same
// scene on a 32 x 32 screen: boxes, outlines, lines, circles and ovals cover exactly the software renderer's
// pixels, each channel within 2; a triangle and a line llvmpipe rasterises by its own rule may differ in the edge
// pixels the case's budget says.
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <cstdlib>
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

class D3D9PrimOnGL : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    d3d9fake::Uninstall();
    std::copy(BackgroundColorRGBA, BackgroundColorRGBA + 4, background_);
  }
  void TearDown() override {
    std::copy(background_, background_ + 4, BackgroundColorRGBA);
    PlatformUseDirect3D9Shim(false);
    D3D9World::TearDown();
  }
  // The scene of the case on a screen erased to grey, read back as 0x00RRGGBB per pixel.
  std::vector<uint32_t> Render(const SHAPE_CASE& c, bool device) {
    PlatformUseDirect3D9Shim(device);
    SetScreenModeParams(kSize, kSize, 32, 60);
    if (device) {
      EXPECT_EQ(SetAllowDirect3D11(0), 0);
    }
    EXPECT_EQ(StartWindowedLibrary(title_), 0);
    EXPECT_EQ(GraphicsApiKind, device ? GRAPHICS_API_D3D9 : GRAPHICS_API_NONE);
    if (device) spanStartOffsets_.push_back(D3D9Module.spanStartOffset);
    SelectDrawBlendMode(0, 255);
    for (int& v : BackgroundColorRGBA) v = 60;
    EraseDrawTarget();
    SelectDrawBlendMode(c.blendMode, c.blendParam);
    c.draw(GetColorCode(250, 120, 30));
    SelectDrawBlendMode(0, 255);
    std::vector<uint32_t> out;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        int r = 0, g = 0, b = 0;
        GetColorComponents(static_cast<uint32_t>(ReadDrawTargetPixel(x, y)), &r, &g, &b);
        out.push_back(static_cast<uint32_t>(r << 16 | g << 8 | b));
      }
    }
    LibraryEnd();
    return out;
  }
  int background_[4] = {};
  std::vector<float> spanStartOffsets_;  // what the start-up's pixel-centre probe found, per device run
};

bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 2) return false;
  }
  return true;
}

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
    int differing = 0;
    std::string picture;
    for (size_t i = 0; i < soft.size(); ++i) {
      const bool same = Near(soft[i], device[i]);
      differing += same ? 0 : 1;
      // '+' only the device drew the pixel, '-' only the software renderer, '!' both, differently.
      const bool softBlank = soft[i] == 0x3C3C3C, deviceBlank = device[i] == 0x3C3C3C;
      picture += same ? (softBlank ? '.' : 'x') : softBlank ? '+' : deviceBlank ? '-' : '!';
      if (i % kSize == kSize - 1) picture += '\n';
    }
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

// The probe's own circle (radius 10 at (16, 16), filled) covers exactly x 6..26 of its centre row at every offset
// the probe may settle on, so whichever it chooses on llvmpipe the filled shapes match the software renderer.
TEST_F(D3D9PrimOnGL, ProbeCircleSpansItsRowAtEveryOffset) {
  PlatformUseDirect3D9Shim(true);
  SetScreenModeParams(kSize, kSize, 32, 60);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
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
