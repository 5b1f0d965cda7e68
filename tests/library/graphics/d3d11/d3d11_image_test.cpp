// The vertices the Direct3D 11 image draws write, on the recording fake: positions and texture coordinates of
// plain, clipped, stretched, mirrored, deformed and rotated draws, blend-graph coordinates, multi-tile graphs, the
// grid of deformed quads, the filled quad, quad lists and screen vertex lists, and the compressed-format check.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_compressed_format.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_image.h"
#include "library/graphics/d3d11/d3d11_prim.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/base_image_shape.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct P {
  float x, y, u, v;
};

class D3D11Image : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1);
    SetDrawFilterMode(0);
    Graphics_FlushPendingVertices();
  }
  // A graph of the size, in texture tiles of at most tileSize (0: as large as the device takes).
  static GRAPH_HANDLE_DATA* Graph(int width, int height, int tileSize = 0) {
    BASEIMAGE image{};
    EXPECT_EQ(AllocXRGB8BaseImage(width, height, &image), 0);
    FillBaseImage(&image, 200, 100, 50, 255);
    const int kept = GraphCreateSettings.maxTextureSize;
    GraphCreateSettings.maxTextureSize = tileSize;
    const int handle = MakeGraphFromImageDataDefault(&image);
    GraphCreateSettings.maxTextureSize = kept;
    ReleaseBaseImage(&image);
    EXPECT_GE(handle, 0);
    return GetGraphHandleData(handle);
  }
  // The batch's textured vertices since the last flush.
  static std::vector<P> Batch() {
    std::vector<P> out;
    for (int i = 0; i < D3D11Batch.Count; ++i) {
      if (D3D11Batch.TextureKind == 2) {
        VERTEX_BLENDTEX_2D v;
        std::memcpy(&v, D3D11Batch.Mapped + i * sizeof(v), sizeof(v));
        out.push_back({v.x, v.y, v.u, v.v});
      } else {
        VERTEX2D v;
        std::memcpy(&v, D3D11Batch.Mapped + i * sizeof(v), sizeof(v));
        out.push_back({v.x, v.y, v.u, v.v});
      }
    }
    return out;
  }
  static std::vector<VERTEX_BLENDTEX_2D> BlendBatch() {
    std::vector<VERTEX_BLENDTEX_2D> out(static_cast<size_t>(D3D11Batch.Count));
    if (!out.empty()) std::memcpy(out.data(), D3D11Batch.Mapped, out.size() * sizeof(VERTEX_BLENDTEX_2D));
    return out;
  }
  static void ExpectQuad(const std::vector<P>& got, size_t first, const P corners[4]) {
    ASSERT_GE(got.size(), first + 6);
    const int order[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) {
      const P& w = corners[order[i]];
      const P& g = got[first + i];
      EXPECT_NEAR(g.x, w.x, 1e-4) << "vertex " << first + i;
      EXPECT_NEAR(g.y, w.y, 1e-4) << "vertex " << first + i;
      EXPECT_NEAR(g.u, w.u, 1e-5) << "vertex " << first + i;
      EXPECT_NEAR(g.v, w.v, 1e-5) << "vertex " << first + i;
    }
  }
  // The fake's trace length: the calls from here on.
  static size_t Mark() { return d3d11fake::Record().trace.size(); }
  // The trace lines since the mark that start with the text.
  static std::vector<std::string> Calls(const char* name, size_t mark) {
    std::vector<std::string> out;
    const std::vector<std::string>& trace = d3d11fake::Record().trace;
    for (size_t i = mark; i < trace.size(); ++i) {
      if (trace[i].rfind(name, 0) == 0) out.push_back(trace[i]);
    }
    return out;
  }
};

