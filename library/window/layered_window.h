// The layered main window: a window the picture shows through where it is transparent (pixels of a key colour,
// or of alpha 0), updated from the back buffer at every present instead of a blit. Nothing in the game switches
// it on; a program chooses it before or after the window exists.
#pragma once

#include "platform/include/windows_types.h"

#include <cstdint>

// A picture in memory as the graphics module locks it: any 16- or 32-bit pixel layout given by its masks (an
// alpha mask of 0: every pixel opaque).
struct LAYERED_SOURCE_IMAGE {
  const void* pixels;
  int width;
  int height;
  int pitch;          // bytes from one row to the next
  int bitsPerPixel;   // 16 or 32
  uint32_t redMask, greenMask, blueMask, alphaMask;
};

// Mode 1: the key colour (0x00RRGGBB) is cut out of the window. 0 turns the mode off. 0.
int SetLayeredWindowColorKeyMode(int flag, unsigned int keyColor);
// Mode 2: pixels of alpha 0 are cut out of the window. 0 turns the mode off. 0.
int SetLayeredWindowAlphaMode(int flag);
// 0 a normal window, 1 key colour, 2 per-pixel alpha.
int GetLayeredWindowMode();
// WS_EX_LAYERED while a layered mode is on, else 0 (the window's creation adds it to its extended style).
DWORD LayeredExStyle();

// Copies the picture (the rectangle left, top, right, bottom of it; all four 0: the whole picture) into the
// layered main window. -1 when the window is not layered, there is no window or the picture cannot be taken.
int UpdateLayeredWindowFromBackBuffer(const LAYERED_SOURCE_IMAGE* image, int left, int top, int right, int bottom);
