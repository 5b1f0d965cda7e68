// The image drawers of the Direct3D 9 back end.
#include "library/graphics/d3d9/d3d9_image_draw.h"

#include "library/core/base_functions.h"
#include "library/core/system_base.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// These are short aliases for the batch and the back end's draw settings. They are distinct from
// DrawSettings, which supplies the draw area, depth and mode.
D3D9_BATCH& B = D3D9Batch;
D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;

// The index list of the grid drawer.
constexpr int kGridIndices = 1000;

struct CORNER {
  float x, y;    // screen position
  float u, v;    // the drawn texture's coordinates
  float bu, bv;  // the blend texture's
};

// Quad vertex orders: triangles TL-TR-BL and BR-BL-TR, or TL-BL-TR and BR-TR-BL for the other winding.
constexpr int kQuadOrder[6] = {0, 1, 2, 3, 2, 1};
// The swapped order is chosen when a cross product shows the corners run the other way, so both
// triangles keep one facing.
constexpr int kSwappedOrder[6] = {0, 2, 1, 3, 1, 2};

// memcpy writes 4 bytes at any byte offset inside a vertex without going through a typed pointer.
void Put(uint8_t* at, int offset, float value) { std::memcpy(at + offset, &value, 4); }
void Put(uint8_t* at, int offset, uint32_t value) { std::memcpy(at + offset, &value, 4); }

// A tile without a device area yields a null texture, which is then bound as such.
IDirect3DTexture9* TileTexture(const GRAPH_TILE_DRAW_INFO& d) {
  if (d.tile == nullptr || d.tile->deviceArea == nullptr) return nullptr;
  return static_cast<IDirect3DTexture9*>(Graphics_D3D9_TextureRecord(d.tile)->texture);
}

// Without a tile the size is 1, so the divisions in Clamp and DrawOnFourPoints stay finite.
float TextureWidth(const GRAPH_TILE_DRAW_INFO& d) { return d.tile ? static_cast<float>(d.tile->textureWidth) : 1.0f; }
float TextureHeight(const GRAPH_TILE_DRAW_INFO& d) { return d.tile ? static_cast<float>(d.tile->textureHeight) : 1.0f; }

// Six vertices of a quad in the batch, in the batch's current format. Under flat shading only the first vertex
// of each triangle (0 and 3) needs the colour.
void EmitQuad(const CORNER c[4], const int order[6], bool colourAll) {
  // If the batch cannot reserve six vertices, the quad is dropped silently.
  uint8_t* at = Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLELIST, 6);
  if (at == nullptr) return;
  const float z = DrawSettings.drawDepth;
  const uint32_t colour = B.vertexColour;
  const int kind = B.textureKind;
  // The layout follows the batch's texture kind. Position sits at bytes 0-11 and colour at 16.
  // Kind 1 adds one coordinate pair at 20. Kind 2 puts the blend pair at 24 and the drawn
  // texture's pair at 32. Other kinds get position and colour only, and bytes 12-15 are never
  // written here.
  const int stride = D3D9_BATCH_SLOTS[kind].stride;
  for (int i = 0; i < 6; ++i, at += stride) {
    const CORNER& k = c[order[i]];
    Put(at, 0, k.x);
    Put(at, 4, k.y);
    Put(at, 8, z);
    if (colourAll || i == 0 || i == 3) Put(at, 16, colour);
    if (kind == 1) {
      Put(at, 20, k.u);
      Put(at, 24, k.v);
    } else if (kind == 2) {
      Put(at, 24, k.bu);
      Put(at, 28, k.bv);
      Put(at, 32, k.u);
      Put(at, 36, k.v);
    }
  }
}

uint32_t GraphFlags(const GRAPH_HANDLE_DATA* graph, int transparent) {
  uint32_t f = (transparent ? D3D9_DRAW_TRANSPARENT : 0) | D3D9_DRAW_TEXTURED;
  if (graph->image != nullptr) {
    if (graph->image->format.alphaChannel) f |= D3D9_DRAW_ALPHA_CHANNEL;
    if (graph->image->format.alphaTest) f |= D3D9_DRAW_ALPHA_TEST;
  }
  return f;
}

