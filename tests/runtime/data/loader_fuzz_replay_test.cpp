// Replays the saved fuzzing inputs of the game-data loaders in the normal test run: each goes through its reader
// without a crash or an end of the process, with the same outcome every time.
#include "fuzz/loader_input.h"
#include "fuzz_replay_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(LoaderFuzzReplay, SavedInputsGoThroughTheirReaders) {
  for (const char* reader : fuzz::kLoaderReaders) {
    SCOPED_TRACE(reader);
    const fs::path folder = fuzz_replay::SavedInputFolder(reader);
    ASSERT_TRUE(fs::is_directory(folder));
    const int replayed = fuzz_replay::ReplaySavedInputs(folder, [reader](const std::vector<uint8_t>& bytes) {
      ::testing::internal::CaptureStderr();
      const int first = fuzz::ExerciseLoader(reader, bytes.data(), bytes.size());
      const int second = fuzz::ExerciseLoader(reader, bytes.data(), bytes.size());
      ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(first, second);
    });
    EXPECT_GE(replayed, 3);
  }
}
