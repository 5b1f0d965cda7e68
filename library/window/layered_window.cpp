/*
 * Keeps the layered mode (0 none, 1 colour key, 2 per-pixel alpha) and the key colour in the main
 * window's settings, and mirrors the mode onto the live window's WS_EX_LAYERED style. Before the
 * window exists, only the settings change, and window creation picks up the style through
 * LayeredExStyle. A present converts a rectangle of a 16- or 32-bit picture, pixel by pixel
 * through its channel masks, into a top-down 32-bit DIB section with premultiplied colour. It
 * selects that section into a memory DC, passes it to UpdateLayeredWindow with the colour-key or
 * alpha flag, and then frees the GDI objects.
 */
#include "library/window/layered_window.h"

#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/window/window.h"
#include "platform/include/win_gdi.h"

#include <bit>
#include <cstring>

#define USER32(name) WINAPI_FN(user32, name)
#define GDI32(name) WINAPI_FN(gdi32, name)

namespace {

// A live window follows the mode at once: its extended style gains or loses WS_EX_LAYERED.
void ApplyLayeredStyle() {
  // With no window yet there is nothing to restyle; CreateMainWindow adds LayeredExStyle itself.
  HWND window = MainWindow.settings.mainWindow;
  if (!window) return;
  WinAPI_EnsureLoaded();
  const DWORD style = static_cast<DWORD>(WinAPI_GetWindowLongW(window, GWL_EXSTYLE));
  // Only the layered bit is recomputed, so every other extended style bit survives, and
  // SetWindowLong is skipped when the bit is already right.
  const DWORD wanted = (style & ~WS_EX_LAYERED) | LayeredExStyle();
  if (wanted != style) WinAPI_SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(wanted));
}

// One channel of a pixel scaled to 0..255 (a mask of 0: 255).
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // Rescales by rounding to nearest. For the 565 red mask 0xF800, the shift is 11 and top is 31,
  // so a value of 16 gives (16*255+15)/31 = 132 and 31 gives 255. An 8-bit channel (top 255)
  // passes through as it is.
  if (mask == 0) return 255;
  const uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  const uint32_t top = mask >> std::countr_zero(mask);
  return top == 255 ? value : (value * 255 + top / 2) / top;
}

// Assembles the pixel little-endian from bytes; the row offset is y*pitch, so padded rows work. No
// bounds check is made here, and callers pass only co-ordinates already checked against the
// picture.
uint32_t ReadSourcePixel(const LAYERED_SOURCE_IMAGE& image, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch;
  if (image.bitsPerPixel == 16) {
    const uint8_t* p = row + static_cast<ptrdiff_t>(x) * 2;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
  }
  const uint8_t* p = row + static_cast<ptrdiff_t>(x) * 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int SetLayeredWindowColorKeyMode(int flag, unsigned int keyColor) {
  // Only the low 24 bits are kept; the colour is stored even when the flag turns the mode off.
  MainWindow.settings.layeredKeyColor = keyColor & 0xFFFFFF;
  // Turning off clears the mode only if the colour key is the current mode, so a call with 0
  // leaves alpha mode untouched.
  if (flag) MainWindow.settings.layeredMode = 1;
  else if (MainWindow.settings.layeredMode == 1) MainWindow.settings.layeredMode = 0;
  ApplyLayeredStyle();
  return 0;
}

int SetLayeredWindowAlphaMode(int flag) {
  // Likewise, a 0 leaves colour-key mode untouched.
  if (flag) MainWindow.settings.layeredMode = 2;
  else if (MainWindow.settings.layeredMode == 2) MainWindow.settings.layeredMode = 0;
  ApplyLayeredStyle();
  return 0;
}

int GetLayeredWindowMode() { return MainWindow.settings.layeredMode; }

DWORD LayeredExStyle() { return MainWindow.settings.layeredMode != 0 ? WS_EX_LAYERED : 0; }

int UpdateLayeredWindowFromBackBuffer(const LAYERED_SOURCE_IMAGE* image, int left, int top, int right, int bottom) {
  const int mode = MainWindow.settings.layeredMode;
  HWND window = MainWindow.settings.mainWindow;
  if (mode == 0 || !window || !image || !image->pixels || (image->bitsPerPixel != 16 && image->bitsPerPixel != 32)) {
    return -1;
  }
  // The rectangle is right- and bottom-exclusive: all four 0 widen it to the whole picture.
  if (left == 0 && top == 0 && right == 0 && bottom == 0) right = image->width, bottom = image->height;
  // An empty or out-of-picture rectangle is refused; for example, left 10 with right 10 fails.
  if (left < 0 || top < 0 || right > image->width || bottom > image->height || left >= right || top >= bottom) {
    return -1;
  }
  WinAPI_EnsureLoaded();
  auto createDc = GDI32(CreateCompatibleDC);
  auto createSection = GDI32(CreateDIBSection);
  auto select = GDI32(SelectObject);
  auto deleteObject = GDI32(DeleteObject);
  auto deleteDc = GDI32(DeleteDC);
  auto update = USER32(UpdateLayeredWindow);
  // Each GDI and user entry is resolved at run time, and any one missing makes the update fail.
  if (!createDc || !createSection || !select || !deleteObject || !deleteDc || !update) return -1;
  const int width = right - left, height = bottom - top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  // A negative height gives a top-down DIB, so output row y starts at y*width*4 with no padding,
  // as 32-bit rows are already 4-byte aligned.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = createDc(nullptr);
  HBITMAP section = dc ? createSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  // The DC is released on failure; the section was never created.
  if (!section || !bits) {
    if (dc) deleteDc(dc);
    return -1;
  }
  // 32-bit pixels, blue first, alpha last, the colour multiplied by the alpha as the window expects.
  auto* out = static_cast<uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = ReadSourcePixel(*image, left + x, top + y);
      uint32_t r = Channel(pixel, image->redMask), g = Channel(pixel, image->greenMask);
      uint32_t b = Channel(pixel, image->blueMask);
      const uint32_t a = mode == 2 ? Channel(pixel, image->alphaMask) : 255;
      // Premultiplies with truncation, for example r 200 at a 128 becomes 200*128/255 = 100. In
      // colour-key mode a stays 255 and the colours are untouched.
      if (a != 255) r = r * a / 255, g = g * a / 255, b = b * a / 255;
      uint8_t* p = out + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
      p[3] = static_cast<uint8_t>(a);
    }
  }
  HGDIOBJ previous = select(dc, section);
  const SIZE size{width, height};
  const POINT origin{0, 0};
  const unsigned int key = MainWindow.settings.layeredKeyColor;
  // The setting is 0x00RRGGBB, but COLORREF is 0x00BBGGRR, so red and blue swap: 0x00FF8000
  // becomes 0x000080FF.
  const COLORREF keyRef = (key >> 16 & 0xFF) | (key & 0xFF00) | (key & 0xFF) << 16;
  // The constant alpha of 255 with AC_SRC_ALPHA leaves each pixel's own alpha in charge.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // A null screen DC and position keep the window where it is; the size given resizes it to the
  // rectangle.
  const BOOL done = update(window, nullptr, nullptr, &size, dc, &origin, keyRef, &blend,
                           mode == 2 ? ULW_ALPHA : ULW_COLORKEY);
  // The old bitmap goes back into the DC first, because GDI does not delete a bitmap still
  // selected into a DC.
  select(dc, previous);
  deleteObject(section);
  deleteDc(dc);
  return done ? 0 : -1;
}
