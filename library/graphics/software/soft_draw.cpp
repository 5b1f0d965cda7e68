#include "library/graphics/software/soft_draw.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/software/mem_img_blt.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/thickness_spans.h"
#include "library/graphics/whole_pixels.h"
#include "library/image/mem_img_rotate.h"
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_triangle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The largest grid of tiles drawn one by one: more than a 4K screen of one-pixel tiles needs.
constexpr int64_t kMaxTileGrid = 8192;

MEMIMG* Dest() { return IsMemImgValid(SoftScreen.drawTarget) ? SoftScreen.drawTarget : nullptr; }

MEMIMG_LINE_RECORD LineRecord(int x1, int y1, int x2, int y2, uint32_t color) {
  return MEMIMG_LINE_RECORD{x1, y1, x2, y2, static_cast<int32_t>(color), DrawSettings.blendParam};
}

const MEMIMG* GraphImage(const GRAPH_HANDLE_DATA* graph) {
  return graph && IsMemImgValid(&graph->softImage) ? &graph->softImage : nullptr;
}

void FlatTriangle(MEMIMG* dest, int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color) {
  const MEMIMG_VERTEX v[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
  MemImg_RasterTriangle(dest, nullptr, v, 0, SoftScreen.blendImage, color);
}

// Draws the rows of the draw area from the span records in work buffer 1 (made by the given maker, as the device
// bodies make theirs): one or two runs per row, ends included, the left run first. Runs are clipped to the draw
// area first, so that no x value outside it reaches the line kernel's arithmetic.
template <typename Maker>
int DrawSpans(MEMIMG* dest, uint32_t color, Maker make) {
  const RECT area = DrawSettings.drawArea;
  const int rows = std::max<LONG>(area.bottom, 0);
  if (make() < 0) return -1;
  const auto* records = static_cast<const uint8_t*>(Graphics_GetWorkBuffer(1));
  auto run = [&](int row, int32_t a, int32_t b) {
    a = std::max<int32_t>(a, area.left);
    b = std::min<int32_t>(b, area.right - 1);
    if (a <= b) MemImg_DrawLine(dest, a, row, b + 1, row, color);
  };
  for (int row = std::max<LONG>(area.top, 0); row < rows; ++row) {
    const THICK_OUTLINE_SPAN s = Graphics_GetThicknessSpanRecord(records + int64_t{row} * THICK_SPAN_RECORD_BYTES);
    // A row with only an inner edge (a thickness below 1 puts the inner outline outside the outer one) has no
    // outer end to run from: its zeroed outer fields would draw from x = 0.
    constexpr int32_t outer = THICK_SPAN_OUTER_LEFT | THICK_SPAN_OUTER_RIGHT;
    if ((s.flags & outer) != outer) continue;
    if ((s.flags & (THICK_SPAN_INNER_LEFT | THICK_SPAN_INNER_RIGHT)) && s.innerLeft < s.innerRight) {
      run(row, s.outerLeft, s.innerLeft);
      run(row, s.innerRight, s.outerRight);
    } else {
      run(row, s.outerLeft, s.outerRight);
    }
  }
  return 0;
}

}  // namespace

int SoftDraw_Circle(int x, int y, int radius, uint32_t color, int fillFlag, int halfX, int halfY) {
  if (MEMIMG* dest = Dest()) MemImg_DrawCircle(dest, x, y, radius, color, fillFlag, halfX, halfY);
  return 0;
}

int SoftDraw_CircleThick(int x, int y, int radius, uint32_t color, int thickness) {
  MEMIMG* dest = Dest();
  if (!dest) return 0;
  return DrawSpans(dest, color, [&] { return Graphics_MakeCircleThicknessSpanRecords(x, y, radius, thickness); });
}

int SoftDraw_Oval(int x, int y, int radiusX, int radiusY, uint32_t color, int fillFlag, int halfX, int halfY) {
  if (MEMIMG* dest = Dest()) MemImg_DrawOval(dest, x, y, radiusX, radiusY, color, fillFlag, halfX, halfY);
  return 0;
}

int SoftDraw_OvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  MEMIMG* dest = Dest();
  if (!dest) return 0;
  return DrawSpans(dest, color,
                   [&] { return Graphics_MakeOvalThicknessSpanRecords(x, y, radiusX, radiusY, thickness); });
}

int SoftDraw_Line(int x1, int y1, int x2, int y2, uint32_t color) {
  if (MEMIMG* dest = Dest()) MemImg_DrawLine(dest, x1, y1, x2, y2, color);
  return 0;
}

int SoftDraw_FillBox(int x1, int y1, int x2, int y2, uint32_t color) {
  const RECT r{x1, y1, x2, y2};
  if (MEMIMG* dest = Dest()) MemImg_FillBox(dest, &r, color);
  return 0;
}

