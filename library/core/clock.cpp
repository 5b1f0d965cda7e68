// The library's clocks and waits.
#include "library/core/clock.h"

#include "library/core/log.h"
#include "library/core/thread_lock.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// The default source calls Windows through the library's function table, loading it on first use; a module
// that could not be loaded leaves its slots null, and the clock then reports its failure value.
int DefaultReadMultimediaTimer(uint32_t* milliseconds) {
  WinAPI_EnsureLoaded();
  auto fn = WINAPI_FN(winmm, timeGetTime);
  if (!fn) return 0;
  *milliseconds = fn();
  return 1;
}

int DefaultReadPerformanceCounter(uint64_t* counts) {
  WinAPI_EnsureLoaded();
  auto fn = WINAPI_FN(kernel32, QueryPerformanceCounter);
  LARGE_INTEGER value{};
  if (!fn || !fn(&value)) return 0;
  *counts = static_cast<uint64_t>(value.QuadPart);
  return 1;
}

int DefaultReadPerformanceFrequency(uint64_t* countsPerSecond) {
  WinAPI_EnsureLoaded();
  auto fn = WINAPI_FN(kernel32, QueryPerformanceFrequency);
  LARGE_INTEGER value{};
  if (!fn || !fn(&value)) return 0;
  *countsPerSecond = static_cast<uint64_t>(value.QuadPart);
  return 1;
}

void DefaultSleep(int milliseconds) {
  SleepMilliSeconds(milliseconds < 0 ? 0 : milliseconds);
}

// Linux sleeps to well under a millisecond, which Windows' Sleep cannot: the fine sleep lets a wait sleep up to
// the spin window instead of spinning from the last whole millisecond.
void DefaultSleepMicroSeconds(int64_t microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

const CLOCK_SOURCE DefaultSource = {DefaultReadMultimediaTimer, DefaultReadPerformanceCounter,
                                    DefaultReadPerformanceFrequency, DefaultSleep, DefaultSleepMicroSeconds, nullptr,
                                    false};

// The spin window of the waits, in microseconds. Unmeasured it is the whole 4 ms that the wait spins without
// knowing better; measured, it starts at the usual sleep lateness plus a margin and follows the sleeps' lateness.
constexpr int64_t kUnmeasuredSpinMicroSeconds = 4000;
constexpr int64_t kSpinMarginMicroSeconds = 100;
constexpr int64_t kSleepProbes = 8;
std::atomic<int64_t> SpinWindowMicroSeconds{kUnmeasuredSpinMicroSeconds};
std::atomic<int64_t> MeasuredSpinFloor{kUnmeasuredSpinMicroSeconds};  // what the start-up measurement found

std::atomic<const CLOCK_SOURCE*> CurrentSource{&DefaultSource};

// Written at start-up on the main thread, read by every thread afterwards.
std::atomic<int> UsePerformanceCounter{0};
std::atomic<uint64_t> CounterFrequency{0};
std::atomic<unsigned int> TimerPeriod{0};
std::atomic<unsigned int> BegunPeriod{0};  // the period that ClockChooseSource began, 0 when none

std::atomic<int (*)()> PumpHook{nullptr};
std::atomic<int (*)()> ProcessMessagesHook{nullptr};
std::atomic<int (*)(int)> CheckInputHook{nullptr};

const CLOCK_SOURCE& Source() {
  return *CurrentSource.load();
}

// Counts per second of the values that GetPerformanceCount returns.
uint64_t CountsPerSecond() {
  if (UsePerformanceCounter.load()) {
    uint64_t f = CounterFrequency.load();
    if (f != 0) return f;
  }
  return 1000;
}

// value x multiplier / divisor, exact through a 128-bit product; a quotient beyond 64 bits saturates instead of
// wrapping (only reachable with counts of centuries).
uint64_t MulDiv64(uint64_t value, uint64_t multiplier, uint64_t divisor) {
  if (divisor == 0) return ~0ull;
  unsigned __int128 q = static_cast<unsigned __int128>(value) * multiplier / divisor;
  if (q >> 64) return ~0ull;
  return static_cast<uint64_t>(q);
}

void Sleep(int milliseconds) {
  Source().sleep(milliseconds);
}

int ProcessMessages() {
  int (*fn)() = ProcessMessagesHook.load();
  return fn ? fn() : 0;
}

int CheckAnyInputAll() {
  int (*fn)(int) = CheckInputHook.load();
  return fn ? fn(7) : 0;
}

}  // namespace

