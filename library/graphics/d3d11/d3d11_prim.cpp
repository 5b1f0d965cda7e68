// The untextured shapes on Direct3D 11.
#include "library/graphics/d3d11/d3d11_prim.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/thickness_spans.h"
#include "library/image/color_code.h"
#include "library/image/oval_walk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kShapeFlags = D3D11_DRAW_UNTEXTURED;
constexpr int kGroupVertices = 2000;
constexpr int kGroupBytes = kGroupVertices * static_cast<int>(sizeof(VERTEX_NOTEX_2D));
constexpr int kPoints = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
constexpr int kLines = D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
constexpr int kTriangles = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
// About a quarter of a second of walking.
constexpr int64_t kLongestOvalWalk = int64_t{1} << 26;
constexpr char16_t kNoRowFlags[] = u"メモリの確保に失敗しました in G_D3D_DrawCircle\n";

bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }

// Every shape draws untextured with the shape flag word.
void BeginShape() {
  if (D3D11DrawState.Texture) Graphics_D3D11_Batch_SetTexture(nullptr, nullptr);
  // Nothing chose a pixel shader since the device came up (the texture was already none): choose one now, else
  // the shapes would draw with no pixel shader and show nothing.
  if (!D3D11DeviceState.PixelShader) D3D11DrawState.ShaderChanged = 1;
  if (DrawSettingsChanged || D3D11DrawState.SettingsChanged || D3D11DrawState.ShaderChanged || D3D11DrawState.LastDrawFlags != kShapeFlags) {
    Graphics_D3D11_Batch_ApplyDrawSettings(kShapeFlags);
  }
}

VERTEX_NOTEX_2D Vertex(float x, float y, uint32_t colour) {
  return VERTEX_NOTEX_2D{x, y, DrawSettings.drawDepth, 1.0f, colour};
}

// Appends the vertices to the batch; -1 when the batch has nowhere to put them.
int Append(const VERTEX_NOTEX_2D* vertices, int count, int topology) {
  uint8_t* place = Graphics_D3D11_Batch_Reserve(count, topology);
  if (!place) return -1;
  std::memcpy(place, vertices, static_cast<size_t>(count) * sizeof(VERTEX_NOTEX_2D));
  return 0;
}

// The six vertices of the rectangle [left, right) x [top, bottom), in the outline's corner order.
void PutRectangle(VERTEX_NOTEX_2D* out, int left, int top, int right, int bottom, uint32_t colour) {
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(right), b = static_cast<float>(bottom);
  out[0] = Vertex(r, t, colour);
  out[1] = Vertex(l, t, colour);
  out[2] = Vertex(r, b, colour);
  out[3] = Vertex(l, b, colour);
  out[4] = Vertex(r, b, colour);
  out[5] = Vertex(l, t, colour);
}

// The circle and oval bodies' vertex collector: work buffer 0, drawn every 2000 vertices through the common
// vertex buffer.
class VertexGroups {
 public:
  VertexGroups(int topology, uint32_t colour) : topology_(topology), colour_(colour) {
    vertices_ = static_cast<VERTEX_NOTEX_2D*>(Graphics_GetWorkBuffer(0));
  }
  void Add(float x, float y) {
    vertices_[count_++] = Vertex(x, y, colour_);
    if (count_ == kGroupVertices) Draw();
  }
  void Finish() {
    if (count_ > 0) Draw();
  }

 private:
  void Draw() {
    Graphics_D3D11_CommonVB_Draw(D3D11_VERTEX_FORMAT_NOTEX_2D, topology_, vertices_, count_, 1);
    count_ = 0;
  }
  int topology_;
  uint32_t colour_;
  VERTEX_NOTEX_2D* vertices_ = nullptr;
  int count_ = 0;
};

// The span xa..xb (inclusive) of row y clipped to the draw area, as a line of two vertices at the row's height
// plus dy; nothing when it lies outside.
void AddSpan(VertexGroups& out, int y, int xa, int xb, float dy) {
  const RECT& a = DrawSettings.drawArea;
  if (y < a.top || y >= a.bottom || xb < a.left || xa >= a.right || xa > xb) return;
  out.Add(static_cast<float>(std::max(xa, static_cast<int>(a.left))) + 0.1f, static_cast<float>(y) + dy);
  out.Add(static_cast<float>(std::min(xb, static_cast<int>(a.right) - 1)) + 1.1f, static_cast<float>(y) + dy);
}