// Cube maps, and graphs without tiles or an image, are refused; each drawer returns -1 for them.
bool Drawable(const GRAPH_HANDLE_DATA* graph) {
  return graph != nullptr && graph->drawInfoCount > 0 && graph->image != nullptr && !graph->image->format.cubeMap;
}

void OpenScene() { Graphics_D3D9_Device_BeginSceneOnce(); }

// Common opening steps 2-4: the scene, the first tile's texture and the preparation.
void Open(const GRAPH_HANDLE_DATA* graph, uint32_t flags) {
  // The scene is opened before anything is queued. The first tile's texture is bound only when it
  // differs from the current one, and the draw settings are reapplied only when the batch reports
  // that preparation is due for these flags.
  OpenScene();
  IDirect3DTexture9* first = TileTexture(graph->drawInfo[0]);
  if (D.texture != first) Graphics_D3D9_Batch_SetTexture(first);
  if (Graphics_D3D9_Batch_PreparationDue(flags)) Graphics_D3D9_Batch_ApplyDrawSettings(flags);
}

// BindTile calls this after changing textures partway through a graph, so the state cache sees the
// new binding before more quads are queued.
void ApplyState() { Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 1); }

// The blend graph's tile laid under tile i: the same index when both graphs are cut alike, else the first.
const GRAPH_TILE_DRAW_INFO* BlendTile(const GRAPH_HANDLE_DATA* graph, const GRAPH_HANDLE_DATA* blendGraph, int i) {
  // A 4-tile graph over a 4-tile blend graph pairs tile 2 with blend tile 2. Over a 1-tile or
  // 2-tile blend graph, every tile uses blend tile 0.
  if (blendGraph == nullptr || blendGraph->drawInfoCount <= 0) return nullptr;
  return blendGraph->drawInfoCount == graph->drawInfoCount ? &blendGraph->drawInfo[i] : &blendGraph->drawInfo[0];
}

// Steps 5 and 6 of the common opening for tile i; the blend tile (or null while no blend texture is in effect).
const GRAPH_TILE_DRAW_INFO* BindTile(const GRAPH_HANDLE_DATA* graph, const GRAPH_HANDLE_DATA* blendGraph, int i) {
  const GRAPH_TILE_DRAW_INFO& d = graph->drawInfo[i];
  // A blend tile is looked up only while the batch's texture kind is 2, the kind whose vertices
  // carry a blend pair.
  const GRAPH_TILE_DRAW_INFO* blend = B.textureKind == 2 ? BlendTile(graph, blendGraph, i) : nullptr;
  // With a blend tile, both textures are set for every tile, the first included. State is applied
  // only when the textures are marked dirty.
  if (blend != nullptr) {
    Graphics_D3D9_Batch_SetTexture(TileTexture(d));
    Graphics_D3D9_Batch_SetBlendTexture(TileTexture(*blend), blend->tile ? blend->tile->textureWidth : 0,
                                        blend->tile ? blend->tile->textureHeight : 0);
    if (D.texturesDirty) ApplyState();
    return blend;
  }
  // Without a blend tile, Open has already bound tile 0, so only later tiles rebind and apply
  // state, and they do so unconditionally.
  if (i > 0) {
    Graphics_D3D9_Batch_SetTexture(TileTexture(d));
    ApplyState();
  }
  return nullptr;
}

// The four corners of a tile with its own texture coordinates and, laid over the graph's own pixels, the blend
// tile's; positions are the tile's graph coordinates until a drawer moves them.
void TileCorners(const GRAPH_TILE_DRAW_INFO& d, const GRAPH_TILE_DRAW_INFO* blend, CORNER c[4]) {
  for (int k = 0; k < 4; ++k) {
    const GRAPH_TILE_VERTEX& v = d.vertex[k];
    c[k] = CORNER{v.x, v.y, v.u, v.v, 0.0f, 0.0f};
    if (blend != nullptr) {
      // The blend coordinate is the offset from the blend tile's top-left times the inverse blend
      // size. For example, x 40 with the blend tile at 32 and blend width 64 gives 0.125.
      c[k].bu = (v.x - blend->vertex[0].x) * D.blendTextureInvWidth;
      c[k].bv = (v.y - blend->vertex[0].y) * D.blendTextureInvHeight;
    }
  }
}

