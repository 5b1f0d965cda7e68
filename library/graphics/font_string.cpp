/*
 * Lays out a UTF-16 string in one font and either measures it or draws it glyph by glyph.
 * ProcessFontString turns the string into codes and selectors with CacheStringGlyphs, moves a pen
 * along each line and a line offset across lines, adds kerning, optionally fills per-character
 * info, and returns the widest pen reach in whole pixels. Texture-cache and image glyphs go
 * through DrawTextureGlyph and the FontStringDrawCalls table; other glyphs are written by
 * DrawSoftGlyph straight into a MEMIMG. RenderStringToWorkImage calls it twice, first to measure
 * and then to draw into a keyed soft-screen work image.
 */
#include "library/graphics/font_string.h"

#include "library/core/base_functions.h"
#include "library/core/char_code.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/font/glyph_cache.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/whole_pixels.h"
#include "library/image/mem_img_format.h"
#include "library/image/mem_img_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// DrawTextureGlyph reaches the device only through this table, including its temporary clip
// changes and the derived graph it makes and deletes for some vertical glyphs.
FONT_STRING_DRAW_CALLS FontStringDrawCalls{
    Graphics_Api_IsDeviceReady,
    DrawGraphAt,
    DrawGraphAtF,
    DrawGraphRect,
    DrawGraphRectF,
    DrawGraphStretchedF,
    DrawGraphRectStretchedF,
    DrawGraphDeformedF,
    DrawGraphQuadList,
    DeriveGraphFromRect,
    DeleteGraphHandle,
    QueryGraphSize,
    SetDrawClipRect,
};

// Reset to 0 by every ProcessFontString call and set to length * 8 only when the static arrays are
// too short and the allocation succeeds.
size_t FontStringLastWorkAllocation = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The static work arrays: strings up to this many units are laid out without an allocation.
uint32_t StaticCodes[FONT_STRING_WORK_UNITS];
uint32_t StaticSelectors[FONT_STRING_WORK_UNITS];

// The string-drawing flag, kept in the draw settings where the device back ends read it.
struct DrawingFlag {
  // Holds for the whole ProcessFontString call; the destructor clears it on every return path,
  // early failures included.
  DrawingFlag() { DrawSettings.fontDrawing = 1; }
  ~DrawingFlag() { DrawSettings.fontDrawing = 0; }
};

// Only the low 24 bits count. An unchanged value returns without touching the device; a change
// goes to the blend state on hardware, or to the MEMIMG draw state otherwise.
void SetBright(uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (static_cast<uint32_t>(DrawSettings.bright) == rgb) return;
  DrawSettings.bright = static_cast<int>(rgb);
  if (IsHardwareRendering()) Graphics_Api_ApplyBlendAndBright();
  else SetMemImgDrawState(rgb);
}

struct Colours {
  uint32_t brightBody, brightEdge;  // 0xFFRRGGBB
  uint32_t body, edge;              // packed pixels of the screen format
};

// Colour codes with the draw bright folded in: the bright form for the graph draws and the packed form for the
// software road.
Colours PrepareColours(uint32_t color, uint32_t edgeColor) {
  Colours c{};
  const bool hardware = IsHardwareRendering() != 0;
  // On the software road the codes are pixels in the screen's MEMIMG format (index 0 for a 16-bit
  // screen, 1 otherwise) and are unpacked through its masks and shifts; on hardware, or with no
  // format, they are read as 0xRRGGBB.
  const PIXELFORMAT* f = hardware ? nullptr : GetMemImgPixelFormat(GetScreenColorBitDepth() == 16 ? 0 : 1, 0, 0);
  const uint32_t bright = static_cast<uint32_t>(DrawSettings.bright) & 0xFFFFFF;
  auto one = [&](uint32_t code, uint32_t* brightOut, uint32_t* packedOut) {
    int ch[3];
    if (hardware || !f) {
      ch[0] = (code >> 16) & 0xFF, ch[1] = (code >> 8) & 0xFF, ch[2] = code & 0xFF;
    } else {
      const uint32_t masks[3] = {f->redMask, f->greenMask, f->blueMask};
      const int shifts[3] = {f->redShift, f->greenShift, f->blueShift};
      const int widths[3] = {f->redWidth, f->greenWidth, f->blueWidth};
      for (int i = 0; i < 3; ++i) {
        const uint32_t max = (1u << widths[i]) - 1;
        // Widens a channel to 0..255 by its maximum: a 5-bit value of 16 becomes 16 * 255 / 31 =
        // 131.
        ch[i] = static_cast<int>(((code & masks[i]) >> shifts[i]) * 255 / max);
      }
    }
    if (bright != 0xFFFFFF) {
      const int b[3] = {static_cast<int>(bright >> 16), static_cast<int>((bright >> 8) & 0xFF),
                        static_cast<int>(bright & 0xFF)};
      // Each channel is scaled by its own bright byte over 255: bright red 128 on a red of 200
      // gives 100.
      for (int i = 0; i < 3; ++i) ch[i] = b[i] * ch[i] / 255;
    }
    *brightOut = 0xFF000000u | static_cast<uint32_t>(ch[0]) << 16 | static_cast<uint32_t>(ch[1]) << 8 |
                 static_cast<uint32_t>(ch[2]);
    if (hardware || !f) {
      *packedOut = *brightOut & 0xFFFFFF;
    } else {
      const int shifts[3] = {f->redShift, f->greenShift, f->blueShift};
      const int widths[3] = {f->redWidth, f->greenWidth, f->blueWidth};
      uint32_t v = 0;
      // Packing keeps each channel's high bits: 131 into 5 bits is 131 >> 3 = 16, so a 16-bit
      // value round-trips unchanged; noneMask bits are then cleared.
      for (int i = 0; i < 3; ++i) v |= (static_cast<uint32_t>(ch[i]) >> (8 - widths[i])) << shifts[i];
      *packedOut = v & ~f->noneMask;
    }
  };
  one(color, &c.brightBody, &c.body);
  one(edgeColor, &c.brightEdge, &c.edge);
  return c;
}

