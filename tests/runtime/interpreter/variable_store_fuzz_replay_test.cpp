// Replays the saved fuzzing inputs of the variable store's save section in the normal test run.
#include "fuzz/variable_store_section_input.h"
#include "runtime/data/fuzz_replay_support.h"

#include <gtest/gtest.h>

TEST(VariableStoreFuzzReplay, SavedInputsReadOrAreRefused) {
  const auto folder = fuzz_replay::SavedInputFolder("variable_store");
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  int accepted = 0;
  const int replayed = fuzz_replay::ReplaySavedInputs(folder, [&](const std::vector<uint8_t>& bytes) {
    accepted += fuzz::ExerciseVariableStoreSection(bytes.data(), bytes.size());
  });
  EXPECT_GE(replayed, 10);
  EXPECT_GE(accepted, 5);  // the well-formed ones
  EXPECT_LT(accepted, replayed);
}