void ClockSleep(int milliseconds) {
  const CLOCK_SOURCE& source = Source();
  if (source.pause) source.pause(milliseconds < 0 ? 0 : milliseconds);
  else Sleep(milliseconds < 0 ? 0 : milliseconds);
}

void ClockSetSource(const CLOCK_SOURCE* source) {
  CurrentSource.store(source ? source : &DefaultSource);
  ClockReadFrequency();
  // A new source's sleeps are not measured yet.
  SpinWindowMicroSeconds.store(kUnmeasuredSpinMicroSeconds);
  MeasuredSpinFloor.store(kUnmeasuredSpinMicroSeconds);
}

void ClockSetWaitHooks(const CLOCK_WAIT_HOOKS* hooks) {
  PumpHook.store(hooks ? hooks->messagePumpBody : nullptr);
  ProcessMessagesHook.store(hooks ? hooks->processWindowMessages : nullptr);
  CheckInputHook.store(hooks ? hooks->checkAnyInput : nullptr);
}

int ClockRunMessagePumpBody() {
  int (*fn)() = PumpHook.load();
  return fn ? fn() : 0;
}

const CLOCK_STATE& GetClockState() {
  static thread_local CLOCK_STATE snapshot;
  snapshot.usePerformanceCounter = UsePerformanceCounter.load();
  snapshot.counterFrequency = CounterFrequency.load();
  snapshot.timerPeriod = TimerPeriod.load();
  return snapshot;
}

int ClockReadFrequency() {
  uint64_t frequency = 0;
  if (!Source().readPerformanceFrequency(&frequency)) frequency = 0;
  CounterFrequency.store(frequency);
  UsePerformanceCounter.store(frequency != 0 ? 1 : 0);
  return 0;
}

int ClockChooseSource() {
  ClockReadFrequency();

  WinAPI_EnsureLoaded();
  auto getDevCaps = WINAPI_FN(winmm, timeGetDevCaps);
  auto beginPeriod = WINAPI_FN(winmm, timeBeginPeriod);
  TIMECAPS caps{};
  if (getDevCaps && getDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR) {
    TimerPeriod.store(caps.wPeriodMin);
    if (beginPeriod && beginPeriod(caps.wPeriodMin) == TIMERR_NOERROR) {
      BegunPeriod.store(caps.wPeriodMin);
    }
  }

  if (!UsePerformanceCounter.load()) return 0;

  LogWriteTextUTF16LE(u"タイマーの精度を検査します\n");
  const CLOCK_SOURCE& source = Source();
  int multimediaChanges = 0;
  int counterChanges = 0;
  uint32_t lastMultimedia = 0;
  const bool haveMultimedia = source.readMultimediaTimer(&lastMultimedia) != 0;
  uint64_t lastCounter = 0;
  source.readPerformanceCounter(&lastCounter);
  uint32_t start = 0;
  source.readMultimediaTimer(&start);
  uint32_t now = start;
  // Without the multimedia timer there is no time-out to end the loop; its count stays 0 and the counter wins.
  while (haveMultimedia && multimediaChanges < 60 && counterChanges < 60) {
    source.readMultimediaTimer(&now);
    if (now - start >= 1000u) break;
    uint64_t counter = lastCounter;
    source.readPerformanceCounter(&counter);
    if (counter != lastCounter) {
      ++counterChanges;
      lastCounter = counter;
    }
    uint32_t multimedia = lastMultimedia;
    source.readMultimediaTimer(&multimedia);
    if (multimedia != lastMultimedia) {
      ++multimediaChanges;
      lastMultimedia = multimedia;
    }
  }

  std::u16string line = u"精度結果 更新回数 マルチメディアタイマー：";
  for (char c : std::to_string(multimediaChanges)) line.push_back(static_cast<char16_t>(c));
  line += u"  パフォーマンスカウンター：";
  for (char c : std::to_string(counterChanges)) line.push_back(static_cast<char16_t>(c));
  LogWriteTextUTF16LE(line.c_str());
  LogWriteText(" ");

  char number[64];
  if (multimediaChanges > counterChanges) {
    std::snprintf(number, sizeof(number), "%u", TimerPeriod.load());
    std::u16string choice = u"Multi Media Timer を使用します Timer 精度 : ";
    for (const char* p = number; *p; ++p) choice.push_back(static_cast<char16_t>(*p));
    choice += u".00 ms ";
    LogWriteTextUTF16LE(choice.c_str());
    UsePerformanceCounter.store(0);
  } else {
    std::snprintf(number, sizeof(number), "%f", static_cast<double>(CounterFrequency.load()) / 1000.0);
    std::u16string choice = u"パフォーマンスカウンターを使用します タイマー精度 : ";
    for (const char* p = number; *p; ++p) choice.push_back(static_cast<char16_t>(*p));
    choice += u" KHz ";
    LogWriteTextUTF16LE(choice.c_str());
  }
  LogWriteText(" \n");
  ClockMeasureSleepError();
  return 0;
}

