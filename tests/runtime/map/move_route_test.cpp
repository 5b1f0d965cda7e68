// The route executors: step, turn and instant commands with the skip-impossible and repeat options, waits,
// forced routes that hand the page route back, the argument rewriting with its two messages, and the
// commands whose results depend on settings.
#include "map_test_world.h"

#include <functional>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/control_services.h"
#include "runtime/map/game_event.h"
#include "runtime/map/game_player.h"
#include "runtime/map/map_interpreter_seam.h"

namespace map_test {
namespace {

// Bits of routeOptions: 0x01 starts the route again after its last command, and 0x02 lets a step
// that cannot be taken be passed over.
constexpr uint8_t kRepeat = 0x01;
constexpr uint8_t kSkip = 0x02;

// Each inner list is a command: the first number is its code and the rest are its arguments, kept
// in order.
Game_MoveRoute RouteOf(std::vector<std::vector<int32_t>> commands, uint8_t options) {
  Game_MoveRoute route;
  route.routeOptions = options;
  for (auto& c : commands) {
    Game_MoveCommand command;
    command.code = static_cast<uint8_t>(c[0]);
    command.args.assign(c.begin() + 1, c.end());
    route.commands.push_back(command);
  }
  return route;
}

// These are globals so that the captureless seam lambdas installed in SetUp can read and count
// them. SetUp zeroes both before each test.
int SoundsPlayed = 0;
int32_t SystemVariable50 = 0;

class MoveRoutes : public MapWorld {
 protected:
  void SetUp() override {
    MapWorld::SetUp();
    // The seam is installed before ExecuteMoveCommand runs. TearDown removes it again with
    // InstallMapSeam(nullptr).
    InstallMapInterpreterSeam();
    ControlServices = ControlServiceHooks();
    GameBasicInfo.settingBytes.assign(16, 0);
    GameBasicInfo.settingBytes[BasicInfoBytes::MovementDirections] = 8;
    GameBasicInfo.settingValues.assign(20, 0);
    SoundsPlayed = 0;
    SystemVariable50 = 0;
    // Only sounds of kind 2 are counted. The route tests use the count to see whether command 46
    // ran.
    MapSound.playSound = [](int32_t kind, int32_t, int32_t, int32_t, int32_t) {
      if (kind == 2) ++SoundsPlayed;
    };
    // System variable 50 is taken from SystemVariable50. Indexes 129 and 130 give 100, and every
    // other index gives 0.
    MapServices.systemVariable = [](int32_t index) {
      return index == 50 ? SystemVariable50 : (index == 129 || index == 130) ? 100 : 0;
    };
    // The default 6 x 4 plan gives a map 12 half cells wide, so a character at x 10 is against its
    // right edge.
    EnterMap(MapPlan());
  }
  void TearDown() override {
    InstallMapSeam(nullptr);
    ControlServices = ControlServiceHooks();
    MapWorld::TearDown();
  }
};

TEST_F(MoveRoutes, ARouteTableOfStepsTurnsInstantsAndWaits) {
  struct Case {
    const char* name;
    Game_MoveRoute route;
    std::function<void(Game_Character&)> prepare;
    int calls;
    std::function<void(const Game_Character&)> check;
  };
  const Case cases[] = {
      {"two right steps against the wall, skipping impossible steps", RouteOf({{2}, {2}}, kSkip),
       [](Game_Character&) {}, 2,
       [](const Game_Character& c) {
         EXPECT_EQ(c.routeIndex, 2);
         EXPECT_EQ(c.x, 10);
       }},
      {"two right steps against the wall, not skipping", RouteOf({{2}, {2}}, 0), [](Game_Character&) {}, 2,
       [](const Game_Character& c) {
         EXPECT_EQ(c.routeIndex, 0);
         EXPECT_EQ(c.x, 10);
       }},
      {"five instant commands, then a wait", RouteOf({{32}, {34}, {36}, {38}, {40}, {47, 10}, {8}}, 0),
       [](Game_Character& c) { c.walkAnimation = false; }, 1,
       [](const Game_Character& c) {
         EXPECT_TRUE(c.stepAnimation && c.walkAnimation && c.directionFixed && c.passThrough && c.drawOnTop);
         EXPECT_EQ(c.routeWait, 10);
         EXPECT_EQ(c.routeIndex, 6);  // the turn waits for the wait to run down
       }},
      {"a repeating route of instants runs once per call", RouteOf({{46, 1}, {46, 2}}, kRepeat),
       [](Game_Character&) {}, 2,
       [](const Game_Character& c) {
         EXPECT_EQ(SoundsPlayed, 4);
         EXPECT_EQ(c.routeIndex, 0);
       }},
      {"a turn ends the call", RouteOf({{9}, {46, 1}}, 0), [](Game_Character&) {}, 1,
       [](const Game_Character& c) {
         EXPECT_EQ(c.direction, 4);
         EXPECT_EQ(SoundsPlayed, 0);
         EXPECT_EQ(c.routeIndex, 1);
       }},
      {"random facing with the direction fixed", RouteOf({{25}}, 0),
       [](Game_Character& c) {
         GameBasicInfo.settingBytes[BasicInfoBytes::MovementDirections] = 4;
         MapServices.gameRandom = [] { return 1; };  // would face right
         c.directionFixed = true;
       },
       1,
       [](const Game_Character& c) {
         EXPECT_EQ(c.direction, 2);
         EXPECT_EQ(c.routeIndex, 1);
       }},
      {"opacity 300 clamps to 255", RouteOf({{45, 300}}, 0), [](Game_Character& c) { c.opacity = 7; }, 1,
       [](const Game_Character& c) { EXPECT_EQ(c.opacity, 255); }},
      {"opacity -5 clamps to 0", RouteOf({{45, -5}}, 0), [](Game_Character&) {}, 1,
       [](const Game_Character& c) { EXPECT_EQ(c.opacity, 0); }},
      {"standing pattern 2 at version 230 changes only the base pattern", RouteOf({{52}}, 0),
       [](Game_Character&) { GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = 230; }, 1,
       [](const Game_Character& c) {
         EXPECT_EQ(c.basePattern, 2);
         EXPECT_EQ(c.pattern, 1);
       }},
      {"standing pattern 2 at version 306 shows it at once", RouteOf({{52}}, 0),
       [](Game_Character&) { GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = 306; }, 1,
       [](const Game_Character& c) {
         EXPECT_EQ(c.basePattern, 2);
         EXPECT_EQ(c.pattern, 2);
       }},
      {"unknown codes are skipped", RouteOf({{42}, {43}, {59}, {200}, {46, 1}}, 0), [](Game_Character&) {}, 1,
       [](const Game_Character& c) {
         EXPECT_EQ(SoundsPlayed, 1);
         EXPECT_EQ(c.routeIndex, 5);
       }},
      {"an index beyond a shortened route stops without change", RouteOf({{46, 1}}, 0),
       [](Game_Character& c) { c.routeIndex = 4; }, 1,
       [](const Game_Character& c) {
         EXPECT_EQ(SoundsPlayed, 0);
         EXPECT_EQ(c.routeIndex, 4);
       }},
  };
  // The prepare functions change global settings and the random seam, so each case first puts
  // those back before it builds its own character.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundsPlayed = 0;
    GameBasicInfo.settingBytes[BasicInfoBytes::MovementDirections] = 8;
    GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = 0;
    MapServices.gameRandom = nullptr;
    // Each case gets a fresh character at half cell (10, 2) with id 0.
    Game_Character character = CharacterAt(10, 2);
    character.id = 0;
    character.route = c.route;
    c.prepare(character);
    // Calls is the number of ExecuteMoveCommand calls the case makes before it checks the result.
    for (int i = 0; i < c.calls; ++i) character.ExecuteMoveCommand();
    c.check(character);
  }
}

TEST_F(MoveRoutes, AStepCountsOnceTheCharacterIsUnderWayAndWaitsForItToArrive) {
  Game_Character c = CharacterAt(4, 2);
  c.id = 0;
  c.route = RouteOf({{2}, {46, 1}}, 0);
  // The step counts as soon as the move begins: x is already 5 and the index already 1, while
  // moving stays true until the character arrives.
  c.ExecuteMoveCommand();
  EXPECT_EQ(c.x, 5);
  EXPECT_EQ(c.routeIndex, 1);
  EXPECT_TRUE(c.moving);
  c.ExecuteMoveCommand();  // still moving: nothing
  EXPECT_EQ(SoundsPlayed, 0);
  SystemVariable50 = 1;  // system variable 50 lets the route go on while moving
  c.ExecuteMoveCommand();
  EXPECT_EQ(SoundsPlayed, 1);
}

TEST_F(MoveRoutes, AForcedRouteHandsThePageRouteBackAtItsIndex) {
  Game_Character c = CharacterAt(4, 2);
  c.id = 0;
  c.route = RouteOf({{8}, {9}, {10}, {11}, {8}}, 0);
  c.routeIndex = 3;
  // GiveForcedRoute runs at once up to the wait, which plays the first sound. The page route and
  // its index 3 are kept aside until the forced route ends.
  c.GiveForcedRoute(RouteOf({{46, 1}, {47, 2}, {46, 1}}, 0));
  EXPECT_TRUE(c.forcedRoute);
  EXPECT_EQ(SoundsPlayed, 1);
  // Clearing the wait of 2 lets the next call go on without waiting frames.
  c.routeWait = 0;
  c.ExecuteMoveCommand();  // the last command, then the end hands back
  EXPECT_EQ(SoundsPlayed, 2);
  EXPECT_FALSE(c.forcedRoute);
  EXPECT_EQ(c.route.commands.size(), 5u);
  EXPECT_EQ(c.routeIndex, 3);
  EXPECT_TRUE(c.savedRoute.commands.empty());
  // The page route carries on from index 3, code 11, which leaves the character facing 8.
  c.ExecuteMoveCommand();
  EXPECT_EQ(c.direction, 8);  // command 3 of the page route
}

TEST_F(MoveRoutes, ARouteWithoutCommandsEndsAtOnceEvenWhenItRepeats) {
  for (uint8_t options : {uint8_t{0}, kRepeat}) {
    Game_Character c = CharacterAt(4, 2);
    c.id = 0;
    c.route = RouteOf({{8}, {9}}, 0);
    c.routeIndex = 1;
    // With no commands to run, even the repeating form gives the page route back at once instead
    // of staying forced.
    c.GiveForcedRoute(RouteOf({}, options));
    EXPECT_FALSE(c.forcedRoute) << int(options);
    EXPECT_EQ(c.routeIndex, 1);
    EXPECT_EQ(c.route.commands.size(), 2u);
  }
}

TEST_F(MoveRoutes, SelfVariableArgumentsAreRewrittenOrReported) {
  VariableStore = Game_VariableStore();
  // Map self variables are indexed as [map][event id][index], so [0][3][4] is self variable 4 of
  // event 3 on map 0.
  VariableStore.mapSelf.assign(1, std::vector<std::vector<int32_t>>(10, std::vector<int32_t>(10, 0)));
  VariableStore.mapSelf[0][3][4] = 99;
  Game_Character event = CharacterAt(4, 2);
  event.id = 3;
  event.route = RouteOf({{45, 1100004}}, 0);  // its own self variable 4
  event.ExecuteMoveCommand();
  EXPECT_EQ(event.opacity, 99);
  EXPECT_TRUE(Messages().empty());

  Game_Character player = CharacterAt(4, 2);
  // The player's id is -2, not an event id. Both self-variable arguments are reported and read as
  // 0, which sets opacity and lift to 0.
  player.id = -2;
  player.route = RouteOf({{45, 1100004}, {58, 1600001}}, 0);
  player.lift = 5;
  player.ExecuteMoveCommand();
  EXPECT_EQ(player.opacity, 0);
  EXPECT_EQ(player.lift, 0);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].line1, LocalizeText("[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。"));
  EXPECT_EQ(Messages()[1].line1, LocalizeText("[動作指定]ではコモンセルフ変数を利用できません。"));
  // The stored route is never changed.
  EXPECT_EQ(player.route.commands[0].args[0], 1100004);

  // Codes 28 and 55 copy and add variables, and ask for a page refresh.
  VariableStore.mapSelf[0][3][1] = 7;
  // Code 28 copies self variable 1 (7) into self variable 2, and code 55 adds self variable 4 (99)
  // to it, giving 106.
  event.route = RouteOf({{28, 1100002, 1100001}, {55, 1100002, 1100004}}, 0);
  event.routeIndex = 0;
  MapState.refreshRequested = false;
  event.ExecuteMoveCommand();
  EXPECT_EQ(VariableStore.mapSelf[0][3][2], 7 + 99);
  EXPECT_TRUE(MapState.refreshRequested);
  // VariableStore is global, so it is reset to keep these self variables out of later tests.
  VariableStore = Game_VariableStore();
}

