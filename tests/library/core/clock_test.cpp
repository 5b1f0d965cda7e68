// Clocks, conversions and waits, driven by a fake clock.
#include "library/core/clock.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Counts pump passes and input tests; a pump can be told to report the end at a given pass.
struct PumpRecorder {
  static inline int pumps = 0;
  static inline int endAtPump = 0;  // 0: never
  static inline int processCalls = 0;
  static inline int endAtProcess = 0;
  static inline std::vector<int> inputSequence;  // results of successive input tests; the last repeats
  static inline size_t inputIndex = 0;

  static int Pump() {
    ++pumps;
    return endAtPump != 0 && pumps >= endAtPump ? -1 : 0;
  }
  static int Process() {
    ++processCalls;
    return endAtProcess != 0 && processCalls >= endAtProcess ? -1 : 0;
  }
  static int Input(int kinds) {
    EXPECT_EQ(7, kinds);
    if (inputSequence.empty()) return 0;
    int value = inputSequence[inputIndex < inputSequence.size() ? inputIndex : inputSequence.size() - 1];
    ++inputIndex;
    return value;
  }
};

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PumpRecorder::pumps = 0;
    PumpRecorder::endAtPump = 0;
    PumpRecorder::processCalls = 0;
    PumpRecorder::endAtProcess = 0;
    PumpRecorder::inputSequence.clear();
    PumpRecorder::inputIndex = 0;
    CLOCK_WAIT_HOOKS hooks{PumpRecorder::Pump, PumpRecorder::Process, PumpRecorder::Input};
    ClockSetWaitHooks(&hooks);
  }
  void TearDown() override { ClockSetWaitHooks(nullptr); }
};

TEST_F(ClockTest, WaitPumpsOnlyBeforeTheLastFourMilliseconds) {
  struct Case {
    int milliseconds;
    int pumps;  // each pass sleeps 1 ms, so the sleeping phase makes (ms - 4) passes
  };
  const Case cases[] = {{-5, 0}, {0, 0}, {1, 0}, {4, 0}, {5, 1}, {10, 6}, {16, 12}};
  for (uint64_t frequency : {uint64_t{10'000'000}, uint64_t{0}}) {
    for (const Case& c : cases) {
      FakeClock clock(frequency);
      PumpRecorder::pumps = 0;
      uint64_t before = GetPerformanceCount();
      EXPECT_EQ(0, WaitMilliSeconds(c.milliseconds));
      uint64_t waited = GetPerformanceCount() - before;
      EXPECT_EQ(c.pumps, PumpRecorder::pumps) << c.milliseconds << " ms, frequency " << frequency;
      // The spin makes up the rest: the whole time has passed on return.
      EXPECT_GE(waited, PerfCountFromMilliSeconds(c.milliseconds < 0 ? 0 : c.milliseconds));
    }
  }
}

TEST_F(ClockTest, LateWaitDoesNotPump) {
  FakeClock clock;
  // Every counter read jumps 20 ms: the first comparison already finds the target passed.
  clock.counterStepPerRead.store(PerfCountFromMilliSeconds(20));
  EXPECT_EQ(0, WaitMilliSeconds(10));
  EXPECT_EQ(0, PumpRecorder::pumps);
}

TEST_F(ClockTest, WaitReturnsAtOnceWhenThePumpReportsTheEnd) {
  FakeClock clock;
  PumpRecorder::endAtPump = 2;
  uint64_t before = GetPerformanceCount();
  EXPECT_EQ(0, WaitMilliSeconds(50));
  EXPECT_EQ(2, PumpRecorder::pumps);
  // One sleep of 1 ms happened, and no spin to the end of the 50 ms (the bound leaves room for a loaded machine).
  EXPECT_LT(GetPerformanceCount() - before, PerfCountFromMilliSeconds(40));
}

TEST_F(ClockTest, WaitWithoutHooksStillWaits) {
  ClockSetWaitHooks(nullptr);
  FakeClock clock;
  EXPECT_EQ(0, WaitMilliSeconds(12));
  EXPECT_EQ(8, clock.sleeps.load());
}

// A microsecond counter with a fine sleep, each sleep returning `late` microseconds after the time asked; every
// counter read takes a microsecond, so that a spin ends.
struct FineSleepClock {
  static inline std::atomic<uint64_t> now{0};
  static inline std::atomic<uint64_t> reads{0};
  static inline int64_t late = 0;
  static inline int fineSleeps = 0;
  static int Timer(uint32_t* ms) {
    *ms = static_cast<uint32_t>(now.load() / 1000);
    return 1;
  }
  static int Counter(uint64_t* counts) {
    ++reads;
    *counts = now.fetch_add(1) + 1;
    return 1;
  }
  static int Frequency(uint64_t* f) {
    *f = 1'000'000;
    return 1;
  }
  static void Sleep(int ms) { now.fetch_add(static_cast<uint64_t>(ms) * 1000 + static_cast<uint64_t>(late)); }
  static void SleepFine(int64_t us) {
    ++fineSleeps;
    now.fetch_add(static_cast<uint64_t>(us + late));
  }
  FineSleepClock() {
    now = 0, reads = 0, late = 0, fineSleeps = 0;
    ClockSetSource(&source);
  }
  ~FineSleepClock() { ClockSetSource(nullptr); }
  static inline const CLOCK_SOURCE source{Timer, Counter, Frequency, Sleep, SleepFine, nullptr, false};
};

