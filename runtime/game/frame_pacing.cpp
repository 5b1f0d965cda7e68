#include "runtime/game/frame_pacing.h"

#include <algorithm>

int NormalFrameTime(int frameTimeUnit) { return static_cast<int>(frameTimeUnit * 16.6 + 0.5); }
int ThreeFrameTime(int frameTimeUnit) { return static_cast<int>(frameTimeUnit * 16.6 * 3.0 + 0.5); }

void BeginFramePacing(FramePacing& pacing, int frameTimeUnit, FrameClock& clock) {
  pacing.frameStart = clock.NowMilliseconds();
  pacing.skipAccumulator = 0.0f;
  pacing.normalFrameTime = NormalFrameTime(frameTimeUnit);
  pacing.threeFrameTime = ThreeFrameTime(frameTimeUnit);
  pacing.frameTime = pacing.normalFrameTime;
  for (int& d : pacing.durations) d = pacing.normalFrameTime;
  pacing.skipCounter = 0;
  pacing.lateness = 0;
}

namespace {

void ShiftDurations(FramePacing& pacing, int now) {
  pacing.durations[2] = pacing.durations[1];
  pacing.durations[1] = pacing.durations[0];
  pacing.durations[0] = now - pacing.frameStart;
}

}  // namespace

void PaceFrame(FramePacing& pacing, int measuredFps, float frameSkipStep, int& waitBalance, FrameClock& clock) {
  // The previous frame drew exactly when it left a screen to present.
  const bool previousDrawn = pacing.flipPending;
  if (measuredFps >= kFullSpeedFps) {
    ShiftDurations(pacing, clock.NowMilliseconds());
    pacing.lateness = 0;
    // The wait owed and the hold to 16,650 µs after the frame's start are one wait, to the later of their ends,
    // so that the precise end of a wait (a short spin) comes once a frame; the window is kept alive once before
    // it, and on through it while it is long.
    const int owed = std::max(0, waitBalance - pacing.durations[0] + 16);
    const uint64_t now = clock.NowMicroseconds();
    const uint64_t end = std::max(now + static_cast<uint64_t>(owed) * 1000,
                                  pacing.frameStartMicro + kFullSpeedFrameMicro + 1);
    if (clock.PumpMessages() == 0) clock.WaitUntilMicroseconds(end);
    waitBalance = 0;
    // This frame's step counts: with step 1.0 every frame is drawn, 0.5 every second, 0.25 every fourth.
    pacing.drawDue = pacing.skipAccumulator + frameSkipStep >= 1.0f;
    return;
  }
  int now = clock.NowMilliseconds();
  int late = now - pacing.frameTime - pacing.frameStart;
  if (previousDrawn) pacing.lateness += std::max(0, late);
  else pacing.lateness = late;
  ShiftDurations(pacing, now);
  if (pacing.lateness <= 0) {
    if (previousDrawn) {
      int w = std::max(0, pacing.threeFrameTime - (pacing.durations[0] + pacing.durations[1] + pacing.durations[2]));
      if (w > 0) clock.WaitMilliseconds(w);
      pacing.durations[0] += w;
      waitBalance -= w;
    }
    pacing.drawDue = true;
    pacing.skipCounter = 0;
    if (waitBalance >= 1) {
      clock.WaitMilliseconds(waitBalance);
      waitBalance = 0;
    }
    return;
  }
  ++pacing.skipCounter;
  pacing.drawDue = false;
  if (pacing.skipCounter > 1) {
    pacing.drawDue = true;
    pacing.skipCounter = 0;
    pacing.lateness = 0;
  }
  if (waitBalance >= 1) {
    if (waitBalance >= pacing.lateness) {
      waitBalance -= pacing.lateness;
      pacing.lateness = 0;
      if (waitBalance >= 1) clock.WaitMilliseconds(waitBalance);
      waitBalance = 0;
    } else {
      pacing.lateness -= waitBalance;
      waitBalance = 0;
    }
  }
}

void StartPacedFrame(FramePacing& pacing, float frameSkipStep, FrameClock& clock) {
  pacing.skipAccumulator += frameSkipStep;
  pacing.frameStart = clock.NowMilliseconds();
  pacing.frameStartMicro = clock.NowMicroseconds();
}
