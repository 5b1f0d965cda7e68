// The moves of every character: the collision test, the single steps with their wall slides and pixel-offset
// rules, the composite moves, jumps, turns, moves by pixels with the camera, and the graphic setters.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/data/basic_info.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_geometry.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"

namespace {


// A non-negative remainder of a position on a map of `size` half cells; the position itself when there is no map.
int32_t Wrap(int32_t v, int32_t size) { return size > 0 ? static_cast<int32_t>((int64_t{v} + size) % size) : v; }

// A character counts as visible when it has a graphic name or a tile chip other than -1.
bool ShowsSomething(const Game_Character& c) { return !c.graphicName.empty() || c.tileChip != -1; }

// The basic setting for movement directions. MoveRandom and MoveTowardTarget act only on 8 or 4;
// MoveAwayFromPlayer treats any value other than 8 the way it treats 4.
int32_t MovementDirections() { return BasicSettingByte(BasicInfoBytes::MovementDirections); }


// Inside the diagonal zone: neither axis is more than three times the other.
bool RoughlyDiagonal(int32_t dx, int32_t dy) {
  // For example, dx 3 and dy 1 lies inside the zone (3·1 ≥ 3). dx 4 and dy 1 lies outside it (3·1
  // < 4).
  return dx != 0 && dy != 0 && 3 * std::abs(dx) >= std::abs(dy) && 3 * std::abs(dy) >= std::abs(dx);
}

}  // namespace

// With a four-direction graphic, a diagonal becomes the opposite horizontal facing only when the
// character already faces the other horizontal way; otherwise it becomes the vertical facing. For
// example, facing 6 and asked for 1 gives 4, while facing 8 and asked for 1 gives 2.
void Game_Character::Face(int32_t dir) {
  if (directionFixed) return;
  int32_t facing = dir;
  if (!eightDirGraphic) {
    switch (dir) {
      case 1: facing = direction == 6 ? 4 : 2; break;
      case 3: facing = direction == 4 ? 6 : 2; break;
      case 7: facing = direction == 6 ? 4 : 8; break;
      case 9: facing = direction == 4 ? 6 : 8; break;
      default: break;
    }
  }
  direction = static_cast<int16_t>(facing);
  standFrames = 0;
}

// Coordinates are in half cells, and a character spans two of them across, so x must stay within
// 0..width2-2 on a map that does not loop. A character with a step size of 1 and tall collision is
// tested twice, once from its own row and once from the row above. Pass-through skips the tile and
// character tests but not the map bounds.
bool Game_Character::CanMove(int32_t fromX, int32_t fromY, int32_t dir) const {
  const int32_t s = stepSize;
  const int32_t width2 = 2 * MapState.GetWidth();
  const int32_t height2 = 2 * MapState.GetHeight();
  const bool tallPass = s == 1 && tallCollision;
  const int32_t e = tallPass ? 1 : 0;
  for (int pass = 0; pass < (tallPass ? 2 : 1); ++pass) {
    const int32_t py = fromY - pass;
    int32_t nx = fromX + StepX(dir, s);
    int32_t ny = py + StepY(dir, s);
    if (!MapState.loopHorizontal && !(0 <= nx && nx <= width2 - 2)) return false;
    if (!MapState.loopVertical && !(0 <= ny + e && ny + e < height2)) return false;
    if (MapState.loopHorizontal) nx = Wrap(nx, width2);
    if (MapState.loopVertical) ny = Wrap(ny, height2);
    if (passThrough) continue;
    // The tile must allow leaving the start toward dir and entering the target from the opposite
    // side. 10 - dir gives that opposite direction, e.g. 6 to 4 or 3 to 7.
    if (!MapState.CanMoveFrom(fromX, py, dir, s) || !MapState.CanMoveFrom(nx, ny, 10 - dir, s)) return false;
    const int32_t left = Wrap(nx - 1, width2), centre = Wrap(nx, width2), right = Wrap(nx + 1, width2);
    const int32_t row = height2 > 0 ? ny % height2 : ny;
    const int32_t rowBelow = Wrap(ny + 1, height2);
    for (const Game_Event& event : MapState.events) {
      if (event.id == id) continue;
      // Adding width2 before the modulo brings a position up to one lap negative back into
      // 0..width2-1.
      const int32_t ex = width2 > 0 ? (event.x + width2) % width2 : event.x;
      const int32_t ey = height2 > 0 ? (event.y + height2) % height2 : event.y;
      if (ex != left && ex != centre && ex != right) continue;
      // An event blocks when it stands within one half cell of the target column and on the target
      // row. A tall event also blocks when it stands on the row below the target.
      if (!(ey == row || (event.tallCollision && (ey == ny || ey == rowBelow)))) continue;
      if (event.passThrough) continue;
      // The player and followers are not blocked by events that show nothing.
      if ((isPlayer || isFollower) && !ShowsSomething(event)) continue;
      return false;
    }
    const Game_Character* player = LivePlayer;
    // The player blocks any other character that is visible, unless the player has pass-through
    // set.
    if (player && !isPlayer && player != this && !player->passThrough && ShowsSomething(*this)) {
      const int32_t px = Wrap(player->x, width2);
      const int32_t playerRow = Wrap(player->y, height2);
      const bool columnMeets = px == left || px == centre || px == right;
      const bool rowMeets = playerRow == Wrap(ny, height2) || (player->tallCollision && playerRow == rowBelow);
      if (columnMeets && rowMeets) return false;
    }
  }
  return true;
}