// A clock whose fine sleeps end exactly (one that only counts, as the headless runs' frame clock) is slept to the
// end of a wait: only the reads around the sleeps remain, however wide the spin window is.
TEST_F(ClockTest, AClockOfExactSleepsIsSleptToTheEndOfAWaitWithoutSpinning) {
  FineSleepClock clock;
  static const CLOCK_SOURCE exact{FineSleepClock::Timer, FineSleepClock::Counter, FineSleepClock::Frequency,
                                  FineSleepClock::Sleep,  FineSleepClock::SleepFine, nullptr,
                                  true};
  ClockSetSource(&exact);
  ClockMeasureSleepError();
  ASSERT_GE(ClockSpinWindowMicroSeconds(), 100);
  FineSleepClock::reads = 0;
  const uint64_t before = GetPerformanceCount();
  EXPECT_EQ(0, WaitMilliSeconds(16));
  const uint64_t waited = GetPerformanceCount() - before;
  EXPECT_GE(waited, 16'000u);
  EXPECT_LE(waited, 16'000u + 50);
  EXPECT_LT(FineSleepClock::reads.load(), 50u) << "the spin window was spun";
}

TEST_F(ClockTest, TheSpinWindowIsTheMeasuredSleepErrorAndFollowsLaterSleeps) {
  FineSleepClock clock;
  EXPECT_EQ(ClockSpinWindowMicroSeconds(), 4000) << "unmeasured, the whole 4 ms are spun";
  FineSleepClock::late = 150;
  const int64_t error = ClockMeasureSleepError();
  EXPECT_GE(error, 150);
  EXPECT_LE(error, 160) << "the counter reads around each sleep take a microsecond each";
  EXPECT_EQ(ClockSpinWindowMicroSeconds(), error + 100);

  // A 16 ms wait pumps as before (12 passes of 1 ms), then sleeps to the window and spins only that.
  for (int64_t late : {int64_t{150}, int64_t{0}}) {
    FineSleepClock::late = late;
    PumpRecorder::pumps = 0;
    const uint64_t before = GetPerformanceCount();
    FineSleepClock::reads = 0;
    FineSleepClock::fineSleeps = 0;
    EXPECT_EQ(0, WaitMilliSeconds(16));
    const uint64_t waited = GetPerformanceCount() - before;
    // Each pass sleeps 1 ms and whatever the sleep overshoots: 12 passes, or 11 when they run late.
    EXPECT_EQ(PumpRecorder::pumps, late == 0 ? 12 : 11);
    EXPECT_GE(FineSleepClock::fineSleeps, 1);
    EXPECT_GE(waited, 16'000u);
    EXPECT_LE(waited, 16'000u + 400) << "a sleep never runs past the end: the window holds its lateness";
    EXPECT_LT(FineSleepClock::reads.load(), 400u) << "the spin covered the window, not the last 4 ms";
  }

  // A sleep far later than the window widens it at once, halfway; more of them all the way (never past 4 ms).
  // Sleeps on time narrow it slowly back.
  FineSleepClock::late = 3000;
  WaitMilliSeconds(16);
  const int64_t halfway = ClockSpinWindowMicroSeconds();
  EXPECT_GE(halfway, (error + 100 + 3000) / 2);
  EXPECT_LT(halfway, 3000) << "one late sleep does not buy spinning through the whole of it";
  for (int i = 0; i < 8; ++i) WaitMilliSeconds(16);
  const int64_t widened = ClockSpinWindowMicroSeconds();
  EXPECT_GE(widened, 3000);
  EXPECT_LE(widened, 4000);
  FineSleepClock::late = 0;
  WaitMilliSeconds(16);
  const int64_t narrowed = ClockSpinWindowMicroSeconds();
  EXPECT_LT(narrowed, widened);
  EXPECT_GT(narrowed, widened / 2) << "one good sleep does not undo the lesson";
  for (int i = 0; i < 400; ++i) WaitMilliSeconds(5);
  EXPECT_LT(ClockSpinWindowMicroSeconds(), widened / 4) << "many do";
  EXPECT_GE(ClockSpinWindowMicroSeconds(), error + 100) << "never below what the start-up measured";
}

TEST_F(ClockTest, TicksAndTheirFailureValues) {
  FakeClock clock;
  clock.SetMilliseconds(0xFFFFFFFFu);
  EXPECT_EQ(0x7FFFFFFF, GetMilliSecondTick());
  clock.SetMilliseconds(0x80000005u);
  EXPECT_EQ(5, GetMilliSecondTick());

  clock.counter.store(25'000'000);  // 2.5 s at 10 MHz
  clock.counterStepPerRead.store(0);
  EXPECT_EQ(2'500'000u, GetMicroSecondTick());
  EXPECT_EQ(25'000'000u, GetPerformanceCount());

  clock.multimediaMissing.store(true);
  EXPECT_EQ(-1, GetMilliSecondTick());
}

TEST_F(ClockTest, WithoutPerformanceCounterTheMultimediaTimerServes) {
  FakeClock clock(0);
  EXPECT_EQ(0, GetClockState().usePerformanceCounter);
  clock.SetMilliseconds(1234);
  EXPECT_EQ(1'234'000u, GetMicroSecondTick());
  EXPECT_EQ(1234u, GetPerformanceCount());
  // Conversions count 1,000 per second.
  EXPECT_EQ(77u, PerfCountFromMilliSeconds(77));
  EXPECT_EQ(77'000u, PerfCountToMicroSeconds(77));
  EXPECT_EQ(77'000'000u, PerfCountToNanoSeconds(77));

  clock.multimediaMissing.store(true);
  EXPECT_EQ(~uint64_t{0}, GetMicroSecondTick());
  EXPECT_EQ(0u, GetPerformanceCount());
}

TEST_F(ClockTest, ConversionsAreExact) {
  struct Case {
    uint64_t frequency;
    uint64_t counts;
    uint64_t micro;
    uint64_t nano;
  };
  const Case cases[] = {
      {10'000'000, 12'345'678, 1'234'567, 1'234'567'800},
      // Products beyond 64 bits, divisor that does not divide evenly: truncated toward zero.
      {2'999'999'999, 2'199'023'267'897, 733'007'756, 733'007'756'210},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.frequency);
    EXPECT_EQ(c.micro, PerfCountToMicroSeconds(c.counts));
    EXPECT_EQ(c.nano, PerfCountToNanoSeconds(c.counts));
  }
  FakeClock clock(2'999'999'999);
  EXPECT_EQ(3'298'534'882'249'488'372u, PerfCountFromMilliSeconds((uint64_t{1} << 40) + 7));
  // A result that does not fit 64 bits saturates instead of wrapping.
  EXPECT_EQ(~uint64_t{0}, PerfCountFromMilliSeconds(~uint64_t{0}));
}

TEST_F(ClockTest, ClockChoiceKeepsTheSourceThatChangesMoreOften) {
  struct Case {
    uint64_t counterStep;
    uint32_t multimediaStep;
    int usePerformanceCounter;
    const char* logged;
  };
  const Case cases[] = {
      // A tie keeps the counter. The counts, the choice and the closing blank share one line.
      {1, 1, 1, "：60  パフォーマンスカウンター：60 パフォーマンスカウンターを使用します タイマー精度 : 10000.000000 KHz  \r\n"},
      {0, 1, 0, "：60  パフォーマンスカウンター：0 Multi Media Timer を使用します Timer 精度 : 1.00 ms  \r\n"},
      {1, 0, 1, "パフォーマンスカウンターを使用します"},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    clock.counterStepPerRead.store(c.counterStep);
    clock.multimediaStepPerRead.store(c.multimediaStep);
    size_t logBefore = ReadLogText().size();
    ASSERT_EQ(0, ClockChooseSource());
    EXPECT_EQ(c.usePerformanceCounter, GetClockState().usePerformanceCounter);
    std::string log = ReadLogText().substr(logBefore);
    EXPECT_NE(std::string::npos, log.find("タイマーの精度を検査します\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    ClockEndPeriod();
  }
}

TEST_F(ClockTest, ClockChoiceWithoutMultimediaTimerKeepsTheCounter) {
  FakeClock clock;
  clock.counterStepPerRead.store(0);  // a counter that never moves would not end the loop either
  clock.multimediaMissing.store(true);
  ASSERT_EQ(0, ClockChooseSource());
  EXPECT_EQ(1, GetClockState().usePerformanceCounter);
  ClockEndPeriod();
}

TEST_F(ClockTest, ClockChoiceWithoutCounterSkipsTheTest) {
  FakeClock clock(0);
  size_t logBefore = ReadLogText().size();
  ASSERT_EQ(0, ClockChooseSource());
  EXPECT_EQ(0, GetClockState().usePerformanceCounter);
  EXPECT_EQ(std::string::npos, ReadLogText().substr(logBefore).find("タイマーの精度を検査します"));
  ClockEndPeriod();
}

TEST_F(ClockTest, WaitAnyKeyPressWantsARelease) {
  FakeClock clock;
  // Held for three tests, released for four, then pressed: the press ends the wait.
  PumpRecorder::inputSequence = {1, 1, 1, 0, 0, 0, 0, 4};
  EXPECT_EQ(4, WaitAnyKeyPress());
  EXPECT_EQ(8u, PumpRecorder::inputIndex);
}

TEST_F(ClockTest, WaitAnyKeyPressEndsWithThePump) {
  FakeClock clock;
  PumpRecorder::inputSequence = {0};
  PumpRecorder::endAtProcess = 5;
  EXPECT_EQ(0, WaitAnyKeyPress());
  EXPECT_EQ(5, PumpRecorder::processCalls);
}

}  // namespace
