// libFuzzer target: arbitrary bytes through the DDS reader (see dds_reader_input.h). Inputs worth keeping go to
// tests/fixtures/fuzz/dds/, which the normal test run replays.
#include "fuzz/dds_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseDdsReader(data, size);
  return 0;
}
