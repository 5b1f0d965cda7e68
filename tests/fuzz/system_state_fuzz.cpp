// libFuzzer target: arbitrary bytes through the system state's save-record reader (see system_state_input.h).
// Inputs worth keeping go to tests/fixtures/fuzz/system_state/, which the normal test run replays.
#include "fuzz/system_state_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseSystemStateReader(data, size);
  return 0;
}
