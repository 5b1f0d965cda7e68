// The variable operation+ over a map made with the data kit: character attributes wrapped into the map,
// position queries (events, passability, tile indexes in the older numbering, flags), system figures, the
// picture query without pictures, the assignment edges and the test-play position message shown once; the
// panorama and fog that system variables and strings change at once.
#include "map_test_world.h"

#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_commands.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/map_interpreter_seam.h"
#include "runtime/map/panorama_fog.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture/system_variable_fields.h"
#include "tests/runtime/interpreter/one_frame_run.h"

#include <climits>

namespace map_test {
namespace {

constexpr int32_t kV0 = 2000000;

int32_t Flags(int32_t kind, int32_t assign = 0, int32_t extra = 0) { return extra | (assign << 8) | (kind << 12); }

class VariableOperationPlus : public MapWorld {
 protected:
  void SetUp() override {
    MapWorld::SetUp();
    InstallMapInterpreterSeam();
    SizeNormalVariables();
    VariableStore = Game_VariableStore();
    VariableStore.Reset();
    ResetPositionMessage();
    TestPlay = 0;
    PositionWarningFlags = 0;
  }
  void TearDown() override {
    InstallMapSeam(nullptr);
    RestoreCommandHandlers();
    TestPlay = 0;
    VariableStore = Game_VariableStore();
    MapWorld::TearDown();
  }
  // The map's settings replace the system database: the normal variables are sized again afterwards.
  void Enter(const MapPlan& plan) {
    EnterMap(plan);
    SizeNormalVariables();
    VariableStore.Reset();
  }
  // The system database's normal-variable table (type 14) with 20 rows.
  static void SizeNormalVariables() {
    SystemDatabase.tables.resize(16);
    SystemDatabase.types.resize(16);
    SystemDatabase.tables[14].rows.Resize(20);
  }

  int32_t& V(size_t n) { return VariableStore.variables[0][n]; }

