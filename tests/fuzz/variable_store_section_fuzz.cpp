// libFuzzer target: arbitrary bytes as the variable store's save section (see variable_store_section_input.h).
// Inputs worth keeping go to tests/fixtures/fuzz/variable_store/, which the normal test run replays.
#include "fuzz/variable_store_section_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseVariableStoreSection(data, size);
  return 0;
}
