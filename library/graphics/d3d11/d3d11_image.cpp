// The image draws on Direct3D 11.
#include "library/graphics/d3d11/d3d11_image.h"

#include "library/core/base_functions.h"
#include "library/core/system_base.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_blend.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

D3D11_DRAW_STATE& D = D3D11DrawState;

bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }

// A corner of a quad on its way to the batch: screen position, image texture coordinates and blend-graph
// texture coordinates.
struct Corner {
  float x, y, u, v, bu, bv;
};

// The two triangles of a quad: top-left, top-right, bottom-left, then bottom-right, bottom-left, top-right; the
// other winding takes the corners across the other diagonal first.
constexpr int kForward[6] = {0, 1, 2, 3, 2, 1};
constexpr int kBackward[6] = {0, 2, 1, 3, 1, 2};

// The image bits of a graph's flag word: its alpha channel and its transparent-colour test.
uint32_t GraphBits(const GRAPH_HANDLE_DATA* g) {
  return (g->image->format.alphaChannel ? D3D11_DRAW_ALPHA_CHANNEL : 0u) |
         (g->image->format.alphaTest ? D3D11_DRAW_ALPHA_TEST : 0u);
}

void TileTexture(const GRAPH_TEXTURE_TILE* tile, ID3D11Texture2D** texture, ID3D11ShaderResourceView** view) {
  *texture = nullptr;
  *view = nullptr;
  if (tile) Graphics_D3D11_TileTexture(tile, texture, view);
}

bool DeviceGraph(const GRAPH_HANDLE_DATA* g) {
  return g && g->image && g->image->format.texture && g->image->tileCount > 0 && g->drawInfoCount > 0;
}

// Writes the quad's six vertices into the batch in the given corner order, in the vertex type the state cache
// chose: nothing when no texture is bound.
void EmitQuad(const Corner q[4], const int order[6]) {
  const int kind = D3D11Batch.TextureKind;
  if (kind == 0) return;
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
  uint8_t* place = Graphics_D3D11_Batch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  if (!place) return;
  const uint32_t colour = D3D11Batch.Colour;
  const float z = DrawSettings.drawDepth;
  for (int i = 0; i < 6; ++i) {
    const Corner& c = q[order[i]];
    if (kind == 2) {
      VERTEX_BLENDTEX_2D v{c.x, c.y, z, 1.0f, colour, 0, c.bu, c.bv, c.u, c.v};
      std::memcpy(place, &v, sizeof(v));
      place += sizeof(v);
    } else {
      VERTEX2D v{};
      v.x = c.x, v.y = c.y, v.z = z, v.rhw = 1.0f, v.u = c.u, v.v = c.v;
      std::memcpy(&v.b, &colour, sizeof(colour));
      std::memcpy(place, &v, sizeof(v));
      place += sizeof(v);
    }
  }
}

// One image draw's texture bindings: the graph's tiles in turn and, with a blend graph, the blend graph's tile
// that goes with each of them.
class TileBinder {
 public:
  TileBinder(GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* blend) : g_(g), blend_(DeviceGraph(blend) ? blend : nullptr) {}

  // The first texture bound and the draw settings brought in under the flag word.
  void Begin(uint32_t flags) {
    ID3D11Texture2D* texture;
    ID3D11ShaderResourceView* view;
    TileTexture(g_->image->tiles, &texture, &view);
    if (D.Texture != texture || D.TextureView != view) Graphics_D3D11_Batch_SetTexture(texture, view);
    if (DrawSettingsChanged || D.SettingsChanged || D.ShaderChanged || D.TextureChanged ||
        D.LastDrawFlags != flags) {
      Graphics_D3D11_Batch_ApplyDrawSettings(flags);
    }
  }

  // Binds tile i (and its blend tile) before its vertices; gives the blend tile, or null without a blend graph.
  const GRAPH_TILE_DRAW_INFO* Bind(int i) {
    if (!blend_) {
      if (i > 0) BindImageTile(i);
      return nullptr;
    }
    BindImageTile(i);
    // The blend graph follows the image tile by tile only when both are cut alike.
    const GRAPH_TILE_DRAW_INFO* b = &blend_->drawInfo[blend_->drawInfoCount == g_->drawInfoCount ? i : 0];
    ID3D11Texture2D* texture;
    ID3D11ShaderResourceView* view;
    TileTexture(b->tile, &texture, &view);
    Graphics_D3D11_Batch_SetBlendTexture(texture, view, b->tile ? b->tile->textureWidth : 0,
                                         b->tile ? b->tile->textureHeight : 0);
    if (D.TextureChanged) Graphics_D3D11_StateCache_ApplyBlendAndShaders();
    return b;
  }

