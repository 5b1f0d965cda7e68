#include "image_gl_table.h"

#include "gl_comparison_support.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

constexpr int kCell = 32, kColumns = 16, kGraph = 16;

struct DRAW_KIND {
  const char* name;
  std::function<void(int x, int y, int graph, int trans, int blendGraph)> draw;
  // Pixels per cell that may differ by more than the channel tolerance, with point and with bilinear filtering;
  // -1: not compared (the software renderer samples the nearest texel only, so only draws that put texels on
  // pixels one for one can match it under bilinear filtering).
  int pointBudget, bilinearBudget;
  // Where the device draws the picture the software renderer draws one pixel right or down: the device's draw is
  // moved by this much, so that equal pictures are compared.
  int deviceShiftX = 0, deviceShiftY = 0;
};

struct GRAPH_KIND {
  const char* name;
  int trans;
};

// The three graphs: opaque, with an alpha channel, with transparent-colour pixels; and the blend rule.
void MakeGraphs(bool device, int graphs[4], int* rule) {
  for (int kind = 0; kind < 4; ++kind) {
    BASEIMAGE image{};
    if (kind == 1) AllocARGB8BaseImage(kGraph, kGraph, &image);
    else AllocXRGB8BaseImage(kGraph, kGraph, &image);
    for (int y = 0; y < kGraph; ++y) {
      for (int x = 0; x < kGraph; ++x) {
        // Blocks of 4 x 4 pixels: where the two renderers sample differently only the block edges show it.
        int r = 40 + x / 4 * 50, g = 30 + y / 4 * 50, b = (x / 4 + y / 4) % 2 ? 220 : 90, a = 255;
        if (kind == 1) a = x < 4 ? 0 : x < 8 ? 128 : x < 12 ? 200 : 255;
        if (kind == 2 && (x / 4 + y / 4) % 3 == 0) r = 255, g = 0, b = 255;  // the transparent colour
        SetBaseImagePixel(&image, x, y, r, g, b, a);
      }
    }
    // The fourth is the opaque one cut into four 8 x 8 texture tiles.
    const int keptSize = GraphCreateSettings.maxTextureSize;
    if (kind == 3) GraphCreateSettings.maxTextureSize = 8;
    graphs[kind] = MakeGraphFromImageDataDefault(&image);
    GraphCreateSettings.maxTextureSize = keptSize;
    if (kind == 3 && device) {
      EXPECT_EQ(GetGraphHandleData(graphs[kind])->drawInfoCount, 4);
    }
    ReleaseBaseImage(&image);
  }
  BASEIMAGE image{};
  AllocXRGB8BaseImage(kGraph, kGraph, &image);
  for (int y = 0; y < kGraph; ++y) {
    for (int x = 0; x < kGraph; ++x) SetBaseImagePixel(&image, x, y, x * 16, x * 16, x * 16, 255);
  }
  // A blend graph is read one byte per pixel: made as a blend image, as the loader for blend draws makes it.
  const int kept = GraphCreateSettings.blendImage;
  GraphCreateSettings.blendImage = 1;
  *rule = MakeGraphFromImageDataDefault(&image);
  GraphCreateSettings.blendImage = kept;
  ReleaseBaseImage(&image);
}

// Every case drawn into its cell on a screen erased to grey, read back as 0x00RRGGBB per pixel.
std::vector<uint32_t> Render(const std::string& title, const IMAGE_GL_BACK_END& backEnd, bool device,
                             const std::vector<int>& modes, const std::vector<DRAW_KIND>& kinds,
                             const GRAPH_KIND* graphKinds, int width, int height) {
  backEnd.useShim(device);
  if (backEnd.direct3D9) {
    EXPECT_EQ(SetAllowDirect3D11(0), 0);
  }
  if (!StartComparisonScreen(title, width, height, device ? backEnd.apiKind : GRAPHICS_API_NONE)) return {};
  int graphs[4], rule = -1;
  MakeGraphs(device, graphs, &rule);
  EraseComparisonScreen();
  int cell = 0;
  for (int mode : modes) {
    for (int g = 0; g < 4; ++g) {
      for (int filter = 0; filter < 2; ++filter) {
        for (const DRAW_KIND& k : kinds) {
          const int x = cell % kColumns * kCell, y = cell / kColumns * kCell;
          ++cell;
          SetDrawClipRect(x, y, x + kCell, y + kCell);
          SetDrawFilterMode(filter);
          SelectDrawBlendMode(mode, mode == 0 ? 255 : 160);
          k.draw(x + (device ? k.deviceShiftX : 0), y + (device ? k.deviceShiftY : 0), graphs[g], graphKinds[g].trans,
                 rule);
          SelectDrawBlendMode(0, 255);
        }
      }
    }
  }
  SetDrawFilterMode(0);
  return ReadScreenAndEnd(width, height);
}

