// The one routine that copies a rectangle of pixels from any PIXELFORMAT into any other, converting every pixel
// on the way: a general per-pixel rule plus fast paths for the pairs of layouts that loaders, textures and the
// software renderer use most. The fast paths widen channels by a plain shift where the general rule scales, so
// which path runs is part of the result.
#pragma once

#include "library/image/pixel_format.h"
#include "platform/include/windows_types.h"

#include <cstdint>

// Dither modes of ConvertPixelFormatBlt.
enum : int {
  CONVERT_DITHER_NONE = 0,
  CONVERT_DITHER_ORDERED = 1,  // 4x4 ordered matrix
  CONVERT_DITHER_RUNNING = 2,  // running remainder per channel, carried across rows
};

// destPixels, sourcePixels and alphaPixels point at the top-left pixel of their images; the alpha image (all
// three null or 0 when there is none) has the source's size and position. sourceRect is left, top, right,
// bottom with right and bottom exclusive. The caller guarantees that both rectangles lie inside their images.
// Options: mirror (destination runs right to left), key-to-alpha with keyColor (0x00RRGGBB), dither mode,
// drop colour (red, green, blue become 0), alpha from the source's raw red field, skip pixels equal to keyColor,
// remap 8-bit indices between differing palettes by nearest colour.
// 0 on success; -1 for an empty rectangle, missing pixels or formats, block-compressed data, a 4-bit destination
// fed by anything but 8-bit pixels or at an odd x, and an 8-bit copy from a source of another size; the 8-bit to
// 8-bit copy returns the highest byte value it copied.
int ConvertPixelFormatBlt(void* destPixels, int destPitch, const PIXELFORMAT* destFormat, const void* sourcePixels,
                          int sourcePitch, const PIXELFORMAT* sourceFormat, const void* alphaPixels, int alphaPitch,
                          const PIXELFORMAT* alphaFormat, int destX, int destY, const RECT* sourceRect,
                          int mirrorFlag, int keyToAlphaFlag, uint32_t keyColor, int ditherMode, int dropColorFlag,
                          int alphaFromRedFlag, int skipKeyFlag, int paletteRemapFlag);
