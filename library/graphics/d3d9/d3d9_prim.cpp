// The untextured shapes and the vertex lists on Direct3D 9.
#include "library/graphics/d3d9/d3d9_prim.h"

#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shader_handle.h"
#include "library/graphics/thickness_spans.h"
#include "library/image/color_code.h"
#include "library/image/oval_walk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

D3D9_BATCH& B = D3D9Batch;
D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;

constexpr uint32_t kShapeFlags = D3D9_DRAW_VERTEX_COLOUR;
constexpr int kGroupBytes = D3D9_PRIM_GROUP_VERTICES * static_cast<int>(sizeof(VERTEX_NOTEX_2D));
constexpr char16_t kNoRowFlags[] = u"メモリの確保に失敗しました in G_D3D_DrawCircle\n";

bool NoDevice() { return !D3D9Api_IsDeviceCreated(); }

// Steps 3 to 5 of every shape: the scene open, no texture, the state of an untextured draw.
void PrepareShape() {
  Graphics_D3D9_Device_BeginSceneOnce();
  if (D.texture != nullptr) Graphics_D3D9_Batch_SetTexture(nullptr);
  if (Graphics_D3D9_Batch_PreparationDue(kShapeFlags)) Graphics_D3D9_Batch_ApplyDrawSettings(kShapeFlags);
}

void Put(uint8_t* at, float x, float y, uint32_t colour, bool withColour) {
  const float z = DrawSettings.drawDepth;
  std::memcpy(at, &x, 4);
  std::memcpy(at + 4, &y, 4);
  std::memcpy(at + 8, &z, 4);
  if (withColour) std::memcpy(at + 16, &colour, 4);
}

// Writes the points into the batch as count vertices of the type; colourMask bit i: vertex i gets the colour.
int Append(const float (*points)[2], int count, int type, uint32_t colour, uint32_t colourMask) {
  uint8_t* at = Graphics_D3D9_Batch_Reserve(0, type, count);
  if (at == nullptr) return -1;
  const int stride = D3D9_BATCH_SLOTS[B.textureKind].stride;
  for (int i = 0; i < count; ++i, at += stride) Put(at, points[i][0], points[i][1], colour, (colourMask >> i) & 1);
  return 0;
}

VERTEX_NOTEX_2D Vertex(float x, float y, uint32_t colour) {
  return VERTEX_NOTEX_2D{x, y, DrawSettings.drawDepth, 1.0f, colour};
}

void DrawUP(int type, int primitives, const void* vertices, int stride) {
  D3D9Api_Device_DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(type), static_cast<UINT>(primitives), vertices,
                                 static_cast<UINT>(stride));
  ++D3D9DrawCalls;
}

// The circle and oval vertices in work buffer 0, drawn every 2000 vertices.
class VertexGroups {
 public:
  VertexGroups(int type, uint32_t colour) : type_(type), colour_(colour) {
    vertices_ = static_cast<VERTEX_NOTEX_2D*>(Graphics_GetWorkBuffer(0));
  }
  void Add(float x, float y) {
    vertices_[count_++] = Vertex(x, y, colour_);
    if (count_ == D3D9_PRIM_GROUP_VERTICES) Draw();
  }
  void Finish() {
    if (count_ > 0) Draw();
  }

 private:
  void Draw() {
    Graphics_D3D9_Batch_SelectVertexInput(1);
    DrawUP(type_, Graphics_D3D9_Batch_PrimitiveCount(type_, count_), vertices_, sizeof(VERTEX_NOTEX_2D));
    count_ = 0;
  }
  int type_;
  uint32_t colour_;
  VERTEX_NOTEX_2D* vertices_ = nullptr;
  int count_ = 0;
};

void AddPoint(VertexGroups& out, int x, int y) {
  const RECT& a = DrawSettings.drawArea;
  if (x < a.left || x >= a.right || y < a.top || y >= a.bottom) return;
  out.Add(static_cast<float>(x), static_cast<float>(y));
}