enum class PLACEMENT { INSIDE, OUTSIDE, CLIPPED };

// With a clip of 0,0,640,480, a rectangle from 600 to 700 is CLIPPED and one from 640 to 700 is
// OUTSIDE. Merely touching an edge counts as outside.
PLACEMENT Place(int left, int top, int right, int bottom) {
  const RECT& clip = DrawSettings.drawArea;
  if (left >= clip.left && top >= clip.top && right <= clip.right && bottom <= clip.bottom) return PLACEMENT::INSIDE;
  if (right <= clip.left || left >= clip.right || bottom <= clip.top || top >= clip.bottom) return PLACEMENT::OUTSIDE;
  return PLACEMENT::CLIPPED;
}

// Moves a corner into [lo, hi] on one axis, its texture coordinates with it: by the distance over the texels
// per pixel, and the blend coordinate by the distance over the blend texture's size.
void Clamp(float& p, float& t, float& bt, float lo, float hi, float texelsPerPixel, float blendInv) {
  // For example, p -10 with lo 0 gives moved 10. With a texture width of 256, t grows by 10/256.
  const float clamped = std::clamp(p, lo, hi);
  const float moved = clamped - p;
  // Corners already inside keep their coordinates exactly.
  if (moved == 0.0f) return;
  t += moved / texelsPerPixel;
  bt += moved * blendInv;
  p = clamped;
}

// Bilinear interpolation over four points at (u, v) in 0..1.
void Bilinear(const float p[8], float u, float v, float& x, float& y) {
  // p holds top-left, top-right, bottom-left and bottom-right as x,y pairs. v runs top to bottom
  // and u left to right, so (0,0) gives p[0],p[1] and (1,1) gives p[6],p[7].
  const float lx = p[0] + v * (p[4] - p[0]), ly = p[1] + v * (p[5] - p[1]);
  const float rx = p[2] + v * (p[6] - p[2]), ry = p[3] + v * (p[7] - p[3]);
  x = lx + u * (rx - lx);
  y = ly + u * (ry - ly);
}

bool Near(float a, float b, float within) { return std::fabs(a - b) < within; }
bool NearInteger(float a) { return std::fabs(a - std::round(a)) < 0.001f; }

// The angles within 4 degrees of an axis (and anything beyond a turn either way).
bool NearAxis(double angle) {
  constexpr double kBounds[10] = {-0.06981317007977318, 0.06981317007977318, 1.5009831567151235,
                                  1.6406094968746698,  3.07177948351002,    3.2114058236695664,
                                  4.642575810304916,   4.782202150464463,   6.213372137099813,
                                  6.3529984772593595};
  // The bounds come in ascending pairs. An angle below the first or above the last counts as near.
  // Otherwise the angle must lie strictly inside one pair, so the bounds themselves do not count.
  if (angle < kBounds[0] || angle > kBounds[9]) return true;
  for (int i = 0; i < 10; i += 2) {
    if (angle > kBounds[i] && angle < kBounds[i + 1]) return true;
  }
  return false;
}

// The fields are the centre (cx, cy), the pivot inside the graph (hw, hh), the signed scale
// factors (fx, fy) and the sine and cosine.
struct TURN {
  float cx, cy, hw, hh, fx, fy, s, c;
};

void Turn(const TURN& t, CORNER& k) {
  // Each corner is moved by the pivot, scaled, rotated and placed at the centre. With hw 16, fx 1
  // and angle 0, corner x 0 ends at cx - 16.
  const float dx = (k.x - t.hw) * t.fx, dy = (k.y - t.hh) * t.fy;
  k.x = dx * t.c - dy * t.s + t.cx;
  k.y = dx * t.s + dy * t.c + t.cy;
}

// Snapping S1: an edge that stays upright on a whole coordinate moves half a pixel, so that it lands between
// pixels instead of on their centres.
void SnapOnGrid(CORNER c[4], bool x, bool y) {
  // A side counts as upright when corner 0 matches corner 2 or corner 1 within 0.01, so a quarter
  // turn, which swaps those roles, is still caught.
  if (x && (Near(c[0].x, c[2].x, 0.01f) || Near(c[0].x, c[1].x, 0.01f)) && NearInteger(c[0].x)) {
    for (int k = 0; k < 4; ++k) c[k].x -= 0.5f;
  }
  if (y && (Near(c[0].y, c[2].y, 0.01f) || Near(c[0].y, c[1].y, 0.01f)) && NearInteger(c[0].y)) {
    for (int k = 0; k < 4; ++k) c[k].y -= 0.5f;
  }
}

