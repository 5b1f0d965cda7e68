// Moves, the extended (four-corner) move, the erase and the property query of one picture.
#include "runtime/data/basic_info.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/map/map_state.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/saturate_int32.h"

#include <cmath>

namespace {

// An operand equal to this value leaves its property as it is.
constexpr int32_t kUnchanged = kPictureValueUnchanged;

// The string list of a delayed move or erase: one empty string and, in test play with the log window open, the
// watch line of the moment it was queued.
std::vector<std::string> DelayStrings(const Game_PictureEntry& picture, int32_t watchKind) {
  // The first string is always empty; the watch line, when added, comes second.
  std::vector<std::string> strings{std::string()};
  if (TestPlay && HostSeam().DebugLogOpen()) strings.push_back(picture.MakeWatchLine(watchKind));
  return strings;
}

// The running move brought to the present frame: its previous values become what it shows now, or its targets
// when it has ended. `corners` is the four-corner flavour.
void CatchUp(Game_PictureEntry& p, bool corners) {
  // The angle is caught up only when CatchUpToPresent returns t > 0. In four-corner form it is
  // interpolated in int64 and truncated toward zero, with the duration floored at 1: anglePrevious
  // 900 with target 0, t 3 and d 10 becomes 270. Otherwise InterpInt does the work.
  const int32_t t = CatchUpToPresent(p, corners), d = p.duration;
  if (t > 0 && corners) {
    p.anglePrevious = static_cast<int32_t>(std::trunc(double(p.anglePrevious - int64_t(p.angleTarget)) * t /
                                                      std::max(1, d))) + p.angleTarget;
  } else if (t > 0) {
    p.anglePrevious = InterpInt(p.angleTarget, p.anglePrevious, t, d);
  }
  // The previous origin takes the current one, so the next interpolation measures its previous
  // position from the same origin as its target.
  p.previousOriginKind = p.originKind;
}

// The move's pattern, opacity, blend, zoom, angle and colour targets; unset operands keep their property, and one
// unset zoom keeps both.
void SetMoveTargets(Game_PictureEntry& p, int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX,
                    int32_t zoomY, int32_t angle, int32_t colour) {
  if (pattern != kUnchanged) p.pattern = pattern;
  if (opacity != kUnchanged) p.opacityTarget = opacity;
  // Blend uses 15, not kUnchanged, as its keep value.
  if (blend != 15) p.blendMode = blend;
  // Zoom changes only when both operands are set, so zoomX 150 with zoomY unset leaves both zooms
  // as they were.
  if (zoomX != kUnchanged && zoomY != kUnchanged) {
    p.zoomXTarget = zoomX;
    p.zoomYTarget = zoomY;
  }
  if (angle != kUnchanged) p.angleTarget = angle;
  if (!ColourKept(colour)) UnpackColourOffsets(colour, p.colorRTarget, p.colorGTarget, p.colorBTarget);
}

// A picture entering four-corner form takes the rectangle it shows now as its corners.
void RectangleToCorners(Game_PictureEntry& p) {
  // Right and bottom gain half a pixel before truncation only when ScreenScale is 1.
  const double half = ScreenScale == 1 ? 0.5 : 0.0;
  double left, top, right, bottom;
  // framesLeft -1 takes the target rectangle. Example: width 100, zoomXTarget 150, xTarget 200 and
  // origin fraction 0.5 give w 150 and x 125, so left is 125 and right is trunc(150 + 0.5 + 125) =
  // 275 at ScreenScale 1.
  if (p.framesLeft == -1) {
    const double w = p.width * p.zoomXTarget / 100, h = p.height * p.zoomYTarget / 100;
    const double x = p.xTarget - OriginFractionX(p.originKind) * w;
    const double y = p.yTarget - OriginFractionY(p.originKind) * h;
    left = std::trunc(x);
    top = std::trunc(y);
    right = std::trunc(w + half + x);
    bottom = std::trunc(h + half + y);
  } else {
    const double targetLeft = p.xTarget - OriginFractionX(p.originKind) * p.width * p.zoomXTarget / 100;
    const double previousLeft =
        p.xPrevious - OriginFractionX(p.previousOriginKind) * p.previousWidth * p.zoomXPrevious / 100;
    const double targetTop = p.yTarget - OriginFractionY(p.originKind) * p.height * p.zoomYTarget / 100;
    const double previousTop =
        p.yPrevious - OriginFractionY(p.previousOriginKind) * p.previousHeight * p.zoomYPrevious / 100;
    // Left and top are interpolated between the previous and target edges, each found from its own
    // origin, size and zoom.
    const double x = InterpReal(targetLeft, previousLeft, p.framesLeft, p.duration);
    const double y = InterpReal(targetTop, previousTop, p.framesLeft, p.duration);
    const float zoomX = static_cast<float>(InterpReal(p.zoomXTarget, p.zoomXPrevious, p.framesLeft, p.duration));
    const float zoomY = static_cast<float>(InterpReal(p.zoomYTarget, p.zoomYPrevious, p.framesLeft, p.duration));
    left = std::trunc(x);
    top = std::trunc(y);
    // The interpolated right and bottom edges use the current width and height with the
    // interpolated zoom.
    right = std::trunc(x + p.width * zoomX / 100 + half);
    bottom = std::trunc(y + p.height * zoomY / 100 + half);
  }
  p.drawnLeft = left;
  p.drawnRight = right;
  p.drawnTop = top;
  p.drawnBottom = bottom;
  // Corner order is top-left, top-right, bottom-left, bottom-right.
  const double xs[4] = {left, right, left, right};
  const double ys[4] = {top, top, bottom, bottom};
  for (int k = 0; k < 4; ++k) {
    // The corners stand still until the move starts: a running move continues from them, not from old corners.
    p.cornerXTarget[k] = p.cornerXPrevious[k] = xs[k];
    p.cornerYTarget[k] = p.cornerYPrevious[k] = ys[k];
  }
}

struct Vertex {
  double x = 0, y = 0;
};

// The mouse is inside a polygon when the angles its vertices span around it add up to a full turn. A vertex under
// the mouse (a length that truncates to 0) fails the polygon.
bool PolygonContains(const Vertex* vertices, int count, double mouseX, double mouseY) {
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const Vertex& a = vertices[i];
    const Vertex& b = vertices[(i + 1) % count];
    const double ax = a.x - mouseX, ay = a.y - mouseY, bx = b.x - mouseX, by = b.y - mouseY;
    // The cosine's divisor is the product of truncated lengths. The clamp keeps acos defined when
    // truncation pushes the ratio past 1.
    const double lengths = std::trunc(std::sqrt(ax * ax + ay * ay)) * std::trunc(std::sqrt(bx * bx + by * by));
    if (lengths == 0) return false;
    sum += std::acos(std::clamp((ax * bx + ay * by) / lengths, -1.0, 1.0));
  }
  // For a point outside a convex polygon the unsigned angles sum to less than a full turn, and the
  // sum must pass this fixed bound to count as inside.
  return sum > 6.233185307;
}