// The filled shapes' rows: each drawn once, its flag byte set then; a row outside the draw area is never drawn
// and its byte (there may be none for it) never touched.
class FilledRows {
 public:
  FilledRows(VertexGroups& out, int rightIn) : out_(out), rightIn_(rightIn) {
    flags_ = static_cast<uint8_t*>(Graphics_GetWorkBuffer(1));
  }
  void Span(int row, int xl, int xr) {
    const RECT& a = DrawSettings.drawArea;
    if (row < a.top || row >= a.bottom || row < 0) return;
    xr -= rightIn_;
    if (xr < a.left || xl >= a.right || xl > xr || flags_[row]) return;
    flags_[row] = 1;
    xl = std::max(xl, static_cast<int>(a.left));
    xr = std::min(xr, static_cast<int>(a.right) - 1);
    const float y = static_cast<float>(row);
    out_.Add(static_cast<float>(xl) + D3D9Module.spanStartOffset, y);
    out_.Add(static_cast<float>(xr + 1) + D3D9Module.spanEndOffset, y);
  }

 private:
  VertexGroups& out_;
  int rightIn_;
  uint8_t* flags_;
};

// Steps 1 and 2 of the circle and oval: the batch drawn, the device, work buffer 0 for the vertices.
int OpenDirectShape() {
  Graphics_FlushPendingVertices();
  if (NoDevice()) return -1;
  if (Graphics_ReserveWorkBuffer(0, kGroupBytes) < 0) return -1;
  PrepareShape();
  return 0;
}

// Work buffer 1 as cleared row flags up to the clip bottom. The log write's own result (0) would read as a
// success to the caller although nothing was drawn: -1.
int ReserveRowFlags() {
  const int rows = std::max(static_cast<int>(DrawSettings.drawArea.bottom), 1);
  if (Graphics_ReserveWorkBuffer(1, rows) < 0) {
    LogWriteTextUTF16LE(kNoRowFlags);
    return -1;
  }
  std::memset(Graphics_GetWorkBuffer(1), 0, static_cast<size_t>(rows));
  return 0;
}

// The midpoint circle of radius r: visit(dx, dy, down) for each step from dx = 0 while dx <= dy; down: the
// decision is not negative, so the step lowers dy (after the visit).
template <class Visit>
void WalkCircle(int r, Visit visit) {
  int d = 3 - 2 * r, dy = r;
  for (int dx = 0; dx <= dy; ++dx) {
    const bool down = d >= 0;
    visit(dx, dy, down);
    if (down) {
      --dy;
      d -= 4 * dy;
    }
    d += 4 * dx + 6;
  }
}

// The oval walk (the software renderer's) on the longer radius R with the shorter r: the main offset M from R
// down, the cross offset C grown through its accumulator. step(C, M, moved, down, first) at the first step and at
// the start of each loop step (moved: the last step changed M or C; down: this step lowers M, told before it
// does). The loop runs while M > 0 (outline) or M >= 0 (filled); the final C is returned.
template <class Step>
int WalkOval(int R, int r, bool filled, Step step) {
  OvalWalk w(R, r);
  step(0, R, false, w.P >= 0, true);
  bool moved = w.Step();
  while (filled ? w.u >= 0 : w.u > 0) {
    step(static_cast<int>(w.v), static_cast<int>(w.u), moved, w.P >= 0, false);
    moved = w.Step();
  }
  return static_cast<int>(w.v);
}

// The rows of a thick outline's records in work buffer 1, two spans at most per row. A span that misses the
// draw area is skipped: clamped, it would become a line along the area's edge and light pixels there.
int DrawThicknessRecords(uint32_t colour) {
  VertexGroups out(D3DPT_LINELIST, colour);
  const auto* records = static_cast<const uint8_t*>(Graphics_GetWorkBuffer(1));
  const RECT& a = DrawSettings.drawArea;
  const auto span = [&](int row, int xa, int xb) {
    if (xb < a.left || xa >= a.right) return;
    xa = std::max(xa, static_cast<int>(a.left));
    xb = std::min(xb, static_cast<int>(a.right) - 1);
    out.Add(static_cast<float>(xa), static_cast<float>(row));
    out.Add(static_cast<float>(xb + 1), static_cast<float>(row));
  };
  for (int y = std::max(static_cast<int>(a.top), 0); y < a.bottom; ++y) {
    const THICK_OUTLINE_SPAN s =
        Graphics_GetThicknessSpanRecord(records + static_cast<size_t>(y) * THICK_SPAN_RECORD_BYTES);
    if (!s.flags) continue;
    if (!(s.flags & (THICK_SPAN_INNER_LEFT | THICK_SPAN_INNER_RIGHT)) || s.innerLeft >= s.innerRight) {
      span(y, s.outerLeft, s.outerRight);
    } else {
      span(y, s.outerLeft, s.innerLeft);
      span(y, s.innerRight, s.outerRight);
    }
  }
  out.Finish();
  return 0;
}

