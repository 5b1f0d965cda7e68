// The library's clocks and waits. Two Windows time sources back them: the multimedia timer (timeGetTime,
// milliseconds) and the performance counter. The millisecond tick stamps time-outs and frame pacing; the
// microsecond tick and the raw counter serve fine timing. WaitMilliSeconds keeps the window alive while it
// sleeps, and spins only for the end of the wait that a sleep could overshoot, for precise frame pacing.
#pragma once

#include <cstdint>

// Where the clocks read their time. The default source calls timeGetTime, QueryPerformanceCounter and
// QueryPerformanceFrequency through the Windows function table and sleeps with SleepMilliSeconds; tests install
// a fake source to drive time by hand.
struct CLOCK_SOURCE {
  // Returns 0 and leaves the value alone when the source is missing (as when "winmm.dll" cannot be loaded).
  int (*readMultimediaTimer)(uint32_t* milliseconds);
  // Returns 0 when there is no performance counter.
  int (*readPerformanceCounter)(uint64_t* counts);
  int (*readPerformanceFrequency)(uint64_t* countsPerSecond);
  void (*sleep)(int milliseconds);
  // A sleep finer than a millisecond; null when the source has none (the waits then sleep in whole milliseconds).
  void (*sleepMicroSeconds)(int64_t microseconds);
  // The pause of ClockSleep: a step of the library's own that lets other threads or the display go on (a device
  // set-up measuring the vertical blank, a wait for a loader thread), rather than a wait of the program's. Null
  // makes it the sleep; a clock that counts only the program's waits gives its own.
  void (*pause)(int milliseconds);
  // True for a clock whose fine sleep ends exactly when asked (one that only counts): the waits then sleep to
  // their end instead of spinning through the window a real sleep's lateness needs.
  bool exactSleeps;
};

// Installs a clock source (null restores the default). Meant for tests; the flags and the frequency are read
// again from the new source.
void ClockSetSource(const CLOCK_SOURCE* source);

// The work that the waits do while they wait, provided by the window side once it exists. Each hook may be
// null; a missing pump counts as "go on" (0) and a missing input test as "nothing held" (0).
struct CLOCK_WAIT_HOOKS {
  int (*messagePumpBody)();          // one pump pass; non-zero when the program must end
  int (*processWindowMessages)();    // the pump under the library-wide lock; non-zero when the program must end
  int (*checkAnyInput)(int kinds);   // bit 0 keyboard, bit 1 pads, bit 2 mouse; non-zero while something is down
};
void ClockSetWaitHooks(const CLOCK_WAIT_HOOKS* hooks);
// Runs the installed pump pass (0 when none is installed); the loading pool's waits use it too.
int ClockRunMessagePumpBody();

// Clock state read at start-up: whether the counter functions use the performance counter, its frequency and
// the multimedia timer's finest period.
struct CLOCK_STATE {
  int usePerformanceCounter;
  uint64_t counterFrequency;
  unsigned int timerPeriod;
};
const CLOCK_STATE& GetClockState();

// Start of library start-up: reads the counter frequency and sets the flag when it is not 0.
int ClockReadFrequency();
// The clock choice of the window-side start-up: frequency, timeGetDevCaps, timeBeginPeriod(minimum) and, with a
// performance counter, the test that keeps whichever source changes more often (ties keep the counter).
int ClockChooseSource();
// The window-side end: timeEndPeriod with the period that ClockChooseSource began.
int ClockEndPeriod();

// timeGetTime() & 0x7FFFFFFF; -1 when the multimedia timer is missing. The argument is ignored.
int GetMilliSecondTick(int unused = 0);
// Microseconds: counter x 1,000,000 / frequency, or timeGetTime() x 1,000 without the performance counter; all
// bits set when the multimedia timer is missing.
uint64_t GetMicroSecondTick();
// The raw counter (the multimedia timer's milliseconds without the performance counter; 0 when missing).
uint64_t GetPerformanceCount();

// Exact conversions (128-bit products, truncated toward zero); counts are those of GetPerformanceCount.
uint64_t PerfCountFromMilliSeconds(uint64_t milliseconds);
uint64_t PerfCountToMicroSeconds(uint64_t counts);
uint64_t PerfCountToNanoSeconds(uint64_t counts);

// Sleeps that long through the installed clock source (a negative time counts as 0), so that a fake source sees
// the time pass (its pause when it has one); no window messages are pumped.
void ClockSleep(int milliseconds);

// Waits that long (a negative time counts as 0): pumps and sleeps in 1 ms steps until 4 ms are left, then sleeps
// on without pumping until only the spin window is left, and spins that. Returns 0, at once when the pump reports
// the end. Main thread only.
int WaitMilliSeconds(int milliseconds);
// Waits until the performance counter reaches `target` as the end of WaitMilliSeconds does: sleeps without pumping
// until only the spin window is left, then spins. At once when the counter is already there.
void WaitUntilPerformanceCount(uint64_t target);
// WaitMilliSeconds to a time rather than for one: until GetMicroSecondTick reaches `target`, pumping and sleeping
// in 1 ms steps until 4 ms are left, then sleeping and spinning the end. Non-zero, at once, when the pump reports
// the end. Main thread only.
int WaitUntilMicroSecondTick(uint64_t target);
// The end of a wait that is spun rather than slept, in microseconds: 4 ms until the sleep error has been measured
// (the clock choice does, as does ClockMeasureSleepError), then the usual error plus a margin, growing halfway at
// once when a later sleep overshoots it and shrinking slowly back while sleeps keep to time.
int64_t ClockSpinWindowMicroSeconds();
// Measures how late sleeps return on this machine (a few short sleeps, timed on the counter) and sets the spin
// window from it. Answers the usual (median) lateness, in microseconds.
int64_t ClockMeasureSleepError();
// Waits until every key, pad button and mouse button is up, then until one is pressed; returns the non-zero
// input state that ended the wait, or 0 when the pump reported the end.
int WaitAnyKeyPress();
