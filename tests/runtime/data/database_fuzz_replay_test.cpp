// Replays the saved inputs of the database-reader fuzz target: none may crash, hang or end the process.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/database_reader_input.h"
#include "fuzz_replay_support.h"

namespace {

TEST(DatabaseFuzzReplay, SavedInputsRunCleanly) {
  const std::filesystem::path folder = fuzz_replay::SavedInputFolder("database");
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  const int inputs = fuzz_replay::ReplaySavedInputs(folder, [](const std::vector<uint8_t>& bytes) {
    fuzz::ExerciseDatabaseReaders(bytes.data(), bytes.size());
  });
  EXPECT_GE(inputs, 4);
  UserDatabase = VariableDatabase = SystemDatabase = Game_Database();
}

}  // namespace