IDirect3DTexture9* TileTexture(GRAPH_HANDLE_DATA* graph, int tile) {
  if (graph == nullptr || graph->image == nullptr) return nullptr;
  if (tile < 0 || tile >= graph->image->tileCount || graph->image->tiles[tile].deviceArea == nullptr) return nullptr;
  return static_cast<IDirect3DTexture9*>(Graphics_D3D9_TextureRecord(&graph->image->tiles[tile])->texture);
}

uint32_t AlphaBits(const GRAPH_HANDLE_DATA* graph) {
  uint32_t f = 0;
  if (graph->image != nullptr && graph->image->format.alphaChannel) f |= D3D9_DRAW_ALPHA_CHANNEL;
  if (graph->image != nullptr && graph->image->format.alphaTest) f |= D3D9_DRAW_ALPHA_TEST;
  return f;
}

// The opening of both vertex lists: the batch drawn, the scene open, no blend texture.
void OpenVertexList() {
  Graphics_FlushPendingVertices();
  Graphics_D3D9_Device_BeginSceneOnce();
  if (D.blendTexture != nullptr) Graphics_D3D9_Batch_SetBlendTexture(nullptr, 0, 0);
}

// A graph's texture of the tile bound (flags get the texture bits), or none without a graph.
uint32_t BindListTexture(GRAPH_HANDLE_DATA* graph, int tile) {
  if (graph == nullptr) {
    if (D.texture != nullptr) Graphics_D3D9_Batch_SetTexture(nullptr);
    return 0;
  }
  IDirect3DTexture9* texture = TileTexture(graph, tile);
  if (D.texture != texture) Graphics_D3D9_Batch_SetTexture(texture);
  return D3D9_DRAW_TEXTURED | AlphaBits(graph);
}

void DrawList(const VERTEX2D* vertices, int count, int type) {
  Graphics_D3D9_Batch_SelectVertexInput(0);
  DrawUP(type, Graphics_D3D9_Batch_PrimitiveCount(type, count), vertices, sizeof(VERTEX2D));
}

}  // namespace

uint32_t Graphics_D3D9_ShapeColour(unsigned colourCode) {
  int r = 0, g = 0, b = 0;
  GetColorComponents(colourCode, &r, &g, &b);
  const uint32_t w = B.vertexColour;
  const uint32_t red = ((w >> 16) & 0xFF) * static_cast<uint32_t>(r & 0xFF) / 255;
  const uint32_t green = ((w >> 8) & 0xFF) * static_cast<uint32_t>(g & 0xFF) / 255;
  const uint32_t blue = (w & 0xFF) * static_cast<uint32_t>(b & 0xFF) / 255;
  return (w & 0xFF000000u) | red << 16 | green << 8 | blue;
}

int Graphics_D3D9_Prim_DrawLine(int x1, int y1, int x2, int y2, unsigned colour) {
  if (NoDevice()) return -1;
  if (x1 == x2 && y1 == y2) return 0;
  PrepareShape();
  float ex = static_cast<float>(x2), ey = static_cast<float>(y2);
  // The end pulled a tenth towards the start: the rasteriser leaves out the last pixel of a line whichever way
  // it runs.
  if (x1 == x2) ey += y2 > y1 ? -0.1f : 0.1f;
  else if (y1 == y2) ex += x2 > x1 ? -0.1f : 0.1f;
  const float p[2][2] = {{static_cast<float>(x1), static_cast<float>(y1)}, {ex, ey}};
  return Append(p, 2, D3DPT_LINELIST, Graphics_D3D9_ShapeColour(colour), 0x3) < 0 ? -1 : 0;
}

