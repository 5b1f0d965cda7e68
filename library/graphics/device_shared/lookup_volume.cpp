/*
 * Computes, in integers, the colour of a hue at full brightness and fills the 128-cube lookup
 * volume with it. Texel (x, y, z) holds the result for the colour (2x, 2y, 2z). Its bytes are
 * written as blue, green, red, then an alpha of 255.
 */
#include "library/graphics/device_shared/lookup_volume.h"

#include <algorithm>

void RgbToMaxBrightnessRgbI(int r, int g, int b, uint8_t* outR, uint8_t* outG, uint8_t* outB) {
  if (r + g + b == 0) {
    *outR = *outG = *outB = 255;
    return;
  }
  // Negative inputs count as 0, so that no division by a maximum of 0 can happen.
  int c[3] = {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
  const int most = std::max({c[0], c[1], c[2]});
  const int least = std::min({c[0], c[1], c[2]});
  if (most == least) {
    *outR = *outG = *outB = 255;
    return;
  }
  const int mid = c[0] + c[1] + c[2] - most - least;
  // Worked: (200, 100, 50) gives s 191, t -85 and q 127, so the result is (255, 128, 64), the
  // input scaled until its largest channel reaches 255.
  const int s = ((most - least) * 255) / most;
  const int t = ((least - mid) * 255) / (most - least);
  const int q = ((t + 255) * s) / 255;
  uint8_t out[3];
  for (int i = 0; i < 3; ++i) {
    // Equal channels take the first branch they match, so a middle channel equal to the least one
    // also gets 255 - s.
    if (c[i] == most) out[i] = 255;
    else if (c[i] == least) out[i] = static_cast<uint8_t>(255 - s);
    else out[i] = static_cast<uint8_t>(255 - q);
  }
  *outR = out[0];
  *outG = out[1];
  *outB = out[2];
}

void Graphics_D3D11_FillLookupVolume(uint8_t* block) {
  constexpr int kSide = 128;
  for (int z = 0; z < kSide; ++z) {
    for (int y = 0; y < kSide; ++y) {
      uint8_t* texel = block + (z * kSide + y) * kSide * 4;
      for (int x = 0; x < kSide; ++x, texel += 4) {
        // The darkest colours have no usable hue: they become white.
        if (x < 8 && y < 8 && z < 8) {
          texel[0] = texel[1] = texel[2] = 255;
        } else {
          // Red comes from x, green from y and blue from z; they are written to bytes 2, 1 and 0.
          RgbToMaxBrightnessRgbI(2 * x, 2 * y, 2 * z, &texel[2], &texel[1], &texel[0]);
        }
        texel[3] = 255;
      }
    }
  }
}
