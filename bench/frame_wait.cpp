// The frame wait: WaitMilliSeconds (sleeping up to the spin window measured at start-up) against the wait that
// sleeps in 1 ms steps and spins the whole last 4 ms, on waits of one frame (16 ms). Counters: how late each wait
// returned (mean and standard deviation, microseconds: the frame pacing's jitter) and the share of a core the
// waiting thread used. Then the full-speed frame of the map scene, held to 16,650 µs from its start: a 16 ms wait
// with the 4 ms spin followed by pumping in a loop to the frame's end, against one WaitUntilMicroSecondTick to it;
// counters: the standard deviation of the frame intervals and the share of a core. Run it on a quiet machine and
// on a loaded one; the counters, not the times, tell.
#include "library/core/clock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr int kWaitMs = 16;
constexpr int kWaitsPerRun = 60;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The peer: 1 ms sleeps until 4 ms are left, then a spin on the counter.
void FourMillisecondSpin(int milliseconds) {
  const uint64_t start = GetPerformanceCount();
  const uint64_t sleepUntil = start + PerfCountFromMilliSeconds(static_cast<uint64_t>(milliseconds - 4));
  while (GetPerformanceCount() < sleepUntil) ClockSleep(1);
  const uint64_t target = start + PerfCountFromMilliSeconds(static_cast<uint64_t>(milliseconds));
  while (GetPerformanceCount() < target) {
  }
}

template <void (*Wait)(int)>
void RunWaits(benchmark::State& state) {
  ClockReadFrequency();
  if (state.range(0) == 1) ClockMeasureSleepError();
  std::vector<double> late;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu0 = ThreadCpuSeconds();
    const uint64_t wall0 = GetPerformanceCount();
    for (int i = 0; i < kWaitsPerRun; ++i) {
      const uint64_t before = GetPerformanceCount();
      Wait(kWaitMs);
      const uint64_t took = GetPerformanceCount() - before;
      late.push_back(static_cast<double>(PerfCountToMicroSeconds(took)) - kWaitMs * 1000.0);
    }
    cpu += ThreadCpuSeconds() - cpu0;
    wall += static_cast<double>(PerfCountToMicroSeconds(GetPerformanceCount() - wall0)) / 1e6;
  }
  double sum = 0, squares = 0, worst = 0;
  for (double v : late) {
    sum += v;
    worst = std::max(worst, v);
  }
  const double mean = late.empty() ? 0 : sum / static_cast<double>(late.size());
  for (double v : late) squares += (v - mean) * (v - mean);
  state.counters["late_mean_us"] = mean;
  state.counters["late_stdev_us"] = late.empty() ? 0 : std::sqrt(squares / static_cast<double>(late.size()));
  state.counters["late_worst_us"] = worst;
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  state.counters["spin_window_us"] = static_cast<double>(ClockSpinWindowMicroSeconds());
}

void PartSpinWait(int ms) { FourMillisecondSpin(ms); }
void LibraryWait(int ms) { WaitMilliSeconds(ms); }

void BM_FourMillisecondSpin(benchmark::State& state) { RunWaits<PartSpinWait>(state); }
void BM_WaitMilliSeconds(benchmark::State& state) { RunWaits<LibraryWait>(state); }

BENCHMARK(BM_FourMillisecondSpin)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitMilliSeconds)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

constexpr uint64_t kFullSpeedFrameMicro = 16650;

// The frame before: the wait of what is left of 16 ms, then pumping until 16,650 µs have passed.
void PumpedFrameHold(uint64_t start) {
  const int elapsed = static_cast<int>((GetMicroSecondTick() - start) / 1000);
  FourMillisecondSpin(16 - elapsed);
  while (GetMicroSecondTick() - start <= kFullSpeedFrameMicro) {
    if (ClockRunMessagePumpBody() != 0) break;
  }
}
void SleptFrameHold(uint64_t start) {
  ClockRunMessagePumpBody();
  WaitUntilMicroSecondTick(start + kFullSpeedFrameMicro + 1);
}

template <void (*Hold)(uint64_t)>
void RunFrames(benchmark::State& state) {
  ClockReadFrequency();
  if (state.range(0) == 1) ClockMeasureSleepError();
  std::vector<double> intervals;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu0 = ThreadCpuSeconds();
    const uint64_t wall0 = GetPerformanceCount();
    uint64_t start = GetMicroSecondTick();
    for (int i = 0; i < kWaitsPerRun; ++i) {
      Hold(start);
      const uint64_t next = GetMicroSecondTick();
      intervals.push_back(static_cast<double>(next - start));
      start = next;
    }
    cpu += ThreadCpuSeconds() - cpu0;
    wall += static_cast<double>(PerfCountToMicroSeconds(GetPerformanceCount() - wall0)) / 1e6;
  }
  double sum = 0, squares = 0;
  for (double v : intervals) sum += v;
  const double mean = intervals.empty() ? 0 : sum / static_cast<double>(intervals.size());
  for (double v : intervals) squares += (v - mean) * (v - mean);
  state.counters["interval_mean_us"] = mean;
  state.counters["interval_stdev_us"] =
      intervals.empty() ? 0 : std::sqrt(squares / static_cast<double>(intervals.size()));
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

void BM_FullSpeedFramePumpedHold(benchmark::State& state) { RunFrames<PumpedFrameHold>(state); }
void BM_FullSpeedFrameSleptHold(benchmark::State& state) { RunFrames<SleptFrameHold>(state); }

BENCHMARK(BM_FullSpeedFramePumpedHold)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSpeedFrameSleptHold)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
