// The gdi32 blits of device-independent bitmaps: into the SDL window surface of the window behind the device
// context (the software present), or into the section selected into a memory DC. The window surface and an
// OpenGL context do not mix on one SDL window; a window that a device back end drives never receives these
// blits (see docs/graphics-window.md).
#include "platform/gdi/gdi_objects.h"
#include "platform/gl/gl_context.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"
#include "platform/user/window_registry.h"

#include <SDL.h>

#include <map>
#include <mutex>

using user::GetState;

namespace {

// The last blit per window, for the capture hook; guarded by the window registry's lock.
struct LastPresent {
  SDL_Window* sdl;  // a handle value used again by a later window starts afresh
  RECT destination;
  int sourceWidth, sourceHeight;
  int count;
};
std::map<HWND, LastPresent>& LastPresents() {
  static std::map<HWND, LastPresent> presents;
  return presents;
}

// One mask's field scaled to 0..255 (the top bits repeated into the low ones).
Uint32 WidenField(Uint32 pixel, Uint32 mask) {
  if (mask == 0) return 0;
  int shift = 0, bits = 0;
  while (!(mask >> shift & 1)) ++shift;
  while (shift + bits < 32 && (mask >> (shift + bits) & 1)) ++bits;
  Uint32 value = (pixel & mask) >> shift;
  if (bits >= 8) return value >> (bits - 8);
  Uint32 wide = 0;
  for (int filled = 0; filled < 8; filled += bits) wide = wide << bits | value;
  const int total = ((8 + bits - 1) / bits) * bits;
  return wide >> (total - 8);
}

// A bit-field layout SDL has no format for (GDI takes any masks): the pixels copied into an XRGB8 surface.
SDL_Surface* WidenDib(const void* bits, int width, int height, int bitCount, int pitch, Uint32 r, Uint32 g, Uint32 b) {
  SDL_Surface* wide = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
  if (!wide) return nullptr;
  for (int y = 0; y < height; ++y) {
    const auto* row = static_cast<const Uint8*>(bits) + static_cast<ptrdiff_t>(y) * pitch;
    auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(wide->pixels) + static_cast<ptrdiff_t>(y) * wide->pitch);
    for (int x = 0; x < width; ++x) {
      Uint32 pixel = 0;
      const Uint8* p = row + static_cast<ptrdiff_t>(x) * (bitCount / 8);
      for (int i = 0; i < bitCount / 8; ++i) pixel |= static_cast<Uint32>(p[i]) << (8 * i);
      out[x] = WidenField(pixel, r) << 16 | WidenField(pixel, g) << 8 | WidenField(pixel, b);
    }
  }
  return wide;
}

// The DIB as an SDL surface over its own pixels (no copy; a copy for masks SDL has no format for), or null for a
// layout this layer does not take.
SDL_Surface* WrapDib(const void* bits, const BITMAPINFO* info) {
  if (!bits || !info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biWidth <= 0 || h.biHeight >= 0) return nullptr;  // top-down only
  Uint32 r, g, b;
  if (h.biCompression == BI_BITFIELDS) {
    auto mask = [&](int i) {
      const RGBQUAD& q = info->bmiColors[i];
      return static_cast<Uint32>(q.rgbBlue) | static_cast<Uint32>(q.rgbGreen) << 8 |
             static_cast<Uint32>(q.rgbRed) << 16 | static_cast<Uint32>(q.rgbReserved) << 24;
    };
    r = mask(0);
    g = mask(1);
    b = mask(2);
  } else if (h.biCompression == BI_RGB) {
    if (h.biBitCount == 16) r = 0x7C00, g = 0x03E0, b = 0x001F;
    else r = 0xFF0000, g = 0xFF00, b = 0xFF;
  } else {
    return nullptr;
  }
  if (h.biBitCount != 16 && h.biBitCount != 32) return nullptr;
  // DIB rows are padded to 4 bytes.
  int pitch = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  if (SDL_MasksToPixelFormatEnum(h.biBitCount, r, g, b, 0) != SDL_PIXELFORMAT_UNKNOWN) {
    return SDL_CreateRGBSurfaceFrom(const_cast<void*>(bits), h.biWidth, -h.biHeight, h.biBitCount, pitch, r, g, b, 0);
  }
  return WidenDib(bits, h.biWidth, -h.biHeight, h.biBitCount, pitch, r, g, b);
}

SDL_Surface* WindowSurface(HDC dc, SDL_Window** sdl) {
  user::Window* w = user::FindWindowRecord(user::WindowOfDc(dc));
  if (!w || !w->sdl) return nullptr;
  *sdl = w->sdl;
  return SDL_GetWindowSurface(w->sdl);
}

