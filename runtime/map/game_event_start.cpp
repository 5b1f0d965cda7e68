// How a map event starts and moves on its own: the overlap and contact starts, the page conditions, the
// autonomous movement with its touch checks, and the wrap around a looping map.
#include <cstdlib>

#include "runtime/data/basic_info.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/control_services.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_geometry.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/map/parallel_common_event.h"
#include "runtime/services/runtime_globals.h"

namespace {

// A left operand of a page condition inside this inclusive range is passed to SelfVariableOfEvent
// with the event's id before its value is looked up.
constexpr int32_t kMapSelfFirst = 1000000;
constexpr int32_t kMapSelfLast = 1199999;
// Half cells beyond which a chasing event gives up and wanders.
constexpr int32_t kChaseDistance = 20;

// MapRandom's value is reinterpreted as unsigned so that the modulo taken below can never give a
// negative remainder.
uint32_t UnsignedRandom() { return static_cast<uint32_t>(MapRandom()); }

// The event whose composite move is under way: its steps check contact at their target cells.
Game_Event* SteppingEvent = nullptr;

// Installed as BeforeCharacterStep only while a move runs. The hook fires for any character, so it
// acts only when that character is the stepping event. It checks contact at the step's target cell
// when the step is blocked, and on every step when the page has a hit range. This lets a blocked
// step into the player's cell still start the event.
void TouchBeforeStep(Game_Character& character, int32_t dir) {
  Game_Event* event = SteppingEvent;
  if (!event || &character != event) return;
  const int32_t s = event->stepSize;
  const int32_t tx = event->x + StepX(dir, s), ty = event->y + StepY(dir, s);
  if (!event->CanMove(event->x, event->y, dir) || event->HitRangeX() != 0 || event->HitRangeY() != 0) {
    event->CheckEventTouch(tx, ty);
  }
}

// Runs a character move of `event` with its steps checking contact.
template <typename Move>
void WithTouchChecks(Game_Event& event, Move move) {
  // The previous event and hook are saved and put back afterwards, so a nested call restores the
  // outer call's setup instead of clearing it.
  Game_Event* const previousEvent = SteppingEvent;
  auto* const previousHook = BeforeCharacterStep;
  SteppingEvent = &event;
  BeforeCharacterStep = TouchBeforeStep;
  move();
  SteppingEvent = previousEvent;
  BeforeCharacterStep = previousHook;
}

}  // namespace

// Checks at most four conditions in order and stops at the first slot whose op has bit 0 clear, so
// an unused slot ends the list. Both operands may be remapped to the event's self variables and
// own attributes. Their values are then compared with the operator held in the op's high four
// bits. True when every used condition passes, or when none is in use.
bool CheckEventPageConditions(const Game_EventPage& page, int32_t eventId) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t op = page.conditionOps[i];
    if (!(op & 1)) break;
    int32_t left = page.conditionLeft[i];
    if (left >= kMapSelfFirst && left <= kMapSelfLast) left = SelfVariableOfEvent(left, eventId);
    left = OwnAttributeOf(left, eventId);
    int32_t right = page.conditionRight[i];
    if (right >= kRelativeMapSelfFirst && right <= kRelativeMapSelfLast) right = SelfVariableOfEvent(right, eventId);
    right = OwnAttributeOf(right, eventId);
    if (!CompareByStartOperator(op >> 4, GetVariable(left), GetVariable(right))) return false;
  }
  return true;
}

// Byte 1 of the applied page's extra bytes widens the hit box horizontally and byte 2 vertically,
// and only when at least three bytes are stored. Without an applied page, or with an index past
// the pages, the range is 0.
int32_t Game_Event::HitRangeX() const {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= definition.pages.size()) return 0;
  const auto& bytes = definition.pages[static_cast<size_t>(pageIndex)].extraBytes;
  return bytes.size() >= 3 ? bytes[1] : 0;
}

int32_t Game_Event::HitRangeY() const {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= definition.pages.size()) return 0;
  const auto& bytes = definition.pages[static_cast<size_t>(pageIndex)].extraBytes;
  return bytes.size() >= 3 ? bytes[2] : 0;
}

