// The measured frame rate (frames in the last two half seconds) and the play time.
#pragma once

struct FrameCounters {
  bool started = false;
  int frameCount = 0;        // frames in the current half second
  int FpsSlots[2] = {};      // frames of the last two half seconds
  int slotIndex = 0;
  int halfSecondStart = 0;   // ms
  int secondStart = 0;       // ms
};

struct FrameCounterResults {
  int measuredFps;
  int playSeconds;
  int playMilliseconds;
  int secondStart;
};

// One call at tick `now` (ms); `countFrame` is false for the status line's calls, which only advance the
// play time. `playSeconds` is the play time so far.
FrameCounterResults AdvanceFrameCounters(FrameCounters& counters, int now, bool countFrame, int playSeconds);

// The runtime's counters on the library's clock, stored into the live system state and environment.
void UpdateFrameCounters(bool countFrame);
