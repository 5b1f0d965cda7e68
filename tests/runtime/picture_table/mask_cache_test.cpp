// The mask cache over a fake mask screen that notes every call, so that stamps and fills can be compared with
// the replay log.
#include "picture_test_support.h"

#include "library/graphics/mask.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Every fake screen call appends a line here, so a test can compare the whole call sequence.
std::vector<std::string> ScreenCalls;
// The fake load returns 500 plus this count, so the first load in a test gets handle 501, the
// second 502, and so on.
int MaskLoads = 0;

// Formats a call as its name followed by each value, separated by spaces, for example "stamp 10 20
// 501 0".
std::string Call(const char* name, std::initializer_list<int> values) {
  std::string text = name;
  for (int v : values) text += " " + std::to_string(v);
  return text;
}

// Positional initialisers, so their order must follow the members of MaskScreenCalls: setup,
// release, fill, load, size, stamp, delete, delete all. A load whose path contains "missing" fails
// with -1.
const MaskScreenCalls kFakeCalls = {
    [] { ScreenCalls.push_back("setup"); return 0; },
    [] { ScreenCalls.push_back("release"); return 0; },
    [](int value) { ScreenCalls.push_back(Call("fill", {value})); return 0; },
    [](const char* path) {
      ++MaskLoads;
      ScreenCalls.push_back(std::string("load ") + path);
      return std::string(path).find("missing") != std::string::npos ? -1 : 500 + MaskLoads;
    },
    [](int* width, int* height, int handle) {
      // The size query fails on a negative handle but still writes 12345 into both outputs. A
      // centred stamp that did not check the result would therefore move by half of that.
      if (handle < 0) {
        *width = 12345;  // what a careless caller would centre by
        *height = 12345;
        return -1;
      }
      *width = 64;
      *height = 32;
      return 0;
    },
    [](int x, int y, int handle, int mode) { ScreenCalls.push_back(Call("stamp", {x, y, handle, mode})); return 0; },
    [](int handle) { ScreenCalls.push_back(Call("delete", {handle})); return 0; },
    [] { ScreenCalls.push_back("delete all"); return 0; },
};

using Entry = std::array<int32_t, 3>;

// SetUp swaps in the fake calls and resets the call log, the load count and the scale. TearDown
// puts the original calls back.
class MaskCacheTest : public PictureReportWorld {
 protected:
  void SetUp() override {
    PictureReportWorld::SetUp();
    MaskCalls = kFakeCalls;
    ScreenCalls.clear();
    MaskLoads = 0;
    ScreenScale = 1;
  }
  void TearDown() override {
    MaskCalls = saved_;
    ScreenScale = 1;
    PictureReportWorld::TearDown();
  }
  Game_MaskCache cache;
  // Member initialisers run when the fixture is constructed, before SetUp replaces MaskCalls, so
  // this holds the calls that were in place before the test.
  const MaskScreenCalls saved_ = MaskCalls;
};

// The first stamp sets the screen up and logs a fill entry {-9999, -1, 0}, with an empty name,
// ahead of the stamp's {x, y, mode}. The file is loaded with a "Data/" prefix.
TEST_F(MaskCacheTest, TheFirstStampCreatesTheScreenAndStartsTheLogWithAFill) {
  cache.DrawMask(10, 20, 0, 0, "m.png");
  EXPECT_EQ(cache.maskScreenCreated, 1);
  EXPECT_EQ(cache.replayLog, (std::vector<Entry>{{-9999, -1, 0}, {10, 20, 0}}));
  EXPECT_EQ(cache.replayNames, (std::vector<std::string>{"", "m.png"}));
  EXPECT_EQ(ScreenCalls, (std::vector<std::string>{"setup", "load Data/m.png", "stamp 10 20 501 0"}));
}

// Repeated stamps of one file reuse its handle. A fill replaces the whole log with a single fill
// entry carrying its value.
TEST_F(MaskCacheTest, AFillAfterStampsLeavesOnlyItself) {
  for (int i = 0; i < 3; ++i) cache.DrawMask(i, i, 1, 0, "m.png");
  EXPECT_EQ(MaskLoads, 1) << "the same file is loaded once";
  cache.Fill(1);
  EXPECT_EQ(cache.replayLog, (std::vector<Entry>{{-9999, -1, 1}}));
  EXPECT_EQ(ScreenCalls.back(), "fill 1");
}

