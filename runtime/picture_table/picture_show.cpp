/*
 * Carries out a picture entry's three show commands: Show for files, the screenshot, cut images,
 * windows and shapes; ShowExtended for pictures placed by four corners; and ShowString for text.
 * Given a delay of at least one, each command queues its operands and strings and returns.
 * Otherwise it resets the entry's kind flags, loads the source or lays out the text, moves the
 * held file name in the file cache, and sets up a transition. ContinueFromShown makes the previous
 * values what is seen now, the operands become targets, and a picture with no previous graph fades
 * in from zero opacity. Show and ShowExtended set framesLeft and duration last, after the pattern
 * check.
 */
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_show_names.h"
#include "runtime/picture_table/picture_source.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_system_values.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/text_code_services.h"

#include "library/graphics/graph_handle.h"

#include <algorithm>
#include <cmath>

namespace {

// Operands equal to this keep the entry's current value (see SetTargets).
constexpr int32_t kUnchanged = kPictureValueUnchanged;
// The split count checks reject a picture at or above these numbers: 10000 cells in one picture,
// or 32000 graph handles in all.
constexpr int64_t kMaxCellsPerPicture = 10000;
constexpr int64_t kMaxGraphHandles = 32000;

// The delayed command's string list: the name, and in test play with the log window open the watch line of the
// moment it was queued (also when it is empty).
std::vector<std::string> DelayStrings(const Game_PictureEntry& picture, const std::string& name) {
  // The name is always the first string. The watch line is added only when both test play and the
  // open log window hold.
  std::vector<std::string> strings{name};
  if (TestPlay && HostSeam().DebugLogOpen()) strings.push_back(picture.MakeWatchLine(0));
  return strings;
}

struct Point {
  double x = 0, y = 0;
};

// Show's map adjustment: a position that follows the map is kept in map pixels. `wasFollowing` is the picture's
// flag before this show.
Point MapAdjusted(int32_t x, int32_t y, bool followMap, bool wasFollowing, bool relative) {
  // A quarter of the map scroll is the map offset in picture pixels. For example, scrollX 80 gives
  // sx 20, so a followed x of 10 becomes 30.
  const double sx = MapState.scrollX / 4, sy = MapState.scrollY / 4;
  if (followMap) {
    // A relative move of a picture already in map pixels is only an offset and is added to
    // map-pixel previous values later, so it needs no shift.
    if (relative && wasFollowing) return {double(x), double(y)};
    return {x + sx, y + sy};
  }
  // A relative move that stops following the map shifts back out of map pixels, because the
  // previous position it is added to is still in map pixels.
  if (wasFollowing && relative) return {x - sx, y - sy};
  return {double(x), double(y)};
}

// Offset of the origin point from the top-left corner of a w x h cell, in single precision.
void OriginOffset(int32_t origin, int32_t w, int32_t h, float& dx, float& dy) {
  int32_t ox = 0, oy = 0;
  // Kinds 0 and any value not listed give the top-left corner. Integer halves round down: w 5
  // gives ox 2.
  switch (origin) {
    case 1: ox = w / 2, oy = h / 2; break;
    case 2: oy = h; break;
    case 3: ox = w; break;
    case 4: ox = w, oy = h; break;
    case 5: ox = w / 2; break;
    case 6: ox = w / 2, oy = h; break;
    default: break;
  }
  dx = static_cast<float>(ox);
  dy = static_cast<float>(oy);
}

// A change of origin keeps the picture where it is seen: the previous position moves by the offset difference
// at the previous zoom.
void CompensateOrigin(Game_PictureEntry& p, int32_t newOrigin) {
  float oldX, oldY, newX, newY;
  // Worked case: on a 64x32 cell, origin 0 changing to 1 gives offsets (0,0) and (32,16), so dx is
  // -32. At a previous zoom of 200 the move is -64, and xPrevious grows by 64.
  OriginOffset(p.originKind, p.width, p.height, oldX, oldY);
  OriginOffset(newOrigin, p.width, p.height, newX, newY);
  const float dx = oldX - newX, dy = oldY - newY;
  const float moveX = dx * static_cast<float>(p.zoomXPrevious) / 100.0f;
  const float moveY = dy * static_cast<float>(p.zoomYPrevious) / 100.0f;
  // trunc rounds the moved distance toward zero, so fractions of a pixel are dropped in both
  // directions.
  p.xPrevious -= std::trunc(moveX);
  p.yPrevious -= std::trunc(moveY);
}

// The new transition starts from what the picture shows now.
void ContinueFromShown(Game_PictureEntry& p, bool corners) {
  // What CatchUpToPresent does with the other values is its own concern; here a positive t also
  // brings the previous angle to its interpolated present value.
  const int32_t t = CatchUpToPresent(p, corners);
  if (t > 0) {
    p.anglePrevious = static_cast<int32_t>(std::trunc(InterpReal(p.angleTarget, p.anglePrevious, t, p.duration)));
  }
}

// Step 12 of every show: the new targets, each operand unless it asks to keep the value.
void SetTargets(Game_PictureEntry& p, int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX, int32_t zoomY,
                int32_t angle, int32_t origin, int32_t colour) {
  if (pattern != kUnchanged) p.pattern = pattern;
  if (opacity != kUnchanged) p.opacityTarget = opacity;
  // For the blend, 15 rather than kUnchanged keeps the current mode, because the blend comes from
  // the low four bits of the flags.
  if (blend != 15) p.blendMode = blend;
  if (zoomX != kUnchanged) p.zoomXTarget = zoomX;
  if (zoomY != kUnchanged) p.zoomYTarget = zoomY;
  if (angle != kUnchanged) p.angleTarget = angle;
  // The origin has no keep value: it is always taken from the operand.
  p.originKind = static_cast<int16_t>(origin);
  if (!ColourKept(colour)) UnpackColourOffsets(colour, p.colorRTarget, p.colorGTarget, p.colorBTarget);
}

// Run after SetTargets, so a new colour starts at its target instead of fading from the old one.
void CopyColourTargetsToPrevious(Game_PictureEntry& p, int32_t colour) {
  if (ColourKept(colour)) return;
  p.colorRPrevious = p.colorRTarget;
  p.colorGPrevious = p.colorGTarget;
  p.colorBPrevious = p.colorBTarget;
}

// A picture shown where nothing was: it fades in from transparent at its new place, zoom and angle.
void StartFromNothing(Game_PictureEntry& p, int32_t pattern, int32_t blend, const Point& position, int32_t angle,
                      int32_t colour) {
  // Every previous value is overwritten, so nothing of an earlier picture leaks into the new
  // fade-in. Only the opacity starts away from its target.
  p.previousPattern = pattern;
  p.opacityPrevious = 0;
  p.previousBlendMode = blend;
  p.xPrevious = position.x;
  p.yPrevious = position.y;
  p.zoomXPrevious = p.zoomXTarget;
  p.zoomYPrevious = p.zoomYTarget;
  p.anglePrevious = angle;
  CopyColourTargetsToPrevious(p, colour);
}

void ReportSplitBelowOne(const Game_PictureEntry& p, int32_t splitX, int32_t splitY) {
  ShowErrorMessage(FormatText(LocalizeText("[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"),
                              p.pictureNumber, splitX, splitY),
                   LocalizeText("ディレイを使用していた場合は↓と位置が変わることがあります"), TextServiceEventLocation());
}

// The split limits of an image picture: counts below 1 are raised, too many cells or sprites erase it.
bool PassesSplitLimits(Game_PictureEntry& p, int32_t& splitX, int32_t& splitY) {
  // Counts below 1 are reported only in test play, but they are raised to 1 in every run.
  if (splitX < 1 || splitY < 1) {
    if (TestPlay) ReportSplitBelowOne(p, splitX, splitY);
    splitX = std::max(splitX, 1);
    splitY = std::max(splitY, 1);
  }
  // The product is taken in 64 bits, so large operands cannot overflow before the comparison. For
  // example, 100x100 gives 10000 and is rejected, while 99x101 gives 9999 and passes.
  const int64_t cells = int64_t(splitX) * splitY;
  if (cells >= kMaxCellsPerPicture) {
    ShowErrorMessage(FormatText(LocalizeText("【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"),
                                p.pictureNumber, splitX, splitY),
                     LocalizeText("このピクチャは表示されません。分割数は1万個以内にしてください！"),
                     TextServiceEventLocation());
    p.isErased = 1;
    return false;
  }
  // The new cells are counted on top of the handles already in use. A picture that would reach
  // 32000 is erased instead of loaded.
  if (int64_t(GetGraphHandleCount()) + cells >= kMaxGraphHandles) {
    ShowErrorMessage(LocalizeText("総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                     TextServiceEventLocation(), "");
    p.isErased = 1;
    return false;
  }
  return true;
}

// The image source of Show and ShowExtended: a cut prefix, the screenshot or a file. False after a failed load.
bool LoadImageSource(Game_PictureEntry& p, int32_t splitX, int32_t splitY, std::string& name) {
  // The cut rectangle is always taken from the prefix. The name is replaced by the prefix's file
  // only when the prefix is closed; otherwise the full name is loaded.
  if (HasCutPrefix(name)) {
    const PictureCutPrefix cut = ReadCutPrefix(name);
    p.cutX = cut.cutX;
    p.cutWidth = cut.cutWidth;
    p.cutY = cut.cutY;
    p.cutHeight = cut.cutHeight;
    p.isCut = 1;
    if (cut.closed) name = cut.file;
  }
  if (name.rfind("<SCREENSHOT>", 0) == 0) {
    p.captureKind = 2;
    SystemState.screenCaptureRequested = 1;
    // A capture taken now reloads every picture already using this name, so they show the new
    // screenshot.
    if (SystemState.CaptureScreen(2) == 1) ReloadPicturesUsingFile(name);
    // A capture not taken yet still gives the picture its name; the reload after the next capture shows it.
    LoadPictureSourceCached(p, splitX, splitY, name);
  } else if (!LoadPictureSourceCached(p, splitX, splitY, name)) {
    // Only a failed file load erases the picture. The screenshot branch ignores its load result.
    p.isErased = 1;
    return false;
  }
  if (p.isCut) {
    // The cut is clamped to the loaded size. For example, on a 100-wide image, cutX 150 becomes
    // 99, and cutWidth becomes at most max(100-99, 1) = 1, which also becomes the picture's width.
    p.cutX = std::min(p.cutX, p.width - 1);
    p.cutY = std::min(p.cutY, p.height - 1);
    p.cutWidth = std::min(p.cutWidth, std::max(p.width - p.cutX, 1));
    p.cutHeight = std::min(p.cutHeight, std::max(p.height - p.cutY, 1));
    p.width = std::min(p.cutWidth, p.width);
    p.height = std::min(p.cutHeight, p.height);
  }
  return true;
}

void MarkHeldFileReleased(const Game_PictureEntry& p, bool withOwner) {
  if (p.heldFileName.empty()) return;
  // With an owner, the cache also records which picture number let the file go.
  PictureFileCache.releasedFiles[p.heldFileName] = 1;
  if (withOwner) PictureFileCache.releasedFileOwners[p.heldFileName] = p.pictureNumber;
}

void HoldFile(Game_PictureEntry& p, const std::string& name) {
  p.fileName = name;
  p.heldFileName = name;
  // Holding a name takes it off the released list, so a file shown again is not treated as
  // released.
  if (!name.empty()) PictureFileCache.releasedFiles.erase(name);
}

// The picture leaves four-corner form at the place it shows: the centre of its shown corners.
void LeaveFourCornerForm(Game_PictureEntry& p) {
  p.fourCornerMode = 0;
  double sumX = 0, sumY = 0;
  for (int k = 0; k < 4; ++k) {
    // While a transition runs, each corner is first brought to its present interpolated place,
    // truncated toward zero. Once the transition is over, the corners are at their targets.
    if (p.framesLeft > 0) {
      p.cornerXPrevious[k] = std::trunc(InterpReal(p.cornerXTarget[k], p.cornerXPrevious[k], p.framesLeft, p.duration));
      p.cornerYPrevious[k] = std::trunc(InterpReal(p.cornerYTarget[k], p.cornerYPrevious[k], p.framesLeft, p.duration));
    } else {
      p.cornerXPrevious[k] = p.cornerXTarget[k];
      p.cornerYPrevious[k] = p.cornerYTarget[k];
    }
    sumX += p.cornerXPrevious[k];
    sumY += p.cornerYPrevious[k];
  }
  // Both previous and target get the centre, so the picture stands still there instead of moving
  // from a stale position.
  p.xTarget = p.xPrevious = 0.25 * sumX;
  p.yTarget = p.yPrevious = 0.25 * sumY;
}

// A shape picture's keyword; false after the no-such-shape report.
bool ApplyShapeKeyword(Game_PictureEntry& p, const std::string& name) {
  const PictureShapeKeyword shape = ReadShapeKeyword(name);
  if (!shape.known) {
    // The report names the shape that was asked for. The texts are split where "??" would start a trigraph.
    ShowErrorMessage(std::string(LocalizeText("[ピクチャ表示]対応する図形モードがありません　＞　")) + name,
                     LocalizeText("選択例一覧=>[<SQUARE><LINE><TRI-?" "?>(?" "?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                     TextServiceEventLocation());
    p.isErased = 1;
    return false;
  }
  p.shapeKind = shape.shapeKind;
  if (shape.setsDirection) p.shapeDirection = shape.direction;
  // A bad triangle direction is reported, but the shape still counts as known and the show goes
  // on.
  if (shape.badTriangle) {
    ShowErrorMessage(LocalizeText("[ピクチャ表示] <TRI-??" "?>で入力可能な???は DOWN,LEFT,RIGHT,UP のみです"), name,
                     TextServiceEventLocation());
  }
  // Outline shapes set the fill-or-thickness value to 0. Show resets it to 1 before each show.
  if (shape.outline) p.shapeFillOrThickness = 0;
  return true;
}

}  // namespace

void Game_PictureEntry::Show(int32_t splitXOperand, int32_t splitYOperand, int32_t x, int32_t y,
                             int32_t patternOperand, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                             int32_t zoomY, int32_t angle, int32_t origin, int32_t colour, int32_t delay,
                             bool relative, int32_t kind, std::string name) {
  // The queued record keeps the raw operands, including relative as 1 or 0. Nothing else on the
  // entry changes until the delayed show runs.
  if (delay >= 1) {
    delayQueue.push_back({delay, kind, splitXOperand, splitYOperand, x, y, patternOperand, opacity, flags, frames,
                          zoomX, zoomY, angle, origin, colour, relative ? 1 : 0});
    delayQueueStrings.push_back(DelayStrings(*this, name));
    return;
  }
  // Kind 4 is a window picture. It skips the split limits and always loads with a 3x3 split.
  const bool window = kind == 4;
  isErased = graphicsMissing = isErasing = isTextPicture = 0;
  isWindowPicture = window ? 1 : 0;
  shapeFillOrThickness = 1;
  captureKind = -1;
  isCut = 0;
  ReleaseFilterCopy();
  nearestNeighbour = SystemState.nextPictureNearestNeighbour;

  int32_t sx = splitXOperand, sy = splitYOperand;
  // An image picture that fails the limits has already been erased by PassesSplitLimits.
  if (!window && !PassesSplitLimits(*this, sx, sy)) return;

  // The old flag is read before it is overwritten, because MapAdjusted needs both the old and the
  // new state.
  const bool wasFollowing = followsMap != 0;
  // The flags carry map following in 0x100, window edge tiling in 0x200, and the blend in the low
  // four bits.
  const bool followMap = (flags & 0x100) != 0;
  const Point position = MapAdjusted(x, y, followMap, wasFollowing, relative);
  followsMap = followMap ? 1 : 0;
  tileWindowEdges = (flags & 0x200) ? 1 : 0;
  const int32_t blend = flags & 15;

  // The old handle tells later steps whether something was shown before. Zero means nothing was,
  // and the picture fades in from nothing.
  previousGraphHandle = graphHandle;
  if (window) {
    // A window name starting with '<' is a shape keyword and loads no file.
    if (!name.empty() && name[0] == '<') {
      if (!ApplyShapeKeyword(*this, name)) return;
    } else if (!LoadPictureSourceCached(*this, 3, 3, name)) {
      isErased = 1;
      return;
    }
  } else if (!LoadImageSource(*this, sx, sy, name)) {
    return;
  }
  // The split counts are stored only after the source has loaded, so a failed show leaves the old
  // counts.
  splitX = sx;
  splitY = sy;
  // The first play call also tests whether the graph holds a movie. A movie is then sought to 0
  // and played again, so it starts from its beginning.
  if (PictureServicePlayMovie(graphHandle) != -1) {
    PictureServiceSeekMovie(graphHandle, 0);
    PictureServicePlayMovie(graphHandle);
  }
  // Only a change of file releases the old held file and drops four-corner form. Showing the same
  // file again keeps both.
  if (name != fileName) {
    MarkHeldFileReleased(*this, true);
    if (fourCornerMode) LeaveFourCornerForm(*this);
  }
  // Held in every case: a loaded save leaves the held name empty, and the same file shown again must be held so
  // that a later switch releases it.
  HoldFile(*this, name);

  ContinueFromShown(*this, fourCornerMode != 0);

  previousOriginKind = originKind;
  // Relative positions add to the previous position. The origin is compensated only when a graph
  // was shown before.
  if (!fourCornerMode) {
    xTarget = position.x + (relative ? xPrevious : 0);
    yTarget = position.y + (relative ? yPrevious : 0);
    if (previousGraphHandle != 0) CompensateOrigin(*this, origin);
  } else if (relative) {
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cornerXPrevious[k] + position.x;
      cornerYTarget[k] = cornerYPrevious[k] + position.y;
    }
  } else {
    // An absolute show moves the corners' truncated centre to the position. For example, corners x
    // 0, 100, 0, 100 give cx 50, and position x 200 adds 150 to each corner.
    const double cx = std::trunc((cornerXPrevious[0] + cornerXPrevious[1] + cornerXPrevious[2] + cornerXPrevious[3]) / 4);
    const double cy = std::trunc((cornerYPrevious[0] + cornerYPrevious[1] + cornerYPrevious[2] + cornerYPrevious[3]) / 4);
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cornerXPrevious[k] + (position.x - cx);
      cornerYTarget[k] = cornerYPrevious[k] + (position.y - cy);
    }
  }

  SetTargets(*this, patternOperand, opacity, blend, zoomX, zoomY, angle, origin, colour);
  // Run after SetTargets, because the fade-in copies the new zoom and colour targets into the
  // previous values.
  if (previousGraphHandle == 0) StartFromNothing(*this, patternOperand, blend, position, angle, colour);
  previousOriginKind = static_cast<int16_t>(origin);
  previousWidth = width;
  previousHeight = height;

  // Text and window pictures skip the pattern check. Returning here leaves framesLeft and duration
  // at their old values.
  if (!isTextPicture && !isWindowPicture && !PatternFits(*this)) return;
  drawOffsetX = drawOffsetY = 0;
  framesLeft = duration = frames;
}

void Game_PictureEntry::ShowExtended(int32_t splitXOperand, int32_t splitYOperand, const int32_t (&cornerX)[4],
                                     const int32_t (&cornerY)[4], int32_t patternOperand, int32_t opacity,
                                     int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle,
                                     int32_t origin, int32_t colour, int32_t delay, bool relative, int32_t kind,
                                     std::string name) {
  if (delay >= 1) {
    // The record holds the four corners as x,y pairs in place of Show's single x and y.
    delayQueue.push_back({delay, kind, splitXOperand, splitYOperand, cornerX[0], cornerY[0], cornerX[1], cornerY[1],
                          cornerX[2], cornerY[2], cornerX[3], cornerY[3], patternOperand, opacity, flags, frames,
                          zoomX, zoomY, angle, origin, colour, relative ? 1 : 0});
    delayQueueStrings.push_back(DelayStrings(*this, name));
    return;
  }
  isErased = graphicsMissing = isErasing = isTextPicture = isWindowPicture = 0;
  shapeKind = -1;
  captureKind = -1;
  isCut = 0;
  nearestNeighbour = SystemState.nextPictureNearestNeighbour;
  // Outside four-corner form the corner targets start from the drawn rectangle: top-left,
  // top-right, bottom-left, bottom-right.
  if (!fourCornerMode) {
    const double xs[4] = {drawnLeft, drawnRight, drawnLeft, drawnRight};
    const double ys[4] = {drawnTop, drawnTop, drawnBottom, drawnBottom};
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = xs[k];
      cornerYTarget[k] = ys[k];
    }
  }

  int32_t sx = splitXOperand, sy = splitYOperand;
  if (!PassesSplitLimits(*this, sx, sy)) return;

  const bool wasFollowing = followsMap != 0;
  const bool followMap = (flags & 0x100) != 0;
  Point corners[4];
  for (int k = 0; k < 4; ++k) corners[k] = MapAdjusted(cornerX[k], cornerY[k], followMap, wasFollowing, relative);
  followsMap = followMap ? 1 : 0;
  const int32_t blend = flags & 15;

  previousGraphHandle = graphHandle;
  // Unlike Show, the filter copy is released only after the split limits pass.
  ReleaseFilterCopy();
  if (!LoadImageSource(*this, sx, sy, name)) return;
  if (name != fileName) MarkHeldFileReleased(*this, true);
  HoldFile(*this, name);

  // Always run as four-corner, because the corners are about to become targets.
  ContinueFromShown(*this, true);

  previousOriginKind = originKind;
  for (int k = 0; k < 4; ++k) {
    cornerXTarget[k] = corners[k].x + (relative ? cornerXPrevious[k] : 0);
    cornerYTarget[k] = corners[k].y + (relative ? cornerYPrevious[k] : 0);
  }
  if (previousGraphHandle != 0) CompensateOrigin(*this, origin);

  SetTargets(*this, patternOperand, opacity, blend, zoomX, zoomY, angle, origin, colour);
  // From behaviour version 312 on, the corners alone shape the picture: angle and zoom targets are
  // reset.
  if (GameBehaviorVersion() >= 312) {
    angleTarget = 0;
    zoomXTarget = zoomYTarget = 100;
  }
  // A fresh picture takes the adjusted corners as both previous and target, even for a relative
  // show. The corners do not move; the picture only fades in.
  if (previousGraphHandle == 0) {
    for (int k = 0; k < 4; ++k) {
      cornerXPrevious[k] = cornerXTarget[k] = corners[k].x;
      cornerYPrevious[k] = cornerYTarget[k] = corners[k].y;
    }
    previousPattern = patternOperand;
    previousBlendMode = blend;
    opacityPrevious = 0;
    // The kept-angle value is not a real angle, so a fresh picture starts at 0 instead.
    anglePrevious = angle == kUnchanged ? 0 : angle;
    zoomXPrevious = zoomXTarget;
    zoomYPrevious = zoomYTarget;
    CopyColourTargetsToPrevious(*this, colour);
  }
  previousOriginKind = static_cast<int16_t>(origin);
  previousWidth = width;
  previousHeight = height;

  if (!PatternFits(*this)) return;
  // Four-corner form is switched on only after the pattern fits. A failed check leaves the entry's
  // old form in place.
  fourCornerMode = 1;
  drawOffsetX = drawOffsetY = 0;
  framesLeft = duration = frames;
}

void Game_PictureEntry::ShowString(int32_t x, int32_t y, int32_t patternOperand, int32_t opacity, int32_t flags,
                                   int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t origin,
                                   int32_t colour, int32_t delay, bool relative, std::string text) {
  if (delay >= 1) {
    // Kind 1 marks the queued record as a text show. It holds no split counts.
    delayQueue.push_back({delay, 1, x, y, patternOperand, opacity, flags, frames, zoomX, zoomY, angle, origin, colour,
                          relative ? 1 : 0});
    delayQueueStrings.push_back(DelayStrings(*this, text));
    return;
  }
  isErased = graphicsMissing = isErasing = isWindowPicture = 0;
  isTextPicture = 1;
  shapeKind = -1;
  shapeFillOrThickness = 1;
  ReleaseFilterCopy();
  captureKind = -1;
  isCut = 0;
  nearestNeighbour = SystemState.nextPictureNearestNeighbour;

  const bool wasFollowing = followsMap != 0;
  const bool followMap = (flags & 0x100) != 0;
  const Point position = MapAdjusted(x, y, followMap, wasFollowing, relative);
  followsMap = followMap ? 1 : 0;
  const int32_t blend = flags & 15;

  textSprite.showAll = 0;
  textSprite.sourceText = text;
  textSprite.laidOutText.clear();
  textSprite.nearestFilter = nearestNeighbour;

  // A text picture holds no file. The old file is marked released without recording an owner.
  MarkHeldFileReleased(*this, false);
  heldFileName.clear();
  fileName.clear();
  // With both handles zero, the text always fades in from nothing, whatever was shown before.
  previousGraphHandle = graphHandle = 0;

  ContinueFromShown(*this, false);
  previousOriginKind = originKind;
  xTarget = position.x + (relative ? xPrevious : 0);
  yTarget = position.y + (relative ? yPrevious : 0);

  SetTargets(*this, patternOperand, opacity, blend, zoomX, zoomY, angle, origin, colour);
  // The angle passed is the target after SetTargets, so a kept angle fades in at the old target
  // instead of at the kept-value number.
  StartFromNothing(*this, patternOperand, blend, position, angleTarget, colour);
  previousOriginKind = static_cast<int16_t>(origin);

  framesLeft = duration = frames;
  // After StartFromNothing, the previous position is the new, map-adjusted position, and the text
  // is placed there.
  textSprite.baseX = static_cast<float>(xPrevious);
  textSprite.baseY = static_cast<float>(yPrevious);
  textSprite.revealSpeed = PictureTextSpeed();
  int32_t measuredWidth = 0, measuredHeight = 0;
  textSprite.MeasureText(measuredWidth, measuredHeight);
  // The measured size becomes both the current and the previous size, so no size change is
  // animated.
  width = previousWidth = measuredWidth;
  height = previousHeight = measuredHeight;
  drawOffsetX = drawOffsetY = 0;
}
