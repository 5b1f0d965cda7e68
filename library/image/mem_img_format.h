// The shared pixel formats of the software renderer's images: format index 0 16-bit colour (R5G6B5, 4 bytes
// with alpha in bits 16..23), 1 32-bit colour, 2 8-bit single channel, 3 16-bit single channel; 0 and 1 also as
// 8-bit palette images whose entries have the colour masks.
#pragma once

#include "library/image/pixel_format.h"

// The format of the table, built on first use and kept until process end; null for a format index outside 0..3.
// Formats 2 and 3 ignore the two flags.
PIXELFORMAT* GetMemImgPixelFormat(int formatIndex, int alphaFlag, int paletteFlag);