void AddPoint(VertexGroups& out, int x, int y) {
  const RECT& a = DrawSettings.drawArea;
  if (x < a.left || x >= a.right || y < a.top || y >= a.bottom) return;
  out.Add(static_cast<float>(x) + 0.1f, static_cast<float>(y) + 0.1f);
}

// The start of the circle and oval bodies: the batch drawn, the shape state, work buffer 0 for the vertices and,
// filled, work buffer 1 as cleared row flags. -1 when a buffer cannot be had.
int BeginCpuShape(int fill) {
  Graphics_FlushPendingVertices();
  BeginShape();
  if (Graphics_ReserveWorkBuffer(0, kGroupBytes) < 0) return -1;
  if (!fill) return 0;
  const int rows = std::max(static_cast<int>(DrawSettings.drawArea.bottom), 1);
  if (Graphics_ReserveWorkBuffer(1, rows) < 0) {
    // The log write's own result (0) would read as a success to the caller: the draw did not happen.
    LogWriteTextUTF16LE(kNoRowFlags);
    return -1;
  }
  std::memset(Graphics_GetWorkBuffer(1), 0, static_cast<size_t>(rows));
  return 0;
}

// A filled row: drawn once, its flag set. Rows outside the draw area have no flag byte to touch and are never
// drawn.
void FilledRow(VertexGroups& out, int cx, int y, int halfWidth) {
  const RECT& a = DrawSettings.drawArea;
  if (y < a.top || y >= a.bottom || y < 0) return;
  uint8_t* flags = static_cast<uint8_t*>(Graphics_GetWorkBuffer(1));
  if (flags[y]) return;
  flags[y] = 1;
  AddSpan(out, y, cx - halfWidth, cx + halfWidth, 0.2f);
}

// The midpoint walk of the circle of radius r, from (0, r) to the diagonal: visit(x, y, decisionNotNegative)
// at each column before the step.
template <class Visit>
void WalkCircle(int r, Visit visit) {
  int x = 0, y = r, d = 3 - 2 * r;
  while (x <= y) {
    const bool down = d >= 0;
    visit(x, y, down);
    if (down) {
      d += 4 * (x - y) + 10;
      --y;
    } else {
      d += 4 * x + 6;
    }
    ++x;
  }
}

// The rows and points of a thick outline's records in work buffer 1.
int DrawThicknessRecords(uint32_t colour) {
  VertexGroups out(kLines, colour);
  const auto* records = static_cast<const uint8_t*>(Graphics_GetWorkBuffer(1));
  const RECT& a = DrawSettings.drawArea;
  for (int y = std::max(static_cast<int>(a.top), 0); y < a.bottom; ++y) {
    const THICK_OUTLINE_SPAN s = Graphics_GetThicknessSpanRecord(records + static_cast<size_t>(y) * THICK_SPAN_RECORD_BYTES);
    if (!s.flags) continue;
    if ((s.flags & (THICK_SPAN_INNER_LEFT | THICK_SPAN_INNER_RIGHT)) && s.innerLeft < s.innerRight) {
      AddSpan(out, y, s.outerLeft, s.innerLeft, 0.1f);
      AddSpan(out, y, s.innerRight, s.outerRight, 0.1f);
    } else {
      AddSpan(out, y, s.outerLeft, s.outerRight, 0.1f);
    }
  }
  out.Finish();
  return 0;
}

}  // namespace

uint32_t Graphics_D3D11_ShapeColour(unsigned colourCode) {
  int r = 0, g = 0, b = 0;
  GetColorComponents(colourCode, &r, &g, &b);
  const uint32_t c = D3D11Batch.Colour;
  const bool bgra = GraphicsDeviceCaps.vertexColorBGRA != 0;
  const uint32_t br = bgra ? (c >> 16) & 0xFF : c & 0xFF;
  const uint32_t bg = (c >> 8) & 0xFF;
  const uint32_t bb = bgra ? c & 0xFF : (c >> 16) & 0xFF;
  const uint32_t red = static_cast<uint32_t>(r & 0xFF) * br / 255;
  const uint32_t green = static_cast<uint32_t>(g & 0xFF) * bg / 255;
  const uint32_t blue = static_cast<uint32_t>(b & 0xFF) * bb / 255;
  const uint32_t alpha = c & 0xFF000000u;
  return bgra ? alpha | red << 16 | green << 8 | blue : alpha | blue << 16 | green << 8 | red;
}

