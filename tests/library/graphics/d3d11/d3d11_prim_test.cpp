// The vertices the Direct3D 11 shape bodies write, on the recording fake: boxes, outlines, lines and triangles
// in the batch; circles as row spans or points in the common vertex buffer, each visible row once.
#include "d3d11_world.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_prim.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/thickness_spans.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

struct V {
  float x, y;
};

class D3D11Prim : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1);
    Graphics_FlushPendingVertices();
  }
  // The batch's vertices since the last flush.
  static std::vector<VERTEX_NOTEX_2D> Batch() {
    std::vector<VERTEX_NOTEX_2D> out(static_cast<size_t>(D3D11Batch.Count));
    if (!out.empty()) std::memcpy(out.data(), D3D11Batch.Mapped, out.size() * sizeof(VERTEX_NOTEX_2D));
    return out;
  }
  // The first count vertices of the common vertex buffer (what its last draw sent).
  static std::vector<VERTEX_NOTEX_2D> Common(int count) {
    std::vector<VERTEX_NOTEX_2D> out(static_cast<size_t>(count));
    D3D11_MAPPED_SUBRESOURCE m{};
    if (D3D11Api_Context_Map(D3D11Buffers.CommonVertexBuffer, 0, D3D11_MAP_READ, 0, &m) == S_OK && m.pData) {
      std::memcpy(out.data(), m.pData, out.size() * sizeof(VERTEX_NOTEX_2D));
    }
    return out;
  }
  // The vertex count of each Draw since the fake's record was last reset.
  static std::vector<int> DrawCounts() {
    std::vector<int> out;
    for (const std::string& line : d3d11fake::Record().trace) {
      unsigned n = 0, start = 0;
      if (std::sscanf(line.c_str(), "Draw %u %u", &n, &start) == 2) out.push_back(static_cast<int>(n));
    }
    return out;
  }
  static std::vector<V> Positions(const std::vector<VERTEX_NOTEX_2D>& v) {
    std::vector<V> out;
    for (const auto& x : v) out.push_back({x.x, x.y});
    return out;
  }
  static void ExpectPositions(const std::vector<VERTEX_NOTEX_2D>& got, const std::vector<V>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, want[i].x) << "vertex " << i;
      EXPECT_FLOAT_EQ(got[i].y, want[i].y) << "vertex " << i;
    }
  }
  // The pixels covered by triangle-list rectangles with integer corners.
  static std::set<std::pair<int, int>> Covered(const std::vector<VERTEX_NOTEX_2D>& v) {
    std::set<std::pair<int, int>> out;
    for (size_t i = 0; i + 5 < v.size(); i += 6) {
      float l = v[i].x, r = v[i].x, t = v[i].y, b = v[i].y;
      for (size_t k = i; k < i + 6; ++k) {
        l = std::min(l, v[k].x), r = std::max(r, v[k].x), t = std::min(t, v[k].y), b = std::max(b, v[k].y);
      }
      for (int y = static_cast<int>(t); y < static_cast<int>(b); ++y) {
        for (int x = static_cast<int>(l); x < static_cast<int>(r); ++x) EXPECT_TRUE(out.insert({x, y}).second);
      }
    }
    return out;
  }
};

