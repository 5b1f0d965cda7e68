/*
 * Runs the per-frame life of a map character and converts its position for drawing. A character
 * holds two positions: the grid place in half cells plus a pixel offset, and a fine position in
 * quarter pixels that chases it. IsMoving compares the two positions. Update lets a jump average
 * the fine position toward the target, lets UpdateMovement step it, or advances the standing
 * animation; it then runs flashes, shakes, the opacity countdown, the walking pattern and one
 * route command. ClampToMap sets both positions at once, and the screen getters turn the fine
 * position into pixels around the map scroll, wrapping on looping maps. All characters share the
 * animation interval table, which is adjusted once for five patterns.
 */
#include "runtime/map/game_character.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/map/map_geometry.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"

namespace {

// Frame units between walking-pattern changes, by animation speed 0-6.
int32_t AnimationIntervals[7] = {0, 6, 10, 16, 24, 60, 84};
// Set once the table has been checked for the pattern count; ResetAnimationIntervals clears it.
bool AnimationIntervalsChecked = false;

// Frame units below 1 count as 1, so counters always advance.
int32_t FrameUnit() { return FrameTimeUnit > 0 ? FrameTimeUnit : 1; }

int32_t PatternCount() { return BasicSettingByte(BasicInfoBytes::AnimationPatternCount); }

// ceil(v / 4) for both signs: screen pixels of a quarter-pixel distance.
int32_t QuarterPixelsToPixels(int64_t v) { return static_cast<int32_t>(v >= 0 ? (v + 3) / 4 : v / 4); }

// The floor of the vertical wrap: 0, or below it while the tile renderer draws a limited range of rows.
int32_t VerticalWrapFloor(int32_t tile) {
  // With a limited row range of value v, the floor is min(0, 4 * tile * (v + 1)); e.g. tile 32
  // with v -2 gives -128, and any v of 0 or more gives 0.
  if (!TileRowsDrawn.limited) return 0;
  return static_cast<int32_t>(std::min<int64_t>(0, int64_t{4} * tile * (TileRowsDrawn.value + 1)));
}

}  // namespace

int32_t AnimationInterval(int32_t animSpeed) {
  if (!AnimationIntervalsChecked) {
    AnimationIntervalsChecked = true;
    // With five patterns, speeds 1 to 4 halve (6, 10, 16, 24 become 3, 5, 8, 12), speed 5 becomes
    // 40 and speed 6 becomes 63.
    if (PatternCount() == 5) {
      for (int i = 1; i <= 4; ++i) AnimationIntervals[i] /= 2;
      AnimationIntervals[5] = 2 * 60 / 3;
      AnimationIntervals[6] = 3 * 84 / 4;
    }
  }
  // Speeds outside 0 to 6 take the nearest end of the table.
  return AnimationIntervals[std::clamp(animSpeed, int32_t{0}, int32_t{6})];
}

void ResetAnimationIntervals() {
  const int32_t table[7] = {0, 6, 10, 16, 24, 60, 84};
  std::copy(std::begin(table), std::end(table), AnimationIntervals);
  AnimationIntervalsChecked = false;
}

Game_Character::Game_Character() {
  // With five patterns the character stands on pattern 2; otherwise it stands on 1.
  pattern = PatternCount() == 5 ? 2 : 1;
  eightDirGraphic = BasicSettingByte(BasicInfoBytes::EightDirectionGraphics) == 8;
  SetGraphicName("");
  ApplyBasicSettings();
}

void Game_Character::TakeShadowSetting() {
  // An emptied byte list gets one byte back before the shadow number is stored in it.
  if (extraBytes.empty()) extraBytes.resize(1);
  extraBytes[0] = static_cast<uint8_t>(MapSystemVariable(kShadowVariable));
}

void Game_Character::ApplyBasicSettings() {
  tallCollision = BasicSettingByte(BasicInfoBytes::HalfTileByte9) == 1;
  // Whole-tile movement makes a step 2 half cells, which is one tile.
  stepSize = BasicSettingByte(BasicInfoBytes::WholeTileMovement) == 1 ? 2 : 1;
  const int32_t count = PatternCount();
  // Other pattern counts leave patternOffset and basePattern unchanged.
  if (count == 3) patternOffset = basePattern = 1;
  if (count == 5) patternOffset = basePattern = 2;
}