// Only a map-following picture gets a scroll term, using integer division by 4: scrollX 10 gives 2
// and -10 gives -2.
int32_t ScrollTermX(const Game_PictureEntry& p) { return p.followsMap ? MapState.scrollX / 4 : 0; }
int32_t ScrollTermY(const Game_PictureEntry& p) { return p.followsMap ? MapState.scrollY / 4 : 0; }

int32_t MovieLength(const Game_PictureEntry& p) {
  // The frame time is floored at 1, and the product is taken in int64 and saturated, so it cannot
  // overflow. 300 frames at 33 give 9900 / 1000 = 9.
  const int64_t frames = PictureServiceMovieFrameCount(p.graphHandle);
  const int64_t frameTime = std::max(1, PictureServiceMovieFrameTime(p.graphHandle));
  return SaturateToInt32(frames * frameTime / 1000);
}

}  // namespace

void Game_PictureEntry::StartMove(int32_t x, int32_t y, int32_t patternOperand, int32_t opacity, int32_t blend,
                                  int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour,
                                  int32_t delay, int32_t relative) {
  // A delay of 1 or more queues the call under tag 2 with its operands and changes nothing now.
  // delayQueue and delayQueueStrings always grow together.
  if (delay >= 1) {
    delayQueue.push_back(
        {delay, 2, x, y, patternOperand, opacity, blend, frames, zoomX, zoomY, angle, colour, relative ? 1 : 0});
    delayQueueStrings.push_back(DelayStrings(*this, 1));
    return;
  }
  // Catching up first makes the previous values show the present state, so relative targets below
  // start from where the picture is now.
  CatchUp(*this, fourCornerMode != 0);
  if (!fourCornerMode) {
    // A relative move adds to the previous position: xPrevious 100 with x 20 aims at 120.
    xTarget = x + (relative ? xPrevious : 0);
    yTarget = y + (relative ? yPrevious : 0);
  } else if (relative) {
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cornerXPrevious[k] + x;
      cornerYTarget[k] = cornerYPrevious[k] + y;
    }
  } else {
    // The corners move as a block so that their centre lands on (x, y).
    const double dx = x - std::trunc((cornerXPrevious[0] + cornerXPrevious[1] + cornerXPrevious[2] +
                                      cornerXPrevious[3]) * 0.25);
    const double dy = y - std::trunc((cornerYPrevious[0] + cornerYPrevious[1] + cornerYPrevious[2] +
                                      cornerYPrevious[3]) * 0.25);
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cornerXPrevious[k] + dx;
      cornerYTarget[k] = cornerYPrevious[k] + dy;
    }
  }
  SetMoveTargets(*this, patternOperand, opacity, blend, zoomX, zoomY, angle, colour);
  // Text pictures are measured again before the fit check.
  if (isTextPicture) textSprite.MeasureText(width, height);
  // When PatternFits refuses a non-window picture, the new targets stay set but framesLeft and
  // duration keep their old values.
  if (!isWindowPicture && !PatternFits(*this)) return;
  framesLeft = duration = frames;
}

