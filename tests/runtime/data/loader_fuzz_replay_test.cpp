// Replays the saved fuzzing inputs of the game-data loaders in the normal test run: each goes through its reader
// without a crash or an end of the process, with the same outcome every time.
#include "fuzz/loader_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TEST(LoaderFuzzReplay, SavedInputsGoThroughTheirReaders) {
  for (const char* reader : fuzz::kLoaderReaders) {
    SCOPED_TRACE(reader);
    const fs::path folder = fs::path(ZARV_FIXTURES_DIR) / "fuzz" / reader;
    ASSERT_TRUE(fs::is_directory(folder));
    int replayed = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().filename().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      ::testing::internal::CaptureStderr();
      const int first = fuzz::ExerciseLoader(reader, bytes.data(), bytes.size());
      const int second = fuzz::ExerciseLoader(reader, bytes.data(), bytes.size());
      ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(first, second);
      ++replayed;
    }
    EXPECT_GE(replayed, 3);
  }
}