int DrawTurned(const GRAPH_HANDLE_DATA* graph, const GRAPH_HANDLE_DATA* blendGraph, uint32_t flags, const TURN& t,
               int snap, bool oddW, bool oddH, bool exact) {
  Open(graph, flags);
  for (int i = 0; i < graph->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO* blend = BindTile(graph, blendGraph, i);
    CORNER c[4];
    TileCorners(graph->drawInfo[i], blend, c);
    for (CORNER& k : c) Turn(t, k);
    // Snap 1 tests both axes. Snap 2 touches only the odd-sized axes.
    if (snap == 1) {
      SnapOnGrid(c, true, true);
    } else if (snap == 2) {
      // For a single exact tile, the odd axes move without the whole-coordinate test that
      // SnapOnGrid applies.
      if (graph->drawInfoCount == 1 && exact) {
        if (oddW && (Near(c[0].x, c[2].x, 0.01f) || Near(c[0].x, c[1].x, 0.01f))) {
          for (CORNER& k : c) k.x -= 0.5f;
        }
        if (oddH && (Near(c[0].y, c[2].y, 0.01f) || Near(c[0].y, c[1].y, 0.01f))) {
          for (CORNER& k : c) k.y -= 0.5f;
        }
      } else {
        SnapOnGrid(c, oddW, oddH);
      }
    }
    EmitQuad(c, kQuadOrder, false);
  }
  return 0;
}

}  // namespace

int Graphics_D3D9_Image_Draw(int x, int y, float xf, float yf, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph,
                             int transparent, int integerPosition) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (!Drawable(graph)) return -1;
  const uint32_t flags = GraphFlags(graph, transparent) | (integerPosition ? D3D9_DRAW_INTEGER_POSITION : 0);
  const PLACEMENT place = Place(x, y, x + graph->width, y + graph->height);
  // A graph entirely outside returns 0 before the scene is opened or the batch is touched.
  if (place == PLACEMENT::OUTSIDE) return 0;
  // Direct3D 9 maps pixel centres to whole coordinates, so moving by half a pixel lines texels up
  // with pixels. Placement itself uses the integer position and the graph's integer size.
  const float X = xf - 0.5f, Y = yf - 0.5f;
  const float* clip = DrawSettings.drawAreaF;
  Open(graph, flags);
  for (int i = 0; i < graph->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& d = graph->drawInfo[i];
    const GRAPH_TILE_DRAW_INFO* blend = BindTile(graph, blendGraph, i);
    CORNER c[4];
    TileCorners(d, blend, c);
    for (CORNER& k : c) {
      k.x += X;
      k.y += Y;
      // Only partly covered graphs clamp their corners to drawAreaF, in the order left, top,
      // right, bottom.
      if (place == PLACEMENT::CLIPPED) {
        Clamp(k.x, k.u, k.bu, clip[0], clip[2], TextureWidth(d), D.blendTextureInvWidth);
        Clamp(k.y, k.v, k.bv, clip[1], clip[3], TextureHeight(d), D.blendTextureInvHeight);
      }
    }
    EmitQuad(c, kQuadOrder, false);
  }
  return 0;
}

