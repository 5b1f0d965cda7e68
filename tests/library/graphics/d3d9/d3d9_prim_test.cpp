// The Direct3D 9 shapes on the recording fake: the vertices they leave in the batch and the direct draws they
// make.
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_prim.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/thickness_spans.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The position read back from a batched vertex: the first two floats of each vertex, whatever the
// slot's stride.
struct POINT_F {
  float x, y;
};

// Each test starts the library windowed at 1024x1024, 32 bits, 60 Hz on the recording fake, and
// ends it before the world is torn down.
class D3D9Prim : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    SetScreenModeParams(1024, 1024, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    // A failed assert here stops the test, so Batched and DirectDraws never read a D3D9 batch
    // while another graphics API is in use.
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  }
  void TearDown() override {
    LibraryEnd();
    D3D9World::TearDown();
  }
  // The batch emptied, so that the next shape's vertices start its array.
  static void Empty() { ASSERT_EQ(Graphics_D3D9_Batch_Flush(0), 0); }
  // The positions of the batch's vertices.
  static std::vector<POINT_F> Batched() {
    // Only untextured batches are read. Vertices are stepped by the current slot's stride, so
    // wider vertex layouts still yield their positions.
    EXPECT_EQ(D3D9Batch.textureKind, 0);
    const uint8_t* at = Graphics_D3D9_Batch_SlotArray(Graphics_D3D9_Batch_CurrentSlot());
    const int stride = D3D9_BATCH_SLOTS[Graphics_D3D9_Batch_CurrentSlot()].stride;
    std::vector<POINT_F> out;
    for (int i = 0; i < D3D9Batch.vertexCount; ++i, at += stride) {
      POINT_F p{};
      // The floats are copied out of the byte array rather than read through a cast pointer, which
      // keeps the reads free of alignment and aliasing trouble.
      std::memcpy(&p.x, at, 4);
      std::memcpy(&p.y, at + 4, 4);
      out.push_back(p);
    }
    return out;
  }
  // The direct draws since the mark: "type primitives stride" each.
  static std::vector<std::string> DirectDraws(size_t mark) {
    // Only trace lines from the mark onward count. A caller takes the trace size just before its
    // draw, so earlier draws and flushes are left out.
    std::vector<std::string> out;
    const auto& trace = d3d9fake::Record().trace;
    for (size_t i = mark; i < trace.size(); ++i) {
      // rfind at position 0 is a starts-with test. The 16 characters skipped are "DrawPrimitiveUP
      // ", and the text up to " ->" is kept, so a call traced as "DrawPrimitiveUP 1 4 20 -> ..."
      // yields "1 4 20".
      if (trace[i].rfind("DrawPrimitiveUP ", 0) == 0) out.push_back(trace[i].substr(16, trace[i].find(" ->") - 16));
    }
    return out;
  }
};

TEST_F(D3D9Prim, LinesEndATenthShortAndOnePixelLinesDrawNothing) {
  struct CASE {
    int x1, y1, x2, y2;
    POINT_F end;
  };
  // Vertical and horizontal lines end a tenth short, toward their start: (10,10)-(10,20) ends at
  // (10,19.9), and reversed it ends at (10,10.1). The diagonal (2,3)-(9,8) keeps its end
  // unchanged.
  const CASE cases[] = {{10, 10, 10, 20, {10, 19.9f}}, {10, 20, 10, 10, {10, 10.1f}},
                        {3, 7, 12, 7, {11.9f, 7}},     {12, 7, 3, 7, {3.1f, 7}},
                        {2, 3, 9, 8, {9, 8}}};
  for (const CASE& c : cases) {
    // Emptied before each case, so that v[0] is this line's first vertex.
    Empty();
    ASSERT_EQ(Graphics_D3D9_Prim_DrawLine(c.x1, c.y1, c.x2, c.y2, 0xFFFFFF), 0);
    const std::vector<POINT_F> v = Batched();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(D3D9Batch.primitiveType, D3DPT_LINELIST);
    EXPECT_FLOAT_EQ(v[0].x, static_cast<float>(c.x1));
    EXPECT_FLOAT_EQ(v[0].y, static_cast<float>(c.y1));
    EXPECT_FLOAT_EQ(v[1].x, c.end.x) << c.x1 << "," << c.y1;
    EXPECT_FLOAT_EQ(v[1].y, c.end.y) << c.x1 << "," << c.y1;
  }
  Empty();
  // A line whose two ends coincide still returns 0 but adds no vertices.
  EXPECT_EQ(Graphics_D3D9_Prim_DrawLine(5, 5, 5, 5, 0xFFFFFF), 0);
  EXPECT_EQ(D3D9Batch.vertexCount, 0);
}

