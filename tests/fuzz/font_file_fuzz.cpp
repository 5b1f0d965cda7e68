// libFuzzer target: arbitrary bytes as an FNTF font-file image (see font_file_input.h). Inputs worth keeping go
// to tests/fixtures/fuzz/font_file/, which the normal test run replays.
#include "fuzz/font_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseFontFile(data, size);
  return 0;
}
