/*
 * Turns graph-handle draw requests into calls on the device API or on the software drawer. Most
 * entry points end in DrawPath. DrawPath checks draw suppression, the graph record and the blend
 * graph, installs the 2-D projection on the hardware road, then picks the device or software draw
 * by whether the graph's image is a texture. When a mask is drawing, or blend mode 3 is asked for
 * on a device without blend operations, the draw is bracketed by Mask_DrawBegin/End and
 * BlendMode3Emulation_Begin/End over the drawn rectangle clamped to the draw area. Flips, rotation
 * about a point and source rectangles are rewritten as stretched, quad or narrowed-area draws of
 * the same graph. Shared state is DrawSettings (draw area, bright, blend mode, blend graph) plus a
 * vertex work buffer reused across vertex-list calls.
 */
#include "library/graphics/graph_draw.h"
#include "library/graphics/whole_pixels.h"

#include "library/core/base_functions.h"
#include "library/core/handle.h"
#include "library/core/library_state.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_movie_calls.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/software/soft_draw.h"
#include "library/graphics/mask.h"
#include "library/graphics/on_screen_log/on_screen_log_draw.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/image/mem_img_state.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <algorithm>
#include <cmath>

namespace {

// Only the 2-D projection, the bright push and the vertex-list road use this flag; DrawPath and
// the tiled draw pick the device or software draw by the graph's texture format instead, so the
// two can differ.
bool Hardware() { return GraphicsModule.hardwareRenderingActive != 0; }

// Called at the start of draws so that no draw proceeds while the main window is inactive.
void WaitForWindow() {
  if (!IsMainWindowActive()) WaitWhileWindowInactive();
}

// Each edge is clamped separately into the draw area, so a rectangle wholly outside collapses onto
// the border. With area (0,0,640,480), r = (700,10,800,20) becomes (640,10,640,20), which has zero
// width.
RECT ClampToDrawArea(RECT r) {
  const RECT& a = DrawSettings.drawArea;
  return RECT{std::clamp(r.left, a.left, a.right), std::clamp(r.top, a.top, a.bottom),
              std::clamp(r.right, a.left, a.right), std::clamp(r.bottom, a.top, a.bottom)};
}

// The tile grid of a tiled rectangle: counted no further than this, and drawn only when what can be seen of it
// is at most kTiledSeenLimit tiles each way (more than a 4K screen of one-pixel tiles needs).
constexpr double kTiledGridLimit = 1e18;
constexpr int64_t kTiledSeenLimit = 8192;

// Corners may come in any order, since reversed stretches pass x2 < x1; the result always has left
// <= right and top <= bottom.
RECT Ordered(int x1, int y1, int x2, int y2) {
  return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The blend graph's record when one is selected and it may be used with graph; *refused when it may not.
GRAPH_HANDLE_DATA* BlendGraphFor(GRAPH_HANDLE_DATA* graph, bool* refused) {
  *refused = false;
  // A blend graph handle below 1 means none is selected, which is never refused.
  if (DrawSettings.blendGraph < 1) return nullptr;
  GRAPH_HANDLE_DATA* blend = GetGraphHandleData(DrawSettings.blendGraph);
  // The blend record is returned even when refused, so callers must test *refused before using it.
  if (CheckBlendGraphUsable(graph) != 0) *refused = true;
  return blend;
}

// The common path: state checks, then the device or software draw, wrapped in the mask and the blend-mode-3
// emulation when they are on. rect() gives the drawn rectangle, computed only when needed.
template <class Rect, class Device, class Software>
int DrawPath(int graph, const Rect& rect, const Device& device, const Software& software) {
  // Suppressed drawing counts as success: it returns 0 with nothing drawn and no state touched.
  if (DrawSettings.drawingSuppressed) return 0;
  WaitForWindow();
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !g->image) return -1;
  // Movie graphs are brought to their current frame before their image is drawn or their size is
  // read.
  Graphics_UpdateGraphMovie(g);
  bool refused = false;
  GRAPH_HANDLE_DATA* blend = BlendGraphFor(g, &refused);
  if (refused) return -1;
  // The projection is installed once and stays until something clears transform2DInstalled; the
  // software road skips this.
  if (Hardware() && !DrawSettings.transform2DInstalled) Graphics_Setup2DTransform();
  const bool onDevice = g->image->format.texture != 0;
  const bool emulate = DrawSettings.blendMode == 3 && !GraphicsDeviceCaps.blendOperationSupported && onDevice;
  const bool masked = IsMaskDrawingActive() != 0;
  auto draw = [&] { return onDevice ? device(g, blend) : software(g); };
  // In the plain case the rectangle lambda is never called, so the cost of rotated or quad bounds
  // is paid only for masks and emulation.
  if (!emulate && !masked) return draw();
  const RECT r = ClampToDrawArea(rect(g));
  // The brackets nest over one clamped rectangle: mask begin, emulation begin, draw, emulation
  // end, mask end.
  if (masked) Mask_DrawBegin(&r);
  int result;
  if (emulate) {
    BlendMode3Emulation_Begin(&r);
    result = draw();
    BlendMode3Emulation_End(&r);
  } else {
    result = draw();
  }
  if (masked) Mask_DrawEnd(&r);
  return result;
}

// Gives the bounding box of the graph scaled and turned about its centre placed at (x, y), with 5
// pixels of margin on each side. Corners are taken about hw = width/2, so an odd width of 5 spans
// -2 to 3. Example: angle 0, scale 1, a 10x6 graph at (100, 50) has corners 95..105 and 47..53, so
// the box is (90, 42, 110, 58).
RECT RotatedRect(float x, float y, double scale, double angle, const GRAPH_HANDLE_DATA* g) {
  const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
  const int hw = g->width / 2, hh = g->height / 2;
  const double xs[2] = {static_cast<double>(-hw), static_cast<double>(g->width - hw)};
  const double ys[2] = {static_cast<double>(-hh), static_cast<double>(g->height - hh)};
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (double px : xs) {
    for (double py : ys) {
      const double rx = px * c - py * s + WholePixels(x), ry = px * s + py * c + WholePixels(y);
      minX = std::min(minX, rx), maxX = std::max(maxX, rx);
      minY = std::min(minY, ry), maxY = std::max(maxY, ry);
    }
  }
  return RECT{WholePixels(minX) - 5, WholePixels(minY) - 5, WholePixels(maxX) + 5, WholePixels(maxY) + 5};
}

// Scratch copy of tinted vertices for DrawScreenVertexList. It grows to the largest count seen and
// is kept until Graphics_ReleaseVertexWorkBuffer.
VERTEX2D* VertexWork = nullptr;
int VertexWorkCount = 0;

// Puts the bright (low 24 bits) and pushes it where it is kept.
void PushBright(int bright) {
  // Bits above 24 are dropped. The hardware road takes the value through the device's blend and
  // bright state, the software road through the MEMIMG draw state.
  DrawSettings.bright = bright & 0xFFFFFF;
  if (Hardware()) Graphics_Api_ApplyBlendAndBright();
  else SetMemImgDrawState(static_cast<uint32_t>(DrawSettings.bright));
}

// Fills rect in white with blend mode 3 at parameter 255 and a white bright, then restores only
// the bright. The blend mode is left at 3/255, and the emulation callers reselect theirs.
void InvertRect(const RECT* rect) {
  const unsigned white = GetColorCode(255, 255, 255);
  const int bright = DrawSettings.bright;
  // The white fill must not be tinted, so the bright is forced to white for it.
  if (bright != 0x00FFFFFF) PushBright(0x00FFFFFF);
  if (DrawSettings.blendMode != 3 || DrawSettings.blendParam != 255) {
    WaitForWindow();
    // DrawSettingsChanged is raised only when the mode itself changes, not for a parameter change
    // alone.
    if (DrawSettings.blendMode != 3) DrawSettingsChanged = 1;
    DrawSettings.blendMode = 3;
    DrawSettings.blendParam = 255;
    SetMemImgBlendMode(3, 255);
    if (Hardware()) Graphics_Api_ApplyBlendAndBright();
  }
  Graphics_Api_DrawFillBox(rect->left, rect->top, rect->right, rect->bottom, white);
  // The caller's bright is pushed back only when it differs from what is now in force.
  if ((bright & 0xFFFFFF) != DrawSettings.bright) PushBright(bright);
}

}  // namespace


