// Replays the saved fuzzing inputs through the envelope reader in the normal test run: each must go through
// without a crash or an end of the process, and give the same outcome every time.
#include "fuzz/envelope_reader_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TEST(EnvelopeFuzzReplay, SavedInputsGoThroughTheReader) {
  fs::path folder = fs::path(ZARV_FIXTURES_DIR) / "fuzz" / "envelope";
  ASSERT_TRUE(fs::is_directory(folder));
  int replayed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::testing::internal::CaptureStderr();
    int first = fuzz::ExerciseEnvelopeReader(bytes.data(), bytes.size());
    int second = fuzz::ExerciseEnvelopeReader(bytes.data(), bytes.size());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, second);
    ++replayed;
  }
  EXPECT_GE(replayed, 9);
}
