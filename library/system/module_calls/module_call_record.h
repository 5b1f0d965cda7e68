// A record of the module calls that library start-up and shutdown make into modules that keep no state of their
// own yet (the on-screen log). Each such call records its name and returns the result set for that name (success
// unless a test injected a failure), so that tests can drive and watch the order of start-up and shutdown.
#pragma once

#include <string>
#include <vector>

// Records a call and returns the injected result for that name, else defaultResult.
int RecordModuleCall(const char* name, int defaultResult = 0);
// Makes every later call of that name return result (until cleared).
void InjectModuleCallResult(const char* name, int result);
void ClearModuleCallInjections();
// The names of the calls since the last clear, in order.
std::vector<std::string> ModuleCallLog();
void ClearModuleCallLog();