int Graphics_Setup2DTransform() {
  // This is a no-op on the software road, or when the projection is already installed.
  if (!Hardware() || DrawSettings.transform2DInstalled) return 0;
  // Pending vertices are flushed first so that they are drawn under the projection they were
  // queued with.
  Graphics_FlushPendingVertices();
  DrawSettings.transform2DInstalled = 1;
  // The camera's installed flags are cleared so that any later 3-D draw reinstalls its matrices
  // over this 2-D projection.
  Camera.worldInstalled = Camera.viewInstalled = Camera.projection3DInstalled = Camera.all3DInstalled = 0;
  Graphics_Api_ApplyProjection();
  return 0;
}

int BlendMode3Emulation_Begin(const RECT* rect) {
  // The parameter is read before InvertRect because InvertRect sets it to 255. The saved value
  // carries into mode 5 here and back into mode 3 in End. The area goes through InvertRect, the
  // graph is then drawn in mode 5, and End applies InvertRect again.
  const int param = DrawSettings.blendParam;
  InvertRect(rect);
  SelectDrawBlendMode(5, param);
  return 0;
}

int BlendMode3Emulation_End(const RECT* rect) {
  // Must follow a Begin over the same rectangle; it reselects mode 3 with the parameter that Begin
  // carried into mode 5.
  const int param = DrawSettings.blendParam;
  InvertRect(rect);
  SelectDrawBlendMode(3, param);
  return 0;
}

int DrawGraphAt(int x, int y, int graph, int transFlag) {
  // Unlike DrawGraphAtF, this entry checks the library-started flag. The mask rectangle is the
  // graph's full size at (x, y).
  if (!GetLibraryStartedFlag()) return -1;
  return DrawPath(
      graph, [&](GRAPH_HANDLE_DATA* g) { return RECT{x, y, x + g->width, y + g->height}; },
      [&](GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* b) {
        // The device gets both the integer and float positions, and the final 1 marks the position
        // as integer.
        return Graphics_Api_DrawGraph(x, y, static_cast<float>(x), static_cast<float>(y), g, b, transFlag, 1);
      },
      [&](GRAPH_HANDLE_DATA* g) { return SoftDraw_Graph(x, y, g, transFlag); });
}