// The kerning amount between code and next, or 0.
int KerningAmount(const FONT_HANDLE_DATA* f, const FONT_GLYPH* g, uint32_t code, uint32_t next) {
  // A glyph with its own kerning list is matched only against next, and a glyph without one gets
  // 0. The font's pair table is searched only when no glyph is passed, and only the first adjacent
  // run of entries whose first is code.
  if (g && g->kerning) {
    for (uint32_t i = 0; i < g->kerningCount; ++i) {
      if (g->kerning[i].second == next) return g->kerning[i].amount;
    }
    return 0;
  }
  if (g || !f->kerningPairs) return 0;
  uint32_t i = 0;
  while (i < f->kerningPairCount && f->kerningPairs[i].first != code) ++i;
  for (; i < f->kerningPairCount && f->kerningPairs[i].first == code; ++i) {
    if (f->kerningPairs[i].second == next) return f->kerningPairs[i].amount;
  }
  return 0;
}

// ---- software road ---------------------------------------------------------------------------------------

enum DestKind { kDest32, kDest16, kDest16Alpha, kDest8, kDestNone };

// Four-byte pixels with the 16-bit format index hold a 16-bit colour with alpha from bit 16 up;
// sizes other than 4, 2 or 1 get no glyph.
DestKind KindOf(const MEMIMG* dest) {
  const MEMIMG_DATA* b = dest->body;
  switch (b->format->bytesPerPixel) {
    case 4: return b->formatIndex == MEMIMG_FORMAT_16BIT ? kDest16Alpha : kDest32;
    case 2: return kDest16;
    case 1: return kDest8;
    default: return kDestNone;
  }
}

// 16-bit body and edge mixed on their 5-, 6- and 5-bit channels by the body level b and the alpha a.
uint32_t Mix565(uint32_t body, uint32_t edge, int f) {
  auto mix = [&](int shift, uint32_t mask) {
    const int bc = static_cast<int>((body >> shift) & mask), ec = static_cast<int>((edge >> shift) & mask);
    const int d = (bc - ec) * f;
    // Floor division moves each channel from edge towards body by f/256: body 31, edge 0, f 128
    // gives 15; body 0, edge 31, f 128 gives 31 - 16 = 15; f 256 yields body exactly.
    const int v = ec + (d >= 0 ? d / 256 : -((-d + 255) / 256));
    return static_cast<uint32_t>(v) << shift;
  };
  return mix(11, 31) | mix(5, 63) | mix(0, 31);
}

// The same floor-rounded blend on the three low bytes; the top byte stays 0 for the caller's
// alpha.
uint32_t Mix8888(uint32_t body, uint32_t edge, int f) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int bc = static_cast<int>((body >> shift) & 0xFF), ec = static_cast<int>((edge >> shift) & 0xFF);
    const int d = (bc - ec) * f;
    const int v = ec + (d >= 0 ? d / 256 : -((-d + 255) / 256));
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// The pixel value of one source value; false when the source has no ink there (or this destination takes none).
template <int TypeClass, DestKind Kind>
inline bool SoftPixel(uint32_t s, const Colours& c, uint32_t* out) {
  // Class 0 is 1-bit ink; class 1 takes 1 as body and other non-zero values as edge; class 2 puts
  // the level into the alpha bits and draws only to alpha-bearing destinations; the last class
  // carries a body level in the low nibble and an edge level in the high one.
  if constexpr (TypeClass == 0) {
    if (!s) return false;
    *out = Kind == kDest16Alpha ? (c.body | 0xFF0000) : c.body;
    return true;
  } else if constexpr (TypeClass == 1) {
    if (!s) return false;
    *out = s == 1 ? c.body : c.edge;
    if (Kind == kDest16Alpha) *out |= 0xFF0000;
    return true;
  } else if constexpr (TypeClass == 2) {
    if (!s) return false;
    if constexpr (Kind == kDest32) *out = s << 28 | c.body;
    else if constexpr (Kind == kDest16Alpha) *out = s << 20 | c.body;
    else return false;
    return true;
  } else {
    const int b = static_cast<int>(s & 15), e = static_cast<int>(s >> 4);
    if (b == 0 && e == 0) return false;
    if constexpr (Kind != kDest32 && Kind != kDest16Alpha) {
      return false;
    } else {
      constexpr bool wide = Kind == kDest32;
      if (b == 15) {
        *out = wide ? (c.body | 0xFF000000u) : (c.body + 0xFF0000);
      } else if (b > 0) {
        // For b 1..14 and e 0..15, a lies in 16..239, so the modulo never changes it and f never
        // divides by 0. Example: b 8, e 15 gives a = 128 + 105 = 233 and f = 32768 / 233 = 140; e
        // 0 gives a = 16b and f = 256, pure body.
        const int a = (b * 16 + (15 - b) * e) % 256;
        const int f = b * 4096 / a;
        *out = wide ? (Mix8888(c.body, c.edge, f) | static_cast<uint32_t>(a) << 24)
                    : (Mix565(c.body, c.edge, f) | static_cast<uint32_t>(a) << 16);
      } else {
        *out = wide ? (static_cast<uint32_t>(e * 16) << 24 | c.edge) : (static_cast<uint32_t>(e * 16) << 16 | c.edge);
      }
      return true;
    }
  }
}