TEST_F(D3D9Prim, BoxOutlineCoversItsRingOnceFromEitherCorner) {
  // The same 10x10 box is given with its corners in order, with left and right swapped, and with
  // both pairs swapped.
  for (const RECT& box : {RECT{10, 10, 20, 20}, RECT{20, 10, 10, 20}, RECT{20, 20, 10, 10}}) {
    Empty();
    ASSERT_EQ(Graphics_D3D9_Prim_DrawBoxOutline(box.left, box.top, box.right, box.bottom, 0xFFFFFF), 0);
    const std::vector<POINT_F> v = Batched();
    ASSERT_EQ(v.size(), 24u);
    // Each edge rectangle in the order TL, TR, BL, BR, BL, TR; the pixels whose centres lie in [l, r) x [t, b).
    std::map<std::pair<int, int>, int> cover;
    for (int q = 0; q < 4; ++q) {
      // Each of the four edge rectangles takes six vertices (two triangles), so 4 x 6 = 24.
      const POINT_F* k = &v[static_cast<size_t>(q) * 6];
      EXPECT_TRUE(k[0].y == k[1].y && k[0].x == k[2].x && k[3].x == k[1].x && k[3].y == k[2].y && k[4].x == k[2].x &&
                  k[5].x == k[1].x);
      // The rectangle's pixels run from k[0] (top left) up to, but not including, k[3] (bottom
      // right).
      for (int y = static_cast<int>(k[0].y); y < static_cast<int>(k[3].y); ++y) {
        for (int x = static_cast<int>(k[0].x); x < static_cast<int>(k[3].x); ++x) ++cover[{x, y}];
      }
    }
    int ring = 0;
    for (const auto& [pixel, times] : cover) {
      const auto [x, y] = pixel;
      EXPECT_EQ(times, 1) << x << "," << y;
      EXPECT_TRUE(x >= 10 && x <= 19 && y >= 10 && y <= 19 && (x == 10 || x == 19 || y == 10 || y == 19))
          << x << "," << y;
      ++ring;
    }
    // A 10x10 ring has 100 - 8x8 = 36 pixels. Together with times == 1, this means the edges meet
    // without overlap or gaps.
    EXPECT_EQ(ring, 36);
  }
  Empty();
  // A box of zero width adds no vertices.
  EXPECT_EQ(Graphics_D3D9_Prim_DrawBoxOutline(10, 10, 10, 20, 0xFFFFFF), 0);
  EXPECT_EQ(D3D9Batch.vertexCount, 0);
}

TEST_F(D3D9Prim, FillBoxClipsAndOutsideDrawsNothing) {
  ASSERT_EQ(SetDrawClipRect(100, 100, 200, 200), 0);
  Empty();
  // This box spans x 250..300, wholly right of the clip's 100..200 in x, so nothing is batched.
  EXPECT_EQ(Graphics_D3D9_Prim_FillBox(300, 120, 250, 180, 0xFFFFFF), 0);
  EXPECT_EQ(D3D9Batch.vertexCount, 0);
  // This box, (150,50)-(250,120), is clipped to (150,100)-(200,120). v[0] is its top-left corner
  // and v[3] its bottom-right.
  EXPECT_EQ(Graphics_D3D9_Prim_FillBox(150, 50, 250, 120, 0xFFFFFF), 0);
  const std::vector<POINT_F> v = Batched();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 150);
  EXPECT_FLOAT_EQ(v[0].y, 100);
  EXPECT_FLOAT_EQ(v[3].x, 200);
  EXPECT_FLOAT_EQ(v[3].y, 120);
}

