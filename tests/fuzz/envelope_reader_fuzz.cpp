// libFuzzer target: arbitrary bytes through the envelope reader (see envelope_reader_input.h). Inputs worth
// keeping go to tests/fixtures/fuzz/envelope/, which the normal test run replays.
#include "fuzz/envelope_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseEnvelopeReader(data, size);
  return 0;
}
