// libFuzzer target: arbitrary bytes through the 'kern' table reader (see kern_reader_input.h). Inputs worth
// keeping go to tests/fixtures/fuzz/kern/, which the normal test run replays.
#include "fuzz/kern_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseKernReader(data, size);
  return 0;
}