 private:
  void BindImageTile(int i) {
    ID3D11Texture2D* texture;
    ID3D11ShaderResourceView* view;
    TileTexture(g_->drawInfo[i].tile, &texture, &view);
    Graphics_D3D11_Batch_SetTexture(texture, view);
    if (D.TextureChanged) Graphics_D3D11_StateCache_ApplyBlendAndShaders();
  }
  GRAPH_HANDLE_DATA* g_;
  GRAPH_HANDLE_DATA* blend_;
};

// The blend-graph coordinates of a point of the image's own pixel space.
void SetBlendCoordinates(Corner& c, const GRAPH_TILE_DRAW_INFO* blendTile, float px, float py) {
  if (!blendTile) return;
  c.bu = (px - blendTile->vertex[0].x) * D.BlendTextureInvWidth;
  c.bv = (py - blendTile->vertex[0].y) * D.BlendTextureInvHeight;
}

// A corner moved into the draw area, its texture coordinates following it: du, dv (dbu, dbv) are the image's
// (blend graph's) texture coordinates per screen pixel.
void ClampCorner(Corner& c, float du, float dv, float dbu, float dbv) {
  const float* a = DrawSettings.drawAreaF;
  if (c.x < a[0]) {
    c.u += (a[0] - c.x) * du, c.bu += (a[0] - c.x) * dbu, c.x = a[0];
  } else if (c.x > a[2]) {
    c.u -= (c.x - a[2]) * du, c.bu -= (c.x - a[2]) * dbu, c.x = a[2];
  }
  if (c.y < a[1]) {
    c.v += (a[1] - c.y) * dv, c.bv += (a[1] - c.y) * dbv, c.y = a[1];
  } else if (c.y > a[3]) {
    c.v -= (c.y - a[3]) * dv, c.bv -= (c.y - a[3]) * dbv, c.y = a[3];
  }
}

// Where the rectangle [left, right) x [top, bottom) stands against the draw area.
enum class Placement { Inside, Outside, Partly };
Placement PlaceRect(int left, int top, int right, int bottom) {
  const RECT& a = DrawSettings.drawArea;
  if (right <= a.left || bottom <= a.top || top >= a.bottom || left >= a.right) return Placement::Outside;
  if (left >= a.left && top >= a.top && right <= a.right && bottom <= a.bottom) return Placement::Inside;
  return Placement::Partly;
}

// The unrotated draw of every tile at origin + tile corner x scale, clipped unless the graph lies inside.
int DrawScaledTiles(GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* blend, uint32_t flags, const RECT& rect, float ox,
                    float oy, float sx, float sy) {
  TileBinder binder(g, blend);
  binder.Begin(flags);
  const Placement place = PlaceRect(rect.left, rect.top, rect.right, rect.bottom);
  if (place == Placement::Outside) return 0;
  for (int i = 0; i < g->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& info = g->drawInfo[i];
    const GRAPH_TILE_DRAW_INFO* blendTile = binder.Bind(i);
    Corner q[4];
    for (int k = 0; k < 4; ++k) {
      const GRAPH_TILE_VERTEX& v = info.vertex[k];
      q[k] = Corner{v.x * sx + ox, v.y * sy + oy, v.u, v.v, 0.0f, 0.0f};
      SetBlendCoordinates(q[k], blendTile, v.x, v.y);
    }
    if (place == Placement::Partly && info.tile) {
      // A screen pixel is 1 / scale image pixels, for the image and the blend graph alike.
      const float du = 1.0f / (static_cast<float>(info.tile->textureWidth) * sx);
      const float dv = 1.0f / (static_cast<float>(info.tile->textureHeight) * sy);
      const float dbu = D.BlendTextureInvWidth / sx, dbv = D.BlendTextureInvHeight / sy;
      for (Corner& c : q) ClampCorner(c, du, dv, dbu, dbv);
    }
    EmitQuad(q, kForward);
  }
  return 0;
}

