// Replays the saved fuzzing inputs of the text sprite in the normal test run: each goes through both passes without
// a crash or a read past its text (under the sanitizers).
#include "fuzz/text_sprite_input.h"
#include "runtime/data/fuzz_replay_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(TextSpriteFuzzReplay, SavedInputsGoThroughBothPasses) {
  const std::filesystem::path folder = fuzz_replay::SavedInputFolder("text_sprite");
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  const int replayed = fuzz_replay::ReplaySavedInputs(
      folder, [](const std::vector<uint8_t>& bytes) { fuzz::ExerciseTextSprite(bytes.data(), bytes.size()); });
  EXPECT_GE(replayed, 8);
}