bool Game_Character::IsMoving() {
  const int64_t cell = int64_t{2} * CharacterTileSize();
  // At rest, fineX is x * 2 * tile plus four times the pixel offset; e.g. tile 32, x 3, offset 2
  // gives 192 + 8 = 200. The result is also kept in moving.
  moving = !(fineX - int64_t{4} * pixelOffsetX == x * cell && fineY - int64_t{4} * pixelOffsetY == y * cell);
  return moving;
}

void Game_Character::Update() {
  const int32_t u = FrameUnit();
  const int32_t tile = CharacterTileSize();
  // Each update moves a jump 1 / (j + 1) of the way to the target, j being the frames left; when j
  // reaches 0 it lands exactly.
  if (jumpFrames > 0) {
    jumpFrames = std::max(0, jumpFrames - u);
    const int64_t j = jumpFrames;
    const int64_t targetX = (int64_t{x} * tile + 2 * int64_t{pixelOffsetX}) * 2;
    const int64_t targetY = (int64_t{y} * tile + 2 * int64_t{pixelOffsetY}) * 2;
    fineX = static_cast<int32_t>((fineX * j + targetX) / (j + 1));
    fineY = static_cast<int32_t>((fineY * j + targetY) / (j + 1));
  } else if (IsMoving() || pixelMoved) {
    UpdateMovement();
  } else {
    if (animateStanding == 1 && walkAnimation) {
      animCounter += u;
    } else if (stepAnimation) {
      // Step animation advances at three quarters of the frame unit.
      animCounter += 0.75 * u;
    } else if (pattern != basePattern) {
      animCounter += u;
    }
    standFrames += u;
  }
  if (flashFrames > 0) --flashFrames;
  if (flash2Length > 0) {
    // Mode 0 cycles over twice the length and mode 1 over the length; any other mode holds the
    // position.
    if (flash2Mode == 0) flash2Position = static_cast<int32_t>((int64_t{flash2Position} + 1) % (2 * int64_t{flash2Length}));
    if (flash2Mode == 1) flash2Position = (flash2Position + 1) % flash2Length;
  }
  UpdateShake();
  if (opacityFramesLeft > 0) --opacityFramesLeft;
  UpdateAnimation();
  // A route wait counts down first; only characters other than the player run their forced route
  // here.
  if (routeWait > 0) {
    routeWait -= u;
  } else if (!isPlayer && forcedRoute) {
    ExecuteMoveCommand();
  }
  // Shifts this frame's moving flag and pixel moves into the one-frame and two-frame history.
  movingPrev2 = movingPrev;
  movingPrev = moving;
  pixelsMovedXPrev2 = pixelsMovedXPrev;
  pixelsMovedXPrev = pixelsMovedX;
  pixelsMovedYPrev2 = pixelsMovedYPrev;
  pixelsMovedYPrev = pixelsMovedY;
}

void Game_Character::UpdateShake() {
  if (shakeSwings <= 0) {
    screenOffsetX = screenOffsetY = 0;
    return;
  }
  // Odd swing counts push one way and even counts the other.
  const int64_t sign = (shakeSwings % 2 != 0) ? 1 : -1;
  const int64_t h = shakeHalfPeriod > 0 ? shakeHalfPeriod : 1;
  const int64_t t = shakeTimer;
  int64_t offsetX, offsetY;
  // As the timer counts down from 2h, the offset rises to the full shake and falls back; e.g.
  // shakeX 8, h 4: t 8 gives 0, t 6 gives 4, t 4 gives 8, t 2 gives 4.
  if (t < h) {
    offsetX = shakeX * t / h;
    offsetY = shakeY * t / h;
  } else {
    offsetX = shakeX - (t - h) * shakeX / h;
    offsetY = shakeY - (t - h) * shakeY / h;
  }
  screenOffsetX = static_cast<int32_t>(sign * offsetX);
  screenOffsetY = static_cast<int32_t>(sign * offsetY);
  if (--shakeTimer <= 0) {
    // An even count of 100,000 or more steps up by two before the decrement, so it alternates
    // between n and n + 1, never ends, yet still flips the sign.
    if (shakeSwings >= 100000 && shakeSwings % 2 == 0) shakeSwings += 2;
    --shakeSwings;
    shakeTimer = static_cast<int32_t>(2 * h);
  }
  if (shakeSwings <= 0) screenOffsetX = screenOffsetY = 0;
}

