// Colour codes (the 32-bit colour argument of every drawing function), packing and unpacking of single pixel
// values by a PIXELFORMAT, and 16-bit half floats. Channel values are integers 0 to 255.
#pragma once

#include "library/image/pixel_format.h"

#include <cstdint>

// What the colour code depends on, kept current by the graphics front end (a layer above this area): whether a
// hardware device draws, and the screen's colour depth in bits (16 until set).
void SetColorCodeScreenState(int hardwareRendering, int screenColorBits);

// Hardware: 0xFF000000 | red << 16 | green << 8 | blue (green and blue unmasked, as callers rely on). Software:
// a pixel of the software renderer's screen format (16-bit when the screen depth is 16, else 32-bit), unused
// bits set.
uint32_t GetColorCode(int red, int green, int blue);
// The inverse; 0.
int GetColorComponents(uint32_t colorCode, int* red, int* green, int* blue);

// Per-channel 8-bit formats: the channel bytes in order. One-byte formats: the index of the nearest palette
// colour (sum of squared differences of red, green, blue; the first of equal distance wins). Other formats: each
// channel's top bits shifted into its field, plus noneMask.
uint32_t PackColorByFormat(const PIXELFORMAT* format, int red, int green, int blue, int alpha);
// Writes 0..255 into the outputs that are not null. With 8-bit red, green and blue the raw fields, and alpha
// only when the format has one; otherwise every field scaled to 0..255, alpha 0 when the format has none. 0.
int UnpackColorByFormat(const PIXELFORMAT* format, uint32_t value, int* red, int* green, int* blue, int* alpha);

// 0 is 0.0; every other value keeps sign and mantissa with the exponent field + 112 (no subnormals, infinities
// or not-a-numbers).
float HalfToFloat(uint16_t half);
// All-zero bits give 0; exponents below the half range give 0, above it the top exponent; mantissa truncated.
uint16_t FloatToHalf(float value);

struct COLOR_F {
  float r;
  float g;
  float b;
  float a;
};
COLOR_F* MakeFloatColor(COLOR_F* color, float red, float green, float blue, float alpha);
uint32_t MakeArgbColorCode(int red, int green, int blue, int alpha);
