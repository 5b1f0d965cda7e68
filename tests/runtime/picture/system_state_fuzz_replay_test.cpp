// Every saved input of the system-state reader's fuzz target, run through the normal test run.
#include "fuzz/system_state_input.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/fuzz_replay_support.h"

namespace {

TEST(SystemStateFuzzReplay, SavedInputsReadOrFailCleanly) {
  const int language = MessageLanguage;  // a save may set it
  const int replayed = fuzz_replay::ReplaySavedInputs(fuzz_replay::SavedInputFolder("system_state"),
                                                      [](const std::vector<uint8_t>& bytes) {
                                                        fuzz::ExerciseSystemStateReader(bytes.data(), bytes.size());
                                                      });
  EXPECT_GT(replayed, 0);
  MessageLanguage = language;
}

}  // namespace