// Two values within 0.01 of each other: either lies in [other - 0.01, other + 0.01).
bool Within001(float a, float b) {
  return (a >= b - 0.01f && a < b + 0.01f) || (b >= a - 0.01f && b < a + 0.01f);
}
bool NearWhole(float v) {
  const float f = std::fabs(v - std::trunc(v));
  return f < 0.001f || f > 0.999f;
}

// The geometry of a rotated draw: centre, half size, signed scales, sine and cosine, and its pixel rules.
struct Rotation {
  float cx, cy, hx, hy, sx, sy, sin, cos;
  bool rotated;
  bool mirrorOneTile;   // the half size is exact: two corners computed, the others mirrored through the centre
  bool edgeRule;        // corners whose edge lands on a whole pixel move back half a pixel
  bool edgeRuleX, edgeRuleY, edgeRuleWhole;  // the integer-flag form of the edge rule
};

// The half-pixel pull of the edge rule on one axis: p[k] is the axis coordinate of corner k.
bool EdgeLandsOnPixel(const Corner q[4], bool xAxis, bool wholeTest) {
  const float a = xAxis ? q[0].x : q[0].y;
  const float bl = xAxis ? q[2].x : q[2].y, tr = xAxis ? q[1].x : q[1].y;
  return (Within001(a, bl) || Within001(a, tr)) && (!wholeTest || NearWhole(a));
}

int DrawRotatedTiles(GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* blend, int trans, const Rotation& r) {
  const uint32_t flags = static_cast<uint32_t>(trans & 1) | D3D11_DRAW_TEXTURED | GraphBits(g);
  TileBinder binder(g, blend);
  binder.Begin(flags);
  const bool mirror = r.mirrorOneTile && g->drawInfoCount == 1;
  for (int i = 0; i < g->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& info = g->drawInfo[i];
    const GRAPH_TILE_DRAW_INFO* blendTile = binder.Bind(i);
    Corner q[4];
    for (int k = 0; k < 4; ++k) {
      const GRAPH_TILE_VERTEX& v = info.vertex[k];
      q[k] = Corner{0.0f, 0.0f, v.u, v.v, 0.0f, 0.0f};
      SetBlendCoordinates(q[k], blendTile, v.x, v.y);
      if (mirror && k >= 2) {
        const Corner& opposite = q[3 - k];
        q[k].x = 2.0f * r.cx - opposite.x;
        q[k].y = 2.0f * r.cy - opposite.y;
        continue;
      }
      const float dx = (v.x - r.hx) * r.sx, dy = (v.y - r.hy) * r.sy;
      if (r.rotated) {
        q[k].x = dx * r.cos - dy * r.sin + r.cx;
        q[k].y = dx * r.sin + dy * r.cos + r.cy;
      } else {
        q[k].x = dx + r.cx;
        q[k].y = dy + r.cy;
      }
    }
    if (!blendTile) {
      bool pullX = false, pullY = false;
      if (r.edgeRule) {
        pullX = EdgeLandsOnPixel(q, true, true);
        pullY = EdgeLandsOnPixel(q, false, true);
      }
      if (r.edgeRuleX) pullX = pullX || EdgeLandsOnPixel(q, true, r.edgeRuleWhole);
      if (r.edgeRuleY) pullY = pullY || EdgeLandsOnPixel(q, false, r.edgeRuleWhole);
      for (Corner& c : q) {
        if (pullX) c.x -= 0.5f;
        if (pullY) c.y -= 0.5f;
      }
    }
    EmitQuad(q, kForward);
  }
  return 0;
}

// An angle within 4 degrees (open) of a quarter turn, or outside -4 degrees .. a full turn + 4 degrees.
bool NearQuarterTurn(double angle) {
  constexpr double kPi = 3.14159265358979323846, kSlack = 0.0698;
  if (!(angle > -kSlack && angle < 2.0 * kPi + kSlack)) return true;
  for (int k = 0; k <= 4; ++k) {
    if (std::fabs(angle - k * kPi / 2.0) < kSlack) return true;
  }
  return false;
}

}  // namespace

