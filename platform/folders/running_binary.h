// Where the binary that runs now lies ("/proc/self/exe"), wherever it was built: what the program's own file name
// (GetModuleFileNameA, which counts it as lying in the game folder) stands for when it is started.
#pragma once

#include <string>

// The full path; empty when it cannot be read.
std::string RunningBinaryPath();
