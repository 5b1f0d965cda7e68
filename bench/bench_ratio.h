// Prints the speed of ours against a peer after the ordinary console report, so that each run states its own
// ratio. With repetitions the medians are compared, otherwise the single runs.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct RatioLine {
  const char* label;  // what the ratio compares, e.g. "tracked/glibc"
  const char* ours;   // benchmark names as registered
  const char* peer;
  double goal;        // printed beside the ratio; 0 for none
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a report written to a file reads plainly.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.aggregate_name == "median";
      if (!median && !r.aggregate_name.empty()) continue;
      const std::string name = r.run_name.function_name;
      // A median replaces a single run of the same name; a single run never replaces a median.
      if (!median && medians_.count(name) != 0) continue;
      if (median) medians_[name] = true;
      seconds_[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      counters_[name] = r.counters;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // A counter of the run (or median) that gave Seconds; negative when there is none.
  double Counter(const std::string& name, const std::string& counter) const {
    auto it = counters_.find(name);
    if (it == counters_.end()) return -1;
    auto c = it->second.find(counter);
    return c == it->second.end() ? -1 : static_cast<double>(c->second);
  }

  // Time per iteration in seconds, or 0 when the benchmark did not run.
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, bool> medians_;
  std::map<std::string, benchmark::UserCounters> counters_;
};

// Runs the benchmarks picked by the command line and prints one ratio line per pair that ran: the peer's time
// over ours, so that above 1 means ours is faster. `more` prints further lines from the runs' results.
inline int RunWithRatios(int argc, char** argv, const std::vector<RatioLine>& lines,
                         const std::function<void(const RatioReporter&)>& more = nullptr) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const RatioLine& line : lines) {
    const double ours = reporter.Seconds(line.ours);
    const double peer = reporter.Seconds(line.peer);
    if (ours <= 0 || peer <= 0) continue;
    std::printf("ratio: %s = %.2f\xC3\x97", line.label, peer / ours);
    // The goal as written (0.77 stays 0.77): rounded to one place, a ratio just above it would read as a miss.
    if (line.goal > 0) std::printf("  (goal \xE2\x89\xA5 %g\xC3\x97)", line.goal);
    std::printf("\n");
  }
  if (more) more(reporter);
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
