// libFuzzer target: arbitrary bytes as a save file through the save manager's loader (see save_loader_input.h).
// Inputs worth keeping go to tests/fixtures/fuzz/save_loader/, which the normal test run replays.
#include "fuzz/save_loader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseSaveLoader(data, size);
  return 0;
}
