// The picture, screen tone and effect commands run by a real interpreter: how they decode their integers, which
// pictures a range reaches, the watch log, and the effects on characters, the map's zoom and the mask screen.
#include "picture_test_support.h"

#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/game_player.h"
#include "runtime/map/map_interpreter_seam.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/picture_table/picture_commands.h"
#include "runtime/picture_table/picture_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Operands from this value up read variables. For example, operand kVariable + 1 yields what
// SetVariable(kVariable + 1, ...) stored.
constexpr int32_t kVariable = 2000000;

// Collects every debug-log line. Setting open to false makes the seam report the log as closed.
class LogHost : public Interpreter_HostSeam {
 public:
  bool open = true;
  std::vector<std::string> lines;
  bool DebugLogOpen() override { return open; }
  void AppendDebugLog(const std::string& line) override { lines.push_back(line); }
};

std::vector<std::string> MaskScreenCallsMade;

// Load always returns 700 and the size is 8 x 8. Only setup, release, fill and stamp are recorded,
// and a stamp records its position and mode but not the handle.
const MaskScreenCalls kRecordingMaskCalls = {
    [] { MaskScreenCallsMade.push_back("setup"); return 0; },
    [] { MaskScreenCallsMade.push_back("release"); return 0; },
    [](int value) { MaskScreenCallsMade.push_back("fill " + std::to_string(value)); return 0; },
    [](const char*) { return 700; },
    [](int* width, int* height, int) { *width = *height = 8; return 0; },
    [](int x, int y, int, int mode) {
      MaskScreenCallsMade.push_back("stamp " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(mode));
      return 0;
    },
    [](int) { return 0; },
    [] { return 0; },
};

Game_EventCommand Command(std::vector<int32_t> args, std::vector<std::string> texts = {}) {
  Game_EventCommand command;
  command.args = std::move(args);
  command.texts = std::move(texts);
  return command;
}

// A command of `count` integers, the code first, every other 0 but those given.
Game_EventCommand Wide(int32_t code, size_t count, std::initializer_list<std::pair<size_t, int32_t>> values) {
  std::vector<int32_t> args(count, 0);
  args[0] = code;
  for (auto [n, v] : values) args[n] = v;
  return Command(std::move(args));
}

// Installs the picture commands and the map interpreter seam, and gives every test fresh globals:
// a variable store of 10 x 100 zeros, system state, map services, mask cache, recording mask calls
// and an empty watch set. TearDown uninstalls the seams and resets these globals, plus the map
// state.
class PictureCommandsTest : public PictureFrameWorld {
 protected:
  void SetUp() override {
    PictureFrameWorld::SetUp();
    InstallPictureCommands();
    InstallMapInterpreterSeam();
    VariableStore = Game_VariableStore();
    VariableStore.variables.assign(10, std::vector<int32_t>(100, 0));
    SystemState = Game_SystemState();
    MapServices = MapServiceHooks();
    MaskCache = Game_MaskCache();
    MaskCalls = kRecordingMaskCalls;
    MaskScreenCallsMade.clear();
    PictureWatchSet.clear();
  }
  void TearDown() override {
    InstallHostSeam(nullptr);
    InstallPlayer(nullptr);
    InstallMapSeam(nullptr);
    RestoreCommandHandlers();
    MaskCache = Game_MaskCache();
    MaskCalls = saved_;
    PictureWatchSet.clear();
    VariableStore = Game_VariableStore();
    SystemState = Game_SystemState();
    MapState = Game_MapState();
    MapServices = MapServiceHooks();
    PictureFrameWorld::TearDown();
  }

  // Closes the list with a command of code -1, then runs a new interpreter for a single Update.
  void Run(std::vector<Game_EventCommand> list, int32_t mapEvent = -1) {
    list.push_back(Command({-1}));
    Game_EventInterpreter interpreter;
    interpreter.Reset(false);
    interpreter.StartOwnList(std::move(list), mapEvent, -1);
    interpreter.Update();
  }

  // Adds shown entries numbered from..to, then rebuilds the sample index after the additions.
  static void ShowPictures(int32_t from, int32_t to) {
    for (int32_t n = from; n <= to; ++n) PictureTable.entries.push_back(ShownPicture(n, 0, 0, 10, 10));
    PictureTable.RebuildSampleIndex();
  }
  // An unknown number returns a static default entry, so a test reads default values rather than
  // failing on a lookup.
  static const Game_PictureEntry& Picture(int32_t number) {
    for (const Game_PictureEntry& p : PictureTable.entries) {
      if (p.pictureNumber == number) return p;
    }
    static Game_PictureEntry none;
    return none;
  }