// The per-channel difference a case may show, where the two renderers' own blend rules part (their faults are not
// excused here); -1: not compared, the rules giving other pictures. trans: the graph is drawn with transparency,
// so that the device weighs by the texture's alpha.
int ChannelTolerance(int mode, bool alphaGraph, int trans, bool wipe, bool direct3D9) {
  // Multiplying: the device's blend row multiplies by the texel's colour alone, reads no source alpha and discards
  // no texel, and a ramped rule sets no alpha test; the software renderer multiplies by colour x alpha x blend
  // weight (down to black where they are 0) and skips alpha 0 under transparency.
  if (mode == 4 && (alphaGraph || wipe)) return -1;
  if (wipe && direct3D9) {
    // The fixed-function stages have no multiplied-with-alpha program with a blend texture: the destination stays.
    if (mode == 11) return -1;
    // Without the texture's alpha, the ramp's scaling stage is the one that multiplies by the vertex alpha, so the
    // ramp saturates at full alpha and the blend parameter is lost past it.
    if (mode != 0 && !trans) return -1;
  }
  // Subtracting through a rule: the software renderer weighs by the blend weight over 256 and subtracts green and
  // red on their upper seven bits, one low bit kept for what did not borrow; up to 3 from the device's subtraction.
  if (mode == 3 && wipe) return 3;
  return 2;
}

}  // namespace

void CheckGraphDrawsMatchTheSoftwareRenderer(const std::string& title, const IMAGE_GL_BACK_END& backEnd) {
  const std::vector<int> modes = {0, 1, 2, 3, 4, 10, 11};
  const GRAPH_KIND graphKinds[4] = {{"opaque", 0}, {"alpha channel", 1}, {"transparent colour", 1}, {"four tiles", 0}};
  const std::vector<DRAW_KIND> kinds = {
      {"plain", [](int x, int y, int g, int t, int) { DrawGraphAt(x + 8, y + 8, g, t); }, 0, 0},
      {"clipped", [](int x, int y, int g, int t, int) { DrawGraphAt(x - 6, y + 22, g, t); }, 0, 0},
      {"stretched", [](int x, int y, int g, int t, int) { DrawGraphStretched(x + 4, y + 6, x + 28, y + 26, g, t); }, 0, -1},
      {"mirrored", [](int x, int y, int g, int t, int) { DrawGraphStretched(x + 24, y + 8, x + 8, y + 24, g, t); }, 0, 0},
      {"rotated 30", [](int x, int y, int g, int t, int) {
         DrawGraphRotatedF(static_cast<float>(x + 16), static_cast<float>(y + 16), 1.0, 3.14159265358979 / 6, g, t, 0, 0);
       }, 70, -1},
      // An even-sized graph turned by a quarter or a half turn about a whole pixel: the software renderer puts the
      // source's pixel (width / 2, height / 2) on the centre pixel and maps each destination pixel back through
      // the turn, so its picture lies one pixel right (and, at a half turn, one down) of the device's, whose
      // corners lie on pixel edges half the size away from the centre point.
      {"rotated 90", [](int x, int y, int g, int t, int) {
         DrawGraphRotatedF(static_cast<float>(x + 16), static_cast<float>(y + 16), 1.0, 3.14159265358979 / 2, g, t, 0, 0);
       }, 0, 0, 1, 0},
      {"rotated 180", [](int x, int y, int g, int t, int) {
         DrawGraphRotatedF(static_cast<float>(x + 16), static_cast<float>(y + 16), 1.0, 3.14159265358979, g, t, 0, 0);
       }, 0, 0, 1, 1},
      {"deformed", [](int x, int y, int g, int t, int) {
         DrawGraphDeformedF(static_cast<float>(x + 6), static_cast<float>(y + 4), static_cast<float>(x + 26),
                            static_cast<float>(y + 8), static_cast<float>(x + 28), static_cast<float>(y + 28),
                            static_cast<float>(x + 3), static_cast<float>(y + 24), g, t);
       }, 110, -1},
      {"rule wipe", [](int x, int y, int g, int t, int rule) { DrawGraphThroughBlendGraph(x + 8, y + 8, g, t, rule, 128, 64); }, 16, 16},
  };
  const int cells = static_cast<int>(modes.size()) * 4 * 2 * static_cast<int>(kinds.size());
  const int width = kColumns * kCell, height = (cells + kColumns - 1) / kColumns * kCell;
  const std::vector<uint32_t> soft = Render(title, backEnd, false, modes, kinds, graphKinds, width, height);
  const std::vector<uint32_t> device = Render(title, backEnd, true, modes, kinds, graphKinds, width, height);
  ASSERT_EQ(soft.size(), device.size());
  int cell = 0;
  for (int mode : modes) {
    for (const GRAPH_KIND& g : graphKinds) {
      for (int filter = 0; filter < 2; ++filter) {
        for (const DRAW_KIND& k : kinds) {
          const int cx = cell % kColumns * kCell, cy = cell / kColumns * kCell;
          ++cell;
          const int budget = filter ? k.bilinearBudget : k.pointBudget;
          const bool wipe = std::string(k.name) == "rule wipe";
          const int tolerance = ChannelTolerance(mode, &g == &graphKinds[1], g.trans, wipe, backEnd.direct3D9);
          if (budget < 0 || tolerance < 0) continue;
          std::string picture;
          const int differing = CompareCell(soft, device, width, cx, cy, kCell, &picture, tolerance);
          EXPECT_LE(differing, budget) << "mode " << mode << ", " << g.name << ", filter " << filter << ", "
                                             << k.name << "\n" << picture;
        }
      }
    }
  }
}
