/*
 * Replays the saved text_codes fuzz inputs, running the exerciser twice on each and expecting
 * equal results; at least one input must be replayed.
 */
#include <gtest/gtest.h>

#include "fuzz/text_codes_input.h"
#include "runtime/data/fuzz_replay_support.h"

TEST(TextCodesFuzzReplay, SavedInputsRunCleanly) {
  const int replayed = fuzz_replay::ReplaySavedInputs(
      fuzz_replay::SavedInputFolder("text_codes"), [](const std::vector<uint8_t>& bytes) {
        EXPECT_EQ(fuzz::ExerciseTextCodes(bytes.data(), bytes.size()),
                  fuzz::ExerciseTextCodes(bytes.data(), bytes.size()));
      });
  EXPECT_GT(replayed, 0);
}