int Graphics_D3D9_Image_DrawStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                      int integerPosition) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // A zero width or height draws nothing and succeeds, and this is checked before the graph.
  if (x1 == x2 || y1 == y2) return 0;
  if (!Drawable(graph)) return -1;
  uint32_t flags = GraphFlags(graph, transparent);
  if (integerPosition && DrawSettings.drawMode != 1) flags |= D3D9_DRAW_INTEGER_POSITION;
  // For example, x1f 0 and x2f 200 on a graph 100 wide give sx 2. When x2 < x1, sx is negative and
  // the graph is mirrored, which is why Place takes min and max.
  const float sx = (x2f - x1f) / graph->widthF, sy = (y2f - y1f) / graph->heightF;
  const float X0 = x1f - 0.5f, Y0 = y1f - 0.5f;
  const PLACEMENT place = Place(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  if (place == PLACEMENT::OUTSIDE) return 0;
  const float* clip = DrawSettings.drawAreaF;
  Open(graph, flags);
  for (int i = 0; i < graph->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& d = graph->drawInfo[i];
    const GRAPH_TILE_DRAW_INFO* blend = BindTile(graph, blendGraph, i);
    CORNER c[4];
    TileCorners(d, blend, c);
    for (CORNER& k : c) {
      k.x = k.x * sx + X0;
      k.y = k.y * sy + Y0;
      if (place == PLACEMENT::CLIPPED) {
        // The blend coordinates move by the distance over the blend texture's size alone, unscaled.
        Clamp(k.x, k.u, k.bu, clip[0] - 0.5f, clip[2] - 0.5f, TextureWidth(d) * sx, D.blendTextureInvWidth);
        Clamp(k.y, k.v, k.bv, clip[1] - 0.5f, clip[3] - 0.5f, TextureHeight(d) * sy, D.blendTextureInvHeight);
      }
    }
    EmitQuad(c, kQuadOrder, false);
  }
  return 0;
}

int Graphics_D3D9_Image_DrawRotated(int x, int y, float xf, float yf, double scale, double angle,
                                    GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                    int mirrorX, int mirrorY, int integerPosition) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // A zero scale is refused as an error, not drawn as nothing.
  if (scale == 0.0) return -1;
  if (!Drawable(graph)) return -1;
  uint32_t flags = GraphFlags(graph, transparent) | (integerPosition ? D3D9_DRAW_INTEGER_POSITION : 0);
  TURN t{};
  t.s = 0.0f, t.c = 1.0f;
  if (angle != 0.0) MathSinCosF(static_cast<float>(angle), &t.s, &t.c);
  const int w = graph->width, h = graph->height;
  const bool oddW = (w & 1) != 0, oddH = (h & 1) != 0;
  bool exact = false;
  int snap = 0;
  // Float positioning under a draw mode other than 0 turns about the exact centre with no
  // snapping.
  if (!integerPosition && DrawSettings.drawMode != 0) {
    t.cx = xf - 0.5f, t.cy = yf - 0.5f;
    t.hw = graph->widthF / 2.0f, t.hh = graph->heightF / 2.0f;
    exact = true;
  } else {
    t.hw = static_cast<float>(w) / 2.0f, t.hh = static_cast<float>(h) / 2.0f;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // A fractional part of 1e-5 or more puts the centre on the integer position and asks for grid
    // snapping.
    if (std::fabs(xf - fx) >= 1e-5f || std::fabs(yf - fy) >= 1e-5f) {
      t.cx = fx, t.cy = fy;
      snap = 1;
    } else {
      // In each branch below, at scale 1 and angle 0, the left edge lands on a half coordinate.
      // Width 5 gives x-2.5, width 4 gives fx-0.5-2 = x-2.5, and an even width 4 beside an odd
      // height gives hw 1.5, so x-1.5.
      if (scale != 1.0) {
        t.cx = fx - 0.5f, t.cy = fy - 0.5f;
        exact = true;
      } else if (oddW && oddH) {
        t.cx = fx, t.cy = fy;
        exact = true;
      } else if (!oddW && !oddH) {
        t.cx = fx - 0.5f, t.cy = fy - 0.5f;
      } else {
        t.cx = fx, t.cy = fy;
        if (!oddW) t.hw -= 0.5f;
        if (!oddH) t.hh -= 0.5f;
      }
      // Snap 2 applies only with integer positioning, a nonzero angle near an axis, and at least
      // one odd side.
      if (integerPosition && angle != 0.0 && (oddW || oddH) && NearAxis(angle)) snap = 2;
    }
  }
  // Mirroring negates that axis's factor, which flips the graph about its pivot.
  t.fx = static_cast<float>(mirrorX ? -scale : scale);
  t.fy = static_cast<float>(mirrorY ? -scale : scale);
  return DrawTurned(graph, blendGraph, flags, t, snap, oddW, oddH, exact);
}

