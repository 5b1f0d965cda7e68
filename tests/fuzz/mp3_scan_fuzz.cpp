// libFuzzer target: arbitrary bytes through the Audio Compression Manager stages (the compressed-WAVE open and
// the MP3 scan with its open), then whole and stepped decodes. Inputs worth keeping go to
// tests/fixtures/fuzz/mp3_scan/, which the normal test run replays.
#include "fuzz/platform_sound_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseSoundConverter(data, size, fuzz::kMp3ScanSkipFlags);
  return 0;
}
