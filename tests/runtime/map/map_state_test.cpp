// The map state: entering kit-made maps, tile lookups, counters and tags, the map's shake, scroll and zoom,
// and the page start of auto-run events.
#include "map_test_world.h"

#include "runtime/data/common_event_file.h"
#include "runtime/picture/system_state.h"

namespace map_test {
namespace {

// Each test starts from MapWorld's state: a fresh temporary game folder as the working folder, a
// default map state, no seams filled, and error reports and loader message boxes collected into
// Messages().
class MapStateTest : public MapWorld {};

// EventAt takes tile coordinates and the map state keeps half cells, so tile (1, 2) becomes x 2, y
// 4 and tile (5, 3) becomes x 10. Loop item 3 sets both loop flags, and the two events are found
// by their "ev" names. Common events 1 and 3, the only entries with nonzero condition flags here,
// are expected as parallel common events, in table order.
TEST_F(MapStateTest, EnteringAMapBuildsItsEventsTablesAndNames) {
  MapPlan plan;
  plan.flags[33] = 7;
  plan.tags[33] = 9;
  plan.events = {EventAt(1, 1, 2, "a.png"), EventAt(4, 5, 3, "")};
  plan.loop = 3;
  // CommonEventTable is global, so the test fills it here and clears it at the end so that later
  // tests see an empty table.
  CommonEventTable.assign(4, Game_CommonEvent{});
  CommonEventTable[1].conditionFlags = 0x02;
  CommonEventTable[3].conditionFlags = 0x13;
  EnterMap(plan);
  EXPECT_EQ(MapState.mapId, 0);
  ASSERT_EQ(MapState.events.size(), 2u);
  EXPECT_EQ(MapState.events[0].id, 1);
  EXPECT_EQ(MapState.events[0].x, 2);
  EXPECT_EQ(MapState.events[0].y, 4);
  EXPECT_EQ(MapState.events[0].graphicName, "a.png");
  EXPECT_EQ(MapState.events[1].x, 10);
  EXPECT_EQ(MapState.flagTable[33], 7);
  EXPECT_EQ(MapState.baseFlagTable, MapState.flagTable);
  EXPECT_EQ(MapState.tagTable[33], 9);
  EXPECT_TRUE(MapState.loopHorizontal);
  EXPECT_TRUE(MapState.loopVertical);
  EXPECT_EQ(MapState.eventNames.at("ev4"), 4);
  EXPECT_EQ(MapState.eventNames.at("ev1"), 1);
  EXPECT_EQ(MapState.scrollSpeedX, 4);
  ASSERT_EQ(MapState.parallelCommonEvents.size(), 2u);
  EXPECT_EQ(MapState.parallelCommonEvents[0].commonEventId, 1);
  EXPECT_EQ(MapState.parallelCommonEvents[1].commonEventId, 3);
  CommonEventTable.clear();
}

// The first two names point outside the game folder and the third names a file that does not exist
// inside it. Each must end the same way: one reported message whose second line contains the name,
// and one call to endGame, so three calls in all.
TEST_F(MapStateTest, AMapFileNameOutsideTheGameFolderFailsLikeAMissingMap) {
  // Static so that the captureless lambda given to MapServices.endGame can count into it.
  static int ended;
  ended = 0;
  MapServices.endGame = [] { ++ended; };
  for (const char* name : {"../outside.mps", "/etc/passwd", "MapData/none.mps"}) {
    SCOPED_TRACE(name);
    Messages().clear();
    SetMapSettings({name}, {0});
    MapState.SetupEvents(0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].line2.find(name), std::string::npos) << Messages()[0].line2;
  }
  EXPECT_EQ(ended, 3);
}

TEST_F(MapStateTest, GetTileAtWrapsOnEveryMapAndConvertsStoredValues) {
  MapPlan plan;
  // On the default 6 x 4 map the value 200001 sits on layer 0 at tile (5, 3), which is half cells
  // 10-11 and 6-7. Every other layer-0 cell keeps the fill 0, which reads as flag index 32.
  plan.cells = {{0, 5, 0, 0}, {0, 0, 0, 7}, {1, 0, 0, 100000}, {2, 0, 0, 104444}, {0, 5, 3, 200001}};
  EnterMap(plan);
  struct Case {
    int32_t x, y, layer, expected;
  } cases[] = {
      {-1, 0, 0, 32},       // the last column, stored 0
      {0, 0, 0, 39},        // base chip 7
      {1, 1, 0, 39},        // same tile, other half cell
      {0, 0, 1, 0},         // stored 100000: autotile 1, the empty chip
      {0, 0, 2, 0},         // 104444
      {11, 7, 0, 1},        // autotile 2
      {-1, -1, 0, 1},       // both wrap
      {12, 8, 0, 39},       // one map further is the first tile again
  };
  // Lookups use half cells on a 12 x 8 grid that wraps on every map, loop flags or not. So -1
  // reads column 11, and 12 or 8 read column or row 0 again.
  for (const Case& c : cases) {
    EXPECT_EQ(MapState.GetTileAt(c.x, c.y, c.layer), c.expected) << c.x << "," << c.y << " layer " << c.layer;
  }
}

TEST_F(MapStateTest, CountersReachAcrossNeighbouringHalfCellsAndTagsTakeTheGreater) {
  MapPlan plan;
  // Layer 0 tile (2, 1) holds base chip 1, flag index 33, which is the counter flag and tag 3.
  // Layer 1 tile (3, 1) holds base chip 2, flag index 34, which is tag 5.
  plan.cells = {{0, 2, 1, 1}, {1, 3, 1, 2}};
  plan.flags[33] = 0x80;
  plan.tags[33] = 3;
  plan.tags[34] = 5;
  EnterMap(plan);
  EXPECT_TRUE(MapState.IsCounterAt(3, 1));  // x + 1 reaches column 4, row y + 1 = 2
  EXPECT_TRUE(MapState.IsCounterAt(5, 3));
  EXPECT_FALSE(MapState.IsCounterAt(7, 2));
  EXPECT_FALSE(MapState.IsCounterAt(4, 0));
  // With whole-tile movement on, the reach beyond the given half cell changes: (3, 1) no longer
  // finds the counter while (4, 2) still does.
  GameBasicInfo.settingBytes[BasicInfoBytes::WholeTileMovement] = 1;
  EXPECT_FALSE(MapState.IsCounterAt(3, 1));
  EXPECT_TRUE(MapState.IsCounterAt(4, 2));

  EXPECT_EQ(MapState.GetTileTagAt(4, 1), 3);
  EXPECT_EQ(MapState.GetTileTagAt(5, 1), 5);  // (5, 2) tag 3 and (6, 2) tag 5 on different layers: upper first
  EXPECT_EQ(MapState.GetTileTagAt(8, 1), 0);
  // After the resize, indexes 33 and 34 lie past the end of the table, so the lookup gives 0
  // instead of reading out of range.
  MapState.tagTable.resize(20);  // indexes beyond the table have no tag
  EXPECT_EQ(MapState.GetTileTagAt(4, 1), 0);
  // A map state with no map loaded must still answer 0 and false without failing.
  MapState = Game_MapState();
  EXPECT_EQ(MapState.GetTileTagAt(4, 1), 0);
  EXPECT_FALSE(MapState.IsCounterAt(4, 1));
}

TEST_F(MapStateTest, AFinishingShakeStopsAtTheSignChangeAndAnEndlessOneGoesOn) {
  MapState.shakeAmplitudeX = 2;
  MapState.shakeSpeedX = 4;
  MapState.shakeDirectionX = 1;
  // A frame count this large is not counted down: after 500 updates it is still 100000, while the
  // position swings beyond plus and minus 256.
  MapState.shakeFramesX = 100000;
  int32_t lowest = 0, highest = 0;
  for (int i = 0; i < 500; ++i) {
    MapState.UpdateShake();
    lowest = std::min(lowest, MapState.shakePositionX);
    highest = std::max(highest, MapState.shakePositionX);
  }
  EXPECT_EQ(MapState.shakeFramesX, 100000);
  EXPECT_LT(lowest, -256);
  EXPECT_GT(highest, 256);
  // One frame left: it runs on while the position keeps its sign, and stops where it would cross zero.
  MapState.shakeFramesX = 1;
  int frames = 0;
  // The 1000-frame bound keeps the test finite if the shake never comes to rest.
  while (MapState.shakePositionX != 0 && frames < 1000) {
    const int32_t before = MapState.shakePositionX;
    MapState.UpdateShake();
    ++frames;
    if (MapState.shakePositionX != 0) {
      // The product is taken in 64 bits because two positions above 256 can overflow int32 when
      // multiplied. A positive product means the sign did not change.
      EXPECT_GT(int64_t{before} * MapState.shakePositionX, 0);
    }
  }
  EXPECT_EQ(MapState.shakePositionX, 0);
  // Once stopped, a further update must leave the position at 0.
  MapState.UpdateShake();
  EXPECT_EQ(MapState.shakePositionX, 0);
}

TEST_F(MapStateTest, TheLargestShakeIsComputedIn64Bits) {
  // Amplitude times speed is 2^15 x 2^15 = 2^30, and the position starts at 2^30.
  MapState.shakeAmplitudeY = 1 << 15;
  MapState.shakeSpeedY = 1 << 15;
  MapState.shakeDirectionY = 1;
  MapState.shakeFramesY = 5;
  MapState.shakePositionY = 1 << 30;
  for (int i = 0; i < 10; ++i) MapState.UpdateShake();
  EXPECT_LE(MapState.shakeFramesY, 0);
  MapState.UpdateEvents();  // the offset divides a value near the int32 limit
  // The expected value uses the tile size 32 from MapWorld. 32 x 2^30 is 2^35, far past int32, so
  // the division by 2048 must happen in 64 bits.
  EXPECT_EQ(MapState.shakeOffsetY, static_cast<int32_t>(int64_t{32} * MapState.shakePositionY / 2048));
}

TEST_F(MapStateTest, ScrollSpeedsFollowTheSpeedLevelAndTheDirection) {
  struct Case {
    int32_t dx, dy, speed;
    int32_t speedX, speedY;
  } cases[] = {
      {256, 0, 4, 32, 1},
      {300, -400, 4, 19, 25},
      {100, 0, 8, 6400, 1},  // at once: the whole distance in one step
      {0, 0, 3, 1, 1},
      {-64, 64, 10, 724, 724},
      {64, 0, 0, 2, 1},
  };
  // The pairs split the speed of the level by direction. At level 4, a distance of 256 along x
  // gives 32. The distance 300,-400 has length 500, so 32 x 300 / 500 = 19.2 and 32 x 400 / 500 =
  // 25.6, truncated to 19 and 25. An axis with no distance gets 1, never 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " speed " << c.speed);
    MapState.StartScroll(c.dx, c.dy, c.speed);
    EXPECT_EQ(MapState.scrollSpeedX, c.speedX);
    EXPECT_EQ(MapState.scrollSpeedY, c.speedY);
    EXPECT_EQ(MapState.scrollRemainingX, std::abs(c.dx));
    // A zero distance counts as leftward (4) or upward (8), as these expressions expect.
    EXPECT_EQ(MapState.scrollDirectionX, c.dx > 0 ? 6 : 4);
    EXPECT_EQ(MapState.scrollDirectionY, c.dy > 0 ? 2 : 8);
  }
}

