// The saved inputs of the map-state fuzz target, replayed by the normal test run.
#include <gtest/gtest.h>

#include "fuzz/map_state_input.h"
#include "runtime/data/fuzz_replay_support.h"

TEST(MapStateFuzzReplay, EverySavedInputReadsOrIsRefused) {
  const int replayed = fuzz_replay::ReplaySavedInputs(fuzz_replay::SavedInputFolder("map_state"),
                                                      [](const std::vector<uint8_t>& bytes) {
                                                        fuzz::ExerciseMapState(bytes.data(), bytes.size());
                                                      });
  EXPECT_GT(replayed, 5);
}
