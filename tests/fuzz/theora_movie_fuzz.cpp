// libFuzzer target: the Theora movie decoder's open (headers, the whole-stream index), its decoding thread and
// the frame conversion over arbitrary bytes.
#include "fuzz/theora_movie_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseTheoraMovie(data, size);
  return 0;
}