int Graphics_D3D11_Image_Draw(int x, int y, float xf, float yf, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph,
                              int trans, int integerPosition) {
  if (NoDevice() || !DeviceGraph(graph)) return -1;
  const uint32_t flags = static_cast<uint32_t>(trans & 1) | (integerPosition ? D3D11_DRAW_TEXEL_EXACT : 0u) |
                         D3D11_DRAW_TEXTURED | GraphBits(graph);
  const RECT rect{x, y, x + graph->width, y + graph->height};
  return DrawScaledTiles(graph, blendGraph, flags, rect, xf, yf, 1.0f, 1.0f);
}

int Graphics_D3D11_Image_DrawStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                       GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans,
                                       int integerFlag) {
  if (NoDevice() || !DeviceGraph(graph)) return -1;
  if (x1 == x2 || y1 == y2) return -1;
  const float sx = (x2f - x1f) / graph->widthF, sy = (y2f - y1f) / graph->heightF;
  // Whole corners with a zero float extent would divide the texture correction by zero.
  if (sx == 0.0f || sy == 0.0f || !std::isfinite(sx) || !std::isfinite(sy)) return -1;
  uint32_t flags = static_cast<uint32_t>(trans & 1) | D3D11_DRAW_TEXTURED | GraphBits(graph);
  if (integerFlag && DrawSettings.drawMode != 1) flags |= D3D11_DRAW_TEXEL_EXACT;
  const RECT rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  return DrawScaledTiles(graph, blendGraph, flags, rect, x1f, y1f, sx, sy);
}

int Graphics_D3D11_Image_DrawDeformed(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                      GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans, int) {
  if (NoDevice() || !DeviceGraph(graph)) return -1;
  if (DeviceGraph(blendGraph)) {
    return Graphics_D3D11_Image_DrawDeformedAffine(
        static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2), static_cast<int>(x3),
        static_cast<int>(y3), static_cast<int>(x4), static_cast<int>(y4), graph, blendGraph, trans, 0);
  }
  const uint32_t flags = static_cast<uint32_t>(trans & 1) | D3D11_DRAW_TEXTURED | GraphBits(graph);
  TileBinder binder(graph, nullptr);
  binder.Begin(flags);
  const float p[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  if (graph->drawInfoCount == 1) {
    Graphics_D3D11_Image_DrawTileDeformed(p, &graph->drawInfo[0], 0);
    return 0;
  }
  const float w = graph->widthF, h = graph->heightF;
  for (int i = 0; i < graph->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& info = graph->drawInfo[i];
    float corners[4][2];
    for (int k = 0; k < 4; ++k) {
      const float ty = info.vertex[k].y / h, tx = info.vertex[k].x / w;
      const float lx = p[0][0] + ty * (p[2][0] - p[0][0]), ly = p[0][1] + ty * (p[2][1] - p[0][1]);
      const float rx = p[1][0] + ty * (p[3][0] - p[1][0]), ry = p[1][1] + ty * (p[3][1] - p[1][1]);
      corners[k][0] = lx + tx * (rx - lx);
      corners[k][1] = ly + tx * (ry - ly);
    }
    Graphics_D3D11_Image_DrawTileDeformed(corners, &info, 0);
  }
  return 0;
}