int DrawGraphAtF(float x, float y, int graph, int transFlag) {
  // The rounded position serves the software draw and the mask rectangle; the device gets the
  // exact floats with integer flag 0.
  const int ix = WholePixels(x), iy = WholePixels(y);
  return DrawPath(
      graph, [&](GRAPH_HANDLE_DATA* g) { return RECT{ix, iy, ix + g->width, iy + g->height}; },
      [&](GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* b) {
        return Graphics_Api_DrawGraph(ix, iy, x, y, g, b, transFlag, 0);
      },
      [&](GRAPH_HANDLE_DATA* g) { return SoftDraw_Graph(ix, iy, g, transFlag); });
}

int DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int transFlag) {
  // A reversed pair of corners flips the image, so Ordered builds the mask rectangle.
  return DrawPath(
      graph, [&](GRAPH_HANDLE_DATA*) { return Ordered(x1, y1, x2, y2); },
      [&](GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* b) {
        return Graphics_Api_DrawGraphStretched(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1),
                                               static_cast<float>(x2), static_cast<float>(y2), g, b, transFlag, 1);
      },
      [&](GRAPH_HANDLE_DATA* g) { return SoftDraw_GraphStretched(x1, y1, x2, y2, g, transFlag); });
}

int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int transFlag) {
  const int a = WholePixels(x1), b = WholePixels(y1), c = WholePixels(x2), d = WholePixels(y2);
  return DrawPath(
      graph, [&](GRAPH_HANDLE_DATA*) { return Ordered(a, b, c, d); },
      [&](GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* blend) {
        return Graphics_Api_DrawGraphStretched(a, b, c, d, x1, y1, x2, y2, g, blend, transFlag, 0);
      },
      [&](GRAPH_HANDLE_DATA* g) { return SoftDraw_GraphStretched(a, b, c, d, g, transFlag); });
}

// Flips are drawn as stretches over the graph's own size with the corners swapped. With w = 32 at
// x = 10, reverseX stretches from 42 back to 10.
int DrawGraphReversible(int x, int y, int graph, int transFlag, int reverseX, int reverseY) {
  if (!reverseX && !reverseY) return DrawGraphAt(x, y, graph, transFlag);
  int w = 0, h = 0;
  // A failed size query gives 0 while drawing is suppressed, matching DrawPath, and -1 otherwise.
  if (QueryGraphSize(graph, &w, &h) < 0) return DrawSettings.drawingSuppressed ? 0 : -1;
  if (reverseX && reverseY) return DrawGraphStretched(x + w, y + h, x, y, graph, transFlag);
  if (reverseX) return DrawGraphStretched(x + w, y, x, y + h, graph, transFlag);
  return DrawGraphStretched(x, y + h, x + w, y, graph, transFlag);
}

int DrawGraphReversibleF(float x, float y, int graph, int transFlag, int reverseX, int reverseY) {
  if (!reverseX && !reverseY) return DrawGraphAtF(x, y, graph, transFlag);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g) return DrawSettings.drawingSuppressed ? 0 : -1;
  // Uses the record's float sizes, so a fractional size keeps its fraction in the swapped corners.
  const float w = g->widthF, h = g->heightF;
  if (reverseX && reverseY) return DrawGraphStretchedF(x + w, y + h, x, y, graph, transFlag);
  if (reverseX) return DrawGraphStretchedF(x + w, y, x, y + h, graph, transFlag);
  return DrawGraphStretchedF(x, y + h, x + w, y, graph, transFlag);
}

int DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int transFlag, int reverseX,
                      int reverseY) {
  // RotatedRect supplies the mask and emulation rectangle. The device gets both rounded and exact
  // positions with integer flag 0.
  return DrawPath(
      graph, [&](GRAPH_HANDLE_DATA* g) { return RotatedRect(x, y, scale, angle, g); },
      [&](GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* b) {
        return Graphics_Api_DrawGraphRotated(WholePixels(x), WholePixels(y), x, y, scale, angle, g, b, transFlag, reverseX,
                                             reverseY, 0);
      },
      [&](GRAPH_HANDLE_DATA* g) {
        return SoftDraw_GraphRotated(x, y, scale, angle, g, transFlag, reverseX, reverseY);
      });
}

int DrawGraphRotatedFastF(float x, float y, float scale, float angle, int graph, int transFlag, int reverseX,
                          int reverseY) {
  // Same road as DrawGraphRotatedF, in single precision and with the fast device and software
  // rotations.
  return DrawPath(
      graph, [&](GRAPH_HANDLE_DATA* g) { return RotatedRect(x, y, scale, angle, g); },
      [&](GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* b) {
        return Graphics_Api_DrawGraphRotatedFast(WholePixels(x), WholePixels(y), x, y, scale, angle, g, b, transFlag,
                                                 reverseX, reverseY, 0);
      },
      [&](GRAPH_HANDLE_DATA* g) {
        return SoftDraw_GraphRotatedFast(x, y, scale, angle, g, transFlag, reverseX, reverseY);
      });
}

