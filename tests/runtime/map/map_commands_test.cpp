// The map's side of the interpreter: event starts and releases through the main interpreter, attributes through
// the variable store, and the commands the map takes (shake, chip flags, tile set, place), run by a real
// interpreter over small command lists.
#include "map_test_world.h"

#include "runtime/data/chip_number.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/map_interpreter_seam.h"
#include "tests/runtime/interpreter/one_frame_run.h"

namespace map_test {
namespace {

class MapCommands : public MapWorld {
 protected:
  void SetUp() override {
    MapWorld::SetUp();
    InstallMapInterpreterSeam();
  }
  void TearDown() override {
    InstallMapSeam(nullptr);
    RestoreCommandHandlers();
    MapWorld::TearDown();
  }

  // Runs one list on a fresh interpreter for one frame.
  static Game_EventInterpreter Run(std::vector<std::vector<int32_t>> commands) {
    std::vector<Game_EventCommand> list;
    for (auto& args : commands) list.push_back(interpreter_test::Command(std::move(args)));
    return interpreter_test::RunOneFrame(std::move(list));
  }
};

TEST_F(MapCommands, TheMainInterpreterStartsEventsTurnsThemAndTurnsThemBack) {
  MapPlan plan;
  Game_MapEventData talker = EventAt(1, 3, 1, "a.png");
  talker.pages[0].direction = 8;
  plan.events = {talker};
  EnterMap(plan);
  Game_Character player = CharacterAt(6, 6);  // below the event
  player.isPlayer = true;
  LivePlayer = &player;
  Game_Event& event = MapState.events[0];
  event.startRequest = true;
  int32_t id = -1;
  std::vector<Game_EventCommand> commands;
  ASSERT_TRUE(MapSeam().TakeNextEventStart(id, commands));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(commands, event.commands);
  EXPECT_FALSE(event.startRequest);
  EXPECT_TRUE(event.turnedForRun);
  EXPECT_EQ(event.direction, 2);  // toward the player
  EXPECT_FALSE(MapSeam().TakeNextEventStart(id, commands));
  EXPECT_TRUE(MapSeam().ReleaseEvent(1));
  EXPECT_FALSE(event.turnedForRun);
  EXPECT_EQ(event.direction, 8);
  EXPECT_FALSE(MapSeam().ReleaseEvent(7));
  EXPECT_EQ(MapSeam().CurrentMapNumber(), 0);
}

TEST_F(MapCommands, EraseEventsAndHandOutPageCommands) {
  MapPlan plan;
  plan.events = {EventAt(1, 3, 1, "a.png"), EventAt(2, 5, 1, "b.png")};
  EnterMap(plan);
  Game_Event& first = MapState.events[0];
  first.opacity = 200;
  EXPECT_TRUE(MapSeam().EraseEvent(1, 0));
  EXPECT_EQ(first.opacity, 0);
  EXPECT_EQ(first.eraseStartOpacity, 200);
  EXPECT_EQ(first.eraseLength, 0);
  Game_Event& second = MapState.events[1];
  second.opacity = 255;
  EXPECT_TRUE(MapSeam().EraseEvent(2, 30));
  EXPECT_EQ(second.opacity, 255);  // fades over the frames
  EXPECT_EQ(second.eraseFramesLeft, 30);
  EXPECT_FALSE(MapSeam().EraseEvent(9, 5));

  std::vector<Game_EventCommand> commands;
  EXPECT_TRUE(MapSeam().EventPageCommands(2, -1, commands));
  EXPECT_EQ(commands, second.commands);
  EXPECT_TRUE(MapSeam().EventPageCommands(2, 0, commands));
  EXPECT_EQ(commands, second.definition.pages[0].commands);
  EXPECT_FALSE(MapSeam().EventPageCommands(2, 1, commands));
  EXPECT_FALSE(MapSeam().EventPageCommands(9, 0, commands));

  MapState.refreshRequested = false;
  MapSeam().RequestPageRefresh();
  EXPECT_TRUE(MapState.refreshRequested);
}

TEST_F(MapCommands, AttributesReadAndWriteCharacters) {
  MapPlan plan;
  plan.events = {EventAt(2, 3, 1, "a.png")};
  EnterMap(plan);
  VariableStore = Game_VariableStore();
  MapState.events[0].eightDirGraphic = false;
  const int32_t base = 9100000 + 10 * 2;
  EXPECT_EQ(GetVariable(base + 0), 3);
  EXPECT_EQ(GetVariable(base + 2), 6);
  SetVariable(base + 6, 7);
  EXPECT_EQ(MapState.events[0].direction, 2);  // no diagonal rows: a map event faces down
  SetVariable(base + 0, 4);
  EXPECT_EQ(MapState.events[0].x, 8);
  SetVariable(base + 5, 300);
  EXPECT_EQ(GetVariable(base + 5), 300 & 0xFF);
  SetVariable(base + 7, 5);  // a pixel offset moves the character by pixels
  EXPECT_EQ(MapState.events[0].pixelOffsetX, 5);
  EXPECT_EQ(GetStringVariable(base + 9), "a.png");
  SetStringVariable(base + 9, "bT.png");
  EXPECT_EQ(MapState.events[0].sheetKind, 1);
  EXPECT_EQ(GetVariable(9100000 + 10 * 5), 0);  // no such event
}

TEST_F(MapCommands, ShakeChipFlagsAndTileSetCommands) {
  MapPlan plan;
  EnterMap(plan);
  Game_TileSet second;
  second.flags.assign(50, 9);
  second.files[0] = "other.png";
  MapState.tileSets.push_back(second);
  // Amplitude 2^3, speed 2^2, 10 frames, on the x axis.
  Run({{280, (1 << 8) | (2 << 4) | 3, 10}});
  EXPECT_EQ(MapState.shakeAmplitudeX, 8);
  EXPECT_EQ(MapState.shakeSpeedX, 4);
  EXPECT_EQ(MapState.shakeFramesX, 11);
  EXPECT_EQ(MapState.shakeDirectionX, 1);
  Run({{280, 2 << 8, 0}});
  EXPECT_EQ(MapState.shakeFramesX, 0);

  const int32_t index = ConvertChipNumber(5);
  ASSERT_GE(index, 0);
  ASSERT_LT(static_cast<size_t>(index), MapState.flagTable.size());
  Run({{240, 5, 0x0F}});
  EXPECT_EQ(MapState.flagTable[static_cast<size_t>(index)], 0x0F);
  Run({{240, -1000000, 0}});
  EXPECT_EQ(MapState.flagTable, MapState.baseFlagTable);

  Run({{241, 1}});
  EXPECT_EQ(MapState.baseChipGraphic, "other.png");
  EXPECT_EQ(MapState.flagTable, second.flags);
  Run({{241, 7}});  // no such tile set
  EXPECT_EQ(MapState.baseChipGraphic, "other.png");
}

TEST_F(MapCommands, ThePlaceCommandPlacesEventsOrAsksForAMapChange) {
  MapPlan plan;
  plan.events = {EventAt(0, 1, 1, "a.png")};
  EnterMap(plan);
  Run({{130, 0, 3, 2}});
  EXPECT_EQ(MapState.events[0].x, 6);
  EXPECT_EQ(MapState.events[0].y, 4);
  Run({{130, 0, 5, 3, 0, 1}});  // half cells
  EXPECT_EQ(MapState.events[0].x, 5);

  struct Request {
    int32_t map, x, y, direction;
  };
  static std::vector<Request> requests;
  static bool pending;
  requests.clear();
  pending = false;
  MapServices.requestMapChange = [](int32_t map, int32_t x, int32_t y, int32_t direction) {
    if (pending) return false;
    pending = true;
    requests.push_back({map, x, y, direction});
    return true;
  };
  Game_EventInterpreter interpreter = Run({{130, -1, 2, 3, 4}});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].map, 4);
  EXPECT_EQ(requests[0].x, 4);  // tiles: twice the half cells
  EXPECT_EQ(requests[0].y, 6);
  EXPECT_TRUE(interpreter.IsRunning());  // the command made it wait out the rest of the frame
  // While a change is pending the command waits at itself.
  Game_EventInterpreter waiting = Run({{130, -1, 1, 1, -1, 1}});
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(waiting.programCounter, 0);
  pending = false;
  waiting.Update();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].map, 0);  // -1: the current map
  EXPECT_EQ(requests[1].x, 1);
}

