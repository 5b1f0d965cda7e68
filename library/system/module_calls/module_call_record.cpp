/*
 * Keeps one record of an ordered log of call names and a map from name to injected result, behind
 * a single mutex. RecordModuleCall appends the name and then looks it up, so every call is logged
 * even when a result was injected for it. The function-local static builds the record on first
 * use. Injections and the log are cleared separately.
 */
#include "library/system/module_calls/module_call_record.h"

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

int RecordModuleCall(const char* name, int defaultResult) {
  Record& r = Get();
  std::lock_guard<std::mutex> g(r.lock);
  r.log.emplace_back(name);
  auto it = r.injected.find(name);
  return it == r.injected.end() ? defaultResult : it->second;
}

void InjectModuleCallResult(const char* name, int result) {
  std::lock_guard<std::mutex> g(Get().lock);
  Get().injected[name] = result;
}

void ClearModuleCallInjections() {
  std::lock_guard<std::mutex> g(Get().lock);
  Get().injected.clear();
}

std::vector<std::string> ModuleCallLog() {
  std::lock_guard<std::mutex> g(Get().lock);
  return Get().log;
}

void ClearModuleCallLog() {
  std::lock_guard<std::mutex> g(Get().lock);
  Get().log.clear();
}