// Where a glyph lands: the destination rectangle after clipping, and for each of its pixels the source column and
// row (horizontal: col = x - left, row = y - top; vertical, turned clockwise: col = y - y0, row = x0 - 1 - x).
struct GlyphPlacement {
  RECT r;
  int left, top;  // unclipped corner (horizontal)
  int x0, y0;     // vertical anchor
  int vertical;
};

template <int TypeClass, DestKind Kind>
void WriteGlyphPixels(const uint8_t* src, int pitch, const GlyphPlacement& p, MEMIMG* dest, int trans,
                      const Colours& c) {
  constexpr int bpp = Kind == kDest32 || Kind == kDest16Alpha ? 4 : Kind == kDest16 ? 2 : 1;
  const int destPitch = dest->body->pitch;
  for (int y = p.r.top; y < p.r.bottom; ++y) {
    uint8_t* d = dest->pixels + static_cast<size_t>(y) * destPitch + static_cast<size_t>(p.r.left) * bpp;
    // The source walk of this destination row: along a source row (horizontal) or up a source column (vertical).
    int col = p.vertical ? y - p.y0 : p.r.left - p.left;
    int row = p.vertical ? p.x0 - 1 - p.r.left : y - p.top;
    const int colStep = p.vertical ? 0 : 1, rowStep = p.vertical ? -1 : 0;
    for (int x = p.r.left; x < p.r.right; ++x, d += bpp, col += colStep, row += rowStep) {
      const uint8_t* sp = src + static_cast<size_t>(row) * pitch;
      // Class 0 rows are bit-packed with the leftmost pixel in the top bit: column 10 reads bit 5
      // of byte 1. Other classes use one byte per pixel.
      const uint32_t s = TypeClass == 0 ? (sp[col >> 3] >> (7 - (col & 7))) & 1u : sp[col];
      uint32_t v;
      if (!SoftPixel<TypeClass, Kind>(s, c, &v)) {
        // An empty source pixel leaves the destination alone when trans is set and writes 0
        // otherwise.
        if (trans) continue;
        v = 0;
      }
      if constexpr (bpp == 4) {
        std::memcpy(d, &v, 4);
      } else if constexpr (bpp == 2) {
        // Narrower destinations keep only the low 16 or 8 bits of v.
        const uint16_t h = static_cast<uint16_t>(v);
        std::memcpy(d, &h, 2);
      } else {
        *d = static_cast<uint8_t>(v);
      }
    }
  }
}

template <int TypeClass>
void WriteGlyphForDest(DestKind kind, const uint8_t* src, int pitch, const GlyphPlacement& p, MEMIMG* dest,
                       int trans, const Colours& c) {
  switch (kind) {
    case kDest32: WriteGlyphPixels<TypeClass, kDest32>(src, pitch, p, dest, trans, c); break;
    case kDest16: WriteGlyphPixels<TypeClass, kDest16>(src, pitch, p, dest, trans, c); break;
    case kDest16Alpha: WriteGlyphPixels<TypeClass, kDest16Alpha>(src, pitch, p, dest, trans, c); break;
    case kDest8: WriteGlyphPixels<TypeClass, kDest8>(src, pitch, p, dest, trans, c); break;
    default: break;
  }
}

