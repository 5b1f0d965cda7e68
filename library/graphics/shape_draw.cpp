#include "library/graphics/shape_draw.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/software/soft_draw.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/mask.h"
#include "library/graphics/on_screen_log/on_screen_log_draw.h"
#include "library/image/base_image.h"
#include "library/image/base_image_shape.h"
#include "library/image/color_code.h"
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_state.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <algorithm>
#include <cmath>

namespace {

bool Hardware() { return GraphicsModule.hardwareRenderingActive != 0; }

void WaitForWindow() {
  if (!IsMainWindowActive()) WaitWhileWindowInactive();
}

RECT ClampToDrawArea(LONG left, LONG top, LONG right, LONG bottom) {
  const RECT& a = DrawSettings.drawArea;
  return RECT{std::clamp(left, a.left, a.right), std::clamp(top, a.top, a.bottom), std::clamp(right, a.left, a.right),
              std::clamp(bottom, a.top, a.bottom)};
}

// The path every one-colour shape takes: nothing while drawing is suppressed, the wait for the window, then the
// device or the software draw, inside a masked draw over the shape's rectangle when masks are on.
// (Templates rather than std::function: a shape call allocates nothing.)
template <class Device, class Software>
int ShapePath(const RECT& shapeRect, const Device& device, const Software& software) {
  if (DrawSettings.drawingSuppressed) return 0;
  WaitForWindow();
  if (Hardware() && !DrawSettings.transform2DInstalled) Graphics_Setup2DTransform();
  // A device without the subtract operation draws mode 3 as invert, add, invert over the shape's rectangle.
  const bool emulate = DrawSettings.blendMode == 3 && !GraphicsDeviceCaps.blendOperationSupported && Hardware();
  const bool masked = IsMaskDrawingActive() != 0;
  auto draw = [&] { return Hardware() ? device() : software(); };
  if (!emulate && !masked) return draw();
  const RECT r = ClampToDrawArea(shapeRect.left, shapeRect.top, shapeRect.right, shapeRect.bottom);
  if (masked) Mask_DrawBegin(&r);
  int result;
  if (emulate) {
    BlendMode3Emulation_Begin(&r);
    result = device();
    BlendMode3Emulation_End(&r);
  } else {
    result = draw();
  }
  if (masked) Mask_DrawEnd(&r);
  return result;
}

// A coordinate worked out in 64 bits, held in the int range: beyond it lies far off any image either way.
LONG Held(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

RECT AroundCentre(int64_t cx, int64_t cy, int64_t rx, int64_t ry) {
  return RECT{Held(cx - rx - 1), Held(cy - ry - 1), Held(cx + rx + 1), Held(cy + ry + 1)};
}

// A float corner as the software renderer's whole pixel, truncated toward zero; values far off any image are
// held where the conversion stays defined (the kernels refuse them).
int Whole(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (!(v < 1e9f)) return 1000000000;
  return static_cast<int>(v);
}

}  // namespace

int EraseDrawTargetRect(const RECT* rect) {
  Mask_ClosePendingDraw();
  if (rect && (rect->left < 0 || rect->top < 0)) rect = nullptr;
  if (Hardware()) {
    Graphics_Api_ClearDrawTarget(rect);
    return 0;
  }
  // The target itself: under masked drawing the renderer's destination is the mask's work copy.
  MEMIMG* image = Graphics_GetSoftDrawTargetImage();
  if (!IsMemImgValid(image)) return 0;
  // The rectangle is clipped to the image on every edge: right and bottom beyond it must not run into the
  // next row or past the pixels.
  RECT r{0, 0, image->width, image->height};
  if (rect) {
    r = RECT{rect->left, rect->top, std::min<LONG>(rect->right, image->width),
             std::min<LONG>(rect->bottom, image->height)};
    if (r.left >= r.right || r.top >= r.bottom) return 0;
  }
  const int* c = BackgroundColorRGBA;
  FillMemImgRect(image, &r, PackColorByFormat(image->body->format, c[0], c[1], c[2], c[3]));
  return 0;
}

int EraseDrawTarget() { return EraseDrawTargetRect(nullptr); }

int PaintBoxFilled(int x1, int y1, int x2, int y2, unsigned color) {
  return ShapePath(
      RECT{x1, y1, x2, y2}, [&] { return Graphics_Api_DrawFillBox(x1, y1, x2, y2, color); },
      [&] { return SoftDraw_FillBox(x1, y1, x2, y2, color); });
}

int PaintBoxOutline(int x1, int y1, int x2, int y2, unsigned color) {
  return ShapePath(
      RECT{x1, y1, x2, y2}, [&] { return Graphics_Api_DrawBoxOutline(x1, y1, x2, y2, color); },
      [&] { return SoftDraw_BoxOutline(x1, y1, x2, y2, color); });
}

int PaintBox(int x1, int y1, int x2, int y2, unsigned color, int fill) {
  return fill ? PaintBoxFilled(x1, y1, x2, y2, color) : PaintBoxOutline(x1, y1, x2, y2, color);
}

int PaintLine(int x1, int y1, int x2, int y2, unsigned color, int thickness) {
  if (thickness > 1) return PaintThickLine(x1, y1, x2, y2, color, thickness);
  // Ends at the int limits (a save's shapes far off the screen) must not wrap the rectangle around.
  const RECT r{Held(int64_t{std::min(x1, x2)} - 1), Held(int64_t{std::min(y1, y2)} - 1),
               Held(int64_t{std::max(x1, x2)} + 2), Held(int64_t{std::max(y1, y2)} + 2)};
  return ShapePath(
      r, [&] { return Graphics_Api_DrawLine(x1, y1, x2, y2, color); },
      [&] { return SoftDraw_Line(x1, y1, x2, y2, color); });
}

int PaintThickLine(int x1, int y1, int x2, int y2, unsigned color, int thickness) {
  const int t = thickness;
  if (t <= 1) return PaintLine(x1, y1, x2, y2, color, 1);
  if (t % 2 == 1 && x1 == x2) {
    return PaintBoxFilled(Held(int64_t{x1} - t / 2), y1, Held(int64_t{x1} + t - t / 2), y2, color);
  }
  if (t % 2 == 1 && y1 == y2) {
    return PaintBoxFilled(x1, Held(int64_t{y1} - t / 2), x2, Held(int64_t{y1} + t - t / 2), color);
  }
  WaitForWindow();
  const float dx = static_cast<float>(int64_t{x2} - x1), dy = static_cast<float>(int64_t{y2} - y1);
  const float length = std::sqrt(dx * dx + dy * dy);
  // Two equal end points give no direction to stand the thickness across.
  if (length == 0.0f) return 0;
  const float k = (t * 0.5f) / length;
  const float ox = dy * k, oy = -dx * k;
  const float p[8] = {x1 + ox, y1 + oy, x2 + ox, y2 + oy, x2 - ox, y2 - oy, x1 - ox, y1 - oy};
  if (Hardware()) {
    Graphics_Api_DrawFillQuad(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], color, 1);
  } else {
    SoftDraw_ThickLine(Whole(p[0]), Whole(p[1]), Whole(p[2]), Whole(p[3]), Whole(p[4]), Whole(p[5]), Whole(p[6]),
                       Whole(p[7]), color, 1);
  }
  return 0;
}

