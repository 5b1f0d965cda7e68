// Graphs drawn on Direct3D 9 over the OpenGL shim (Mesa's llvmpipe) against the software renderer: the same draw on
// a 32 x 32 screen erased to grey, for each blend mode, graph kind, filter and draw kind. Every pixel is within 2
// per channel of the software renderer's, except as many edge pixels as the case's budget says.
#include "d3d9_world.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"
#include "platform/include/platform_modules.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kScreen = 32;
constexpr int kGraph = 8;
constexpr uint32_t kGrey = 0x3C3C3C;

// The graph kinds: opaque, with an alpha channel drawn transparent, and keyed by the transparent colour (black).
enum GRAPH_KIND { OPAQUE, ALPHA, KEYED };

struct DRAW_KIND {
  const char* name;
  std::function<void(int graph, int trans)> draw;
  bool bilinear;   // texels land on pixels one for one, so the bilinear filter changes nothing
  int edgeBudget;  // pixels that may differ by more than the channel tolerance
  int pixelsPerTexel;
};

struct IMAGE_CASE {
  std::string name;
  int blendMode;
  GRAPH_KIND kind;
  int filter;
  const DRAW_KIND* draw;
};

// A graph of kGraph x kGraph texels: a colour ramp, its alpha falling to the right (ALPHA), with black texels on
// the diagonal (KEYED).
int MakeGraph(GRAPH_KIND kind) {
  BASEIMAGE image{};
  if (kind == ALPHA) {
    EXPECT_EQ(AllocARGB8BaseImage(kGraph, kGraph, &image), 0);
  } else {
    EXPECT_EQ(AllocXRGB8BaseImage(kGraph, kGraph, &image), 0);
  }
  for (int y = 0; y < kGraph; ++y) {
    for (int x = 0; x < kGraph; ++x) {
      const bool key = kind == KEYED && x == y;
      const int alpha = kind == ALPHA ? 255 - x * 32 : 255;
      SetBaseImagePixel(&image, x, y, key ? 0 : 40 + x * 25, key ? 0 : 220 - y * 20, key ? 0 : 90 + (x ^ y) * 15,
                        alpha);
    }
  }
  const int graph = MakeGraphFromImageData(&image, nullptr, 1, 0);
  ReleaseBaseImage(&image);
  EXPECT_GE(graph, 0);
  return graph;
}

class D3D9ImageOnGL : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    d3d9fake::Uninstall();
  }
  void TearDown() override {
    PlatformUseDirect3D9Shim(false);
    D3D9World::TearDown();
  }
  // Every case drawn on one library run (the device's or the software renderer's), each read back as 0x00RRGGBB.
  std::vector<std::vector<uint32_t>> Render(const std::vector<IMAGE_CASE>& cases, bool device) {
    PlatformUseDirect3D9Shim(device);
    EXPECT_EQ(SetAllowDirect3D11(0), 0);
    SetScreenModeParams(kScreen, kScreen, 32, 60);
    EXPECT_EQ(StartWindowedLibrary(title_), 0);
    EXPECT_EQ(GraphicsApiKind, device ? GRAPHICS_API_D3D9 : GRAPHICS_API_NONE);
    const int graphs[3] = {MakeGraph(OPAQUE), MakeGraph(ALPHA), MakeGraph(KEYED)};
    BASEIMAGE shot{};
    EXPECT_EQ(AllocXRGB8BaseImage(kScreen, kScreen, &shot), 0);
    std::vector<std::vector<uint32_t>> out;
    for (const IMAGE_CASE& c : cases) {
      SelectDrawBlendMode(0, 255);
      SetDrawFilterMode(0);
      for (int& v : BackgroundColorRGBA) v = 60;
      EraseDrawTarget();
      SelectDrawBlendMode(c.blendMode, c.blendMode == 0 ? 255 : 160);
      SetDrawFilterMode(c.filter);
      c.draw->draw(graphs[c.kind], c.kind == OPAQUE ? 0 : 1);
      SelectDrawBlendMode(0, 255);
      EXPECT_EQ(CopyDrawTargetToImage(0, 0, kScreen, kScreen, &shot), 0);
      std::vector<uint32_t> pixels;
      for (int y = 0; y < kScreen; ++y) {
        for (int x = 0; x < kScreen; ++x) {
          int r = 0, g = 0, b = 0, a = 0;
          GetBaseImagePixel(&shot, x, y, &r, &g, &b, &a);
          pixels.push_back(static_cast<uint32_t>(r << 16 | g << 8 | b));
        }
      }
      out.push_back(pixels);
    }
    ReleaseBaseImage(&shot);
    LibraryEnd();
    return out;
  }
  int background_[4] = {};
};