namespace {

// Draws the graph so that its point (cx, cy) lands on (x, y), scaled and turned about that point.
// It picks the simplest draw that can do this: a quad, a rotation about the image centre, a
// stretch, or a plain draw that may be flipped.
template <class SinCos, class Rotated>
int AboutPoint(float x, float y, float cx, float cy, float xs, float ys, float angle, int graph, int transFlag,
               int reverseX, int reverseY, int halfPixel, const SinCos& sinCos, const Rotated& rotated) {
  int wi = 0, hi = 0;
  if (QueryGraphSize(graph, &wi, &hi) < 0) return DrawSettings.drawingSuppressed ? 0 : -1;
  const float w = static_cast<float>(wi), h = static_cast<float>(hi);
  // For scale and rotation together, the corners relative to the centre point are scaled, swapped
  // for flips, rotated and sent as a quad in top-left, top-right, bottom-left, bottom-right order.
  if (angle != 0 && (xs != 1 || ys != 1)) {
    float s = 0, c = 1;
    sinCos(angle, &s, &c);
    float left = -cx * xs, right = (w - cx) * xs, top = -cy * ys, bottom = (h - cy) * ys;
    if (reverseX) std::swap(left, right);
    if (reverseY) std::swap(top, bottom);
    // Half a pixel is taken off only when halfPixel is set and the no-half-pixel-offset flag is
    // clear.
    const float off = halfPixel && !GetNoHalfPixelOffsetFlag() ? 0.5f : 0.0f;
    auto px = [&](float X, float Y) { return x + X * c - Y * s - off; };
    auto py = [&](float X, float Y) { return y + X * s + Y * c - off; };
    return Graphics_DrawGraphQuadF(px(left, top), py(left, top), px(right, top), py(right, top), px(left, bottom),
                                   py(left, bottom), px(right, bottom), py(right, bottom), graph, transFlag, 1);
  }
  // For rotation only: the rotated draw turns about the image centre, so the place of that centre
  // is found by turning (w/2 - cx, h/2 - cy). Example: w = 100, h = 50, cx = cy = 0, angle 90° (s
  // = 1, c = 0) gives ox = 50, oy = 25, and the centre goes to (x - 25, y + 50).
  if (angle != 0) {
    float s = 0, c = 1;
    sinCos(angle, &s, &c);
    const float ox = w * 0.5f - cx, oy = h * 0.5f - cy;
    return rotated(x + ox * c - oy * s, y + oy * c + ox * s);
  }
  // For scale only, the stretch starts at the centre point minus its scaled offset. With xs = 2,
  // cx = 10, w = 20, x1 = x - 20 and x2 = x + 20; flips swap the ends.
  if (xs != 1 || ys != 1) {
    float x1 = x - xs * cx, y1 = y - ys * cy;
    float x2 = x1 + w * xs, y2 = y1 + h * ys;
    if (reverseX) std::swap(x1, x2);
    if (reverseY) std::swap(y1, y2);
    return DrawGraphStretchedF(x1, y1, x2, y2, graph, transFlag);
  }
  // With neither scale nor rotation, a plain draw is shifted so that (cx, cy) lands on (x, y).
  return DrawGraphReversibleF(x - cx, y - cy, graph, transFlag, reverseX, reverseY);
}

void TableSinCos(float angle, float* s, float* c) {
  // The table serves angles within [-10, 10]; other angles go through MathSinCosF.
  if (angle >= -10 && angle <= 10) SinCosByTable(angle, s, c);
  else MathSinCosF(angle, s, c);
}

}  // namespace

int Graphics_DrawGraphRotatedAboutPointF(float x, float y, float cx, float cy, float scaleX, float scaleY,
                                         float angle, int graph, int transFlag, int reverseX, int reverseY,
                                         int halfPixel) {
  // Uses exact sines, and the rotation-only case goes through DrawGraphRotatedF at scale 1.
  return AboutPoint(x, y, cx, cy, scaleX, scaleY, angle, graph, transFlag, reverseX, reverseY, halfPixel,
                    MathSinCosF, [&](float px, float py) {
                      return DrawGraphRotatedF(px, py, 1.0, angle, graph, transFlag, reverseX, reverseY);
                    });
}

int Graphics_DrawGraphRotatedAboutPointFastF(float x, float y, float cx, float cy, float scaleX, float scaleY,
                                             float angle, int graph, int transFlag, int reverseX, int reverseY,
                                             int halfPixel) {
  // Uses table sines for small angles, and the rotation-only case goes through the fast rotation.
  return AboutPoint(x, y, cx, cy, scaleX, scaleY, angle, graph, transFlag, reverseX, reverseY, halfPixel,
                    TableSinCos, [&](float px, float py) {
                      return DrawGraphRotatedFastF(px, py, 1.0f, angle, graph, transFlag, reverseX, reverseY);
                    });
}

int DrawGraphRotatedAboutPoint(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle, int graph,
                               int transFlag, int reverseX, int reverseY) {
  // The identity transform stays on the integer road; anything else takes the float road with
  // halfPixel 1.
  if (angle == 0 && scaleX == 1 && scaleY == 1) {
    return DrawGraphReversible(x - cx, y - cy, graph, transFlag, reverseX, reverseY);
  }
  return Graphics_DrawGraphRotatedAboutPointF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(cx),
                                              static_cast<float>(cy), static_cast<float>(scaleX),
                                              static_cast<float>(scaleY), static_cast<float>(angle), graph,
                                              transFlag, reverseX, reverseY, 1);
}

