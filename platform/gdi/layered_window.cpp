// User32's layered-window update: the picture of a memory DC's 32-bit section goes into the window's surface, and
// the window is cut to the pixels that show. X has no per-pixel window alpha without a compositing manager and an
// ARGB visual, so a pixel shows or does not (alpha above 0, or not the key colour) and the window is cut with the
// X Shape extension; the constant alpha of the blend becomes the window's opacity. Premultiplied pixels written
// into an opaque surface are the picture over black, which is what shows where the window is not cut out.
#include "platform/gdi/gdi_objects.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"
#include "platform/user/window_registry.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#endif

#include <map>
#include <mutex>

using user::GetState;

namespace {

struct LayeredRecord {
  SDL_Window* sdl = nullptr;  // a later window under the same handle value starts afresh
  PLATFORM_LAYERED_SHAPE shape{};
};

// Guarded by the window registry's lock.
std::map<HWND, LayeredRecord>& LayeredRecords() {
  static std::map<HWND, LayeredRecord> records;
  return records;
}

uint32_t ReadPixel32(const gdi::BitmapObject& b, int x, int y) {
  const int row = b.topDown ? y : b.height - 1 - y;
  const uint8_t* p = b.pixels.data() + static_cast<size_t>(row) * b.pitch + static_cast<size_t>(x) * 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Cuts the X window to the visible pixels: one rectangle per run of visible pixels in a row.
void ApplyX11Shape(SDL_Window* sdl, const PLATFORM_LAYERED_SHAPE& shape) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  int eventBase = 0, errorBase = 0;
  if (!XShapeQueryExtension(display, &eventBase, &errorBase)) return;
  std::vector<XRectangle> runs;
  for (int y = 0; y < shape.height; ++y) {
    int x = 0;
    while (x < shape.width) {
      while (x < shape.width && !shape.visible[static_cast<size_t>(y) * shape.width + x]) ++x;
      const int start = x;
      while (x < shape.width && shape.visible[static_cast<size_t>(y) * shape.width + x]) ++x;
      if (x > start) {
        runs.push_back(XRectangle{static_cast<short>(start), static_cast<short>(y),
                                  static_cast<unsigned short>(x - start), 1});
      }
    }
  }
  XShapeCombineRectangles(display, info.info.x11.window, ShapeBounding, 0, 0, runs.data(),
                          static_cast<int>(runs.size()), ShapeSet, YXBanded);
  XFlush(display);
#else
  (void)sdl;
  (void)shape;
#endif
}

}  // namespace

namespace win {

BOOL UpdateLayeredWindow(HWND window, HDC, const POINT* windowPos, const SIZE* size, HDC source,
                         const POINT* sourcePos, COLORREF key, const BLENDFUNCTION* blend, DWORD flags) {
  auto* dc = static_cast<gdi::DcObject*>(gdi::Find(source, gdi::ObjectKind::Dc));
  auto* bitmap = dc && dc->bitmap ? static_cast<gdi::BitmapObject*>(gdi::Find(dc->bitmap, gdi::ObjectKind::Bitmap))
                                  : nullptr;
  if (!bitmap || bitmap->bitsPerPixel != 32 || !size || size->cx <= 0 || size->cy <= 0) return 0;
  if (windowPos) win::SetWindowPos(window, nullptr, windowPos->x, windowPos->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  if (!w || !w->sdl || !(w->exStyle & WS_EX_LAYERED)) return 0;
  SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
  if (!surface) return 0;
  const int fromX = sourcePos ? sourcePos->x : 0, fromY = sourcePos ? sourcePos->y : 0;
  LayeredRecord& record = LayeredRecords()[window];
  if (record.sdl != w->sdl) record = LayeredRecord{w->sdl, {}};
  PLATFORM_LAYERED_SHAPE& shape = record.shape;
  shape.width = surface->w;
  shape.height = surface->h;
  shape.visible.assign(static_cast<size_t>(surface->w) * surface->h, 0);
  const uint32_t keyRgb = (key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16 & 0xFF);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (int y = 0; y < surface->h && y < size->cy; ++y) {
    const int sy = fromY + y;
    if (sy < 0 || sy >= bitmap->height) continue;
    for (int x = 0; x < surface->w && x < size->cx; ++x) {
      const int sx = fromX + x;
      if (sx < 0 || sx >= bitmap->width) continue;
      const uint32_t pixel = ReadPixel32(*bitmap, sx, sy);  // 0xAARRGGBB
      bool shows = true;
      if ((flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA)) shows = (pixel >> 24) != 0;
      if ((flags & ULW_COLORKEY) && (pixel & 0xFFFFFF) == keyRgb) shows = false;
      shape.visible[static_cast<size_t>(y) * surface->w + x] = shows ? 1 : 0;
      const Uint32 value = SDL_MapRGB(surface->format, pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
      SDL_memcpy(static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                 &value, surface->format->BytesPerPixel);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(w->sdl);
  shape.opacity = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
  SDL_SetWindowOpacity(w->sdl, static_cast<float>(shape.opacity) / 255.0f);
  ApplyX11Shape(w->sdl, shape);
  ++shape.updateCount;
  return 1;
}

}  // namespace win

bool PlatformLayeredWindowShape(HWND window, PLATFORM_LAYERED_SHAPE* shape) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  auto found = LayeredRecords().find(window);
  user::Window* w = user::FindWindowRecord(window);
  if (!shape || found == LayeredRecords().end() || !w || found->second.sdl != w->sdl) return false;
  *shape = found->second.shape;
  return true;
}

PLATFORM_DEFINE_EXPORTS(User32LayeredExports, PLATFORM_EXPORT_FN(UpdateLayeredWindow));