void Game_PictureEntry::StartMoveExtended(const int32_t (&cornerX)[4], const int32_t (&cornerY)[4],
                                          int32_t patternOperand, int32_t opacity, int32_t blend, int32_t frames,
                                          int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour,
                                          int32_t delay, int32_t relative) {
  if (delay >= 1) {
    // Queued under tag 6 with all eight corner values before the other operands.
    delayQueue.push_back({delay, 6, cornerX[0], cornerY[0], cornerX[1], cornerY[1], cornerX[2], cornerY[2],
                          cornerX[3], cornerY[3], patternOperand, opacity, blend, frames, zoomX, zoomY, angle,
                          colour, relative ? 1 : 0});
    delayQueueStrings.push_back(DelayStrings(*this, 1));
    return;
  }
  // Text and window pictures take no corners: the call becomes a plain undelayed move to the first
  // corner.
  if (isTextPicture || isWindowPicture) {
    StartMove(cornerX[0], cornerY[0], patternOperand, opacity, blend, frames, zoomX, zoomY, angle, colour, 0,
              relative);
    return;
  }
  // A picture not yet in four-corner form first takes its shown rectangle as corners, so the
  // catch-up and relative corners start from it.
  if (!fourCornerMode) RectangleToCorners(*this);
  CatchUp(*this, true);
  for (int k = 0; k < 4; ++k) {
    cornerXTarget[k] = cornerX[k] + (relative ? cornerXPrevious[k] : 0);
    cornerYTarget[k] = cornerY[k] + (relative ? cornerYPrevious[k] : 0);
  }
  SetMoveTargets(*this, patternOperand, opacity, blend, zoomX, zoomY, angle, colour);
  // fourCornerMode is set only after PatternFits passes, so a refused call leaves the picture out
  // of four-corner form even though its corners were filled.
  if (!PatternFits(*this)) return;
  framesLeft = duration = frames;
  fourCornerMode = 1;
}