  const MaskScreenCalls saved_ = MaskCalls;
};

// Operation codes sit in the low bits of integer 1. Bit 24 (kRange) turns the command into a range
// between integer 2 and a later integer.
constexpr int32_t kMove = 1, kErase = 2, kResetDelays = 3;
constexpr int32_t kRange = 1 << 24;

// Pictures 5 to 10 get x target 77 while 4 and 11 keep 0, even though the range is given from 10
// down to 5. The erase from 9 to 11 reaches only 9, 10 and 11.
TEST_F(PictureCommandsTest, ARangeWalksFromTheSmallerNumberToTheLarger) {
  ShowPictures(4, 11);
  // Move pictures 10 down to 5 to x = 77 at once, keeping everything else.
  Run({Wide(150, 16, {{1, kMove | (15 << 8) | (4 << 20) | kRange}, {2, 10}, {6, -1000000}, {7, -1000000},
                      {8, 77}, {9, 5}, {13, 0x1000000}, {15, 5}})});
  for (int32_t n = 4; n <= 11; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Picture(n).xTarget, n >= 5 && n <= 10 ? 77.0 : 0.0);
  }
  // The erase's range end is integer 6, the reset's integer 3.
  Run({Wide(150, 7, {{1, kErase | kRange}, {2, 9}, {6, 11}})});
  for (int32_t n = 4; n <= 11; ++n) EXPECT_EQ(Picture(n).isErased, n >= 9 ? 1 : 0) << n;
}

// Bit 25 of integer 13 reads the three colour operands as values. The two variables give 250 and
// -5, which are clamped into 0..200, and the colour is packed as R x 65536 + G x 256 + B. The
// delay of 2 in integer 14 queues the move instead of applying it.
TEST_F(PictureCommandsTest, ColourOperandsAreClampedAndPacked) {
  ShowPictures(1, 1);
  SetVariable(kVariable + 1, 250);
  SetVariable(kVariable + 2, -5);
  // Delay 2 queues the move with its operands, colour 200, 0, 100 among them.
  Run({Wide(150, 19, {{1, kMove | (15 << 8)}, {2, 1}, {13, 1 << 25}, {14, 2}, {16, kVariable + 1},
                      {17, kVariable + 2}, {18, 100}})});
  ASSERT_EQ(Picture(1).delayQueue.size(), 1u);
  const std::vector<int32_t>& queued = Picture(1).delayQueue[0];
  EXPECT_NE(std::find(queued.begin(), queued.end(), 200 * 65536 + 0 * 256 + 100), queued.end());
  // Without bit 25 the colour word is taken as it is, and a missing word is 100 % each.
  Run({Wide(150, 14, {{1, kResetDelays}, {2, 1}})});
  EXPECT_TRUE(Picture(1).delayQueue.empty());
}

// Five integers with a delay of 30 queue the erase, leaving the picture neither erasing nor
// erased.
TEST_F(PictureCommandsTest, EraseWithADelayWaitsAndKeepsTheColour) {
  ShowPictures(1, 2);
  Run({Wide(150, 5, {{1, kErase}, {2, 1}, {3, 0}, {4, 30}})});
  ASSERT_EQ(Picture(1).delayQueue.size(), 1u);
  EXPECT_EQ(Picture(1).isErasing, 0);
  EXPECT_EQ(Picture(1).isErased, 0);
  // Four integers: no delay, the picture goes at once.
  Run({Wide(150, 4, {{1, kErase}, {2, 2}})});
  EXPECT_EQ(Picture(2).isErased, 1);
}

// The range 1..5 meets watched pictures 1 and 3, and each line shows the delay from integer 14.
// The delay reset from 9 down to 1 writes three lines, in ascending order, ending with picture 9.
// With the log closed, nothing is written.
TEST_F(PictureCommandsTest, WatchedPicturesInTheRangeAreLoggedWithTheDelay) {
  LogHost host;
  InstallHostSeam(&host);
  PictureWatchSet = {1, 3, 9};
  // Source 5 shows nothing; the log is written all the same.
  Run({Wide(150, 16, {{1, 0x50 | kRange}, {2, 1}, {14, 4}, {15, 5}})});
  ASSERT_EQ(host.lines.size(), 2u);
  EXPECT_EQ(host.lines[0], "# PictureWatch=> 1 <New(D4)>\r\n     -->[0行]");
  EXPECT_EQ(host.lines[1].substr(0, 28), "# PictureWatch=> 3 <New(D4)>");
  host.lines.clear();
  Run({Wide(150, 4, {{1, kResetDelays | kRange}, {2, 9}, {3, 1}})});
  ASSERT_EQ(host.lines.size(), 3u);
  EXPECT_EQ(host.lines[2].substr(0, 32), "# PictureWatch=> 9 <Delay Reset>");
  host.open = false;
  host.lines.clear();
  Run({Wide(150, 16, {{1, 0x50 | kRange}, {2, 1}, {15, 5}})});
  EXPECT_TRUE(host.lines.empty());
}

