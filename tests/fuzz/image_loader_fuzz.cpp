// libFuzzer target: arbitrary bytes through the image loading frame and each of its loaders (see
// image_loader_input.h). Inputs worth keeping go to tests/fixtures/fuzz/image_loader/, which the normal test
// run replays.
#include "fuzz/image_loader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseImageLoaders(data, size);
  return 0;
}