// A place command that waits for a pending map change reads its place only once it can go: a random operand is
// drawn once, whatever the frames it waited.
TEST_F(MapCommands, AWaitingPlaceCommandDrawsItsRandomOperandOnce) {
  MapPlan plan;
  EnterMap(plan);
  struct CountingHost : Interpreter_HostSeam {
    int draws = 0;
    int32_t NextRandom() override { return ++draws; }
  } host;
  InstallHostSeam(&host);
  static bool pending;
  static std::vector<int32_t> placedX;
  pending = true;
  placedX.clear();
  MapServices.mapChangePending = [] { return pending; };
  MapServices.requestMapChange = [](int32_t, int32_t x, int32_t, int32_t) {
    if (pending) return false;
    pending = true;
    placedX.push_back(x);
    return true;
  };
  constexpr int32_t kRandomUpTo9 = 8000009;
  Game_EventInterpreter waiting = Run({{130, -1, kRandomUpTo9, 1, -1, 1}});
  for (int frame = 0; frame < 3; ++frame) waiting.Update();
  EXPECT_EQ(host.draws, 0) << "nothing is drawn while the command waits";
  pending = false;
  waiting.Update();
  EXPECT_EQ(host.draws, 1);
  ASSERT_EQ(placedX.size(), 1u);
  EXPECT_EQ(placedX[0], 1);
  InstallHostSeam(nullptr);
}

}  // namespace
}  // namespace map_test