TEST_F(D3D11Prim, BoxesLinesAndTrianglesAppendTheirVertices) {
  const uint32_t white = GetColorCode(255, 255, 255);
  // The filled box ordered and clipped to the draw area.
  SetDrawClipRect(0, 0, 40, 30);
  ASSERT_EQ(Graphics_D3D11_Prim_FillBox(50, 20, 30, 10, white), 0);
  ExpectPositions(Batch(), {{30, 10}, {40, 10}, {30, 20}, {40, 20}, {30, 20}, {40, 10}});
  EXPECT_EQ(Batch()[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(D3D11Batch.TextureKind, 0);
  EXPECT_EQ(D3D11DrawState.LastDrawFlags, D3D11_DRAW_UNTEXTURED);
  // Outside the area: nothing.
  ASSERT_EQ(Graphics_D3D11_Prim_FillBox(45, 0, 60, 10, white), 0);
  EXPECT_EQ(Batch().size(), 6u);
  Graphics_FlushPendingVertices();

  // Lines: +0.5 and the tenth pulled back along horizontal and vertical lines.
  ASSERT_EQ(Graphics_D3D11_Prim_DrawLine(5, 5, 9, 5, white), 0);
  ASSERT_EQ(Graphics_D3D11_Prim_DrawLine(9, 5, 5, 5, white), 0);
  ASSERT_EQ(Graphics_D3D11_Prim_DrawLine(3, 1, 3, 8, white), 0);
  ASSERT_EQ(Graphics_D3D11_Prim_DrawLine(3, 8, 3, 1, white), 0);
  ASSERT_EQ(Graphics_D3D11_Prim_DrawLine(1, 2, 7, 9, white), 0);
  ASSERT_EQ(Graphics_D3D11_Prim_DrawLine(4, 4, 4, 4, white), 0);  // no line
  ExpectPositions(Batch(), {{5.4f, 5.5f}, {9.4f, 5.5f}, {9.6f, 5.5f}, {5.6f, 5.5f}, {3.5f, 1.4f}, {3.5f, 8.4f},
                            {3.5f, 8.6f}, {3.5f, 1.6f}, {1.5f, 2.5f}, {7.5f, 9.5f}});
  EXPECT_EQ(D3D11Batch.Topology, D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
  Graphics_FlushPendingVertices();

  // Triangles: the order kept or exchanged by the cull mode and the winding; the outline as three lines.
  struct {
    int cull;
    float x2, y2, x3, y3;
    bool exchanged;
  } const triangles[] = {
      {0, 10, 0, 0, 10, false}, {1, 10, 0, 0, 10, false}, {1, 0, 10, 10, 0, true},
      {2, 10, 0, 0, 10, true},  {2, 0, 10, 10, 0, false},
  };
  for (const auto& t : triangles) {
    DrawSettings.cullMode = t.cull;
    ASSERT_EQ(Graphics_D3D11_Prim_DrawTriangle(0, 0, t.x2, t.y2, t.x3, t.y3, white, 1), 0);
    const auto v = Batch();
    ASSERT_GE(v.size(), 3u);
    const V second = t.exchanged ? V{t.x3, t.y3} : V{t.x2, t.y2};
    EXPECT_FLOAT_EQ(v[v.size() - 2].x, second.x) << "cull " << t.cull;
    EXPECT_FLOAT_EQ(v[v.size() - 2].y, second.y) << "cull " << t.cull;
  }
  DrawSettings.cullMode = 0;
  Graphics_FlushPendingVertices();
  ASSERT_EQ(Graphics_D3D11_Prim_DrawTriangle(1, 2, 3, 4, 5, 6, white, 0), 0);
  ExpectPositions(Batch(), {{1, 2}, {3, 4}, {3, 4}, {5, 6}, {5, 6}, {1, 2}});
}

TEST_F(D3D11Prim, BoxOutlineCoversItsRingOnce) {
  // The ring of the pixels x1..x2-1 by y1..y2-1: the corners of either order give the same ring.
  struct {
    int x1, y1, x2, y2;
  } const boxes[] = {{10, 10, 20, 20}, {20, 20, 10, 10}, {10, 20, 20, 10}, {3, 3, 4, 9}, {3, 3, 9, 4}, {3, 3, 5, 5}};
  for (const auto& b : boxes) {
    Graphics_FlushPendingVertices();
    ASSERT_EQ(Graphics_D3D11_Prim_DrawBoxOutline(b.x1, b.y1, b.x2, b.y2, GetColorCode(9, 9, 9)), 0);
    std::set<std::pair<int, int>> want;
    const int l = std::min(b.x1, b.x2), r = std::max(b.x1, b.x2), t = std::min(b.y1, b.y2), bo = std::max(b.y1, b.y2);
    for (int y = t; y < bo; ++y) {
      for (int x = l; x < r; ++x) {
        if (x == l || x == r - 1 || y == t || y == bo - 1) want.insert({x, y});
      }
    }
    EXPECT_EQ(Covered(Batch()), want) << b.x1 << "," << b.y1 << "-" << b.x2 << "," << b.y2;
  }
  Graphics_FlushPendingVertices();
  ASSERT_EQ(Graphics_D3D11_Prim_DrawBoxOutline(10, 10, 20, 20, 0), 0);
  EXPECT_EQ(Batch().size(), 24u);
  ASSERT_EQ(Graphics_D3D11_Prim_DrawBoxOutline(10, 10, 10, 20, 0), 0);  // empty: nothing
  EXPECT_EQ(Batch().size(), 24u);
  // A box over the whole int range (a save's picture can give one) has all four sides: its width and height
  // wrapped round to -1 and lost the right column and the bottom row.
  Graphics_FlushPendingVertices();
  ASSERT_EQ(Graphics_D3D11_Prim_DrawBoxOutline(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0), 0);
  EXPECT_EQ(Batch().size(), 24u);
}

TEST_F(D3D11Prim, FilledCircleDrawsEachVisibleRowOnce) {
  const uint32_t white = GetColorCode(255, 255, 255);
  d3d11fake::Reset();
  ASSERT_EQ(Graphics_D3D11_Prim_DrawCircle(10, 10, 0, white, 1, 0, 0), 0);
  ASSERT_EQ(DrawCounts(), std::vector<int>{2});
  ExpectPositions(Common(2), {{10.1f, 10.2f}, {11.1f, 10.2f}});

  // A circle cut by the draw area's top and left: only rows 5..area, each once, spans clipped.
  struct {
    int cx, cy, r;
  } const circles[] = {{8, 3, 6}, {20, 20, 12}, {30, -40, 45}, {15, 15, 3}};
  SetDrawClipRect(5, 5, 40, 30);
  for (const auto& c : circles) {
    d3d11fake::Reset();
    ASSERT_EQ(Graphics_D3D11_Prim_DrawCircle(c.cx, c.cy, c.r, white, 1, 0, 0), 0);
    const auto counts = DrawCounts();
    int n = 0;
    for (int k : counts) n += k;
    ASSERT_LE(counts.size(), 1u);
    const auto v = Common(n);
    std::set<int> rows;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
      const int y = static_cast<int>(v[i].y);
      EXPECT_TRUE(rows.insert(y).second) << "row " << y << " twice";
      EXPECT_GE(y, 5);
      EXPECT_LT(y, 30);
      EXPECT_GE(v[i].x, 5.1f);
      EXPECT_LE(v[i + 1].x, 40.1f);
      // The span is the circle's row: its half-width squared within the radius.
      const int left = static_cast<int>(v[i].x), dy = y - c.cy;
      if (left > 5) {
        EXPECT_LE((left - c.cx) * (left - c.cx) + dy * dy, (c.r + 1) * (c.r + 1));
      }
    }
    // Every row of the circle inside the area is there.
    for (int y = std::max(5, c.cy - c.r); y <= std::min(29, c.cy + c.r); ++y) {
      const int dy = y - c.cy;
      // Rows whose span reaches into the area horizontally.
      if (c.cx + c.r >= 5 && dy * dy <= c.r * c.r) {
        EXPECT_TRUE(rows.count(y)) << "row " << y << " missing";
      }
    }
  }
}

TEST_F(D3D11Prim, OutlinesAndThickShapesGoThroughTheCommonBuffer) {
  const uint32_t white = GetColorCode(255, 255, 255);
  SetDrawClipRect(0, 0, 64, 64);
  d3d11fake::Reset();
  ASSERT_EQ(Graphics_D3D11_Prim_DrawCircle(20, 20, 5, white, 0, 0, 0), 0);
  ASSERT_EQ(DrawCounts().size(), 1u);
  const auto points = Common(DrawCounts()[0]);
  std::set<std::pair<int, int>> seen;
  for (const auto& p : points) {
    EXPECT_NEAR(p.x - static_cast<int>(p.x), 0.1f, 1e-4);
    EXPECT_NEAR(p.y - static_cast<int>(p.y), 0.1f, 1e-4);
    const int dx = static_cast<int>(p.x) - 20, dy = static_cast<int>(p.y) - 20;
    EXPECT_NEAR(std::sqrt(static_cast<double>(dx * dx + dy * dy)), 5.0, 0.8);
    seen.insert({dx, dy});
  }
  for (auto e : {std::pair{5, 0}, std::pair{-5, 0}, std::pair{0, 5}, std::pair{0, -5}}) EXPECT_TRUE(seen.count(e));

  // Thickness below 2 is refused without a draw; a thick circle draws the span records' rows.
  d3d11fake::Reset();
  EXPECT_EQ(Graphics_D3D11_Prim_DrawCircleThick(20, 20, 10, white, 1), -1);
  EXPECT_EQ(Graphics_D3D11_Prim_DrawOvalThick(20, 20, 10, 6, white, 0), -1);
  EXPECT_TRUE(DrawCounts().empty());
  ASSERT_EQ(Graphics_D3D11_Prim_DrawCircleThick(20, 20, 10, white, 3), 0);
  ASSERT_EQ(DrawCounts().size(), 1u);
  const auto spans = Common(DrawCounts()[0]);
  // The centre row has the gap: two spans; the top row one.
  int centre = 0, top = 0;
  for (size_t i = 0; i < spans.size(); i += 2) {
    EXPECT_FLOAT_EQ(spans[i].y, spans[i + 1].y);
    if (static_cast<int>(spans[i].y) == 20) ++centre;
    if (static_cast<int>(spans[i].y) == 10) ++top;
  }
  EXPECT_EQ(centre, 2);
  EXPECT_EQ(top, 1);
  d3d11fake::Reset();
  EXPECT_EQ(Graphics_D3D11_Prim_DrawOval(20, 20, 0, 5, white, 1, 0, 0), -1);
  ASSERT_EQ(Graphics_D3D11_Prim_DrawOval(20, 20, -12, 4, white, 1, 0, 0), 0);
  ASSERT_EQ(DrawCounts(), std::vector<int>{18});  // rows 16..24
  const auto oval = Common(18);
  EXPECT_FLOAT_EQ(oval[0].x, 8.1f);  // the centre row: 20 - 12 .. 20 + 12
  EXPECT_FLOAT_EQ(oval[1].x, 33.1f);
  // An oval whose walk would take billions of steps is refused, not walked.
  d3d11fake::Reset();
  EXPECT_EQ(Graphics_D3D11_Prim_DrawOval(20, 20, 1 << 30, 1, white, 0, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_Prim_DrawOval(20, 20, 1, 1 << 30, white, 1, 0, 0), -1);
  EXPECT_TRUE(DrawCounts().empty());
}

TEST_F(D3D11Prim, ShapeColourScalesByTheBatchColour) {
  SetDrawBrightness(128, 255, 0);
  SelectDrawBlendMode(1, 100);  // alpha blend: the parameter is the alpha
  Graphics_FlushPendingVertices();
  ASSERT_EQ(Graphics_D3D11_Prim_FillBox(0, 0, 4, 4, GetColorCode(200, 100, 50)), 0);
  const uint32_t c = Batch()[0].colour;
  const uint32_t red = 200 * 128 / 255, green = 100, blue = 0;
  if (GraphicsDeviceCaps.vertexColorBGRA) EXPECT_EQ(c, 100u << 24 | red << 16 | green << 8 | blue);
  else EXPECT_EQ(c, 100u << 24 | blue << 16 | green << 8 | red);
  SetDrawBrightness(255, 255, 255);
  SelectDrawBlendMode(0, 255);
}

}  // namespace