int Graphics_D3D11_Prim_FillBox(int x1, int y1, int x2, int y2, unsigned colour) {
  if (NoDevice()) return -1;
  BeginShape();
  RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  ClipRectToRect(&r, &DrawSettings.drawArea);
  if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return 0;
  const uint32_t c = Graphics_D3D11_ShapeColour(colour);
  const float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
  const float rt = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
  const VERTEX_NOTEX_2D v[6] = {Vertex(l, t, c), Vertex(rt, t, c), Vertex(l, b, c),
                                Vertex(rt, b, c), Vertex(l, b, c), Vertex(rt, t, c)};
  return Append(v, 6, kTriangles) < 0 ? -1 : 0;
}

int Graphics_D3D11_Prim_DrawBoxOutline(int x1, int y1, int x2, int y2, unsigned colour) {
  if (NoDevice()) return -1;
  BeginShape();
  // Each pair ordered on its own, as the filled box: a box given by two other corners is the same box.
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left == right || top == bottom) return 0;
  // A box may span the whole int range (a save's picture can): its width and height are taken in 64 bits.
  const int64_t width = int64_t{right} - left, height = int64_t{bottom} - top;
  const uint32_t c = Graphics_D3D11_ShapeColour(colour);
  // The ring of the pixels left..right-1 by top..bottom-1, each once: the top and bottom rows whole, the
  // columns between them.
  VERTEX_NOTEX_2D v[24];
  int n = 0;
  PutRectangle(v + n, left, top, right, top + 1, c);
  n += 6;
  if (height > 1) {
    PutRectangle(v + n, left, bottom - 1, right, bottom, c);
    n += 6;
  }
  if (height > 2) {
    PutRectangle(v + n, left, top + 1, left + 1, bottom - 1, c);
    n += 6;
    if (width > 1) {
      PutRectangle(v + n, right - 1, top + 1, right, bottom - 1, c);
      n += 6;
    }
  }
  return Append(v, n, kTriangles) < 0 ? -1 : 0;
}

int Graphics_D3D11_Prim_DrawLine(int x1, int y1, int x2, int y2, unsigned colour) {
  if (NoDevice()) return -1;
  if (x1 == x2 && y1 == y2) return 0;
  BeginShape();
  const uint32_t c = Graphics_D3D11_ShapeColour(colour);
  float ax = static_cast<float>(x1) + 0.5f, ay = static_cast<float>(y1) + 0.5f;
  float bx = static_cast<float>(x2) + 0.5f, by = static_cast<float>(y2) + 0.5f;
  // Pulled a tenth back along the line, so that the rasteriser's rule of leaving the last pixel out keeps the
  // first pixel and drops the last one whichever way the line runs.
  if (x1 == x2) {
    const float pull = y1 < y2 ? -0.1f : 0.1f;
    ay += pull;
    by += pull;
  } else if (y1 == y2) {
    const float pull = x1 < x2 ? -0.1f : 0.1f;
    ax += pull;
    bx += pull;
  }
  const VERTEX_NOTEX_2D v[2] = {Vertex(ax, ay, c), Vertex(bx, by, c)};
  return Append(v, 2, kLines) < 0 ? -1 : 0;
}

int Graphics_D3D11_Prim_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, unsigned colour,
                                     int fill) {
  if (NoDevice()) return -1;
  BeginShape();
  const uint32_t c = Graphics_D3D11_ShapeColour(colour);
  if (!fill) {
    const VERTEX_NOTEX_2D v[6] = {Vertex(x1, y1, c), Vertex(x2, y2, c), Vertex(x2, y2, c),
                                  Vertex(x3, y3, c), Vertex(x3, y3, c), Vertex(x1, y1, c)};
    return Append(v, 6, kLines) < 0 ? -1 : 0;
  }
  const float cross = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
  const int cull = DrawSettings.cullMode;
  const bool exchange = (cull == 1 && !(cross > 0)) || (cull == 2 && !(cross < 0));
  const VERTEX_NOTEX_2D v[3] = {Vertex(x1, y1, c), exchange ? Vertex(x3, y3, c) : Vertex(x2, y2, c),
                                exchange ? Vertex(x2, y2, c) : Vertex(x3, y3, c)};
  return Append(v, 3, kTriangles) < 0 ? -1 : 0;
}