// Where the two renderers' blend arithmetic differs, a budget per blend mode and graph kind on top of the draw's:
// the device's subtract with a texture alpha rounds up to 3 away from the software renderer's on the translucent
// texels; its multiply takes no texture alpha, so translucent texels multiply fully and keyed texels multiply the
// screen to black where the software renderer leaves them out.
int BlendBudget(int mode, GRAPH_KIND kind) {
  if (mode == 3 && kind == ALPHA) return 24;
  if (mode == 4 && kind == ALPHA) return 64;
  if (mode == 4 && kind == KEYED) return 32;
  return 0;
}

bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 2) return false;
  }
  return true;
}

const DRAW_KIND kDrawKinds[] = {
    {"at", [](int g, int t) { DrawGraphAt(5, 6, g, t); }, true, 0, 1},
    {"at float", [](int g, int t) { DrawGraphAtF(9.0f, 3.0f, g, t); }, true, 0, 1},
    {"clipped", [](int g, int t) { DrawGraphAt(-3, 27, g, t); }, true, 0, 1},
    {"stretched", [](int g, int t) { DrawGraphStretched(4, 4, 20, 20, g, t); }, false, 0, 4},
    {"mirrored", [](int g, int t) { DrawGraphStretched(20, 4, 12, 12, g, t); }, true, 0, 1},
    {"rotated 0", [](int g, int t) { DrawGraphRotatedF(16.0f, 16.0f, 1.0, 0.0, g, t, 0, 0); }, true, 0, 1},
};

TEST_F(D3D9ImageOnGL, GraphsMatchTheSoftwareRenderer) {
  std::vector<IMAGE_CASE> cases;
  for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
    for (GRAPH_KIND kind : {OPAQUE, ALPHA, KEYED}) {
      for (int filter : {0, 1}) {
        for (const DRAW_KIND& d : kDrawKinds) {
          if (filter == 1 && !d.bilinear) continue;
          const char* kindName = kind == OPAQUE ? "opaque" : kind == ALPHA ? "alpha" : "keyed";
          cases.push_back(IMAGE_CASE{std::string(d.name) + ", mode " + std::to_string(mode) + ", " + kindName +
                                         (filter ? ", bilinear" : ", nearest"),
                                     mode, kind, filter, &d});
        }
      }
    }
  }
  const auto soft = Render(cases, false);
  const auto device = Render(cases, true);
  ASSERT_EQ(soft.size(), cases.size());
  ASSERT_EQ(device.size(), cases.size());
  for (size_t n = 0; n < cases.size(); ++n) {
    int differing = 0;
    std::string picture;
    for (size_t i = 0; i < soft[n].size(); ++i) {
      const bool same = Near(soft[n][i], device[n][i]);
      differing += same ? 0 : 1;
      // '+' only the device drew the pixel, '-' only the software renderer, '!' both, differently.
      const bool softBlank = soft[n][i] == kGrey, deviceBlank = device[n][i] == kGrey;
      picture += same ? (softBlank ? '.' : 'x') : softBlank ? '+' : deviceBlank ? '-' : '!';
      if (i % kScreen == kScreen - 1) picture += '\n';
    }
    EXPECT_LE(differing, cases[n].draw->edgeBudget + BlendBudget(cases[n].blendMode, cases[n].kind) * cases[n].draw->pixelsPerTexel)
        << cases[n].name << std::hex << " software " << soft[n][6 * kScreen + 6] << " device "
        << device[n][6 * kScreen + 6] << std::dec << "\n"
        << picture;
  }
}

}  // namespace
