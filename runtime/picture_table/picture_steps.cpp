/*
 * Shared per-picture helpers for the shows, moves and drawing. Colour unpacking and origin
 * fractions turn operands into drawing values, and PatternFits checks a pattern against the cells.
 * DiscardFilterCopy and ReapplyFilters drop and rebuild a filter copy. CatchUpToPresent advances a
 * running change by one frame's time and hands off to SettleAtTargets when the change ends.
 */
#include "runtime/picture_table/picture_steps.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/text_code_services.h"

#include "library/graphics/graph_handle.h"

#include <cmath>

void UnpackColourOffsets(int32_t colour, int32_t& red, int32_t& green, int32_t& blue) {
  // Integer division picks out each channel before the double multiply. For example, a red percent
  // of 50 gives (50 - 100) x 2.55, about -127.5, truncated toward zero to -127; a percent of 100
  // gives 0.
  red = static_cast<int32_t>(std::trunc((colour / 65536 - 100) * 2.55));
  green = static_cast<int32_t>(std::trunc(((colour % 65536) / 256 - 100) * 2.55));
  blue = static_cast<int32_t>(std::trunc((colour % 256 - 100) * 2.55));
}

double OriginFractionX(int32_t originKind) {
  switch (originKind) {
    case 1: case 5: case 6: return 0.5;
    case 3: case 4: return 1.0;
    default: return 0.0;
  }
}

double OriginFractionY(int32_t originKind) {
  switch (originKind) {
    case 1: return 0.5;
    case 2: case 4: case 6: return 1.0;
    default: return 0.0;
  }
}

bool PatternFits(const Game_PictureEntry& p) {
  const auto n = static_cast<int64_t>(p.splitHandles.size());
  // A picture with no cells always passes. Patterns count from 1, so 4 cells allow patterns up to
  // 4, and pattern 5 is reported.
  if (n == 0 || n >= p.pattern) return true;
  ShowErrorMessage(FormatText(LocalizeText("ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"),
                              p.pictureNumber, p.pattern, static_cast<int32_t>(n)),
                   LocalizeText("※ディレイが設定されていた場合は、↓の位置とは異なります"), TextServiceEventLocation());
  return false;
}

void DiscardFilterCopy(Game_PictureEntry& p, bool deleteCopy) {
  // -1 marks that there is no filter copy, so the unfiltered fields are left as they are.
  if (p.filterGraph == -1) return;
  if (deleteCopy) {
    // The cells are deleted before the restore below, while splitHandles still holds the copy's
    // cells rather than the unfiltered ones.
    for (int32_t cell : p.splitHandles) DeleteGraphHandle(cell);
    DeleteGraphHandle(p.filterGraph);
  }
  p.graphHandle = p.unfilteredGraphHandle;
  p.splitHandles = p.unfilteredSplitHandles;
  p.filterGraph = -1;
  p.unfilteredGraphHandle = -1;
  p.unfilteredSplitHandles.clear();
}

void ReapplyFilters(Game_PictureEntry& p) {
  // The loop iterates a copy of the list, so it is unaffected if ApplyFilter changes filterList.
  const std::vector<std::vector<int32_t>> filters = p.filterList;
  for (const std::vector<int32_t>& filter : filters) p.ApplyFilter(filter);
}

int32_t CatchUpToPresent(Game_PictureEntry& p, bool corners) {
  // The count is held at -1, so calls after the end do not keep counting down; for example, 3
  // frames left with a unit of 5 gives -1.
  const int32_t t = std::max(p.framesLeft - FrameTimeUnit, -1);
  p.framesLeft = t;
  // A value of 0 or -1 means the change has run out.
  if (t < 1) {
    SettleAtTargets(p, corners);
    return t;
  }
  const int32_t d = p.duration;
  if (corners) {
    for (int k = 0; k < 4; ++k) {
      // Each step interpolates from the last stored value, not from the start. For example, target
      // 100, previous 0, t 9 and duration 20 give 100 - 100 x 9 / 20 = 55.
      p.cornerXPrevious[k] = std::trunc(InterpReal(p.cornerXTarget[k], p.cornerXPrevious[k], t, d));
      p.cornerYPrevious[k] = std::trunc(InterpReal(p.cornerYTarget[k], p.cornerYPrevious[k], t, d));
    }
  } else {
    p.xPrevious = std::trunc(InterpReal(p.xTarget, p.xPrevious, t, d));
    p.yPrevious = std::trunc(InterpReal(p.yTarget, p.yPrevious, t, d));
  }
  p.zoomXPrevious = InterpReal(p.zoomXTarget, p.zoomXPrevious, t, d);
  p.zoomYPrevious = InterpReal(p.zoomYTarget, p.zoomYPrevious, t, d);
  // Opacity and colour use the integer form, while zoom stays real.
  p.opacityPrevious = InterpInt(p.opacityTarget, p.opacityPrevious, t, d);
  p.colorRPrevious = InterpInt(p.colorRTarget, p.colorRPrevious, t, d);
  p.colorGPrevious = InterpInt(p.colorGTarget, p.colorGPrevious, t, d);
  p.colorBPrevious = InterpInt(p.colorBTarget, p.colorBPrevious, t, d);
  return t;
}

void SettleAtTargets(Game_PictureEntry& p, bool corners) {
  if (corners) {
    for (int k = 0; k < 4; ++k) {
      p.cornerXPrevious[k] = p.cornerXTarget[k];
      p.cornerYPrevious[k] = p.cornerYTarget[k];
    }
  } else {
    p.xPrevious = p.xTarget;
    p.yPrevious = p.yTarget;
  }
  // Pattern, blend mode and angle change only here, never during the catch-up.
  p.previousPattern = p.pattern;
  p.opacityPrevious = p.opacityTarget;
  p.previousBlendMode = p.blendMode;
  p.zoomXPrevious = p.zoomXTarget;
  p.zoomYPrevious = p.zoomYTarget;
  p.anglePrevious = p.angleTarget;
  p.colorRPrevious = p.colorRTarget;
  p.colorGPrevious = p.colorGTarget;
  p.colorBPrevious = p.colorBTarget;
}
