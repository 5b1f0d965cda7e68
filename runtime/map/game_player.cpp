/*
 * Drives the player character each frame and, through it, the start requests of map events.
 * UpdateControl turns direction input into steps, then UpdatePart runs the character update,
 * records pixel moves, moves the followers and the camera, wraps around a looping map and requests
 * starts of events the player stands on or touches; last, the decide key starts events at or in
 * front of the player. A start is only a request: RequestStart sets an event's startRequest when
 * that event can accept it. Followers replay the player's stepHistory and its newest-first pixel
 * histories. InstallPlayer publishes one player through LivePlayer and the MapServices follower
 * callbacks.
 */
#include "runtime/map/game_player.h"

#include <algorithm>

#include "runtime/data/basic_info.h"
#include "runtime/input/input_state.h"
#include "runtime/map/control_services.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_geometry.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"

namespace {

// System variable numbers: the follower spacing, and the first of consecutive per-follower shadow
// overrides, one for each follower k at this number plus k - 1.
constexpr int32_t kFollowerSpacingVariable = 37;
constexpr int32_t kFirstFollowerShadowVariable = 87;
// A gather fills the step history with this many zero entries, so followers read a no-move
// direction at their index instead of finding the history too short.
constexpr size_t kGatheredHistoryLength = 100;
// Indices of the player-control enable flags of the input state.
constexpr int kEnableDecide = 0;
constexpr int kEnableUp = 3;
constexpr int kEnableDown = 4;
constexpr int kEnableLeft = 5;
constexpr int kEnableRight = 6;

// Only the four straight directions have enable flags; any other code counts as disabled, so
// callers split diagonals into their two axes first.
bool DirectionEnabled(int32_t dir) {
  const uint8_t* enable = InputState.playerControlEnable;
  switch (dir) {
    case 8: return enable[kEnableUp] != 0;
    case 2: return enable[kEnableDown] != 0;
    case 4: return enable[kEnableLeft] != 0;
    case 6: return enable[kEnableRight] != 0;
    default: return false;
  }
}

bool IsStraight(int32_t dir) { return dir == 2 || dir == 4 || dir == 6 || dir == 8; }
bool IsDiagonal(int32_t dir) { return dir == 1 || dir == 3 || dir == 7 || dir == 9; }

int32_t TallExtra(const Game_Event& e) { return e.tallCollision ? 1 : 0; }

// The bounds check keeps a negative trigger, or one above 7, from indexing the table, and such a
// trigger counts as disabled.
bool KindEnabled(const Game_Player::TriggerKinds& kinds, int32_t trigger) {
  return trigger >= 0 && trigger < 8 && kinds[static_cast<size_t>(trigger)] == 1;
}

// A start request as the player's triggers set it: only for a page with commands and no erase under way.
void RequestStart(Game_Event& e) {
  if (e.CanRequestStart()) e.startRequest = true;
}

// A follower that stands outside the looping map once it has arrived comes back inside.
void WrapFollower(Game_Character& f) {
  const int32_t cell = 2 * CharacterTileSize();
  const int32_t w2 = 2 * MapState.GetWidth(), h2 = 2 * MapState.GetHeight();
  // The wrap happens only when the fine position sits exactly on the cell, so a follower is never
  // moved mid-slide. The double modulo handles negative cells: x -3, w2 20 gives ((-3 % 20) + 20)
  // % 20 = 17.
  if (MapState.loopHorizontal && w2 > 0 && (f.x < 0 || f.x >= w2) && int64_t{f.fineX} == int64_t{f.x} * cell) {
    f.x = static_cast<int32_t>(((int64_t{f.x} % w2) + w2) % w2);
    f.fineX = f.x * cell;
  }
  if (MapState.loopVertical && h2 > 0 && (f.y < 0 || f.y >= h2) && int64_t{f.fineY} == int64_t{f.y} * cell) {
    f.y = static_cast<int32_t>(((int64_t{f.y} % h2) + h2) % h2);
    f.fineY = f.y * cell;
  }
}

// The lambdas that InstallPlayer puts into MapServices capture nothing, so they reach the player
// through this pointer.
Game_Player* Installed = nullptr;

}  // namespace