int SoftDraw_BoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  MEMIMG* dest = Dest();
  if (!dest) return 0;
  // The line kernel leaves out each line's end pixel, so the four corners are each drawn once. A box whose
  // right or bottom edge is the lowest int has nothing left of it to draw: the edge stays where it is.
  x2 = std::max(x2, INT32_MIN + 1);
  y2 = std::max(y2, INT32_MIN + 1);
  const MEMIMG_LINE_RECORD lines[4] = {
      LineRecord(x1, y1, x2 - 1, y1, color), LineRecord(x2 - 1, y1, x2 - 1, y2 - 1, color),
      LineRecord(x2 - 1, y2 - 1, x1, y2 - 1, color), LineRecord(x1, y2 - 1, x1, y1, color)};
  MemImg_DrawLines(dest, lines, 4);
  return 0;
}

int SoftDraw_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fillFlag) {
  MEMIMG* dest = Dest();
  if (!dest) return 0;
  if (fillFlag == 1) {
    FlatTriangle(dest, x1, y1, x2, y2, x3, y3, color);
    return 0;
  }
  const MEMIMG_LINE_RECORD lines[3] = {LineRecord(x1, y1, x2, y2, color), LineRecord(x2, y2, x3, y3, color),
                                       LineRecord(x3, y3, x1, y1, color)};
  MemImg_DrawLines(dest, lines, 3);
  return 0;
}

int SoftDraw_ThickLine(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, uint32_t color, int fillFlag) {
  MEMIMG* dest = Dest();
  if (!dest) return 0;
  if (fillFlag == 1) {
    FlatTriangle(dest, x1, y1, x2, y2, x4, y4, color);
    FlatTriangle(dest, x3, y3, x4, y4, x2, y2, color);
    return 0;
  }
  const MEMIMG_LINE_RECORD lines[4] = {LineRecord(x1, y1, x2, y2, color), LineRecord(x2, y2, x3, y3, color),
                                       LineRecord(x3, y3, x4, y4, color), LineRecord(x4, y4, x1, y1, color)};
  MemImg_DrawLines(dest, lines, 4);
  return 0;
}

int SoftDraw_Graph(int x, int y, GRAPH_HANDLE_DATA* graph, int transFlag) {
  MEMIMG* dest = Dest();
  const MEMIMG* image = GraphImage(graph);
  if (dest && image) MemImg_Blt(dest, image, x, y, transFlag, SoftScreen.blendImage);
  return 0;
}

int SoftDraw_GraphStretched(int x1, int y1, int x2, int y2, GRAPH_HANDLE_DATA* graph, int transFlag) {
  MEMIMG* dest = Dest();
  const MEMIMG* image = GraphImage(graph);
  const RECT r{x1, y1, x2, y2};
  if (dest && image) MemImg_BltStretched(dest, image, &r, transFlag, SoftScreen.blendImage);
  return 0;
}

int SoftDraw_GraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_HANDLE_DATA* graph,
                       int transFlag) {
  MEMIMG* dest = Dest();
  if (!dest) return 0;
  const MEMIMG* image = GraphImage(graph);
  const int w = graph ? graph->width : 0, h = graph ? graph->height : 0;
  const MEMIMG_VERTEX first[3] = {{x1, y1, 0, 0}, {x2, y2, w, 0}, {x3, y3, 0, h}};
  const MEMIMG_VERTEX second[3] = {{x2, y2, w, 0}, {x3, y3, 0, h}, {x4, y4, w, h}};
  MemImg_RasterTriangle(dest, image, first, transFlag, SoftScreen.blendImage, 0);
  MemImg_RasterTriangle(dest, image, second, transFlag, SoftScreen.blendImage, 0);
  return 0;
}

int SoftDraw_GraphDeformed(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                           GRAPH_HANDLE_DATA* graph, int transFlag) {
  auto t = [](float v) { return WholePixels(v); };
  return SoftDraw_GraphQuad(t(x1), t(y1), t(x2), t(y2), t(x3), t(y3), t(x4), t(y4), graph, transFlag);
}

int SoftDraw_GraphRotatedFast(float x, float y, float scale, float angle, GRAPH_HANDLE_DATA* graph, int transFlag,
                              int reverseX, int reverseY) {
  MEMIMG* dest = Dest();
  const MEMIMG* image = GraphImage(graph);
  if (dest && image) {
    MemImg_BltRotated(dest, image, WholePixels(x), WholePixels(y), angle, scale, scale, transFlag,
                      reverseX, reverseY, SoftScreen.blendImage);
  }
  return 0;
}

int SoftDraw_GraphRotated(float x, float y, double scale, double angle, GRAPH_HANDLE_DATA* graph, int transFlag,
                          int reverseX, int reverseY) {
  return SoftDraw_GraphRotatedFast(x, y, static_cast<float>(scale), static_cast<float>(angle), graph, transFlag,
                                   reverseX, reverseY);
}