// One cache glyph written into dest, clipped by clip (already inside the image).
void DrawSoftGlyph(const FONT_HANDLE_DATA* f, const FONT_GLYPH* g, MEMIMG* dest, const RECT& clip, int trans,
                   int baseX, int baseY, double pen, double line, int vertical, const Colours& c) {
  // Horizontally the box starts at the base plus the truncated pen and line plus the glyph's draw
  // offset. Vertically its rows run leftward from x0 and its columns downward from y0, so the pen
  // moves down and each new line moves left.
  const int w = g->width, h = g->height;
  GlyphPlacement p{};
  p.vertical = vertical;
  if (!vertical) {
    p.left = baseX + static_cast<int>(pen) + g->drawX;
    p.top = baseY + static_cast<int>(line) + g->drawY;
    p.r = RECT{p.left, p.top, p.left + w, p.top + h};
  } else {
    p.x0 = baseX + f->height - g->drawY - static_cast<int>(line);
    p.y0 = baseY + static_cast<int>(pen) + g->drawX;
    p.r = RECT{p.x0 - h, p.y0, p.x0, p.y0 + w};
  }
  if (ClipRectToRect(&p.r, &clip) < 0 || p.r.left >= p.r.right || p.r.top >= p.r.bottom) return;
  const DestKind kind = KindOf(dest);
  if (kind == kDestNone) return;
  // Fonts with bit 0 of the type set are the edged ones and use the body-and-edge nibble class 3;
  // other anti-aliased types use class 2.
  const int typeClass = f->fontType == FONTTYPE_NORMAL ? 0 : f->fontType == FONTTYPE_EDGE ? 1
                        : (f->fontType & 1) ? 3 : 2;
  const int pitch = f->softCachePitch;
  // The cell sits row * cellSize lines and column * cellSize pixels into the software cache; 1-bit
  // cells count that column in bytes, so column 3 with cellSize 16 starts at byte 6.
  const uint8_t* src = static_cast<const uint8_t*>(f->softCachePixels) +
                       static_cast<size_t>(g->row) * f->cellSize * pitch +
                       (typeClass == 0 ? static_cast<size_t>(g->column) * f->cellSize / 8
                                       : static_cast<size_t>(g->column) * f->cellSize);
  switch (typeClass) {
    case 0: WriteGlyphForDest<0>(kind, src, pitch, p, dest, trans, c); break;
    case 1: WriteGlyphForDest<1>(kind, src, pitch, p, dest, trans, c); break;
    case 2: WriteGlyphForDest<2>(kind, src, pitch, p, dest, trans, c); break;
    default: WriteGlyphForDest<3>(kind, src, pitch, p, dest, trans, c); break;
  }
}

// ---- texture road ----------------------------------------------------------------------------------------

struct TextureCtx {
  const FONT_HANDLE_DATA* f;
  int integerBase;
  int scaled;
  int rotated;
  int vertical;
  int xi, yi;        // integer base
  double X, Y;       // base as floating point (the integer one converted)
  double sx, sy;
  float sine, cosine;
  double cx, cy;     // rotation centre
  float hp;          // half-pixel offset
};

// Places the glyph box (bx, by, bw, bh in unscaled pixels) at pen p and line q, which are already
// scaled and so divided back. Each corner is scaled about the rotation centre, rotated, then moved
// to the base. The half-pixel offset is added only for an integer base, and vertical text swaps
// the two scales.
void QuadCorners(const TextureCtx& c, double p, double q, double bx, double by, double bw, double bh, float out[8]) {
  double lx0, ly0, ax, ay;
  if (!c.vertical) {
    lx0 = p / c.sx + bx, ly0 = q / c.sy + by, ax = c.sx, ay = c.sy;
  } else {
    lx0 = p / c.sy + bx, ly0 = q / c.sx + by, ax = c.sy, ay = c.sx;
  }
  const double X = c.X + (c.integerBase ? c.hp : 0.0), Y = c.Y + (c.integerBase ? c.hp : 0.0);
  const double lx[4] = {lx0, lx0 + bw, lx0 + bw, lx0};
  const double ly[4] = {ly0, ly0, ly0 + bh, ly0 + bh};
  for (int i = 0; i < 4; ++i) {
    const double dx = ax * (lx[i] - c.cx), dy = ay * (ly[i] - c.cy);
    out[2 * i] = static_cast<float>(X + dx * c.cosine - dy * c.sine);
    out[2 * i + 1] = static_cast<float>(Y + dx * c.sine + dy * c.cosine);
  }
}