// Followers 0 to 4 get ids -3 to -7, pass through other characters and are marked as followers.
// The player starts with no graphic and with an empty route and step history.
Game_Player::Game_Player() {
  SetGraphicName("");
  isPlayer = true;
  slideAlongWalls = true;
  TakeShadowSetting();
  cachedShadowNumber = -1;
  stepped = false;
  stepHistory.clear();
  route.commands.clear();
  followers.resize(kFollowerCount);
  for (int32_t i = 0; i < kFollowerCount; ++i) {
    Game_Character& f = followers[static_cast<size_t>(i)];
    f.passThrough = true;
    f.isFollower = true;
    f.id = -3 - i;
  }
}

void Game_Player::Refresh() {
  opacity = 255;
  blendMode = 0;
}

// Checked both before input and after the update, because the update can start an event or set a
// forced route between the two checks.
bool Game_Player::ControlBlocked() {
  return IsMoving() || MainInterpreterRunning() || forcedRoute || ScreenBlocksControl();
}

// The moving state and cell are taken before input so UpdatePart can tell whether this frame's
// input moved the player. The decide key needs a new press and its enable flag. It then offers
// only DecideKey pages, both at the player's cell and in front of it.
void Game_Player::UpdateControl(bool input, bool update) {
  const bool wasMoving = IsMoving();
  const int32_t x0 = x, y0 = y;
  if (input && !ControlBlocked()) InputSteps();
  if (update) UpdatePart(wasMoving, x0, y0);
  if (input && !ControlBlocked() && InputState.playerControlEnable[kEnableDecide] && InputState.decideNew) {
    TriggerKinds kinds{};
    kinds[EventTrigger::DecideKey] = 1;
    StartEventsAtPlayer(kinds);
    StartEventsInFront(kinds);
  }
}

// The contact check runs before the move, at the cell the step aims for, with dir 0 so no
// pixel-offset widening applies. The player turns unless its direction is fixed.
void Game_Player::StepByInput(int32_t dir) {
  StartEventsOnContact(x + StepX(dir, stepSize), y + StepY(dir, stepSize), 0);
  MoveInDirection(dir, !directionFixed);
}

// A basic setting of 8 allows diagonals, 4 allows straight moves only, and any other value ignores
// direction input. A diagonal with one axis disabled falls back to the enabled axis. Example: code
// 3 (down-right) with right disabled steps down (2); with both disabled nothing moves.
void Game_Player::InputSteps() {
  const int32_t setting = BasicSettingByte(BasicInfoBytes::MovementDirections);
  if (setting == 8) {
    const int32_t code = InputState.direction8;
    if (IsStraight(code)) {
      if (DirectionEnabled(code)) StepByInput(code);
    } else if (IsDiagonal(code)) {
      const int32_t vertical = (code == 1 || code == 3) ? 2 : 8;
      const int32_t horizontal = (code == 1 || code == 7) ? 4 : 6;
      const bool v = DirectionEnabled(vertical), h = DirectionEnabled(horizontal);
      if (v && h) {
        StepByInput(code);
      } else if (v) {
        StepByInput(vertical);
      } else if (h) {
        StepByInput(horizontal);
      }
    }
  } else if (setting == 4) {
    const int32_t code = InputState.direction4;
    if (IsStraight(code) && DirectionEnabled(code)) StepByInput(code);
  }
}

