// Map events: the page choice by the condition list, what a refresh keeps, the erase fade, contact and overlap
// starts, and the parallel page with its own interpreter.
#include "map_test_world.h"

#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/control_services.h"
#include "runtime/map/game_event.h"
#include "runtime/map/game_player.h"
#include "runtime/map/map_interpreter_seam.h"

namespace map_test {
namespace {

// Packs a condition slot byte: bit 0 marks the slot in use and the operator sits in the upper four
// bits, so InUse(6) is 0x61. The 0x20 used below carries operator 2 with bit 0 clear, so it counts
// as unused.
constexpr uint8_t InUse(int op) { return static_cast<uint8_t>(1 | (op << 4)); }

// Each test gets the map interpreter seam and fresh control hooks and variable store. TearDown
// clears the seam, restores the command handlers and resets both globals again, so hooks and
// handlers set by one test do not reach the next.
class GameEvents : public MapWorld {
 protected:
  void SetUp() override {
    MapWorld::SetUp();
    InstallMapInterpreterSeam();
    ControlServices = ControlServiceHooks();
    VariableStore = Game_VariableStore();
    // Map 0 with self variables for events 0-19.
    VariableStore.mapSelf.assign(1, std::vector<std::vector<int32_t>>(20, std::vector<int32_t>(10, 0)));
  }
  void TearDown() override {
    InstallMapSeam(nullptr);
    RestoreCommandHandlers();
    ControlServices = ControlServiceHooks();
    VariableStore = Game_VariableStore();
    MapWorld::TearDown();
  }
  // Returns a reference into map 0's self table, so a test writes the value a condition will read.
  // The event must be below 20 and the slot below 10, the sizes SetUp gives, since the vectors are
  // indexed without a check.
  static int32_t& Self(int32_t event, int32_t slot) {
    return VariableStore.mapSelf[0][static_cast<size_t>(event)][static_cast<size_t>(slot)];
  }
};

// On the left, 1000000 plus n reads self variable n of the checked event (event 12 here), and
// 1100000 plus n does so on either side. Plain numbers are compared as they stand.
TEST_F(GameEvents, ConditionListsCompareReadSelfVariablesAndStopAtTheFirstSlotNotInUse) {
  EnterMap(MapPlan());
  struct Case {
    const char* name;
    uint8_t ops[4];
    int32_t left[4];
    int32_t right[4];
    bool holds;
  };
  // With self 3 = 6, 4 = 4 and 5 = 2, operator 6 tests whether left AND right equals right: 6 & 4
  // = 4 holds and 2 & 4 = 0 fails. Operator 0 holds for 6 against 5, and operator 5 fails for 6
  // against 6.
  Self(12, 3) = 6;
  Self(12, 4) = 4;
  Self(12, 5) = 2;
  // In the second case, slots 1 and 2 would compare 5 with 6 under operator 2 and fail. The list
  // still holds, which shows the scan stopped at unused slot 0 before reading them.
  const Case cases[] = {
      {"no condition in use", {0x20, 0x20, 0x20, 0x20}, {}, {}, true},
      {"first slot unused, later slots marked", {0x20, InUse(2), InUse(2), 0x20}, {0, 5, 5, 0}, {0, 6, 6, 0}, true},
      {"operator 6: 6 AND 4 = 4", {InUse(6), 0, 0, 0}, {1000003, 0, 0, 0}, {4, 0, 0, 0}, true},
      {"operator 6: 2 AND 4 != 4", {InUse(6), 0, 0, 0}, {1000005, 0, 0, 0}, {4, 0, 0, 0}, false},
      {"a self variable on the right", {InUse(2), 0, 0, 0}, {4, 0, 0, 0}, {1100004, 0, 0, 0}, true},
      {"the right side reads 1,000,004 of the event only in the relative range", {InUse(2), 0, 0, 0},
       {0, 0, 0, 0}, {1000004, 0, 0, 0}, true},
      {"greater", {InUse(0), 0, 0, 0}, {1000003, 0, 0, 0}, {5, 0, 0, 0}, true},
      {"not equal fails", {InUse(5), 0, 0, 0}, {1000003, 0, 0, 0}, {6, 0, 0, 0}, false},
      {"the second condition fails", {InUse(2), InUse(4), 0, 0}, {1000003, 1000004, 0, 0}, {6, 3, 0, 0}, false},
      {"operators 7 and above never hold", {InUse(7), 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    Game_EventPage page;
    for (int i = 0; i < 4; ++i) {
      page.conditionOps[i] = c.ops[i];
      page.conditionLeft[i] = c.left[i];
      page.conditionRight[i] = c.right[i];
    }
    EXPECT_EQ(CheckEventPageConditions(page, 12), c.holds) << c.name;
  }
}

// Refresh picks the highest-numbered page whose conditions hold. Here that is page 0 until self
// variable 0 or 1 of event 3 becomes 1. Keeping the same page leaves the moved x and the changed
// facing alone. Page 1 keeps the facing because its direction value matches page 0's, while page 2
// brings its own 8.
TEST_F(GameEvents, TheLastMatchingPageWinsAndAReappliedPageKeepsPositionAndFacing) {
  MapPlan plan;
  Game_MapEventData event = EventAt(3, 2, 1, "a.png");
  // The two added pages start from defaults, so only the one condition each is given decides them.
  // Page 0 holds throughout.
  event.pages.resize(3);
  event.pages[1].graphicName = "b.png";
  event.pages[1].conditionOps[0] = InUse(2);
  event.pages[1].conditionLeft[0] = 1100000;  // self variable 0 = 1
  event.pages[1].conditionRight[0] = 1;
  event.pages[2].graphicName = "c.png";
  event.pages[2].direction = 8;
  event.pages[2].conditionOps[0] = InUse(2);
  event.pages[2].conditionLeft[0] = 1100001;  // self variable 1 = 1
  event.pages[2].conditionRight[0] = 1;
  plan.events = {event};
  EnterMap(plan);
  Game_Event& e = MapState.events[0];
  EXPECT_EQ(e.pageIndex, 0);

  // EventAt's tile column 2 is half cell 4, so the moved event stands at 6.
  e.x += 2;
  e.direction = 4;
  e.Refresh();
  EXPECT_EQ(e.pageIndex, 0);
  EXPECT_EQ(e.x, 6);
  EXPECT_EQ(e.direction, 4);

  Self(3, 0) = 1;  // page 1 has the same direction value as page 0: the facing stays
  e.Refresh();
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_EQ(e.graphicName, "b.png");
  EXPECT_EQ(e.direction, 4);

  Self(3, 1) = 1;  // both later pages hold: the last wins and brings its own direction
  // With keepAppearance returning true, the switch to page 2 takes that page's commands and
  // direction but leaves page 1's graphic.
  ControlServices.keepAppearance = [] { return true; };  // a restart's refresh keeps the graphic
  e.Refresh();
  EXPECT_EQ(e.pageIndex, 2);
  EXPECT_EQ(e.direction, 8);
  EXPECT_EQ(e.x, 6);
  EXPECT_EQ(e.graphicName, "b.png");
  EXPECT_EQ(e.commands, e.definition.pages[2].commands);
}

// An autorun event under an erase fade never sets startRequest. Over the 30 counted frames its
// opacity falls from 255 to exactly 0 without erasing. The 31st update marks it erased, with no
// page (pageIndex -1).
TEST_F(GameEvents, AnEraseOfThirtyFramesReachesZeroOpacityAndThenErasesWithoutStarting) {
  MapPlan plan;
  Game_MapEventData event = EventAt(1, 2, 1, "a.png");
  event.pages[0].trigger = EventTrigger::AutoRun;
  plan.events = {event};
  EnterMap(plan);
  Game_Event& e = MapState.events[0];
  // Cleared so that the checks below see only requests made during the fade.
  e.startRequest = false;
  e.eraseLength = e.eraseFramesLeft = 30;
  e.eraseStartOpacity = 255;
  for (int frame = 1; frame <= 30; ++frame) {
    e.Update();
    EXPECT_FALSE(e.startRequest) << frame;
    EXPECT_FALSE(e.erased) << frame;
    EXPECT_GE(e.opacity, 0) << frame;
  }
  EXPECT_EQ(e.opacity, 0);
  e.Update();
  EXPECT_TRUE(e.erased);
  EXPECT_EQ(e.pageIndex, -1);
  EXPECT_EQ(e.opacity, 0);  // the frame after the last would have given a negative opacity
  EXPECT_FALSE(e.startRequest);
}

// The command handlers are captureless lambdas, so they count through this global, which each test
// that uses it resets.
int Counted = 0;

// Entering the map gives the parallel page one interpreter. Each Update runs command 121 once and
// reaches the end marker -1, and the next Update starts the list again. Three updates therefore
// count 3, and there is still only one interpreter.
TEST_F(GameEvents, AParallelPageRunsItsOwnInterpreterAndStartsAgainWhenItEnds) {
  Counted = 0;
  ASSERT_TRUE(SetCommandHandler(121, [](Game_EventInterpreter&) {
    ++Counted;
    return CommandResult::Continue;
  }));
  MapPlan plan;
  Game_MapEventData event = EventAt(1, 2, 1, "a.png");
  event.pages[0].trigger = EventTrigger::Parallel;
  // args[0] holds the command code: 121 reaches the counting handler and -1 ends the list.
  Game_EventCommand count;
  count.args = {121};
  Game_EventCommand end;
  end.args = {-1};
  event.pages[0].commands = {count, end};
  plan.events = {event};
  EnterMap(plan);
  ASSERT_EQ(MapState.events[0].interpreters.size(), 1u);
  MapState.events[0].Update();
  MapState.events[0].Update();
  MapState.events[0].Update();
  EXPECT_EQ(Counted, 3);
  EXPECT_EQ(MapState.events[0].interpreters.size(), 1u);
}

// Command 121 reallocates the event vector while event 0's own interpreter is running it. The two
// 150 commands after it still run, and each adds the interpreter's mapEventId, 4.
TEST_F(GameEvents, AParallelPageSurvivesTheEventVectorGrowingUnderIt) {
  Counted = 0;
  ASSERT_TRUE(SetCommandHandler(121, [](Game_EventInterpreter&) {
    // Far beyond the vector's capacity: every event, the running one included, moves.
    const Game_Event copy = MapState.events[0];
    // capacity x 4 + 8 is always above the current capacity, even when it is 0, so reserve always
    // reallocates.
    MapState.events.reserve(MapState.events.capacity() * 4 + 8);
    MapState.events.push_back(copy);
    return CommandResult::Continue;
  }));
  ASSERT_TRUE(SetCommandHandler(150, [](Game_EventInterpreter& interpreter) {
    Counted += interpreter.mapEventId;
    return CommandResult::Continue;
  }));
  MapPlan plan;
  Game_MapEventData event = EventAt(4, 2, 1, "a.png");
  event.pages[0].trigger = EventTrigger::Parallel;
  Game_EventCommand grow, count, end;
  grow.args = {121};
  count.args = {150};
  end.args = {-1};
  event.pages[0].commands = {grow, count, count, end};
  plan.events = {event};
  EnterMap(plan);
  MapState.UpdateEvents();
  // Exactly 8 also shows that nothing else added to the count during this pass.
  EXPECT_EQ(Counted, 2 * 4);  // both commands after the growth ran, for event 4
  ASSERT_GE(MapState.events.size(), 2u);
  EXPECT_EQ(MapState.events[0].interpreters.size(), 1u);
  // The list reached its end marker in this pass, so the interpreter stands idle until a later
  // update starts it again.
  EXPECT_FALSE(MapState.events[0].interpreters[0].IsRunning());
}

// An event-contact page with the pass-through bits starts during its own Update when the player is
// one half cell beside it. A solid one does not, but it starts when its own move runs against the
// player. No start happens while the main interpreter runs.
TEST_F(GameEvents, OverlapStartsAnEventContactPageThatPassesThroughAndNotOneThatIsSolid) {
  MapPlan plan;
  // The fifth argument sets the pass-through bits 0x02 and 0x08; the solid event keeps the
  // default.
  Game_MapEventData through = EventAt(1, 2, 1, "a.png", 0x02 | 0x08);
  through.pages[0].trigger = EventTrigger::EventContact;
  Game_MapEventData solid = EventAt(2, 4, 1, "a.png");
  solid.pages[0].trigger = EventTrigger::EventContact;
  plan.events = {through, solid};
  EnterMap(plan);
  Game_Player player;
  InstallPlayer(&player);
  player.x = 5;  // one half cell beside the pass-through event at 4
  player.y = 2;
  MapState.events[0].Update();
  EXPECT_TRUE(MapState.events[0].startRequest);
  player.x = 7;  // beside the solid one at 8
  MapState.events[1].Update();
  EXPECT_FALSE(MapState.events[1].startRequest);
  // It starts when it moves against the player.
  MapState.events[1].MoveLeft(true);
  EXPECT_TRUE(MapState.events[1].startRequest);
  // Nothing starts while the main interpreter runs an event.
  MapState.events[0].startRequest = false;
  ControlServices.mainInterpreterRunning = [] { return true; };
  player.x = 5;
  MapState.events[0].Update();
  EXPECT_FALSE(MapState.events[0].startRequest);
  InstallPlayer(nullptr);
}

// Own movement waits until standFrames passes 20 x frequency x frequency. For frequency 3 that is
// 180, so 179 plus one frame does not step and the next frame does. A chaser with frequency 0
// moves after one stand frame: at 20 half cells from the player it steps randomly, and at 18 it
// steps toward the player.
TEST_F(GameEvents, OwnMovementWaitsForItsFrequencyAndAFarChaserWanders) {
  GameBasicInfo.settingBytes.assign(16, 0);
  GameBasicInfo.settingBytes[BasicInfoBytes::MovementDirections] = 8;
  MapServices.gameRandom = [] { return 0; };  // random steps go down; a chaser's choice is "toward"
  MapPlan plan;
  plan.width = 12;
  Game_MapEventData wanderer = EventAt(1, 0, 1, "a.png");
  wanderer.pages[0].route.moveType = 2;
  wanderer.pages[0].route.moveFrequency = 3;
  Game_MapEventData chaser = EventAt(2, 0, 0, "a.png");
  chaser.pages[0].route.moveType = 3;
  chaser.pages[0].route.moveFrequency = 0;
  plan.events = {wanderer, chaser};
  EnterMap(plan);
  Game_Player player;
  InstallPlayer(&player);
  player.x = 20;  // twenty half cells from the chaser at (0, 0)
  player.y = 0;

  Game_Event& w = MapState.events[0];
  w.standFrames = 179;
  w.Update();  // 180 frame units standing: not yet above 20 x 3 x 3
  // EventAt row 1 is half cell 2, so the first step down gives 3.
  EXPECT_EQ(w.y, 2);
  w.Update();
  EXPECT_EQ(w.y, 3);

  Game_Event& c = MapState.events[1];
  c.standFrames = 1;
  c.Update();  // too far: a random step (down) instead of toward the player (right)
  EXPECT_EQ(std::make_pair(c.x, c.y), std::make_pair(0, 1));
  // Runs only the base character update to finish the step, so the event's own movement cannot
  // start another. The 100-frame cap ends the loop if the move never finishes.
  for (int i = 0; i < 100 && c.IsMoving(); ++i) c.Game_Character::Update();
  player.x = 18;
  player.y = 1;
  c.standFrames = 1;
  c.Update();
  // From (0, 1), with the player at (18, 1), the step goes right, toward the player.
  EXPECT_EQ(std::make_pair(c.x, c.y), std::make_pair(1, 1));
  InstallPlayer(nullptr);
}

}  // namespace
}  // namespace map_test
