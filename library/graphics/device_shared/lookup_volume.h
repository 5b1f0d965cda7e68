// The lookup volume both device back ends sample for the full-brightness colour of a hue.
#pragma once

#include <cstdint>

// The colour of the same hue and saturation as (r, g, b) at full brightness, in integer arithmetic; white for
// black and for greys.
void RgbToMaxBrightnessRgbI(int r, int g, int b, uint8_t* outR, uint8_t* outG, uint8_t* outB);
// The lookup volume's 128 x 128 x 128 texels (x fastest, 4 bytes each: blue, green, red, 255) for the colours
// (2x, 2y, 2z).
void Graphics_D3D11_FillLookupVolume(uint8_t* block);