void Game_PictureEntry::Erase(int32_t frames, int32_t delay, int32_t colour) {
  if (delay >= 1) {
    // Queued under tag 3 with just the frame count and colour.
    delayQueue.push_back({delay, 3, frames, colour});
    delayQueueStrings.push_back(DelayStrings(*this, 2));
    return;
  }
  // An erase that is already running ignores any further erase.
  if (isErasing) return;
  framesLeft = duration = frames;
  // The colour fade starts from the current targets; an unset colour operand keeps them as the end
  // colour too.
  colorRPrevious = colorRTarget;
  colorGPrevious = colorGTarget;
  colorBPrevious = colorBTarget;
  if (!ColourKept(colour)) UnpackColourOffsets(colour, colorRTarget, colorGTarget, colorBTarget);
  isErasing = 1;
  // A frame count of 0 or less erases at once: the filter copy is released, both handles become 0
  // and isErased is set.
  if (frames <= 0) {
    // No file release here: pictures copied from this one still show its cached graphs.
    ReleaseFilterCopy();
    isErased = 1;
    graphHandle = 0;
    previousGraphHandle = 0;
  }
}

bool Game_PictureEntry::IsUnderPoint(double mouseX, double mouseY) const {
  // Progress is clamped before interpolation, with framesLeft at least 0 and duration at least 1.
  const int32_t fl = std::max(0, framesLeft), d = std::max(1, duration);
  const int32_t extraAngle = InterpInt(effect13Target, effect13Previous, effect13FramesLeft, effect13Duration);
  const double theta =
      (int64_t(InterpInt(angleTarget, anglePrevious, fl, d)) + extraAngle) * kTenthDegreeToRadian;
  // From behaviour version 230 on, a non-window picture that is four-cornered or rotated is tested
  // against its drawn shape. All other cases fall back to the boxes below.
  if (GameBehaviorVersion() >= 230 && !isWindowPicture && (fourCornerMode || theta != 0)) {
    if (fourCornerMode) {
      // The drawn corners are stored X as top-left, bottom-left, top-right, bottom-right and Y as top-left,
      // top-right, bottom-left, bottom-right.
      const Vertex p0{drawnCornerX[0], drawnCornerY[0]}, p1{drawnCornerX[2], drawnCornerY[1]},
          p2{drawnCornerX[3], drawnCornerY[3]}, p3{drawnCornerX[1], drawnCornerY[2]};
      // Four triangles cover the quadrilateral along both diagonals, so the point is inside when
      // any one of them holds it.
      const Vertex triangles[4][3] = {{p0, p2, p3}, {p0, p1, p2}, {p1, p2, p3}, {p3, p0, p1}};
      for (const auto& triangle : triangles) {
        if (PolygonContains(triangle, 3, mouseX, mouseY)) return true;
      }
      return false;
    }
    // The drawn rectangle is turned by theta about its truncated centre before the polygon test.
    const double cx = std::trunc((drawnLeft + drawnRight) * 0.5), cy = std::trunc((drawnTop + drawnBottom) * 0.5);
    const double c = std::cos(theta), s = std::sin(theta);
    const double xs[4] = {drawnLeft, drawnRight, drawnRight, drawnLeft};
    const double ys[4] = {drawnTop, drawnTop, drawnBottom, drawnBottom};
    Vertex quad[4];
    for (int k = 0; k < 4; ++k) {
      const double dx = xs[k] - cx, dy = ys[k] - cy;
      quad[k] = {cx + dx * c - dy * s, cy + dx * s + dy * c};
    }
    return PolygonContains(quad, 4, mouseX, mouseY);
  }
  // The fallback for four-corner pictures is the box around the truncated drawn corners, with
  // rotation ignored.
  if (fourCornerMode) {
    double minX = 999999, minY = 999999, maxX = -999999, maxY = -999999;
    for (int k = 0; k < 4; ++k) {
      minX = std::min(minX, std::trunc(drawnCornerX[k]));
      maxX = std::max(maxX, std::trunc(drawnCornerX[k]));
      minY = std::min(minY, std::trunc(drawnCornerY[k]));
      maxY = std::max(maxY, std::trunc(drawnCornerY[k]));
    }
    return minX <= mouseX && mouseX <= maxX && minY <= mouseY && mouseY <= maxY;
  }
  // Taking min and max lets the test hold even when the right edge lies left of the left edge.
  const bool insideX = std::min(drawnLeft, drawnRight) <= mouseX && mouseX <= std::max(drawnLeft, drawnRight);
  const bool insideY = std::min(drawnTop, drawnBottom) <= mouseY && mouseY <= std::max(drawnTop, drawnBottom);
  return insideX && insideY;
}