TEST_F(D3D11Image, PlainDrawsBatchTogetherAndClipTheirTexels) {
  GRAPH_HANDLE_DATA* g = Graph(16, 16);
  // Drawn twice with nothing changed: twelve vertices in one batch.
  ASSERT_EQ(Graphics_D3D11_Image_Draw(10, 10, 10.0f, 10.0f, g, nullptr, 0, 1), 0);
  ASSERT_EQ(Graphics_D3D11_Image_Draw(30, 12, 30.0f, 12.0f, g, nullptr, 0, 1), 0);
  ASSERT_EQ(D3D11Batch.Count, 12);
  EXPECT_EQ(D3D11DrawState.LastDrawFlags, D3D11_DRAW_TEXEL_EXACT | D3D11_DRAW_TEXTURED | D3D11_DRAW_ALPHA_TEST);
  const P whole[4] = {{10, 10, 0, 0}, {26, 10, 1, 0}, {10, 26, 0, 1}, {26, 26, 1, 1}};
  ExpectQuad(Batch(), 0, whole);
  Graphics_FlushPendingVertices();

  // Partly outside: the corners clamped to the area, the texture coordinates by the clamped distance.
  SetDrawClipRect(20, 20, 100, 100);
  ASSERT_EQ(Graphics_D3D11_Image_Draw(12, 14, 12.0f, 14.0f, g, nullptr, 0, 1), 0);
  const P clipped[4] = {{20, 20, 0.5f, 0.375f}, {28, 20, 1, 0.375f}, {20, 30, 0.5f, 1}, {28, 30, 1, 1}};
  ExpectQuad(Batch(), 0, clipped);
  // Touching the area's edge from outside, or wholly outside: nothing, and still 0.
  const int before = D3D11Batch.Count;
  EXPECT_EQ(Graphics_D3D11_Image_Draw(4, 30, 4.0f, 30.0f, g, nullptr, 0, 1), 0);
  EXPECT_EQ(Graphics_D3D11_Image_Draw(40, 100, 40.0f, 100.0f, g, nullptr, 0, 1), 0);
  EXPECT_EQ(D3D11Batch.Count, before);
}

