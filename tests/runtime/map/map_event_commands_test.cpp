// The map's own event commands run by a real interpreter: move routes, tile changes with autotile shapes, the
// party and the scroll.
#include "map_test_world.h"

#include "runtime/data/basic_info.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/game_player.h"
#include "runtime/map/map_event_commands.h"
#include "runtime/map/map_interpreter_seam.h"
#include "runtime/picture/system_state.h"
#include "tests/runtime/interpreter/one_frame_run.h"

namespace map_test {
namespace {

constexpr int32_t kVariable = 2000000;  // normal variable 0

using interpreter_test::Command;

class MapEventCommands : public MapWorld {
 protected:
  void SetUp() override {
    MapWorld::SetUp();
    InstallMapInterpreterSeam();
    VariableStore = Game_VariableStore();
    VariableStore.variables.assign(10, std::vector<int32_t>(100, 0));
    SystemState = Game_SystemState();
    player_ = Game_Player();
    InstallPlayer(&player_);
  }
  void TearDown() override {
    InstallPlayer(nullptr);
    InstallMapSeam(nullptr);
    RestoreCommandHandlers();
    VariableStore = Game_VariableStore();
    SystemState = Game_SystemState();
    GameBasicInfo = Game_BasicInfo();
    MapWorld::TearDown();
  }

  // Runs the commands on a fresh interpreter for one frame, as map event `mapEvent`.
  static Game_EventInterpreter Run(std::vector<Game_EventCommand> list, int32_t mapEvent = -1) {
    return interpreter_test::RunOneFrame(std::move(list), mapEvent);
  }

  static void SetVersion(int32_t version) {
    GameBasicInfo.settingValues.assign(BasicInfoValues::Count, 0);
    GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = version;
  }

  std::vector<std::string> Party() {
    std::vector<std::string> names{player_.graphicName};
    for (const Game_Character& f : player_.followers) names.push_back(f.graphicName);
    return names;
  }
  void SetParty(const std::vector<std::string>& names) {
    player_.SetGraphicName(names[0]);
    for (size_t i = 1; i < 6; ++i) player_.followers[i - 1].SetGraphicName(names[i]);
  }

