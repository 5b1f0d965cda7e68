// The system command: file copies (blanks belong to the names, a copy onto itself, a failed copy), names that
// would leave the game folder, folders, the per-tile picture table and its entry limit, and the operations that
// go to the shell.
#include "event_language_fixture.h"
#include "test_game_folder.h"

#include <filesystem>

namespace interpreter_test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kSystem = 10001;

struct TileEntry {
  int32_t entry;
  std::string name;
  int32_t a, b, c, d;
  bool operator==(const TileEntry&) const = default;
};

class FakeSystemHost : public FakeHost {
 public:
  int restarts = 0;
  std::vector<std::string> jpegs;
  int resets = 0;
  std::vector<TileEntry> tiles;
  void RestartProgram() override { ++restarts; }
  void SaveScreenAsJpeg(const std::string& name) override { jpegs.push_back(name); }
  void ResetTilePictures() override { ++resets; }
  void SetTilePicture(int32_t entry, const std::string& name, int32_t a, int32_t b, int32_t c, int32_t d) override {
    tiles.push_back({entry, name, a, b, c, d});
  }
};

class SystemCommandTest : public EventLanguageTest {
 protected:
  FakeSystemHost system;
  TestGameFolder game;
  fs::path folder_;

  void SetUp() override {
    EventLanguageTest::SetUp();
    InstallHostSeam(&system);
    ASSERT_NO_FATAL_FAILURE(game.Make("zarv_syscmd_", TestGameFolder::kCurrentFolder));
    folder_ = game.path();
  }
  void TearDown() override {
    game.Remove();
    EventLanguageTest::TearDown();
  }
  void Command(int32_t sub, const std::string& text) { Run(ListBuilder().Add(0, {kSystem, sub}, {text}).End()); }
  void Write(const fs::path& path, const std::string& text) { game.Write(path, text); }
  std::string Read(const fs::path& path) { return game.Read(path); }
};

TEST_F(SystemCommandTest, CopiesKeepBlanksAndNeverLoseAFile) {
  Write("a.txt", "plain");
  Write("a.txt ", "with a blank");
  Command(18, "a.txt>>b.txt");
  EXPECT_EQ(Read("b.txt"), "plain");
  Command(18, "a.txt >> b.txt");
  EXPECT_EQ(Read(" b.txt"), "with a blank");
  EXPECT_EQ(Read("b.txt"), "plain");

  // Onto itself: the file stays whole.
  Command(18, "a.txt>>a.txt");
  EXPECT_EQ(Read("a.txt"), "plain");
  // A failed copy (no such source) keeps the destination and leaves no temporary file.
  Command(18, "missing.txt>>b.txt");
  EXPECT_EQ(Read("b.txt"), "plain");
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename().string().find(".copying"), std::string::npos);
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(SystemCommandTest, NamesOutsideTheGameFolderAndMissingMarks) {
  Write("a.txt", "plain");
  Command(18, "a.txt>>../outside.txt");
  Command(18, "/etc/hostname>>stolen.txt");
  Command(16, "../made");
  Command(17, "/tmp/screen.jpg");
  Command(18, "a.txt->b.txt");
  Command(20, "RESET ");
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "outside.txt"));
  EXPECT_FALSE(fs::exists("stolen.txt"));
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "made"));
  EXPECT_TRUE(system.jpegs.empty());
  ASSERT_EQ(Reports().size(), 6u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Reports()[i].line1, "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
  }
  EXPECT_EQ(Reports()[0].line2, "../outside.txt");
  EXPECT_EQ(Reports()[4].line1, "[Copy Error] Not found \">>\"");
  EXPECT_EQ(Reports()[5].line1, "[MapSetting Error] Not found \"=>\"");

  Command(16, "made");
  EXPECT_TRUE(fs::is_directory("made"));
  Command(17, "shots/screen.jpg");
  EXPECT_EQ(system.jpegs, (std::vector<std::string>{"shots/screen.jpg"}));
  Command(14, "");
  EXPECT_EQ(system.restarts, 1);
  Command(19, "a.txt>>c.txt");
  EXPECT_FALSE(fs::exists("c.txt"));
}

TEST_F(SystemCommandTest, TilePictureTable) {
  Command(20, "RESET");
  Command(20, "tiles.png=>0,1,2/3,4");    // entry 1: nothing
  Command(20, "tiles.png=>5,1,2/0,0");    // entry 6, values at least 1
  Command(20, "more.png=>7,-3");          // missing separators leave the rest empty
  Command(20, "huge.png=>2000000000,1,1/1,1");  // an entry number beyond the table's limit
  EXPECT_EQ(system.resets, 1);
  EXPECT_EQ(system.tiles, (std::vector<TileEntry>{{6, "tiles.png", 1, 2, 1, 1}, {8, "more.png", -3, 0, 1, 1}}));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].line1, "[MapSetting Error] Tile number too large");
}

}  // namespace
}  // namespace interpreter_test
