// Drawing one picture: its move, running effects and the screen settings turned into screen coordinates, a blend
// mode, an opacity and a draw brightness, then one normal pass and, for a positive colour, an additive one.
#include "runtime/data/basic_info.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/picture_table/picture_draw_calls.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/saturate_int32.h"

#include "library/image/color_code.h"

#include <cmath>
#include <cstdlib>

namespace {

// Positions are moved up by 10000 around the conversion so that results above -10000 round down, not toward 0.
// The drawing floors through truncation 10000 above: the floor for values above -10000. The offset is taken back
// before the value is brought into the int32 range, so that a position far outside it cannot wrap round.
int32_t Floored(double v) { return TruncToInt(std::trunc(v + 10000) - 10000); }

// An edge moved by the map loop or an effect stays at the end of the int32 range rather than wrapping round.
void MoveBy(int32_t& edge, int64_t by) { edge = SaturateToInt32(int64_t{edge} + by); }

int LibraryBlendMode(int32_t blendMode) {
  switch (blendMode) {
    case 1: return 2;   // additive
    case 2: return 3;   // subtractive
    case 3: return 11;  // destination multiplied by the source colour
    case 4: return 10;  // inverted source colour
    default: return 1;  // alpha blending
  }
}

struct Rgb {
  int32_t r = 0, g = 0, b = 0;
  int32_t& operator[](int i) { return i == 0 ? r : i == 1 ? g : b; }
  // A save's effect values may make each offset as large as an int32: the sum is held in its range.
  void Add(int i, double offset) { (*this)[i] = SaturateToInt32(int64_t{(*this)[i]} + TruncToInt(offset)); }
};

int32_t Channel(int32_t packed, int i) { return (packed >> (16 - 8 * i)) & 0xFF; }

// The colour offsets of the flash, flash in and out, colour tone and blink effects.
Rgb EffectColour(const Game_PictureEntry& p) {
  Rgb add;
  for (int i = 0; i < 3; ++i) {
    if (p.effect0FramesLeft >= 1) {
      add.Add(i, (Channel(p.effect0Color, i) - 100) * 2.55 * 2 * p.effect0FramesLeft / std::max(1, p.effect0Duration));
    }
    if (p.effect17FramesLeft > 0) {
      // A length of 1 has no half to rise and fall over: no colour.
      const int32_t h = p.effect17Duration / 2;
      if (h > 0) {
        add.Add(i, (Channel(p.effect17Color, i) - 100) * 2.55 * (h - std::abs(p.effect17FramesLeft - h)) / h);
      }
    }
    // A save may hold more frames left than the tone's length: the tone then runs on past its start, as far as
    // 255 x the int32 range, which 64 bits hold and 32 do not (narrowed, it wrapped round to the other sign).
    const int32_t target = Channel(p.effect1ColorTarget, i);
    const int64_t tone = p.effect1FramesLeft < 1
                             ? target
                             : target + (int64_t{Channel(p.effect1ColorPrevious, i)} - target) * p.effect1FramesLeft /
                                            std::max(1, p.effect1Duration);
    add.Add(i, (tone - 100) * 2.55 * 2);
    if (p.effect5Duration > 0) {
      const double d = p.effect5Duration, n = p.effect5Counter;
      const double weight = p.effect5Reverse == 0 ? std::abs(n - d) / d : (d - n) / d;
      add.Add(i, (Channel(p.effect5Color, i) - 100) * 2.55 * 2 * weight);
    }
  }
  return add;
}

// k x a / q of the zoom pulse, in integers truncated toward zero; a product beyond 64 bits (only a damaged save
// holds one) is taken in floating point instead of overflowing.
double PulseStep(int64_t k, int32_t a, int64_t q) {
  int64_t product = 0;
  if (!__builtin_mul_overflow(k, int64_t{a}, &product)) return double(product / q);
  return std::trunc(double(k) * a / double(q));
}

int32_t ShakeAxis(int32_t amplitude, int32_t period, int32_t counter) {
  const int64_t p = std::max(1, period), c = counter, a = amplitude;
  return static_cast<int32_t>(c < p ? c * a / p : a - a * (c - p) / p);
}

enum class PictureForm { Image, Rotated, Corners, Text, Window };

// Everything one frame of the picture is drawn from.
struct Frame {
  PictureForm form = PictureForm::Image;
  int32_t m = 1;
  // Edges (image, window, shape; the unrotated rectangle of a rotated image), centre of a rotated image.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t storedLeft = 0, storedTop = 0, storedRight = 0, storedBottom = 0;
  int32_t centreX = 0, centreY = 0;
  int32_t cornerX[4] = {}, cornerY[4] = {};  // top-left, top-right, bottom-left, bottom-right
  double textX = 0, textY = 0;              // window pixels
  double zoomX = 100, zoomY = 100;          // real interps, effects included
  double zoomXTarget = 100, zoomXPrevious = 100, zoomYTarget = 100, zoomYPrevious = 100;
  int32_t angle = 0;  // tenths of a degree
  int32_t scale = 100;  // effect 4 percent
  int32_t cell = 0;
  int32_t blendParam = 0;
};

class PictureDrawer {
 public:
  explicit PictureDrawer(Game_PictureEntry& p) : p_(p) {}
  void Run(bool draw);