TEST_F(MoveRoutes, AnEventsOwnRouteWaitsToStandAndItsStepsTouchThePlayer) {
  GameBasicInfo.settingValues.clear();  // the default speed table
  MapPlan plan;
  Game_MapEventData walker = EventAt(1, 2, 1, "a.png");
  walker.pages[0].trigger = EventTrigger::EventContact;
  walker.pages[0].route = RouteOf({{2}, {2}}, 0);
  walker.pages[0].route.moveType = 1;
  walker.pages[0].route.moveFrequency = 0;
  plan.events = {walker};
  EnterMap(plan);
  Game_Player player;
  // The map state's events find the player through InstallPlayer. The last line removes it again,
  // so the pointer does not outlive this stack object.
  InstallPlayer(&player);
  player.x = 7;  // in the way of the event's second step
  player.y = 2;
  player.fineX = 7 * 64;
  player.fineY = 2 * 64;
  Game_Event& e = MapState.events[0];
  // One stand frame is left, yet the first step still goes ahead; the wait applies to the next
  // command.
  e.standFrames = 1;
  e.ExecuteMoveCommand();
  EXPECT_EQ(e.x, 5);
  EXPECT_EQ(e.routeIndex, 1);
  EXPECT_FALSE(e.startRequest);
  SystemVariable50 = 1;  // an event's own route waits for it to stand even so
  e.ExecuteMoveCommand();
  EXPECT_EQ(e.routeIndex, 1);
  // The update is capped at 100 frames in case the event never comes to rest.
  for (int i = 0; i < 100 && e.IsMoving(); ++i) e.Game_Character::Update();
  ASSERT_FALSE(e.IsMoving());
  e.ExecuteMoveCommand();
  // The event stands at half cell 5, and the player at 7 blocks the next step. The page's
  // event-contact trigger then sets startRequest. The route has no skip option, so the index stays
  // 1.
  EXPECT_EQ(e.x, 5);  // blocked by the player
  EXPECT_TRUE(e.startRequest);  // and touched it
  EXPECT_EQ(e.routeIndex, 1);
  InstallPlayer(nullptr);
}

}  // namespace
}  // namespace map_test
