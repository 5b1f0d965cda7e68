// The decoding thread and the main thread's time frames: seeks, steps, the look-ahead across the loop, closing at
// any moment, and the orderly stops when a frame cannot come.
#include "library/core/tracked_memory.h"
#include "movie_test_support.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Flat32() { return WriteTheoraMovie(THEORA_WRITER_OPTIONS{}); }

// Every valid stock entry must hold the picture its number names.
void ExpectStockTrue(THEORA_MOVIE_DECODER* d) {
  SectionLockEnter(&d->lock, __FILE__, __LINE__);
  for (int i = 0; i < d->stockSize; ++i) {
    if (!d->stock[i].valid) continue;
    SCOPED_TRACE(d->stock[i].dataFrame);
    EXPECT_LE(StockEntryLumaError(d->stock[i]), 3);
  }
  SectionLockLeave(&d->lock);
}

std::vector<int> StockFrames(THEORA_MOVIE_DECODER* d) {
  std::vector<int> frames;
  SectionLockEnter(&d->lock, __FILE__, __LINE__);
  for (int i = 0; i < d->stockSize; ++i) {
    if (d->stock[i].valid) frames.push_back(d->stock[i].dataFrame);
  }
  SectionLockLeave(&d->lock);
  std::sort(frames.begin(), frames.end());
  return frames;
}

// The stock once the thread has settled on it: the frames expected, or what it holds after a few seconds. Idle
// alone does not tell, as the thread may not have seen the last change yet.
std::vector<int> SettledStock(THEORA_MOVIE_DECODER* d, const std::vector<int>& expected) {
  std::vector<int> frames;
  for (int i = 0; i < 5000; ++i) {
    frames = StockFrames(d);
    if (frames == expected && ThreadState(d) == THEORA_THREAD_IDLE) break;
    SleepMilliSeconds(1);
  }
  return frames;
}

TEST(TheoraMoviePlayback, SeeksShowTheFrameTheyName) {
  OpenMovie movie(Flat32());
  ASSERT_NE(movie.get(), nullptr);
  // From the start, backwards across a keyframe, forwards again, clamped at both ends.
  const struct {
    int seek, shown;
  } cases[] = {{7, 7}, {2, 2}, {11, 11}, {4, 4}, {5, 5}, {-1, 0}, {99, 11}, {3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seek);
    TheoraMovie_SeekTimeFrame(movie.get(), c.seek);
    EXPECT_EQ(TheoraMovie_GetTimeFrame(movie.get()), c.shown);
    ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
    EXPECT_LE(DistanceFromFrame(movie->image, c.shown), 3);
    ASSERT_TRUE(WaitUntilIdle(movie.get()));
    ExpectStockTrue(movie.get());
  }
}

TEST(TheoraMoviePlayback, SeekTimeTakesWholeFramesOfTheRate) {
  OpenMovie movie(Flat32());
  ASSERT_NE(movie.get(), nullptr);
  TheoraMovie_SeekTime(movie.get(), 750000);  // 7.5 frames at 10 per second
  EXPECT_EQ(TheoraMovie_GetTimeFrame(movie.get()), 7);
  EXPECT_EQ(TheoraMovie_GetImage(movie.get()), &movie->image);
  EXPECT_LE(DistanceFromFrame(movie->image, 7), 3);
}

