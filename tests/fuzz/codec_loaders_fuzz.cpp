// libFuzzer target: arbitrary bytes through the loaders over libjpeg, libpng, libtiff and the platform's imaging
// component (see codec_loaders_input.h). Inputs worth keeping go to tests/fixtures/fuzz/codec_loaders/, which
// the normal test run replays.
#include "fuzz/codec_loaders_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseCodecLoaders(data, size);
  return 0;
}