void DrawTextureGlyph(const TextureCtx& c, const FONT_GLYPH* g, double p, double q, bool edge) {
  const FONT_STRING_DRAW_CALLS& k = FontStringDrawCalls;
  const FONT_HANDLE_DATA* f = c.f;
  const bool image = g->isImage != 0;
  // An image glyph draws from its own graph; others draw from the cache graph, or from the edge
  // cache graph on the edge pass.
  const int graph = image ? g->slotIndex : edge ? f->cacheEdgeGraph : f->cacheGraph;
  // Texture caches keep a one-pixel inset per cell, and non-image draws take a one-pixel margin
  // all round (u - 1, w + 2), so a 10x12 glyph covers 12x14.
  const int inset = f->textureCache ? 1 : 0;
  const int u = g->column * f->cellSize + inset, v = g->row * f->cellSize + inset;
  const int w = g->width, h = g->height;
  if (c.rotated) {
    float pt[8];
    if (image) {
      QuadCorners(c, p, q, g->drawX, g->drawY, w, h, pt);
      k.DrawGraphDeformedF(pt[0], pt[1], pt[2], pt[3], pt[4], pt[5], pt[6], pt[7], graph, 1);
      return;
    }
    QuadCorners(c, p, q, g->drawX - 1, g->drawY - 1, w + 2, h + 2, pt);
    // The rotated quad always samples cacheGraph; the edge pass instead shifts its u by 0.5.
    const float add = edge ? 0.5f : 0.0f;
    const float u0 = (u - 1) * f->cacheTexelU + add, u1 = (u + w + 1) * f->cacheTexelU + add;
    const float v0 = (v - 1) * f->cacheTexelV, v1 = (v + h + 1) * f->cacheTexelV;
    // Corners in the list's order: top-left, top-right, bottom-left, bottom-right.
    const GRAPH_QUAD_VERTEX quad[4] = {
        {pt[0], pt[1], u0, v0}, {pt[2], pt[3], u1, v0}, {pt[6], pt[7], u0, v1}, {pt[4], pt[5], u1, v1}};
    const GRAPH_QUAD_LIST list{1, quad, f->cacheGraph, 1};
    k.DrawGraphQuadList(&list);
    return;
  }
  if (!c.vertical) {
    if (!c.scaled && c.integerBase) {
      const int x = c.xi + static_cast<int>(p) + g->drawX, y = c.yi + static_cast<int>(q) + g->drawY;
      if (image) k.DrawGraphAt(x, y, graph, 1);
      else k.DrawGraphRect(x, y, u, v, w, h, graph, 1, 0, 0);
    } else if (!c.scaled) {
      if (image) {
        k.DrawGraphAtF(static_cast<float>(c.X + p + g->drawX), static_cast<float>(c.Y + q + g->drawY), graph, 1);
      } else {
        k.DrawGraphRectF(static_cast<float>(c.X + p + g->drawX - 1), static_cast<float>(c.Y + q + g->drawY - 1),
                         u - 1, v - 1, w + 2, h + 2, graph, 1, 0, 0);
      }
    } else if (image) {
      const double x1 = c.X + p + g->drawX * c.sx, y1 = c.Y + q + g->drawY * c.sy;
      k.DrawGraphStretchedF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x1 + w * c.sx),
                            static_cast<float>(y1 + h * c.sy), graph, 1);
    } else {
      const double x1 = c.X + p + (g->drawX - 1) * c.sx, y1 = c.Y + q + (g->drawY - 1) * c.sy;
      k.DrawGraphRectStretchedF(static_cast<float>(x1), static_cast<float>(y1),
                                static_cast<float>(x1 + (w + 2) * c.sx), static_cast<float>(y1 + (h + 2) * c.sy),
                                u - 1, v - 1, w + 2, h + 2, graph, 1);
    }
    return;
  }
  // Vertical: the glyph turned 90 degrees clockwise, its top towards the right.
  const int bx = image ? g->drawX : g->drawX - 1, by = image ? g->drawY : g->drawY - 1;
  const int bw = image ? w : w + 2, bh = image ? h : h + 2;
  // x0 is the turned box's right edge: height 16, by 1, scale 1, X 100 and q 0 give x0 = 115, and
  // a box 12 high gives x1 = 103.
  const double x0 = c.X - q + (f->height - by) * c.sx, y0 = c.Y + p + bx * c.sy;
  const double x1 = x0 - bh * c.sx, y1 = y0 + bw * c.sy;
  const float hp = c.hp;
  if (image) {
    k.DrawGraphDeformedF(static_cast<float>(x0) + hp, static_cast<float>(y0) + hp, static_cast<float>(x0) + hp,
                         static_cast<float>(y1) + hp, static_cast<float>(x1) + hp, static_cast<float>(y1) + hp,
                         static_cast<float>(x1) + hp, static_cast<float>(y0) + hp, graph, 1);
    return;
  }
  // The current draw area is kept so that each temporary clip is intersected with it and then
  // restored.
  const RECT saved = DrawSettings.drawArea;
  auto clipTo = [&](double l, double t, double r, double b) {
    RECT clip{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
    ClipRectToRect(&clip, &saved);
    k.SetDrawClipRect(clip.left, clip.top, clip.right, clip.bottom);
  };
  // Whole-pixel unscaled: the whole cache graph is drawn turned and shifted so the wanted cell
  // lands on the box, and a clip to the box hides the rest. The edge pass uses the cache graph's
  // width less half, so 512 becomes 256.
  if (c.integerBase && !c.scaled) {
    int W = 0, H = 0;
    k.QueryGraphSize(f->cacheGraph, &W, &H);
    if (edge) W -= W / 2;
    const double su = u - 1, sv = v - 1;
    clipTo(x0 - bh + 1 - 1, y0, x0 + 1, y0 + bw);
    k.DrawGraphDeformedF(static_cast<float>(x0 + sv) + hp, static_cast<float>(y0 - su) + hp,
                         static_cast<float>(x0 + sv) + hp, static_cast<float>(y0 - su + W) + hp,
                         static_cast<float>(x0 + sv - H) + hp, static_cast<float>(y0 - su + W) + hp,
                         static_cast<float>(x0 + sv - H) + hp, static_cast<float>(y0 - su) + hp, graph, 1);
    k.SetDrawClipRect(saved.left, saved.top, saved.right, saved.bottom);
    return;
  }
  // Other vertical cases cut out the cell with its margin as a temporary graph, draw it turned and
  // delete it; a failed derive skips the glyph.
  const int temp = k.DeriveGraphFromRect(u - 1, v - 1, bw, bh, graph);
  if (temp < 0) return;
  const bool clip = c.integerBase && c.scaled;
  if (clip) clipTo(x1 - 1, y0 - 1, x0 + 1 + 1, y1 + 1);
  k.DrawGraphDeformedF(static_cast<float>(x0) + hp, static_cast<float>(y0) + hp, static_cast<float>(x0) + hp,
                       static_cast<float>(y1) + hp, static_cast<float>(x1) + hp, static_cast<float>(y1) + hp,
                       static_cast<float>(x1) + hp, static_cast<float>(y0) + hp, temp, 1);
  if (clip) k.SetDrawClipRect(saved.left, saved.top, saved.right, saved.bottom);
  k.DeleteGraphHandle(temp);
}