// Tests whether the half cell (x, y) is clear of visible, non-pass-through map events. An event
// covers its own column and the one to its right, and a tall event also covers the row above its
// y.
bool IsFreeOfMapEvents(int32_t x, int32_t y) {
  const int32_t width2 = 2 * MapState.GetWidth();
  const int32_t height2 = 2 * MapState.GetHeight();
  for (const Game_Event& event : MapState.events) {
    const int32_t ey = height2 > 0 ? (event.y + height2) % height2 : event.y;
    const int32_t ex = width2 > 0 ? (event.x + width2) % width2 : event.x;
    const bool rowMeets = ey == (height2 > 0 ? y % height2 : y) || (event.tallCollision && ey == y - 1);
    const bool columnMeets = ex == x || ex == Wrap(x - 1, width2);
    if (rowMeets && columnMeets && !event.passThrough && ShowsSomething(event)) return false;
  }
  return true;
}

void Game_Character::RecordStep(int32_t dir) {
  // While followers are frozen, the step goes to the storeFrozenStep hook (if one is set) instead
  // of the history. Otherwise it is put at the front of stepHistory, newest first. `stepped` is
  // set in both cases.
  if (MapServices.followersFrozen && MapServices.followersFrozen()) {
    if (MapServices.storeFrozenStep) MapServices.storeFrozenStep(dir);
  } else {
    stepHistory.insert(stepHistory.begin(), dir);
  }
  stepped = true;
}

void Game_Character::TakeStep(int32_t dir) {
  x += StepX(dir, stepSize);
  y += StepY(dir, stepSize);
  standFrames = 0;
  if (isPlayer) RecordStep(dir);
  // MoveDiagonal reads this to decide which wall slide to try first.
  lastStepDirection = dir;
}

// The offset rules after a step down or right: an offset toward a blocked side is dropped.
void Game_Character::AfterStraightStep(int32_t dir) {
  if (dir == 2 && pixelOffsetY >= 1 && !CanMove(x, y, 2)) pixelOffsetY = 0;
  if (dir == 6 && pixelOffsetX >= 1 && !CanMove(x, y, 6)) pixelOffsetX = 0;
}

// A hook run before every straight or diagonal step attempt, including attempts that turn out to
// be blocked.
void (*BeforeCharacterStep)(Game_Character& character, int32_t dir) = nullptr;

