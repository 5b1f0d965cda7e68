#include "runtime/game/frame_counters.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameCounters, SettleAtTheFrameRateAndKeepPlayTime) {
  FrameCounters counters;
  int playSeconds = 0;
  FrameCounterResults r{};
  // 60 frames per second: 0 in the first half second, 60 once both halves are full.
  int firstHalfFps = -1;
  for (int frame = 0; frame <= 66; ++frame) {
    int now = 10000 + frame * 1000 / 60;
    r = AdvanceFrameCounters(counters, now, true, playSeconds);
    playSeconds = r.playSeconds;
    if (frame == 20) firstHalfFps = r.measuredFps;
  }
  EXPECT_EQ(firstHalfFps, 0);
  EXPECT_NEAR(r.measuredFps, 60, 1);
  EXPECT_EQ(playSeconds, 1);

  // A stall of 3.5 s adds 3 seconds at once; the status line's calls leave the rate alone.
  int before = r.measuredFps;
  r = AdvanceFrameCounters(counters, 10000 + 1100 + 3500, false, playSeconds);
  EXPECT_EQ(r.playSeconds, 4);
  EXPECT_EQ(r.measuredFps, before);
  EXPECT_GE(r.playMilliseconds, 0);
  EXPECT_LT(r.playMilliseconds, 1000);
}

}  // namespace