// byteCount is the total bytes of the code and any selector, converted from UTF-16 into the narrow
// encoding. For vertical text the along-line and across-line values trade places between x and y,
// and between width and height.
void FillCharInfo(FONT_CHAR_INFO* info, uint32_t code, uint32_t selector, int vertical, double baseX, double baseY,
                  double pen, double line, double advance, double lineAdvance) {
  std::memset(info, 0, sizeof(*info));
  const int narrow = GetNarrowTextEncoding();
  int used = CodePutChar(TranscodeChar(code, TEXT_ENCODING_UTF16LE, narrow), narrow, info->character,
                         sizeof(info->character));
  if (selector) {
    used += CodePutChar(TranscodeChar(selector, TEXT_ENCODING_UTF16LE, narrow), narrow, info->character + used,
                        sizeof(info->character) - static_cast<size_t>(used));
  }
  info->byteCount = static_cast<uint16_t>(used);
  if (!vertical) {
    info->x = static_cast<float>(baseX + pen);
    info->y = static_cast<float>(baseY + line);
    info->width = static_cast<float>(advance);
    info->height = static_cast<float>(lineAdvance);
  } else {
    info->x = static_cast<float>(baseY + line);
    info->y = static_cast<float>(baseX + pen);
    info->width = static_cast<float>(lineAdvance);
    info->height = static_cast<float>(advance);
  }
}

}  // namespace

int IsFontStringDrawing() { return DrawSettings.fontDrawing; }