  Game_Player player_;
};

// --- autotile shapes and the tile change

TEST(AutotileShape, EachQuarterReadsItsThreeNeighbours) {
  struct Case {
    std::array<bool, 9> same;
    int32_t shape;
  };
  const bool T = true, F = false;
  const Case cases[] = {
      {{T, T, T, T, T, T, T, T, T}, 4444},
      {{F, F, F, F, T, F, F, F, F}, 0},
      {{F, T, F, T, T, T, F, T, F}, 3333},  // sides only: every diagonal missing
      {{T, T, T, F, T, F, T, T, T}, 1111},  // above and below only
      {{T, F, T, T, T, T, T, F, T}, 2222},  // left and right only
      {{T, T, T, T, T, F, T, F, F}, 4120},  // a top-left corner cell (outside counts as same)
      {{F, T, T, T, T, T, T, T, T}, 3444},  // top-left diagonal missing
      {{F, F, F, F, T, T, F, T, T}, 214},   // a top-left corner inside the map
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeAutotileShape(c.same), c.shape);
}

TEST_F(MapEventCommands, ChangeTilesSetsTheRectangleAndShapesTheAutotiles) {
  MapPlan plan;  // 6 x 4, layer 1 filled with plain chip 0
  plan.fill[1] = 0;
  EnterMap(plan);
  auto& layer = MapState.mapData.layers[1];
  // Chip -11 is autotile slot 8: stored as 9 x 100,000 + shape.
  Run({Command({242, 2, 0, 0, 1, 1, -11})});
  EXPECT_EQ(layer[0][0], 904120);  // joins the outside above and left
  Run({Command({242, 2, 3, 1, 1, 1, -11})});
  EXPECT_EQ(layer[3][1], 900000);  // alone in plain chips
  EXPECT_EQ(layer[2][1], 0);       // its plain neighbours stay
  Run({Command({242, 2, 2, 0, 3, 3, -11})});
  EXPECT_EQ(layer[3][1], 904444);  // now inside the area
  // A rectangle that runs past the edge is cut there.
  Run({Command({242, 1, 4, 2, 10, 10, 10})});
  EXPECT_EQ(MapState.mapData.layers[0][5][3], 10 + 24 - 32);
  EXPECT_EQ(MapState.mapData.layers[0][3][3], 0);
}

TEST_F(MapEventCommands, ChangeTilesRefusesBadOperandsAndReshapesForWidthZero) {
  MapPlan plan;
  plan.fill[1] = 0;
  EnterMap(plan);
  auto before = MapState.mapData.layers;
  Run({Command({242, 0, 0, 0, 1, 1, 8}), Command({242, 4, 0, 0, 1, 1, 8}),
       Command({242, 2, 0, 0, 1, 1, 100}),  // chip 124 lies beyond the 40 flags
       Command({242, 2, 6, 0, 1, 1, 8}), Command({242, 2, 0, -1, 1, 1, 8})});
  EXPECT_EQ(MapState.mapData.layers, before);
  // A hand-made unshaped autotile block; width and height 0 at (2, 2) re-shape the 2 x 2 block ending there.
  for (int x = 1; x <= 2; ++x) {
    for (int y = 1; y <= 2; ++y) MapState.mapData.layers[1][x][y] = 500000;
  }
  MapState.mapData.layers[1][3][3] = 500000;
  Run({Command({242, 2, 2, 2, 0, 0, 8})});
  EXPECT_EQ(MapState.mapData.layers[1][1][1], 500214);
  EXPECT_EQ(MapState.mapData.layers[1][2][2], 504120);
  EXPECT_EQ(MapState.mapData.layers[1][3][3], 500000);  // outside the block: untouched
}

TEST_F(MapEventCommands, ChangeTilesBoundsAre64Bit) {
  MapPlan plan;
  EnterMap(plan);
  auto before = MapState.mapData.layers;
  before[0][5][3] = 2;
  SetVariable(kVariable + 3, 2147483647);
  Run({Command({242, 1, 5, 3, kVariable + 3, kVariable + 3, 10})});
  EXPECT_EQ(MapState.mapData.layers, before);
}

// --- scroll

TEST_F(MapEventCommands, ScrollByTilesPixelsAndBackToThePlayer) {
  MapPlan plan;
  plan.width = 40;
  plan.height = 30;
  EnterMap(plan);
  Run({Command({281, 0x00, 3, -2})});
  EXPECT_EQ(MapState.scrollRemainingX, 384);  // 3 tiles of 32 pixels in quarter pixels
  EXPECT_EQ(MapState.scrollDirectionX, 6);
  EXPECT_EQ(MapState.scrollRemainingY, 256);
  EXPECT_EQ(MapState.scrollDirectionY, 8);
  MapState.scrollRemainingX = MapState.scrollRemainingY = 0;
  Game_EventInterpreter waiting = Run({Command({281, 0x300, 3, 0})});
  EXPECT_EQ(MapState.scrollRemainingX, 12);
  EXPECT_TRUE(waiting.scrollWait);
  MapState.scrollRemainingX = 0;
  // The player at tile (20, 20): its centre at the screen's middle, 320 x 240 pixels from the view's corner.
  player_.x = 40;
  player_.y = 40;
  MapState.scrollX = 100;
  Run({Command({281, 0x01})});
  EXPECT_EQ(MapState.scrollRemainingX, 2 * (41 * 32 - 640) - 100);
}

TEST_F(MapEventCommands, ReturnToThePlayerIsLimitedUnlessTheMapLoops) {
  MapPlan plan;  // 6 x 4 tiles: smaller than the screen
  EnterMap(plan);
  MapState.scrollX = 40;
  Run({Command({281, 0x01})});
  EXPECT_EQ(MapState.scrollRemainingX, 40);  // back to 0
  EXPECT_EQ(MapState.scrollDirectionX, 4);
  MapPlan looping;
  looping.loop = 3;
  EnterMap(looping);
  MapState.scrollX = 0;
  Run({Command({281, 0x01})});
  EXPECT_EQ(MapState.scrollRemainingX, 2 * (640 - 32));  // target 2 x (32 - 640): negative, not limited
  EXPECT_EQ(MapState.scrollDirectionX, 4);
}

TEST_F(MapEventCommands, ScrollLockSwitchesWithoutMoving) {
  MapPlan plan;
  EnterMap(plan);
  MapState.scrollX = 8;
  Run({Command({281, 0x02})});
  EXPECT_EQ(SystemState.moveValue, 1);
  EXPECT_EQ(MapState.scrollX, 8);
  EXPECT_EQ(MapState.scrollRemainingX, 0);
  Run({Command({281, 0x03})});
  EXPECT_EQ(SystemState.moveValue, 0);
}

// --- party

TEST_F(MapEventCommands, PartyOperationsChangeGraphicNames) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    Names before;
    Game_EventCommand command;
    Names after;
  };
  const Case cases[] = {
      {"insert at 2", {"A", "B", "C", "", "", "F"}, Command({270, 1, 2}, {"N"}), {"A", "N", "B", "C", "", ""}},
      {"replace 3", {"A", "B", "C", "", "", ""}, Command({270, 2, 3}, {"N"}), {"A", "B", "N", "", "", ""}},
      {"remove 1", {"A", "B", "", "", "", ""}, Command({270, 0, 1}), {"", "B", "", "", "", ""}},
      {"remove by name", {"X", "B", "X", "C", "X", ""}, Command({270, 3, 0}, {"X"}), {"", "B", "", "C", "", ""}},
      {"close gaps", {"A", "", "B", "", "C", ""}, Command({270, 0x04}), {"A", "B", "C", "", "", ""}},
      {"remove all", {"A", "B", "C", "D", "E", "F"}, Command({270, 0x14}), {"", "", "", "", "", ""}},
      {"restore nothing", {"A", "B", "", "", "", ""}, Command({270, 0x84}), {"", "", "", "", "", ""}},
      {"doubled backslash", {"A", "", "", "", "", ""}, Command({270, 2, 2}, {"a\\\\\\b"}), {"A", "a\\b", "", "", "", ""}},
      {"escaped backslash", {"A", "", "", "", "", ""}, Command({270, 2, 2}, {"a\x01\x02\x01" "b"}),
       {"A", "a\\b", "", "", "", ""}},
      {"member 0", {"A", "B", "", "", "", ""}, Command({270, 2, 0}, {"N"}), {"A", "B", "", "", "", ""}},
      {"member 7", {"A", "B", "", "", "", ""}, Command({270, 1, 7}, {"N"}), {"A", "B", "", "", "", ""}},
  };
  MapPlan plan;
  EnterMap(plan);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemState.partyNames.clear();
    SetParty(c.before);
    Messages().clear();
    Run({c.command});
    EXPECT_EQ(Party(), c.after);
    const bool badMember = std::string(c.what).rfind("member", 0) == 0;
    EXPECT_EQ(Messages().size(), badMember ? 1u : 0u);
  }
}