TEST_F(MapStateTest, ScrollingOnALoopingMapWrapsOnlyLeftward) {
  MapPlan plan;
  plan.width = 30;  // 960 pixels: 1280 quarter pixels wider than the screen
  plan.loop = 1;
  EnterMap(plan);
  // Speed 8 covers the whole distance in one UpdateEvents, so 3800 + 200 lands at 4000 at once.
  MapState.scrollX = 3800;
  MapState.StartScroll(200, 0, 8);
  MapState.UpdateEvents();
  EXPECT_EQ(MapState.scrollX, 4000);  // stored unwrapped, above 30 x 32 x 4 = 3840
  EXPECT_EQ(MapState.scrollRemainingX, 0);
  MapState.scrollX = 100;
  MapState.StartScroll(-200, 0, 8);
  MapState.UpdateEvents();
  // 100 - 200 = -100 wraps to 3840 - 100.
  EXPECT_EQ(MapState.scrollX, 3840 - 100);
  // Without the loop, scrolling stops at 0 on the left. On the right it stops where the 640-pixel
  // screen meets the 960-pixel map, in quarter pixels.
  MapState.loopHorizontal = false;
  MapState.scrollX = 100;
  MapState.StartScroll(-200, 0, 8);
  MapState.UpdateEvents();
  EXPECT_EQ(MapState.scrollX, 0);
  MapState.StartScroll(100000, 0, 8);
  MapState.UpdateEvents();
  EXPECT_EQ(MapState.scrollX, (960 - 640) * 4);
}

