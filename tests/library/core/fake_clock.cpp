/*
 * Clock-source callbacks read and move the one FakeClock held in Current, so only one FakeClock
 * may live at a time and the callbacks need it alive. The constructor hands them to
 * ClockSetSource, and Sleep advances the timer and the counter together through Advance.
 */
#include "fake_clock.h"

#include "library/core/log.h"

#include <fstream>
#include <sstream>

namespace {

FakeClock* Current = nullptr;

int ReadMultimedia(uint32_t* ms) {
  if (Current->multimediaMissing.load()) return 0;
  uint32_t every = Current->multimediaReadsPerMillisecond.load();
  // With every at 1000 the thousandth read adds a millisecond; the value returned is the one from
  // before this read's step.
  if (every != 0 && (Current->multimediaReads.fetch_add(1) + 1) % every == 0) Current->milliseconds.fetch_add(1);
  *ms = Current->milliseconds.fetch_add(Current->multimediaStepPerRead.load());
  return 1;
}

int ReadCounter(uint64_t* counts) {
  if (Current->counterMissing.load()) return 0;
  *counts = Current->counter.fetch_add(Current->counterStepPerRead.load());
  return 1;
}

int ReadFrequency(uint64_t* frequency) {
  if (Current->counterMissing.load()) return 0;
  *frequency = Current->frequency.load();
  return *frequency != 0;
}

void Sleep(int ms) {
  Current->sleeps.fetch_add(1);
  Current->Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
}

}  // namespace

FakeClock::FakeClock(uint64_t frequencyValue) : frequency(frequencyValue) {
  source_ = CLOCK_SOURCE{ReadMultimedia, ReadCounter, ReadFrequency, Sleep, nullptr, nullptr, false};
  Current = this;
  ClockSetSource(&source_);
}

FakeClock::~FakeClock() {
  ClockSetSource(nullptr);
  Current = nullptr;
}

void FakeClock::Advance(uint32_t ms) {
  milliseconds.fetch_add(ms);
  uint64_t f = frequency.load();
  // At 10 MHz one millisecond adds 10,000 counts; a zero frequency counts 1 per millisecond.
  counter.fetch_add((f != 0 ? f : 1000) * ms / 1000);
}

std::string ReadLogText() {
  const char* path = LogGetFilePathUtf8();
  if (!path || !*path) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