TEST(TheoraMoviePlayback, EveryFrameAppearsOnceStepByStep) {
  OpenMovie movie(Flat32());
  ASSERT_NE(movie.get(), nullptr);
  std::vector<int> shown;
  for (int i = 0; i < 12; ++i) {
    if (i > 0) {
      TheoraMovie_AdvanceTimeFrames(movie.get(), 1);
      ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
    }
    int best = -1, bestDistance = 1000;
    for (int k = 0; k < 12; ++k) {
      const int distance = DistanceFromFrame(movie->image, k);
      if (distance < bestDistance) best = k, bestDistance = distance;
    }
    EXPECT_LE(bestDistance, 3);
    shown.push_back(best);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // A step past the end wraps to the start; so does a step of more than a whole pass.
  TheoraMovie_AdvanceTimeFrames(movie.get(), 1);
  EXPECT_EQ(TheoraMovie_GetTimeFrame(movie.get()), 0);
  TheoraMovie_AdvanceTimeFrames(movie.get(), 12 * 3 + 5);
  EXPECT_EQ(TheoraMovie_GetTimeFrame(movie.get()), 5);
  ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
  EXPECT_LE(DistanceFromFrame(movie->image, 5), 3);
  // Steps of zero or less change nothing.
  TheoraMovie_AdvanceTimeFrames(movie.get(), 0);
  TheoraMovie_AdvanceTimeFrames(movie.get(), -3);
  EXPECT_EQ(TheoraMovie_GetTimeFrame(movie.get()), 5);
  EXPECT_EQ(movie->imageValid, 1);
}

TEST(TheoraMoviePlayback, SeekingTheFrameAlreadyShownChangesNothing) {
  THEORA_WRITER_OPTIONS gaps{};
  gaps.granuleScale = 2;  // time frames 0 and 1 both show data frame 0
  OpenMovie movie(WriteTheoraMovie(gaps));
  ASSERT_NE(movie.get(), nullptr);
  ASSERT_EQ(movie->imageValid, 1);
  for (int t : {0, 1}) {
    TheoraMovie_SeekTimeFrame(movie.get(), t);
    EXPECT_EQ(TheoraMovie_GetTimeFrame(movie.get()), 0);
    EXPECT_EQ(movie->imageValid, 1);
    EXPECT_EQ(movie->seekRequest, 0);
  }
  TheoraMovie_SeekTimeFrame(movie.get(), 5);  // data frame 3
  EXPECT_EQ(movie->currentDataFrame, 3);
  ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
  EXPECT_LE(DistanceFromFrame(movie->image, 3), 3);
  TheoraMovie_SeekTimeFrame(movie.get(), 7);
  EXPECT_EQ(TheoraMovie_GetTimeFrame(movie.get()), 5);
  EXPECT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 0);  // nothing to do
}

TEST(TheoraMoviePlayback, TheLookAheadKeepsEntriesOfTheNextPass) {
  OpenMovie movie(Flat32(), 4);
  ASSERT_NE(movie.get(), nullptr);
  TheoraMovie_SeekTimeFrame(movie.get(), 10);
  ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
  EXPECT_EQ(SettledStock(movie.get(), {0, 1, 10, 11}), (std::vector<int>{0, 1, 10, 11}));
  ExpectStockTrue(movie.get());
  // Across the end the pictures are already there and true.
  for (int expected : {11, 0, 1, 2, 3}) {
    TheoraMovie_AdvanceTimeFrames(movie.get(), 1);
    ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
    EXPECT_LE(DistanceFromFrame(movie->image, expected), 3) << expected;
  }
  EXPECT_EQ(SettledStock(movie.get(), {3, 4, 5, 6}), (std::vector<int>{3, 4, 5, 6}));
  ExpectStockTrue(movie.get());
}

TEST(TheoraMoviePlayback, AFallenBehindFrameIsCaughtUpWithoutKeepingTheOnesBetween) {
  OpenMovie movie(Flat32(), 2);
  ASSERT_NE(movie.get(), nullptr);
  ASSERT_TRUE(WaitUntilIdle(movie.get()));
  TheoraMovie_AdvanceTimeFrames(movie.get(), 9);
  ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
  EXPECT_LE(DistanceFromFrame(movie->image, 9), 3);
  EXPECT_EQ(SettledStock(movie.get(), {9, 10}), (std::vector<int>{9, 10}));
  ExpectStockTrue(movie.get());
}