TEST_F(MapStateTest, ZoomMovesFromStartToTargetAndKeepsTheTarget) {
  MapState.zoomStart = 100;
  MapState.zoomTarget = 200;
  MapState.zoomDuration = 4;
  MapState.zoomFramesLeft = 4;
  std::vector<int32_t> seen;
  // Over the four frames the zoom moves in straight steps of (200 - 100) / 4 = 25. The fifth
  // update keeps the target, and zoomStart takes the target value.
  for (int i = 0; i < 5; ++i) {
    MapState.UpdateEvents();
    seen.push_back(MapState.zoomCurrent);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{125, 150, 175, 200, 200}));
  EXPECT_EQ(MapState.zoomStart, 200);
  MapState.zoomDuration = 0;
  MapState.zoomFramesLeft = 3;
  MapState.UpdateEvents();  // a length of 0 does not divide by zero
  EXPECT_EQ(MapState.zoomCurrent, 200);
}

TEST_F(MapStateTest, AutoRunPagesAskToStartAndEventsUpdateEachFrame) {
  MapPlan plan;
  // Both events start at the same tile size. Only the auto-run page asks to start on entry, and it
  // asks again on each UpdateEvents.
  Game_MapEventData autoRun = EventAt(3, 1, 1, "");
  autoRun.pages[0].trigger = EventTrigger::AutoRun;
  Game_MapEventData touched = EventAt(5, 2, 1, "");
  touched.pages[0].trigger = EventTrigger::PlayerContact;
  plan.events = {autoRun, touched};
  EnterMap(plan);
  EXPECT_TRUE(MapState.events[0].startRequest);
  EXPECT_FALSE(MapState.events[1].startRequest);
  MapState.events[0].startRequest = false;
  MapState.events[1].MoveRight(false);
  MapState.UpdateEvents();
  EXPECT_TRUE(MapState.events[0].startRequest);
  // The event started at tile 2, half cell 4, so fine x 256. One frame of a rightward move adds 8.
  EXPECT_EQ(MapState.events[1].fineX, 4 * 64 + 8);
  EXPECT_EQ(MapState.frameCounter, 1);
  EXPECT_EQ(MapState.FindEvent(5), &MapState.events[1]);
  EXPECT_EQ(MapState.FindEvent(6), nullptr);
  // A page whose conditions no longer hold leaves the event without a page.
  const auto previous = EventPageConditionsHold;
  EventPageConditionsHold = [](const Game_EventPage&, int32_t) { return false; };
  MapState.refreshRequested = true;
  MapState.UpdateEvents();
  EventPageConditionsHold = previous;
  EXPECT_EQ(MapState.events[0].pageIndex, -1);
  EXPECT_FALSE(MapState.events[0].startRequest);
  EXPECT_TRUE(MapState.events[0].passThrough);
  EXPECT_FALSE(MapState.refreshRequested);
}

