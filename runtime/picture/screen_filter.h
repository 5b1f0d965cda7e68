// The screen filter's stages as plain values: which library filters a stage applies this frame and with which
// operands. The system state applies the plan to its filter screen (system_state.h, ApplyScreenFilter).
#pragma once

#include "library/graphics/image_filter.h"

#include <cstdint>

// One stage's values as the system state keeps them.
struct ScreenFilterStage {
  int32_t hueType = 0;  // 0 relative hue -180..180, 1 absolute hue 0..360
  int32_t hueTarget = 0, saturationTarget = 0, brightnessTarget = 0;
  int32_t huePrevious = 0, saturationPrevious = 0, brightnessPrevious = 0;
  int32_t blurTarget = 0, blurPrevious = 0;  // whole units
  int32_t framesLeft = 0, duration = 0;
  int32_t blurFramesLeft = 0, blurDuration = 0;
};

// What a stage applies this frame: filter 5 (hue, saturation, brightness) and then filter 1 (Gaussian blur).
struct ScreenFilterPlan {
  bool colour = false;
  int32_t hueType = 0, hue = 0, saturation = 0, brightness = 0;
  bool blur = false;
  int32_t blurWidth = 8;      // pixels: 8 or 16
  int32_t blurStrength = 0;   // hundredths
};

// The hue brought into -180..180 (type 0) or 0..360 (type 1); other types unchanged.
int32_t WrapFilterHue(int32_t hueType, int32_t hue);
ScreenFilterPlan PlanScreenFilterStage(const ScreenFilterStage& stage);

// The library's filters as the screen filter calls them on a whole graph, in place (filter 5 and filter 1); tests
// put recorders in their place. Null skips that filter.
struct ScreenFilterCalls {
  int (*hueSaturationBrightness)(int graph, int hueType, int hue, int saturation, int brightness) =
      FilterGraphHueSatBright;
  int (*gaussianBlur)(int graph, int pixelWidth, int strength) = FilterGraphGaussBlur;
};
extern ScreenFilterCalls ScreenFilterLibrary;
