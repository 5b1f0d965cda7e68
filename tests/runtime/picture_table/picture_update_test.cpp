// The per-frame picture update: delayed commands, removal runs, effect counters and pattern animations, and the
// picture effect command's copies and mask flags over the live table.
#include "picture_test_support.h"

#include "runtime/picture_table/picture_entry.h"
#include "runtime/input/input_state.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_show_commands.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/picture_table/picture_update.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

// U marks a move argument that is left unchanged.
constexpr int32_t U = kPictureValueUnchanged;

class PictureUpdateTest : public PictureFrameWorld {
 protected:
  // The live table holding pictures of these numbers, in order.
  static void Fill(const std::vector<int32_t>& numbers) {
    // Every picture is 10 x 10 at the origin and at rest, and the samples are rebuilt so table
    // searches see the new entries.
    for (int32_t n : numbers) PictureTable.entries.push_back(ShownPicture(n, 0, 0, 10, 10));
    PictureTable.RebuildSampleIndex();
  }
  static std::vector<int32_t> Numbers() {
    std::vector<int32_t> numbers;
    for (const Game_PictureEntry& p : PictureTable.entries) numbers.push_back(p.pictureNumber);
    return numbers;
  }
};

// With a delay of 3 the queued move waits through three updates, its counter falling 3, 2, 1, and
// runs in the fourth.
TEST_F(PictureUpdateTest, DelayThreeRunsInTheFourthUpdate) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  p.StartMove(100, 0, U, U, 15, 10, U, U, U, kKeepColour, 3, 0);
  for (int32_t expected : {3, 2, 1}) {
    ASSERT_EQ(p.delayQueue.size(), 1u);
    EXPECT_EQ(p.delayQueue[0][0], expected);
    p.Update();
    EXPECT_EQ(p.xTarget, 0);
  }
  p.Update();
  EXPECT_TRUE(p.delayQueue.empty());
  EXPECT_TRUE(p.delayQueueStrings.empty());
  EXPECT_EQ(p.xTarget, 100);
  EXPECT_EQ(p.framesLeft, 9);  // the same update already took its frame off the move
}

TEST_F(PictureUpdateTest, UnknownOrShortDelayedCommandsAreDropped) {
  Game_PictureEntry p = ShownPicture(1, 7, 0, 10, 10);
  // Each command starts with a delay of 0, so all are due at once; none is a known command of the
  // right length, so all are dropped and x stays at 7.
  p.delayQueue = {{0, 9, 1, 2, 3}, {0, 2, 50}, {0, 6}, {0}};
  p.delayQueueStrings = {{""}, {""}};  // saves may hold fewer string lists than commands
  p.Update();
  EXPECT_TRUE(p.delayQueue.empty());
  EXPECT_TRUE(p.delayQueueStrings.empty());
  EXPECT_EQ(p.xTarget, 7);
}

// A 30-frame erase keeps the picture through 29 updates and removes it in the 30th.
TEST_F(PictureUpdateTest, FadedPictureLeavesTheTableInTheUpdateItEnds) {
  Fill({4});
  PictureTable.entries[0].Erase(30, 0, kKeepColour);
  for (int i = 0; i < 29; ++i) UpdatePictures();
  EXPECT_EQ(Numbers(), std::vector<int32_t>{4});
  UpdatePictures();
  EXPECT_TRUE(PictureTable.entries.empty());
}

TEST_F(PictureUpdateTest, RunsOfErasedPicturesGoAndEveryOtherIsUpdatedOnce) {
  Fill({1, 2, 3, 5, 6, 8});
  for (Game_PictureEntry& p : PictureTable.entries) p.framesLeft = 10;
  // Pictures 1, 2, 5 and 8 are erased with nothing pending, so they go; picture 6 is also erased
  // but is kept by its queued command.
  for (int32_t index : {0, 1, 3, 5}) PictureTable.entries[index].isErased = 1;
  PictureTable.entries[4].isErased = 1;
  PictureTable.entries[4].delayQueue = {{5, 2, 0, 0, U, U, 15, 0, U, U, U, kKeepColour, 0}};  // kept by its queue
  PictureTable.entries[4].delayQueueStrings = {{""}};
  UpdatePictures();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 6}));
  // Each remaining picture is updated exactly once, so framesLeft falls from 10 to 9.
  for (const Game_PictureEntry& p : PictureTable.entries) EXPECT_EQ(p.framesLeft, 9) << p.pictureNumber;
  EXPECT_EQ(PictureTable.sampleCount, 2);
}