int DrawGraphRotatedAboutPointFast(int x, int y, int cx, int cy, float scaleX, float scaleY, float angle, int graph,
                                   int transFlag, int reverseX, int reverseY) {
  if (angle == 0 && scaleX == 1 && scaleY == 1) {
    return DrawGraphReversible(x - cx, y - cy, graph, transFlag, reverseX, reverseY);
  }
  return Graphics_DrawGraphRotatedAboutPointFastF(static_cast<float>(x), static_cast<float>(y),
                                                  static_cast<float>(cx), static_cast<float>(cy), scaleX, scaleY,
                                                  angle, graph, transFlag, reverseX, reverseY, 1);
}

int DrawGraphDeformedF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                       int transFlag) {
  // Graphics_DrawGraphQuadF takes corners as top-left, top-right, bottom-left, bottom-right, as
  // AboutPoint passes them. Swapping the third and fourth lets callers list the corners in order
  // round the outline.
  return Graphics_DrawGraphQuadF(x1, y1, x2, y2, x4, y4, x3, y3, graph, transFlag, 0);
}

int Graphics_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            int graph, int transFlag, int integerPosition) {
  return DrawPath(
      graph,
      [&](GRAPH_HANDLE_DATA*) {
        // The mask rectangle is the box of the four rounded corners; integerPosition reaches the
        // device draw unchanged.
        const int xs[4] = {WholePixels(x1), WholePixels(x2), WholePixels(x3), WholePixels(x4)};
        const int ys[4] = {WholePixels(y1), WholePixels(y2), WholePixels(y3), WholePixels(y4)};
        return RECT{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                    *std::max_element(ys, ys + 4)};
      },
      [&](GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* b) {
        return Graphics_Api_DrawGraphDeformed(x1, y1, x2, y2, x3, y3, x4, y4, g, b, transFlag, integerPosition);
      },
      [&](GRAPH_HANDLE_DATA* g) { return SoftDraw_GraphDeformed(x1, y1, x2, y2, x3, y3, x4, y4, g, transFlag); });
}

namespace {

// Keeps the integer and float draw areas in step. On the software road the MEMIMG area is set too,
// since that renderer reads its own copy.
void WriteDrawArea(const RECT& area, const float areaF[4]) {
  DrawSettings.drawArea = area;
  for (int i = 0; i < 4; ++i) DrawSettings.drawAreaF[i] = areaF[i];
  if (!Hardware()) SetMemImgDrawArea(&area);
}

}  // namespace

int DrawGraphRect(int x, int y, int sourceX, int sourceY, int width, int height, int graph, int transFlag,
                  int reverseX, int reverseY) {
  // Draws part of a graph by narrowing the draw area to the destination and drawing the whole
  // graph shifted so that the source rectangle lands there. An empty size gives -1.
  if (width <= 0 || height <= 0) return -1;
  const RECT saved = DrawSettings.drawArea;
  float savedF[4];
  std::copy(DrawSettings.drawAreaF, DrawSettings.drawAreaF + 4, savedF);
  RECT narrowed{x, y, x + width, y + height};
  // The narrowed area is clipped to the area in force, so it never reaches past it.
  ClipRectToRect(&narrowed, &saved);
  const float narrowedF[4] = {static_cast<float>(narrowed.left), static_cast<float>(narrowed.top),
                              static_cast<float>(narrowed.right), static_cast<float>(narrowed.bottom)};
  WriteDrawArea(narrowed, narrowedF);
  int result;
  if (!reverseX && !reverseY) {
    result = DrawGraphAt(x - sourceX, y - sourceY, graph, transFlag);
  } else {
    int w = 0, h = 0;
    if (QueryGraphSize(graph, &w, &h) < 0) {
      result = -1;
    } else {
      // A flipped graph puts source column u at dx + w - 1 - u. With w = 100, sourceX = 10, width
      // = 20, x = 50, dx = -20, and columns 10..29 land on 69..50.
      const int dx = reverseX ? x + sourceX + width - w : x - sourceX;
      const int dy = reverseY ? y + sourceY + height - h : y - sourceY;
      result = DrawGraphReversible(dx, dy, graph, transFlag, reverseX, reverseY);
    }
  }
  // Only an active mask needs the full re-application (it closes a pending masked draw over the area); masks are
  // requested by default, and a re-application would flush the batch and drop the 2-D projection on every call.
  if (IsMaskDrawingActive()) SetDrawClipRect(saved.left, saved.top, saved.right, saved.bottom);
  else WriteDrawArea(saved, savedF);
  return result;
}

