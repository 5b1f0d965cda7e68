// libFuzzer target: arbitrary bytes as a text sprite's source text, through the layout pass and then the draw pass
// (everything revealed, instant and rotated), on the recording host: markers cut short, stray marker heads and
// broken characters must never read past the text. Inputs worth keeping go to tests/fixtures/fuzz/text_sprite/,
// which the normal test run replays.
#include "fuzz/text_sprite_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExerciseTextSprite(data, size);
  return 0;
}