int ClockEndPeriod() {
  unsigned int period = BegunPeriod.exchange(0);
  WinAPI_EnsureLoaded();
  auto endPeriod = WINAPI_FN(winmm, timeEndPeriod);
  if (period != 0 && endPeriod) endPeriod(period);
  return 0;
}

int GetMilliSecondTick(int) {
  uint32_t ms = 0;
  if (!Source().readMultimediaTimer(&ms)) return -1;
  return static_cast<int>(ms & 0x7FFFFFFFu);
}

uint64_t GetMicroSecondTick() {
  if (UsePerformanceCounter.load()) {
    uint64_t counts = 0;
    Source().readPerformanceCounter(&counts);
    return MulDiv64(counts, 1'000'000, CounterFrequency.load());
  }
  uint32_t ms = 0;
  if (!Source().readMultimediaTimer(&ms)) return ~0ull;
  return static_cast<uint64_t>(ms) * 1000;
}

uint64_t GetPerformanceCount() {
  if (UsePerformanceCounter.load()) {
    uint64_t counts = 0;
    Source().readPerformanceCounter(&counts);
    return counts;
  }
  uint32_t ms = 0;
  if (!Source().readMultimediaTimer(&ms)) return 0;
  return ms;
}

uint64_t PerfCountFromMilliSeconds(uint64_t milliseconds) {
  return MulDiv64(milliseconds, CountsPerSecond(), 1000);
}

uint64_t PerfCountToMicroSeconds(uint64_t counts) {
  return MulDiv64(counts, 1'000'000, CountsPerSecond());
}