TEST_F(MapStateTest, MapSoundsGoThroughTheSoundManagersSeam) {
  struct Played {
    int32_t kind, number;
  };
  // These are static so that the captureless lambdas installed in MapSound can record into them.
  static std::vector<Played> played;
  static std::vector<std::pair<int32_t, bool>> volumes;
  played.clear();
  volumes.clear();
  MapSound.playSound = [](int32_t kind, int32_t number, int32_t fade, int32_t, int32_t) {
    EXPECT_EQ(fade, 5);
    played.push_back({kind, number});
  };
  MapSound.applyCurrentVolume = [](int32_t kind, bool byText) { volumes.emplace_back(kind, byText); };
  MapSound.executeSoundCommand = [](int32_t kind, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    const std::string& text) { return text == "own.ogg" ? -10 : 40 + kind; };
  DatabaseBuilder system(DatabaseKind::System);
  system.Type(kMapSettingsType)
      .StringItem("file").IntItem("BGM").IntItem("BGS").IntItem("loop").IntItem("panorama")
      .StringItem("BGM text").StringItem("BGS text")
      .Row("a", {"x.mps", 3, -2, 0, -2, "", ""})
      .Row("b", {"x.mps", -3, -3, 0, -2, "list.ogg", "own.ogg"});
  // Map 0 plays music 3 and leaves its background sound at -2. Map 1 gives -3 with text for both
  // kinds, so executeSoundCommand decides the numbers: 40 + 0 for the music, and -10 for
  // "own.ogg". Each kind then gets applyCurrentVolume, with byText true only for map 1.
  SystemDatabase = system.Build();
  MapState.mapId = 0;
  MapState.PlayMapSound();
  MapState.mapId = 1;
  MapState.PlayMapSound();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].kind, 0);
  EXPECT_EQ(played[0].number, 3);
  EXPECT_EQ(played[1].number, 40);
  EXPECT_EQ(played[2].kind, 1);  // a background sound the manager played itself is passed on unless -3 plays
  EXPECT_EQ(played[2].number, -10);
  EXPECT_EQ(volumes, (std::vector<std::pair<int32_t, bool>>{{0, false}, {1, false}, {0, true}, {1, true}}));
}

