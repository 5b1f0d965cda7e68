// Replays the saved fuzzing inputs through the picture table's save reader in the normal test run: each must go
// through without a crash and give the same outcome every time.
#include "fuzz/picture_table_input.h"
#include "runtime/data/fuzz_replay_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(PictureTableFuzzReplay, SavedInputsGoThroughTheReader) {
  const std::filesystem::path folder = fuzz_replay::SavedInputFolder("picture_table");
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  const int replayed = fuzz_replay::ReplaySavedInputs(folder, [](const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(fuzz::ExercisePictureTableReader(bytes.data(), bytes.size()),
              fuzz::ExercisePictureTableReader(bytes.data(), bytes.size()));
  });
  EXPECT_GE(replayed, 8);
}