uint64_t PerfCountToNanoSeconds(uint64_t counts) {
  return MulDiv64(counts, 1'000'000'000, CountsPerSecond());
}

namespace {

// One sleep of about `microseconds` (whole milliseconds, at least one, when the source has no fine sleep); answers
// how much later than asked it returned, in counts.
uint64_t TimedSleep(int64_t microseconds) {
  const CLOCK_SOURCE& source = Source();
  const uint64_t before = GetPerformanceCount();
  uint64_t asked = 0;
  if (source.sleepMicroSeconds) {
    source.sleepMicroSeconds(microseconds);
    asked = MulDiv64(static_cast<uint64_t>(microseconds), CountsPerSecond(), 1'000'000);
  } else {
    const int ms = static_cast<int>(std::max<int64_t>(1, microseconds / 1000));
    source.sleep(ms);
    asked = PerfCountFromMilliSeconds(static_cast<uint64_t>(ms));
  }
  const uint64_t took = GetPerformanceCount() - before;
  return took > asked ? took - asked : 0;
}

// A sleep that returned later than the window holds widens it at once, halfway to its lateness: a loaded machine
// that keeps returning late soon has it all, while one stall among many prompt wake-ups (a busy machine has
// them every second or so, of milliseconds) does not buy spinning through most of every frame. Answers whether it
// widened.
bool WidenForLateness(uint64_t lateCounts) {
  const int64_t late = std::min(static_cast<int64_t>(PerfCountToMicroSeconds(lateCounts)) + kSpinMarginMicroSeconds,
                                kUnmeasuredSpinMicroSeconds);
  const int64_t window = SpinWindowMicroSeconds.load();
  if (late <= window) return false;
  SpinWindowMicroSeconds.store(window + (late - window + 1) / 2);
  return true;
}

// Each wait without a late sleep narrows the window a little back toward what the start-up measurement found, so
// that one stall of a loaded machine does not cost spinning for ever after (even a window of the whole 4 ms,
// under which nothing is slept, comes back).
void RelaxSpinWindow() {
  const int64_t window = SpinWindowMicroSeconds.load(), floor = MeasuredSpinFloor.load();
  if (window > floor) SpinWindowMicroSeconds.store(window - std::max<int64_t>(1, (window - floor) / 32));
}

}  // namespace

int64_t ClockSpinWindowMicroSeconds() { return SpinWindowMicroSeconds.load(); }

int64_t ClockMeasureSleepError() {
  // Short sleeps, as the end of a wait makes them; the usual lateness (the median) decides, since on a busy machine
  // a few of them wake far later, which the waits then learn from as they come.
  uint64_t probes[kSleepProbes];
  for (uint64_t& probe : probes) probe = TimedSleep(500);
  std::sort(std::begin(probes), std::end(probes));
  const int64_t late = static_cast<int64_t>(PerfCountToMicroSeconds(probes[kSleepProbes / 2]));
  const int64_t window = std::min(late + kSpinMarginMicroSeconds, kUnmeasuredSpinMicroSeconds);
  MeasuredSpinFloor.store(window);
  SpinWindowMicroSeconds.store(window);
  return late;
}

int WaitMilliSeconds(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  const uint64_t start = GetPerformanceCount();

  // Sleep in 1 ms steps, keeping the window alive, until 4 ms are left; a call that is already late does not
  // pump at all.
  if (milliseconds > 4) {
    const uint64_t target = start + PerfCountFromMilliSeconds(static_cast<uint64_t>(milliseconds - 4));
    while (GetPerformanceCount() < target) {
      if (ClockRunMessagePumpBody() != 0) return 0;
      Sleep(1);
    }
  }

  WaitUntilPerformanceCount(start + PerfCountFromMilliSeconds(static_cast<uint64_t>(milliseconds)));
  return 0;
}

int WaitUntilMicroSecondTick(uint64_t target) {
  for (uint64_t now = GetMicroSecondTick(); now != ~0ull && now + 4000 < target; now = GetMicroSecondTick()) {
    if (ClockRunMessagePumpBody() != 0) return 1;
    Sleep(1);
  }
  for (uint64_t now = GetMicroSecondTick(); now < target && now != ~0ull; now = GetMicroSecondTick()) {
    const uint64_t counts = std::max<uint64_t>(1, MulDiv64(target - now, CountsPerSecond(), 1'000'000));
    WaitUntilPerformanceCount(GetPerformanceCount() + counts);
  }
  return 0;
}

void WaitUntilPerformanceCount(uint64_t target) {
  // Slept, without pumping, up to the spin window, which only the busy spin covers, for precise frame pacing: a
  // sleep can return late by about as much as the window holds.
  bool sleptLate = false;
  for (;;) {
    const uint64_t now = GetPerformanceCount();
    if (now >= target) break;
    const int64_t left = static_cast<int64_t>(PerfCountToMicroSeconds(target - now));
    const int64_t sleepable = left - (Source().exactSleeps ? 0 : SpinWindowMicroSeconds.load());
    if (sleepable <= 0 || (!Source().sleepMicroSeconds && sleepable < 1000)) break;
    sleptLate = WidenForLateness(TimedSleep(sleepable)) || sleptLate;
  }
  if (!sleptLate) RelaxSpinWindow();
  while (GetPerformanceCount() < target) {
  }
}

int WaitAnyKeyPress() {
  // First wait until nothing is held, so that the key that led here does not end the wait at once.
  if (ProcessMessages() == 0) {
    while (CheckAnyInputAll() != 0) {
      Sleep(1);
      if (ProcessMessages() != 0) break;
    }
  }
  if (ProcessMessages() != 0) return 0;
  for (;;) {
    int input = CheckAnyInputAll();
    if (input != 0) return input;
    Sleep(1);
    if (ProcessMessages() != 0) return 0;
  }
}