int DrawGraphRectF(float x, float y, int sourceX, int sourceY, int width, int height, int graph, int transFlag,
                   int reverseX, int reverseY) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g) return DrawSettings.drawingSuppressed ? 0 : -1;
  // A texture graph backed by a single tile is drawn as one textured quad, with no derived handle.
  if (g->image && g->image->format.texture && g->drawInfoCount == 1 && g->drawInfo[0].tile) {
    const GRAPH_TEXTURE_TILE& t = *g->drawInfo[0].tile;
    float left = x, right = x + static_cast<float>(width), top = y, bottom = y + static_cast<float>(height);
    // Flips swap the screen edges and leave the texture coordinates as they are.
    if (reverseX) std::swap(left, right);
    if (reverseY) std::swap(top, bottom);
    const float tw = static_cast<float>(t.textureWidth), th = static_cast<float>(t.textureHeight);
    // Texture coordinates are texel positions over the texture size. Tile x 64, sourceX 16 and
    // width 32 in a 256-wide texture give u1 = 80/256 = 0.3125 and u2 = 112/256 = 0.4375.
    const float u1 = static_cast<float>(sourceX + t.x) / tw, u2 = static_cast<float>(sourceX + t.x + width) / tw;
    const float v1 = static_cast<float>(sourceY + t.y) / th, v2 = static_cast<float>(sourceY + t.y + height) / th;
    const GRAPH_QUAD_VERTEX quad[4] = {{left, top, u1, v1}, {right, top, u2, v1}, {left, bottom, u1, v2},
                                       {right, bottom, u2, v2}};
    const GRAPH_QUAD_LIST list{1, quad, graph, transFlag};
    return DrawGraphQuadList(&list);
  }
  // Other graphs get a temporary graph derived from the source rectangle, which is drawn and then
  // deleted. The result is 0 whatever the draw returned.
  const int part = DeriveGraphFromRect(sourceX, sourceY, width, height, graph);
  if (part < 0) return -1;
  if (reverseX || reverseY) DrawGraphReversibleF(x, y, part, transFlag, reverseX, reverseY);
  else DrawGraphAtF(x, y, part, transFlag);
  HandleDelete(part);
  return 0;
}

int DrawGraphRectStretchedF(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width, int height,
                            int graph, int transFlag) {
  // The derived part is stretched over the given corners, so reversed corners flip it; it is
  // deleted afterwards and 0 is returned.
  if (width <= 0 || height <= 0) return -1;
  const int part = DeriveGraphFromRect(sourceX, sourceY, width, height, graph);
  if (part < 0) return -1;
  DrawGraphStretchedF(x1, y1, x2, y2, part, transFlag);
  HandleDelete(part);
  return 0;
}

// Selects blendGraph with the given border and range for one draw, then restores the previous
// blend graph, border and range. The draw's result is not passed on.
int DrawGraphThroughBlendGraph(int x, int y, int graph, int transFlag, int blendGraph, int border, int range) {
  const int keptGraph = DrawSettings.blendGraph, keptBorder = DrawSettings.blendGraphBorderParam,
            keptRange = DrawSettings.blendGraphBorderRange;
  SelectBlendGraph(blendGraph, 1, border, range);
  DrawGraphAt(x, y, graph, transFlag);
  SelectBlendGraph(keptGraph, 1, keptBorder, keptRange);
  return 0;
}

int DrawBaseImageViaTempGraph(int x, int y, const BASEIMAGE* image) {
  if (!image) return -1;
  // The image is made into a temporary graph, drawn with transparency when it has an alpha width,
  // and then deleted.
  const int graph = MakeGraphFromBaseImages(image, nullptr, 1, nullptr);
  if (graph < 0) return -1;
  DrawGraphAt(x, y, graph, image->format.alphaWidth != 0 ? 1 : 0);
  HandleDelete(graph);
  return 0;
}

void Graphics_ReleaseVertexWorkBuffer() {
  if (VertexWork) TrackedFree(VertexWork);
  VertexWork = nullptr;
  // Zeroing the count makes the next tinted vertex-list call allocate afresh.
  VertexWorkCount = 0;
}

int DrawScreenVertexList(const VERTEX2D* vertices, int count, int primitiveType, int graph, int transFlag) {
  if (!vertices || count <= 0) return 0;
  WaitForWindow();
  GRAPH_HANDLE_DATA* g = nullptr;
  bool devicePath;
  // Handle -5 draws without a graph, and the road is then the hardware flag rather than a texture.
  if (graph == -5) {
    devicePath = Hardware();
  } else {
    g = GetGraphHandleData(graph);
    if (!g || !g->image) return -1;
    Graphics_UpdateGraphMovie(g);
    devicePath = g->image->format.texture != 0;
  }
  const int bright = DrawSettings.bright;
  const int r = (bright >> 16) & 0xFF, gr = (bright >> 8) & 0xFF, b = bright & 0xFF;
  // Tinting is needed when any bright channel is below 255. r and g are tested directly; with both
  // at 255, gr != b catches a lower b.
  const bool tintBright = r != 255 || gr != 255 || gr != b;
  // Alpha is scaled only in a blend mode other than 0 with a parameter below 255, or when the
  // bright already forces the copy.
  const bool tintAlpha = DrawSettings.blendMode != 0 && DrawSettings.blendParam != 255;
  if (tintBright || tintAlpha) {
    // The caller's array is never changed: tinted copies go into VertexWork, which is regrown only
    // when it is too small.
    if (VertexWorkCount < count) {
      Graphics_ReleaseVertexWorkBuffer();
      VertexWork = static_cast<VERTEX2D*>(TrackedAlloc(sizeof(VERTEX2D) * static_cast<size_t>(count), __FILE__,
                                                       __LINE__));
      if (!VertexWork) return -1;
      VertexWorkCount = count;
    }
    for (int i = 0; i < count; ++i) {
      VERTEX2D v = vertices[i];
      // Each channel is scaled by bright/255. For example, bright 0x808080 turns r = 200 into 200
      // * 128 / 255 = 100.
      v.b = static_cast<uint8_t>(v.b * b / 255);
      v.g = static_cast<uint8_t>(v.g * gr / 255);
      v.r = static_cast<uint8_t>(v.r * r / 255);
      if (DrawSettings.blendMode != 0) v.a = static_cast<uint8_t>(v.a * DrawSettings.blendParam / 255);
      VertexWork[i] = v;
    }
    vertices = VertexWork;
  }
  Graphics_Setup2DTransform();
  if (!devicePath) return 0;
  // Here the emulation rectangle is the whole draw area, since vertex bounds are not computed.
  const bool emulate = DrawSettings.blendMode == 3 && !GraphicsDeviceCaps.blendOperationSupported;
  const RECT area = DrawSettings.drawArea;
  if (emulate) BlendMode3Emulation_Begin(&area);
  const int result = Graphics_Api_DrawScreenVertexList(vertices, count, primitiveType, g, transFlag);
  if (emulate) BlendMode3Emulation_End(&area);
  return result;
}