int Blit(HDC dc, SDL_Rect dest, SDL_Rect src, const void* bits, const BITMAPINFO* info, bool scaled) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  SDL_Window* sdl = nullptr;
  SDL_Surface* target = WindowSurface(dc, &sdl);
  if (!target) return 0;
  SDL_Surface* source = WrapDib(bits, info);
  if (!source) return 0;
  int ok = scaled ? SDL_BlitScaled(source, &src, target, &dest) : SDL_BlitSurface(source, &src, target, &dest);
  SDL_FreeSurface(source);
  if (ok != 0) return 0;
  SDL_UpdateWindowSurface(sdl);
  LastPresent& last = LastPresents()[user::WindowOfDc(dc)];
  if (last.sdl != sdl) last = LastPresent{sdl, RECT{}, 0, 0, 0};
  last.destination = RECT{dest.x, dest.y, dest.x + dest.w, dest.y + dest.h};
  last.sourceWidth = src.w;
  last.sourceHeight = src.h;
  ++last.count;
  return src.h;
}

// The section selected into a memory DC, or null for any other DC.
gdi::BitmapObject* MemoryDcBitmap(HDC dc) {
  auto* d = static_cast<gdi::DcObject*>(gdi::Find(dc, gdi::ObjectKind::Dc));
  if (d == nullptr || d->bitmap == nullptr) return nullptr;
  return static_cast<gdi::BitmapObject*>(gdi::Find(d->bitmap, gdi::ObjectKind::Bitmap));
}

}  // namespace

namespace win {

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (usage != DIB_RGB_COLORS || startScan != 0) return 0;
  int h = static_cast<int>(height < lines ? height : lines);
  if (gdi::BitmapObject* target = MemoryDcBitmap(dc)) {
    const int w = static_cast<int>(width);
    // The section keeps the source's orientation: the upright copy of a top-down source.
    const bool topDown = info != nullptr && info->bmiHeader.biHeight < 0;
    return gdi::DrawDibIntoBitmap(target, xDest, yDest, w, topDown ? -h : h, xSrc, ySrc, w, h, bits, info);
  }
  return Blit(dc, SDL_Rect{xDest, yDest, static_cast<int>(width), h}, SDL_Rect{xSrc, ySrc, static_cast<int>(width), h},
              bits, info, false);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
  if (gdi::BitmapObject* target = MemoryDcBitmap(dc)) {
    return gdi::DrawDibIntoBitmap(target, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits,
                                  info);
  }
  if (destWidth <= 0 || destHeight <= 0) return 0;
  return Blit(dc, SDL_Rect{xDest, yDest, destWidth, destHeight}, SDL_Rect{xSrc, ySrc, srcWidth, srcHeight}, bits, info,
              true);
}

}  // namespace win

long long PlatformReadWindowPixel(HWND window, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  if (!w || !w->sdl) return -1;
  SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return -1;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  Uint32 value = 0;
  SDL_memcpy(&value, p, s->format->BytesPerPixel);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  Uint8 r, gg, b;
  SDL_GetRGB(value, s->format, &r, &gg, &b);
  return static_cast<long long>(r) << 16 | static_cast<long long>(gg) << 8 | b;
}

bool PlatformCapturePresentedFrame(HWND window, PLATFORM_PRESENTED_FRAME* frame) {
  // A window a device back end presents into is read from its GL window framebuffer.
  if (gl::CaptureWindowFrame(window, frame)) return true;
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  auto found = LastPresents().find(window);
  user::Window* w = user::FindWindowRecord(window);
  if (!frame || found == LastPresents().end() || !w || !w->sdl || found->second.sdl != w->sdl) return false;
  SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
  if (!s) return false;
  frame->width = s->w;
  frame->height = s->h;
  frame->pixels.assign(static_cast<size_t>(s->w) * s->h, 0);
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      Uint32 value = 0;
      SDL_memcpy(&value, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
      Uint8 r, gg, b;
      SDL_GetRGB(value, s->format, &r, &gg, &b);
      frame->pixels[static_cast<size_t>(y) * s->w + x] = Uint32{r} << 16 | Uint32{gg} << 8 | b;
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  frame->destination = found->second.destination;
  frame->sourceWidth = found->second.sourceWidth;
  frame->sourceHeight = found->second.sourceHeight;
  frame->presentCount = found->second.count;
  return true;
}

PLATFORM_DEFINE_EXPORTS(Gdi32BlitExports, PLATFORM_EXPORT_FN(SetDIBitsToDevice), PLATFORM_EXPORT_FN(StretchDIBits));
