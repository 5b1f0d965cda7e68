/*
 * Wrappers that call the front-end table entry when it is filled and otherwise give the
 * device-less answer: a 16-bit screen, no hardware rendering, a device not ready and nothing
 * deleted.
 */
#include "library/font/font_graphics_calls.h"

#include "library/image/pixel_format.h"

FONT_GRAPHICS_CALLS FontGraphicsCalls = {};

int FontScreenColorBitDepth() {
  return FontGraphicsCalls.GetScreenColorBitDepth ? FontGraphicsCalls.GetScreenColorBitDepth() : 16;
}

void FontDeleteGraph(int handle) {
  if (FontGraphicsCalls.DeleteGraphHandle) FontGraphicsCalls.DeleteGraphHandle(handle, 0);
}

int FontIsHardwareRendering() {
  return FontGraphicsCalls.IsHardwareRendering ? FontGraphicsCalls.IsHardwareRendering() : 0;
}

int FontIsDeviceReady() { return FontGraphicsCalls.IsDeviceReady ? FontGraphicsCalls.IsDeviceReady() : 0; }

// Any answer from the front end other than 0 counts as none. In that case 32 colour bits get
// A8R8G8B8 and every other depth gets the 16-bit layout.
int FontGetTextureColorFormat(int alphaChannel, int alphaTest, int colorBits, PIXELFORMAT* format) {
  if (FontGraphicsCalls.GetTextureColorFormat &&
      FontGraphicsCalls.GetTextureColorFormat(alphaChannel, alphaTest, colorBits, format) == 0) {
    return 0;
  }
  // The formats every device offers: A1R5G5B5 for the transparent-colour test, A8R8G8B8 with an alpha channel.
  if (colorBits == 32) return SetPixelFormatARGB8(format);
  return SetPixelFormatFromMasks(format, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0);
}
