// The draw-screen lock: a view on a rectangle of a graph or of the screen for reading or writing its pixels.
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/software/soft_screen.h"

namespace {
// Set by each successful lock and cleared by the unlock, so an unlock without a lock never reaches
// the back end.
int DrawScreenLocked = 0;
}  // namespace

int Graphics_LockDrawScreenBuffer(const RECT* rect, BASEIMAGE* image, int target, int surface, int mip, int option1,
                                  int option2) {
  if (!rect || !image) return -1;
  // -1 means the current draw target: the graph, surface and mip of render target slot 0.
  if (target == -1) {
    target = DrawSettings.renderTargetGraph[0];
    surface = DrawSettings.renderTargetSurface[0];
    mip = DrawSettings.renderTargetMip[0];
  }
  if (surface == -1) surface = 0;
  if (mip == -1) mip = 0;
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(target);
  int width, height;
  if (g) {
    // A graph's bounds are those of the requested mip level. Other targets use the draw target's
    // size, or the screen mode size for -2 and -4.
    Graphics_GetMipLevelSize(g->width, g->height, mip, &width, &height);
  } else {
    width = DrawSettings.drawTargetWidth;
    height = DrawSettings.drawTargetHeight;
    if (target == -2 || target == -4) GetGraphModeSize(&width, &height);
  }
  // The rectangle must be non-empty and lie wholly inside those bounds.
  if (rect->left < 0 || rect->left >= rect->right || rect->right > width || rect->top < 0 ||
      rect->top >= rect->bottom || rect->bottom > height) {
    return -1;
  }
  // A graph goes through the device when its image has a texture format; the screen does so while
  // hardware rendering is active.
  const bool device = g ? g->image && g->image->format.texture : GraphicsModule.hardwareRenderingActive != 0;
  if (device) {
    // The back end describes a readable copy of the rectangle; it stays valid until the unlock.
    if (Graphics_Api_LockDrawTarget(rect, image, g, target, surface, mip, option1, option2) < 0) return -1;
  } else {
    const MEMIMG* m = g ? &g->softImage : &SoftScreen.mainScreen;
    if (!IsMemImgValid(m)) return -1;
    *image = BASEIMAGE{};
    image->format = *m->body->format;
    image->pitch = m->body->pitch;
    image->pixels = m->pixels + static_cast<ptrdiff_t>(rect->top) * m->body->pitch +
                    static_cast<ptrdiff_t>(rect->left) * m->body->format->bytesPerPixel;
    image->width = rect->right - rect->left;
    image->height = rect->bottom - rect->top;
  }
  DrawScreenLocked = 1;
  return 0;
}

int Graphics_UnlockDrawScreenBuffer() {
  if (DrawScreenLocked && GraphicsModule.hardwareRenderingActive) Graphics_Api_UnlockDrawTarget();
  DrawScreenLocked = 0;
  return 0;
}
