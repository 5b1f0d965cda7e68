// The watch views on a 640 x 480 software screen, with the test fonts, against golden frames; their input comes
// from a scripted poll that stands in for the game's PollInput.
#include "golden_png.h"
#include "library/graphics/text_screen_test_support.h"

#include "library/core/char_code.h"
#include "library/graphics/draw_settings.h"
#include "runtime/data/database_model.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/screen_globals_test_support.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/shell/shell_host.h"
#include "runtime/shell/watch_views.h"
#include "runtime/shell/window_title.h"
#include "runtime/map/map_state.h"
#include "runtime/picture_table/picture_file_cache.h"

#include <functional>
#include <vector>

namespace {

// What each poll of the view sees: the script is called with the poll's index and sets the input record.
std::function<void(int)> Script;
int Polls = 0;

void ScriptedPoll() {
  InputState = Game_InputState();
  if (Script) Script(Polls);
  ++Polls;
}

class WatchViewFrames : public TextScreenWorld {
 protected:
  void SetUp() override {
    TextScreenWorld::SetUp();
    StartScreen(640, 480, 32);
    TestPlay = 1;
    ScreenGlobalsScope::UseScreen(640, 480, 1, 32);
    Shell = ShellHost();
    Shell.sceneMode = &sceneMode_;
    Shell.pollInput = ScriptedPoll;
    Polls = 0;
    Script = nullptr;
    PictureTable.entries.clear();
    PictureWatchPage = 0;
    SystemDatabase = Game_Database();
  }
  void TearDown() override {
    Shell = ShellHost();
    Script = nullptr;
    TestPlay = 0;
    TextScreenWorld::TearDown();
  }
  int32_t sceneMode_ = 1;
  ScreenGlobalsScope screen_;
};

TEST_F(WatchViewFrames, NoPictureShowsZeroOfZeroAndDecideCloses) {
  Script = [](int poll) {
    if (poll == 1) InputState.decideNew = InputState.decide = 1;
  };
  DrawPictureWatchView();
  EXPECT_EQ(Polls, 2);
  EXPECT_EQ(PictureWatchPage, 0);
  EXPECT_EQ(sceneMode_, 1);
  EXPECT_TRUE(MatchesGoldenPng("picture_watch_empty", 640, 480, ScreenPixels()));
}

TEST_F(WatchViewFrames, PagesTurnWithHeldDirectionsAndThePageIsKeptWithinTheLast) {
  for (int i = 0; i < 35; ++i) {
    Game_PictureEntry p;
    p.pictureNumber = i + 1;
    p.fileName = "Picture/p" + std::to_string(i + 1) + ".png";
    p.isErased = 0;
    PictureTable.entries.push_back(p);
  }
  // Down held from the first poll: the first page turns on the 13th poll, the next after 13 more; then cancel.
  std::vector<int> pages;  // the page each poll sees
  Script = [&](int poll) {
    pages.push_back(PictureWatchPage);
    if (poll < 26) InputState.directionHeld[1] = 1;
    if (poll == 26) InputState.cancel = 1;
  };
  DrawPictureWatchView();
  std::vector<int> expected(13, 0);
  expected.insert(expected.end(), 13, 1);
  expected.push_back(2);
  EXPECT_EQ(pages, expected);
  EXPECT_EQ(PictureWatchPage, 2);
  EXPECT_EQ(Polls, 27);
  EXPECT_TRUE(MatchesGoldenPng("picture_watch_page3", 640, 480, ScreenPixels()));
  // Page 3 is kept: the next opening shows it (the page its first poll sees is the page drawn).
  Polls = 0;
  pages.clear();
  Script = [&](int poll) {
    pages.push_back(PictureWatchPage);
    if (poll == 0) InputState.ctrlNew = 1;
  };
  DrawPictureWatchView();
  EXPECT_EQ(pages, std::vector<int>{2});
  // With fewer pictures the next opening lowers it to the last page.
  PictureTable.entries.resize(15);
  Polls = 0;
  pages.clear();
  DrawPictureWatchView();
  EXPECT_EQ(pages, std::vector<int>{1});
  EXPECT_EQ(PictureWatchPage, 1);
  // Decide held on the last page closes the view on its 13th poll, and the next opening starts on page 0.
  Polls = 0;
  Script = [](int) { InputState.decide = 1; };
  DrawPictureWatchView();
  EXPECT_EQ(Polls, 13);
  EXPECT_EQ(PictureWatchPage, 0);
}

TEST_F(WatchViewFrames, AVariableViewWithoutItemsDrawsNoBar) {
  Script = [](int poll) {
    if (poll == 0) InputState.decideNew = InputState.decide = 1;
  };
  DrawVariableWatchView(true);
  EXPECT_EQ(Polls, 1);
  EXPECT_TRUE(MatchesGoldenPng("variable_watch_empty", 640, 480, ScreenPixels()));
}

TEST_F(WatchViewFrames, TheVariableViewFillsTwoColumnsAPageAndShowsItsShareOfAllItems) {
  // 100 normal variables, five string variables (one longer than 32 bytes), three system variables and two
  // system strings: 110 items, of which the first page holds 90 in its two columns.
  SystemDatabase.tables.resize(15);
  SystemDatabase.types.resize(15);
  ASSERT_TRUE(SystemDatabase.SetRowCount(14, 100));
  ASSERT_TRUE(SystemDatabase.SetRowCount(4, 5));
  ASSERT_TRUE(SystemDatabase.SetRowCount(6, 3));
  ASSERT_TRUE(SystemDatabase.SetRowCount(5, 2));
  const Game_VariableStore saved = VariableStore;
  VariableStore.variables.assign(1, std::vector<int32_t>(100));
  for (int i = 0; i < 100; ++i) VariableStore.variables[0][static_cast<size_t>(i)] = i * 111 - 500;
  VariableStore.strings.assign(5, "short");
  VariableStore.strings[2] = "ありがとう、これは三十二バイトを超える文字列";
  std::vector<uint32_t> firstPage;
  Script = [&](int poll) {
    if (poll == 0) firstPage = ScreenPixels();
    InputState.decideNew = InputState.decide = 1;
  };
  DrawVariableWatchView(true);
  VariableStore = saved;
  EXPECT_EQ(Polls, 2);
  EXPECT_TRUE(MatchesGoldenPng("variable_watch_first_page", 640, 480, firstPage));
  EXPECT_TRUE(MatchesGoldenPng("variable_watch_last_page", 640, 480, ScreenPixels()));
}

TEST_F(WatchViewFrames, F8HeldInTestPlayCoversTheFrameWithTheDebugOverlay) {
  for (int i = 0; i < 12; ++i) {
    Game_PictureEntry p;
    p.pictureNumber = 10 * (i + 1);
    PictureTable.entries.push_back(p);
  }
  const auto savedFiles = PictureFileCache.cachedFileNames;
  PictureFileCache.cachedFileNames = {"Picture/title.png", "Picture/face.png"};
  const auto savedParallel = MapState.parallelCommonEvents;
  MapState.parallelCommonEvents.clear();
  for (int id : {4, 9}) {
    Game_ParallelCommonEvent parallel;
    parallel.commonEventId = id;
    parallel.interpreters.emplace_back();
    parallel.interpreters.back().programCounter = id * 3;
    MapState.parallelCommonEvents.push_back(std::move(parallel));
  }
  InputState = Game_InputState();
  InputState.f8Held = 1;
  UpdateWindowTitle();
  PictureFileCache.cachedFileNames = savedFiles;
  MapState.parallelCommonEvents = savedParallel;
  InputState = Game_InputState();
  EXPECT_TRUE(MatchesGoldenPng("debug_overlay", 640, 480, ScreenPixels()));
}

}  // namespace
