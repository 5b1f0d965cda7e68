// libFuzzer target: arbitrary bytes through the player's save section (see player_state_input.h). Inputs worth
// keeping go to tests/fixtures/fuzz/player_state/, which the normal test run replays.
#include "fuzz/player_state_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExercisePlayerState(data, size);
  return 0;
}
