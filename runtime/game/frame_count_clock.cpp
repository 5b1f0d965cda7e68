#include "runtime/game/frame_count_clock.h"

#include "library/core/clock.h"
#include "library/graphics/present.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// Microseconds of the run.
std::atomic<uint64_t> FrameCountMicroseconds{0};
thread_local bool MovesTheClock = false;

uint64_t ReadFrameCountClock() {
  if (MovesTheClock) return FrameCountMicroseconds.fetch_add(1) + 1;
  return FrameCountMicroseconds.load();
}

const CLOCK_SOURCE kFrameCountClock = {
    [](uint32_t* milliseconds) {
      *milliseconds = static_cast<uint32_t>(ReadFrameCountClock() / 1000);
      return 1;
    },
    [](uint64_t* counts) {
      *counts = ReadFrameCountClock();
      return 1;
    },
    [](uint64_t* countsPerSecond) {
      *countsPerSecond = 1'000'000;
      return 1;
    },
    [](int milliseconds) {
      if (MovesTheClock && milliseconds > 0) FrameCountMicroseconds.fetch_add(uint64_t(milliseconds) * 1000);
    },
    nullptr,
    // The library's own pauses are no wait of the game's: a device set-up after a loss or a screen-mode change
    // measures the vertical blank in a dozen of them, which would otherwise leave the game, its play time and its
    // movies that much later than a run without the loss, or on another renderer. Other threads go on meanwhile.
    [](int) { std::this_thread::yield(); },
};

}  // namespace

void InstallFrameCountClock() {
  MovesTheClock = true;
  ClockSetSource(&kFrameCountClock);
  SetFlipWaitsForVBlank(0);
}
