// Replays the saved inputs of the database-reader fuzz target: none may crash, hang or end the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/database_reader_input.h"

namespace {

TEST(DatabaseFuzzReplay, SavedInputsRunCleanly) {
  const std::filesystem::path folder = std::filesystem::path(ZARV_FIXTURES_DIR) / "fuzz" / "database";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz::ExerciseDatabaseReaders(bytes.data(), bytes.size());
    ++inputs;
  }
  EXPECT_GE(inputs, 4);
  UserDatabase = VariableDatabase = SystemDatabase = Game_Database();
}

}  // namespace