// All cases share one cache and check only the newest entry. A position is multiplied by the scale
// and, when centred, shifted by half the 64 x 32 mask: 100 x 2 - 32 = 168 and 50 x 2 - 16 = 84.
// Results are held between -9998 and the int32 limits.
TEST_F(MaskCacheTest, PositionsAreMagnifiedCentredAndBounded) {
  struct Case {
    const char* what;
    int scale;
    int x, y, centre;
    Entry logged;
  };
  const Case cases[] = {
      {"far left", 1, -20000, 5, 0, {-9998, 5, 0}},
      {"doubled and centred", 2, 100, 50, 1, {168, 84, 0}},
      {"centred at scale 1", 1, 100, 50, 1, {68, 34, 0}},
      {"no position overflows", 2, 2000000000, -2000000000, 0, {INT32_MAX, INT32_MIN, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenScale = c.scale;
    cache.DrawMask(c.x, c.y, 0, c.centre, "m.png");
    EXPECT_EQ(cache.replayLog.back(), c.logged);
  }
}

// The rebuild releases the screen, deletes every mask and sets the screen up again. It then
// replays the log as stored: the fill, then each stamp at its logged position with the file loaded
// afresh (handles 503 and 504, after 501 and 502). The log itself is left unchanged.
TEST_F(MaskCacheTest, ARebuildReplaysTheLogWithoutAddingToIt) {
  ScreenScale = 2;
  cache.DrawMask(100, 50, 0, 1, "m.png");
  cache.DrawMask(1, 2, 1, 0, "n.png");
  const std::vector<Entry> log = cache.replayLog;
  ScreenCalls.clear();
  cache.Rebuild();
  EXPECT_EQ(cache.replayLog, log);
  EXPECT_EQ(cache.isRecording, 1);
  EXPECT_EQ(ScreenCalls, (std::vector<std::string>{"release", "delete all", "setup", "fill 0", "load Data/m.png",
                                                   "stamp 168 84 503 0", "load Data/n.png", "stamp 2 4 504 1"}));
}

// Two stamps of the missing file give one report, and its -1 handle stays cached. The centred
// stamp is logged at 100, 50: no shift comes from the failed size query.
TEST_F(MaskCacheTest, AMissingMaskIsReportedOnceAndCentredByNothing) {
  cache.DrawMask(100, 50, 0, 1, "missing.png");
  cache.DrawMask(100, 50, 0, 1, "missing.png");
  ASSERT_EQ(CaughtReports().size(), 1u);
  EXPECT_EQ(CaughtReports()[0][0], "■LoadGraphic error:以下のファイルが見つかりません");
  EXPECT_EQ(CaughtReports()[0][1], "missing.png");
  EXPECT_EQ(CaughtReports()[0][2], "ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります");
  EXPECT_EQ(cache.replayLog.back(), (Entry{100, 50, 0})) << "the failed mask's stamp is still logged";
  EXPECT_EQ(cache.maskHandles.at("missing.png"), -1);
}

// Mode 2 logs nothing beyond the creating fill. Clear drops the handle map and resets the log to a
// single fill 0, while the screen stays created.
TEST_F(MaskCacheTest, OtherModesAreIgnoredAndClearKeepsTheScreen) {
  cache.DrawMask(1, 1, 2, 0, "m.png");
  EXPECT_EQ(cache.replayLog.size(), 1u) << "only the creating fill";
  cache.Clear();
  EXPECT_TRUE(cache.maskHandles.empty());
  EXPECT_EQ(cache.replayLog, (std::vector<Entry>{{-9999, -1, 0}}));
  EXPECT_EQ(ScreenCalls.back(), "fill 0");
  EXPECT_EQ(cache.maskScreenCreated, 1);
}

}  // namespace

namespace {

// Uses the library's real mask screen instead of fakes.
class MaskCacheOnTheScreen : public PictureGraphWorld {};

// A real 64 x 32 image at scale 2, centred, logs 10 x 2 - 32 = -12 and 20 x 2 - 16 = 24. The scale
// is set back to 1 before the rebuild, which replays the logged positions as they are.
TEST_F(MaskCacheOnTheScreen, StampsReachTheLibrarysMaskScreen) {
  WriteDataImage("m.png", 64, 32);
  ScreenScale = 2;
  Game_MaskCache cache;
  cache.DrawMask(10, 20, 0, 1, "m.png");
  ScreenScale = 1;
  EXPECT_EQ(cache.replayLog, (std::vector<Entry>{{-9999, -1, 0}, {-12, 24, 0}}));
  const int32_t handle = cache.maskHandles.at("m.png");
  int w = 0, h = 0;
  ASSERT_EQ(GetMaskHandleSize(&w, &h, handle), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(MaskScreen.created, 1);
  cache.Rebuild();
  EXPECT_EQ(cache.replayLog.size(), 2u);
  EXPECT_EQ(MaskScreen.created, 1);
  EXPECT_NE(GetMaskHandleSize(&w, &h, handle), 0) << "the rebuild deleted every mask";
  EXPECT_EQ(GetMaskHandleSize(&w, &h, cache.maskHandles.at("m.png")), 0) << "and loaded the file again";
  cache.Clear();
  EXPECT_TRUE(cache.maskHandles.empty());
  EXPECT_TRUE(CaughtReports().empty());
}

}  // namespace