// drawFlag 1 draws; any other value only measures. Returns -1 for a missing font, an unready
// device for a texture-cache font, or a failed work step; otherwise it returns the widest pen
// reach in whole pixels.
int ProcessFontString(int drawFlag, int x, int y, float xF, float yF, int integerBase, int scaleFlag, double scaleX,
                      double scaleY, int rotateFlag, float centreX, float centreY, double angle,
                      const char16_t* string, uint32_t color, MEMIMG* dest, const RECT* clip, int transFlag,
                      FONT_HANDLE_DATA* f, uint32_t edgeColor, int length, int vertical, int* extentOut,
                      int* lineCountOut, FONT_CHAR_INFO* infos, uint32_t infoCapacity, int* charCountOut,
                      int edgeMode) {
  DrawingFlag flag;
  FontStringLastWorkAllocation = 0;
  if (!f) return -1;
  if (f->textureCache && !FontStringDrawCalls.IsDeviceReady()) return -1;
  // Outputs start at 0, so an empty string reports zero extent, zero lines and zero characters.
  if (extentOut) extentOut[0] = extentOut[1] = 0;
  if (lineCountOut) *lineCountOut = 0;
  if (charCountOut) *charCountOut = 0;
  const bool draw = drawFlag == 1;
  // With dest, or for a font without a texture cache, scaling or rotation gives -1, and the base
  // is forced to integers.
  if (dest || !f->textureCache) {
    if (scaleFlag || rotateFlag) return -1;
    integerBase = 1;
    scaleX = scaleY = 1.0;
  } else if (!scaleFlag) {
    scaleX = scaleY = 1.0;
  }

  TextureCtx c{};
  c.f = f;
  c.integerBase = integerBase;
  c.scaled = scaleFlag && !dest && f->textureCache;
  c.rotated = rotateFlag;
  c.vertical = vertical;
  c.sx = scaleX;
  c.sy = scaleY;
  if (rotateFlag) {
    float s, co;
    MathSinCosF(static_cast<float>(angle + (vertical ? kPi / 2 : 0.0)), &s, &co);
    c.sine = s, c.cosine = co;
    c.cx = centreX, c.cy = centreY;
  } else {
    c.sine = 0.0f, c.cosine = 1.0f;
  }
  c.xi = x, c.yi = y;
  double baseX = integerBase ? x : xF, baseY = integerBase ? y : yF;
  if (f->heightAdjust != 0) {
    // Half of heightAdjust, rounded down (5 gives 2, -5 gives -3), times scaleY, is taken off the
    // base's y, or off its x for vertical text.
    const int half = f->heightAdjust >= 0 ? f->heightAdjust / 2 : -((-f->heightAdjust + 1) / 2);
    const double off = half * scaleY;
    if (integerBase) {
      (vertical ? c.xi : c.yi) -= static_cast<int>(off);
      baseX = c.xi, baseY = c.yi;
    } else {
      (vertical ? baseX : baseY) -= off;
    }
  }
  c.X = baseX, c.Y = baseY;
  // Only cache type 1 gets the -0.5 shift, and only while the no-half-pixel flag is clear.
  c.hp = f->textureCache == 1 && !GetNoHalfPixelOffsetFlag() ? -0.5f : 0.0f;

  const Colours colours = PrepareColours(color, edgeColor);

  if (!string || !string[0] || length == 0) return 0;
  if (length < 0) length = WideStrLength(string);
  uint32_t* codes = StaticCodes;
  uint32_t* selectors = StaticSelectors;
  void* allocation = nullptr;
  // A length L beyond the static arrays takes one block of L * 8 bytes, L codes then L selectors;
  // both later returns free it.
  if (length > FONT_STRING_WORK_UNITS) {
    const size_t bytes = static_cast<size_t>(length) * 8;
    allocation = TrackedAlloc(bytes, "Font", __LINE__);
    if (!allocation) return -1;
    FontStringLastWorkAllocation = bytes;
    codes = static_cast<uint32_t*>(allocation);
    selectors = codes + length;
  }
  int count = 0;
  if (CacheStringGlyphs(f, string, length, codes, selectors, &count) < 0) {
    TrackedFree(allocation);
    return -1;
  }

  const double along = vertical ? scaleY : scaleX, across = vertical ? scaleX : scaleY;
  // Explicit line spacing if set, else height less heightAdjust, scaled across the text: 16, 2 and
  // scale 1.5 give 21.
  const double lineAdvance = (f->lineSpacingSet ? f->lineSpacing : f->height - f->heightAdjust) * across;
  double pen = 0.0, line = 0.0, widest = 0.0;
  int lines = 0;

  // The caller's bright is put back after drawing. An unedged font sets its body bright once here;
  // an edged one switches bright for each pass of each glyph.
  const int keptBright = DrawSettings.bright;
  const bool edged = (f->fontType & 1) != 0;
  if (draw && !edged) SetBright(colours.brightBody);
  RECT softClip{};
  if (draw && dest) {
    softClip = clip ? *clip : RECT{0, 0, dest->width, dest->height};
    // The caller's clip may reach past the image; the image's own size bounds every write.
    const RECT bounds{0, 0, dest->width, dest->height};
    ClipRectToRect(&softClip, &bounds);
  }
  const uint32_t ideographicSpace = 0x3000;

  for (int i = 0; i < count; ++i) {
    const uint32_t code = codes[i], selector = selectors[i];
    FONT_GLYPH* g = nullptr;
    if (code != 10 || draw) g = GetFontGlyph(f, code, selector, nullptr, nullptr, nullptr, 1, 0);
    // Newlines, spaces, ideographic spaces and zero-size glyphs draw nothing but still advance.
    if (draw && g && code != 10 && code != 32 && code != ideographicSpace && !(g->width == 0 && g->height == 0)) {
      // Texture-cache type 1 fonts and image glyphs take the texture road; other glyphs are
      // written only when dest is given.
      if (f->textureCache == 1 || g->isImage) {
        // A blend graph whose blendGraphExtra[2] is 0 is switched off for the glyph draws, then
        // put back with its kept border values.
        const bool blendOff = DrawSettings.blendGraph > 0 && DrawSettings.blendGraphExtra[2] == 0;
        const int keptGraph = DrawSettings.blendGraph, keptBorder = DrawSettings.blendGraphBorderParam,
                  keptRange = DrawSettings.blendGraphBorderRange;
        if (blendOff) SetBlendGraphSimple(-1, 0, 0);
        // The edge pass draws first so the body lands over it; edgeMode 1 skips the edge and 2
        // skips the body.
        if (edged && !g->isImage && edgeMode != 1) {
          SetBright(colours.brightEdge);
          DrawTextureGlyph(c, g, pen, line, true);
        }
        if (edgeMode != 2) {
          SetBright(colours.brightBody);
          DrawTextureGlyph(c, g, pen, line, false);
        }
        if (blendOff) SelectBlendGraph(keptGraph, 1, keptBorder, keptRange);
      } else if (dest) {
        DrawSoftGlyph(f, g, dest, softClip, transFlag, c.xi, c.yi, pen, line, vertical, colours);
      }
    }
    double advance = 0.0;
    // A missing glyph advances by the font's extra space alone.
    if (code != 10) advance = ((g ? g->advance : 0) + f->space) * along;
    if (infos && static_cast<uint32_t>(i) < infoCapacity) {
      FillCharInfo(&infos[i], code, selector, vertical, baseX, baseY, pen, line, advance, lineAdvance);
    }
    // Info for a newline keeps the pen it had before this reset.
    if (code == 10) {
      ++lines;
      pen = 0.0;
      line += lineAdvance;
    } else {
      pen += advance;
    }
    // While measuring, a newline passes no glyph, so the font's pair table is searched for it.
    if (f->kerningPairCount != 0 && i + 1 < count) {
      pen += KerningAmount(f, code == 10 && !draw ? nullptr : g, code, codes[i + 1]) * along;
    }
    widest = std::max(widest, pen);
  }

  if (draw) SetBright(static_cast<uint32_t>(keptBright));
  // One line's height plus every line step: height 16, adjust 0 and two newlines at 20 give 56.
  const double extentAcross = (f->height - f->heightAdjust) * across + line;
  if (extentOut) {
    if (!vertical) {
      extentOut[0] = WholePixels(widest);
      extentOut[1] = WholePixels(extentAcross);
    } else {
      extentOut[0] = WholePixels(extentAcross);
      extentOut[1] = WholePixels(widest);
    }
  }
  if (lineCountOut) *lineCountOut = lines + 1;
  if (charCountOut) *charCountOut = count;
  TrackedFree(allocation);
  return WholePixels(widest);
}

