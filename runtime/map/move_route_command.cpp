// The move-route command: a character gets a route of its own to run as its forced route.
#include "runtime/map/map_event_commands.h"

#include "runtime/data/basic_info.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_interpreter_seam.h"

namespace {

// The route option bit that makes the interpreter wait for the route's end.
constexpr uint8_t kWaitForRouteEnd = 4;
// From this behaviour version a route's arguments are read once when the route is given.
constexpr int32_t kResolveArgumentsVersion = 230;
// Move codes whose argument 0 names the variable they write: it stays as stored.
constexpr uint8_t kMoveCodeStoreVariable = 28;
constexpr uint8_t kMoveCodeStoreVariableAlt = 55;

}  // namespace

CommandResult CommandMoveRoute(Game_EventInterpreter& interpreter) {
  const int32_t characterOperand = interpreter.Arg(1);
  Game_Character* ch = FindCharacter(interpreter.ResolveCharacter(characterOperand));
  const Game_EventCommand* command = interpreter.CurrentCommand();
  // A stored command may carry no route: there is nothing to run, so nothing to wait for either.
  if (ch == nullptr || command == nullptr || command->routes.empty()) return CommandResult::YieldTrue;
  Game_MoveRoute route = command->routes[0];
  if (route.routeOptions & kWaitForRouteEnd) interpreter.waitedCharacter = characterOperand;
  if (GameBehaviorVersion() >= kResolveArgumentsVersion) {
    // Relative self variables and attributes in the arguments name the character's own.
    const int32_t ownEvent = interpreter.mapEventId;
    interpreter.mapEventId = ch->id;
    for (Game_MoveCommand& move : route.commands) {
      for (size_t i = 0; i < move.args.size(); ++i) {
        if (i == 0 && (move.code == kMoveCodeStoreVariable || move.code == kMoveCodeStoreVariableAlt)) continue;
        move.args[i] = interpreter.ReadOperand(move.args[i]);
      }
    }
    interpreter.mapEventId = ownEvent;
  }
  ch->GiveForcedRoute(route);
  return CommandResult::YieldTrue;
}
