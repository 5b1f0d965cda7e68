// libFuzzer target: arbitrary bytes through the Media Foundation stage (the source reader on FFmpeg over the
// byte stream and its worker), then whole and stepped decodes. Inputs worth keeping go to
// tests/fixtures/fuzz/mf_open/, which the normal test run replays.
#include "fuzz/platform_sound_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseSoundConverter(data, size, fuzz::kMfOpenSkipFlags);
  return 0;
}
