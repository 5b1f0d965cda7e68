// libFuzzer entry: an archive image from memory, every file read. Built with -DZARV_FUZZ=ON under clang.
#include "fuzz/archive_fuzz_body.h"
#include "library/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    // Damaged inputs log a line each; the fuzzer runs far too many for a log file to be useful.
    SetLogOutputEnabled(0);
    return true;
  }();
  (void)quiet;
  if (!archive_fuzz::RunOne(data, size)) __builtin_trap();
  return 0;
}