// Writes the shadow variable into extraBytes[0] and keeps the fine position from before the update
// so the camera moves by the fine change. Each nonzero pixel move goes to the front of the
// histories for the followers. Contact starts come last. Every call clears the per-frame pixel
// fields so the next frame starts from zero.
void Game_Player::UpdatePart(bool wasMoving, int32_t x0, int32_t y0) {
  const int32_t shadow = MapSystemVariable(kShadowVariable);
  if (cachedShadowNumber != shadow) {
    if (extraBytes.empty()) extraBytes.resize(1);
    extraBytes[0] = static_cast<uint8_t>(shadow);
  }
  const int32_t prevX = fineX, prevY = fineY;
  if (x != x0 || y != y0) movedByInput = true;
  Game_Character::Update();
  if (pixelsMovedX != 0 || pixelsMovedY != 0) {
    pixelHistoryX.insert(pixelHistoryX.begin(), pixelsMovedX);
    pixelHistoryY.insert(pixelHistoryY.begin(), pixelsMovedY);
    pixelHistoryPushed = true;
  }
  UpdateFollowers();
  // Computed before the wrap below, so the wrap's own jump does not move the camera here;
  // WrapAroundLoopingMap shifts scrollX and scrollY itself.
  MoveCameraBy(static_cast<int32_t>(int64_t{fineX} - prevX), static_cast<int32_t>(int64_t{fineY} - prevY));
  WrapAroundLoopingMap();
  // Unlike an event's own movement, the route runs whenever own movement is allowed or no main
  // interpreter runs. Type 1 waits the same 20 × frequency² frames, while a forced route steps
  // every frame.
  if (OwnMovementAllowed() || !MainInterpreterRunning()) {
    if (int64_t{standFrames} > int64_t{20} * moveFrequency * moveFrequency && moveType == 1) ExecuteMoveCommand();
    if (forcedRoute) ExecuteMoveCommand();
  }
  PixelMoveContact();
  // Event-contact pages are offered whenever the player stands still or has crossed a cell.
  // Player-contact pages are offered only after some movement, and movedByInput is consumed then.
  if (!IsMoving() || crossedCell) {
    TriggerKinds kinds{};
    kinds[EventTrigger::EventContact] = 1;
    if (wasMoving || movedByInput || crossedCell) {
      kinds[EventTrigger::PlayerContact] = 1;
      movedByInput = false;
    }
    StartEventsAtPlayer(kinds);
  }
  pixelMoved = crossedCell = 0;
  pixelRequestX = pixelRequestY = 0;
  pixelsMovedX = pixelsMovedY = 0;
}

// Wraps only when the fine position sits exactly on the cell. With scrolling free, x, fineX and
// scrollX all move by span = w × tile × 4 (2w half cells of 2 × tile each), so the view follows
// without a visible jump. With scrolling locked, the cell snaps into range and the fine position
// snaps to it. Example: w 10, x -1 gives ((-1 + 40) % 20 + 20) % 20 = 19.
void Game_Player::WrapAroundLoopingMap() {
  const int32_t tile = CharacterTileSize();
  const int32_t cell = 2 * tile;
  const int32_t w = MapState.GetWidth(), h = MapState.GetHeight();
  const bool locked = MapServices.scrollLocked && MapServices.scrollLocked();
  if (MapState.loopHorizontal && w > 0 && (x < 0 || x >= 2 * w) && int64_t{fineX} == int64_t{x} * cell) {
    if (!locked) {
      const int32_t span = w * tile * 4;
      while (x >= 2 * w) {
        x -= 2 * w;
        MapState.scrollX -= span;
        fineX -= span;
      }
      while (x < 0) {
        x += 2 * w;
        MapState.scrollX += span;
        fineX += span;
      }
    } else {
      x = static_cast<int32_t>(((int64_t{x} + 4 * w) % (2 * w) + 2 * w) % (2 * w));
      fineX = x * cell;
    }
  }
  if (MapState.loopVertical && h > 0 && (y < 0 || y >= 2 * h) && int64_t{fineY} == int64_t{y} * cell) {
    if (!locked) {
      const int32_t span = h * tile * 4;
      while (y >= 2 * h) {
        y -= 2 * h;
        MapState.scrollY -= span;
        fineY -= span;
      }
      while (y < 0) {
        y += 2 * h;
        MapState.scrollY += span;
        fineY += span;
      }
    } else {
      y = static_cast<int32_t>(((int64_t{y} + 4 * h) % (2 * h) + 2 * h) % (2 * h));
      fineY = y * cell;
    }
  }
}