void Game_Character::MoveStraight(int32_t dir, bool turn) {
  if (BeforeCharacterStep) BeforeCharacterStep(*this, dir);
  if (turn) Face(dir);
  // A blocked step left or up drops the pixel offset on that axis. A successful step always faces
  // dir, whatever `turn` says, but Face still does nothing while the direction is fixed.
  if (!CanMove(x, y, dir)) {
    if (dir == 4) pixelOffsetX = 0;
    if (dir == 8) pixelOffsetY = 0;
    return;
  }
  Face(dir);
  TakeStep(dir);
  AfterStraightStep(dir);
}

void Game_Character::MoveDiagonal(int32_t dir, bool turn) {
  if (BeforeCharacterStep) BeforeCharacterStep(*this, dir);
  const int32_t vertical = (dir == 1 || dir == 3) ? 2 : 8;
  const int32_t horizontal = (dir == 1 || dir == 7) ? 4 : 6;
  const int32_t s = stepSize;
  if (turn) Face(dir);
  // A diagonal needs both L-shaped routes open: vertical then horizontal, and horizontal then
  // vertical.
  const bool allowed = CanMove(x, y, vertical) && CanMove(x, y + StepY(vertical, s), horizontal) &&
                       CanMove(x, y, horizontal) && CanMove(x + StepX(horizontal, s), y, vertical);
  if (allowed) {
    lastStepDirection = dir;
    Face(dir);
    x += StepX(dir, s);
    y += StepY(dir, s);
    standFrames = 0;
    if (isPlayer) RecordStep(dir);
    // Only these offset rules run: the rule for moving down after a down-left step, and the rule
    // for moving right after a down-right or up-right step.
    if (dir == 1) AfterStraightStep(2);
    if (dir == 3 || dir == 9) AfterStraightStep(6);
    return;
  }
  // Blocked diagonals slide only when wall sliding is on or slideOnce has been set, as
  // MoveTowardTarget and MoveAwayFromPlayer do.
  if (!slideAlongWalls && !slideOnce) return;
  int32_t slide = 0;
  // Vertical is tried first unless the last step was already that vertical. TakeStep updates
  // lastStepDirection, so repeated blocked diagonals alternate between the two axes. For example,
  // a blocked 3 after a step 2 slides 6, and the next blocked 3 then slides 2.
  if (lastStepDirection != vertical && CanMove(x, y, vertical)) {
    slide = vertical;
  } else if (CanMove(x, y, horizontal)) {
    slide = horizontal;
  } else if (CanMove(x, y, vertical)) {
    slide = vertical;
  }
  if (slide == 0) return;
  Face(dir);
  TakeStep(slide);
  // The offset on the other axis is cleared so the slide lands aligned on that axis.
  if (slide == vertical) {
    pixelOffsetX = 0;
  } else {
    pixelOffsetY = 0;
  }
  AfterStraightStep(slide);
}

void Game_Character::MoveDown(bool turn) { MoveStraight(2, turn); }
void Game_Character::MoveLeft(bool turn) { MoveStraight(4, turn); }
void Game_Character::MoveRight(bool turn) { MoveStraight(6, turn); }
void Game_Character::MoveUp(bool turn) { MoveStraight(8, turn); }
void Game_Character::MoveDownLeft(bool turn) { MoveDiagonal(1, turn); }
void Game_Character::MoveDownRight(bool turn) { MoveDiagonal(3, turn); }
void Game_Character::MoveUpLeft(bool turn) { MoveDiagonal(7, turn); }
void Game_Character::MoveUpRight(bool turn) { MoveDiagonal(9, turn); }

void Game_Character::MoveInDirection(int32_t dir, bool turn) {
  switch (dir) {
    case 2: case 4: case 6: case 8: MoveStraight(dir, turn); break;
    case 1: case 3: case 7: case 9: MoveDiagonal(dir, turn); break;
    default: break;
  }
}