// Measures the string, then draws it into the soft-screen work image (textWorkAlpha for
// anti-aliased fonts) with the draw area and key prepared. The previous draw area and bright are
// handed back, and rect is the drawn region, clipped to the smaller of the screen and the work
// image. Returns -1 when measuring fails or the work image is not valid.
int RenderStringToWorkImage(FONT_HANDLE_DATA* f, const char16_t* string, int length, uint32_t color,
                            uint32_t edgeColor, int vertical, MEMIMG** workOut, int* extentOut, RECT* rectOut,
                            RECT* savedAreaOut, int* savedBrightOut) {
  int extent[2] = {0, 0};
  if (ProcessFontString(0, 0, 0, 0.0f, 0.0f, 1, 0, 1.0, 1.0, 0, 0.0f, 0.0f, 0.0, string, color, nullptr, nullptr,
                        1, f, edgeColor, length, vertical, extent, nullptr, nullptr, 0, nullptr, 0) < 0) {
    return -1;
  }
  const bool antiAliased = (f->fontType & 2) != 0;
  MEMIMG* work = antiAliased ? &SoftScreen.textWorkAlpha : &SoftScreen.textWork;
  if (!IsMemImgValid(work)) return -1;
  *savedAreaOut = DrawSettings.drawArea;
  *savedBrightOut = DrawSettings.bright;
  int screenW = 0, screenH = 0;
  GetGraphModeSize(&screenW, &screenH);
  const RECT screen{0, 0, std::min(screenW, work->width), std::min(screenH, work->height)};
  // An italic string leans past its advance: half a cell more keeps its last letter whole.
  RECT rect{0, 0, extent[0] + (f->italic ? f->cellSize / 2 : 0), extent[1]};
  ClipRectToRect(&rect, &screen);
  SetMemImgDrawArea(&rect);
  uint32_t key = 0;
  // The key must differ from both colours: it starts at the image's current key and counts up past
  // color and edgeColor; the anti-aliased image uses key 0.
  if (!antiAliased) {
    key = work->body->keyColor;
    while (key == color || key == edgeColor) ++key;
  }
  SetMemImgKeyColor(work, key);
  // Clears to the key up to 4 pixels past the measured extent, and at least to rect.right, clipped
  // to the screen.
  RECT fill{0, 0, std::max<LONG>(extent[0] + 4, rect.right), extent[1] + 4};
  ClipRectToRect(&fill, &screen);
  FillMemImgRect(work, &fill, key);
  // Vertical text sets its x base to the measured width less the font height, because
  // DrawSoftGlyph adds the height back.
  ProcessFontString(1, vertical ? extent[0] - f->height : 0, 0, 0.0f, 0.0f, 1, 0, 1.0, 1.0, 0, 0.0f, 0.0f, 0.0,
                    string, color, work, &rect, 1, f, edgeColor, length, vertical, nullptr, nullptr, nullptr, 0,
                    nullptr, 0);
  MarkMemImgPixelsChanged(work);
  // Bright ends at white whatever it was on entry; the entry value is in savedBrightOut.
  SetBright(0xFFFFFF);
  *workOut = work;
  if (extentOut) extentOut[0] = extent[0], extentOut[1] = extent[1];
  *rectOut = rect;
  return 0;
}