TEST_F(D3D9Prim, FilledTriangleOrderFollowsTheCullMode) {
  // p1 = (0, 0), p2 = (0, 1), p3 = (1, 0) gives c = -1; (1, 0), (0, 1) gives 1; (1, 1), (2, 2) gives 0.
  struct CASE {
    int cull;
    float x2, y2, x3, y3;
    bool exchanged;
  };
  // Cull mode 0 never exchanges p2 and p3. Mode 1 exchanges when c is -1 or 0, and mode 2 when c
  // is 1 or 0, so a degenerate triangle is exchanged under both.
  const CASE cases[] = {
      {0, 0, 1, 1, 0, false}, {0, 1, 0, 0, 1, false}, {0, 1, 1, 2, 2, false},
      {1, 0, 1, 1, 0, true},  {1, 1, 0, 0, 1, false}, {1, 1, 1, 2, 2, true},
      {2, 0, 1, 1, 0, false}, {2, 1, 0, 0, 1, true},  {2, 1, 1, 2, 2, true},
  };
  for (const CASE& c : cases) {
    DrawSettings.cullMode = c.cull;
    Empty();
    ASSERT_EQ(Graphics_D3D9_Prim_DrawTriangle(0, 0, c.x2, c.y2, c.x3, c.y3, 0xFFFFFF, 1), 0);
    const std::vector<POINT_F> v = Batched();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[1].x, c.exchanged ? c.x3 : c.x2) << c.cull << " " << c.x2 << c.y2;
    EXPECT_FLOAT_EQ(v[1].y, c.exchanged ? c.y3 : c.y2) << c.cull << " " << c.x2 << c.y2;
  }
  // cullMode is shared global state, so it is put back for the tests that follow.
  DrawSettings.cullMode = 0;
}

TEST_F(D3D9Prim, CirclesDrawFromTheWorkBufferInRunsOf2000) {
  struct CASE {
    int radius, fill;
    std::vector<std::string> draws;
  };
  // Each string is "type primitives stride". For example, radius 400 drawn as an outline gives
  // 2268 points, sent as one run of 2000 and one of 268.
  const CASE cases[] = {
      {0, 0, {"1 4 20"}},
      {0, 1, {"2 1 20"}},
      {300, 0, {"1 1700 20"}},
      {400, 0, {"1 2000 20", "1 268 20"}},
      // One span per row: 801 rows, two vertices each.
      {400, 1, {"2 801 20"}},
  };
  for (const CASE& c : cases) {
    Empty();
    // The mark is taken after Empty, so the flush's own draws are not counted against the circle.
    const size_t mark = d3d9fake::Record().trace.size();
    ASSERT_EQ(Graphics_D3D9_Prim_DrawCircle(500, 500, c.radius, 0xFFFFFF, c.fill, 0, 0), 0);
    EXPECT_EQ(DirectDraws(mark), c.draws) << c.radius << " " << c.fill;
  }
}