void Graphics_D3D11_Image_DrawTileDeformed(const float p[4][2], const GRAPH_TILE_DRAW_INFO* tile, int simple) {
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* view;
  TileTexture(tile->tile, &texture, &view);
  Graphics_D3D11_Batch_SetTexture(texture, view);
  if (D.TextureChanged) Graphics_D3D11_StateCache_ApplyBlendAndShaders();

  const float uL = tile->vertex[0].u, vT = tile->vertex[0].v, uR = tile->vertex[3].u, vB = tile->vertex[3].v;
  bool parallelogram = simple != 0;
  if (!parallelogram) {
    const float ax = (p[1][0] - p[0][0]) - (p[3][0] - p[2][0]), ay = (p[1][1] - p[0][1]) - (p[3][1] - p[2][1]);
    const float bx = (p[2][0] - p[0][0]) - (p[3][0] - p[1][0]), by = (p[2][1] - p[0][1]) - (p[3][1] - p[1][1]);
    parallelogram = std::fabs(ax) < 1.0f && std::fabs(ay) < 1.0f && std::fabs(bx) < 1.0f && std::fabs(by) < 1.0f;
  }
  if (!parallelogram) {
    // Sampling kept a thousandth of a texel off the neighbouring texels, except at the texture's own edges.
    const float tileW = static_cast<float>(std::max(tile->width, 1));
    const float tileH = static_cast<float>(std::max(tile->height, 1));
    const float du0 = uL >= 0.000001f ? 0.001f * (uR - uL) / tileW : 0.0f;
    const float du1 = uR <= 0.99999f ? -0.001f * (uR - uL) / tileW : 0.0f;
    const float dv0 = vT >= 0.000001f ? 0.001f * (vB - vT) / tileH : 0.0f;
    const float dv1 = vB <= 0.99999f ? -0.001f * (vB - vT) / tileH : 0.0f;
    static VERTEX2D grid[64];
    const uint32_t colour = D3D11Batch.Colour;
    for (int r = 0; r < 8; ++r) {
      const float t = static_cast<float>(r) / 7.0f;
      const float lx = p[0][0] + (p[2][0] - p[0][0]) * t, ly = p[0][1] + (p[2][1] - p[0][1]) * t;
      const float rx = p[1][0] + (p[3][0] - p[1][0]) * t, ry = p[1][1] + (p[3][1] - p[1][1]) * t;
      const float v = (vT + dv0) + ((vB + dv1) - (vT + dv0)) * t;
      for (int c = 0; c < 8; ++c) {
        const float s = static_cast<float>(c) / 7.0f;
        VERTEX2D& g = grid[r * 8 + c];
        g = VERTEX2D{};
        g.x = lx + (rx - lx) * s, g.y = ly + (ry - ly) * s, g.z = DrawSettings.drawDepth, g.rhw = 1.0f;
        std::memcpy(&g.b, &colour, sizeof(colour));
        g.u = (uL + du0) + ((uR + du1) - (uL + du0)) * s;
        g.v = v;
      }
    }
    Graphics_D3D11_Image_DrawGridStrips(grid, 8, 8);
    return;
  }
  // A sixteenth of a texel in from every edge: the quad's own texels only, under any filter.
  const float iu = tile->tile ? 0.0625f / static_cast<float>(tile->tile->textureWidth) : 0.0f;
  const float iv = tile->tile ? 0.0625f / static_cast<float>(tile->tile->textureHeight) : 0.0f;
  const Corner q[4] = {{p[0][0], p[0][1], uL + iu, vT + iv, 0, 0},
                       {p[1][0], p[1][1], uR - iu, vT + iv, 0, 0},
                       {p[2][0], p[2][1], uL + iu, vB - iv, 0, 0},
                       {p[3][0], p[3][1], uR - iu, vB - iv, 0, 0}};
  const float c1 = (p[2][1] - p[0][1]) * (p[1][0] - p[0][0]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
  const float c2 = (p[2][0] - p[3][0]) * (p[1][1] - p[3][1]) - (p[1][0] - p[3][0]) * (p[2][1] - p[3][1]);
  EmitQuad(q, c1 > 0.0f || c2 > 0.0f ? kForward : kBackward);
}

int Graphics_D3D11_Image_DrawGridStrips(const VERTEX2D* grid, int columns, int rows) {
  if (NoDevice()) return 0;
  if (columns < 2 || rows < 2) return -1;
  // One row pair's strip and its two joining indices must fit the 1000-entry list, and every vertex must be
  // reachable through a 16-bit index.
  constexpr int kIndices = 1000;
  if (2 * columns + 2 > kIndices || static_cast<long long>(columns) * rows > 65536) return -1;
  Graphics_FlushPendingVertices();
  uint16_t indices[kIndices];
  int n = 0;
  const auto draw = [&] {
    Graphics_D3D11_CommonVB_DrawIndexed(D3D11_VERTEX_FORMAT_2D, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, grid,
                                        columns * rows, indices, n, DXGI_FORMAT_R16_UINT, 1);
    n = 0;
  };
  for (int i = 0; i + 1 < rows; ++i) {
    if (n + 2 * columns + 2 > kIndices) draw();
    if (n > 0) {
      indices[n] = indices[n - 1];
      ++n;
      indices[n++] = static_cast<uint16_t>((i + 1) * columns);
    }
    for (int c = 0; c < columns; ++c) {
      indices[n++] = static_cast<uint16_t>((i + 1) * columns + c);
      indices[n++] = static_cast<uint16_t>(i * columns + c);
    }
  }
  if (n > 0) draw();
  return 0;
}

int Graphics_D3D11_Image_DrawDeformedAffine(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                            GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans, int) {
  if (NoDevice() || !DeviceGraph(graph)) return -1;
  if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) {
    return Graphics_D3D11_Image_DrawStretched(x1, y1, x4, y4, static_cast<float>(x1), static_cast<float>(y1),
                                              static_cast<float>(x4), static_cast<float>(y4), graph, blendGraph,
                                              trans, 1);
  }
  if (!DeviceGraph(blendGraph)) {
    return Graphics_D3D11_Image_DrawDeformed(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                             static_cast<float>(y2), static_cast<float>(x3), static_cast<float>(y3),
                                             static_cast<float>(x4), static_cast<float>(y4), graph, nullptr, trans, 0);
  }
  const uint32_t flags =
      static_cast<uint32_t>(trans & 1) | D3D11_DRAW_TEXTURED | D3D11_DRAW_TEXEL_EXACT | GraphBits(graph);
  TileBinder binder(graph, blendGraph);
  binder.Begin(flags);
  const auto f = [](int v) { return static_cast<float>(v); };
  const float P[4][2] = {{f(x1), f(y1)}, {f(x2), f(y2)}, {f(x3), f(y3)}, {f(x4), f(y4)}};
  const float W = graph->widthF, H = graph->heightF;
  for (int i = 0; i < graph->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& info = graph->drawInfo[i];
    const GRAPH_TILE_DRAW_INFO* blendTile = binder.Bind(i);
    Corner q[4];
    for (int k = 0; k < 4; ++k) {
      const GRAPH_TILE_VERTEX& v = info.vertex[k];
      q[k] = Corner{0.0f, 0.0f, v.u, v.v, 0.0f, 0.0f};
      SetBlendCoordinates(q[k], blendTile, v.x, v.y);
      if (info.onOrAboveDiagonal[k]) {
        q[k].x = P[0][0] + v.x * (P[1][0] - P[0][0]) / W + v.y * (P[2][0] - P[0][0]) / H;
        q[k].y = P[0][1] + v.x * (P[1][1] - P[0][1]) / W + v.y * (P[2][1] - P[0][1]) / H;
      } else {
        q[k].x = P[3][0] + (v.x - W) * (P[3][0] - P[2][0]) / W + (v.y - H) * (P[3][0] - P[1][0]) / H;
        q[k].y = P[3][1] + (v.x - W) * (P[3][1] - P[2][1]) / W + (v.y - H) * (P[3][1] - P[1][1]) / H;
      }
    }
    const float cross = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[2].x - q[0].x) * (q[1].y - q[0].y);
    EmitQuad(q, cross > 0.0f ? kForward : kBackward);
  }
  return 0;
}

