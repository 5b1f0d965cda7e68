// libFuzzer target: arbitrary bytes through the database readers (see database_reader_input.h). Inputs worth
// keeping go to tests/fixtures/fuzz/database/, which the normal test run replays.
#include "fuzz/database_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseDatabaseReaders(data, size);
  return 0;
}
