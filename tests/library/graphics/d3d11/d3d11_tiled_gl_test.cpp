// A graph tiled over a rectangle on Direct3D 11 over the OpenGL shim (Mesa's llvmpipe): a rectangle far larger
// than the screen (a window of a save's size) draws only the tiles that can be seen, where the whole grid of
// tiles puts them, so the screen shows exactly what a rectangle of the same centre that just covers it shows.
#include "d3d11_world.h"
#include "../gl_comparison_support.h"

#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <climits>

namespace {

using D3D11TiledOnGL = OnGLWorld<D3D11World, PlatformUseDirect3D11Shim, d3d11fake::Uninstall>;

constexpr int kWidth = 64, kHeight = 48;

// A 12 x 10 graph whose every pixel differs from its neighbours, so that a tile out of place by a pixel shows.
int MakeTile() {
  BASEIMAGE image{};
  if (AllocXRGB8BaseImage(12, 10, &image) != 0) return -1;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) SetBaseImagePixel(&image, x, y, 20 * x, 25 * y, 255 - 10 * (x + y), 255);
  }
  const int graph = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);
  return graph;
}

std::vector<uint32_t> DrawTiled(int graph, int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale,
                                double angle) {
  EraseComparisonScreen();
  EXPECT_EQ(DrawGraphTiledInRect(x1, y1, x2, y2, offsetX, offsetY, scale, angle, graph, 0), 0);
  return ReadScreen(kWidth, kHeight);
}

TEST_F(D3D11TiledOnGL, AFarLargerRectangleShowsWhatOneJustCoveringTheScreenShows) {
  PlatformUseDirect3D11Shim(true);
  ASSERT_TRUE(StartComparisonScreen(title_, kWidth, kHeight, GRAPHICS_API_D3D11));
  const int graph = MakeTile();
  ASSERT_GE(graph, 0);
  struct Case {
    int offsetX, offsetY;
    double scale, angle;
  };
  // Centred on (32, 24): a 100 x 100 rectangle draws its whole grid; one of 8,000,000 a side (a grid of about a
  // million tiles each way) only the part the screen shows.
  constexpr int kNear = 50, kFar = 4'000'000;
  for (const Case c : {Case{0, 0, 1.0, 0.0}, Case{5, -3, 1.0, 0.0}, Case{7, 2, 1.5, 0.0}, Case{3, 4, 1.0, 0.4},
                       Case{-2, 9, 0.75, 2.5}}) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offsetX << ", " << c.offsetY << " scale " << c.scale
                                    << " angle " << c.angle);
    const std::vector<uint32_t> near =
        DrawTiled(graph, 32 - kNear, 24 - kNear, 32 + kNear, 24 + kNear, c.offsetX, c.offsetY, c.scale, c.angle);
    const int drawsBefore = D3D11FrameDrawCalls;
    const std::vector<uint32_t> far =
        DrawTiled(graph, 32 - kFar, 24 - kFar, 32 + kFar, 24 + kFar, c.offsetX, c.offsetY, c.scale, c.angle);
    // Each tile a quad of the batch, the seen ones alone: one draw.
    EXPECT_LE(D3D11FrameDrawCalls - drawsBefore, 3);
    int differing = 0, blank = 0;
    for (size_t i = 0; i < near.size(); ++i) {
      differing += near[i] != far[i] ? 1 : 0;
      blank += near[i] == kComparisonBlank ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(blank, 0);
  }
  // A rectangle over the whole int range, turned: the screen is covered by tiles, none left out.
  const std::vector<uint32_t> whole = DrawTiled(graph, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 3, 1, 1.0, 0.3);
  int blank = 0;
  for (uint32_t p : whole) blank += p == kComparisonBlank ? 1 : 0;
  EXPECT_EQ(blank, 0);
  LibraryEnd();
}

}  // namespace
