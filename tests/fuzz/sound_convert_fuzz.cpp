// libFuzzer target: arbitrary bytes through the sound converter (see sound_convert_input.h). Inputs worth keeping
// go to tests/fixtures/fuzz/sound_convert/, which the normal test run replays.
#include "fuzz/sound_convert_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseSoundConverter(data, size);
  return 0;
}