TEST_F(PictureUpdateTest, ShakeCountsDownOrRunsForever) {
  Game_PictureEntry forever = ShownPicture(1, 0, 0, 10, 10);
  // A count of 100000 runs the shake forever, while 5 ends it: five half-cycles of two updates
  // reach 0 after ten updates.
  forever.ApplyEffect(3, 4, 4, 100000, 1);
  Game_PictureEntry five = ShownPicture(2, 0, 0, 10, 10);
  five.ApplyEffect(3, 4, 4, 5, 1);
  for (int i = 0; i < 10; ++i) {
    forever.Update();
    five.Update();
  }
  EXPECT_EQ(five.effect3C, 0);  // five half-cycles of two updates
  for (int i = 0; i < 1000; ++i) {
    forever.Update();
    EXPECT_GE(forever.effect3C, 100000);
  }
}

// Periods and counters come from saves unchecked: a shake period beyond half the int range restarts its counter
// at the highest int, and a pulse counter at the lowest int has run out and restarts. In 32 bits the doubled
// period wrapped to a negative counter (the shake swung every frame), and the counter wrapped to the highest int.
TEST_F(PictureUpdateTest, PeriodsAndCountersAtTheEndsOfTheIntRangeHold) {
  // Doubling the 1.5e9 period gives 3e9, past INT32_MAX, so the counter restarts at INT32_MAX, and
  // the swing drops effect3C from 5 to 4 only once.
  Game_PictureEntry shake = ShownPicture(1, 0, 0, 10, 10);
  shake.effect3C = 5;
  shake.effect3Period = 1500000000;
  shake.effect3Counter = 1;
  shake.Update();
  EXPECT_EQ(shake.effect3Counter, INT32_MAX);
  EXPECT_EQ(shake.effect3C, 4);
  shake.Update();
  EXPECT_EQ(shake.effect3C, 4) << "the next swing is far off";

  Game_PictureEntry pulse = ShownPicture(2, 0, 0, 10, 10);
  pulse.effect7Period = 1;
  pulse.effect7C = 5;
  pulse.effect7Counter = INT32_MIN;
  pulse.Update();
  EXPECT_EQ(pulse.effect7Counter, 2) << "twice the period";

  Game_PictureEntry moving = ShownPicture(3, 0, 0, 10, 10);
  moving.framesLeft = INT32_MIN;
  moving.Update();
  EXPECT_EQ(moving.framesLeft, -1) << "frames stop at -1";
}

// Kind 8 steps the pattern once from 1 to 4, showing 2, 3, 4 and then holding 4 with the interval
// cleared to 0; kind 10 swings back and forth: 1, 2, 3, 2, 1, 2, 3.
TEST_F(PictureUpdateTest, PatternAnimationsOnceAndBackAndForth) {
  Game_PictureEntry once = ShownPicture(1, 0, 0, 10, 10);
  once.ApplyEffect(8, 1, 4, 0, 1);
  std::vector<int32_t> patterns;
  for (int i = 0; i < 5; ++i) {
    once.Update();
    patterns.push_back(once.pattern);
  }
  EXPECT_EQ(patterns, (std::vector<int32_t>{2, 3, 4, 4, 4}));
  EXPECT_EQ(once.effect8Interval, 0);

  Game_PictureEntry swing = ShownPicture(2, 0, 0, 10, 10);
  swing.ApplyEffect(10, 1, 3, 0, 1);
  std::vector<int32_t> shown{swing.effect8Current};
  for (int i = 0; i < 6; ++i) {
    swing.Update();
    shown.push_back(swing.effect8Current);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3, 2, 1, 2, 3}));
}

// Copying picture 5 onto 10 to 12 inserts each copy before any picture already holding that
// number, and marks the old one erased; the old 11, with x 7, lingers until the next update
// removes it.
TEST_F(PictureUpdateTest, CopyOntoARangeKeepsTheOldPictureBehindItsCopy) {
  Fill({5, 11});
  PictureTable.entries[0].xTarget = 42;
  PictureTable.entries[1].xTarget = 7;
  CopyPictures(10, 12, 5, false);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 10, 11, 11, 12}));
  EXPECT_FALSE(PictureTable.entries[2].isErased);
  EXPECT_EQ(PictureTable.entries[2].xTarget, 42);
  EXPECT_TRUE(PictureTable.entries[3].isErased);
  EXPECT_EQ(PictureTable.entries[3].xTarget, 7);
  // The source is not erased because the last argument is false.
  EXPECT_FALSE(PictureTable.entries[0].isErased);
  UpdatePictures();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 10, 11, 12}));
}