int Graphics_D3D11_Image_DrawRotated(int x, int y, float xf, float yf, double scale, double angle,
                                     GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans, int reverseX,
                                     int reverseY, int integerFlag) {
  if (NoDevice() || !DeviceGraph(graph)) return -1;
  if (scale == 0.0) return -1;
  Rotation r{};
  r.rotated = angle != 0.0;
  if (r.rotated) MathSinCosF(static_cast<float>(angle), &r.sin, &r.cos);
  const float s = static_cast<float>(scale);
  r.sx = reverseX == 1 ? -s : s;
  r.sy = reverseY == 1 ? -s : s;
  const int W = graph->width, H = graph->height;
  const bool fractional =
      std::fabs(xf - static_cast<float>(x)) >= 0.00001f || std::fabs(yf - static_cast<float>(y)) >= 0.00001f;
  if (DrawSettings.drawMode != 0 && !integerFlag) {
    r.cx = xf, r.cy = yf, r.hx = graph->widthF / 2.0f, r.hy = graph->heightF / 2.0f;
    r.mirrorOneTile = true;
  } else if (fractional) {
    // Pixel centres on a whole texel grid: the centre on the pixel centre, and edges that come to lie on whole
    // pixel coordinates after the turn moved back half a pixel.
    r.cx = static_cast<float>(x) + 0.5f, r.cy = static_cast<float>(y) + 0.5f;
    r.hx = static_cast<float>(W) * 0.5f, r.hy = static_cast<float>(H) * 0.5f;
    r.edgeRule = r.rotated;
  } else if (scale != 1.0) {
    r.cx = static_cast<float>(x), r.cy = static_cast<float>(y);
    r.hx = static_cast<float>(W) * 0.5f, r.hy = static_cast<float>(H) * 0.5f;
    r.mirrorOneTile = true;
  } else if (W % 2 == 0 && H % 2 == 0) {
    r.cx = static_cast<float>(x), r.cy = static_cast<float>(y);
    r.hx = static_cast<float>(W / 2), r.hy = static_cast<float>(H / 2);
  } else if (W % 2 != 0 && H % 2 != 0) {
    r.cx = static_cast<float>(x) - 0.5f, r.cy = static_cast<float>(y) - 0.5f;
    r.hx = static_cast<float>(W) * 0.5f, r.hy = static_cast<float>(H) * 0.5f;
    r.mirrorOneTile = true;
  } else {
    r.cx = static_cast<float>(x), r.cy = static_cast<float>(y);
    r.hx = static_cast<float>(W) * 0.5f - (W % 2 != 0 ? 0.5f : 0.0f);
    r.hy = static_cast<float>(H) * 0.5f - (H % 2 != 0 ? 0.5f : 0.0f);
  }
  if (integerFlag && !fractional && r.rotated && NearQuarterTurn(angle)) {
    r.edgeRuleX = W % 2 != 0;
    r.edgeRuleY = H % 2 != 0;
    r.edgeRuleWhole = !(r.mirrorOneTile && graph->drawInfoCount == 1);
  }
  return DrawRotatedTiles(graph, blendGraph, trans, r);
}

