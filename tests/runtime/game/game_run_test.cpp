// Runs the zarv-game program headless on the generated test game, as a player would start it in the game's
// folder, and checks what it leaves there.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = fs::path(ZARV_BINARY_DIR) / "tools" / "zarv-game" / "zarv-game";
const fs::path kTestGame = fs::path(ZARV_BINARY_DIR) / "testgame";
const fs::path kDataTool = fs::path(ZARV_BINARY_DIR) / "tools" / "zarv-data" / "zarv-data";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zarv_game_run_" + std::to_string(rd()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The program's exit status (-1 when it did not exit normally); its standard error is kept in stderr.txt.
  int Run(const std::string& environment, const std::string& arguments) {
    std::string command = "cd '" + folder_.string() + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                          environment + " '" + kProgram.string() + "' " + arguments + " 2>stderr.txt >/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Ini() { return ReadText(folder_ / "Game.ini"); }
  // Only the game's data: the build's copy of the game folder may hold the demo's Game.ini and Log.txt.
  void CopyWholeGame() { fs::copy_file(kTestGame / "whole" / "Data.zarv", folder_ / "Data.zarv"); }

  fs::path folder_;
};

// The first frame enters the start map; its entrance event (auto-run) takes the player to the second map, which
// the frame loop enters at the end of that frame's update.
TEST_F(GameRun, TheStartMapIsEnteredAndItsEntranceEventChangesTheMap) {
  CopyWholeGame();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=30", "Test_Of_Main"), 0) << ReadText(folder_ / "stderr.txt");
  const std::string log = ReadText(folder_ / "Log.txt");
  const size_t title = log.find("タイトル処理開始");
  const size_t first = log.find("Map 0 entered: はじまりの村");
  const size_t second = log.find("Map 1 entered: 洞窟");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(title, first);
  EXPECT_LT(first, second);
  EXPECT_EQ(log.find("Map 0 entered", first + 1), std::string::npos) << "entered once";
  EXPECT_EQ(log.find("Map 1 entered", second + 1), std::string::npos) << "entered once";
}

TEST_F(GameRun, RunsTheTestGameFor120FramesAndEndsCleanly) {
  CopyWholeGame();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=120", "Test_Of_Main"), 0) << ReadText(folder_ / "stderr.txt");
  const std::string ini = Ini();
  EXPECT_EQ(ini.rfind("Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\n", 0), 0u) << ini;
  EXPECT_NE(ini.find("\r\nFrameSkip=0\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\r\nSelectedText_to_ClipBoard_F2=0\r\n"), std::string::npos) << ini;
  const std::string log = ReadText(folder_ / "Log.txt");
  size_t begin = log.find("Main 初期化開始");
  size_t info = log.find("ゲーム基本情報ファイル読み込み完了");
  size_t title = log.find("タイトル処理開始");
  ASSERT_NE(begin, std::string::npos) << log;
  ASSERT_NE(info, std::string::npos) << log;
  ASSERT_NE(title, std::string::npos) << log;
  EXPECT_LT(begin, info);
  EXPECT_LT(info, title);
  // The test game has no start position (system database type 7, row 0), which test play reports, and which the
  // first event command that runs reports once more as the interpreter's database read error; it ships no image
  // files, so drawing its map reports each chip graphic it names as missing; nothing else may reach the error
  // log, and every report is its four entries.
  const std::string errors = ReadText(folder_ / "Game_ErrorLog.txt");
  const std::string startPositionReport =
      "【システムDB】エラー：タイプ 7 に存在しないデータ番号 0 を読みに行っています\r\n";
  const std::string readErrorReport = "DBの存在しない部分を読みに行こうとしました\r\n";
  const std::string missingGraphicReport = "■LoadGraphic error:以下のファイルが見つかりません\r\n";
  size_t at = 0;
  while (at < errors.size()) {
    const size_t lineEnd = errors.find("\r\n", at);
    const std::string line = errors.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd + 2 - at);
    const bool known = line == startPositionReport || line == missingGraphicReport ||
                       (line.size() >= readErrorReport.size() &&
                        line.compare(line.size() - readErrorReport.size(), readErrorReport.size(), readErrorReport) == 0);
    ASSERT_TRUE(known) << errors.substr(at, 200);
    size_t end = errors.find("--------------------\r\n", at);
    ASSERT_NE(end, std::string::npos) << errors.substr(at, 200);
    at = end + 22;
  }
}

TEST_F(GameRun, TheVariableDumpWritesTheStoreAsTextAtExit) {
  CopyWholeGame();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=10 ZARV_DUMP_VARIABLES=variables.txt", ""), 0) << ReadText(folder_ / "stderr.txt");
  ASSERT_TRUE(fs::exists(folder_ / "variables.txt"));
  std::istringstream lines(ReadText(folder_ / "variables.txt"));
  for (std::string line; std::getline(lines, line);) {
    const bool known = line.rfind("map ", 0) == 0 || line.rfind("variable ", 0) == 0 ||
                       line.rfind("string ", 0) == 0 || line.rfind("common ", 0) == 0 ||
                       line.rfind("event ", 0) == 0;
    EXPECT_TRUE(known) << line;
  }
}

