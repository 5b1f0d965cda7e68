// Bookkeeping shared by the stand-ins of modules that are not built yet (graphics, images, sound, movies,
// models, input, key input, the archive layer, the on-screen log). Each stand-in records its call by name and
// returns the result set for that name (success unless a test injected a failure), so that start-up and
// shutdown can be driven and watched before those modules exist. Each module's own code replaces its stand-in
// file; this record goes with the last of them.
#pragma once

#include <string>
#include <vector>

// Records a call and returns the injected result for that name, else defaultResult.
int StandInCall(const char* name, int defaultResult = 0);
// Makes every later call of that name return result (until cleared).
void StandInInjectResult(const char* name, int result);
void StandInClearInjections();
// The names of the calls since the last clear, in order.
std::vector<std::string> StandInCallLog();
void StandInClearCallLog();
