// libFuzzer target: arbitrary bytes through the picture table's save reader (see picture_table_input.h). Inputs
// worth keeping go to tests/fixtures/fuzz/picture_table/, which the normal test run replays.
#include "fuzz/picture_table_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExercisePictureTableReader(data, size);
  return 0;
}