// The cave's villager walks its page route two half cells to the right; the route's last command sets its
// self variable 0 to 5, whose page condition then applies its second page, which faces up and stays.
TEST_F(GameRun, TheCavesVillagerWalksItsRouteAndTakesItsSecondPage) {
  CopyWholeGame();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=90 ZARV_DUMP_VARIABLES=variables.txt", ""), 0) << ReadText(folder_ / "stderr.txt");
  const std::string dump = ReadText(folder_ / "variables.txt");
  EXPECT_NE(dump.find("event 1 0 page 1 at 2 4 facing 8\n"), std::string::npos) << dump;
}

TEST_F(GameRun, TheVillagerHasNotArrivedEarly) {
  CopyWholeGame();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=5 ZARV_DUMP_VARIABLES=variables.txt", ""), 0) << ReadText(folder_ / "stderr.txt");
  const std::string dump = ReadText(folder_ / "variables.txt");
  EXPECT_NE(dump.find("event 1 0 page 0 "), std::string::npos) << dump;
}

TEST_F(GameRun, ACrashedStartLeavesStartOneAndTheNextStartDrawsInSoftware) {
  CopyWholeGame();
  // The start is cut off right after the library came up: the file keeps Start=1 from that moment.
  EXPECT_EQ(Run("ZARV_GAME_CRASH_AFTER_LIBRARY_START=1", ""), 3);
  EXPECT_EQ(Ini().rfind("Start=1\r\nSoftModeFlag=0\r\n", 0), 0u) << Ini();

  ASSERT_EQ(Run("ZARV_GAME_FRAMES=10", ""), 0) << ReadText(folder_ / "stderr.txt");
  EXPECT_EQ(Ini().rfind("Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=1\r\n", 0), 0u) << Ini();
  EXPECT_NE(ReadText(folder_ / "stderr.txt").find("SoftModeFlag=1"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / "Log.txt"));
}

TEST_F(GameRun, AFailedEarlyStartKeepsThePlayersSettings) {
  const std::string players = "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\nFrameSkip=2\r\n";
  std::ofstream(folder_ / "Game.ini", std::ios::binary) << players;
  // No data folder and no archive: the start ends with its message.
  EXPECT_EQ(Run("ZARV_GAME_FRAMES=10", ""), 0);
  EXPECT_NE(ReadText(folder_ / "stderr.txt").find("Data/"), std::string::npos);
  EXPECT_EQ(Ini(), players);
}

TEST_F(GameRun, AStrayFileListedLastAmongTheArchivesDoesNotStopTheStart) {
  fs::copy(kTestGame / "parts" / "Data", folder_ / "Data", fs::copy_options::recursive);
  std::ofstream(folder_ / "Data" / "Zstray.zarv", std::ios::binary) << "not an archive, listed last";
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=10", ""), 0) << ReadText(folder_ / "stderr.txt");
  EXPECT_EQ(ReadText(folder_ / "stderr.txt").find("Zstray"), std::string::npos);
  EXPECT_EQ(Ini().rfind("Start=0\r\n", 0), 0u) << Ini();
}

// The cave's guide (a parallel page) shows a message that waits for a key and then a choice of three, whose case
// writes 1, 2 or 3 into variable 2; the answered guide turns to its quiet page. Keys: Enter goes past the key
// wait at frame 80, the cursor moves at 100, Enter decides at 110.
TEST_F(GameRun, TheCaveGuidesChoiceIsAnsweredByScriptedKeys) {
  CopyWholeGame();
  struct Case {
    std::string keys;
    std::string variable;
    std::string guide;
  } cases[] = {
      {"", "variable 0 2 = 0\n", "event 1 1 page 0 "},  // nobody answers: the message waits
      {"80:28,110:28", "variable 0 2 = 1\n", "event 1 1 page 1 "},
      {"80:28,100:208,110:28", "variable 0 2 = 2\n", "event 1 1 page 1 "},
      {"80:28,100:200,110:28", "variable 0 2 = 3\n", "event 1 1 page 1 "},  // up from the first: the last
      {"100:208,110:28", "variable 0 2 = 0\n", "event 1 1 page 0 "},  // the key wait took the first key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::remove(folder_ / "variables.txt");
    ASSERT_EQ(Run("ZARV_GAME_FRAMES=130 ZARV_DUMP_VARIABLES=variables.txt ZARV_GAME_KEYS=" + c.keys, ""), 0)
        << ReadText(folder_ / "stderr.txt");
    const std::string dump = ReadText(folder_ / "variables.txt");
    EXPECT_NE(dump.find(c.variable), std::string::npos) << dump;
    EXPECT_NE(dump.find(c.guide), std::string::npos) << dump;
  }
}