int DrawGraphQuadList(const GRAPH_QUAD_LIST* list) {
  if (!GetLibraryStartedFlag() || !list) return -1;
  return DrawPath(
      list->graph,
      [&](GRAPH_HANDLE_DATA*) {
        // The mask rectangle is the box of all quadCount * 4 rounded vertices, widened by one
        // pixel on each side.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (int i = 0; i < list->quadCount * 4; ++i) {
          minX = std::min<double>(minX, WholePixels(list->vertices[i].x));
          maxX = std::max<double>(maxX, WholePixels(list->vertices[i].x));
          minY = std::min<double>(minY, WholePixels(list->vertices[i].y));
          maxY = std::max<double>(maxY, WholePixels(list->vertices[i].y));
        }
        return RECT{WholePixels(minX) - 1, WholePixels(minY) - 1, WholePixels(maxX) + 1, WholePixels(maxY) + 1};
      },
      [&](GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* b) { return Graphics_Api_DrawGraphQuadList(list, g, b); },
      [&](GRAPH_HANDLE_DATA*) { return 0; });
}

int DrawGraphTiledInRect(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                         int graph, int transFlag) {
  // Unlike DrawPath, there is no suppression check and no blend-graph refusal check here. The mask
  // and emulation brackets nest in the same order.
  WaitForWindow();
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !g->image) return -1;
  Graphics_UpdateGraphMovie(g);
  // A rectangle with zero width or height draws nothing, but the movie frame is still updated.
  if (x1 == x2 || y1 == y2) return 0;
  // A scale of 0 or less would lay out about 10^10 tiles of an invisible size: nothing is drawn.
  if (!(scale > 0)) return 0;
  GRAPH_HANDLE_DATA* blend = DrawSettings.blendGraph >= 1 ? GetGraphHandleData(DrawSettings.blendGraph) : nullptr;
  const bool onDevice = g->image->format.texture != 0;
  const bool emulate = DrawSettings.blendMode == 3 && !GraphicsDeviceCaps.blendOperationSupported && onDevice;
  const bool masked = IsMaskDrawingActive() != 0;
  const RECT r = ClampToDrawArea(Ordered(x1, y1, x2, y2));
  if (masked) Mask_DrawBegin(&r);
  if (emulate) BlendMode3Emulation_Begin(&r);
  const int result =
      onDevice ? Graphics_DrawGraphTiledDevice(x1, y1, x2, y2, offsetX, offsetY, scale, angle, g, blend, transFlag)
               : SoftDraw_GraphTiledInRect(x1, y1, x2, y2, offsetX, offsetY, scale, angle, g, transFlag);
  if (emulate) BlendMode3Emulation_End(&r);
  if (masked) Mask_DrawEnd(&r);
  return result;
}

