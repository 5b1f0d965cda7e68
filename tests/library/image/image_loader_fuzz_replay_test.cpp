// Replays the saved fuzzing inputs of the image loading frame in the normal test run: each must go through
// without a crash, and give the same outcome every time.
#include "fuzz/image_loader_input.h"
#include "runtime/data/fuzz_replay_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ImageLoaderFuzzReplay, SavedInputsGoThroughTheLoaders) {
  const std::filesystem::path folder = fuzz_replay::SavedInputFolder("image_loader");
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  const int replayed = fuzz_replay::ReplaySavedInputs(folder, [](const std::vector<uint8_t>& bytes) {
    const int first = fuzz::ExerciseImageLoaders(bytes.data(), bytes.size());
    EXPECT_EQ(fuzz::ExerciseImageLoaders(bytes.data(), bytes.size()), first);
  });
  EXPECT_GE(replayed, 12);
}