// Kind 16 copies picture 20 onto 2 and 3 and marks the source erased, so the next update removes
// it.
TEST_F(PictureUpdateTest, MoveOntoARangeErasesTheSource) {
  Fill({1, 20});
  const int32_t from = 2, to = 3, source = 20, kind = 16, zero = 0;
  ApplyEffectToPictures(from, to, kind, source, zero, zero, zero);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 3, 20}));
  EXPECT_TRUE(PictureTable.entries[3].isErased);
  UpdatePictures();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(PictureUpdateTest, CopyOverTheWholeNumberRangeIsRefused) {
  Fill({5});
  // The range from INT32_MIN to INT32_MAX is refused outright; a missing source also changes
  // nothing.
  CopyPictures(INT32_MIN, INT32_MAX, 5, true);
  EXPECT_EQ(Numbers(), std::vector<int32_t>{5});
  EXPECT_FALSE(PictureTable.entries[0].isErased);
  CopyPictures(1, 2, 6, false);  // no such source
  EXPECT_EQ(Numbers(), std::vector<int32_t>{5});
}

// Kind 1001 sets the flag on the pictures numbered 1 to 5 inclusive, here 1, 2 and 5, and kind
// 1002 clears it over the same range.
TEST_F(PictureUpdateTest, MaskFlagCoversExactlyTheRange) {
  Fill({0, 1, 2, 5, 6, 7});
  const int32_t from = 1, to = 5, kind = 1001, zero = 0;
  ApplyEffectToPictures(from, to, kind, zero, zero, zero, zero);
  std::vector<int32_t> flagged;
  for (const Game_PictureEntry& p : PictureTable.entries) {
    if (p.effectFlag1001 == 1) flagged.push_back(p.pictureNumber);
  }
  EXPECT_EQ(flagged, (std::vector<int32_t>{1, 2, 5}));
  const int32_t off = 1002;
  ApplyEffectToPictures(from, to, off, zero, zero, zero, zero);
  for (const Game_PictureEntry& p : PictureTable.entries) EXPECT_EQ(p.effectFlag1001, 0);
}

TEST_F(PictureUpdateTest, EffectsReachOnlyTheRange) {
  Fill({1, 2, 3, 4});
  const int32_t from = 2, to = 3, kind = 2, a = 30, b = 40, c = 0, frames = 1;
  // Kind 2 writes the first value, 30, into effect2ATarget only for pictures 2 and 3.
  ApplyEffectToPictures(from, to, kind, a, b, c, frames);
  const int32_t expected[4] = {0, 30, 30, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PictureTable.entries[i].effect2ATarget, expected[i]);
}

TEST_F(PictureUpdateTest, ErasedPicturesReleaseTheirFilesAtTheEndOfTheUpdate) {
  Fill({1, 2});
  PictureTable.entries[0].fileName = "a.png";
  PictureTable.entries[1].fileName = "a.png";
  // A cache position for a.png is made by hand, with no graph (-1) and no pieces, so the release
  // can be checked without loading.
  PictureFileCache.cachedFileNames = {"a.png"};
  PictureFileCache.cachedSplitX = PictureFileCache.cachedSplitY = {1};
  PictureFileCache.cachedGraphHandles = {-1};
  PictureFileCache.cachedSplitHandles = {{}};
  PictureFileCache.cachedFlags = PictureFileCache.cachedPieceWidths = PictureFileCache.cachedPieceHeights = {0};
  PictureTable.entries[0].Erase(1, 0, kKeepColour);
  UpdatePictures();
  EXPECT_EQ(Numbers(), std::vector<int32_t>{2});
  // The file stays cached after picture 1 goes because picture 2 still shows it; once picture 2
  // goes as well, the position and the pending release list are cleared.
  EXPECT_EQ(PictureFileCache.Count(), 1);  // picture 2 still shows it
  PictureTable.entries[0].Erase(1, 0, kKeepColour);
  UpdatePictures();
  EXPECT_EQ(PictureFileCache.Count(), 0);
  EXPECT_TRUE(PictureFileCache.releasedFiles.empty());
}