int PaintCircle(int cx, int cy, int radius, unsigned color, int fill, int thickness) {
  if (radius < 0) return 0;
  if (thickness == 1) {
    return ShapePath(
        AroundCentre(cx, cy, radius, radius),
        [&] { return Graphics_Api_DrawCircle(cx, cy, radius, color, fill, 0, 0); },
        [&] { return SoftDraw_Circle(cx, cy, radius, color, fill, 0, 0); });
  }
  const int64_t outer = int64_t{radius} + std::max(thickness, 0) / 2;
  return ShapePath(
      AroundCentre(cx, cy, outer, outer), [&] { return Graphics_Api_DrawCircleThick(cx, cy, radius, color, thickness); },
      [&] { return SoftDraw_CircleThick(cx, cy, radius, color, thickness); });
}

int PaintOval(int cx, int cy, int radiusX, int radiusY, unsigned color, int fill, int thickness) {
  if (radiusX <= 0 || radiusY <= 0) return 0;
  if (thickness == 1) {
    return ShapePath(
        AroundCentre(cx, cy, radiusX, radiusY),
        [&] { return Graphics_Api_DrawOval(cx, cy, radiusX, radiusY, color, fill, 0, 0); },
        [&] { return SoftDraw_Oval(cx, cy, radiusX, radiusY, color, fill, 0, 0); });
  }
  const int64_t half = std::max(thickness, 0) / 2;
  return ShapePath(
      AroundCentre(cx, cy, radiusX + half, radiusY + half),
      [&] { return Graphics_Api_DrawOvalThick(cx, cy, radiusX, radiusY, color, thickness); },
      [&] { return SoftDraw_OvalThick(cx, cy, radiusX, radiusY, color, thickness); });
}

int PaintTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned color, int fill) {
  const RECT r{std::min({x1, x2, x3}), std::min({y1, y2, y3}), std::max({x1, x2, x3}), std::max({y1, y2, y3})};
  auto f = [](int v) { return static_cast<float>(v); };
  return ShapePath(
      r, [&] { return Graphics_Api_DrawTriangle(f(x1), f(y1), f(x2), f(y2), f(x3), f(y3), color, fill); },
      [&] { return SoftDraw_Triangle(x1, y1, x2, y2, x3, y3, color, fill); });
}

int Graphics_FillSoftGraphBox(GRAPH_HANDLE_DATA* g, const RECT* rect, unsigned color) {
  if (!g || !IsMemImgValid(&g->softImage)) return -1;
  // The box kernel clips to the software draw area, which belongs to the draw target, not to this graph.
  const RECT savedArea = MemImgDrawArea, whole{0, 0, g->softImage.width, g->softImage.height};
  SetMemImgDrawArea(&whole);
  MemImg_FillBox(&g->softImage, rect, color);
  SetMemImgDrawArea(&savedArea);
  return 0;
}

int FillGraphRectWithColor(int graph, int x, int y, int width, int height, int red, int green, int blue,
                           int alpha) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !g->image || x < 0 || y < 0 || int64_t{x} + width > g->width || int64_t{y} + height > g->height) {
    return -1;
  }
  red = std::clamp(red, 0, 255), green = std::clamp(green, 0, 255), blue = std::clamp(blue, 0, 255);
  alpha = std::clamp(alpha, 0, 255);
  const bool wholeImage = g->width == g->image->width && g->height == g->image->height;
  if (x == 0 && y == 0 && width == g->width && height == g->height && wholeImage) {
    return FillGraphWithColor(graph, red, green, blue, alpha);
  }
  const RECT r{x, y, x + width, y + height};
  if (!g->image->format.texture) return Graphics_FillSoftGraphBox(g, &r, GetColorCode(red, green, blue));
  if (g->image->format.drawable && wholeImage) {
    GRAPHICS_SETTINGS_SNAPSHOT saved;
    BackupGraphicsSettings(&saved);
    SelectDrawTarget(graph);
    SetDrawClipRect(0, 0, g->width, g->height);
    // Blend mode 14 writes colour and alpha unblended.
    SelectDrawBlendMode(14, alpha);
    PaintBoxFilled(x, y, x + width, y + height, GetColorCode(red, green, blue));
    RestoreGraphicsSettings(&saved);
    return 0;
  }
  BASEIMAGE image{};
  if (AllocARGB8BaseImage(width, height, &image) < 0) return -1;
  FillBaseImage(&image, red, green, blue, alpha);
  const RECT source{0, 0, width, height};
  TransferImageRectIntoGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, &source, x, y, graph);
  ReleaseBaseImage(&image);
  return 0;
}
