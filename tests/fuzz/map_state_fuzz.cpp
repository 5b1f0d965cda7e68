// libFuzzer target: arbitrary bytes through the save readers of the map state and of characters (see
// map_state_input.h). Inputs worth keeping go to tests/fixtures/fuzz/map_state/, which the normal test run
// replays.
#include "fuzz/map_state_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseMapState(data, size);
  return 0;
}
