// The image module's start and end, and the lookup tables it builds for the rest of the library.
#pragma once

#include <cstdint>

// v clamped to 0..255 for v = -512..767; address it through ClampByte, whose entry 0 is v = 0.
extern uint8_t ClampByteTable[1280];
inline const uint8_t* const ClampByte = ClampByteTable + 512;

// YUV to RGB factors in 14-bit fixed point (16384 = 1.0), indexed by the byte value.
struct YUV_TO_RGB_TABLES {
  int32_t vToRed[256];    // 26148 * (i - 128)
  int32_t uToGreen[256];  // 6406 * (128 - i)
  int32_t vToGreen[256];  // 13320 * (128 - i)
  int32_t uToBlue[256];   // 33062 * (i - 128)
  int32_t y[256];         // 19070 * (i - 16)
};
extern YUV_TO_RGB_TABLES YuvToRgbTables;

// [colour][alpha] = colour * alpha / 255, truncating (premultiplication).
extern uint8_t AlphaMulTable[256][256];
// [colour][alpha] = min(colour * 255 / alpha, 255), and 0 for alpha 0 (the inverse).
extern uint8_t AlphaDivTable[256][256];

// Builds the tables above once, whether or not the module has started; safe from any thread. Users that may run
// before the module starts (the premultiplied-alpha conversion) call it first.
void BuildBaseImageTables();

// The module's start: 0, or -1 when it has already started. Builds the tables.
int InitializeBaseImage();
// The module's end: 0, or -1 when it has not started. The tables stay built.
int TerminateBaseImage();