int Graphics_D3D11_Prim_DrawCircle(int cx, int cy, int r, unsigned colour, int fill, int, int) {
  if (NoDevice()) return -1;
  if (BeginCpuShape(fill) < 0) return -1;
  const uint32_t c = Graphics_D3D11_ShapeColour(colour);
  if (fill) {
    VertexGroups out(kLines, c);
    FilledRow(out, cx, cy, r);
    WalkCircle(r, [&](int x, int y, bool down) {
      if (x > 0) {
        FilledRow(out, cx, cy + x, y);
        FilledRow(out, cx, cy - x, y);
      }
      if (down) {
        FilledRow(out, cx, cy + y, x);
        FilledRow(out, cx, cy - y, x);
      }
    });
    out.Finish();
    return 0;
  }
  VertexGroups out(kPoints, c);
  WalkCircle(r, [&](int x, int y, bool) {
    if (x == 0) {
      AddPoint(out, cx + y, cy);
      AddPoint(out, cx - y, cy);
      AddPoint(out, cx, cy + y);
      AddPoint(out, cx, cy - y);
      return;
    }
    AddPoint(out, cx + x, cy + y);
    AddPoint(out, cx - x, cy + y);
    AddPoint(out, cx + x, cy - y);
    AddPoint(out, cx - x, cy - y);
    if (x == y) return;  // on the diagonal the other four are the same pixels
    AddPoint(out, cx + y, cy + x);
    AddPoint(out, cx - y, cy + x);
    AddPoint(out, cx + y, cy - x);
    AddPoint(out, cx - y, cy - x);
  });
  out.Finish();
  return 0;
}

int Graphics_D3D11_Prim_DrawOval(int cx, int cy, int rx, int ry, unsigned colour, int fill, int, int) {
  if (NoDevice()) return -1;
  const int64_t F = std::llabs(static_cast<int64_t>(rx)), G = std::llabs(static_cast<int64_t>(ry));
  if (F == 0 || G == 0) return -1;
  const bool wide = F >= G;
  // The walk takes a step per accumulation: an oval so long and thin that it would take minutes is refused.
  if (OvalWalkSteps(wide ? F : G, wide ? G : F) > kLongestOvalWalk) return -1;
  if (BeginCpuShape(fill) < 0) return -1;
  const uint32_t c = Graphics_D3D11_ShapeColour(colour);
  // The software renderer's walk, so that both draw the same pixels.
  OvalWalk w(wide ? F : G, wide ? G : F);
  const auto at = [](int base, int64_t offset) { return static_cast<int>(base + offset); };
  if (fill) {
    VertexGroups out(kLines, c);
    if (wide) {
      FilledRow(out, cx, cy, static_cast<int>(F));
      while (w.u >= 0) {
        w.Step();
        if (w.advanced && w.u >= 0) {
          FilledRow(out, cx, at(cy, w.v), static_cast<int>(w.u));
          FilledRow(out, cx, at(cy, -w.v), static_cast<int>(w.u));
        }
      }
    } else {
      // Before each move that shrinks u the row distance u has its widest half-width v.
      while (w.u >= 0) {
        if (w.P >= 0) {
          FilledRow(out, cx, at(cy, -w.u), static_cast<int>(w.v));
          FilledRow(out, cx, at(cy, w.u), static_cast<int>(w.v));
        }
        w.Step();
      }
    }
    out.Finish();
    return 0;
  }
  VertexGroups out(kPoints, c);
  const auto four = [&](int64_t x, int64_t y) {
    AddPoint(out, at(cx, -x), at(cy, -y));
    AddPoint(out, at(cx, x), at(cy, -y));
    AddPoint(out, at(cx, -x), at(cy, y));
    AddPoint(out, at(cx, x), at(cy, y));
  };
  if (wide) {
    AddPoint(out, at(cx, -F), cy);
    AddPoint(out, at(cx, F), cy);
  } else {
    AddPoint(out, cx, at(cy, -G));
    AddPoint(out, cx, at(cy, G));
  }
  do {
    if (w.Step() && w.u > 0) wide ? four(w.u, w.v) : four(w.v, w.u);
  } while (w.u > 0);
  if (wide) {
    AddPoint(out, cx, at(cy, -w.v));
    AddPoint(out, cx, at(cy, w.v));
  } else {
    AddPoint(out, at(cx, -w.v), cy);
    AddPoint(out, at(cx, w.v), cy);
  }
  out.Finish();
  return 0;
}

int Graphics_D3D11_Prim_DrawCircleThick(int cx, int cy, int r, unsigned colour, int thickness) {
  if (thickness < 2 || NoDevice()) return -1;
  Graphics_FlushPendingVertices();
  BeginShape();
  if (Graphics_ReserveWorkBuffer(0, kGroupBytes) < 0) return -1;
  if (Graphics_MakeCircleThicknessSpanRecords(cx, cy, r, thickness) < 0) return -1;
  return DrawThicknessRecords(Graphics_D3D11_ShapeColour(colour));
}