void Game_Character::UpdateAnimation() {
  // Nothing changes until the counter passes the interval for the speed, and the counter resets
  // only after a change.
  if (!(animCounter > AnimationInterval(animSpeed))) return;
  const int32_t count = PatternCount();
  // A character standing longer than one frame unit, with neither step nor standing animation,
  // returns to its base pattern.
  if (!stepAnimation && !animateStanding && standFrames > FrameUnit()) {
    pattern = basePattern;
    animStep = 0;
  } else if (BasicSettingByte(BasicInfoBytes::LinearWalkAnimation) != 0 && count > 0) {
    animStep = static_cast<int16_t>((animStep + 1) % count);
    pattern = static_cast<int16_t>((patternOffset + animStep) % count);
  } else if (count == 3) {
    animStep = static_cast<int16_t>((animStep + 1) % 4);
    pattern = static_cast<int16_t>(animStep < 2 ? patternOffset + animStep : patternOffset - animStep + 2);
  } else if (count == 5) {
    animStep = static_cast<int16_t>((animStep + 1) % 8);
    pattern = static_cast<int16_t>(animStep < 5 ? patternOffset + 2 - std::abs(2 - animStep)
                                                : patternOffset - 2 + std::abs(6 - animStep));
  }
  animCounter = 0.0;
}

void Game_Character::UpdateMovement() {
  const int64_t u = FrameUnit();
  const int64_t tile = CharacterTileSize();
  // In 64 bits: a damaged save may hold any position, and the steps must not overflow on the way to it.
  const int64_t v = MoveSpeedValue(isPlayer || isFollower, moveSpeed) * u;
  const int64_t tx = (x * tile + 2 * int64_t{pixelOffsetX}) * 2;
  const int64_t ty = (y * tile + 2 * int64_t{pixelOffsetY}) * 2;
  // Movement across the grid scales the speed by system variables 129 and 130 as percents, but
  // never below 1; e.g. v 16 at 50 gives 8.
  const int64_t dx = std::max<int64_t>(1, v * MapSystemVariable(129) / 100);
  const int64_t dy = std::max<int64_t>(1, v * MapSystemVariable(130) / 100);
  int64_t fx = fineX, fy = fineY;
  // The axes go down, left, right, up. An axis moves at the full v once the other has reached its
  // target, and at dx or dy while both still differ, never past the target.
  if (fy < ty) fy = fx == tx ? std::min(fy + v, ty) : (fy + dy >= ty ? ty : fy + dy);
  if (fx > tx) fx = fy == ty ? std::max(fx - v, tx) : (fx - dx <= tx ? tx : fx - dx);
  if (fx < tx) fx = fy == ty ? std::min(fx + v, tx) : (fx + dx >= tx ? tx : fx + dx);
  if (fy > ty) fy = fx == tx ? std::max(fy - v, ty) : (fy - dy <= ty ? ty : fy - dy);
  fineX = static_cast<int32_t>(fx);
  fineY = static_cast<int32_t>(fy);
  const int64_t cell = 2 * tile;
  // Passing right of the grid place while the row is already reached clears slideOnce.
  if (fx - 4 * int64_t{pixelOffsetX} > x * cell && fy - 4 * int64_t{pixelOffsetY} == y * cell) slideOnce = false;
  // Arriving counts this frame as standing time.
  if (fx == tx && fy == ty) standFrames += static_cast<int32_t>(u);
  if (walkAnimation) {
    animCounter += static_cast<double>(u);
  } else if (stepAnimation) {
    animCounter += 0.75 * static_cast<double>(u);
  }
}

