// The game-folder path test, folder creation for relative paths, and the program's folder.
#include "runtime/services/path_helpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

// Empty and plain relative paths pass; any ':' or '%', a rooted path, and any "." or ".."
// component are refused, and so is "a..b", while "..x" passes.
TEST(IsPathInsideGameFolder, AcceptsPathsBelowTheGameFolderOnly) {
  struct Case {
    const char* path;
    bool accepted;
  } const cases[] = {
      {"", true},
      {"Save/SaveData", true},
      {"Save\\SaveData01.sav", true},
      {"CSV/データ.csv", true},
      {"..x", true},
      {"a.b/c.txt", true},
      {"Save/.hidden", true},
      // absolute paths and drives
      {"/etc/passwd", false},
      {"\\x", false},
      {"//x", false},
      {"\\\\server\\share", false},
      {"C:/x", false},
      {"C:x", false},
      {"a:b", false},
      // climbing out
      {"..", false},
      {"../x", false},
      {"..\\x", false},
      {"Save/../x", false},
      {"Save\\..\\..\\x", false},
      {"Save/..", false},
      {"a..b", false},
      {"./x", false},
      {".\\x", false},
      {"Save/./x", false},
      // environment variables
      {"a%b", false},
      {"%APPDATA%/x", false},
  };
  // Streaming c.path names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(IsPathInsideGameFolder(c.path), c.accepted) << c.path;
}

// The fixture saves the working folder and restores it in TearDown, so a helper that changed it
// cannot affect later tests.
class FolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    savedCwd_ = cwd;
    std::random_device rd;
    base_ = fs::temp_directory_path() / ("zarv_paths_" + std::to_string(rd()));
    fs::create_directories(base_);
  }
  void TearDown() override {
    fs::current_path(savedCwd_);
    fs::remove_all(base_);
  }
  // The base is passed with a trailing '/', so the helper can put a relative path directly after
  // it.
  std::string Base() const { return base_.string() + "/"; }
  fs::path base_;
  std::string savedCwd_;
};

TEST_F(FolderFixture, MakePathDirectoriesCreatesEachFolderAndGivesTheLastComponent) {
  // The folders are made by absolute path: the process's current folder never moves (another thread may be
  // resolving a relative name).
  const fs::path before = fs::current_path();
  // Both '/' and '\\' split the path; only the folders before the last component are created, and
  // that last name is returned without being created.
  EXPECT_EQ(MakePathDirectories("Save/SaveData", Base()), "SaveData");
  EXPECT_TRUE(fs::is_directory(base_ / "Save"));
  EXPECT_EQ(MakePathDirectories("Save\\Sub\\File", Base()), "File");
  EXPECT_TRUE(fs::is_directory(base_ / "Save" / "Sub"));
  EXPECT_FALSE(fs::exists(base_ / "Save" / "Sub" / "File"));
  EXPECT_EQ(fs::current_path(), before);
  // A path with no separator comes back unchanged.
  EXPECT_EQ(MakePathDirectories("plain", Base()), "plain");
}

// "../escaped/x" climbs out of "inner", so no folder is made, although the last component "x" is
// still returned.
TEST_F(FolderFixture, MakePathDirectoriesCreatesNothingForARefusedPath) {
  fs::create_directories(base_ / "inner");
  std::string inner = (base_ / "inner").string() + "/";
  EXPECT_EQ(MakePathDirectories("../escaped/x", inner), "x");
  EXPECT_FALSE(fs::exists(base_ / "escaped"));
}

// The folder must end in '/' so that callers can append a file name to it directly.
TEST(GetExeFolder, IsTheFolderOfTheProgramWithItsSeparator) {
  std::string folder = GetExeFolderUtf8();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(GetExeFolderWide().size(), folder.size());  // ASCII test folders
  EXPECT_TRUE(fs::is_directory(folder));
}