int Graphics_D3D11_Image_DrawRotatedFast(int, int, float xf, float yf, float scale, float angle,
                                         GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans,
                                         int reverseX, int reverseY, int) {
  if (NoDevice() || !DeviceGraph(graph)) return -1;
  if (scale == 0.0f) return -1;
  Rotation r{};
  r.rotated = angle != 0.0f;
  if (r.rotated) SinCosByTable(angle, &r.sin, &r.cos);
  r.sx = reverseX == 1 ? -scale : scale;
  r.sy = reverseY == 1 ? -scale : scale;
  r.cx = xf, r.cy = yf, r.hx = graph->widthF / 2.0f, r.hy = graph->heightF / 2.0f;
  r.mirrorOneTile = true;
  return DrawRotatedTiles(graph, blendGraph, trans, r);
}

int Graphics_D3D11_Image_DrawQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE_DATA* graph,
                                      GRAPH_HANDLE_DATA* blendGraph) {
  if (NoDevice()) return -1;
  if (!list || !DeviceGraph(graph) || graph->drawInfoCount != 1 || graph->image->tileCount != 1) return -1;
  if (list->quadCount <= 0 || !list->vertices) return 0;
  const uint32_t flags = static_cast<uint32_t>(list->transFlag & 1) | D3D11_DRAW_TEXTURED | GraphBits(graph);
  TileBinder binder(graph, blendGraph);
  binder.Begin(flags);
  const GRAPH_TILE_DRAW_INFO& info = graph->drawInfo[0];
  const GRAPH_TILE_DRAW_INFO* blendTile = binder.Bind(0);
  for (int i = 0; i < list->quadCount; ++i) {
    const GRAPH_QUAD_VERTEX* v = list->vertices + static_cast<size_t>(i) * 4;
    Corner q[4];
    for (int k = 0; k < 4; ++k) {
      q[k] = Corner{v[k].x, v[k].y, v[k].u, v[k].v, 0.0f, 0.0f};
      SetBlendCoordinates(q[k], blendTile, info.vertex[k].x, info.vertex[k].y);
    }
    EmitQuad(q, kForward);
  }
  return 0;
}