void Game_Character::ClampToMap(int32_t newX, int32_t newY, bool halfCells) {
  // d is the input's positions per tile: 1 for tiles, 2 for half cells; e.g. width 20 allows 0 to
  // 19 in tiles and 0 to 39 in half cells.
  const int32_t f = halfCells ? 1 : 0;
  const int32_t d = 1 + f;
  const int32_t width = MapState.GetWidth();
  const int32_t height = MapState.GetHeight();
  if (width > 0 && height > 0) {
    // Negative places are clamped as well as those beyond the map: a remainder would keep them negative.
    if (newX / d >= width || newY / d >= height || newX < 0 || newY < 0) {
      std::string line1 = FormatText(LocalizeText("エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"),
                                     id, newX, newY, MapState.mapId);
      std::string line2 = FormatText(LocalizeText("強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"),
                                     width - 1, height - 1);
      ShowErrorMessage(line1, line2, GetEventLocationText());
      newX = std::clamp(newX, 0, d * width - 1);
      newY = std::clamp(newY, 0, d * height - 1);
    }
    newX %= 2 * width;
    newY %= 2 * height;
  }
  // With no map loaded there is nothing to wrap into: the place is taken as given.
  x = newX * (2 - f);
  // Tiles are doubled into half cells, while half cells are kept as they are.
  y = newY * (2 - f);
  const int32_t cell = 2 * CharacterTileSize();
  // The drawn position jumps with the place and the pixel offset is dropped, so IsMoving then
  // reports false.
  fineX = x * cell;
  fineY = y * cell;
  pixelOffsetX = pixelOffsetY = 0;
  savedDirection = 0;
}

int32_t Game_Character::GetScreenX(bool wrap) const {
  const int32_t tile = CharacterTileSize();
  const int32_t mapPixels = MapState.GetWidth() * tile;
  // Quarter pixels become pixels rounded up, with half a tile added.
  int32_t result = QuarterPixelsToPixels(int64_t{fineX} - MapState.scrollX) + tile / 2;
  if (MapState.loopHorizontal && mapPixels > 0) {
    if (wrap) {
      while (result < 0) result += mapPixels;
    }
    const int32_t screenWidth = GameScreenWidth();
    // On a looping map, a result beyond the screen width plus half of any extra map width moves
    // one map to the left; e.g. map 1280 and screen 640 give a threshold of 960.
    if (result > screenWidth + std::max(0, (mapPixels - screenWidth) / 2)) result -= mapPixels;
  }
  return result + screenOffsetX;
}

int32_t Game_Character::GetScreenY(bool wrap) const {
  const int32_t tile = CharacterTileSize();
  const int32_t mapPixels = MapState.GetHeight() * tile;
  int64_t rise = 0;
  // The rise is 0 at both ends of a jump and lowest at its middle; e.g. half 10 and tile 32 give a
  // divisor of 5, so at frames 10 the rise is -100 * 3 / 5 = -60.
  if (jumpFrames > 0 || jumpHalf > 0) {
    const int64_t away = std::abs(int64_t{jumpFrames} - jumpHalf);
    const int32_t divisor = 160 / tile;
    rise = (away * away - int64_t{jumpHalf} * jumpHalf) * 3 / (divisor > 0 ? divisor : 1);
  }
  int32_t result = static_cast<int32_t>(rise) + QuarterPixelsToPixels(int64_t{fineY} - MapState.scrollY) - lift + tile;
  if (MapState.loopVertical && mapPixels > 0) {
    const int32_t floor = VerticalWrapFloor(tile);
    if (wrap) {
      while (result < floor) result += mapPixels;
    }
    if (result > mapPixels) result -= mapPixels;
    if (result <= floor) result += mapPixels;
  }
  return result + screenOffsetY;
}

// The argument is not read, and a looping map always wraps. Leaving out the jump rise and lift
// makes Build's draw-order keys follow the ground.
int32_t Game_Character::GetGroundScreenY(bool) const {
  const int32_t tile = CharacterTileSize();
  const int32_t mapPixels = MapState.GetHeight() * tile;
  int32_t result = QuarterPixelsToPixels(int64_t{fineY} - MapState.scrollY) + tile;
  if (MapState.loopVertical && mapPixels > 0) {
    const int32_t floor = VerticalWrapFloor(tile);
    while (result < floor) result += mapPixels;
    // Anything below the map height less the scroll in pixels goes to the copy above.
    if (result > mapPixels - MapState.scrollY / 4) result -= mapPixels;
    if (result <= floor) result += mapPixels;
    if (result > mapPixels) result -= mapPixels;
  }
  return result + screenOffsetY;
}
