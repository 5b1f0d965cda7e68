// The shapes drawn on Direct3D 11 over the OpenGL shim (Mesa's llvmpipe) against the software renderer, the same
// scene, each case in a 32 x 32 cell of one screen (two library starts in all): boxes and outlines cover exactly
// the software renderer's pixels, each channel within 2; circles, triangles and diagonal lines may differ in a few
// edge pixels, as many as the case's budget says.
#include "../gl_comparison_support.h"
#include "d3d11_world.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "platform/d3d11/fake/fake_device.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32, kColumns = 8;

struct SHAPE_CASE {
  const char* name;
  int blendMode, blendParam;
  std::function<void(int x, int y, unsigned colour)> draw;  // the cell's top-left at (x, y)
  int edgeBudget;  // pixels that may differ by more than the channel tolerance
};

using D3D11PrimOnGL = OnGLWorld<D3D11World, PlatformUseDirect3D11Shim, d3d11fake::Uninstall>;

// Every case drawn into its own cell, clipped to it, on a screen erased to grey; read back as 0x00RRGGBB per pixel.
std::vector<uint32_t> Render(const std::string& title, const std::vector<SHAPE_CASE>& cases, bool device, int width,
                             int height) {
  PlatformUseDirect3D11Shim(device);
  if (!StartComparisonScreen(title, width, height, device ? GRAPHICS_API_D3D11 : GRAPHICS_API_NONE)) return {};
  EraseComparisonScreen();
  for (size_t i = 0; i < cases.size(); ++i) {
    const int x = static_cast<int>(i) % kColumns * kSize, y = static_cast<int>(i) / kColumns * kSize;
    SetDrawClipRect(x, y, x + kSize, y + kSize);
    SelectDrawBlendMode(cases[i].blendMode, cases[i].blendParam);
    cases[i].draw(x, y, GetColorCode(250, 120, 30));
    SelectDrawBlendMode(0, 255);
  }
  return ReadScreenAndEnd(width, height);
}

TEST_F(D3D11PrimOnGL, ShapesMatchTheSoftwareRenderer) {
  const std::vector<SHAPE_CASE> cases = {
      {"filled box", 0, 255, [](int x, int y, unsigned c) { PaintBoxFilled(x + 3, y + 4, x + 20, y + 13, c); }, 0},
      {"filled box clipped", 0, 255, [](int x, int y, unsigned c) { PaintBoxFilled(x - 5, y + 20, x + 40, y + 40, c); }, 0},
      {"alpha box", 1, 128, [](int x, int y, unsigned c) { PaintBoxFilled(x + 3, y + 4, x + 20, y + 13, c); }, 0},
      {"added box", 2, 100, [](int x, int y, unsigned c) { PaintBoxFilled(x + 3, y + 4, x + 20, y + 13, c); }, 0},
      {"outline", 0, 255, [](int x, int y, unsigned c) { PaintBoxOutline(x + 10, y + 10, x + 20, y + 20, c); }, 0},
      {"thin outline", 0, 255, [](int x, int y, unsigned c) { PaintBoxOutline(x + 2, y + 2, x + 3, y + 9, c); }, 0},
      {"alpha outline", 1, 128, [](int x, int y, unsigned c) { PaintBoxOutline(x + 4, y + 5, x + 28, y + 27, c); }, 0},
      {"horizontal line", 0, 255, [](int x, int y, unsigned c) { PaintLine(x + 5, y + 5, x + 20, y + 5, c, 1); }, 47},
      {"vertical line back", 0, 255, [](int x, int y, unsigned c) { PaintLine(x + 7, y + 25, x + 7, y + 3, c, 1); }, 47},
      {"diagonal line", 0, 255, [](int x, int y, unsigned c) { PaintLine(x + 2, y + 3, x + 29, y + 20, c, 1); }, 6},
      {"circle outline", 0, 255, [](int x, int y, unsigned c) { PaintCircle(x + 15, y + 15, 9, c, 0, 1); }, 0},
      // Ovals take the software renderer's walk: the same pixels.
      {"oval outline", 0, 255, [](int x, int y, unsigned c) { PaintOval(x + 15, y + 15, 12, 6, c, 0, 1); }, 0},
      {"tall oval outline", 0, 255, [](int x, int y, unsigned c) { PaintOval(x + 15, y + 15, 5, 13, c, 0, 1); }, 0},
      {"filled circle", 0, 255, [](int x, int y, unsigned c) { PaintCircle(x + 15, y + 15, 9, c, 1, 1); }, 8},
      {"thick circle", 0, 255, [](int x, int y, unsigned c) { PaintCircle(x + 15, y + 15, 10, c, 0, 3); }, 0},
      {"thick oval", 0, 255, [](int x, int y, unsigned c) { PaintOval(x + 15, y + 15, 12, 7, c, 0, 3); }, 0},
      {"filled oval", 0, 255, [](int x, int y, unsigned c) { PaintOval(x + 15, y + 15, 12, 6, c, 1, 1); }, 0},
      {"filled tall oval", 0, 255, [](int x, int y, unsigned c) { PaintOval(x + 15, y + 15, 5, 13, c, 1, 1); }, 0},
      // The software renderer also fills the pixels its right edges touch: one more column along them.
      {"filled triangle", 0, 255, [](int x, int y, unsigned c) { PaintTriangle(x + 3, y + 3, x + 28, y + 9, x + 10, y + 27, c, 1); }, 47},
  };
  const int rows = (static_cast<int>(cases.size()) + kColumns - 1) / kColumns;
  const int width = kColumns * kSize, height = rows * kSize;
  const std::vector<uint32_t> soft = Render(title_, cases, false, width, height);
  const std::vector<uint32_t> device = Render(title_, cases, true, width, height);
  ASSERT_EQ(soft.size(), device.size());
  ASSERT_EQ(soft.size(), static_cast<size_t>(width) * height);
  for (size_t k = 0; k < cases.size(); ++k) {
    const SHAPE_CASE& c = cases[k];
    const int cx = static_cast<int>(k) % kColumns * kSize, cy = static_cast<int>(k) / kColumns * kSize;
    std::string picture;
    const int differing = CompareCell(soft, device, width, cx, cy, kSize, &picture);
    EXPECT_LE(differing, c.edgeBudget) << c.name << "\n" << picture;
  }
}

}  // namespace