TEST_F(PictureUpdateTest, StringTextAppearsAndWaitsForPausesAndKeys) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  p.isTextPicture = 1;
  p.textSprite.text = p.textSprite.sourceText = "abcdef";
  // At speed 60 the count rises by 2 each update, and previousRevealCount keeps the count from
  // before the step.
  p.textSprite.revealSpeed = 60;  // two characters a frame
  p.Update();
  EXPECT_DOUBLE_EQ(p.textSprite.revealCount, 2);
  EXPECT_DOUBLE_EQ(p.textSprite.previousRevealCount, 0);  // the count before the step is kept
  p.Update();
  EXPECT_DOUBLE_EQ(p.textSprite.previousRevealCount, 2);
  EXPECT_DOUBLE_EQ(p.textSprite.revealCount, 4);
  p.textSprite.revealCount = 2;
  p.textSprite.pauseFrames = 2;
  // A pause freezes the count and uses up one pause frame.
  p.Update();
  EXPECT_DOUBLE_EQ(p.textSprite.revealCount, 2);
  EXPECT_DOUBLE_EQ(p.textSprite.previousRevealCount, 2);
  EXPECT_EQ(p.textSprite.pauseFrames, 1);
  p.textSprite.pauseFrames = 0;
  p.textSprite.waitingForKey = 1;
  // While waiting for a key the count does not move; the decide press clears the wait but adds
  // nothing in that update, so the count is still 2.
  p.Update();
  InputState.decideNew = 1;
  p.Update();
  InputState.decideNew = 0;
  EXPECT_DOUBLE_EQ(p.textSprite.revealCount, 2);
  EXPECT_EQ(p.textSprite.waitingForKey, 0);
  // Kind 10: revealed count - one frame's step + 1 reaching the character count.
  std::vector<int32_t> finished;
  // With 2 revealed, the counts 4 and 6 give 4 - 2 + 1 = 3 and 6 - 2 + 1 = 5, both below the six
  // characters of "abcdef", so only the third update reports 1.
  for (int i = 0; i < 3; ++i) {
    p.Update();
    finished.push_back(p.GetInfo(10));
  }
  EXPECT_EQ(finished, (std::vector<int32_t>{0, 0, 1}));
}

// A movie stand-in whose state the test sets.
struct MovieStandIn {
  // Static counters that the installed service lambdas read and change, because those lambdas
  // capture nothing.
  static inline int time = 0, state = 0, seeks = 0, plays = 0, pauses = 0, volume = -1;
  // Zeroes the counters, sets volume to -1 so a later volume call can be seen, and points the
  // movie services at them.
  static void Install() {
    time = state = seeks = plays = pauses = 0;
    volume = -1;
    PictureServices.getGraphMovieTime = [](int) { return time; };
    PictureServices.getGraphMovieState = [](int) { return state; };
    PictureServices.seekGraphMovie = [](int, int ms) { time = ms, ++seeks; return 0; };
    PictureServices.playGraphMovie = [](int, int, int) { state = 1, ++plays; return 0; };
    PictureServices.pauseGraphMovie = [](int) { state = 0, ++pauses; return 0; };
    PictureServices.setGraphMovieVolume = [](int v, int) { volume = v; return 0; };
  }
};

TEST_F(PictureUpdateTest, LoopingMovieStartsAgainAndLoadedStateIsApplied) {
  MovieStandIn::Install();
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  p.isMovie = 1;
  p.movieLoop = 1;
  p.movieState = 1;
  MovieStandIn::time = 4000;
  MovieStandIn::state = 1;
  // While the movie plays, the update copies its time into the entry and does not seek.
  p.Update();
  EXPECT_EQ(p.movieTimeMs, 4000);
  EXPECT_EQ(p.movieState, 1);
  EXPECT_EQ(MovieStandIn::seeks, 0);
  MovieStandIn::state = 0;  // it played to its end since the last update
  // Once the service reports the looping movie stopped, the update seeks to 0 and plays again,
  // leaving time 0 and state 1.
  p.Update();
  EXPECT_EQ(MovieStandIn::seeks, 1);
  EXPECT_EQ(MovieStandIn::plays, 1);
  EXPECT_EQ(p.movieTimeMs, 0);
  EXPECT_EQ(p.movieState, 1);

  Game_PictureEntry loaded = ShownPicture(2, 0, 0, 10, 10);
  loaded.movieStateDirty = 1;
  loaded.movieTimeMs = 1234;
  loaded.movieState = 0;
  loaded.movieVolume = 100;
  // A dirty entry pushes its stored state out in one update: seek to 1234, pause because its state
  // is 0, set a volume, then clear the dirty flag.
  loaded.Update();
  EXPECT_EQ(loaded.movieStateDirty, 0);
  EXPECT_EQ(MovieStandIn::time, 1234);
  EXPECT_EQ(MovieStandIn::pauses, 1);
  EXPECT_GE(MovieStandIn::volume, 0);
  // The service table is a global, so it is put back to its defaults for later tests.
  PictureServices = PictureServiceTable();
}

}  // namespace