int32_t Game_PictureEntry::GetInfo(int32_t kind) {
  const int32_t fl = std::max(0, framesLeft), d = std::max(1, duration);
  auto cornerX = [&](int k) { return InterpReal(cornerXTarget[k], cornerXPrevious[k], fl, d); };
  auto cornerY = [&](int k) { return InterpReal(cornerYTarget[k], cornerYPrevious[k], fl, d); };
  auto zoomX = [&] { return InterpReal(zoomXTarget, zoomXPrevious, fl, d); };
  auto zoomY = [&] { return InterpReal(zoomYTarget, zoomYPrevious, fl, d); };
  switch (kind) {
    case 0:
    case 1: {
      const bool isX = kind == 0;
      const int32_t scroll = isX ? ScrollTermX(*this) : ScrollTermY(*this);
      const int32_t offset = isX ? drawOffsetX : drawOffsetY;
      if (fourCornerMode) {
        double s = 0;
        // Each addition is truncated as it goes, then the total is divided by 4 and truncated.
        // Corners 10.6, 20.6, 30.6, 40.6 give running sums 10, 30, 60, 100 and a result of 25.
        for (int k = 0; k < 4; ++k) s = std::trunc((isX ? cornerX(k) : cornerY(k)) + s);
        return TruncToInt(std::trunc(s / 4) + offset - scroll);
      }
      const double v = isX ? InterpReal(xTarget, xPrevious, fl, d) : InterpReal(yTarget, yPrevious, fl, d);
      return TruncToInt(v - scroll + offset);
    }
    // A window reports its split size scaled by the target zoom, so 200 at 150 gives 300. Other
    // pictures report their width unscaled.
    case 2: return isWindowPicture ? TruncToInt(splitX * zoomXTarget / 100) : width;
    case 3: return isWindowPicture ? TruncToInt(splitY * zoomYTarget / 100) : height;
    case 4: return pattern;
    case 5: return InterpInt(opacityTarget, opacityPrevious, fl, d);
    case 6: return InterpInt(angleTarget, anglePrevious, fl, d);
    // Reports the X zoom unless it is exactly 100, and then the Y zoom, so a picture stretched
    // only vertically still shows its stretch.
    case 7: return zoomX() == 100.0 ? TruncToInt(zoomY()) : TruncToInt(zoomX());
    case 8:
      if (isErased) return 0;
      // Draw(0) runs before the test, which reads the drawn rectangle and corners.
      Draw(0);
      return IsUnderPoint(InputState.mouseX, InputState.mouseY) ? 1 : 0;
    // Reports 0 once the picture is erased or its erase has run out of frames.
    case 9: return isErased || (isErasing && framesLeft <= 0) ? 0 : 1;
    case 10: {
      if (!isTextPicture) return -1;
      const Game_TextSprite& s = textSprite;
      // Counts the converted text when there is one, else the source text.
      const double characters = double(s.text.empty() ? s.sourceText.size() : s.text.size());
      // The text counts as finished one frame's reveal step early.
      const double reached = std::trunc(s.revealCount) + s.markerAllowance - FrameTimeUnit * s.revealSpeed / 30 + 1;
      return reached >= characters ? 1 : 0;
    }
    case 11: return TruncToInt(zoomX());
    case 12: return TruncToInt(zoomY());
    case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20: {
      if (!fourCornerMode) return -1;
      // Kinds 13 to 20 alternate X and Y for corners 0 to 3: 13 and 14 are corner 0, and 19 and 20
      // are corner 3.
      const int k = (kind - 13) / 2;
      if ((kind - 13) % 2 == 0) return TruncToInt(cornerX(k) - ScrollTermX(*this));
      return TruncToInt(cornerY(k) - ScrollTermY(*this));
    }
    case 21: {
      const int32_t position = PictureServiceMovieTime(graphHandle);
      const int32_t length = MovieLength(*this);
      // A stopped movie within 24 ms of its end reads as finished.
      if (movieState == 0 && length > 0 && int64_t(length) - position <= 24) return length;
      return position;
    }
    case 22: return MovieLength(*this);
    // Any other kind, negative ones included, reports -1.
    default: return -1;
  }
}