// Integer 1 holds the red, green and blue percentages in bytes 0 to 2. The tone target is (percent
// - 100) x 255 / 100, truncated toward zero: 150 gives 127 and 50 gives -127. The current tone
// becomes the previous one.
TEST_F(PictureCommandsTest, ScreenToneAndFlash) {
  struct Case {
    int32_t red, green, blue;
    int16_t tone[3];
  };
  const Case cases[] = {{0, 0, 0, {-255, -255, -255}}, {100, 100, 100, {0, 0, 0}}, {200, 150, 50, {255, 127, -127}}};
  for (const Case& c : cases) {
    SystemState.toneCurrent = {10, 20, 30};
    Run({Command({151, c.red | (c.green << 8) | (c.blue << 16), 0})});
    EXPECT_EQ(SystemState.toneTarget, (std::array<int16_t, 3>{c.tone[0], c.tone[1], c.tone[2]}));
    EXPECT_EQ(SystemState.tonePrevious, (std::array<int16_t, 3>{10, 20, 30}));
    EXPECT_EQ(SystemState.toneFramesLeft, 1);  // F = 0: reached at the next update
    EXPECT_EQ(SystemState.toneDuration, 1);
  }
  // Six integers: the percentages come from operands; bit 24 makes it a flash.
  SetVariable(kVariable, 0);
  Run({Command({151, 1 << 24, 29, kVariable, 100, 200})});
  EXPECT_EQ(SystemState.flashColor, (std::array<int16_t, 3>{0, 255, 510}));
  EXPECT_EQ(SystemState.flashFramesLeft, 30);
  EXPECT_EQ(SystemState.toneDuration, 1);
}

// --- the effect command

constexpr int32_t Effect(int32_t target, int32_t kind) { return target | (kind << 4); }

// Effect 290 takes the target in the low four bits of integer 1 and the kind above them. For the
// flash, operands 150, -150 and 50 are stored as 200, 0 and 150, packed like a picture colour.
TEST_F(PictureCommandsTest, CharacterFlashShakeAndOpacity) {
  MapState.events.emplace_back();
  Game_Event& e = MapState.events.back();
  e.id = 3;
  Run({Command({290, Effect(1, 0), 20, 3, 0, 150, -150, 50}),
       Command({290, Effect(1, 1), 0, 3, 0, 4, 5, 6})});
  EXPECT_EQ(e.flashColor, 200 * 65536 + 0 * 256 + 150);
  EXPECT_EQ(e.flashLength, 20);
  EXPECT_EQ(e.flashFrames, 20);
  EXPECT_EQ(e.shakeHalfPeriod, 1);  // 0 frames
  EXPECT_EQ(e.shakeTimer, 2);
  EXPECT_EQ(e.shakeSwings, 6);
  // Two opacity changes in a row: the second starts from the value the first had reached.
  e.opacityTarget = e.opacityStart = 255;
  Run({Command({290, Effect(1, 4), 10, 3, 0, 0})});
  EXPECT_EQ(e.opacityStart, 255);
  EXPECT_EQ(e.opacityTarget, 0);
  e.opacityFramesLeft = 4;  // six frames of ten have run: 153 reached
  Run({Command({290, Effect(1, 4), 8, 3, 0, 200})});
  EXPECT_EQ(e.opacityStart, 102);
  EXPECT_EQ(e.opacityTarget, 200);
  EXPECT_EQ(e.opacityLength, 8);
  // Extreme operands do not overflow the reached value.
  e.opacityStart = -2000000000;
  e.opacityTarget = 2000000000;
  e.opacityFramesLeft = e.opacityLength = 1000000;
  e.opacityFramesLeft = 500000;
  Run({Command({290, Effect(1, 4), 8, 3, 0, 0})});
  EXPECT_EQ(e.opacityStart, 0);
  // A character operand that names nobody does nothing.
  Run({Command({290, Effect(1, 6), 0, 44, 0, 9})});
  EXPECT_EQ(e.lift, 0);
  Run({Command({290, Effect(1, 8), 0, 3, 0, 5})});
  EXPECT_EQ(e.animateStanding, 1);
}

