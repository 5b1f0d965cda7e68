// Windows-shaped clocks: the performance counter, the multimedia timer and the tick count. All of them read one
// monotonic clock counted from process start, so that every clock of the library agrees with every other.
#pragma once

#include "platform/include/win_mm_result.h"
#include "platform/include/windows_types.h"

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

// What timeGetDevCaps reports: the finest and coarsest periods the multimedia timer offers, in milliseconds.
struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};

namespace win {

// Counts of the performance counter since process start; the frequency is fixed for the process's life.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Milliseconds since process start, wrapping at 2^32.
DWORD timeGetTime();
DWORD GetTickCount();

// The timer resolution requests. Linux sleeps are already fine-grained, so a request only has to be balanced:
// each timeEndPeriod must match an earlier timeBeginPeriod of the same period.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT capsSize);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

}  // namespace win

// Test hook: how many timeBeginPeriod requests are still open (begun and not yet ended).
int PlatformTimerPeriodRequests();