// Turns the frame's pixel request into a contact cell and a keypad direction, then faces the
// player along the request.
void Game_Player::PixelMoveContact() {
  const int32_t px = pixelRequestX, py = pixelRequestY;
  if (px == 0 && py == 0) return;
  const int32_t ox = pixelOffsetX >= 1 ? 1 : 0, oy = pixelOffsetY >= 1 ? 1 : 0;
  // Moving right tests x + 1; moving left tests x - 1, or x itself when a positive offset already
  // reaches into the next half cell.
  const int32_t cx = px > 0 ? x + 1 : px < 0 ? x + ox - 1 : x;
  const int32_t cy = py > 0 ? y + 1 : py < 0 ? y + oy - 1 : y;
  // Example: px > 0 with py < 0 gives 9 (up-right); px < 0 with py 0 gives 4.
  const int32_t dir = py > 0 ? (px > 0 ? 3 : px < 0 ? 1 : 2) : py < 0 ? (px > 0 ? 9 : px < 0 ? 7 : 8) : (px > 0 ? 6 : 4);
  StartEventsOnContact(cx, cy, dir);
  FaceVector(px, py);
}

// Triggers 0 to 3 need the event's column within the hit range; event-contact pages get one more
// column on each side. Rows widen upward for a tall player and downward for a tall event. Returns
// true when any enabled event is in range, even if that event refuses the start request.
bool Game_Player::StartEventsAtPlayer(const TriggerKinds& kinds) {
  if (MainInterpreterRunning()) return false;
  const int32_t pt = tallCollision ? 1 : 0;
  bool met = false;
  for (Game_Event& e : MapState.events) {
    const int32_t rx = e.HitRangeX(), ry = e.HitRangeY();
    const bool rows = y - ry - pt <= e.y && e.y <= y + ry + TallExtra(e);
    bool columns = false;
    if (e.trigger >= 0 && e.trigger <= 3 && KindEnabled(kinds, e.trigger)) {
      columns = x - rx <= e.x && e.x <= x + rx;
    } else if (e.trigger == EventTrigger::EventContact && KindEnabled(kinds, e.trigger)) {
      columns = x - rx - 1 <= e.x && e.x <= x + rx + 1;
    }
    if (rows && columns && e.jumpFrames <= 0) {
      met = true;
      RequestStart(e);
    }
  }
  return met;
}

// Only player-contact and event-contact pages qualify, and overlappable events are skipped. A
// horizontal move with a positive y offset adds a row below, and a vertical move with a positive x
// offset adds a column to the right, because the player then straddles two half cells.
bool Game_Player::StartEventsOnContact(int32_t cellX, int32_t cellY, int32_t dir) {
  if (MainInterpreterRunning()) return false;
  const int32_t pt = tallCollision ? 1 : 0;
  const int32_t a = ((dir == 4 || dir == 6) && pixelOffsetY > 0) ? 1 : 0;
  const int32_t b = ((dir == 2 || dir == 8) && pixelOffsetX > 0) ? 1 : 0;
  bool met = false;
  for (Game_Event& e : MapState.events) {
    if (e.trigger != EventTrigger::PlayerContact && e.trigger != EventTrigger::EventContact) continue;
    const int32_t rx = e.HitRangeX(), ry = e.HitRangeY();
    const bool rows = cellY - ry - pt <= e.y && e.y <= cellY + ry + a + TallExtra(e);
    const bool columns = cellX - rx - 1 <= e.x && e.x <= cellX + rx + 1 + b;
    if (rows && columns && e.jumpFrames <= 0 && !e.IsOverlappable()) {
      RequestStart(e);
      met = true;
    }
  }
  return met;
}