int Graphics_D3D9_Image_DrawRotatedFast(int, int, float xf, float yf, float scale, float angle,
                                        GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                        int mirrorX, int mirrorY, int) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (scale == 0.0f) return -1;
  if (!Drawable(graph)) return -1;
  TURN t{};
  // This uses the sine table and always turns about the float position less half a pixel, with no
  // snapping. The integer position and flag are ignored.
  SinCosByTable(angle, &t.s, &t.c);
  t.cx = xf - 0.5f, t.cy = yf - 0.5f;
  t.hw = graph->widthF / 2.0f, t.hh = graph->heightF / 2.0f;
  t.fx = mirrorX ? -scale : scale;
  t.fy = mirrorY ? -scale : scale;
  return DrawTurned(graph, blendGraph, GraphFlags(graph, transparent), t, 0, false, false, false);
}

int Graphics_D3D9_Image_DrawDeformed(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                     GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                     int integerPosition) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // With a blend graph set, the call goes to the integer drawer, and the casts truncate the
  // corners toward zero.
  if (DrawSettings.blendGraph > 0) {
    return Graphics_D3D9_Image_DrawDeformedInt(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                               static_cast<int>(y2), static_cast<int>(x3), static_cast<int>(y3),
                                               static_cast<int>(x4), static_cast<int>(y4), graph, blendGraph,
                                               transparent, integerPosition);
  }
  if (!Drawable(graph)) return -1;
  Open(graph, GraphFlags(graph, transparent));
  // A single tile spans the four points directly. Otherwise each tile corner is placed by its
  // share of the graph's size; for example, (64, 0) in a graph 128 wide lands midway along the top
  // edge.
  if (graph->drawInfoCount == 1) {
    Graphics_D3D9_Image_DrawOnFourPoints(x1, y1, x2, y2, x3, y3, x4, y4, &graph->drawInfo[0], 0);
    return 0;
  }
  const float p[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  for (int i = 0; i < graph->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& d = graph->drawInfo[i];
    float q[8];
    for (int k = 0; k < 4; ++k) Bilinear(p, d.vertex[k].x / graph->widthF, d.vertex[k].y / graph->heightF, q[2 * k], q[2 * k + 1]);
    Graphics_D3D9_Image_DrawOnFourPoints(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], &d, 0);
  }
  return 0;
}

int Graphics_D3D9_Image_DrawDeformedInt(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                        GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                        int) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // When corners 1 and 3 share x, 2 and 4 share x, 1 and 2 share y, and 3 and 4 share y, the shape
  // is an upright rectangle. It goes to the stretched drawer from corner 1 to corner 4, with
  // integer positioning.
  if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) {
    return Graphics_D3D9_Image_DrawStretched(x1, y1, x4, y4, static_cast<float>(x1), static_cast<float>(y1),
                                             static_cast<float>(x4), static_cast<float>(y4), graph, blendGraph,
                                             transparent, 1);
  }
  if (!Drawable(graph)) return -1;
  Graphics_FlushPendingVertices();
  Open(graph, GraphFlags(graph, transparent) | D3D9_DRAW_INTEGER_POSITION);
  const float W = graph->widthF, H = graph->heightF;
  const float p1x = static_cast<float>(x1), p1y = static_cast<float>(y1), p2x = static_cast<float>(x2),
              p2y = static_cast<float>(y2), p3x = static_cast<float>(x3), p3y = static_cast<float>(y3),
              p4x = static_cast<float>(x4), p4y = static_cast<float>(y4);
  for (int i = 0; i < graph->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& d = graph->drawInfo[i];
    const GRAPH_TILE_DRAW_INFO* blend = BindTile(graph, blendGraph, i);
    CORNER c[4];
    TileCorners(d, blend, c);
    for (int k = 0; k < 4; ++k) {
      const float cx = c[k].x, cy = c[k].y;
      // Each corner is mapped by one of two triangles. A corner on or above the diagonal is
      // measured from point 1 along edges 1-2 and 1-3; one below it is measured from point 4 along
      // edges 4-3 and 4-2. So (0,0) maps to p1 less half a pixel and (W,H) maps to p4 less half a
      // pixel.
      if (d.onOrAboveDiagonal[k]) {
        c[k].x = p1x - 0.5f + cx * (p2x - p1x) / W + cy * (p3x - p1x) / H;
        c[k].y = p1y - 0.5f + cx * (p2y - p1y) / W + cy * (p3y - p1y) / H;
      } else {
        c[k].x = p4x - 0.5f + (W - cx) * (p3x - p4x) / W + (H - cy) * (p2x - p4x) / H;
        c[k].y = p4y - 0.5f + (W - cx) * (p3y - p4y) / W + (H - cy) * (p2y - p4y) / H;
      }
    }
    // The sign of the cross product at corner 0 picks the winding. A value of zero or less swaps
    // it, and every vertex gets the colour.
    const float turn = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[1].y - c[0].y) * (c[2].x - c[0].x);
    EmitQuad(c, turn > 0.0f ? kQuadOrder : kSwappedOrder, true);
  }
  return 0;
}