int SoftDraw_GraphTiledInRect(int x1, int y1, int x2, int y2, int scrollX, int scrollY, double scale, double angle,
                              GRAPH_HANDLE_DATA* graph, int transFlag) {
  MEMIMG* dest = Dest();
  const MEMIMG* image = GraphImage(graph);
  // A scale of 0 or less would ask for an unbounded number of tiles.
  if (!dest || !image || !(scale > 0.0)) return 0;
  const int w = graph->width, h = graph->height;
  if (w <= 0 || h <= 0) return 0;
  const float s = static_cast<float>(scale);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int64_t W = int64_t{x2} - x1, H = int64_t{y2} - y1;
  const int ox = scrollX % w, oy = scrollY % h;  // keep the scroll's sign
  const float a = static_cast<float>(angle);
  const float sine = std::sin(a), cosine = std::cos(a);
  const float rowSine = std::sin(a + 1.5707964f), rowCosine = std::cos(a + 1.5707964f);
  const float colDx = w * cosine * s, colDy = w * sine * s;
  const float rowDx = h * rowCosine * s, rowDy = h * rowSine * s;
  const double tile = std::min(w, h) * static_cast<double>(s);
  // An odd n x n grid centred on the rectangle covers its diagonal.
  auto gridFor = [&](double diagonal) {
    int64_t n = static_cast<int64_t>(std::min(diagonal / tile + 2.0, 1e18));
    return n % 2 == 0 ? n + 1 : n;
  };
  int64_t n = gridFor(std::sqrt(double(W) * W + double(H) * H));

  RECT saved;
  QueryDrawClipRect(&saved);
  SetDrawClipRect(x1, y1, x2, y2);
  // What can be seen of the rectangle, and the grid that covers that part alone.
  RECT seen;
  QueryDrawClipRect(&seen);
  if (seen.right <= seen.left || seen.bottom <= seen.top) {
    SetDrawClipRect(saved.left, saved.top, saved.right, saved.bottom);
    return 0;
  }
  const double seenW = double(seen.right) - seen.left, seenH = double(seen.bottom) - seen.top;
  const int64_t seenGrid = gridFor(std::sqrt(seenW * seenW + seenH * seenH));
  float rowX, rowY;
  if (n <= 2 * seenGrid + 8) {
    const float P = (-ox - (w * n) / 2) * s, Q = (-oy - (h * n) / 2) * s;
    rowX = x1 + W * 0.5f + P * cosine - Q * sine;
    rowY = y1 + H * 0.5f + P * sine + Q * cosine;
  } else {
    // A rectangle far larger than what can be seen of it (a window of a save's size): the tiles lie on a
    // lattice that depends only on the centre, the scroll and the tile size, not on n. The centre moves by whole
    // tiles to the middle of what can be seen, and the grid of that part alone is drawn.
    double cx = x1 + W * 0.5, cy = y1 + H * 0.5;
    const double dx = (seen.left + seen.right) * 0.5 - cx, dy = (seen.top + seen.bottom) * 0.5 - cy;
    const double cols = std::round((dx * cosine + dy * sine) / (w * double(s)));
    const double rows = std::round((dx * rowCosine + dy * rowSine) / (h * double(s)));
    cx += cols * colDx + rows * rowDx;
    cy += cols * colDy + rows * rowDy;
    n = seenGrid;
    const double P = (-ox - double(w * n / 2)) * s, Q = (-oy - double(h * n / 2)) * s;
    rowX = static_cast<float>(cx + P * cosine - Q * sine);
    rowY = static_cast<float>(cy + P * sine + Q * cosine);
  }
  if (n > kMaxTileGrid) {
    // Tiles far below a pixel: no grid of them can be drawn tile by tile.
    SetDrawClipRect(saved.left, saved.top, saved.right, saved.bottom);
    return 0;
  }
  for (int64_t row = 0; row < n; ++row, rowX += rowDx, rowY += rowDy) {
    float X = rowX, Y = rowY;
    for (int64_t col = 0; col < n; ++col, X += colDx, Y += colDy) {
      if (angle == 0.0) {
        const RECT r{WholePixels(X), WholePixels(Y), WholePixels(X + w * s), WholePixels(Y + h * s)};
        MemImg_BltStretched(dest, image, &r, transFlag, SoftScreen.blendImage);
      } else {
        auto t = [](float v) { return WholePixels(v); };
        SoftDraw_GraphQuad(t(X), t(Y), t(X + colDx), t(Y + colDy), t(X + rowDx), t(Y + rowDy), t(X + colDx + rowDx),
                           t(Y + colDy + rowDy), graph, transFlag);
      }
    }
  }
  SetDrawClipRect(saved.left, saved.top, saved.right, saved.bottom);
  return 0;
}