void Game_Character::MoveRandom() {
  static constexpr int32_t kDirections[8] = {2, 4, 6, 8, 1, 3, 7, 9};
  const int32_t setting = MovementDirections();
  // `& 7` picks any of the eight entries. `& 3` picks only the first four, which are the straight
  // directions.
  if (setting == 8) MoveInDirection(kDirections[MapRandom() & 7], false);
  if (setting == 4) MoveInDirection(kDirections[MapRandom() & 3], false);
}

// dx and dy are this character minus the target, so a negative dx means the target lies to the
// right. In four-direction mode the longer axis goes first, and a tie is broken at random by
// growing one side. If that step leaves the character not moving, the other axis is tried when it
// is nonzero. For example, dx -4 and dy 2 tries 6 and then 2.
void Game_Character::MoveTowardTarget(int32_t targetX, int32_t targetY, bool skipWhenOnTarget) {
  const int32_t dx = LoopDistance(x - targetX, 2 * MapState.GetWidth(), MapState.loopHorizontal);
  const int32_t dy = LoopDistance(y - targetY, 2 * MapState.GetHeight(), MapState.loopVertical);
  if (skipWhenOnTarget && dx == 0 && dy == 0) return;
  const int32_t setting = MovementDirections();
  if (setting == 8) {
    slideOnce = true;
    if (dx != 0 && dy != 0) {
      const bool right = dx <= 0, down = dy <= 0;
      MoveInDirection(right ? (down ? 3 : 9) : (down ? 1 : 7), true);
    } else if (dy == 0) {
      MoveInDirection(dx < 0 ? 6 : 4, true);
    } else {
      MoveInDirection(dy < 0 ? 2 : 8, true);
    }
  } else if (setting == 4) {
    int32_t a = std::abs(dx), b = std::abs(dy);
    if (a == b) {
      if (MapRandom() & 1) {
        ++b;
      } else {
        ++a;
      }
    }
    const int32_t vertical = dy <= 0 ? 2 : 8, horizontal = dx <= 0 ? 6 : 4;
    if (b > a) {
      MoveInDirection(vertical, true);
      if (!IsMoving() && dx != 0) MoveInDirection(horizontal, true);
    } else {
      MoveInDirection(horizontal, true);
      if (!IsMoving() && dy != 0) MoveInDirection(vertical, true);
    }
  }
}

void Game_Character::MoveTowardPlayer() {
  const Game_Character* player = LivePlayer;
  if (!player || (x == player->x && y == player->y)) return;
  MoveTowardTarget(player->x, player->y, false);
}

void Game_Character::MoveToward(bool byCharacter, int32_t characterOrColumn, int32_t row) {
  int32_t targetX, targetY;
  if (byCharacter) {
    const int32_t c = characterOrColumn;
    // Nothing happens when the map has no events at all, even when the target is the player.
    if (MapState.events.empty() || c == -1) return;
    const Game_Character* target = nullptr;
    if (c == -2) {
      target = LivePlayer;
    } else if (c <= -3) {
      // Follower numbers start at -3, so -3 is follower 0 and -4 is follower 1.
      target = MapServices.follower ? MapServices.follower(-3 - c) : nullptr;
    } else {
      target = MapState.FindEvent(c);
    }
    if (!target) return;
    const int32_t quarter = CharacterTileSize() / 4;
    // The target is rounded one half cell forward when its pixel offset reaches a quarter tile.
    targetX = target->x + (target->pixelOffsetX >= quarter ? 1 : 0);
    targetY = target->y + (target->pixelOffsetY >= quarter ? 1 : 0);
  } else {
    // Column and row are given in whole cells and doubled into half cells.
    targetX = 2 * characterOrColumn;
    targetY = 2 * row;
  }
  MoveTowardTarget(targetX, targetY, true);
}

