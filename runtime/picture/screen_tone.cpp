// The screen tone's two draw passes and the per-update step of the timed screen effects.
#include "runtime/picture/system_state.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "runtime/services/runtime_globals.h"

#include <algorithm>

void Game_SystemState::ApplyScreenTone(bool additivePass, bool neutral, int32_t* brightnessOut) {
  if (neutral) {
    SetDrawBrightness(255, 255, 255);
    return;
  }
  const int r = toneCurrent[0], g = toneCurrent[1], b = toneCurrent[2];
  if (additivePass) {
    // Only the positive channels are added; the blend mode is left for the caller to restore.
    SelectDrawBlendMode(2, 255);
    SetDrawBrightness(255, 255, 255);
    if (r <= 0 && g <= 0 && b <= 0) return;
    PaintBox(0, 0, ScreenWidth, ScreenHeight,
             GetColorCode(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)), 1);
    return;
  }
  // The negative channels darken through the draw brightness of everything the map draws next.
  if (r > 0 && g > 0 && b > 0) return;
  const int bright[3] = {r <= 0 ? r + 255 : 255, g <= 0 ? g + 255 : 255, b <= 0 ? b + 255 : 255};
  SetDrawBrightness(bright[0], bright[1], bright[2]);
  if (brightnessOut) std::copy(bright, bright + 3, brightnessOut);
}

void Game_SystemState::UpdateEffects() {
  if (toneFramesLeft >= 0) {
    // The duration comes from saves like every timed value, so it may be 0 or negative.
    const int duration = std::max(1, static_cast<int>(toneDuration));
    for (size_t i = 0; i < 3; ++i) {
      toneCurrent[i] = static_cast<int16_t>(toneTarget[i] + (tonePrevious[i] - toneTarget[i]) * toneFramesLeft / duration);
    }
    toneFramesLeft = toneFramesLeft == 0 ? int16_t{-1}
                                         : static_cast<int16_t>(std::max(0, toneFramesLeft - FrameTimeUnit));
  }
  if (flashFramesLeft > 0) flashFramesLeft = static_cast<int16_t>(flashFramesLeft - FrameTimeUnit);
  if (filterActive == 1) {
    for (int32_t* counter : {&filterAFramesLeft, &filterABlurFramesLeft, &filterBFramesLeft, &filterBBlurFramesLeft}) {
      *counter = std::max(0, *counter - 1);
    }
  }
  screenCapturedThisFrame = mapCapturedThisFrame = 0;
}
