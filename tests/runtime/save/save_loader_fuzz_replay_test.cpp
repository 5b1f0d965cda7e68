// Every saved input of the save loader's fuzz target, run through the normal test run. With
// ZARV_WRITE_SAVE_FUZZ_SEEDS=<folder> the test first writes its starting inputs there: the plain body of a
// played game's save, the same save as its whole file, damaged forms of both, and kit-made saves of older formats
// and in code page 932.
#include "fuzz/save_loader_input.h"
#include "runtime/data/fuzz_replay_support.h"
#include "save_test_world.h"
#include "tools/zarv-data/kit/save_body_writer.h"

namespace save_test {
namespace {

class SaveLoaderSeeds : public SaveWorld {};

TEST_F(SaveLoaderSeeds, WriteStartingInputsWhenAsked) {
  const char* target = std::getenv("ZARV_WRITE_SAVE_FUZZ_SEEDS");
  if (!target) GTEST_SKIP() << "only when asked for";
  GameBasicInfo.settingTexts[BasicInfoTexts::GameTitle] = fuzz::kSaveFuzzTitle;
  PlaySomeGame();
  ASSERT_TRUE(SaveGame(1, true, kDefaultSavePrefix));
  const std::vector<uint8_t> file = FileBytes("Save/SaveData01.sav");
  const std::vector<uint8_t> body = InspectEnvelope(SaveFileEnvelope, file).plainBody;
  auto put = [&](const std::string& name, uint8_t form, std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), form);
    std::ofstream out(std::filesystem::path(target) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  put("plain_body", 0, body);
  put("plain_body_applied", 2, body);
  put("whole_file", 1, file);
  std::vector<uint8_t> cut(body.begin(), body.begin() + static_cast<long>(body.size() / 3));
  put("cut_body_applied", 2, cut);
  std::vector<uint8_t> flipped = file;
  flipped[flipped.size() / 2] ^= 0x40;
  put("flipped_byte_applied", 3, flipped);
  Game_SaveState state;
  state.CopyRunningGame();
  put("version_110_body", 0, MakeSaveBody(state, fuzz::kSaveFuzzTitle, 110));
  put("version_124_body_applied", 2, MakeSaveBody(state, fuzz::kSaveFuzzTitle, 124));
  put("code_page_file", 1, MakeSaveFile(state, fuzz::kSaveFuzzTitle, kNewestSaveVersion, false));
}

TEST(SaveLoaderFuzzReplay, SavedInputsLoadOrFailCleanly) {
  const std::filesystem::path here = std::filesystem::current_path();
  const int replayed = fuzz_replay::ReplaySavedInputs(fuzz_replay::SavedInputFolder("save_loader"),
                                                      [](const std::vector<uint8_t>& bytes) {
                                                        fuzz::ExerciseSaveLoader(bytes.data(), bytes.size());
                                                      });
  EXPECT_GT(replayed, 0);
  std::filesystem::current_path(here);
}

}  // namespace
}  // namespace save_test
