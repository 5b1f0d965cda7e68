#include "library/font/font_graphics_calls.h"

FONT_GRAPHICS_CALLS FontGraphicsCalls = {};

int FontScreenColorBitDepth() {
  return FontGraphicsCalls.GetScreenColorBitDepth ? FontGraphicsCalls.GetScreenColorBitDepth() : 16;
}

void FontDeleteGraph(int handle) {
  if (FontGraphicsCalls.DeleteGraphHandle) FontGraphicsCalls.DeleteGraphHandle(handle, 0);
}