void Game_Character::MoveAwayFromPlayer() {
  const Game_Character* player = LivePlayer;
  if (!player) return;
  const int32_t dx = LoopDistance(x - player->x, 2 * MapState.GetWidth(), MapState.loopHorizontal);
  const int32_t dy = LoopDistance(y - player->y, 2 * MapState.GetHeight(), MapState.loopVertical);
  // Only eight-direction mode with a behaviour version of at least 220 uses the diagonal zone. Any
  // other setting falls through to the axis-by-axis path with a random tie-break.
  if (MovementDirections() == 8 && GameBehaviorVersion() >= 220) {
    slideOnce = true;
    if (dx == 0 && dy == 0) return;
    if (RoughlyDiagonal(dx, dy)) {
      MoveInDirection(dx > 0 ? (dy > 0 ? 3 : 9) : (dy > 0 ? 1 : 7), true);
    } else if (std::abs(dx) > std::abs(dy)) {
      MoveInDirection(dx > 0 ? 6 : 4, true);
    } else {
      MoveInDirection(dy > 0 ? 2 : 8, true);
    }
    return;
  }
  int32_t a = std::abs(dx), b = std::abs(dy);
  if (a == b) {
    if (MapRandom() & 1) {
      ++b;
    } else {
      ++a;
    }
  }
  // A positive dx means this character is to the right of the player, so moving away means moving
  // right (6).
  const int32_t horizontal = dx > 0 ? 6 : 4, vertical = dy > 0 ? 2 : 8;
  if (a > b) {
    MoveInDirection(horizontal, true);
    if (!IsMoving() && dy != 0) MoveInDirection(vertical, true);
  } else {
    MoveInDirection(vertical, true);
    if (!IsMoving() && dx != 0) MoveInDirection(horizontal, true);
  }
}

void Game_Character::StepBackward() {
  const bool wasFixed = directionFixed;
  // Fixing the direction keeps the current facing while the character moves the opposite way.
  // Direction 5 and values outside 1-9 make no move.
  directionFixed = true;
  if (direction >= 1 && direction <= 9 && direction != 5) MoveInDirection(10 - direction, false);
  directionFixed = wasFixed;
}

// Offsets are scaled by the step size, and the character faces along the longer axis, with
// vertical winning a tie. The landing point is tested with direction 0. A jump in place skips both
// the facing and the test. Duration: for dx 3, dy 4, step size 1 and move speed 4, the distance is
// 5, jumpHalf is (5 - 4 + 15) / 2 = 8, and jumpFrames is 16.
void Game_Character::Jump(int32_t dx, int32_t dy) {
  dx *= stepSize;
  dy *= stepSize;
  if (dx != 0 || dy != 0) {
    if (std::abs(dy) >= std::abs(dx)) {
      Face(dy < 0 ? 8 : 2);
    } else {
      Face(dx < 0 ? 4 : 6);
    }
    if (!CanMove(x + dx, y + dy, 0)) return;
  }
  if (walkAnimation || stepAnimation) pattern = basePattern;
  animCounter = 0.0;
  savedDirection = 0;
  x += dx;
  y += dy;
  standFrames = 0;
  const int32_t distance = static_cast<int32_t>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  jumpHalf = (distance - moveSpeed + 15) / 2;
  jumpFrames = 2 * jumpHalf;
}

void Game_Character::TurnClockwise() {
  if (directionFixed) return;
  // Each table is indexed by the current direction, and 0 leaves it unchanged. The eight-direction
  // ring is 8, 9, 6, 3, 2, 1, 4, 7. With a four-direction graphic a diagonal facing has no entry,
  // so it stays as it is.
  static constexpr int32_t kEight[10] = {0, 4, 1, 2, 7, 0, 3, 8, 9, 6};
  static constexpr int32_t kFour[10] = {0, 0, 4, 0, 8, 0, 2, 0, 6, 0};
  if (direction >= 0 && direction <= 9) {
    const int32_t next = eightDirGraphic ? kEight[direction] : kFour[direction];
    if (next != 0) direction = static_cast<int16_t>(next);
  }
  standFrames = 0;
}