void Graphics_D3D9_Image_DrawOnFourPoints(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                          float y4, const GRAPH_TILE_DRAW_INFO* tile, int forceQuad) {
  if (tile == nullptr || !D3D9Api_IsDeviceCreated()) return;
  const GRAPH_TILE_DRAW_INFO& d = *tile;
  Graphics_D3D9_Batch_SetTexture(TileTexture(d));
  ApplyState();
  // A parallelogram is one whose opposite edges agree within a pixel on both axes; one quad draws
  // it. Any other shape is interpolated over an 8x8 grid.
  const bool parallelogram = std::fabs((x2 - x1) - (x4 - x3)) < 1.0f && std::fabs((y2 - y1) - (y4 - y3)) < 1.0f &&
                             std::fabs((x3 - x1) - (x4 - x2)) < 1.0f && std::fabs((y3 - y1) - (y4 - y2)) < 1.0f;
  const GRAPH_TILE_VERTEX& tl = d.vertex[0];
  const GRAPH_TILE_VERTEX& tr = d.vertex[1];
  const GRAPH_TILE_VERTEX& bl = d.vertex[2];
  const GRAPH_TILE_VERTEX& br = d.vertex[3];
  if (!forceQuad && !parallelogram) {
    // Sampling stays a thousandth of a pixel inside the texture where the tile does not reach its edge.
    const float fu = br.x != tl.x ? (br.u - tl.u) / (br.x - tl.x) : 0.0f;
    const float fv = br.y != tl.y ? (br.v - tl.v) / (br.y - tl.y) : 0.0f;
    const float u0 = tl.u + (tl.u >= 1e-6f ? fu * 0.001f : 0.0f), u1 = br.u + (br.u <= 0.99999f ? fu * -0.001f : 0.0f);
    const float v0 = tl.v + (tl.v >= 1e-6f ? fv * 0.001f : 0.0f), v1 = br.v + (br.v <= 0.99999f ? fv * -0.001f : 0.0f);
    VERTEX2D grid[64];
    const uint32_t colour = B.vertexColour;
    for (int r = 0; r < 8; ++r) {
      // Rows step a in sevenths down edges 1-3 and 2-4, and columns step b between them, so there
      // are 64 points in all.
      const float a = static_cast<float>(r) / 7.0f;
      const float lx = x1 + a * (x3 - x1), ly = y1 + a * (y3 - y1);
      const float rx = x2 + a * (x4 - x2), ry = y2 + a * (y4 - y2);
      for (int k = 0; k < 8; ++k) {
        const float b = static_cast<float>(k) / 7.0f;
        VERTEX2D& v = grid[r * 8 + k];
        v.x = lx + b * (rx - lx);
        v.y = ly + b * (ry - ly);
        v.z = DrawSettings.drawDepth;
        v.rhw = 1.0f;
        std::memcpy(&v.b, &colour, 4);
        v.u = u0 + b * (u1 - u0);
        v.v = v0 + a * (v1 - v0);
      }
    }
    // The grid is drawn at once as strips, outside the quad batch.
    Graphics_D3D9_Image_DrawGrid(grid, 8, 8);
    return;
  }
  // Each side is inset by a sixteenth of a texel; a texture 256 wide gives du = 0.0625/256. Only
  // the top-left, top-right and bottom-left coordinates are used.
  const float du = 0.0625f / TextureWidth(d), dv = 0.0625f / TextureHeight(d);
  const float uL = tl.u + du, uR = tr.u - du, vT = tl.v + dv, vB = bl.v - dv;
  CORNER c[4] = {{x1, y1, uL, vT, 0, 0}, {x2, y2, uR, vT, 0, 0}, {x3, y3, uL, vB, 0, 0}, {x4, y4, uR, vB, 0, 0}};
  // These are cross products at corner 1 and corner 4. The order is swapped only when both are
  // zero or less.
  const float a = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
  const float b = (x3 - x4) * (y2 - y4) - (y3 - y4) * (x2 - x4);
  EmitQuad(c, a <= 0.0f && b <= 0.0f ? kSwappedOrder : kQuadOrder, false);
}