// The front cell lies one step ahead on each axis the facing direction points along. Facing up
// with tall collision, it lies 2 above. A positive pixel offset moves it one half cell right or
// down. The first startable event found gets the request and ends the search. Only when none is
// found and the front cell is a counter does the search look two half cells further.
bool Game_Player::StartEventsInFront(const TriggerKinds& kinds) {
  if (MainInterpreterRunning()) return false;
  const int32_t f = direction, s = stepSize;
  const bool towardRight = f == 3 || f == 6 || f == 9, towardLeft = f == 1 || f == 4 || f == 7;
  const bool towardDown = f == 1 || f == 2 || f == 3, towardUp = f == 7 || f == 8 || f == 9;
  int32_t c = towardRight ? x + s : towardLeft ? x - s : x;
  int32_t d = towardDown ? y + s : towardUp ? (tallCollision ? y - 2 : y - s) : y;
  if (towardLeft && pixelOffsetX >= 1) ++c;
  if (f >= 7 && pixelOffsetY >= 1) ++d;
  const int32_t w2 = 2 * MapState.GetWidth(), h2 = 2 * MapState.GetHeight();
  // On a looping map, a front cell at or past either edge is moved back across the map before
  // matching.
  if (MapState.loopHorizontal) {
    if (c >= w2 - 1) {
      c += 1 - w2;
    } else if (c <= -1) {
      c += w2;
    }
  }
  if (MapState.loopVertical) {
    if (d >= h2 - 1) {
      d += 1 - h2;
    } else if (d <= -1) {
      d += h2;
    }
  }
  const int32_t pt = tallCollision ? 1 : 0;
  const int32_t u = (f == 4 || f == 5 || f == 6) ? pt : 0;
  const int32_t a = ((f == 4 || f == 6) && pixelOffsetY >= 1) ? 1 : 0;
  const int32_t b = ((f == 2 || f == 8) && pixelOffsetX >= 1) ? 1 : 0;
  // Skips disabled trigger kinds, jumping events and overlappable events, which the overlap start
  // handles instead.
  auto startable = [&](const Game_Event& e) {
    return KindEnabled(kinds, e.trigger) && e.jumpFrames <= 0 && !e.IsOverlappable();
  };
  for (Game_Event& e : MapState.events) {
    const int32_t rx = e.HitRangeX(), ry = e.HitRangeY();
    const bool rows = d - ry - u <= e.y && e.y <= d + ry + a + TallExtra(e);
    const bool columns = c - rx - 1 <= e.x && e.x <= c + rx + 1 + b;
    if (rows && columns && startable(e)) {
      RequestStart(e);
      return true;
    }
  }
  if (!MapState.IsCounterAt(c, d)) return false;
  // Across a counter: the cell one tile further.
  const int32_t c2 = towardRight ? c + 2 : towardLeft ? c - 2 : c;
  const int32_t d2 = towardDown ? d + 2 : towardUp ? d - 2 : d;
  for (Game_Event& e : MapState.events) {
    const int32_t rx = e.HitRangeX(), ry = e.HitRangeY();
    const bool rows = d2 - ry <= e.y && e.y <= d2 + ry + TallExtra(e);
    const bool columns = c2 - rx - 1 <= e.x && e.x <= c2 + rx + 1;
    if (rows && columns && startable(e)) {
      RequestStart(e);
      return true;
    }
  }
  return false;
}

// Every follower is placed on the player's exact position and offsets, and the pixel histories are
// emptied, so no follower replays a move made before the gather.
void Game_Player::GatherFollowers() {
  for (Game_Character& f : followers) {
    f.x = x;
    f.y = y;
    f.fineX = fineX;
    f.fineY = fineY;
    f.pixelOffsetX = pixelOffsetX;
    f.pixelOffsetY = pixelOffsetY;
  }
  stepHistory.assign(kGatheredHistoryLength, 0);
  pixelHistoryX.clear();
  pixelHistoryY.clear();
}

