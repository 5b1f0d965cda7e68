#include "runtime/game/frame_count_clock.h"

#include "library/core/clock.h"
#include "library/graphics/present.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// Nanoseconds of the run. A read moves it by one: far below the microseconds and milliseconds that the game, its
// frame pacing and its movies count, so that the work's own reads, which differ by renderer (a device's start-up
// logs more lines, each stamped with the time), leave the game's times alike; and yet a busy wait ends.
std::atomic<uint64_t> FrameCountNanoseconds{0};
thread_local bool MovesTheClock = false;

uint64_t ReadFrameCountClock() {
  if (MovesTheClock) return FrameCountNanoseconds.fetch_add(1) + 1;
  return FrameCountNanoseconds.load();
}

void Advance(uint64_t nanoseconds) {
  if (MovesTheClock) FrameCountNanoseconds.fetch_add(nanoseconds);
}

const CLOCK_SOURCE kFrameCountClock = {
    [](uint32_t* milliseconds) {
      *milliseconds = static_cast<uint32_t>(ReadFrameCountClock() / 1'000'000);
      return 1;
    },
    [](uint64_t* counts) {
      *counts = ReadFrameCountClock();
      return 1;
    },
    [](uint64_t* countsPerSecond) {
      *countsPerSecond = 1'000'000'000;
      return 1;
    },
    [](int milliseconds) {
      if (milliseconds > 0) Advance(uint64_t(milliseconds) * 1'000'000);
    },
    // The waits sleep to their end exactly, leaving at most a microsecond's spin.
    [](int64_t microseconds) {
      if (microseconds > 0) Advance(uint64_t(microseconds) * 1000);
    },
    // The library's own pauses are no wait of the game's: a device set-up after a loss or a screen-mode change
    // measures the vertical blank in a dozen of them, which would otherwise leave the game, its play time and its
    // movies that much later than a run without the loss, or on another renderer. Other threads go on meanwhile.
    [](int) { std::this_thread::yield(); },
    // Its sleeps end exactly: a wait sleeps to its end rather than spinning a window at a nanosecond a read, which
    // would cost a hundred thousand reads a frame.
    true,
};

}  // namespace

void InstallFrameCountClock() {
  MovesTheClock = true;
  ClockSetSource(&kFrameCountClock);
  SetFlipWaitsForVBlank(0);
}
