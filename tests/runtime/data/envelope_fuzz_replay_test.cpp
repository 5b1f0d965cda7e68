// Replays the saved fuzzing inputs through the envelope reader in the normal test run: each must go through
// without a crash or an end of the process, and give the same outcome every time.
#include "fuzz/envelope_reader_input.h"
#include "fuzz_replay_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(EnvelopeFuzzReplay, SavedInputsGoThroughTheReader) {
  fs::path folder = fuzz_replay::SavedInputFolder("envelope");
  ASSERT_TRUE(fs::is_directory(folder));
  const int replayed = fuzz_replay::ReplaySavedInputs(folder, [](const std::vector<uint8_t>& bytes) {
    ::testing::internal::CaptureStderr();
    int first = fuzz::ExerciseEnvelopeReader(bytes.data(), bytes.size());
    int second = fuzz::ExerciseEnvelopeReader(bytes.data(), bytes.size());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, second);
  });
  EXPECT_GE(replayed, 9);
}