TEST_F(MapStateTest, TheTestPlayReloadEntersTheMapAgainAndKeepsTheView) {
  MapPlan plan;
  plan.events = {EventAt(1, 1, 1, "a.png")};
  EnterMap(plan);
  MapState.scrollX = 40;
  MapState.scrollY = 50;
  MapState.events[0].MoveRight(false);
  MapState.parallelCommonEvents.push_back(Game_ParallelCommonEvent{});
  static std::vector<std::string> steps;
  steps.clear();
  // Each hook only records its name, so the test can check the order in which
  // ReloadGameDataForTestPlay calls them.
  TestPlayReloadHooks hooks;
  hooks.reloadCommonEvents = [] { steps.push_back("common events"); };
  hooks.reloadDatabases = [] { steps.push_back("databases"); };
  hooks.resetVariableStore = [] { steps.push_back("variables"); };
  hooks.resetSoundManager = [] { steps.push_back("sound"); };
  hooks.resetMainInterpreter = [] { steps.push_back("interpreter"); };
  hooks.relinkDatabases = [] { steps.push_back("relink"); };
  ReloadGameDataForTestPlay(hooks);
  EXPECT_EQ(steps, (std::vector<std::string>{"common events", "databases", "variables", "sound", "interpreter", "relink"}));
  EXPECT_EQ(MapState.scrollX, 40);
  EXPECT_EQ(MapState.scrollY, 50);
  ASSERT_EQ(MapState.events.size(), 1u);
  EXPECT_EQ(MapState.events[0].x, 2);  // rebuilt from the map file
  // The reload keeps the scroll position. It rebuilds the events from the map file, which undoes
  // the move right, drops the parallel common event and sets panorama setting 0 to -1.
  EXPECT_TRUE(MapState.parallelCommonEvents.empty());
  EXPECT_EQ(SystemState.panoramaSettings[0], -1);
}

}  // namespace
}  // namespace map_test
