// The move-route executors: a character's route (forced routes and the player's) and a map event's own page
// route, whose steps check contact with the player. Each call runs instant commands on until a turn, a step or
// a wait ends it.
#include <algorithm>
#include <string>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_model.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_geometry.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/services/error_output.h"

namespace {

// Route option bits.
constexpr uint8_t kRepeatRoute = 0x01;
// With this bit a step command advances the route whether or not the character moved; without it
// the step is retried on later calls until the character leaves its cell or jumps.
constexpr uint8_t kSkipImpossible = 0x02;

// Variables in this range may not appear in route arguments: RewriteArgument reports an error and
// uses 0.
constexpr int32_t kCommonSelfFirst = 1600000;
constexpr int32_t kCommonSelfLast = 1699999;
// System variable 50: routes go on while their character is still moving or jumping.
constexpr int32_t kRouteIgnoresMotionVariable = 50;
// The system database type whose item 0 names the graphics of code 44.
constexpr int32_t kRouteGraphicType = 8;
// From this behaviour version a standing-pattern command also sets the current pattern at once,
// not only the base pattern.
constexpr int32_t kPatternsFollowVersion = 306;

enum class CommandClass { Step, Turn, Instant };

// Step codes are 0 to 7, 16 to 21, 53 and 54; turn codes are 8 to 15 and 22 to 27. Run continues
// past instant commands in the same call, ends after one turn, and after a step advances only as
// the option or the movement allows.
CommandClass ClassOf(uint8_t code) {
  if (code <= 7 || (code >= 16 && code <= 21) || code == 53 || code == 54) return CommandClass::Step;
  if ((code >= 8 && code <= 15) || (code >= 22 && code <= 27)) return CommandClass::Turn;
  return CommandClass::Instant;
}

// Relative self variable numbers become the self variable of event e; any other number passes
// through unchanged.
int32_t RelativeSelf(int32_t a, int32_t e) {
  return (a >= kRelativeMapSelfFirst && a <= kRelativeMapSelfLast) ? SelfVariableOfEvent(a, e) : a;
}

void ReportRouteError(const char* japanese) { ShowErrorMessage(LocalizeText(japanese), GetEventLocationText(), ""); }

// The first rewriting of one stored argument of the copied command.
int32_t RewriteArgument(int32_t a, const Game_Character& c, bool ownRoute) {
  // Relative self numbers are refused only on a character route for a character with a negative
  // ID, with an error and 0. Elsewhere they resolve against the character's ID.
  if (a >= kRelativeMapSelfFirst && a <= kRelativeMapSelfLast) {
    if (!ownRoute && c.id < 0) {
      ReportRouteError("[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
      return 0;
    }
    return RelativeSelf(a, c.id);
  }
  // Only character routes map own attributes here; the common-self check then applies to both
  // kinds of route.
  if (!ownRoute) a = OwnAttributeOf(a, c.id);
  if (a >= kCommonSelfFirst && a <= kCommonSelfLast) {
    ReportRouteError("[動作指定]ではコモンセルフ変数を利用できません。");
    return 0;
  }
  return a;
}

// One pass over a character's route, built for each call. For an event's own route, event_ is set
// and steps and movement go through the Game_Event methods. args_ points at the current command's
// rewritten copy and is valid only while Perform runs.
class RouteRun {
 public:
  RouteRun(Game_Character& character, Game_Event* ownEvent) : c_(character), event_(ownEvent) {}

  void Run() {
    // An event's own route always waits for jumping and moving to finish; a character route waits
    // too unless system variable 50 is nonzero.
    if (event_ || MapSystemVariable(kRouteIgnoresMotionVariable) == 0) {
      if (c_.jumpFrames > 0 || c_.IsMoving()) return;
    }
    for (;;) {
      const int64_t n = static_cast<int64_t>(c_.route.commands.size());
      const int64_t index = c_.routeIndex;
      // An index outside 0 to n, or a pending wait, stops the run; this loop never counts the wait
      // down.
      if (index < 0 || index > n || c_.routeWait > 0) return;
      if (index == n) {
        EndOfRoute(n);
        return;
      }
      // The command is copied so that rewriting its arguments, done again each time it runs,
      // leaves the stored route unchanged.
      Game_MoveCommand command = c_.route.commands[static_cast<size_t>(index)];
      for (int32_t& a : command.args) a = RewriteArgument(a, c_, event_ != nullptr);
      args_ = &command.args;
      const CommandClass kind = ClassOf(command.code);
      Perform(command.code);
      if (kind == CommandClass::Instant) {
        Advance();
        continue;
      }
      if (kind == CommandClass::Turn) {
        Advance();
        return;
      }
      if (c_.route.routeOptions & kSkipImpossible) {
        Advance();
      } else {
        // The same off-grid test as PlayerBetweenCells: the step counts as begun, and the index
        // advances, once the character has left its cell position or started a jump.
        const int32_t cell = 2 * CharacterTileSize();
        const bool offGrid = int64_t{c_.fineX} - 4 * int64_t{c_.pixelOffsetX} != int64_t{c_.x} * cell ||
                             int64_t{c_.fineY} - 4 * int64_t{c_.pixelOffsetY} != int64_t{c_.y} * cell;
        c_.moving = offGrid;
        if (offGrid || c_.jumpFrames > 0) Advance();
      }
      return;
    }
  }

 private:
  // routeIndex is 16 bits wide, so the increment is narrowed back.
  void Advance() { c_.routeIndex = static_cast<int16_t>(c_.routeIndex + 1); }

  // A repeating route with commands restarts at index 0. Otherwise a forced route hands back the
  // saved route and index; clearing the saved commands lets GiveForcedRoute save again next time.
  void EndOfRoute(int64_t n) {
    // A route without commands has nothing to repeat: it ends, so that nobody waits for it for ever.
    if ((c_.route.routeOptions & kRepeatRoute) && n > 0) {
      c_.routeIndex = 0;
      return;
    }
    if (c_.forcedRoute) {
      c_.forcedRoute = false;
      c_.route = c_.savedRoute;
      c_.routeIndex = c_.savedRouteIndex;
      c_.savedRoute.commands.clear();
    }
    c_.standFrames = 0;
  }

  // Arguments missing from the command read as 0.
  int32_t Raw(size_t i) const { return i < args_->size() ? (*args_)[i] : 0; }

  // The argument goes through the same relative-self and own-attribute mapping as a variable
  // number, and the result is read with GetVariable.
  int32_t Value(size_t i) const { return GetVariable(OwnAttributeOf(RelativeSelf(Raw(i), c_.id), c_.id)); }

  // Turning does nothing while directionFixed is set.
  void Turn(int32_t dir) {
    if (!c_.directionFixed) c_.Face(dir);
  }

  // Directions follow the numeric keypad layout that Perform uses: 2, 4, 6 and 8, then the
  // diagonals 1, 3, 7 and 9.
  void Step(int32_t dir, bool turn) {
    if (event_) {
      switch (dir) {
        case 2: event_->MoveDown(turn); break;
        case 4: event_->MoveLeft(turn); break;
        case 6: event_->MoveRight(turn); break;
        case 8: event_->MoveUp(turn); break;
        case 1: event_->MoveDownLeft(turn); break;
        case 3: event_->MoveDownRight(turn); break;
        case 7: event_->MoveUpLeft(turn); break;
        case 9: event_->MoveUpRight(turn); break;
        default: break;
      }
    } else {
      c_.MoveInDirection(dir, turn);
    }
  }

  // basePattern always changes; pattern follows only from the version constant onward.
  void StandingPattern(int32_t k) {
    c_.basePattern = static_cast<int16_t>(k);
    if (GameBehaviorVersion() >= kPatternsFollowVersion) c_.pattern = static_cast<int16_t>(k);
  }

  // Only settings 8 and 4 turn. Setting 8 takes the low three bits of the random number over all
  // eight directions, so r = 5 faces 3. Setting 4 takes the low two bits over 8, 6, 4 and 2. Any
  // other setting leaves the facing unchanged.
  void RandomFacing() {
    static constexpr int32_t kEight[8] = {8, 6, 4, 2, 1, 3, 7, 9};
    const int32_t setting = BasicSettingByte(BasicInfoBytes::MovementDirections);
    if (setting != 8 && setting != 4) return;
    const int32_t r = MapRandom();
    Turn(kEight[setting == 8 ? (r & 7) : (r & 3)]);
  }

  // The destination also goes through own-attribute mapping, but the source only through
  // relative-self mapping. The sum is formed in 64 bits and then narrowed, and a map refresh is
  // requested.
  void CopyVariable(bool add) {
    const int32_t d = OwnAttributeOf(RelativeSelf(Raw(0), c_.id), c_.id);
    const int32_t s = RelativeSelf(Raw(1), c_.id);
    const int64_t value = add ? int64_t{GetVariable(d)} + GetVariable(s) : int64_t{GetVariable(s)};
    SetVariable(d, static_cast<int32_t>(value));
    MapState.refreshRequested = true;
  }

  void Perform(uint8_t code) {
    static constexpr int32_t kStepDirections[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    switch (code) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        Step(kStepDirections[code], true);
        break;
      case 8: Turn(2); break;
      case 9: Turn(4); break;
      case 10: Turn(6); break;
      case 11: Turn(8); break;
      case 12: Turn(1); break;
      case 13: Turn(3); break;
      case 14: Turn(7); break;
      case 15: Turn(9); break;
      case 16:
        if (event_) {
          event_->MoveRandom();
        } else {
          c_.MoveRandom();
        }
        break;
      case 17:
        if (event_) {
          event_->MoveTowardPlayer();
        } else {
          c_.MoveTowardPlayer();
        }
        break;
      case 18: c_.MoveAwayFromPlayer(); break;
      case 19:
        if (event_) {
          event_->MoveForward();
        } else if (c_.direction >= 1 && c_.direction <= 9 && c_.direction != 5) {
          c_.MoveInDirection(c_.direction, false);
        }
        break;
      case 20: c_.StepBackward(); break;
      case 21: c_.Jump(Value(0), Value(1)); break;
      case 22: c_.TurnClockwise(); break;
      case 23: c_.TurnCounterclockwise(); break;
      case 24:
        if (MapRandom() & 1) {
          c_.TurnCounterclockwise();
        } else {
          c_.TurnClockwise();
        }
        break;
      case 25: RandomFacing(); break;
      case 26: c_.TurnTowardPlayer(); break;
      case 27: c_.TurnAwayFromPlayer(); break;
      case 28: CopyVariable(false); break;
      case 29: c_.moveSpeed = static_cast<int16_t>(Raw(0)); break;
      case 30: c_.moveFrequency = static_cast<int16_t>(Raw(0)); break;
      case 31: c_.animSpeed = static_cast<int16_t>(Raw(0)); break;
      case 32: c_.stepAnimation = true; break;
      case 33: c_.stepAnimation = false; break;
      case 34: c_.walkAnimation = true; break;
      case 35: c_.walkAnimation = false; break;
      case 36: c_.directionFixed = true; break;
      case 37: c_.directionFixed = false; break;
      case 38: c_.passThrough = true; break;
      case 39: c_.passThrough = false; break;
      case 40: c_.drawOnTop = true; break;
      case 41: c_.drawOnTop = false; break;
      case 44: c_.SetGraphicName(GetDatabaseString(SystemDatabase, kRouteGraphicType, Value(0), 0)); break;
      case 45: c_.opacity = static_cast<int16_t>(std::clamp(Value(0), 0, 255)); break;
      case 46:
        if (MapSound.playSound) MapSound.playSound(2, Value(0), 1, 0, -1);
        break;
      // Run returns without executing while routeWait is positive, so the wait is counted down
      // somewhere other than this loop.
      case 47: c_.routeWait = Value(0); break;
      case 48: c_.stepSize = 1; break;
      case 49: c_.stepSize = 2; break;
      case 50: StandingPattern(0); break;
      case 51: StandingPattern(1); break;
      case 52: StandingPattern(2); break;
      case 53: c_.MoveToward(true, Value(0), 0); break;
      case 54: c_.MoveToward(false, Value(0), Value(1)); break;
      case 55: CopyVariable(true); break;
      case 56: StandingPattern(3); break;
      case 57: StandingPattern(4); break;
      case 58: c_.lift = Value(0); break;
      default: break;
    }
  }

  Game_Character& c_;
  Game_Event* event_;
  const std::vector<int32_t>* args_ = nullptr;
};

}  // namespace

// Character routes pass no event, so the player's and forced routes use the Game_Character
// movement methods.
void Game_Character::ExecuteMoveCommand() { RouteRun(*this, nullptr).Run(); }

void Game_Event::ExecuteMoveCommand() { RouteRun(*this, this).Run(); }

void Game_Character::GiveForcedRoute(const Game_MoveRoute& newRoute) {
  // The current route is saved only when nothing is saved yet, so a second forced route keeps the
  // first saved route to return to.
  if (savedRoute.commands.empty()) {
    savedRoute = route;
    savedRouteIndex = routeIndex;
  }
  route = newRoute;
  forcedRoute = true;
  routeIndex = 0;
  savedDirection = 0;
  routeWait = 0;
  ExecuteMoveCommand();
  // With system variable 50 nonzero, the new route runs a second pass in the same call.
  if (MapSystemVariable(kRouteIgnoresMotionVariable) != 0) ExecuteMoveCommand();
}
