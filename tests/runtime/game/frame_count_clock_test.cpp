// The headless clock taken from the frame count: the game's waits move it, the library's own pauses do not.
#include "runtime/game/frame_count_clock.h"

#include "library/core/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

class FrameCountClock : public ::testing::Test {
 protected:
  // No pump left by another test of the process may end the waits at once.
  void SetUp() override { ClockSetWaitHooks(nullptr); }
  void TearDown() override { ClockSetSource(nullptr); }
};

// A device set-up after a loss or a screen-mode change pauses a dozen times while it measures the vertical blank;
// on this clock that costs the game no time, while a wait of the game's own still moves the clock by its length.
// The reads themselves move it by so little that hundreds of them, as a renderer's start-up makes more than
// another's, leave the microseconds alone.
TEST_F(FrameCountClock, PausesAndReadsTakeNoGameTimeAndAWaitTakesItsLength) {
  // Run on a thread of its own, since the thread that installs the clock is the one whose reads and waits move it.
  uint64_t paused = 0, waited = 0, read = 0;
  int waitedMs = 0;
  std::thread game([&] {
    InstallFrameCountClock();
    uint64_t before = GetMicroSecondTick();
    for (int i = 0; i < 12; ++i) ClockSleep(5);
    paused = GetMicroSecondTick() - before;
    before = GetMicroSecondTick();
    const int beforeMs = GetMilliSecondTick();
    WaitMilliSeconds(20);
    waited = GetMicroSecondTick() - before;
    waitedMs = GetMilliSecondTick() - beforeMs;
    before = GetMicroSecondTick();
    for (int i = 0; i < 500; ++i) GetMilliSecondTick();
    read = GetMicroSecondTick() - before;
  });
  game.join();
  EXPECT_LE(paused, 1u);
  EXPECT_GE(waited, 20000u);
  EXPECT_LE(waited, 20001u);
  EXPECT_EQ(waitedMs, 20);
  EXPECT_EQ(read, 0u);
}

}  // namespace