TEST_F(D3D11Image, StretchedDrawsScaleMirrorAndRefuseAnEmptyRectangle) {
  GRAPH_HANDLE_DATA* g = Graph(16, 16);
  ASSERT_EQ(Graphics_D3D11_Image_DrawStretched(10, 10, 42, 18, 10, 10, 42, 18, g, nullptr, 0, 0), 0);
  const P stretched[4] = {{10, 10, 0, 0}, {42, 10, 1, 0}, {10, 18, 0, 1}, {42, 18, 1, 1}};
  ExpectQuad(Batch(), 0, stretched);
  Graphics_FlushPendingVertices();
  // Mirrored (x2 < x1) and clipped on the left: the clamped corner shows image column 10 of 16.
  SetDrawClipRect(20, 0, 640, 480);
  ASSERT_EQ(Graphics_D3D11_Image_DrawStretched(40, 10, 8, 26, 40, 10, 8, 26, g, nullptr, 0, 0), 0);
  const P mirrored[4] = {{40, 10, 0, 0}, {20, 10, 0.625f, 0}, {40, 26, 0, 1}, {20, 26, 0.625f, 1}};
  ExpectQuad(Batch(), 0, mirrored);
  const int before = D3D11Batch.Count;
  EXPECT_EQ(Graphics_D3D11_Image_DrawStretched(30, 10, 30, 40, 30, 10, 30, 40, g, nullptr, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_Image_DrawStretched(30, 10, 50, 10, 30, 10, 50, 10, g, nullptr, 0, 0), -1);
  EXPECT_EQ(D3D11Batch.Count, before);
}

TEST_F(D3D11Image, MultiTileGraphsBindEachTileAndBlendCoordinatesFollowThePixels) {
  GRAPH_HANDLE_DATA* g = Graph(16, 16, 8);
  ASSERT_EQ(g->drawInfoCount, 4);
  size_t mark = Mark();
  ASSERT_EQ(Graphics_D3D11_Image_Draw(0, 0, 0.0f, 0.0f, g, nullptr, 0, 1), 0);
  // Each tile has its own texture: three batches drawn on the way, the last one pending.
  EXPECT_EQ(Calls("Draw 6 0", mark).size(), 3u);
  EXPECT_EQ(D3D11Batch.Count, 6);
  const P last[4] = {{8, 8, 0, 0}, {16, 8, 1, 0}, {8, 16, 0, 1}, {16, 16, 1, 1}};
  ExpectQuad(Batch(), 0, last);
  Graphics_FlushPendingVertices();

  // A one-tile blend graph with the four-tile image: every tile blends with it, at the image's own pixels.
  GRAPH_HANDLE_DATA* blend = Graph(16, 16);
  const int ratio[1] = {128};
  ASSERT_EQ(Graphics_D3D11_Batch_SetBlendGraph(blend, 0, ratio), 0);
  ASSERT_EQ(Graphics_D3D11_Image_Draw(0, 0, 0.0f, 0.0f, g, blend, 0, 1), 0);
  ASSERT_EQ(D3D11Batch.TextureKind, 2);
  std::vector<VERTEX_BLENDTEX_2D> v = BlendBatch();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].blendU, 0.5f);
  EXPECT_FLOAT_EQ(v[0].blendV, 0.5f);
  EXPECT_FLOAT_EQ(v[3].blendU, 1.0f);
  Graphics_FlushPendingVertices();

  // Stretched twice as wide and clipped on the left by 8 screen pixels: 4 image pixels, for the image and for
  // the blend graph alike.
  SetDrawClipRect(20, 0, 640, 480);
  GRAPH_HANDLE_DATA* one = Graph(16, 16);
  ASSERT_EQ(Graphics_D3D11_Image_DrawStretched(12, 0, 44, 16, 12, 0, 44, 16, one, blend, 0, 0), 0);
  v = BlendBatch();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 20.0f);
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);
  EXPECT_FLOAT_EQ(v[0].blendU, 0.25f);
  Graphics_D3D11_Batch_SetBlendGraph(nullptr, 0, nullptr);
}

TEST_F(D3D11Image, DeformedDrawsTakeOneInsetQuadOrAGridOfStrips) {
  GRAPH_HANDLE_DATA* g = Graph(16, 16);
  // Opposite edges within a pixel of each other: one quad, a sixteenth of a texel in.
  ASSERT_EQ(Graphics_D3D11_Image_DrawDeformed(10, 10, 30, 10.5f, 12, 30, 32, 30.9f, g, nullptr, 0, 0), 0);
  const float in = 0.0625f / 16.0f;
  const P quad[4] = {{10, 10, in, in}, {30, 10.5f, 1 - in, in}, {12, 30, in, 1 - in}, {32, 30.9f, 1 - in, 1 - in}};
  ExpectQuad(Batch(), 0, quad);
  Graphics_FlushPendingVertices();

  // A trapezoid: an 8 x 8 grid, 7 strips of 16 indices joined by two each, in one indexed draw.
  size_t mark = Mark();
  ASSERT_EQ(Graphics_D3D11_Image_DrawDeformed(10, 10, 30, 10, 0, 30, 40, 30, g, nullptr, 0, 0), 0);
  EXPECT_EQ(D3D11Batch.Count, 0);
  const std::vector<std::string> draws = Calls("DrawIndexed", mark);
  ASSERT_EQ(draws.size(), 1u);
  unsigned count = 0;
  ASSERT_EQ(std::sscanf(draws[0].c_str(), "DrawIndexed %u", &count), 1);
  EXPECT_EQ(count, 7u * 16u + 6u * 2u);

  // The grid refuses what its 1000-entry index list cannot hold.
  std::vector<VERTEX2D> grid(500 * 2);
  EXPECT_EQ(Graphics_D3D11_Image_DrawGridStrips(grid.data(), 500, 2), -1);
  EXPECT_EQ(Graphics_D3D11_Image_DrawGridStrips(grid.data(), 1, 8), -1);
  mark = Mark();
  EXPECT_EQ(Graphics_D3D11_Image_DrawGridStrips(grid.data(), 499, 2), 0);
  ASSERT_EQ(Calls("DrawIndexed", mark).size(), 1u);
  EXPECT_EQ(Calls("DrawIndexed", mark)[0].rfind("DrawIndexed 998 ", 0), 0u);
}

