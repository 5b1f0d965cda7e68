// The data and tool tests read the loaders' error messages from the standard error stream, and no error log may be
// left in the folder the tests run in.
#include "runtime/services/error_output.h"

#include <cstdio>

namespace {

const bool kErrorsToStderr = [] {
  ErrorOutput.report = [](const std::string& line1, const std::string& line2, const std::string& line3) {
    std::fprintf(stderr, "%s\n%s\n%s\n----\n", line1.c_str(), line2.c_str(), line3.c_str());
    std::fflush(stderr);
  };
  return true;
}();

}  // namespace