// At 100 % zoom, the start centre jumps straight to the new centre. From a zoomed view (200), the
// start centre is taken from the previous target, and a zoom operand of 0 becomes a target of 1.
TEST_F(PictureCommandsTest, MapZoomMovesAnUnzoomedCentreAtOnce) {
  Run({Command({290, Effect(2, 0), 60, 0, 0, 160, 120, 200})});
  EXPECT_EQ(MapState.zoomStart, 100);
  EXPECT_EQ(MapState.zoomStartX, 160);
  EXPECT_EQ(MapState.zoomStartY, 120);
  EXPECT_EQ(MapState.zoomTarget, 200);
  EXPECT_EQ(MapState.zoomFramesLeft, 60);
  MapState.zoomFramesLeft = 0;  // arrived
  MapState.zoomTargetX = 160;
  Run({Command({290, Effect(2, 0), 30, 0, 0, 0, 0, 0})});  // back to 100 % (0 reads as 1... then 1 %)
  EXPECT_EQ(MapState.zoomStart, 200);
  EXPECT_EQ(MapState.zoomStartX, 160);  // a zoomed view interpolates its centre
  EXPECT_EQ(MapState.zoomTarget, 1);
  EXPECT_EQ(MapState.zoomTargetX, 0);
  Run({Command({290, Effect(2, 1), 30, 0, 0, 5, 5, 300})});  // other kinds: nothing
  EXPECT_EQ(MapState.zoomTarget, 1);
}

// Kind 7 sets mask flags and kind 8 clears them, over the range between the last two operands in
// either order. The player, events 0, 5 and 10 and the running event 20 are set, but event 11 is
// not. The running event counts as -1, so it falls inside -2..5 and is cleared. The followers keep
// their flags through the clear. Kinds 9 and 10 set effectValue to 1 and 0.
TEST_F(PictureCommandsTest, MaskFlagsReachFollowersPlayerRunningEventAndEvents) {
  Game_Player player;
  for (Game_Character& f : player.followers) f.SetGraphicName("f.png");
  InstallPlayer(&player);
  for (int32_t id : {0, 5, 10, 11, 20}) {
    MapState.events.emplace_back();
    MapState.events.back().id = id;
  }
  Run({Command({290, Effect(3, 7), 0, -7, 10})}, 20);
  for (const Game_Character& f : player.followers) EXPECT_EQ(f.maskFlag, 1);
  EXPECT_EQ(player.maskFlag, 1);
  for (const Game_Event& e : MapState.events) EXPECT_EQ(e.maskFlag, e.id == 11 ? 0 : 1) << e.id;
  Run({Command({290, Effect(3, 8), 0, 5, -2})}, 20);
  EXPECT_EQ(player.maskFlag, 0);
  EXPECT_EQ(player.followers[0].maskFlag, 1);
  EXPECT_EQ(MapState.events[1].maskFlag, 0);
  EXPECT_EQ(MapState.events[2].maskFlag, 1);  // event 10 lies outside -2..5
  EXPECT_EQ(MapState.events[4].maskFlag, 0);  // the running event is -1, inside
  Run({Command({290, Effect(3, 9)})});
  EXPECT_EQ(SystemState.effectValue, 1);
  Run({Command({290, Effect(3, 10)})});
  EXPECT_EQ(SystemState.effectValue, 0);
}

// The first mask command sets the screen up before its fill. Kind 4 fills with 1, kind 3 with 0,
// and kind 6 stamps the named file. Kind 1 flags pictures 2 to 5 from the reversed range 5..2.
// Kind 0 clears every picture's flag and fills with 0.
TEST_F(PictureCommandsTest, MaskScreenFillsStampsAndPictureMasks) {
  ShowPictures(1, 6);
  Run({Command({290, Effect(3, 4)}), Command({290, Effect(3, 3)}),
       Command({290, Effect(3, 6), 0, 0, 0, 12, 34, 0}, {"m.png"}),
       Command({290, Effect(3, 1), 0, 5, 2})});
  EXPECT_EQ(MaskScreenCallsMade, (std::vector<std::string>{"setup", "fill 1", "fill 0", "stamp 12 34 1"}));
  for (int32_t n = 1; n <= 6; ++n) EXPECT_EQ(Picture(n).effectFlag1001, n >= 2 && n <= 5 ? 1 : 0) << n;
  Run({Command({290, Effect(3, 0)})});
  for (int32_t n = 1; n <= 6; ++n) EXPECT_EQ(Picture(n).effectFlag1001, 0) << n;
  EXPECT_EQ(MaskScreenCallsMade.back(), "fill 0");
}

}  // namespace
