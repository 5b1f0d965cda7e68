// Replays the saved fuzzing inputs of the codec loaders in the normal test run: each must go through without a
// crash and give the same outcome every time.
#include "fuzz/codec_loaders_input.h"
#include "runtime/data/fuzz_replay_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(CodecLoadersFuzzReplay, SavedInputsGoThroughTheLoaders) {
  const std::filesystem::path folder = fuzz_replay::SavedInputFolder("codec_loaders");
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  int acceptedAny = 0;
  const int replayed = fuzz_replay::ReplaySavedInputs(folder, [&](const std::vector<uint8_t>& bytes) {
    const int first = fuzz::ExerciseCodecLoaders(bytes.data(), bytes.size());
    EXPECT_EQ(fuzz::ExerciseCodecLoaders(bytes.data(), bytes.size()), first);
    acceptedAny |= first;
  });
  EXPECT_GE(replayed, 8);
  // The seeds reach every loader.
  EXPECT_EQ(acceptedAny & 0xf, 0xf);
  ReleaseWicFactory();
}