// An erase under way keeps eraseLength away from -1, which blocks starts; a page without commands
// never starts.
bool Game_Event::CanRequestStart() const { return !commands.empty() && eraseLength == -1; }

// True only when the event draws nothing (no tile chip and no graphic) or passes through, and the
// map lets it move from its own cell. The touch checks require this to be false, while the overlap
// start in CheckStartConditions requires it to be true.
bool Game_Event::IsOverlappable() const {
  const bool showsNothing = tileChip == -1 && graphicName.empty();
  if (!showsNothing && !passThrough) return false;
  return MapState.CanMoveFrom(x, y, 0, stepSize);
}

// Starts an event-contact page when the player lies in a box around the target cell. Rows widen by
// the hit range, plus one for a tall player. Columns widen by the hit range plus one on each side.
// Example: target (10, 6), ranges 0, short player: the player qualifies at x 9 to 11 and y 6 only.
// Nothing happens without a player, while the main interpreter runs, or once the map no longer
// finds this event's id.
void Game_Event::CheckEventTouch(int32_t targetX, int32_t targetY) {
  const Game_Character* player = LivePlayer;
  if (!player || MainInterpreterRunning() || !MapState.FindEvent(id)) return;
  if (trigger != EventTrigger::EventContact) return;
  const int32_t rx = HitRangeX(), ry = HitRangeY();
  const int32_t pt = player->tallCollision ? 1 : 0;
  const bool rows = targetY - ry - pt <= player->y && player->y <= targetY + ry + pt;
  const bool columns = targetX - rx - 1 <= player->x && player->x <= targetX + rx + 1;
  if (rows && columns && jumpFrames <= 0 && !IsOverlappable() && CanRequestStart()) startRequest = true;
}

// Overlap start: an event-contact page starts when the player is inside the event's own box and
// the event is overlappable. The box's lower row edge gains the tall-player extra only when the
// event itself is not tall. Example: a short event at y 6, ry 0, a tall player: py from 5 to 7
// qualifies. An auto-run page requests a start on every call for as long as it can.
void Game_Event::CheckStartConditions() {
  const Game_Character* player = LivePlayer;
  if (trigger == EventTrigger::EventContact && player && !MainInterpreterRunning()) {
    const int32_t rx = HitRangeX(), ry = HitRangeY();
    const int32_t pt = player->tallCollision ? 1 : 0;
    const int32_t px = player->x, py = player->y;
    const bool rows = py >= y - ry - pt && py - (tallCollision ? 0 : pt) <= y + ry;
    const bool columns = x - rx - 1 <= px && px <= x + rx + 1;
    if (rows && columns && jumpFrames <= 0 && IsOverlappable() && CanRequestStart()) startRequest = true;
  }
  if (trigger == EventTrigger::AutoRun && CanRequestStart()) startRequest = true;
}

// Reports whether the cell changed, so a blocked or turn-only move returns false.
bool Game_Event::StepWithTouch(int32_t dir, bool turn) {
  const int32_t oldX = x, oldY = y;
  WithTouchChecks(*this, [&] { MoveInDirection(dir, turn); });
  return x != oldX || y != oldY;
}

// Direction codes follow the numeric keypad: 2 down, 4 left, 6 right, 8 up, and 1, 3, 7, 9 the
// diagonals.
bool Game_Event::MoveDown(bool turn) { return StepWithTouch(2, turn); }
bool Game_Event::MoveLeft(bool turn) { return StepWithTouch(4, turn); }
bool Game_Event::MoveRight(bool turn) { return StepWithTouch(6, turn); }
bool Game_Event::MoveUp(bool turn) { return StepWithTouch(8, turn); }
bool Game_Event::MoveDownLeft(bool turn) { return StepWithTouch(1, turn); }
bool Game_Event::MoveDownRight(bool turn) { return StepWithTouch(3, turn); }
bool Game_Event::MoveUpLeft(bool turn) { return StepWithTouch(7, turn); }
bool Game_Event::MoveUpRight(bool turn) { return StepWithTouch(9, turn); }

void Game_Event::MoveRandom() {
  WithTouchChecks(*this, [&] { Game_Character::MoveRandom(); });
}

void Game_Event::MoveTowardPlayer() {
  WithTouchChecks(*this, [&] { Game_Character::MoveTowardPlayer(); });
}