TEST_F(D3D9Prim, ThickSpansMissingTheClipAreSkipped) {
  // The left half of the ring lies wholly left of the clip; a span there clamped to the clip's left edge would
  // become a line starting on it, whose first pixel a device lights.
  ASSERT_EQ(SetDrawClipRect(18, 2, 64, 60), 0);
  const size_t mark = d3d9fake::Record().trace.size();
  // The ring is centred at x 8 with radius 20, so its left half lies left of the clip's x 18.
  ASSERT_EQ(Graphics_D3D9_Prim_DrawCircleThick(8, 30, 20, 0xFFFFFF, 4), 0);
  const std::vector<std::string> draws = DirectDraws(mark);
  ASSERT_EQ(draws.size(), 1u);
  // substr(2) skips the primitive type and its space, and stoi stops at the next space, leaving
  // the line count.
  const int lines = std::stoi(draws[0].substr(2));
  // The lines are read back from work buffer 0: vertices 2i and 2i+1 are line i's start and end,
  // each clamped within [18, 64].
  const auto* v = static_cast<const VERTEX_NOTEX_2D*>(Graphics_GetWorkBuffer(0));
  for (int i = 0; i < lines; ++i) {
    EXPECT_GE(v[2 * i].x, 18.0f) << i;
    EXPECT_GT(v[2 * i + 1].x, v[2 * i].x) << i;
    EXPECT_LE(v[2 * i + 1].x, 64.0f) << i;
  }
}

TEST_F(D3D9Prim, VertexListsDrawFromTheCallersMemory) {
  VERTEX2D v[12] = {};
  const size_t mark = d3d9fake::Record().trace.size();
  ASSERT_EQ(Graphics_D3D9_Prim_DrawScreenVertexList(v, 4, D3DPT_TRIANGLESTRIP, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(D3D9DeviceState.fvf, static_cast<uint32_t>(0x144));
  // The filter code's list with the texture coordinates of the graph's first tile, mirrored in x: every quad's
  // left vertices (TL, BL) take the right u, its top ones the top v.
  GRAPH_HANDLE_DATA graph{};
  graph.drawInfoCount = 1;
  graph.drawInfo[0].vertex[0] = {0, 0, 0.25f, 0.125f};
  graph.drawInfo[0].vertex[3] = {8, 8, 0.75f, 0.5f};
  // The call writes texture coordinates into the caller's array v. Its 12 vertices are two quads
  // of six, hence the i % 6 below.
  ASSERT_EQ(Graphics_D3D9_Prim_DrawVertexListImmediate(v, 12, D3DPT_TRIANGLELIST, &graph, 0, 1, 0, 1, 0, 0, 0), 0);
  const float u[6] = {0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f};
  const float vv[6] = {0.125f, 0.125f, 0.5f, 0.5f, 0.5f, 0.125f};
  for (int i = 0; i < 12; ++i) {
    EXPECT_FLOAT_EQ(v[i].u, u[i % 6]) << i;
    EXPECT_FLOAT_EQ(v[i].v, vv[i % 6]) << i;
  }
  // An invalid shadow-map handle binds nothing but still draws.
  ASSERT_EQ(Graphics_D3D9_Prim_DrawVertexListImmediate(v, 3, D3DPT_TRIANGLELIST, reinterpret_cast<void*>(intptr_t{12345}),
                                                       0, 0, 0, 0, 0, 0, 1),
            0);
  // Worked counts: a strip of 4 vertices is 2 triangles (type 5), a list of 12 is 4 triangles
  // (type 4), and a list of 3 is 1 triangle. All three use a stride of 28.
  EXPECT_EQ(DirectDraws(mark), std::vector<std::string>({"5 2 28", "4 4 28", "4 1 28"}));
}

TEST_F(D3D9Prim, ThickOutlinesAndOvalsRefuseWhatTheyCannotDraw) {
  // These four calls return -1. An oval with a negative radius, by contrast, returns 0.
  EXPECT_EQ(Graphics_D3D9_Prim_DrawCircleThick(50, 50, 10, 0xFFFFFF, 1), -1);
  EXPECT_EQ(Graphics_D3D9_Prim_DrawOvalThick(50, 50, 10, 5, 0xFFFFFF, 0), -1);
  EXPECT_EQ(Graphics_D3D9_Prim_DrawOval(50, 50, 0, 5, 0xFFFFFF, 1, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D9_Prim_DrawOvalThick(50, 50, 1, 5, 0xFFFFFF, 4), -1);
  EXPECT_EQ(Graphics_D3D9_Prim_DrawOval(50, 50, -10, 5, 0xFFFFFF, 1, 0, 0), 0);
}

}  // namespace
