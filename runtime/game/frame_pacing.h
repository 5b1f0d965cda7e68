// Frame pacing of the map scene: how long each frame waits, and whether it is drawn. Times in milliseconds
// unless named micro (microseconds).
#pragma once

#include <cstdint>

// The clocks and waits pacing uses; the runtime's is the library's, tests give a fake one.
struct FrameClock {
  virtual ~FrameClock() = default;
  virtual int NowMilliseconds() = 0;
  virtual uint64_t NowMicroseconds() = 0;
  // Waits while the window stays alive.
  virtual void WaitMilliseconds(int milliseconds) = 0;
  // Pumps window messages once: non-zero when the program must end.
  virtual int PumpMessages() = 0;
  // Waits until NowMicroseconds reaches `micro` while the window stays alive, as WaitMilliseconds does: non-zero
  // when the program must end.
  virtual int WaitUntilMicroseconds(uint64_t micro) = 0;
};

// At this measured rate and above the game runs at full speed: frames are held to 16,650 µs, slept to rather
// than spun to while pumping.
inline constexpr int kFullSpeedFps = 54;
inline constexpr uint64_t kFullSpeedFrameMicro = 16650;

struct FramePacing {
  bool drawDue = false;         // this frame is to be drawn
  bool flipPending = false;     // the previous frame drew a screen that must be presented
  float skipAccumulator = 0.0f;  // grows by the frame-skip step per frame, 0 when a frame is drawn
  int frameStart = 0;           // tick at the start of the previous frame's update
  int frameTime = 0;            // target frame time in use
  int normalFrameTime = 0;
  int threeFrameTime = 0;       // three frames together on the slow path
  int durations[3] = {};        // the last three frames, newest first
  uint64_t frameStartMicro = 0;
  int skipCounter = 0;          // undrawn frames in a row on the slow path
  int lateness = 0;             // how late the frames run on the slow path
};

// trunc(unit x 16.6 + 0.5) and trunc(unit x 16.6 x 3 + 0.5).
int NormalFrameTime(int frameTimeUnit);
int ThreeFrameTime(int frameTimeUnit);

// The start of the frame loop: times from FrameTimeUnit, the frame start now, the accumulator and counters 0.
// drawDue and flipPending carry over.
void BeginFramePacing(FramePacing& pacing, int frameTimeUnit, FrameClock& clock);

// Waits before a frame and decides whether it is drawn. `waitBalance` is waiting owed (positive) or done
// ahead (negative); `frameSkipStep` is 1.0, 0.5 or 0.25. A slow frame leaves the next one undrawn, never two
// in a row.
void PaceFrame(FramePacing& pacing, int measuredFps, float frameSkipStep, int& waitBalance, FrameClock& clock);

// After PaceFrame: the accumulator grows and the frame's start is taken.
void StartPacedFrame(FramePacing& pacing, float frameSkipStep, FrameClock& clock);