int Graphics_D3D9_Prim_DrawBoxOutline(int x1, int y1, int x2, int y2, unsigned colour) {
  if (NoDevice()) return -1;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // An empty box has no ring; its edge rectangles would still light a row and two columns.
  if (x1 == x2 || y1 == y2) return 0;
  PrepareShape();
  const int edges[4][4] = {{x1, y1, x2, y1 + 1},
                           {x2 - 1, y1 + 1, x2, y2},
                           {x1, y1 + 1, x1 + 1, y2},
                           {x1 + 1, y2 - 1, x2 - 1, y2}};
  float p[24][2];
  for (int i = 0; i < 4; ++i) {
    const float l = static_cast<float>(edges[i][0]), t = static_cast<float>(edges[i][1]);
    const float r = static_cast<float>(edges[i][2]), b = static_cast<float>(edges[i][3]);
    const float quad[6][2] = {{l, t}, {r, t}, {l, b}, {r, b}, {l, b}, {r, t}};
    std::memcpy(p[i * 6], quad, sizeof quad);
  }
  return Append(p, 24, D3DPT_TRIANGLELIST, Graphics_D3D9_ShapeColour(colour), 0xFFFFFF) < 0 ? -1 : 0;
}

int Graphics_D3D9_Prim_FillBox(int x1, int y1, int x2, int y2, unsigned colour) {
  if (NoDevice()) return -1;
  RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  ClipRectToRect(&r, &DrawSettings.drawArea);
  if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return 0;
  PrepareShape();
  const float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
  const float rt = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
  const float p[6][2] = {{l, t}, {rt, t}, {l, b}, {rt, b}, {l, b}, {rt, t}};
  // Flat shading takes the colour of each triangle's first vertex.
  return Append(p, 6, D3DPT_TRIANGLELIST, Graphics_D3D9_ShapeColour(colour), 0x9) < 0 ? -1 : 0;
}

int Graphics_D3D9_Prim_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, unsigned colour,
                                    int fill) {
  if (NoDevice()) return -1;
  PrepareShape();
  const uint32_t c = Graphics_D3D9_ShapeColour(colour);
  if (!fill) {
    const float p[6][2] = {{x1, y1}, {x2, y2}, {x2, y2}, {x3, y3}, {x3, y3}, {x1, y1}};
    return Append(p, 6, D3DPT_LINELIST, c, 0x3F) < 0 ? -1 : 0;
  }
  const float cross = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
  const int cull = DrawSettings.cullMode;
  const bool exchange = (cull == 1 && cross < 1) || (cull == 2 && cross >= 0);
  const float p[3][2] = {{x1, y1}, {exchange ? x3 : x2, exchange ? y3 : y2}, {exchange ? x2 : x3, exchange ? y2 : y3}};
  return Append(p, 3, D3DPT_TRIANGLELIST, c, 0x1) < 0 ? -1 : 0;
}

int Graphics_D3D9_Prim_FillQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                unsigned colour, int fill) {
  Graphics_FlushPendingVertices();
  if (NoDevice()) return -1;
  PrepareShape();
  const uint32_t c = Graphics_D3D9_ShapeColour(colour);
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  if (!fill) {
    const VERTEX_NOTEX_2D v[5] = {Vertex(x1, y1, c), Vertex(x2, y2, c), Vertex(x3, y3, c), Vertex(x4, y4, c),
                                  Vertex(x1, y1, c)};
    DrawUP(D3DPT_LINESTRIP, 4, v, sizeof(VERTEX_NOTEX_2D));
    return 0;
  }
  const float c1 = (x2 - x1) * (y4 - y1) - (y2 - y1) * (x4 - x1);
  const float c2 = (y2 - y3) * (x4 - x3) - (x2 - x3) * (y4 - y3);
  const bool fourth = c1 < 0 || (c1 == 0 && c2 <= 0);
  const VERTEX_NOTEX_2D a = fourth ? Vertex(x4, y4, c) : Vertex(x2, y2, c);
  const VERTEX_NOTEX_2D b = fourth ? Vertex(x2, y2, c) : Vertex(x4, y4, c);
  const VERTEX_NOTEX_2D v[4] = {Vertex(x1, y1, c), a, b, Vertex(x3, y3, c)};
  DrawUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(VERTEX_NOTEX_2D));
  return 0;
}