// The key script file feeds the same keys through SDL's key events: by code or by SDL's key name, held over
// several frames; the message's key wait and the choice answer as they do to a player.
TEST_F(GameRun, AKeyScriptFileAnswersTheCaveGuide) {
  CopyWholeGame();
  std::ofstream(folder_ / "keys.txt") << "# past the key wait, down twice, decide\n"
                                          "80 Return down\n82 Return up\n"
                                          "95 208 down\n97 208 up\n100 Down down\n101 Down up\n"
                                          "110 28 down  # Enter\n111 28 up\n";
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=130 ZARV_DUMP_VARIABLES=variables.txt ZARV_GAME_INPUT=keys.txt "
                "ZARV_GAME_FIXED_TIME=1700000000",
                ""),
            0)
      << ReadText(folder_ / "stderr.txt");
  const std::string dump = ReadText(folder_ / "variables.txt");
  EXPECT_NE(dump.find("variable 0 2 = 3\n"), std::string::npos) << dump;
}

TEST_F(GameRun, AMalformedKeyScriptIsRefusedWithItsLine) {
  CopyWholeGame();
  const char* scripts[] = {"10 Return sideways\n", "x Return down\n", "10 NoSuchKey down\n", "10 28 down 4\n"};
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    std::ofstream(folder_ / "keys.txt") << "# fine\n\n" << script;
    EXPECT_EQ(Run("ZARV_GAME_FRAMES=10 ZARV_GAME_INPUT=keys.txt", ""), 2);
    EXPECT_NE(ReadText(folder_ / "stderr.txt").find("keys.txt:3:"), std::string::npos) << ReadText(folder_ / "stderr.txt");
  }
}

// With the clock taken from the frame count, two runs of one script draw the same frames and end in the same
// state.
TEST_F(GameRun, TwoFixedClockRunsGiveTheSameFramesAndState) {
  CopyWholeGame();
  std::string frames[2], dumps[2];
  for (int run = 0; run < 2; ++run) {
    fs::remove_all(folder_ / "shots");
    fs::create_directories(folder_ / "shots");
    ASSERT_EQ(Run("ZARV_GAME_FRAMES=120 ZARV_DUMP_VARIABLES=variables.txt ZARV_GAME_KEYS=80:28,100:208 "
                  "ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_CAPTURE=30,90,120 ZARV_GAME_CAPTURE_DIR=shots",
                  "Test_Of_Main"),
              0)
        << ReadText(folder_ / "stderr.txt");
    for (const char* name : {"frame_00030.png", "frame_00090.png", "frame_00120.png"}) {
      ASSERT_TRUE(fs::exists(folder_ / "shots" / name)) << name;
      frames[run] += ReadText(folder_ / "shots" / name);
    }
    dumps[run] = ReadText(folder_ / "variables.txt");
  }
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(frames[0].rfind("\x89PNG", 0), 0u);
}

// The start common event writes a string variable and a cell of the variable database, calls a common event with
// two arguments whose return value lands in variable 7, and saves to slot 1 once the entrance took the player
// into the cave. The run reports nothing: every graphic it names is generated, the start position is set. Two
// runs on the frame clock write the same save.
TEST_F(GameRun, TheStartEventSavesSlotOneAndTwoRunsWriteTheSameSave) {
  CopyWholeGame();
  std::string saves[2];
  for (int run = 0; run < 2; ++run) {
    fs::remove_all(folder_ / "Save");
    ASSERT_EQ(Run("ZARV_GAME_FRAMES=60 ZARV_GAME_FIXED_TIME=1700000000", "Test_Of_Main"), 0)
        << ReadText(folder_ / "stderr.txt");
    EXPECT_FALSE(fs::exists(folder_ / "Game_ErrorLog.txt")) << ReadText(folder_ / "Game_ErrorLog.txt");
    const std::string log = ReadText(folder_ / "Log.txt");
    EXPECT_EQ(log.find("エラー"), std::string::npos) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    ASSERT_TRUE(fs::exists(folder_ / "Save" / "SaveData01.sav"));
    saves[run] = ReadText(folder_ / "Save" / "SaveData01.sav");
  }
  EXPECT_EQ(saves[0], saves[1]);

  // The save as the runtime's readers see it: the cave, the player where the entrance put him, the variables.
  const std::string command = "cd '" + folder_.string() + "' && '" + kDataTool.string() +
                              "' dump-save Save/SaveData01.sav '" + (kTestGame / "loose").string() + "' >save.txt 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string dump = ReadText(folder_ / "save.txt");
  for (const char* line : {"map state: map 1, 3 x 3", "  player: id -2 at (2, 2) direction 2", "  list 0 [0] = 5\n",
                           "  list 0 [7] = 7\n", "  string [0] = \"旅人\"\n", "checksum matches"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
}

TEST_F(GameRun, FramesArePacedToTheGamesRate) {
  CopyWholeGame();
  // 60 frames of a 60-frame game take about a second: not much less (paced), not far more.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=60", ""), 0);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(seconds, 0.9);
}

}  // namespace
