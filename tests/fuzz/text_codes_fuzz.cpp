// libFuzzer target: arbitrary game texts through the text-code recogniser, the expansion and the marker
// conversions (see text_codes_input.h). Inputs worth keeping go to tests/fixtures/fuzz/text_codes/, which the
// normal test run replays.
#include "fuzz/text_codes_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fuzz::ExerciseTextCodes(data, size);
  return 0;
}