TEST_F(MapEventCommands, PartyRemembersRestoresHidesAndFollows) {
  MapPlan plan;
  EnterMap(plan);
  SetParty({"A", "B", "", "", "", "F"});
  Run({Command({270, 0x74})});
  EXPECT_EQ(SystemState.partyNames, (std::vector<std::string>{"A", "B", "", "", "", "F"}));
  SetParty({"", "", "", "", "", ""});
  Run({Command({270, 0x84}), Command({270, 0x54}), Command({270, 0xA4}), Command({270, 0x34})});
  EXPECT_EQ(Party(), (std::vector<std::string>{"A", "B", "", "", "", "F"}));
  EXPECT_EQ(player_.opacity, 0);
  EXPECT_EQ(player_.followers[4].opacity, 0);
  EXPECT_EQ(SystemState.partyFlag, 0);
  EXPECT_TRUE(player_.followersFrozen);
  Run({Command({270, 0x64}), Command({270, 0x94}), Command({270, 0x44})});
  EXPECT_EQ(player_.followers[2].opacity, 255);
  EXPECT_EQ(SystemState.partyFlag, 1);
  EXPECT_FALSE(player_.followersFrozen);
}

TEST_F(MapEventCommands, PartyNameFromAStringVariable) {
  MapPlan plan;
  EnterMap(plan);
  VariableStore.strings.assign(10, "");
  SetStringVariable(3000002, "fromVar.png");
  SetVariable(kVariable + 1, 3000002);
  SetParty({"A", "", "", "", "", ""});
  Run({Command({270, 0x102, 2, 3000002})});
  EXPECT_EQ(player_.followers[0].graphicName, "fromVar.png");
  // The operand names a variable that holds the string variable's identifier.
  Run({Command({270, 0x102, 3, kVariable + 1})});
  EXPECT_EQ(player_.followers[1].graphicName, "fromVar.png");
}

// --- place

TEST_F(MapEventCommands, PlaceByAVariableHoldingMinusTwoTakesThePlayerOnThisMap) {
  MapPlan plan;
  EnterMap(plan);
  static std::vector<std::array<int32_t, 3>> requests;
  static std::vector<int32_t> transitions;
  requests.clear();
  transitions.clear();
  MapServices.requestMapChange = [](int32_t map, int32_t x, int32_t y, int32_t) {
    requests.push_back({map, x, y});
    return true;
  };
  MapServices.placeTransition = [](int32_t kind) { transitions.push_back(kind); };
  SetVariable(kVariable + 2, -2);
  Run({Command({130, kVariable + 2, 5, 7, 9})});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (std::array<int32_t, 3>{0, 10, 14}));  // map 9 ignored; tiles as half cells
  // A damaged command without integer 4 reads it as 0; with options the transition kind goes to the shell.
  Run({Command({130, -1, 5, 7})});
  EXPECT_EQ(requests[1], (std::array<int32_t, 3>{0, 10, 14}));
  Run({Command({130, -1, 5, 7, -1, 0x21})});
  EXPECT_EQ(requests[2], (std::array<int32_t, 3>{0, 5, 7}));
  EXPECT_EQ(transitions, (std::vector<int32_t>{2}));
  // A character operand at or below -1000 names nobody: nothing happens and the list goes on.
  SetVariable(kVariable + 2, -1000);
  Run({Command({130, kVariable + 2, 5, 7, 9})});
  EXPECT_EQ(requests.size(), 3u);
}