  // Runs one command 124 on a fresh interpreter; the value of normal variable 0 afterwards.
  int32_t Query(int32_t flags, int32_t a, int32_t b, int32_t before = 0) {
    V(0) = before;
    interpreter_test::RunOneFrame({interpreter_test::Command({124, kV0, flags, a, b})});
    return V(0);
  }
  void SetVersion(int32_t version, int32_t utf8) {
    auto& values = GameBasicInfo.settingValues;
    values[BasicInfoValues::BehaviorVersion] = static_cast<int16_t>(version);
    GameBasicInfo.gameDataIsUtf8 = utf8;
  }
};

TEST_F(VariableOperationPlus, CharacterPositionsWrapIntoTheMap) {
  MapPlan plan;
  plan.width = 20;
  plan.events = {EventAt(3, 2, 1)};
  Enter(plan);
  Game_Event& event = MapState.events[0];
  event.x = -3;
  EXPECT_EQ(Query(Flags(1), 3, 0), 19);  // tile -3 / 2 = -1, wrapped
  event.x = 5;
  EXPECT_EQ(Query(Flags(1), 3, 0), 2);
  EXPECT_EQ(Query(Flags(1), 3, 2), 5);
  EXPECT_EQ(Query(Flags(1), 3, 10), 3);
  EXPECT_EQ(Query(Flags(1), 3, 12), 1);  // its first page is active
  EXPECT_EQ(Query(Flags(1), 3, 23), 0);
  EXPECT_EQ(Query(Flags(1), 9, 0, 77), -1);  // no event 9 on this map
  EXPECT_EQ(Query(Flags(1), -2, 0, 77), -1);  // no player
}

TEST_F(VariableOperationPlus, PositionQueriesOnTheKitMap) {
  MapPlan plan;
  plan.width = 6;
  plan.height = 4;
  plan.flags[32] = 0x10 | 0x80;  // base chip 0 on layer 0 everywhere
  plan.cells = {{1, 2, 1, 8}, {1, 3, 1, 4}};
  Game_MapEventData first = EventAt(4, 1, 2), second = EventAt(2, 1, 2), erased = EventAt(1, 5, 3);
  plan.events = {first, second, erased};
  Enter(plan);
  MapState.FindEvent(1)->eraseLength = 10;
  const int32_t tiles = 0, half = 0x20;
  // The map keeps its events by ID: event 2 stands before event 4 in the list.
  EXPECT_EQ(Query(Flags(2, 0, tiles | (1 << 16)), 1, 2), 2);
  EXPECT_EQ(Query(Flags(2, 0, half | (1 << 16)), 2, 4), 2);
  EXPECT_EQ(Query(Flags(2, 0, tiles | (1 << 16)), 5, 3), -1);  // erased events are skipped
  EXPECT_EQ(Query(Flags(2, 0, tiles | (17 << 16)), 0, 0), 1 | 16);  // flags 0x10 and 0x80
  EXPECT_EQ(Query(Flags(2, 0, tiles | (20 << 16)), 0, 0, 9), 0);
}

TEST_F(VariableOperationPlus, PassabilityWithAndWithoutEvents) {
  MapPlan plan;
  plan.width = 6;
  plan.height = 4;
  plan.flags[33] = 0x0F;  // base chip 1 blocks every way
  plan.cells = {{0, 4, 1, 1}};
  plan.events = {EventAt(1, 2, 2, "a.png")};
  Enter(plan);
  const int32_t p2 = 2 << 16, p3 = 3 << 16;
  EXPECT_EQ(Query(Flags(2, 0, p2), 4, 1), 1);
  EXPECT_EQ(Query(Flags(2, 0, 0x20 | p2), 8, 2), 1);
  EXPECT_EQ(Query(Flags(2, 0, p2), 1, 1), 0);
  EXPECT_EQ(Query(Flags(2, 0, p2), 2, 2), 0);  // the tile under the event is passable
  EXPECT_EQ(Query(Flags(2, 0, p3), 2, 2), 1);  // the event blocks it
  EXPECT_EQ(Query(Flags(2, 0, p3), 1, 1), 0);
  GameBasicInfo.settingBytes[BasicInfoBytes::HalfTileByte9] = 2;
  EXPECT_EQ(Query(Flags(2, 0, p2), 1, 1), 1);  // an unknown half-tile setting counts as blocked
}

TEST_F(VariableOperationPlus, TileIndexesInTheOlderNumbering) {
  MapPlan plan;
  plan.cells = {{1, 0, 0, 24}, {1, 1, 0, 21 * 100000}, {1, 2, 0, 6 * 100000}};
  Enter(plan);
  struct Case {
    int32_t x;
    int32_t expected;
  };
  // Base chip 24 is tile index 56, autotile 21 index 20, autotile 6 index 5.
  SetVersion(220, 0);
  for (const Case c : {Case{0, 40}, Case{1, -1}, Case{2, 5}}) {
    EXPECT_EQ(Query(Flags(2, 0, 6 << 16), c.x, 0), c.expected) << c.x;
  }
  SetVersion(10000, 1);
  EXPECT_EQ(Query(Flags(2, 0, 6 << 16), 0, 0), 56);
  EXPECT_EQ(Query(Flags(2, 0, 6 << 16), 1, 0), 20);
}

TEST_F(VariableOperationPlus, WithoutAMapNothingDividesByZero) {
  EXPECT_EQ(MapState.GetWidth() * 0, 0);
  MapState.mapData.header.width = 0;
  MapState.mapData.header.height = 0;
  MapState.events.emplace_back();
  MapState.events[0].id = 0;
  MapState.events[0].x = -3;
  for (int32_t attribute : {0, 1, 2, 3, 11}) EXPECT_EQ(Query(Flags(1), 0, attribute, 5), 0) << attribute;
  EXPECT_EQ(Query(Flags(3), 13, 0), -1);  // nothing under the pointer
}

TEST_F(VariableOperationPlus, SystemFiguresAndPictures) {
  MapPlan plan;
  plan.width = 7;
  plan.height = 5;
  plan.events = {EventAt(0, 0, 0), EventAt(1, 1, 0)};
  Enter(plan);
  auto& bytes = GameBasicInfo.settingBytes;
  bytes[BasicInfoBytes::CharacterSet] = 5;
  EXPECT_EQ(Query(Flags(3), 24, 0), 2);
  bytes[BasicInfoBytes::CharacterSet] = 2;
  EXPECT_EQ(Query(Flags(3), 24, 0), 6);
  EXPECT_EQ(Query(Flags(3), 15, 0), 7);
  EXPECT_EQ(Query(Flags(3), 16, 0), 5);
  EXPECT_EQ(Query(Flags(3), 26, 0), 2);
  EXPECT_EQ(Query(Flags(3), 14, 0), -1);
  EXPECT_EQ(Query(Flags(3), 99, 0, 4), 0);
  EXPECT_EQ(Query(Flags(4), 3, 9, 7), 0);   // a missing picture is not shown
  EXPECT_EQ(Query(Flags(4), 3, 2, 7), -1);  // and has no other information
}

struct AssignCase {
  const char* name;
  int32_t before;
  int32_t assign;
  int32_t q;
  int32_t extra;
  int32_t expected;
};

TEST_F(VariableOperationPlus, AssignmentEdges) {
  const AssignCase cases[] = {
      {"divide by 0 keeps the value", 17, 4, 0, 0, 17},
      {"remainder by 0 is 0", 17, 5, 0, 0, 0},
      {"sum clamps at 2e9", 1999999999, 1, 5, 0, 2000000000},
      {"sum with the stored limit", 1999999999, 1, 5, 0x01, 999999},
      {"lowest value / -1 does not trap", INT_MIN, 4, -1, 0, 2000000000},
      {"lowest value rem -1 is 0", INT_MIN, 5, -1, 0, 0},
      {"absolute value", 3, 8, -12, 0, 12},
      {"upper limit", 30, 7, 12, 0, 12},
      {"codes 9-15 store nothing", 3, 9, 5, 0, 3},
  };
  MapPlan plan;
  plan.width = 20;
  plan.events = {EventAt(0, 0, 0)};
  Enter(plan);
  for (const AssignCase& c : cases) {
    // q is attribute 4 of map event 0, its lift.
    MapState.events[0].lift = c.q;
    EXPECT_EQ(Query(Flags(1, c.assign, c.extra), 0, 4, c.before), c.expected) << c.name;
  }
}

TEST_F(VariableOperationPlus, IndirectTargetNamesANormalVariable) {
  MapPlan plan;
  plan.width = 9;
  Enter(plan);
  V(0) = 7;
  interpreter_test::RunOneFrame({interpreter_test::Command({124, kV0, Flags(3, 0, 0x10), 15, 0})});
  EXPECT_EQ(V(7), 9);
  EXPECT_EQ(V(0), 7);
}

TEST_F(VariableOperationPlus, PositionMessageShowsOnceInTestPlay) {
  MapPlan plan;
  plan.width = 6;
  plan.height = 4;
  Enter(plan);
  TestPlay = 1;
  Query(Flags(2, 0, 2 << 16), 3, 2);  // inside
  EXPECT_TRUE(Messages().empty());
  Query(Flags(2, 0, 2 << 16), 6, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].line2.find("6"), std::string::npos);
  Query(Flags(2, 0, 0x20 | (2 << 16)), -1, 0);
  EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace
}  // namespace map_test

namespace map_test {
namespace {

// The system state's fields through the host seam, as the shell gives them.
class FieldHost : public Interpreter_HostSeam {
 public:
  bool ReadSystemField(int32_t number, int32_t& value) override { return ReadSystemStateField(SystemState, number, value); }
  void WriteSystemField(int32_t number, int32_t value) override { WriteSystemStateField(SystemState, number, value); }
};

class LayerVariables : public MapWorld {
 protected:
  FieldHost host;
  Game_ScrollLayer panorama{ScrollLayerKind::Panorama};
  Game_ScrollLayer fog{ScrollLayerKind::Fog};
  void SetUp() override {
    MapWorld::SetUp();
    InstallMapInterpreterSeam();
    InstallHostSeam(&host);
    SystemState = Game_SystemState();
    PanoramaLayer = &panorama;
    FogLayer = &fog;
  }
  void TearDown() override {
    PanoramaLayer = FogLayer = nullptr;
    PanoramaText.clear();
    PanoramaTextFlag = false;
    FogText.clear();
    FogTextFlag = false;
    InstallHostSeam(nullptr);
    InstallMapSeam(nullptr);
    SystemState = Game_SystemState();
    MapWorld::TearDown();
  }
};

TEST_F(LayerVariables, NumbersChangeTheLayersAtOnceAndNamesMarkThem) {
  SetVariable(kSystemVariableBase + 66, 3);
  EXPECT_EQ(SystemState.panoramaSettings[0], 3);
  EXPECT_EQ(panorama.appliedNumber, 3);  // not only at the next draw
  EXPECT_EQ(fog.appliedNumber, -1);
  SetVariable(kSystemVariableBase + 61, 4);
  EXPECT_EQ(fog.appliedNumber, 4);
  EXPECT_EQ(GetVariable(kSystemVariableBase + 61), 4);

  SetStringVariable(kSystemStringBase + 30, "far.png");
  EXPECT_EQ(PanoramaText, "far.png");
  EXPECT_TRUE(PanoramaTextFlag);
  SetStringVariable(kSystemStringBase + 31, "mist.png");
  EXPECT_EQ(GetStringVariable(kSystemStringBase + 31), "mist.png");
  EXPECT_TRUE(FogTextFlag);

  // Without a map scene the numbers are only kept.
  PanoramaLayer = nullptr;
  SetVariable(kSystemVariableBase + 66, 5);
  EXPECT_EQ(SystemState.panoramaSettings[0], 5);
  EXPECT_EQ(panorama.appliedNumber, 3);
}

}  // namespace
}  // namespace map_test
