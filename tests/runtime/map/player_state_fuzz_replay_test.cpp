// The saved inputs of the player-section fuzz target, replayed by the normal test run.
#include <gtest/gtest.h>

#include "fuzz/player_state_input.h"
#include "runtime/data/fuzz_replay_support.h"

TEST(PlayerStateFuzzReplay, EverySavedInputReadsOrIsRefused) {
  const int replayed = fuzz_replay::ReplaySavedInputs(fuzz_replay::SavedInputFolder("player_state"),
                                                      [](const std::vector<uint8_t>& bytes) {
                                                        fuzz::ExercisePlayerState(bytes.data(), bytes.size());
                                                      });
  EXPECT_GE(replayed, 4);
}