void Graphics_D3D9_Image_DrawGrid(const VERTEX2D* vertices, int columns, int rows) {
  if (!D3D9Api_IsDeviceCreated() || vertices == nullptr || columns < 2 || rows < 2) return;
  // One pair of rows must fit the index list, or the strip could never be drawn.
  if (2 * columns + 2 > kGridIndices || columns > 0xFFFF / rows) return;
  Graphics_FlushPendingVertices();
  uint16_t indices[kGridIndices];
  int count = 0;
  auto draw = [&]() {
    // A strip of n indices holds n-2 triangles, and the joining ones are degenerate. Fewer than 3
    // indices draws nothing.
    if (count < 3) return;
    Graphics_D3D9_Batch_SelectVertexInput(2);
    D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, static_cast<UINT>(columns * rows),
                                          static_cast<UINT>(count - 2), indices, D3DFMT_INDEX16, vertices,
                                          sizeof(VERTEX2D));
    ++D3D9DrawCalls;
  };
  // Each row pair alternates the lower and upper rows. Pairs are joined by repeating the upper
  // row's last index and the next lower row's first index. An 8x8 grid needs 17 + 5*18 + 17 = 124
  // indices, which is one call.
  for (int row = 0; row + 1 < rows; ++row) {
    const bool last = row + 2 == rows;
    // The list is drawn and restarted when the next pair, with its joins, would overflow it.
    if (count + 2 * columns + (count > 0 ? 1 : 0) + (last ? 0 : 1) > kGridIndices) {
      draw();
      count = 0;
    }
    const auto at = [&](int r, int k) { return static_cast<uint16_t>(r * columns + k); };
    if (count > 0) indices[count++] = at(row + 1, 0);
    for (int k = 0; k < columns; ++k) {
      indices[count++] = at(row + 1, k);
      indices[count++] = at(row, k);
    }
    if (!last) indices[count++] = at(row, columns - 1);
  }
  draw();
}

int Graphics_D3D9_Image_DrawQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE_DATA* graph,
                                     GRAPH_HANDLE_DATA* blendGraph) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (list == nullptr || !Drawable(graph) || graph->drawInfoCount != 1) return -1;
  // The list's transFlag is merged with the graph's flags, computed without transparency.
  const uint32_t flags = static_cast<uint32_t>(list->transFlag) | GraphFlags(graph, 0);
  Open(graph, flags);
  const GRAPH_TILE_DRAW_INFO* blend = BindTile(graph, blendGraph, 0);
  // Each quad takes the blend coordinates of the graph's tile over the blend tile, wherever it is drawn.
  CORNER tileCorners[4];
  // The tile's corners are taken without a blend tile, and each corner k is then paired with blend
  // vertex k, not with blend vertex 0 as TileCorners does.
  TileCorners(graph->drawInfo[0], nullptr, tileCorners);
  for (int q = 0; q < list->quadCount; ++q) {
    // The vertices hold four corners per quad, quadCount quads in all, and each corner gets the
    // colour.
    const GRAPH_QUAD_VERTEX* v = list->vertices + 4 * q;
    CORNER c[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = CORNER{v[k].x, v[k].y, v[k].u, v[k].v, 0.0f, 0.0f};
      if (blend != nullptr) {
        c[k].bu = (tileCorners[k].x - blend->vertex[k].x) * D.blendTextureInvWidth;
        c[k].bv = (tileCorners[k].y - blend->vertex[k].y) * D.blendTextureInvHeight;
      }
    }
    EmitQuad(c, kQuadOrder, true);
  }
  return 0;
}