void Game_Character::TurnCounterclockwise() {
  if (directionFixed) return;
  // The reverse rings of TurnClockwise.
  static constexpr int32_t kEight[10] = {0, 2, 3, 6, 1, 0, 9, 4, 7, 8};
  static constexpr int32_t kFour[10] = {0, 0, 6, 0, 2, 0, 8, 0, 4, 0};
  if (direction >= 0 && direction <= 9) {
    const int32_t next = eightDirGraphic ? kEight[direction] : kFour[direction];
    if (next != 0) direction = static_cast<int16_t>(next);
  }
  standFrames = 0;
}

// The player's position is rounded by a quarter tile of pixel offset, as in MoveToward, and the
// turn is skipped when the result equals this character's own position. Facing toward uses the
// diagonal zone in any movement mode and leaves Face to fold diagonals for four-direction
// graphics. Facing away uses diagonals only in eight-direction mode from version 220 on.
void Game_Character::FaceTowardOrAway(bool away) {
  const Game_Character* player = LivePlayer;
  if (!player || directionFixed) return;
  const int32_t quarter = CharacterTileSize() / 4;
  const int32_t dx = LoopDistance(x - player->x, 2 * MapState.GetWidth(), MapState.loopHorizontal) -
                     (player->pixelOffsetX >= quarter ? 1 : 0);
  const int32_t dy = LoopDistance(y - player->y, 2 * MapState.GetHeight(), MapState.loopVertical) -
                     (player->pixelOffsetY >= quarter ? 1 : 0);
  if (dx == 0 && dy == 0) return;
  if (!away) {
    if (RoughlyDiagonal(dx, dy)) {
      Face(dx <= 0 ? (dy <= 0 ? 3 : 9) : (dy <= 0 ? 1 : 7));
    } else if (std::abs(dy) < std::abs(dx)) {
      Face(dx <= 0 ? 6 : 4);
    } else {
      // A positive dy means this character is below the player, so it faces up. A tie between the
      // axes also lands here, on the vertical facing.
      Face(dy > 0 ? 8 : 2);
    }
    return;
  }
  if (MovementDirections() == 8 && GameBehaviorVersion() >= 220 && RoughlyDiagonal(dx, dy)) {
    Face(dx <= 0 ? (dy <= 0 ? 7 : 1) : (dy <= 0 ? 9 : 3));
  } else if (std::abs(dy) >= std::abs(dx)) {
    Face(dy <= 0 ? 8 : 2);
  } else {
    Face(dx <= 0 ? 4 : 6);
  }
}

void Game_Character::TurnTowardPlayer() { FaceTowardOrAway(false); }
void Game_Character::TurnAwayFromPlayer() { FaceTowardOrAway(true); }