int Graphics_DrawGraphTiledDevice(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale,
                                  double angle, GRAPH_HANDLE_DATA* g, GRAPH_HANDLE_DATA* blend, int transFlag) {
  // Covers the rectangle with tiles of the graph, shifted by the offset and scaled and turned
  // about the rectangle's centre. Each tile is drawn as a quad clipped to the rectangle.
  if (!(scale > 0) || g->width <= 0 || g->height <= 0) return 0;
  const int w = g->width, h = g->height;
  // The remainder keeps the offset's sign: offsetX = -5 with w = 32 stays -5, and offsetX = 40
  // becomes 8.
  const int ox = offsetX % w, oy = offsetY % h;
  const RECT rect = Ordered(x1, y1, x2, y2);
  // Sizes in 64 bits: a saved window can span the whole int range.
  const int64_t width = int64_t{rect.right} - rect.left, height = int64_t{rect.bottom} - rect.top;
  const float cx = static_cast<float>(rect.left) + static_cast<float>(width) * 0.5f;
  const float cy = static_cast<float>(rect.top) + static_cast<float>(height) * 0.5f;
  const float dx = static_cast<float>(width), dy = static_cast<float>(height);
  // The grid must cover the rectangle at any angle, so its side is the diagonal over the smaller
  // scaled tile side, plus two. For 640x480 with 32-pixel tiles at scale 1 this is 800/32 + 2 =
  // 27.
  const double grid = MathSqrtF(dx * dx + dy * dy) / (static_cast<float>(std::min(w, h)) * scale) + 2;
  int64_t n = grid < kTiledGridLimit ? static_cast<int64_t>(grid) : kTiledGridLimit;
  // With n odd, the middle tile is centred on the rectangle before the offset applies: 27 tiles of
  // 32 start 432 pixels (13.5 tiles) back.
  if (n % 2 == 0) ++n;
  RECT saved;
  QueryDrawClipRect(&saved);
  // The clip is narrowed to the rectangle to cut off the grid's overhang, and the projection is
  // installed again after it. restore does the same with the previous clip.
  SetDrawClipRect(rect.left, rect.top, rect.right, rect.bottom);
  Graphics_Setup2DTransform();
  const auto restore = [&] {
    SetDrawClipRect(saved.left, saved.top, saved.right, saved.bottom);
    Graphics_Setup2DTransform();
  };
  float s = 0, c = 1;
  MathSinCosF(static_cast<float>(angle), &s, &c);
  const double bx = static_cast<double>(-ox - n * w / 2) * scale, by = static_cast<double>(-oy - n * h / 2) * scale;
  // rowX/rowY is the first tile's corner, the grid origin turned about the centre. Each step
  // vector is one tile along a grid axis, turned by the angle.
  double rowX = cx + bx * c - by * s, rowY = cy + bx * s + by * c;
  const double stepXx = w * scale * c, stepXy = w * scale * s, stepYx = -h * scale * s, stepYy = h * scale * c;
  // The tiles of the grid that can be seen: all of them, unless the grid is far larger than what the screen shows
  // of the rectangle (a window of a save's size, whose whole grid of tiles, each clipped away, would take hours to
  // walk). Then only the rows and columns of the same grid that cross the seen part are drawn, each tile where the
  // whole grid puts it, so that what is seen is the same.
  int64_t firstRow = 0, rows = n, firstColumn = 0, columns = n;
  RECT seen;
  QueryDrawClipRect(&seen);
  const double seenW = double(seen.right) - seen.left, seenH = double(seen.bottom) - seen.top;
  const double seenGrid = std::sqrt(seenW * seenW + seenH * seenH) / (std::min(w, h) * scale) + 3;
  // Windowing starts only when the whole grid is more than twice the grid that the clip can show,
  // plus 8.
  if (static_cast<double>(n) > 2 * seenGrid + 8) {
    // An empty seen area draws nothing.
    if (seenW <= 0 || seenH <= 0) {
      restore();
      return 0;
    }
    // The seen corners in grid units (column, row) from the grid's first corner: the steps are at right angles.
    const double lengthX = stepXx * stepXx + stepXy * stepXy, lengthY = stepYx * stepYx + stepYy * stepYy;
    double minColumn = 1e300, maxColumn = -1e300, minRow = 1e300, maxRow = -1e300;
    for (const double px : {double(seen.left), double(seen.right)}) {
      for (const double py : {double(seen.top), double(seen.bottom)}) {
        // Dividing each projection by its squared step length gives grid units because the steps
        // are perpendicular. At angle 0, scale 1 and w = 32, a point 64 pixels right of the origin
        // is column 2.
        const double column = ((px - rowX) * stepXx + (py - rowY) * stepXy) / lengthX;
        const double row = ((px - rowX) * stepYx + (py - rowY) * stepYy) / lengthY;
        minColumn = std::min(minColumn, column), maxColumn = std::max(maxColumn, column);
        minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
      }
    }
    // A tile more on every side: a tile's edge pixels may reach a little past its place.
    const auto span = [n](double low, double high, int64_t& first, int64_t& count) {
      // The range is clamped to [0, n], so first + count never passes the grid.
      const double from = std::clamp(std::floor(low) - 1, 0.0, double(n));
      const double to = std::clamp(std::ceil(high) + 1, 0.0, double(n));
      first = static_cast<int64_t>(from);
      count = static_cast<int64_t>(to) - first;
    };
    span(minColumn, maxColumn, firstColumn, columns);
    span(minRow, maxRow, firstRow, rows);
    rowX += static_cast<double>(firstColumn) * stepXx + static_cast<double>(firstRow) * stepYx;
    rowY += static_cast<double>(firstColumn) * stepXy + static_cast<double>(firstRow) * stepYy;
  }
  // Tiles far below a pixel: no grid of them can be drawn tile by tile.
  if (rows > kTiledSeenLimit || columns > kTiledSeenLimit) {
    restore();
    return 0;
  }
  // Corners go as origin, +stepX, +stepY and both, which is the top-left, top-right, bottom-left,
  // bottom-right order of the quad draws. Positions accumulate in doubles and are cast to float
  // per tile.
  for (int64_t row = 0; row < rows; ++row) {
    double px = rowX, py = rowY;
    for (int64_t column = 0; column < columns; ++column) {
      const float ax = static_cast<float>(px), ay = static_cast<float>(py);
      const float bxr = static_cast<float>(px + stepXx), byr = static_cast<float>(py + stepXy);
      const float cxl = static_cast<float>(px + stepYx), cyl = static_cast<float>(py + stepYy);
      const float dxr = static_cast<float>(px + stepXx + stepYx), dyr = static_cast<float>(py + stepXy + stepYy);
      Graphics_Api_DrawGraphDeformed(ax, ay, bxr, byr, cxl, cyl, dxr, dyr, g, blend, transFlag, 1);
      px += stepXx, py += stepXy;
    }
    rowX += stepYx, rowY += stepYy;
  }
  restore();
  return 0;
}
