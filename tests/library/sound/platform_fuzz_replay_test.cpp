// The saved inputs of the platform-stage fuzz targets (the MP3 scan with the Audio Compression Manager open, and
// the Media Foundation open) run cleanly through the normal test run, and twice alike.
#include "fuzz/platform_sound_input.h"
#include "runtime/data/fuzz_replay_support.h"

#include <gtest/gtest.h>

namespace {

struct ReplayCase {
  const char* folder;
  int skipFlags;
};

TEST(PlatformSoundFuzz, SavedInputsReplay) {
  const ReplayCase cases[] = {{"mp3_scan", fuzz::kMp3ScanSkipFlags}, {"mf_open", fuzz::kMfOpenSkipFlags}};
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.folder);
    int opened = 0;
    const int replayed = fuzz_replay::ReplaySavedInputs(fuzz_replay::SavedInputFolder(c.folder), [&](const std::vector<uint8_t>& b) {
      const fuzz::SoundOutcome first = fuzz::ExerciseSoundConverter(b.data(), b.size(), c.skipFlags);
      const fuzz::SoundOutcome second = fuzz::ExerciseSoundConverter(b.data(), b.size(), c.skipFlags);
      EXPECT_EQ(first.opened, second.opened);
      EXPECT_EQ(first.wholeBytes, second.wholeBytes);
      EXPECT_EQ(first.steppedBytes, second.steppedBytes);
      if (first.opened == 0) ++opened;
    });
    EXPECT_GT(replayed, 0);
    // The seeds are mostly well-formed: most open.
    EXPECT_GE(opened * 2, replayed);
  }
}

}  // namespace
