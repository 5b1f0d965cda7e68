// libFuzzer target: arbitrary bytes through one game-data reader (see loader_input.h). Inputs worth keeping go
// to tests/fixtures/fuzz/common_event/, which the normal test run replays.
#include "fuzz/loader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseLoader("common_event", data, size);
  return 0;
}