 private:
  void ComputeGeometry();
  void FollowMap();
  void ApplyEffectGeometry();
  void Store();
  bool Visible();
  void SetBrightness(const int32_t (&factor)[3]);
  void DrawPass();
  void DrawImage();
  void DrawWindowSkin();
  void DrawShape();
  void ShiftX(int32_t dx);
  void ShiftY(int32_t dy);

  Game_PictureEntry& p_;
  Frame f_;
  int32_t L_ = 0, D_ = 1;
  double xT_ = 0, xP_ = 0, yT_ = 0, yP_ = 0;
  double cxT_[4] = {}, cxP_[4] = {}, cyT_[4] = {}, cyP_[4] = {};
  int32_t angleT_ = 0, angleP_ = 0, opacityT_ = 0, opacityP_ = 0;
  Rgb effectColour_;
  int32_t dx_ = 0, dy_ = 0, scaleCX_ = 0, scaleCY_ = 0;
};

void PictureDrawer::ShiftX(int32_t dx) {
  for (int32_t* x : {&f_.left, &f_.right, &f_.centreX, &f_.storedLeft, &f_.storedRight}) MoveBy(*x, dx);
  for (int32_t& x : f_.cornerX) MoveBy(x, dx);
}

void PictureDrawer::ShiftY(int32_t dy) {
  for (int32_t* y : {&f_.top, &f_.bottom, &f_.centreY, &f_.storedTop, &f_.storedBottom}) MoveBy(*y, dy);
  for (int32_t& y : f_.cornerY) MoveBy(y, dy);
}

void PictureDrawer::ComputeGeometry() {
  Game_PictureEntry& p = p_;
  const bool window = p.isWindowPicture != 0;
  const double zx = f_.zoomX, zy = f_.zoomY;
  const double a = f_.angle * kTenthDegreeToRadian;
  const double widthT = window ? p.splitX : p.width, widthP = window ? p.splitX : p.previousWidth;
  const double heightT = window ? p.splitY : p.height, heightP = window ? p.splitY : p.previousHeight;

  // The rectangle from the anchored position at both ends of the move.
  const double leftT = xT_ - OriginFractionX(p.originKind) * widthT * f_.zoomXTarget / 100;
  const double leftP = xP_ - OriginFractionX(p.previousOriginKind) * widthP * f_.zoomXPrevious / 100;
  const double topT = yT_ - OriginFractionY(p.originKind) * heightT * f_.zoomYTarget / 100;
  const double topP = yP_ - OriginFractionY(p.previousOriginKind) * heightP * f_.zoomYPrevious / 100;
  const double left = InterpReal(leftT, leftP, L_, D_), top = InterpReal(topT, topP, L_, D_);
  f_.left = Floored(left);
  f_.right = Floored(left + widthT * zx / 100);
  f_.top = Floored(top);
  // The bottom is summed in single precision, as the drawing has it; a sum beyond the int32 range is clamped.
  const float bottom = static_cast<float>(top + 10000) + static_cast<float>(heightT * zy / 100);
  f_.bottom = TruncToInt(double(std::trunc(bottom)) - 10000);
  if (window && p.shapeKind == -1) {
    if (f_.left > f_.right) std::swap(f_.left, f_.right);
    if (f_.top > f_.bottom) std::swap(f_.top, f_.bottom);
  }

  switch (f_.form) {
    case PictureForm::Rotated: {
      const double centreT = xT_ + (0.5 - OriginFractionX(p.originKind)) * widthT * f_.zoomXTarget / 100;
      const double centreP = xP_ + (0.5 - OriginFractionX(p.previousOriginKind)) * widthP * f_.zoomXPrevious / 100;
      const double middleT = yT_ + (0.5 - OriginFractionY(p.originKind)) * heightT * f_.zoomYTarget / 100;
      const double middleP = yP_ + (0.5 - OriginFractionY(p.previousOriginKind)) * heightP * f_.zoomYPrevious / 100;
      f_.centreX = Floored(InterpReal(centreT, centreP, L_, D_));
      f_.centreY = Floored(InterpReal(middleT, middleP, L_, D_));
      break;
    }
    case PictureForm::Corners: {
      int64_t sumX = 0, sumY = 0;
      int32_t xs[4], ys[4];
      for (int k = 0; k < 4; ++k) {
        xs[k] = InterpInt(TruncToInt(cxT_[k]), TruncToInt(cxP_[k]), L_, D_);
        ys[k] = InterpInt(TruncToInt(cyT_[k]), TruncToInt(cyP_[k]), L_, D_);
        sumX += xs[k];
        sumY += ys[k];
      }
      const double cx = double(sumX / 4), cy = double(sumY / 4);
      const double c = std::cos(a), s = std::sin(a);
      for (int k = 0; k < 4; ++k) {
        const double dx = xs[k] - cx, dy = ys[k] - cy;
        const int32_t rx = TruncToInt(cx + c * dx - s * dy), ry = TruncToInt(cy + s * dx + c * dy);
        f_.cornerX[k] = TruncToInt(cx + (rx - cx) * zx / 100);
        f_.cornerY[k] = TruncToInt(cy + (ry - cy) * zy / 100);
      }
      break;
    }
    case PictureForm::Text: {
      // The text turns about its anchor, which stays on the picture's position.
      const double c = std::cos(a), s = std::sin(a);
      auto origin = [&](double x, double y, int16_t kind, double w, double h, double zoomX, double zoomY,
                        double& ox, double& oy) {
        const double dx = -OriginFractionX(kind) * w * zoomX / 100, dy = -OriginFractionY(kind) * h * zoomY / 100;
        ox = x + c * dx - s * dy;
        oy = y + s * dx + c * dy;
      };
      double oxT, oyT, oxP, oyP;
      origin(xT_, yT_, p.originKind, p.width, p.height, f_.zoomXTarget, f_.zoomYTarget, oxT, oyT);
      origin(xP_, yP_, p.previousOriginKind, p.previousWidth, p.previousHeight, f_.zoomXPrevious, f_.zoomYPrevious,
             oxP, oyP);
      f_.textX = InterpReal(oxT, oxP, L_, D_) * f_.m;
      f_.textY = InterpReal(oyT, oyP, L_, D_) * f_.m;
      break;
    }
    default:
      break;
  }
  f_.storedLeft = f_.left, f_.storedRight = f_.right, f_.storedTop = f_.top, f_.storedBottom = f_.bottom;
}

void PictureDrawer::FollowMap() {
  Game_PictureEntry& p = p_;
  p.drawOffsetX = p.drawOffsetY = 0;
  const int32_t scrollX = MapState.scrollX / 4, scrollY = MapState.scrollY / 4;
  ShiftX(-scrollX);
  ShiftY(-scrollY);
  f_.textX -= double(int64_t(MapState.scrollX) * f_.m / 4);
  f_.textY -= double(int64_t(MapState.scrollY) * f_.m / 4);
  const bool loops[2] = {MapState.loopHorizontal, MapState.loopVertical};
  const int64_t lengths[2] = {int64_t(MapState.GetWidth()) * TileSize, int64_t(MapState.GetHeight()) * TileSize};
  const int64_t screens[2] = {ScreenWidth, ScreenHeight};
  for (int round = 0; round < 2; ++round) {
    for (int axis = 0; axis < 2; ++axis) {
      if (!loops[axis] || lengths[axis] <= 0) continue;
      const int64_t ml = lengths[axis], screen = screens[axis];
      const double bound = screen - ml > 0 ? double(-(screen - ml) / 2) : 0.0;
      double reference;
      const bool x = axis == 0;
      if (f_.form == PictureForm::Corners) {
        const int32_t* cs = x ? f_.cornerX : f_.cornerY;
        reference = (double(cs[0]) + cs[1] + cs[2] + cs[3]) / 4;
      } else if (f_.form == PictureForm::Text) {
        reference = x ? f_.textX : f_.textY;
      } else {
        reference = x ? f_.left : f_.top;
      }
      int64_t shift = 0;
      if (reference < bound) shift = ml;
      else if (reference > double(screen)) shift = -ml;
      if (shift == 0) continue;
      const auto s = static_cast<int32_t>(shift);
      if (x) {
        ShiftX(s);
        f_.textX += double(shift * f_.m);
        p.drawOffsetX += s;
      } else {
        ShiftY(s);
        f_.textY += double(shift * f_.m);
        p.drawOffsetY += s;
      }
    }
  }
}

void PictureDrawer::ApplyEffectGeometry() {
  const int64_t s = f_.scale;
  auto scaled = [&](int32_t v, int32_t c, int32_t d) {
    return TruncToInt(double(v) + double((int64_t(v) - c) * (s - 100) / 100) + d);
  };
  f_.left = scaled(f_.left, scaleCX_, dx_), f_.right = scaled(f_.right, scaleCX_, dx_);
  f_.top = scaled(f_.top, scaleCY_, dy_), f_.bottom = scaled(f_.bottom, scaleCY_, dy_);
  f_.centreX = scaled(f_.centreX, scaleCX_, dx_), f_.centreY = scaled(f_.centreY, scaleCY_, dy_);
  for (int k = 0; k < 4; ++k) {
    f_.cornerX[k] = scaled(f_.cornerX[k], scaleCX_, dx_);
    f_.cornerY[k] = scaled(f_.cornerY[k], scaleCY_, dy_);
  }
  const double m = f_.m;
  f_.textX = f_.textX + (f_.textX - m * scaleCX_) * double(s - 100) / 100 + m * dx_;
  f_.textY = f_.textY + (f_.textY - m * scaleCY_) * double(s - 100) / 100 + m * dy_;
  if (f_.form == PictureForm::Rotated || f_.form == PictureForm::Text) {
    // The stored rectangle of a turned picture only moves with the effects.
    for (int32_t* x : {&f_.storedLeft, &f_.storedRight}) MoveBy(*x, dx_);
    for (int32_t* y : {&f_.storedTop, &f_.storedBottom}) MoveBy(*y, dy_);
  } else {
    f_.storedLeft = f_.left, f_.storedRight = f_.right, f_.storedTop = f_.top, f_.storedBottom = f_.bottom;
  }
}

void PictureDrawer::Store() {
  Game_PictureEntry& p = p_;
  p.drawnLeft = f_.storedLeft;
  p.drawnRight = f_.storedRight;
  p.drawnTop = f_.storedTop;
  p.drawnBottom = f_.storedBottom;
  if (f_.form == PictureForm::Corners) {
    // X in the order top-left, bottom-left, top-right, bottom-right; Y top-left, top-right, bottom-left,
    // bottom-right.
    const int orderX[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; ++k) {
      p.drawnCornerX[k] = f_.cornerX[orderX[k]];
      p.drawnCornerY[k] = f_.cornerY[k];
    }
  }
  if (f_.form == PictureForm::Text) {
    p.textSprite.baseX = static_cast<float>(f_.textX);
    p.textSprite.baseY = static_cast<float>(f_.textY);
  }
}

bool PictureDrawer::Visible() {
  const Game_PictureEntry& p = p_;
  const bool image = f_.form == PictureForm::Image || f_.form == PictureForm::Rotated ||
                     f_.form == PictureForm::Corners;
  if (image) {
    const auto cells = static_cast<int64_t>(p.splitHandles.size());
    int64_t cell = p.pattern;
    if (p.effect8Interval > 0) cell = std::min<int64_t>(p.effect8Current, cells);
    // Saves do not check the pattern: one beyond the cells draws nothing.
    if (cell < 1 || cell > cells) return false;
    f_.cell = static_cast<int32_t>(cell);
  }
  if (InterpInt(opacityT_, opacityP_, L_, D_) < 1) return false;
  if (f_.form == PictureForm::Image) {
    const int32_t m = f_.m;
    if (std::min(f_.left, f_.right) > ScreenWidth / m || std::min(f_.top, f_.bottom) > ScreenHeight / m ||
        std::max(f_.left, f_.right) < 0 || std::max(f_.top, f_.bottom) < -10) {
      return false;
    }
  }
  return true;
}

void PictureDrawer::DrawImage() {
  const Game_PictureEntry& p = p_;
  int graph = p.splitHandles[static_cast<size_t>(f_.cell - 1)];
  int cut = -1;
  if (p.isCut) {
    cut = PictureDraw.deriveGraphFromRect(p.cutX, p.cutY, p.cutWidth, p.cutHeight, graph);
    graph = cut;
  }
  const float m = static_cast<float>(f_.m);
  switch (f_.form) {
    case PictureForm::Corners:
      PictureDraw.drawGraphDeformedF(f_.cornerX[0] * m, f_.cornerY[0] * m, f_.cornerX[1] * m, f_.cornerY[1] * m,
                                     f_.cornerX[3] * m, f_.cornerY[3] * m, f_.cornerX[2] * m, f_.cornerY[2] * m,
                                     graph, 1);
      break;
    case PictureForm::Rotated:
      if (GameBehaviorVersion() < 230) {
        auto endZoom = [](double zoomX, double zoomY) { return zoomX == 100.0 ? zoomY : zoomX; };
        const double scaleT = endZoom(f_.zoomXTarget, f_.zoomYTarget) * f_.scale / 100;
        const double scaleP = endZoom(f_.zoomXPrevious, f_.zoomYPrevious) * f_.scale / 100;
        PictureDraw.drawGraphRotatedF(f_.centreX * m, f_.centreY * m, InterpReal(scaleT, scaleP, L_, D_) * 0.01 * m,
                                      f_.angle * kTenthDegreeToRadian, graph, 1, 0, 0);
      } else {
        PictureDraw.drawGraphRotatedAboutPointFast(
            f_.centreX * f_.m, f_.centreY * f_.m, p.width / 2, p.height / 2,
            static_cast<float>(f_.zoomX * 0.01 * f_.m * f_.scale / 100),
            static_cast<float>(f_.zoomY * 0.01 * f_.m * f_.scale / 100),
            static_cast<float>(f_.angle * kTenthDegreeToRadian), graph, 1, 0, 0);
      }
      break;
    default:
      PictureDraw.drawGraphStretched(f_.left * f_.m, f_.top * f_.m, f_.right * f_.m, f_.bottom * f_.m, graph, 1);
      break;
  }
  if (cut != -1) PictureDraw.deleteGraphHandle(cut);
}

void PictureDrawer::DrawWindowSkin() {
  const Game_PictureEntry& p = p_;
  if (p.splitHandles.size() < 9) return;
  // Sums of a save's sizes and positions are taken in 64 bits and held in the int32 range where they are drawn.
  const int64_t cw = p.width, ch = p.height, l = f_.left, t = f_.top, r = f_.right, b = f_.bottom;
  const int32_t m = f_.m;
  const float mf = static_cast<float>(m);
  auto cell = [&](int i) { return p.splitHandles[static_cast<size_t>(i)]; };
  auto stretch = [&](int i, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    PictureDraw.drawGraphStretchedF(static_cast<float>(x1) * mf, static_cast<float>(y1) * mf,
                                    static_cast<float>(x2) * mf, static_cast<float>(y2) * mf, cell(i), 1);
  };
  stretch(0, l, t, l + cw, t + ch);
  stretch(2, r - cw, t, r, t + ch);
  stretch(6, l, b - ch, l + cw, b);
  stretch(8, r - cw, b - ch, r, b);
  if (!p.tileWindowEdges) {
    stretch(3, l, t + ch, l + cw, b - ch);
    stretch(5, r - cw, t + ch, r, b - ch);
    stretch(1, l + cw, t, r - cw, t + ch);
    stretch(4, l + cw, t + ch, r - cw, b - ch);
    stretch(7, l + cw, b - ch, r - cw, b);
    return;
  }
  // The tiles are centred on each edge. A skin cell of size 0 has no tiling to centre: offset 0.
  const int32_t offsetX = cw > 0 ? SaturateToInt32(((r - cw - l) % (2 * cw)) / 2) : 0;
  const int32_t offsetY = ch > 0 ? SaturateToInt32(((b - ch - t) % (2 * ch)) / 2) : 0;
  auto tile = [&](int i, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t ox, int32_t oy, double angle) {
    PictureDraw.drawGraphTiledInRect(SaturateToInt32(x1 * m), SaturateToInt32(y1 * m), SaturateToInt32(x2 * m),
                                     SaturateToInt32(y2 * m), ox, oy, m, angle, cell(i), 1);
  };
  tile(3, l, t + ch, l + cw, b - ch, 0, offsetY, 0);
  tile(5, r - cw, t + ch, r, b - ch, 0, offsetY, 0);
  tile(1, l + cw, t, r - cw, t + ch, offsetX, 0, 0);
  tile(4, l + cw, t + ch, r - cw, b - ch, offsetX, offsetY, f_.angle * kTenthDegreeToRadian);
  tile(7, l + cw, b - ch, r - cw, b, offsetX, 0, 0);
}

void PictureDrawer::DrawShape() {
  const Game_PictureEntry& p = p_;
  const int32_t m = f_.m;
  // Device pixels of a save's rectangle, held in the int32 range; the centre and half sizes in 64 bits.
  const int x1 = SaturateToInt32(int64_t{f_.left} * m), y1 = SaturateToInt32(int64_t{f_.top} * m);
  const int x2 = SaturateToInt32(int64_t{f_.right} * m), y2 = SaturateToInt32(int64_t{f_.bottom} * m);
  const int cx = static_cast<int>((int64_t{x1} + x2) / 2), cy = static_cast<int>((int64_t{y1} + y2) / 2);
  const unsigned white = GetColorCode(255, 255, 255);
  const int fill = p.shapeFillOrThickness;
  switch (p.shapeKind) {
    case 0: PictureDraw.paintBox(x1, y1, x2, y2, white, fill); break;
    case 1: PictureDraw.paintLine(x1, y1, x2, y2, white, fill); break;
    case 2:
      PictureDraw.paintOval(cx, cy, static_cast<int>(std::abs(int64_t{x2} - x1) / 2),
                            static_cast<int>(std::abs(int64_t{y2} - y1) / 2), white, fill, 1);
      break;
    case 3:
      switch (p.shapeDirection) {
        case 1: PictureDraw.paintTriangle(x1, y1, x2, y1, cx, y2, white, fill); break;
        case 2: PictureDraw.paintTriangle(x2, y1, x2, y2, x1, cy, white, fill); break;
        case 3: PictureDraw.paintTriangle(x1, y1, x1, y2, x2, cy, white, fill); break;
        case 4: PictureDraw.paintTriangle(x1, y2, x2, y2, cx, y1, white, fill); break;
        default: break;
      }
      break;
    case 4:
    case 5: {
      const bool horizontal = p.shapeKind == 4;
      int32_t start[3], end[3];
      const int32_t code = p.shapeDirection;
      const int32_t divisors[6] = {100000, 10000, 1000, 100, 10, 1};
      for (int i = 0; i < 3; ++i) {
        start[i] = std::clamp((code / divisors[i]) % 10 * 29, 0, 255);
        end[i] = std::clamp((code / divisors[i + 3]) % 10 * 29, 0, 255);
      }
      const int64_t from = horizontal ? x1 : y1, to = horizontal ? x2 : y2;
      const int64_t strips = std::abs(to - from) / m;
      // Strip i covers from + i m to from + (i + 1) m: only the strips on the screen are painted, so that a
      // gradient of a save's size far beyond the screen costs no more than one across it.
      const int64_t screen = horizontal ? ScreenWidth : ScreenHeight;
      const int64_t first = std::max<int64_t>(0, -from / m - 1);
      const int64_t last = std::min<int64_t>(strips, (screen - from) / m + 1);
      for (int64_t i = first; i < last; ++i) {
        int32_t c[3];
        for (int j = 0; j < 3; ++j) c[j] = static_cast<int32_t>(start[j] - i * (start[j] - end[j]) / strips);
        const unsigned colour = GetColorCode(c[0], c[1], c[2]);
        const auto a = static_cast<int>(from + i * m), z = static_cast<int>(from + (i + 1) * m);
        if (horizontal) PictureDraw.paintBox(a, y1, z, y2, colour, 1);
        else PictureDraw.paintBox(x1, a, x2, z, colour, 1);
      }
      const unsigned lastColour = GetColorCode(end[0], end[1], end[2]);
      const int tail = SaturateToInt32(from + strips * m);
      if (horizontal) PictureDraw.paintBox(tail, y1, x2, y2, lastColour, 1);
      else PictureDraw.paintBox(x1, tail, x2, y2, lastColour, 1);
      break;
    }
    default:
      break;
  }
}

void PictureDrawer::DrawPass() {
  switch (f_.form) {
    case PictureForm::Text: {
      const double scaleX = f_.zoomX * 0.01 * f_.scale / 100, scaleY = f_.zoomY * 0.01 * f_.scale / 100;
      PictureDraw.renderText(p_.textSprite, 1, f_.angle * kTenthDegreeToRadian, scaleX, scaleY);
      break;
    }
    case PictureForm::Window:
      if (p_.shapeKind == -1) DrawWindowSkin();
      else DrawShape();
      break;
    default:
      DrawImage();
      break;
  }
}

void PictureDrawer::Run(bool draw) {
  Game_PictureEntry& p = p_;
  if (p.isErased || p.graphicsMissing) return;
  if (p.isErasing) {
    // A fading picture stands still while only its opacity falls.
    for (int k = 0; k < 4; ++k) {
      p.cornerXPrevious[k] = p.cornerXTarget[k];
      p.cornerYPrevious[k] = p.cornerYTarget[k];
    }
    p.xPrevious = p.xTarget;
    p.yPrevious = p.yTarget;
    p.zoomXPrevious = p.zoomXTarget;
    p.zoomYPrevious = p.zoomYTarget;
    p.anglePrevious = p.angleTarget;
  }
  if (p.duration < 1) p.duration = 1;
  L_ = std::max(0, p.framesLeft);
  D_ = p.duration;
  f_.m = std::max(1, ScreenScale);
  xT_ = std::trunc(p.xTarget), xP_ = std::trunc(p.xPrevious);
  yT_ = std::trunc(p.yTarget), yP_ = std::trunc(p.yPrevious);
  for (int k = 0; k < 4; ++k) {
    cxT_[k] = std::trunc(p.cornerXTarget[k]), cxP_[k] = std::trunc(p.cornerXPrevious[k]);
    cyT_[k] = std::trunc(p.cornerYTarget[k]), cyP_[k] = std::trunc(p.cornerYPrevious[k]);
  }
  effectColour_ = EffectColour(p);

  // Offsets and scaling of the effects.
  dx_ = InterpInt(p.effect2ATarget, p.effect2APrevious, p.effect2FramesLeft, p.effect2Duration);
  dy_ = InterpInt(p.effect2BTarget, p.effect2BPrevious, p.effect2FramesLeft, p.effect2Duration);
  if (p.effect3C > 0) {
    const int32_t sign = p.effect3C % 2 == 1 ? 1 : -1;
    dx_ = SaturateToInt32(int64_t{dx_} + int64_t{sign} * ShakeAxis(p.effect3A, p.effect3Period, p.effect3Counter));
    dy_ = SaturateToInt32(int64_t{dy_} + int64_t{sign} * ShakeAxis(p.effect3B, p.effect3Period, p.effect3Counter));
  }
  if (!(p.effect4CTarget == 100 && p.effect4CPrevious == 100)) {
    const int32_t left = std::max(0, p.effect4FramesLeft);
    scaleCX_ = InterpInt(p.effect4ATarget, p.effect4APrevious, left, p.effect4Duration);
    scaleCY_ = InterpInt(p.effect4BTarget, p.effect4BPrevious, left, p.effect4Duration);
    f_.scale = InterpInt(p.effect4CTarget, p.effect4CPrevious, left, p.effect4Duration);
  }
  f_.zoomXTarget = p.zoomXTarget, f_.zoomXPrevious = p.zoomXPrevious;
  f_.zoomYTarget = p.zoomYTarget, f_.zoomYPrevious = p.zoomYPrevious;
  if (p.effect12Active) {
    const int32_t mx = InterpInt(p.effect12[0], p.effect12[1], p.effect12[5], p.effect12[4]);
    const int32_t my = InterpInt(p.effect12[2], p.effect12[3], p.effect12[5], p.effect12[4]);
    f_.zoomXTarget = f_.zoomXTarget * mx / 100, f_.zoomXPrevious = f_.zoomXPrevious * mx / 100;
    f_.zoomYTarget = f_.zoomYTarget * my / 100, f_.zoomYPrevious = f_.zoomYPrevious * my / 100;
  }
  if (p.effect7Period != 0 && p.effect7Counter >= 0) {
    const int64_t q = p.effect7Period, k = q - std::abs(int64_t(p.effect7Counter) - q);
    const double addX = PulseStep(k, p.effect7A, q), addY = PulseStep(k, p.effect7B, q);
    f_.zoomXTarget += addX, f_.zoomXPrevious += addX;
    f_.zoomYTarget += addY, f_.zoomYPrevious += addY;
  }
  angleT_ = p.angleTarget, angleP_ = p.anglePrevious;
  opacityT_ = p.opacityTarget, opacityP_ = p.opacityPrevious;
  if (p.effect13Active) {
    const int32_t angle = InterpInt(p.effect13Target, p.effect13Previous, p.effect13FramesLeft, p.effect13Duration);
    const int32_t opacity = InterpInt(p.effect14Target, p.effect14Previous, p.effect14FramesLeft, p.effect14Duration);
    for (int32_t* a : {&angleT_, &angleP_}) *a = SaturateToInt32(int64_t{*a} + angle);
    for (int32_t* o : {&opacityT_, &opacityP_}) *o = SaturateToInt32(int64_t{*o} + opacity);
  }
  f_.angle = InterpInt(angleT_, angleP_, L_, D_);
  f_.zoomX = InterpReal(f_.zoomXTarget, f_.zoomXPrevious, L_, D_);
  f_.zoomY = InterpReal(f_.zoomYTarget, f_.zoomYPrevious, L_, D_);
  if (p.effect11Active) {
    const double a = f_.angle * kTenthDegreeToRadian;
    const double vx = InterpInt(p.effect11[0], p.effect11[1], p.effect11[5], p.effect11[4]);
    const double vy = InterpInt(p.effect11[2], p.effect11[3], p.effect11[5], p.effect11[4]);
    const double ox = double(TruncToInt((std::cos(a) * vx * f_.zoomX - std::sin(a) * vy * f_.zoomY) / 100));
    const double oy = double(TruncToInt((std::sin(a) * vx * f_.zoomX + std::cos(a) * vy * f_.zoomY) / 100));
    xT_ += ox, xP_ += ox, yT_ += oy, yP_ += oy;
    for (int k = 0; k < 4; ++k) cxT_[k] += ox, cxP_[k] += ox, cyT_[k] += oy, cyP_[k] += oy;
  }

  if (p.isWindowPicture) f_.form = PictureForm::Window;
  else if (p.isTextPicture) f_.form = PictureForm::Text;
  else if (p.fourCornerMode) f_.form = PictureForm::Corners;
  // The angle offset effect counts: a picture it turns is drawn rotated, as its hit test assumes.
  else if (!(angleT_ == angleP_ && angleT_ % 3600 == 0)) f_.form = PictureForm::Rotated;
  ComputeGeometry();
  if (p.followsMap) FollowMap();
  ApplyEffectGeometry();
  Store();
  if (!Visible() || !draw) return;

  // Draw state.
  if (MaskCache.maskScreenCreated) {
    if (p.effectFlag1001 == 1) PictureDraw.switchMaskDrawing(1);
    else if (p.effectFlag1001 == 0 || p.effectFlag1001 == -1) PictureDraw.switchMaskDrawing(0);
  }
  if (p.nearestNeighbour == 1) PictureDraw.setDrawFilterMode(0);
  f_.blendParam = TruncToInt(InterpReal(opacityT_, opacityP_, L_, D_));
  if (p.isErasing) f_.blendParam = TruncToInt(double(opacityT_) * L_ / D_);
  p.lastDrawnOpacity = f_.blendParam;
  PictureDraw.selectDrawBlendMode(LibraryBlendMode(p.blendMode), f_.blendParam);
  int32_t factor[3] = {255, 255, 255};
  if (p.pictureNumber < 0 && GameBehaviorVersion() >= 306) {
    for (int i = 0; i < 3; ++i) {
      if (SystemState.toneCurrent[i] <= 0) factor[i] = 255 + SystemState.toneCurrent[i];
    }
  }
  const int32_t colourT[3] = {p.colorRTarget, p.colorGTarget, p.colorBTarget};
  const int32_t colourP[3] = {p.colorRPrevious, p.colorGPrevious, p.colorBPrevious};
  int32_t base[3], bright[3];
  bool additive = false;
  for (int i = 0; i < 3; ++i) {
    const int32_t offset = TruncToInt(InterpReal(colourT[i], colourP[i], L_, D_));
    // Summed in 64 bits: a save's colour and the colour effects may each lie anywhere in the int32 range.
    const int64_t shift = int64_t{offset} + effectColour_[i];
    base[i] = SaturateToInt32(std::min<int64_t>(255, shift + 255));
    bright[i] = SaturateToInt32(std::max<int64_t>(0, shift));
    additive = additive || int64_t(colourT[i]) + effectColour_[i] > 0 || int64_t(colourP[i]) + effectColour_[i] > 0;
  }
  auto toned = [&](int i) { return SaturateToInt32(int64_t{base[i]} * factor[i] / 255); };
  PictureDraw.setDrawBrightness(toned(0), toned(1), toned(2));
  DrawPass();
  if (additive) {
    // The positive part of the colour adds light in a second pass; the negative part darkened the first.
    PictureDraw.setDrawBrightness(bright[0], bright[1], bright[2]);
    PictureDraw.selectDrawBlendMode(2, f_.blendParam);
    DrawPass();
  }
  PictureDraw.selectDrawBlendMode(0, 255);
  PictureDraw.setDrawBrightness(255, 255, 255);
  if (p.nearestNeighbour == 1) PictureDraw.setDrawFilterMode(ScreenFilterSetting);
}

}  // namespace

void Game_PictureEntry::Draw(uint8_t draw) { PictureDrawer(*this).Run(draw != 0); }