int Graphics_D3D9_Prim_DrawCircle(int x, int y, int r, unsigned colour, int fill, int rightIn, int bottomIn) {
  if (OpenDirectShape() < 0) return -1;
  const uint32_t c = Graphics_D3D9_ShapeColour(colour);
  const int ri = rightIn ? 1 : 0, bi = bottomIn ? 1 : 0;
  if (fill) {
    if (ReserveRowFlags() < 0) return -1;
    VertexGroups out(D3DPT_LINELIST, c);
    FilledRows rows(out, ri);
    rows.Span(y, x - r, x + r);
    WalkCircle(r, [&](int dx, int dy, bool down) {
      rows.Span(y + dx - bi, x - dy, x + dy);
      rows.Span(y - dx, x - dy, x + dy);
      if (down) {
        rows.Span(y + dy - bi, x - dx, x + dx);
        rows.Span(y - dy, x - dx, x + dx);
      }
    });
    out.Finish();
    return 0;
  }
  VertexGroups out(D3DPT_POINTLIST, c);
  WalkCircle(r, [&](int dx, int dy, bool) {
    if (dx == 0) {
      AddPoint(out, x - dy, y);
      AddPoint(out, x + dy - ri, y);
      AddPoint(out, x, y + dy - bi);
      AddPoint(out, x, y - dy);
      return;
    }
    AddPoint(out, x + dx - ri, y + dy - bi);
    AddPoint(out, x - dx, y + dy - bi);
    AddPoint(out, x + dx - ri, y - dy);
    AddPoint(out, x - dx, y - dy);
    AddPoint(out, x + dy - ri, y + dx - bi);
    AddPoint(out, x - dy, y + dx - bi);
    AddPoint(out, x + dy - ri, y - dx);
    AddPoint(out, x - dy, y - dx);
  });
  out.Finish();
  return 0;
}

int Graphics_D3D9_Prim_DrawOval(int a, int b, int rx, int ry, unsigned colour, int fill, int rightIn,
                                int bottomIn) {
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) return -1;
  if (OpenDirectShape() < 0) return -1;
  const uint32_t c = Graphics_D3D9_ShapeColour(colour);
  const int ri = rightIn ? 1 : 0, bi = bottomIn ? 1 : 0;
  const bool tall = rx < ry;
  const int R = tall ? ry : rx, r = tall ? rx : ry;
  // (cross, main) offsets as (x, y) offsets.
  const auto dxOf = [&](int cross, int main) { return tall ? cross : main; };
  const auto dyOf = [&](int cross, int main) { return tall ? main : cross; };
  if (fill) {
    if (ReserveRowFlags() < 0) return -1;
    VertexGroups out(D3DPT_LINELIST, c);
    FilledRows rows(out, ri);
    if (!tall) rows.Span(b, a - R, a + R);
    WalkOval(R, r, true, [&](int C, int M, bool moved, bool down, bool) {
      if (tall && down) {
        rows.Span(b + M - bi, a - C, a + C);
        rows.Span(b - M, a - C, a + C);
      } else if (!tall && moved) {
        rows.Span(b + C - bi, a - M, a + M);
        rows.Span(b - C, a - M, a + M);
      }
    });
    out.Finish();
    return 0;
  }
  VertexGroups out(D3DPT_POINTLIST, c);
  const auto plot = [&](int dx, int dy) {
    AddPoint(out, a + dx - (dx > 0 ? ri : 0), b + dy - (dy > 0 ? bi : 0));
  };
  plot(-dxOf(0, R), -dyOf(0, R));
  plot(dxOf(0, R), dyOf(0, R));
  const int last = WalkOval(R, r, false, [&](int C, int M, bool moved, bool, bool first) {
    if (first || !moved) return;
    const int dx = dxOf(C, M), dy = dyOf(C, M);
    plot(dx, dy);
    plot(-dx, dy);
    plot(dx, -dy);
    plot(-dx, -dy);
  });
  plot(-dxOf(last, 0), -dyOf(last, 0));
  plot(dxOf(last, 0), dyOf(last, 0));
  out.Finish();
  return 0;
}

