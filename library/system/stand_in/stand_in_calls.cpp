/*
 * Keeps one record of an ordered log of call names and a map from name to injected result, behind
 * a single mutex. StandInCall logs the name before the lookup, so every call appears in the log.
 * The record is built on first use by the function-local static. An injection lasts until
 * StandInClearInjections, whatever the log does.
 */
#include "library/system/stand_in/stand_in_calls.h"

#include <map>
#include <mutex>

namespace {

struct Record {
  std::mutex lock;
  std::map<std::string, int> injected;
  std::vector<std::string> log;
};

Record& Get() {
  static Record r;
  return r;
}

}  // namespace

int StandInCall(const char* name, int defaultResult) {
  Record& r = Get();
  std::lock_guard<std::mutex> g(r.lock);
  r.log.emplace_back(name);
  auto it = r.injected.find(name);
  return it == r.injected.end() ? defaultResult : it->second;
}

void StandInInjectResult(const char* name, int result) {
  std::lock_guard<std::mutex> g(Get().lock);
  Get().injected[name] = result;
}

void StandInClearInjections() {
  std::lock_guard<std::mutex> g(Get().lock);
  Get().injected.clear();
}

std::vector<std::string> StandInCallLog() {
  std::lock_guard<std::mutex> g(Get().lock);
  return Get().log;
}

void StandInClearCallLog() {
  std::lock_guard<std::mutex> g(Get().lock);
  Get().log.clear();
}
