// A clock driven by hand for the tests of the clocks, waits and the loading pool, and a reader of the log.
#pragma once

#include "library/core/clock.h"

#include <atomic>
#include <cstdint>
#include <string>

// Installs itself as the clock source for its lifetime. The multimedia timer and the performance counter move
// together: sleeping advances both; every counter read also advances the counter by counterStepPerRead, so that
// a spin ends.
class FakeClock {
 public:
  explicit FakeClock(uint64_t frequency = 10'000'000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void SetMilliseconds(uint32_t ms) { milliseconds.store(ms); }
  void Advance(uint32_t ms);

  std::atomic<uint32_t> milliseconds{0};
  std::atomic<uint64_t> counter{0};
  std::atomic<uint64_t> frequency;
  std::atomic<uint64_t> counterStepPerRead{1};
  std::atomic<uint32_t> multimediaStepPerRead{0};
  // Every this many reads the multimedia timer also moves by 1 ms, so that a spin on it ends (0: never).
  std::atomic<uint32_t> multimediaReadsPerMillisecond{1000};
  std::atomic<uint32_t> multimediaReads{0};
  std::atomic<bool> multimediaMissing{false};
  std::atomic<bool> counterMissing{false};
  std::atomic<int> sleeps{0};

 private:
  CLOCK_SOURCE source_;
};

// The log file's bytes so far (UTF-8).
std::string ReadLogText();