void Game_Character::FaceVector(int32_t dx, int32_t dy) {
  if (!eightDirGraphic || directionFixed) return;
  // Tenths of a degree, 0 up and clockwise; truncated as the game's data expects.
  const int32_t a = static_cast<int32_t>(std::atan2(static_cast<double>(dx), -static_cast<double>(dy)) /
                                             3.1415926535 * 1800 + 3600) % 3600;
  // k = (a + 225) / 450 rounds to the nearest 45-degree sector. Angles from 337.5 degrees up give
  // k 8, which is why up appears at both ends. For example, dx 1 and dy -1 gives a of about 450,
  // so k is 1 and the facing is 9.
  static constexpr int32_t kFacing[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
  const int32_t k = (a + 225) / 450;
  direction = static_cast<int16_t>(kFacing[std::clamp(k, 0, 8)]);
  standFrames = 0;
}

// fineX and fineY count four units per pixel, and pixelOffset counts pixels within a half cell.
// The step size is forced to 1 for the collision tests and restored at the end. For example, with
// half 16, an offset of 10 and dx 9: t is 19, so x advances and dx becomes -7. The next pass gives
// offset 3, and fineX gains 64 - 28 = 36, which is 4·9.
void Game_Character::MoveByPixels(int32_t dx, int32_t dy) {
  const int32_t half = CharacterTileSize() / 2;
  pixelRequestX += dx;
  pixelRequestY += dy;
  const int32_t savedStep = stepSize;
  stepSize = 1;
  const int32_t startX = fineX, startY = fineY;
  if (dx != 0 && half > 0) {
    pixelMoved = 1;
    if (dx > 0) {
      for (;;) {
        // While the character straddles the row below (a Y offset), the column to the right must
        // also allow a step down. When blocked moving right, the offset is dropped and fineX is
        // pulled back by it.
        if (!CanMove(x, y, 6) || (pixelOffsetY >= 1 && !CanMove(x + 1, y, 2))) {
          fineX -= 4 * pixelOffsetX;
          pixelOffsetX = 0;
          break;
        }
        const int32_t t = pixelOffsetX + dx;
        if (t < half) {
          pixelOffsetX = t;
          fineX += 4 * dx;
          break;
        }
        ++x;
        crossedCell = 1;
        fineX += 4 * half;
        dx -= half;
        if (dx == 0) break;
      }
    } else {
      for (;;) {
        if (!CanMove(x, y, 4) || (pixelOffsetY >= 1 && !CanMove(x - 1, y, 2))) {
          // When blocked moving left, the existing offset can still be spent, down to zero.
          const int32_t c = std::max(dx, -pixelOffsetX);
          fineX += 4 * c;
          pixelOffsetX += c;
          break;
        }
        const int32_t t = pixelOffsetX + dx;
        if (t >= 0) {
          pixelOffsetX = t;
          fineX += 4 * dx;
          break;
        }
        --x;
        crossedCell = 1;
        fineX -= 4 * half;
        dx += half;
        if (dx == 0) break;
      }
    }
  }
  if (dy != 0 && half > 0) {
    pixelMoved = 1;
    if (dy > 0) {
      for (;;) {
        // The vertical loops mirror the horizontal ones, with the column to the right tested while
        // an X offset is held.
        if (!CanMove(x, y, 2) || (pixelOffsetX >= 1 && !CanMove(x, y + 1, 6))) {
          fineY -= 4 * pixelOffsetY;
          pixelOffsetY = 0;
          break;
        }
        const int32_t t = pixelOffsetY + dy;
        if (t < half) {
          pixelOffsetY = t;
          fineY += 4 * dy;
          break;
        }
        ++y;
        crossedCell = 1;
        fineY += 4 * half;
        dy -= half;
        if (dy == 0) break;
      }
    } else {
      for (;;) {
        if (!CanMove(x, y, 8) || (pixelOffsetX >= 1 && !CanMove(x, y - 1, 6))) {
          const int32_t c = std::max(dy, -pixelOffsetY);
          fineY += 4 * c;
          pixelOffsetY += c;
          break;
        }
        const int32_t t = pixelOffsetY + dy;
        if (t >= 0) {
          pixelOffsetY = t;
          fineY += 4 * dy;
          break;
        }
        --y;
        crossedCell = 1;
        fineY -= 4 * half;
        dy += half;
        if (dy == 0) break;
      }
    }
  }
  const int32_t movedX = fineX - startX, movedY = fineY - startY;
  pixelsMovedX += movedX / 4;
  pixelsMovedY += movedY / 4;
  stepSize = savedStep;
  // Only the player moves the camera, and it moves by the same four-per-pixel amounts.
  if (isPlayer) MoveCameraBy(movedX, movedY);
}

// Scroll values use the same four-per-pixel units. lineX is four times the screen x at which the
// character's left edge would sit centred, shifted by the camera offset. For example, on a
// 640-wide screen with a 32-pixel tile and offset 0, lineX is 1216 (4·304). The camera follows
// only while the character moves outward past that line. Maps that do not loop clamp to 0..(map -
// screen)·4, and looping maps wrap.
void Game_Character::MoveCameraBy(int32_t movedX, int32_t movedY) {
  if (MapServices.scrollLocked && MapServices.scrollLocked()) return;
  // The camera keeps the player's centre at the middle of the screen (moved by system variables 131 and 132)
  // where the map allows.
  const int32_t tile = CharacterTileSize();
  const int64_t mapWidth = int64_t{MapState.GetWidth()} * tile;
  const int64_t mapHeight = int64_t{MapState.GetHeight()} * tile;
  int64_t rx = fineX / 4 - MapState.scrollX / 4;
  int64_t ry = fineY / 4 - MapState.scrollY / 4;
  // On looping maps the position relative to the scroll is lifted by whole map widths or heights
  // until it is no longer negative.
  if (MapState.loopHorizontal && mapWidth > 0) {
    while (rx < 0) rx += mapWidth;
  }
  if (MapState.loopVertical && mapHeight > 0) {
    while (ry < 0) ry += mapHeight;
  }
  const int64_t sw = GameScreenWidth(), sh = GameScreenHeight();
  const int64_t lineX = 2 * (sw + 2 * int64_t{MapSystemVariable(kCameraOffsetXVariable)} - tile);
  const int64_t lineY = 2 * (sh + 2 * int64_t{MapSystemVariable(kCameraOffsetYVariable)} - tile);
  auto clampTo = [](int64_t v, int64_t high) { return std::max<int64_t>(0, std::min(v, high)); };
  if (movedY > 0 && 4 * ry > lineY) {
    int64_t v = int64_t{MapState.scrollY} + movedY;
    if (!MapState.loopVertical) v = clampTo(v, (mapHeight - sh) * 4);
    MapState.scrollY = static_cast<int32_t>(v);
  }
  if (movedX < 0 && 4 * rx < lineX) {
    const int64_t span = mapWidth * 4;
    MapState.scrollX = static_cast<int32_t>(MapState.loopHorizontal && span > 0
                                                ? (span + movedX + MapState.scrollX) % span
                                                : std::max<int64_t>(0, int64_t{MapState.scrollX} + movedX));
  }
  if (movedX > 0 && 4 * rx > lineX) {
    int64_t v = int64_t{MapState.scrollX} + movedX;
    if (!MapState.loopHorizontal) v = clampTo(v, (mapWidth - sw) * 4);
    MapState.scrollX = static_cast<int32_t>(v);
  }
  if (movedY < 0 && 4 * ry < lineY) {
    const int64_t span = mapHeight * 4;
    MapState.scrollY = static_cast<int32_t>(MapState.loopVertical && span > 0
                                                ? (span + movedY + MapState.scrollY) % span
                                                : std::max<int64_t>(0, int64_t{MapState.scrollY} + movedY));
  }
}

// The kind is chosen by substrings found anywhere in the name, and only the all-lower or all-upper
// extension matches. A later test overrides an earlier one, so "$" wins over the others.
void Game_Character::SetGraphicName(const std::string& name) {
  graphicName = name;
  sheetKind = 0;
  auto contains = [&](const char* a, const char* b) {
    return name.find(a) != std::string::npos || name.find(b) != std::string::npos;
  };
  if (contains("T.png", "T.PNG")) sheetKind = 1;
  if (contains("TX.png", "TX.PNG")) sheetKind = 2;
  if (contains("$.png", "$.PNG")) sheetKind = -1;
}

void Game_Character::SetOverlayGraphicName(const std::string& name, int32_t slot) {
  // Slots are 1-based and clamped to 1..5. The list grows to reach the slot, and trailing empty
  // names are trimmed, so clearing the last slot shortens the list.
  slot = std::min(5, std::max(1, slot));
  if (overlayNames.size() < static_cast<size_t>(slot)) overlayNames.resize(static_cast<size_t>(slot));
  overlayNames[static_cast<size_t>(slot - 1)] = name;
  overlaysChanged = 1;
  while (!overlayNames.empty() && overlayNames.back().empty()) overlayNames.pop_back();
}