// Follower k (counting from 1) reads stepHistory[k × g] with g = max(1, spacing); spacing 2 sends
// follower 3 to index 6. Pixel moves come from index k × max(1, 3 × spacing). Frozen followers all
// repeat frozenStepDirection and the newest pixel move. Afterwards the oldest step is dropped and
// the pixel histories are cut to 18 × spacing entries, enough for the last follower's index of 15
// × spacing.
void Game_Player::UpdateFollowers() {
  const int32_t spacing = MapSystemVariable(kFollowerSpacingVariable);
  const int64_t g = std::max(1, spacing);
  const bool follow = FollowFlagOn();
  for (int32_t k = 1; k <= static_cast<int32_t>(followers.size()) && k <= kFollowerCount; ++k) {
    Game_Character& f = followers[static_cast<size_t>(k - 1)];
    if (follow) f.moveSpeed = moveSpeed;
    const int32_t v = MapSystemVariable(kFirstFollowerShadowVariable + k - 1);
    if (f.extraBytes.empty()) f.extraBytes.resize(1);
    // A shadow override of -1 uses the player's shadow variable, -2 or lower gives 255, and any
    // other value is stored as a byte.
    f.extraBytes[0] = static_cast<uint8_t>(v == -1 ? MapSystemVariable(kShadowVariable) : v <= -2 ? 255 : v);
    if (follow && stepped) {
      int32_t dir = 0;
      if (followersFrozen) {
        dir = frozenStepDirection;
      } else if (static_cast<int64_t>(stepHistory.size()) > k * g) {
        dir = stepHistory[static_cast<size_t>(k * g)];
      }
      if (dir >= 1 && dir <= 9 && dir != 5) f.MoveInDirection(dir, true);
    }
    if (follow && pixelHistoryPushed) {
      int32_t dx = 0, dy = 0;
      const size_t held = std::min(pixelHistoryX.size(), pixelHistoryY.size());
      const int64_t index = k * std::max<int64_t>(1, 3 * int64_t{spacing});
      if (followersFrozen && held > 1) {
        dx = pixelHistoryX[0];
        dy = pixelHistoryY[0];
      } else if (!followersFrozen && static_cast<int64_t>(held) > index) {
        dx = pixelHistoryX[static_cast<size_t>(index)];
        dy = pixelHistoryY[static_cast<size_t>(index)];
      }
      f.MoveByPixels(dx, dy);
      f.FaceVector(dx, dy);
    }
    f.Update();
    WrapFollower(f);
  }
  if (stepped && !followersFrozen && !stepHistory.empty()) stepHistory.pop_back();
  if (pixelHistoryPushed && !followersFrozen) {
    const int64_t keep = 18 * int64_t{spacing};
    while (static_cast<int64_t>(pixelHistoryX.size()) > keep && !pixelHistoryX.empty()) {
      pixelHistoryX.pop_back();
      if (!pixelHistoryY.empty()) pixelHistoryY.pop_back();
    }
  }
  pixelHistoryPushed = false;
  stepped = false;
}

// A null player clears the follower callbacks. The follower callback returns null for an index out
// of range or a follower without a graphic, so only shown followers answer as the party's.
void InstallPlayer(Game_Player* player) {
  Installed = player;
  LivePlayer = player;
  if (!player) {
    MapServices.follower = nullptr;
    MapServices.followersFrozen = nullptr;
    MapServices.storeFrozenStep = nullptr;
    return;
  }
  MapServices.follower = [](int32_t index) -> Game_Character* {
    if (!Installed || index < 0 || index >= static_cast<int32_t>(Installed->followers.size())) return nullptr;
    Game_Character& f = Installed->followers[static_cast<size_t>(index)];
    return f.graphicName.empty() ? nullptr : &f;
  };
  MapServices.followersFrozen = [] { return Installed && Installed->followersFrozen; };
  MapServices.storeFrozenStep = [](int32_t dir) {
    if (Installed) Installed->frozenStepDirection = dir;
  };
}

Game_Player* InstalledPlayer() { return Installed; }
