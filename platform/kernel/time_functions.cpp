// The clocks behind the performance counter, the multimedia timer and the tick count: one monotonic clock read
// relative to the moment the process started.
#include "platform/include/win_time.h"

#include "platform/include/platform_modules.h"

#include <atomic>
#include <chrono>

namespace {

// 100 ns counts, the rate that current Windows reports for its performance counter.
constexpr LONGLONG CounterFrequency = 10'000'000;

// The finest and coarsest multimedia timer periods we claim, in milliseconds.
constexpr UINT PeriodMin = 1;
constexpr UINT PeriodMax = 1'000'000;

using Clock = std::chrono::steady_clock;

// The moment every clock counts from. Read on first use and forced during static initialisation (below), so
// that it is taken before main whichever file's initialiser reads a clock first.
Clock::time_point ProcessStart() {
  static const Clock::time_point start = Clock::now();
  return start;
}
const Clock::time_point ProcessStartAtLoad = ProcessStart();

std::atomic<int> OpenPeriodRequests{0};

int64_t NanosecondsSinceStart() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - ProcessStart()).count();
}

}  // namespace

namespace win {

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return 0;
  count->QuadPart = NanosecondsSinceStart() / (1'000'000'000 / CounterFrequency);
  return 1;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return 0;
  frequency->QuadPart = CounterFrequency;
  return 1;
}

DWORD timeGetTime() {
  return static_cast<DWORD>(static_cast<uint64_t>(NanosecondsSinceStart() / 1'000'000));
}

DWORD GetTickCount() {
  return timeGetTime();
}

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT capsSize) {
  if (!caps || capsSize < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = PeriodMin;
  caps->wPeriodMax = PeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
  if (period < PeriodMin || period > PeriodMax) return TIMERR_NOCANDO;
  OpenPeriodRequests.fetch_add(1);
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  if (period < PeriodMin || period > PeriodMax) return TIMERR_NOCANDO;
  int open = OpenPeriodRequests.load();
  // An end without a matching begin is refused, as Windows refuses it.
  while (open > 0 && !OpenPeriodRequests.compare_exchange_weak(open, open - 1)) {
  }
  return open > 0 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

}  // namespace win

int PlatformTimerPeriodRequests() {
  return OpenPeriodRequests.load();
}

PLATFORM_DEFINE_EXPORTS(Kernel32TimeExports, PLATFORM_EXPORT_FN(QueryPerformanceCounter),
                        PLATFORM_EXPORT_FN(QueryPerformanceFrequency), PLATFORM_EXPORT_FN(GetTickCount));

PLATFORM_DEFINE_EXPORTS(WinmmTimeExports, PLATFORM_EXPORT_FN(timeGetTime), PLATFORM_EXPORT_FN(timeGetDevCaps),
                        PLATFORM_EXPORT_FN(timeBeginPeriod), PLATFORM_EXPORT_FN(timeEndPeriod));
