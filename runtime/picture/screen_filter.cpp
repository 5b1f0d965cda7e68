// The screen filter: the frame is drawn into a screen-sized graph, filtered in two stages (A after the map, B at
// the end of the frame) and copied to the back screen.
#include "runtime/picture/screen_filter.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/saturate_int32.h"

#include <algorithm>
#include <limits>

ScreenFilterCalls ScreenFilterLibrary;

namespace {

int32_t Interpolate(int32_t target, int32_t previous, int32_t framesLeft, int32_t duration) {
  return SaturateToInt32(target + (static_cast<int64_t>(previous) - target) * framesLeft / std::max(1, duration));
}

}  // namespace

int32_t WrapFilterHue(int32_t hueType, int32_t hue) {
  int64_t h = hue;
  if (hueType == 0) {
    if (h < -180) h += 360 * ((-181 - h) / 360 + 1);
    else if (h > 180) h -= 360 * ((h - 181) / 360 + 1);
  } else if (hueType == 1) {
    if (h < 0) h += 360 * ((-1 - h) / 360 + 1);
    else if (h > 360) h -= 360 * ((h - 361) / 360 + 1);
  }
  return static_cast<int32_t>(h);
}

ScreenFilterPlan PlanScreenFilterStage(const ScreenFilterStage& s) {
  ScreenFilterPlan plan;
  plan.hueType = s.hueType;
  if (s.framesLeft != s.duration) {
    plan.colour = true;
    plan.hue = Interpolate(s.hueTarget, s.huePrevious, s.framesLeft, s.duration);
    plan.saturation = Interpolate(s.saturationTarget, s.saturationPrevious, s.framesLeft, s.duration);
    plan.brightness = Interpolate(s.brightnessTarget, s.brightnessPrevious, s.framesLeft, s.duration);
  } else if (s.hueType == 1 ||
             (s.framesLeft <= 0 && (s.hueTarget != 0 || s.saturationTarget != 0 || s.brightnessTarget != 0))) {
    // Settled: a relative change of nothing is no change, so only a real one is applied.
    plan.colour = true;
    plan.hue = s.hueTarget;
    plan.saturation = s.saturationTarget;
    plan.brightness = s.brightnessTarget;
  }
  if (plan.colour) plan.hue = WrapFilterHue(s.hueType, plan.hue);

  if (s.blurFramesLeft != s.blurDuration) {
    // 128 bits: three int32 factors from a save may pass 64 bits.
    const __int128 v = static_cast<__int128>(s.blurTarget) * 100 +
                       static_cast<__int128>(static_cast<int64_t>(s.blurPrevious) - s.blurTarget) *
                           s.blurFramesLeft * 100 / std::max(1, s.blurDuration);
    plan.blur = true;
    plan.blurStrength = v < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                : static_cast<int32_t>(std::min<__int128>(v, 1600));
    plan.blurWidth = plan.blurStrength > 800 ? 16 : 8;
  } else if (s.blurFramesLeft <= 0 && s.blurTarget != 0) {
    // A settled blur is not capped.
    plan.blur = true;
    plan.blurWidth = s.blurTarget > 8 ? 16 : 8;
    plan.blurStrength = SaturateToInt32(static_cast<int64_t>(s.blurTarget) * 100);
  }
  return plan;
}

namespace {

ScreenFilterStage StageA(const Game_SystemStateFields& f) {
  return {f.filterHueTypeA,       f.filterAHueTarget,      f.filterASaturationTarget, f.filterABrightnessTarget,
          f.filterAHuePrevious,   f.filterASaturationPrevious, f.filterABrightnessPrevious, f.filterABlurTarget,
          f.filterABlurPrevious,  f.filterAFramesLeft,     f.filterADuration,         f.filterABlurFramesLeft,
          f.filterABlurDuration};
}

ScreenFilterStage StageB(const Game_SystemStateFields& f) {
  return {f.filterHueTypeB,       f.filterBHueTarget,      f.filterBSaturationTarget, f.filterBBrightnessTarget,
          f.filterBHuePrevious,   f.filterBSaturationPrevious, f.filterBBrightnessPrevious, f.filterBBlurTarget,
          f.filterBBlurPrevious,  f.filterBFramesLeft,     f.filterBDuration,         f.filterBBlurFramesLeft,
          f.filterBBlurDuration};
}

void RunStage(int graph, const ScreenFilterStage& stage) {
  const ScreenFilterPlan plan = PlanScreenFilterStage(stage);
  if (plan.colour && ScreenFilterLibrary.hueSaturationBrightness) {
    ScreenFilterLibrary.hueSaturationBrightness(graph, plan.hueType, plan.hue, plan.saturation, plan.brightness);
  }
  if (plan.blur && ScreenFilterLibrary.gaussianBlur) {
    ScreenFilterLibrary.gaussianBlur(graph, plan.blurWidth, plan.blurStrength);
  }
}

}  // namespace

void Game_SystemState::MakeFilterScreen() {
  if (filterScreen == -1) filterScreen = MakeDrawableGraph(ScreenWidth, ScreenHeight, 0);
}

void Game_SystemState::ApplyScreenFilter(int phase) {
  // The frame goes into the filter screen only while the stages that copy it back run (filterActive 1), so a
  // saved value other than 0 or 1 cannot leave the back screen empty. Copies never carry the filter screen, so
  // a record that a load or a title restart filled makes its own on first use.
  const bool on = filterActive == 1;
  if (phase == 0) {
    if (on) MakeFilterScreen();
    SelectDrawTarget(on && filterScreen != -1 ? filterScreen : -2);
    return;
  }
  if (!on || filterScreen == -1) return;
  if (phase == 1) {
    RunStage(filterScreen, StageA(*this));
  } else if (phase == 2) {
    RunStage(filterScreen, StageB(*this));
    SelectDrawTarget(-2);
    DrawGraphAt(0, 0, filterScreen, 0);
  }
}