TEST(TheoraMoviePlayback, ASeekNoPageCoversStopsInsteadOfHanging) {
  OpenMovie movie(Flat32());
  ASSERT_NE(movie.get(), nullptr);
  THEORA_MOVIE_DECODER* d = movie.get();
  // Hand the thread a target past every page, as a seek would.
  SectionLockEnter(&d->lock, __FILE__, __LINE__);
  d->pauseRequest = 1;
  SectionLockLeave(&d->lock);
  while (ThreadState(d) != THEORA_THREAD_PAUSED) SleepMilliSeconds(1);
  SectionLockEnter(&d->lock, __FILE__, __LINE__);
  d->currentDataFrame = 500;
  d->seekTarget = 500;
  d->imageValid = 0;
  d->seekRequest = 1;
  d->pauseRequest = 0;
  SectionLockLeave(&d->lock);
  EXPECT_EQ(TheoraMovie_ConvertFrame(d, 1, 0, 0, nullptr), 0);
  SectionLockEnter(&d->lock, __FILE__, __LINE__);
  EXPECT_EQ(d->seekRequest, 0);
  EXPECT_EQ(d->endReached, 1);
  SectionLockLeave(&d->lock);
  // A real seek afterwards plays again.
  TheoraMovie_SeekTimeFrame(d, 6);
  ASSERT_EQ(TheoraMovie_ConvertFrame(d, 1, 0, 0, nullptr), 1);
  EXPECT_LE(DistanceFromFrame(d->image, 6), 3);
}

void* FailingAlloc(size_t, const char*, int) { return nullptr; }

TEST(TheoraMoviePlayback, AStockBufferThatCannotBeAllocatedKeepsTheLastPicture) {
  OpenMovie movie(Flat32());
  ASSERT_NE(movie.get(), nullptr);
  ASSERT_TRUE(WaitUntilIdle(movie.get()));
  // The entries refilled after the seek need fresh buffers only when their old ones were freed: make them so.
  TheoraStockAlloc = FailingAlloc;
  SectionLockEnter(&movie->lock, __FILE__, __LINE__);
  for (int i = 0; i < movie->stockSize; ++i) movie->stock[i].yWidth = -1;  // geometry "changed"
  SectionLockLeave(&movie->lock);
  TheoraMovie_SeekTimeFrame(movie.get(), 5);
  const int converted = TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr);
  TheoraStockAlloc = TrackedAlloc;
  EXPECT_EQ(converted, 0);
  EXPECT_LE(DistanceFromFrame(movie->image, 0), 3);  // the last picture stays
  EXPECT_NE(ReadLogText().find("Theora ムービーデコードフレームストック用のメモリ確保に失敗しました"), std::string::npos);
  TheoraMovie_SeekTimeFrame(movie.get(), 8);
  ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
  EXPECT_LE(DistanceFromFrame(movie->image, 8), 3);
}

TEST(TheoraMoviePlayback, CloseReturnsWhileDecodingAndWhileSeeking) {
  THEORA_WRITER_OPTIONS longMovie{};
  longMovie.pictureWidth = 160;
  longMovie.pictureHeight = 96;
  longMovie.frameCount = 120;
  longMovie.keyframeInterval = 120;
  longMovie.quality = 20;
  longMovie.sample = [](int frame, int plane, int x, int y) {
    return static_cast<uint8_t>(plane == 0 ? (x * 3 + y * 5 + frame * 7) & 0xFF : 128);
  };
  const std::vector<uint8_t> file = WriteTheoraMovie(longMovie);
  {
    OpenMovie movie(file);  // decoding ahead right after the open
    ASSERT_NE(movie.get(), nullptr);
    movie.Close();
  }
  {
    OpenMovie movie(file);
    ASSERT_NE(movie.get(), nullptr);
    TheoraMovie_SeekTimeFrame(movie.get(), 119);  // a seek that decodes the whole movie forward
    movie.Close();
  }
  SUCCEED();
}

}  // namespace
