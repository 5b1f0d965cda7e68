// The colour of the same hue and saturation at full brightness, in integer arithmetic; both hardware back ends
// fill their brightness lookup volume with it.
#pragma once

#include <cstdint>

// Inputs above 255 count as 255; black and greys give white.
void RgbToMaxBrightnessRgbI(int r, int g, int b, uint8_t* outR, uint8_t* outG, uint8_t* outB);
// The 128 x 128 x 128 lookup volume, 4 bytes a texel (blue, green, red, 255), x fastest: texel (x, y, z) is the
// full-brightness colour of (2x, 2y, 2z), white where all three are below 16. block holds 128 * 128 * 512 bytes,
// rows rowPitch and slices slicePitch bytes apart.
void FillBrightnessLookupVolume(uint8_t* block, int rowPitch, int slicePitch);
