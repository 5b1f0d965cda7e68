/*
 * Keeps the frame rate and play-time counters. AdvanceFrameCounters works on a given FrameCounters
 * and returns its results. UpdateFrameCounters runs it on one static instance with the library's
 * millisecond tick and writes the results into SystemState and Environment.
 */
#include "runtime/game/frame_counters.h"

#include "library/core/clock.h"
#include "runtime/game/game_environment.h"
#include "runtime/picture/system_state.h"

FrameCounterResults AdvanceFrameCounters(FrameCounters& counters, int now, bool countFrame, int playSeconds) {
  // The first call starts both windows at now, so it counts no elapsed time.
  if (!counters.started) {
    counters.started = true;
    counters.halfSecondStart = now;
    counters.secondStart = now;
  }
  if (countFrame) {
    ++counters.frameCount;
    if (now - counters.halfSecondStart >= 500) {
      // The two slots are filled in turn, and the rate is their sum: 31 and 29 frames give 60.
      counters.FpsSlots[counters.slotIndex] = counters.frameCount;
      counters.slotIndex = 1 - counters.slotIndex;
      counters.frameCount = 0;
      counters.halfSecondStart = now;
    }
  }
  if (now - counters.secondStart >= 1000) {
    // Only whole seconds are moved into the play time; the rest stays pending. With secondStart
    // 1000 and now 3500, two seconds are added, secondStart becomes 3000 and 500 ms remain.
    int whole = (now - counters.secondStart) / 1000;
    playSeconds += whole;
    counters.secondStart += 1000 * whole;
  }
  return {counters.FpsSlots[0] + counters.FpsSlots[1], playSeconds, now - counters.secondStart,
          counters.secondStart};
}

void UpdateFrameCounters(bool countFrame) {
  static FrameCounters counters;
  FrameCounterResults r = AdvanceFrameCounters(counters, GetMilliSecondTick(), countFrame, SystemState.playTimeSeconds);
  SystemState.playTimeSeconds = r.playSeconds;
  SystemState.playTimeMilliseconds = r.playMilliseconds;
  SystemState.framesPerSecond = r.measuredFps;
  Environment.secondStart = r.secondStart;
}