TEST_F(D3D11Image, RotatedDrawsFollowTheCentreRules) {
  GRAPH_HANDLE_DATA* odd = Graph(33, 33);
  GRAPH_HANDLE_DATA* even = Graph(32, 32);
  GRAPH_HANDLE_DATA* mixed = Graph(33, 32);
  const float u33 = 33.0f / static_cast<float>(odd->image->tiles[0].textureWidth);
  const float v32 = 32.0f / static_cast<float>(mixed->image->tiles[0].textureHeight);
  // Point filter, whole position, scale 1: odd sizes centre half a pixel up and left, even ones on the point.
  ASSERT_EQ(Graphics_D3D11_Image_DrawRotated(100, 100, 100, 100, 1.0, 0.0, odd, nullptr, 0, 0, 0, 0), 0);
  const P oddQuad[4] = {{83, 83, 0, 0}, {116, 83, u33, 0}, {83, 116, 0, u33}, {116, 116, u33, u33}};
  ExpectQuad(Batch(), 0, oddQuad);
  Graphics_FlushPendingVertices();
  ASSERT_EQ(Graphics_D3D11_Image_DrawRotated(100, 100, 100, 100, 1.0, 0.0, even, nullptr, 0, 0, 0, 0), 0);
  const P evenQuad[4] = {{84, 84, 0, 0}, {116, 84, 1, 0}, {84, 116, 0, 1}, {116, 116, 1, 1}};
  ExpectQuad(Batch(), 0, evenQuad);
  Graphics_FlushPendingVertices();
  // One odd side: half a pixel off the odd side's half size, the centre on the point.
  ASSERT_EQ(Graphics_D3D11_Image_DrawRotated(100, 100, 100, 100, 1.0, 0.0, mixed, nullptr, 0, 0, 0, 0), 0);
  const P mixedQuad[4] = {{84, 84, 0, 0}, {117, 84, u33, 0}, {84, 116, 0, v32}, {117, 116, u33, v32}};
  ExpectQuad(Batch(), 0, mixedQuad);
  Graphics_FlushPendingVertices();

  // A quarter turn at a fractional position: the centre on the pixel centre, and the edges that land on whole
  // pixel coordinates pulled back half a pixel.
  ASSERT_EQ(Graphics_D3D11_Image_DrawRotated(100, 100, 100.25f, 100.25f, 1.0, kPi / 2, odd, nullptr, 0, 0, 0, 0), 0);
  std::vector<P> v = Batch();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_NEAR(v[0].x, 116.5f, 1e-3);
  EXPECT_NEAR(v[0].y, 83.5f, 1e-3);
  EXPECT_NEAR(v[3].x, 83.5f, 1e-3);  // bottom-right
  Graphics_FlushPendingVertices();
  // The same turn at a whole position: no pull.
  ASSERT_EQ(Graphics_D3D11_Image_DrawRotated(100, 100, 100, 100, 1.0, kPi / 2, odd, nullptr, 0, 0, 0, 0), 0);
  v = Batch();
  EXPECT_NEAR(v[0].x, 116.0f, 1e-3);
  Graphics_FlushPendingVertices();

  // Bilinear: the centre is the float position and the half size the float half; reversed x swaps the sides.
  SetDrawFilterMode(1);
  ASSERT_EQ(Graphics_D3D11_Image_DrawRotated(100, 100, 100.25f, 100, 2.0, 0.0, even, nullptr, 0, 1, 0, 0), 0);
  const P reversed[4] = {{132.25f, 68, 0, 0}, {68.25f, 68, 1, 0}, {132.25f, 132, 0, 1}, {68.25f, 132, 1, 1}};
  ExpectQuad(Batch(), 0, reversed);
  Graphics_FlushPendingVertices();
  // The fast member: always the float centre and half size, the table's sine.
  SetDrawFilterMode(0);
  ASSERT_EQ(Graphics_D3D11_Image_DrawRotatedFast(100, 100, 100.5f, 100.5f, 1.0f, 0.0f, odd, nullptr, 0, 0, 0, 0), 0);
  const P fast[4] = {{84, 84, 0, 0}, {117, 84, u33, 0}, {84, 117, 0, u33}, {117, 117, u33, u33}};
  ExpectQuad(Batch(), 0, fast);
  EXPECT_EQ(Graphics_D3D11_Image_DrawRotated(100, 100, 100, 100, 0.0, 1.0, odd, nullptr, 0, 0, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_Image_DrawRotatedFast(100, 100, 100, 100, 0.0f, 1.0f, odd, nullptr, 0, 0, 0, 0), -1);
}

TEST_F(D3D11Image, FillQuadQuadListAndScreenVertexList) {
  GRAPH_HANDLE_DATA* g = Graph(16, 16);
  ASSERT_EQ(Graphics_D3D11_Image_Draw(0, 0, 0.0f, 0.0f, g, nullptr, 0, 1), 0);
  ASSERT_NE(D3D11DrawState.Texture, nullptr);
  // The outline: four lines, eight vertices, untextured.
  ASSERT_EQ(Graphics_D3D11_Prim_FillQuad(1, 1, 9, 1, 9, 9, 1, 9, 0xFFFFFF, 0), 0);
  EXPECT_EQ(D3D11Batch.Count, 8);
  EXPECT_EQ(D3D11Batch.Topology, D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
  EXPECT_EQ(D3D11DrawState.Texture, nullptr);
  EXPECT_EQ(D3D11DrawState.LastDrawFlags, D3D11_DRAW_UNTEXTURED);
  Graphics_FlushPendingVertices();
  ASSERT_EQ(Graphics_D3D11_Prim_FillQuad(1, 1, 9, 1, 9, 9, 1, 9, 0xFFFFFF, 1), 0);
  EXPECT_EQ(D3D11Batch.Count, 6);
  Graphics_FlushPendingVertices();

  // A quad list: six vertices a quad, corners 0, 1, 2, 3, 2, 1.
  const GRAPH_QUAD_VERTEX corners[8] = {{0, 0, 0, 0},     {8, 0, 0.5f, 0},    {0, 8, 0, 0.5f},   {8, 8, 0.5f, 0.5f},
                                        {20, 20, 0.5f, 0.5f}, {28, 20, 1, 0.5f}, {20, 28, 0.5f, 1}, {28, 28, 1, 1}};
  const GRAPH_QUAD_LIST list{2, corners, g->head.handle, 0};
  ASSERT_EQ(Graphics_D3D11_Image_DrawQuadList(&list, g, nullptr), 0);
  ASSERT_EQ(D3D11Batch.Count, 12);
  const P second[4] = {{20, 20, 0.5f, 0.5f}, {28, 20, 1, 0.5f}, {20, 28, 0.5f, 1}, {28, 28, 1, 1}};
  ExpectQuad(Batch(), 6, second);
  EXPECT_EQ(Graphics_D3D11_Image_DrawQuadList(&list, Graph(16, 16, 8), nullptr), -1);
  Graphics_FlushPendingVertices();

  // A screen vertex list on a feature level 9.3 device: red and blue exchanged in what is drawn, the caller's
  // vertices untouched.
  VERTEX2D v[3] = {};
  for (VERTEX2D& x : v) x.r = 10, x.g = 20, x.b = 200, x.a = 255, x.rhw = 1.0f;
  v[1].x = 10, v[2].y = 10;
  const D3D_FEATURE_LEVEL level = D3D11Module.featureLevel;
  D3D11Module.featureLevel = D3D_FEATURE_LEVEL_9_3;
  const int result = Graphics_D3D11_Prim_DrawScreenVertexList(v, 3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, nullptr,
                                                              0, 0, 0, 0);
  D3D11Module.featureLevel = level;
  ASSERT_EQ(result, 0);
  EXPECT_EQ(v[0].r, 10);
  EXPECT_EQ(v[0].b, 200);
  VERTEX2D drawn[3] = {};
  D3D11_MAPPED_SUBRESOURCE m{};
  ASSERT_EQ(D3D11Api_Context_Map(D3D11Buffers.CommonVertexBuffer, 0, D3D11_MAP_READ, 0, &m), S_OK);
  std::memcpy(drawn, m.pData, sizeof(drawn));
  EXPECT_EQ(drawn[0].r, 200);
  EXPECT_EQ(drawn[0].b, 10);
  EXPECT_EQ(D3D11DrawState.LastDrawFlags, 0x5000u);
  // Fans have no Direct3D 11 topology.
  EXPECT_EQ(Graphics_D3D11_Prim_DrawScreenVertexList(v, 3, 6, nullptr, 0, 0, 0, 0), -1);
  // With a graph: textured with its alpha-test bit.
  ASSERT_EQ(Graphics_D3D11_Prim_DrawScreenVertexList(v, 3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, g, 0, 1, 0, 0), 0);
  EXPECT_EQ(D3D11DrawState.LastDrawFlags, 0x5000u | 1u | 0x8000u | 0x20000u);
  EXPECT_NE(D3D11DrawState.Texture, nullptr);
}

TEST_F(D3D11Image, CompressedFormatsNeedConversionUnlessTheTextureHoldsThem) {
  struct {
    int kind, format, convert;
  } const cases[] = {
      {1, DXGI_FORMAT_BC1_UNORM, 0},      {1, DXGI_FORMAT_B8G8R8A8_UNORM, 1}, {2, DXGI_FORMAT_BC2_UNORM, 1},
      {3, DXGI_FORMAT_BC2_UNORM, 0},      {4, DXGI_FORMAT_BC3_UNORM, 1},      {5, DXGI_FORMAT_BC3_UNORM, 0},
      {6, DXGI_FORMAT_BC7_UNORM, 0},      {7, DXGI_FORMAT_BC7_UNORM_SRGB, 0}, {7, DXGI_FORMAT_BC7_UNORM, 1},
      {0, DXGI_FORMAT_B8G8R8A8_UNORM, 0}, {8, DXGI_FORMAT_UNKNOWN, 0},        {3, DXGI_FORMAT_UNKNOWN, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Graphics_D3D11_CompressedKindNeedsConversion(c.kind, c.format), c.convert) << c.kind << " " << c.format;
  }
  // Through the dispatcher the front end hears whether the kind is usable: the opposite.
  GRAPH_HANDLE_DATA* g = Graph(16, 16);
  int usable = -1, alphaUsable = -1;
  ASSERT_EQ(Graphics_Api_CheckCompressedFormat(g->image, 1, &usable, 0, &alphaUsable), 0);
  EXPECT_EQ(usable, 0);
  EXPECT_EQ(alphaUsable, 1);
  int convert = -1, alphaConvert = -1;
  Graphics_D3D11_Texture_CheckCompressedFormat(g->image, 0, &convert, -1, &alphaConvert);
  EXPECT_EQ(convert, 0);
  EXPECT_EQ(alphaConvert, 0);
  Graphics_D3D11_Texture_CheckCompressedFormat(g->image, 5, nullptr, 5, &alphaConvert);
  EXPECT_EQ(alphaConvert, 1);
}

}  // namespace