int Graphics_D3D11_Prim_DrawOvalThick(int cx, int cy, int rx, int ry, unsigned colour, int thickness) {
  if (thickness < 2 || NoDevice()) return -1;
  Graphics_FlushPendingVertices();
  BeginShape();
  if (Graphics_ReserveWorkBuffer(0, kGroupBytes) < 0) return -1;
  if (Graphics_MakeOvalThicknessSpanRecords(cx, cy, rx, ry, thickness) < 0) return -1;
  return DrawThicknessRecords(Graphics_D3D11_ShapeColour(colour));
}

int Graphics_D3D11_Prim_FillQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 unsigned colour, int fill) {
  if (NoDevice()) return -1;
  BeginShape();
  const uint32_t c = Graphics_D3D11_ShapeColour(colour);
  const VERTEX_NOTEX_2D p[4] = {Vertex(x1, y1, c), Vertex(x2, y2, c), Vertex(x3, y3, c), Vertex(x4, y4, c)};
  if (fill) {
    if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
    const VERTEX_NOTEX_2D v[6] = {p[0], p[1], p[3], p[2], p[3], p[1]};
    return Append(v, 6, kTriangles) < 0 ? -1 : 0;
  }
  for (int i = 0; i < 4; ++i) {
    const VERTEX_NOTEX_2D v[2] = {p[i], p[(i + 1) % 4]};
    if (Append(v, 2, kLines) < 0) return -1;
  }
  return 0;
}

int Graphics_D3D11_Prim_DrawScreenVertexList(const VERTEX2D* vertices, int count, int topology,
                                             GRAPH_HANDLE_DATA* graph, uint32_t flagWord, int trans, int shaderFlag,
                                             int tileIndex) {
  if (NoDevice()) return -1;
  if (!vertices || count <= 0) return 0;
  // Fans and the other kinds of the front end's numbering have no Direct3D 11 topology.
  if (topology < D3D11_PRIMITIVE_TOPOLOGY_POINTLIST || topology > D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP) return -1;
  Graphics_FlushPendingVertices();
  uint32_t flags = flagWord + (shaderFlag ? 0x5880u : 0x5000u);
  flags |= static_cast<uint32_t>(trans & 1);
  if (graph && graph->image && graph->image->format.texture) {
    if (tileIndex < 0 || tileIndex >= graph->drawInfoCount) return -1;
    flags += graph->image->format.alphaChannel ? 0x18000u : 0x8000u;
    if (graph->image->format.alphaTest) flags += 0x20000u;
    ID3D11Texture2D* texture = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    if (const GRAPH_TEXTURE_TILE* tile = graph->drawInfo[tileIndex].tile) {
      Graphics_D3D11_TileTexture(tile, &texture, &view);
    }
    if (D3D11DrawState.Texture != texture || D3D11DrawState.TextureView != view) {
      Graphics_D3D11_Batch_SetTexture(texture, view);
    }
  } else if (D3D11DrawState.Texture) {
    Graphics_D3D11_Batch_SetTexture(nullptr, nullptr);
  }
  if (!D3D11DeviceState.PixelShader) D3D11DrawState.ShaderChanged = 1;
  if (DrawSettingsChanged || D3D11DrawState.SettingsChanged || D3D11DrawState.ShaderChanged ||
      D3D11DrawState.TextureChanged || D3D11DrawState.LastDrawFlags != flags) {
    Graphics_D3D11_Batch_ApplyDrawSettings(flags);
  }
  // Feature level 9 devices read vertex colours as 0xAABBGGRR: a copy with red and blue exchanged is drawn, the
  // caller's vertices (which may be read-only) stay as they are.
  if (D3D11Module.featureLevel < D3D_FEATURE_LEVEL_10_0) {
    static std::vector<VERTEX2D> swapped;
    swapped.assign(vertices, vertices + count);
    for (VERTEX2D& v : swapped) std::swap(v.r, v.b);
    return Graphics_D3D11_CommonVB_Draw(D3D11_VERTEX_FORMAT_2D, topology, swapped.data(), count, 1);
  }
  return Graphics_D3D11_CommonVB_Draw(D3D11_VERTEX_FORMAT_2D, topology, vertices, count, 1);
}
