// The generated test game (tests/fixtures/testgame/game.json, built into <build>/testgame by zarv-data make-game
// and zarv-archive): it loads loose with the expected listing, and from its archives with the same listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "library/file/archive_cache.h"
#include "library/file/file_system.h"
#include "runtime/data/database_model.h"
#include "runtime/services/game_exit.h"
#include "tools/zarv-data/kit/game_dump.h"
#include "tools/zarv-data/kit/zarv_data_command.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTestGame = fs::path(ZARV_BINARY_DIR) / "testgame";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The listing of the game in `folder`, read through the runtime's loaders with `folder` as the current folder.
std::string DumpGameIn(const fs::path& folder, bool& ok) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  ::testing::internal::CaptureStderr();
  std::string listing = DumpGameInCurrentFolder(ok);
  ::testing::internal::GetCapturedStderr();
  fs::current_path(previous);
  UserDatabase = Game_Database();
  VariableDatabase = Game_Database();
  SystemDatabase = Game_Database();
  return listing;
}

TEST(TestGame, LooseGameLoadsWithTheExpectedListing) {
  ASSERT_TRUE(fs::exists(kTestGame / "loose" / "Data" / "BasicData" / "Game.dat"));
  const auto entries = [] {
    std::set<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(kTestGame / "loose")) found.insert(entry.path());
    return found;
  };
  const std::set<fs::path> before = entries();
  bool ok = false;
  const std::string listing = DumpGameIn(kTestGame / "loose", ok);
  EXPECT_TRUE(ok) << listing;
  EXPECT_EQ(listing, ReadText(fs::path(ZARV_FIXTURES_DIR) / "testgame" / "expected_dump.txt"));
  EXPECT_EQ(entries(), before);  // no log or other file left in the game
}

TEST(TestGame, DumpCommandSucceedsOnTheLooseGameAndFailsOnAnEmptyFolder) {
  ::testing::internal::CaptureStdout();
  const int loose = ZarvDataCommand({"dump", (kTestGame / "loose").string()});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(loose, 0);
  EXPECT_NE(printed.find("map \"はじまりの村\": tile set 0, 20 x 15, 8 events"), std::string::npos);

  const fs::path empty = fs::temp_directory_path() / ("zarv_empty_game_" + std::to_string(::getpid()));
  fs::create_directories(empty);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int missing = ZarvDataCommand({"dump", empty.string()});
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  fs::remove_all(empty);
  EXPECT_EQ(missing, 1);
  UserDatabase = Game_Database();
  VariableDatabase = Game_Database();
  SystemDatabase = Game_Database();
}

TEST(TestGame, ArchivesOfTheGameAreBuilt) {
  EXPECT_GT(fs::file_size(kTestGame / "whole" / "Data.zarv"), 64u);
  EXPECT_GT(fs::file_size(kTestGame / "parts" / "Data" / "BasicData.zarv"), 64u);
  EXPECT_GT(fs::file_size(kTestGame / "parts" / "Data" / "MapData.zarv"), 64u);
}

// The archive-aware file layer serves the runtime's whole-file reads from Data.zarv standing in for Data/, and
// from BasicData.zarv and MapData.zarv standing in for those folders inside Data/.
TEST(TestGame, GameInArchivesLoadsWithTheSameListingAsLoose) {
  bool looseOk = false;
  const std::string loose = DumpGameIn(kTestGame / "loose", looseOk);
  ASSERT_TRUE(looseOk);
  InitializeArchive();
  SetArchiveExtension("zarv");
  SetArchiveKeyString(nullptr);
  SetArchivePriority(0);
  SetUseArchive(1);
  for (const char* layout : {"whole", "parts"}) {
    SCOPED_TRACE(layout);
    ASSERT_FALSE(fs::exists(kTestGame / layout / "Data" / "BasicData"));  // only the archives are there
    bool ok = false;
    EXPECT_EQ(DumpGameIn(kTestGame / layout, ok), loose);
    EXPECT_TRUE(ok);
  }
  SetUseArchive(0);
  TerminateArchive();
}

}  // namespace
