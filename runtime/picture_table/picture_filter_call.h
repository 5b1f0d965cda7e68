// The library image filter that one filter record of a picture stands for: [kind, a, b, c, n] with kind 0 hue
// shift, 1 hue set, 2 blur, 3 invert, 4 nothing, 5 levels.
#pragma once

#include <cstdint>
#include <vector>

struct PictureFilterCall {
  enum Filter : int32_t { None, HueSatBright, GaussBlur, Invert, Levels } filter = None;
  int32_t hueMode = 0;  // 0 shift, 1 set
  int32_t hue = 0, saturation = 0, brightness = 0;
  int32_t blurPixelWidth = 0;
  int32_t blurStrength = 0;  // hundredths
  int32_t inputMin = 0, inputMax = 0, outputMin = 0, outputMax = 0;  // 0..255
};

// A record shorter than five values reads the missing ones as 0 (saves carry the lists unchecked).
PictureFilterCall DescribePictureFilter(const std::vector<int32_t>& filter);
