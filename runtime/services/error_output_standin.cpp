// Stand-in until the shell's error output (error log file, on-screen text, debug window) is built: the three
// lines and a separator go to the standard error stream.
#include "runtime/services/error_output.h"

#include <cstdio>

void ShowErrorMessage(std::string line1, std::string line2, std::string line3) {
  std::fprintf(stderr, "%s\n%s\n%s\n----\n", line1.c_str(), line2.c_str(), line3.c_str());
  std::fflush(stderr);
}