// Direction 5 or a code outside 1 to 9 makes no move. The step is taken without turning because it
// already goes the way the event faces.
void Game_Event::MoveForward() {
  if (direction >= 1 && direction <= 9 && direction != 5) StepWithTouch(direction, false);
}

// Returns at once only when own movement is disallowed while the main interpreter runs. A move
// then waits until standFrames exceeds 20 × frequency², so frequency 3 needs more than 180 frames.
// Type 1 follows the route. Type 2 wanders: rolls 0 to 3 move randomly, 4 moves forward, and 5
// resets standFrames so the wait starts over. Type 3 chases the player.
void Game_Event::UpdateOwnMovement() {
  if (!OwnMovementAllowed() && MainInterpreterRunning()) return;
  if (int64_t{standFrames} <= int64_t{20} * moveFrequency * moveFrequency) return;
  switch (moveType) {
    case 1:
      ExecuteMoveCommand();
      break;
    case 2: {
      const uint32_t r = UnsignedRandom() % 6;
      if (r <= 3) {
        MoveRandom();
      } else if (r == 4) {
        MoveForward();
      } else {
        standFrames = 0;
      }
      break;
    }
    case 3: {
      const Game_Character* player = LivePlayer;
      if (!player) break;
      // Positions count half cells, so the map spans twice its width and height. Example: 12
      // across and 8 down gives 20, which reaches kChaseDistance, and the event wanders instead of
      // chasing.
      const int32_t dx = LoopDistance(x - player->x, 2 * MapState.GetWidth(), MapState.loopHorizontal);
      const int32_t dy = LoopDistance(y - player->y, 2 * MapState.GetHeight(), MapState.loopVertical);
      if (std::abs(dx) + std::abs(dy) >= kChaseDistance) {
        MoveRandom();
        break;
      }
      const uint32_t r = UnsignedRandom() % 6;
      if (r <= 3) {
        MoveTowardPlayer();
      } else if (r == 4) {
        MoveRandom();
      } else {
        MoveForward();
      }
      break;
    }
    default:
      break;
  }
}

// Only a diagonal pixel request, with both components nonzero, checks a touch here. The cell ahead
// is x + 1 when moving right. When moving left it is x - 1, or x when a positive pixel offset
// already reaches into the next half cell; y works the same way.
void Game_Event::UpdateDiagonalContact() {
  if (pixelRequestX == 0 || pixelRequestY == 0) return;
  const int32_t ox = pixelOffsetX > 0 ? 1 : 0, oy = pixelOffsetY > 0 ? 1 : 0;
  const int32_t cx = pixelRequestX > 0 ? x + 1 : x + ox - 1;
  const int32_t cy = pixelRequestY > 0 ? y + 1 : y + oy - 1;
  CheckEventTouch(cx, cy);
}

// A cell is 2 × CharacterTileSize fine units, and the map spans w2 half cells. x is brought back
// into 0 to w2 - 1, and fineX moves by the same whole span each time, so the fine position keeps
// its offset from the cell and a slide carries on across the seam. Example: w2 20, x 20 becomes 0,
// and fineX drops by 20 cells.
void Game_Event::WrapAroundLoopingMap() {
  const int64_t cell = 2 * int64_t{CharacterTileSize()};
  const int32_t w2 = 2 * MapState.GetWidth(), h2 = 2 * MapState.GetHeight();
  const int32_t spanX = static_cast<int32_t>(w2 * cell), spanY = static_cast<int32_t>(h2 * cell);
  if (MapState.loopHorizontal && w2 > 0 &&
      ((x < 0 && fineX >= x * cell) || (x >= w2 && fineX <= x * cell))) {
    while (x >= w2) {
      x -= w2;
      fineX -= spanX;
    }
    while (x < 0) {
      x += w2;
      fineX += spanX;
    }
  }
  if (MapState.loopVertical && h2 > 0 &&
      ((y < 0 && fineY <= y * cell) || (y >= h2 && fineY >= y * cell))) {
    while (y >= h2) {
      y -= h2;
      fineY -= spanY;
    }
    while (y < 0) {
      y += h2;
      fineY += spanY;
    }
  }
}