// --- move routes

Game_MoveCommand Move(uint8_t code, std::vector<int32_t> args = {}) {
  Game_MoveCommand command;
  command.code = code;
  command.args = std::move(args);
  return command;
}

Game_MoveRoute RouteOf(std::vector<Game_MoveCommand> commands, uint8_t options = 0) {
  Game_MoveRoute route;
  route.routeOptions = options;
  route.commands = std::move(commands);
  return route;
}

TEST_F(MapEventCommands, MoveRouteWaitsOnlyWithTheWaitOption) {
  MapPlan plan;
  plan.events = {EventAt(1, 1, 1, "a.png")};
  EnterMap(plan);
  const Game_MoveCommand wait = Move(47, {30});  // a wait command keeps the route running
  Game_EventCommand give = Command({201, 1});
  give.routes = {RouteOf({wait}, 4)};
  // The list goes on past the route command only once the route has ended.
  Game_EventInterpreter waiting = Run({give, Command({121, kVariable + 4, 1, 0, 0})});
  EXPECT_EQ(waiting.waitedCharacter, 1);
  EXPECT_TRUE(MapState.events[0].forcedRoute);
  EXPECT_EQ(GetVariable(kVariable + 4), 0);
  MapState.events[0].forcedRoute = false;
  waiting.Update();
  EXPECT_EQ(waiting.waitedCharacter, kNoWaitedCharacter);
  EXPECT_EQ(GetVariable(kVariable + 4), 1);
  give.routes = {RouteOf({wait}, 0)};
  Game_EventInterpreter going = Run({give});
  EXPECT_EQ(going.waitedCharacter, kNoWaitedCharacter);
  // A command stored without a route gives nothing to run and nothing to wait for.
  MapState.events[0].forcedRoute = false;
  Game_EventInterpreter empty = Run({Command({201, 1})});
  EXPECT_EQ(empty.waitedCharacter, kNoWaitedCharacter);
  EXPECT_FALSE(MapState.events[0].forcedRoute);
}

TEST_F(MapEventCommands, TwoForcedRoutesKeepThePageRouteIndex) {
  MapPlan plan;
  plan.events = {EventAt(1, 1, 1, "a.png")};
  EnterMap(plan);
  Game_Event& event = MapState.events[0];
  const Game_MoveCommand step = Move(47, {10});
  event.route = RouteOf({step, step, step, step});
  event.routeIndex = 2;
  const Game_MoveCommand turn = Move(8);  // face down: done in one frame
  Game_EventCommand give = Command({201, 1});
  give.routes = {RouteOf({turn})};
  Run({give, give});
  EXPECT_TRUE(event.forcedRoute);
  EXPECT_EQ(event.savedRouteIndex, 2);
  EXPECT_EQ(event.savedRoute.commands.size(), 4u);
  // Once the second forced route has ended the page route is back where it was.
  for (int frame = 0; frame < 40 && event.forcedRoute; ++frame) event.ExecuteMoveCommand();
  EXPECT_FALSE(event.forcedRoute);
  EXPECT_EQ(event.route.commands.size(), 4u);
  EXPECT_EQ(event.routeIndex, 2);
}

TEST_F(MapEventCommands, RouteArgumentsAreReadOnceFromVersion230) {
  MapPlan plan;
  EnterMap(plan);
  SetVariable(kVariable + 5, 77);
  const Game_MoveCommand store = Move(28, {kVariable + 9, kVariable + 5});
  const Game_MoveCommand other = Move(99, {kVariable + 5, 3});  // unknown: only carried
  const Game_MoveCommand wait = Move(47, {kVariable + 5});  // keeps the route, and its copied arguments, in place
  Game_EventCommand give = Command({201, -2});
  give.routes = {RouteOf({wait, other, store}, 0)};
  SetVersion(230);
  Run({give});
  ASSERT_EQ(player_.route.commands.size(), 3u);
  EXPECT_EQ(player_.route.commands[1].args, (std::vector<int32_t>{77, 3}));
  EXPECT_EQ(player_.route.commands[2].args, (std::vector<int32_t>{kVariable + 9, 77}));
  SetVersion(229);
  player_.forcedRoute = false;
  Run({give});
  ASSERT_EQ(player_.route.commands.size(), 3u);
  EXPECT_EQ(player_.route.commands[1].args, (std::vector<int32_t>{kVariable + 5, 3}));
}

}  // namespace
}  // namespace map_test
