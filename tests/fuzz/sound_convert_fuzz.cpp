// libFuzzer target: arbitrary bytes through the sound converter (see sound_convert_input.h). Inputs worth keeping
// go to tests/fixtures/fuzz/sound_convert/, which the normal test run replays.
#include "fuzz/sound_convert_input.h"

// Debian's vorbisfile 1.3.7 loses a few bytes (a serial-number list) when an open of a damaged chained file
// fails inside the library itself, after it has cleared its own record; there is nothing left for the caller
// to free. Leaks from our code are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseSoundConverter(data, size);
  return 0;
}
