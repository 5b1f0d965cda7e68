// Linked into every fuzz target: what the readers report about damaged input goes nowhere, so that a run or a
// replay leaves no "Log.txt" (the library log) and no "Game_ErrorLog.txt" (the game's error output) in the
// folder it runs in. Millions of damaged inputs would only fill them.
#include "library/core/log.h"
#include "runtime/services/error_output.h"

#include <cstdint>
#include <string>

// Weak: a target that does not link the library's log or the game's error output has no such log to keep shut.
int SetLogOutputEnabled(int flag) __attribute__((weak));
extern ErrorOutputHooks ErrorOutput __attribute__((weak));

namespace {

void DropReport(const std::string&, const std::string&, const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (&SetLogOutputEnabled != nullptr) SetLogOutputEnabled(0);
  if (&ErrorOutput != nullptr) ErrorOutput.report = DropReport;
  return 0;
}