int Graphics_D3D9_Prim_DrawCircleThick(int x, int y, int r, unsigned colour, int thickness) {
  if (thickness <= 1) return -1;
  if (OpenDirectShape() < 0) return -1;
  if (Graphics_MakeCircleThicknessSpanRecords(x, y, r, thickness) < 0) return -1;
  return DrawThicknessRecords(Graphics_D3D9_ShapeColour(colour));
}

int Graphics_D3D9_Prim_DrawOvalThick(int x, int y, int rx, int ry, unsigned colour, int thickness) {
  if (thickness <= 1) return -1;
  if (OpenDirectShape() < 0) return -1;
  const int made = Graphics_MakeOvalThicknessSpanRecords(x, y, rx, ry, thickness);
  if (made < 0) return made;
  return DrawThicknessRecords(Graphics_D3D9_ShapeColour(colour));
}

int Graphics_D3D9_Prim_DrawScreenVertexList(const VERTEX2D* vertices, int count, int primitiveType,
                                            GRAPH_HANDLE_DATA* graph, int transparent, int is3D, int tile) {
  if (NoDevice()) return -1;
  OpenVertexList();
  uint32_t flags = (is3D ? 0x58F8u : 0x5078u) | (transparent ? D3D9_DRAW_TRANSPARENT : 0);
  flags |= BindListTexture(graph, tile);
  if (Graphics_D3D9_Batch_PreparationDue(flags)) Graphics_D3D9_Batch_ApplyDrawSettings(flags);
  DrawList(vertices, count, primitiveType);
  return 0;
}

int Graphics_D3D9_Prim_DrawVertexListImmediate(VERTEX2D* vertices, int count, int primitiveType, void* graphOrHandle,
                                               uint32_t flags, int texCoordMode, int is3D, int mirrorX, int mirrorY,
                                               int tile, int handleFlag) {
  if (NoDevice()) return -1;
  OpenVertexList();
  uint32_t f = flags | (texCoordMode == 1 ? 0x1000u : 0x5078u) | (is3D ? 0x880u : 0u);
  GRAPH_HANDLE_DATA* graph = nullptr;
  if (!handleFlag) {
    graph = static_cast<GRAPH_HANDLE_DATA*>(graphOrHandle);
    f |= BindListTexture(graph, tile);
    if (Graphics_D3D9_Batch_PreparationDue(f)) Graphics_D3D9_Batch_ApplyDrawSettings(f);
  } else {
    const int handle = static_cast<int>(reinterpret_cast<intptr_t>(graphOrHandle));
    SHADOWMAP_HANDLE_DATA* shadowMap =
        HandleTypeOf(handle) == HANDLE_TYPE_SHADOW_MAP ? GetShadowMapHandleData(handle) : nullptr;
    if (shadowMap != nullptr) {
      f |= D3D9_DRAW_TEXTURED;
      IDirect3DTexture9* texture = Graphics_D3D9_ShadowMapTexture(shadowMap);
      if (D.texture != texture) Graphics_D3D9_Batch_SetTexture(texture);
      if (Graphics_D3D9_Batch_PreparationDue(f)) Graphics_D3D9_Batch_ApplyDrawSettings(f);
    }
  }
  if (texCoordMode == 1 && graph != nullptr && graph->drawInfoCount > 0 && vertices != nullptr) {
    const GRAPH_TILE_DRAW_INFO& d = graph->drawInfo[0];
    float left = d.vertex[0].u, right = d.vertex[3].u, top = d.vertex[0].v, bottom = d.vertex[3].v;
    if (mirrorX) std::swap(left, right);
    if (mirrorY) std::swap(top, bottom);
    // TL, TR, BL, BR, BL, TR.
    static constexpr bool kRight[6] = {false, true, false, true, false, true};
    static constexpr bool kBottom[6] = {false, false, true, true, true, false};
    for (int q = 0; q < count / 6; ++q) {
      for (int i = 0; i < 6; ++i) {
        VERTEX2D& v = vertices[q * 6 + i];
        v.u = kRight[i] ? right : left;
        v.v = kBottom[i] ? bottom : top;
      }
    }
  }
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  DrawUP(primitiveType, Graphics_D3D9_Batch_PrimitiveCount(primitiveType, count), vertices, sizeof(VERTEX2D));
  return 0;
}
