// Runs the zarv-game program headless on the generated test game, as a player would start it in the game's
// folder, and checks what it leaves there.
#include "game_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

namespace fs = std::filesystem;

namespace {

const fs::path kTestGame = fs::path(ZARV_BINARY_DIR) / "testgame";
const fs::path kDataTool = fs::path(ZARV_BINARY_DIR) / "tools" / "zarv-data" / "zarv-data";

// The player starts below the village's door: up held for the first 16 frames takes him through it, and the cave
// is entered at the end of frame 16. Frames of the cave's own timing are counted from there.
constexpr int kCaveEntered = 16;
std::string IntoTheCave() {
  std::string keys;
  for (int frame = 1; frame <= kCaveEntered; ++frame) keys += (frame > 1 ? "," : "") + std::to_string(frame) + ":200";
  return keys;
}
// "ZARV_GAME_KEYS=..." with the walk into the cave and then `keys` ("F:K,...") counted from the cave's entrance.
std::string CaveKeys(const std::string& keys) {
  std::string shifted;
  std::stringstream entries(keys);
  for (std::string entry; std::getline(entries, entry, ',');) {
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    shifted += "," + std::to_string(std::stoi(entry.substr(0, colon)) + kCaveEntered) + entry.substr(colon);
  }
  return "ZARV_GAME_KEYS=" + IntoTheCave() + shifted;
}
// On the frame clock: the runs need not wait for real time.
std::string CaveFrames(int frames) {
  return "ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=" + std::to_string(frames + kCaveEntered);
}

class GameRun : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = NewRunFolder("zarv_game_run_"); }
  void TearDown() override { fs::remove_all(folder_); }

  // The program's exit status (-1 when it did not exit normally); its standard error is kept in stderr.txt.
  int Run(const std::string& environment, const std::string& arguments) {
    return RunGameProgram(folder_, environment, arguments);
  }
  std::string Ini() { return ReadBytes(folder_ / "Game.ini"); }
  // Only the game's data: the build's copy of the game folder may hold the demo's Game.ini and Log.txt.
  void CopyWholeGame() { fs::copy_file(kTestGame / "whole" / "Data.zarv", folder_ / "Data.zarv"); }

  fs::path folder_;
};

// The first frame enters the start map; walking up into its door (a contact event) takes the player to the second
// map, which the frame loop enters at the end of that frame's update.
TEST_F(GameRun, TheStartMapIsEnteredAndItsDoorChangesTheMap) {
  CopyWholeGame();
  ASSERT_EQ(Run(CaveFrames(14) + " " + CaveKeys(""), "Test_Of_Main"), 0) << ReadBytes(folder_ / "stderr.txt");
  const std::string log = ReadBytes(folder_ / "Log.txt");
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
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=120", "Test_Of_Main"), 0) << ReadBytes(folder_ / "stderr.txt");
  const std::string ini = Ini();
  EXPECT_EQ(ini.rfind("Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\n", 0), 0u) << ini;
  EXPECT_NE(ini.find("\r\nFrameSkip=0\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\r\nSelectedText_to_ClipBoard_F2=0\r\n"), std::string::npos) << ini;
  const std::string log = ReadBytes(folder_ / "Log.txt");
  size_t begin = log.find("Main 初期化開始");
  size_t info = log.find("ゲーム基本情報ファイル読み込み完了");
  size_t title = log.find("タイトル処理開始");
  ASSERT_NE(begin, std::string::npos) << log;
  ASSERT_NE(info, std::string::npos) << log;
  ASSERT_NE(title, std::string::npos) << log;
  EXPECT_LT(begin, info);
  EXPECT_LT(info, title);
  // Every graphic the game names is generated and its start position is set: nothing reaches the error log.
  EXPECT_FALSE(fs::exists(folder_ / "Game_ErrorLog.txt")) << ReadBytes(folder_ / "Game_ErrorLog.txt");
}

TEST_F(GameRun, TheVariableDumpWritesTheStoreAsTextAtExit) {
  CopyWholeGame();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=10 ZARV_DUMP_VARIABLES=variables.txt", ""), 0) << ReadBytes(folder_ / "stderr.txt");
  ASSERT_TRUE(fs::exists(folder_ / "variables.txt"));
  std::istringstream lines(ReadBytes(folder_ / "variables.txt"));
  for (std::string line; std::getline(lines, line);) {
    const bool known = line.rfind("map ", 0) == 0 || line.rfind("variable ", 0) == 0 ||
                       line.rfind("string ", 0) == 0 || line.rfind("common ", 0) == 0 ||
                       line.rfind("database ", 0) == 0 || line.rfind("event ", 0) == 0 ||
                       line.rfind("player ", 0) == 0 || line.rfind("system ", 0) == 0 ||
                       line.rfind("user database ", 0) == 0;
    EXPECT_TRUE(known) << line;
  }
}

// After the characters come every system variable, every system string and the user database's cells that hold
// something: the values the event commands read.
TEST_F(GameRun, TheVariableDumpShowsSystemValuesAndTheUserDatabase) {
  CopyWholeGame();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=10 ZARV_GAME_FIXED_TIME=1700000000 ZARV_DUMP_VARIABLES=variables.txt", ""), 0)
      << ReadBytes(folder_ / "stderr.txt");
  const std::string dump = ReadBytes(folder_ / "variables.txt");
  int systemLines = 0, stringLines = 0, userLines = 0;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("system string ", 0) == 0) {
      ++stringLines;
    } else if (line.rfind("system ", 0) == 0) {
      ++systemLines;
    } else if (line.rfind("user database ", 0) == 0) {
      ++userLines;
      EXPECT_EQ(line.find(" = 0"), std::string::npos) << line;
      EXPECT_EQ(line.find(" = \"\""), std::string::npos) << line;
    }
  }
  EXPECT_EQ(systemLines, 144);
  EXPECT_EQ(stringLines, 56);
  // The screen size the game runs at, the data folder's path as a system string, and the user database's first
  // row (its second row is empty).
  EXPECT_NE(dump.find("\nsystem 116 = 640\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nuser database 0 0 0 = 50\nuser database 0 0 1 = \"傷を治す\"\n"), std::string::npos) << dump;
  EXPECT_EQ(userLines, 2);
  EXPECT_NE(dump.find("\nsystem string 52 = \""), std::string::npos) << dump;
  EXPECT_LT(dump.find("\nplayer "), dump.find("\nsystem 0 = "));
}

// The cave's villager walks its page route two half cells to the right; the route's last command sets its
// self variable 0 to 5, whose page condition then applies its second page, which faces up and stays.
TEST_F(GameRun, TheCavesVillagerWalksItsRouteAndTakesItsSecondPage) {
  CopyWholeGame();
  ASSERT_EQ(Run(CaveFrames(90) + " " + CaveKeys("") + " ZARV_DUMP_VARIABLES=variables.txt", ""), 0)
      << ReadBytes(folder_ / "stderr.txt");
  const std::string dump = ReadBytes(folder_ / "variables.txt");
  EXPECT_NE(dump.find("event 1 0 page 1 at 2 4 facing 8\n"), std::string::npos) << dump;
}

TEST_F(GameRun, TheVillagerHasNotArrivedEarly) {
  CopyWholeGame();
  ASSERT_EQ(Run(CaveFrames(5) + " " + CaveKeys("") + " ZARV_DUMP_VARIABLES=variables.txt", ""), 0)
      << ReadBytes(folder_ / "stderr.txt");
  const std::string dump = ReadBytes(folder_ / "variables.txt");
  EXPECT_NE(dump.find("event 1 0 page 0 "), std::string::npos) << dump;
}

TEST_F(GameRun, ACrashedStartLeavesStartOneAndTheNextStartDrawsInSoftware) {
  CopyWholeGame();
  // The start is cut off right after the library came up: the file keeps Start=1 from that moment.
  EXPECT_EQ(Run("ZARV_GAME_CRASH_AFTER_LIBRARY_START=1", ""), 3) << ReadBytes(folder_ / "stderr.txt");
  EXPECT_EQ(Ini().rfind("Start=1\r\nSoftModeFlag=0\r\n", 0), 0u) << Ini();

  ASSERT_EQ(Run("ZARV_GAME_FRAMES=10", ""), 0) << ReadBytes(folder_ / "stderr.txt");
  EXPECT_EQ(Ini().rfind("Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=1\r\n", 0), 0u) << Ini();
  EXPECT_NE(ReadBytes(folder_ / "stderr.txt").find("SoftModeFlag=1"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / "Log.txt"));
}

// "Old_DirectX_Use=1" draws through plain Direct3D 9 even where Direct3D 11 is there (here both on llvmpipe), and
// the frames it draws are the software renderer's within 2 in every channel.
TEST_F(GameRun, OldDirectXUseStartsDirect3D9AndItsFramesMatchTheSoftwareOnes) {
  CopyWholeGame();
  const std::string frames = "ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=10 ZARV_GAME_CAPTURE=3,10";
  fs::create_directories(folder_ / "soft");
  fs::create_directories(folder_ / "d3d9");
  // In test play, so that the library writes its log.
  ASSERT_EQ(Run(frames + " ZARV_GAME_CAPTURE_DIR=soft", "Test_Of_Main"), 0) << ReadBytes(folder_ / "stderr.txt");
  fs::remove(folder_ / "Log.txt");
  std::ofstream(folder_ / "Game.ini", std::ios::binary) << "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nOld_DirectX_Use=1\r\n";
  ASSERT_EQ(Run(frames + " ZARV_GAME_CAPTURE_DIR=d3d9 ZARV_NO_DIRECT3D9=0 ZARV_NO_DIRECT3D11=0", "Test_Of_Main"), 0)
      << ReadBytes(folder_ / "stderr.txt");
  const std::string log = ReadBytes(folder_ / "Log.txt");
  EXPECT_NE(log.find("IDirect3D9 オブジェクトを取得します"), std::string::npos) << log;
  EXPECT_EQ(log.find("IDirect3D9Ex"), std::string::npos) << log;
  EXPECT_NE(Ini().find("Old_DirectX_Use=1"), std::string::npos) << Ini();
  for (const char* name : {"frame_00003.png", "frame_00010.png"}) {
    SCOPED_TRACE(name);
    const RunImage soft = DecodeRunImage(folder_ / "soft" / name), device = DecodeRunImage(folder_ / "d3d9" / name);
    ASSERT_GT(soft.width, 0);
    ASSERT_EQ(device.width, soft.width);
    ASSERT_EQ(device.height, soft.height);
    int worst = 0;
    for (size_t i = 0; i < soft.pixels.size(); ++i) {
      for (int shift = 0; shift < 24; shift += 8) {
        worst = std::max(worst, std::abs(static_cast<int>((soft.pixels[i] >> shift) & 0xFF) -
                                         static_cast<int>((device.pixels[i] >> shift) & 0xFF)));
      }
    }
    EXPECT_LE(worst, 2);
  }
}

// On a machine whose only OpenGL is a software rasteriser (llvmpipe here), the default configuration draws in
// software: the Direct3D 11 and 9 devices refuse it as they refuse WARP, and the program says why, once.
// ZARV_ALLOW_SOFTWARE_GL=1, which this test binary sets for every game it starts, takes it as hardware. Either
// way the frames keep the game's screen size.
struct SoftwareGlCase {
  const char* allow;  // ZARV_ALLOW_SOFTWARE_GL for the run; null: unset
  bool device;        // the run draws with Direct3D 11
};

TEST_F(GameRun, ASoftwareRasteriserDrawsInSoftwareUnlessAllowed) {
  CopyWholeGame();
  const SoftwareGlCase cases[] = {{nullptr, false}, {"1", true}};
  const std::string kept = std::getenv("ZARV_ALLOW_SOFTWARE_GL") ? std::getenv("ZARV_ALLOW_SOFTWARE_GL") : "";
  int width = 0, height = 0;
  for (const SoftwareGlCase& c : cases) {
    SCOPED_TRACE(c.allow ? c.allow : "unset");
    fs::remove(folder_ / "Log.txt");
    fs::remove(folder_ / "frame_00002.png");
    if (c.allow) setenv("ZARV_ALLOW_SOFTWARE_GL", c.allow, 1);
    else unsetenv("ZARV_ALLOW_SOFTWARE_GL");
    const int status = Run("ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=2 ZARV_GAME_CAPTURE=2 "
                           "ZARV_NO_DIRECT3D11=0 ZARV_NO_DIRECT3D9=0",
                           "Test_Of_Main");
    setenv("ZARV_ALLOW_SOFTWARE_GL", kept.c_str(), 1);
    const std::string err = ReadBytes(folder_ / "stderr.txt");
    ASSERT_EQ(status, 0) << err;
    const std::string log = ReadBytes(folder_ / "Log.txt");
    EXPECT_EQ(log.find("使用する機能レベル") != std::string::npos, c.device) << log;
    EXPECT_EQ(log.find("頂点演算を使用します"), std::string::npos) << log;  // no Direct3D 9 device either way
    const std::string why = "OpenGL renderer is a software rasteriser (llvmpipe";
    const size_t said = err.find(why);
    EXPECT_EQ(said != std::string::npos, !c.device) << err;
    if (said != std::string::npos) {
      EXPECT_NE(err.find("): drawing in software\n", said), std::string::npos) << err;
      EXPECT_EQ(err.find(why, said + 1), std::string::npos) << "said once: " << err;
    }
    EXPECT_EQ(Ini().rfind("Start=0\r\nSoftModeFlag=0\r\n", 0), 0u) << Ini();
    const RunImage frame = DecodeRunImage(folder_ / "frame_00002.png");
    ASSERT_GT(frame.width, 0);
    if (width == 0) width = frame.width, height = frame.height;
    EXPECT_EQ(frame.width, width);
    EXPECT_EQ(frame.height, height);
  }
}

TEST_F(GameRun, AFailedEarlyStartKeepsThePlayersSettings) {
  const std::string players = "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\nFrameSkip=2\r\n";
  std::ofstream(folder_ / "Game.ini", std::ios::binary) << players;
  // No data folder and no archive: the start ends with its message and a status that says it failed.
  EXPECT_EQ(Run("ZARV_GAME_FRAMES=10", ""), 1) << ReadBytes(folder_ / "stderr.txt");
  EXPECT_NE(ReadBytes(folder_ / "stderr.txt").find("Data/"), std::string::npos);
  EXPECT_EQ(Ini(), players);
}

TEST_F(GameRun, AStrayFileListedLastAmongTheArchivesDoesNotStopTheStart) {
  fs::copy(kTestGame / "parts" / "Data", folder_ / "Data", fs::copy_options::recursive);
  std::ofstream(folder_ / "Data" / "Zstray.zarv", std::ios::binary) << "not an archive, listed last";
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=10", ""), 0) << ReadBytes(folder_ / "stderr.txt");
  EXPECT_EQ(ReadBytes(folder_ / "stderr.txt").find("Zstray"), std::string::npos);
  EXPECT_EQ(Ini().rfind("Start=0\r\n", 0), 0u) << Ini();
}

// The cave's guide (a parallel page) shows a message that waits for a key and then a choice of three, whose case
// writes 1, 2 or 3 into variable 2; the answered guide turns to its quiet page. Keys, counted from the cave's
// entrance: Enter goes past the key wait at frame 80, the cursor moves at 100, Enter decides at 110.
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
    ASSERT_EQ(Run(CaveFrames(130) + " ZARV_DUMP_VARIABLES=variables.txt " + CaveKeys(c.keys), ""), 0)
        << ReadBytes(folder_ / "stderr.txt");
    const std::string dump = ReadBytes(folder_ / "variables.txt");
    EXPECT_NE(dump.find(c.variable), std::string::npos) << dump;
    EXPECT_NE(dump.find(c.guide), std::string::npos) << dump;
  }
}

// The key script file feeds the same keys through SDL's key events: by code or by SDL's key name, held over
// several frames; the message's key wait and the choice answer as they do to a player.
TEST_F(GameRun, AKeyScriptFileAnswersTheCaveGuide) {
  CopyWholeGame();
  std::ofstream(folder_ / "keys.txt") << "# up through the door, past the key wait, down twice, decide\n"
                                          "1 Up down\n17 Up up\n"
                                          "96 Return down\n98 Return up\n"
                                          "111 208 down\n113 208 up\n116 Down down\n117 Down up\n"
                                          "126 28 down  # Enter\n127 28 up\n";
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=146 ZARV_DUMP_VARIABLES=variables.txt ZARV_GAME_INPUT=keys.txt "
                "ZARV_GAME_FIXED_TIME=1700000000",
                ""),
            0)
      << ReadBytes(folder_ / "stderr.txt");
  const std::string dump = ReadBytes(folder_ / "variables.txt");
  EXPECT_NE(dump.find("variable 0 2 = 3\n"), std::string::npos) << dump;
}

TEST_F(GameRun, AMalformedKeyScriptIsRefusedWithItsLine) {
  CopyWholeGame();
  const char* scripts[] = {"10 Return sideways\n", "x Return down\n", "10 NoSuchKey down\n", "10 28 down 4\n"};
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    std::ofstream(folder_ / "keys.txt") << "# fine\n\n" << script;
    EXPECT_EQ(Run("ZARV_GAME_FRAMES=10 ZARV_GAME_INPUT=keys.txt", ""), 2) << ReadBytes(folder_ / "stderr.txt");
    EXPECT_NE(ReadBytes(folder_ / "stderr.txt").find("keys.txt:3:"), std::string::npos) << ReadBytes(folder_ / "stderr.txt");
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
    ASSERT_EQ(Run("ZARV_GAME_FRAMES=120 ZARV_DUMP_VARIABLES=variables.txt ZARV_GAME_KEYS=5:208,6:208,80:28,100:208 "
                  "ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_CAPTURE=30,90,120 ZARV_GAME_CAPTURE_DIR=shots",
                  "Test_Of_Main"),
              0)
        << ReadBytes(folder_ / "stderr.txt");
    for (const char* name : {"frame_00030.png", "frame_00090.png", "frame_00120.png"}) {
      ASSERT_TRUE(fs::exists(folder_ / "shots" / name)) << name;
      frames[run] += ReadBytes(folder_ / "shots" / name);
    }
    dumps[run] = ReadBytes(folder_ / "variables.txt");
  }
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(frames[0].rfind("\x89PNG", 0), 0u);
}

// The start common event writes a string variable and a cell of the variable database (type 0, row 0, item 0,
// 0 in the game's data, 42 after the write) and calls a common event with two arguments, whose return value
// lands in variable 7.
TEST_F(GameRun, TheStartEventWritesAStringADatabaseCellAndAReturnValue) {
  CopyWholeGame();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=5 ZARV_DUMP_VARIABLES=variables.txt", ""), 0) << ReadBytes(folder_ / "stderr.txt");
  const std::string dump = ReadBytes(folder_ / "variables.txt");
  for (const char* line : {"variable 0 0 = 5\n", "variable 0 7 = 7\n", "string 0 = \"旅人\"\n",
                           "\ndatabase 0 0 0 = 42\n", "player 0 at 20 4 facing 2\n"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
  }
}

// The game played from scripts: tests/fixtures/testgame/play holds the key scripts, the expected state dumps and
// the golden frames. The play script walks to the clerk behind the counter, takes the second of his three choices
// (which calls the common event 計算 with 10 and 20 into variable 4), goes through the door into the cave,
// answers the guide there, comes back through the cave's door and saves at the record book, then, while the
// villager and the guard rest (their pages after the save), walks along the row of priority tiles (drawn over the
// characters standing in it) to its end and stands there until frame 1,800. Every character casts the game's
// shadow, a flat ellipse wider than the character, at its feet.
class GamePlay : public GameRun {
 protected:
  static bool UpdatingGoldens() { return std::getenv("ZARV_UPDATE_GOLDEN") != nullptr; }
  const fs::path play_ = fs::path(ZARV_FIXTURES_DIR) / "testgame" / "play";

  // Plays `script` for `frames` frames on the frame clock, capturing `captures` into "shots"; `environment` adds
  // switches.
  void Play(const std::string& script, int frames, const std::string& captures = "",
            const std::string& environment = "") {
    fs::remove_all(folder_ / "shots");
    fs::create_directories(folder_ / "shots");
    fs::remove(folder_ / "state.txt");
    ASSERT_EQ(Run("ZARV_GAME_FRAMES=" + std::to_string(frames) + " ZARV_GAME_INPUT='" + (play_ / script).string() +
                      "' ZARV_GAME_FIXED_TIME=1700000000 ZARV_DUMP_VARIABLES=state.txt ZARV_GAME_CAPTURE_DIR=shots" +
                      (captures.empty() ? "" : " ZARV_GAME_CAPTURE=" + captures) + " " + environment,
                  "Test_Of_Main"),
              0)
        << ReadBytes(folder_ / "stderr.txt");
  }
  // `game` is the form of the test game the save is read against: "loose" files or the "whole" data packed.
  // The tool draws nothing, so it starts no video: run where a display is named but none opens (and no headless
  // driver is named), it says nothing on the standard error.
  std::string DumpSave(const char* game = "loose") {
    const std::string command = "cd '" + folder_.string() +
                                "' && env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=:7391 '" +
                                kDataTool.string() + "' dump-save Save/SaveData01.sav '" + (kTestGame / game).string() +
                                "' >save.txt 2>save_stderr.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << game;
    EXPECT_EQ(ReadBytes(folder_ / "save_stderr.txt"), "") << game;
    return ReadBytes(folder_ / "save.txt");
  }
  // The dump without its first two lines (the file's path, and the header whose seeds and checksum follow the
  // bytes), and the save's bytes.
  static std::string Contents(const std::string& dump) {
    size_t second = dump.find('\n', dump.find('\n') + 1);
    return second == std::string::npos ? dump : dump.substr(second + 1);
  }
  void ExpectNoErrors() {
    EXPECT_FALSE(fs::exists(folder_ / "Game_ErrorLog.txt")) << ReadBytes(folder_ / "Game_ErrorLog.txt");
    const std::string log = ReadBytes(folder_ / "Log.txt");
    EXPECT_EQ(log.find("エラー"), std::string::npos) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  }
};

TEST_F(GamePlay, TheScriptPlaysToTheSaveAndTwoRunsAreIdentical) {
  CopyWholeGame();
  const char* frames[] = {"frame_00180.png", "frame_00350.png", "frame_00690.png", "frame_00890.png",
                          "frame_01800.png"};
  std::string firstSave;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    fs::remove_all(folder_ / "Save");
    fs::remove(folder_ / "Log.txt");
    Play("play_keys.txt", 1800, "180,350,690,890,1800");
    if (run == 0 && UpdatingGoldens()) {
      // The first run writes what the checks compare with; look at each frame before keeping it.
      fs::copy_file(folder_ / "state.txt", play_ / "expected_state.txt", fs::copy_options::overwrite_existing);
      for (const char* frame : frames) {
        fs::copy_file(folder_ / "shots" / frame, play_ / frame, fs::copy_options::overwrite_existing);
      }
    }
    EXPECT_EQ(ReadBytes(folder_ / "state.txt"), ReadBytes(play_ / "expected_state.txt"));
    ExpectNoErrors();
    EXPECT_NE(ReadBytes(folder_ / "Log.txt").find("Map 1 entered: 洞窟"), std::string::npos);
    // Golden frames, none with a message shown, the shadows showing beside the characters' feet: on the way to
    // the counter, on the way to the door, back in the village, the player half under the priority row (its right
    // half and the right of his shadow covered), the end.
    for (const char* frame : frames) {
      ASSERT_TRUE(fs::exists(folder_ / "shots" / frame)) << frame;
      EXPECT_TRUE(ReadBytes(folder_ / "shots" / frame) == ReadBytes(play_ / frame)) << frame << " differs";
    }
    ASSERT_TRUE(fs::exists(folder_ / "Save" / "SaveData01.sav"));
    const std::string save = ReadBytes(folder_ / "Save" / "SaveData01.sav");
    if (run == 0) firstSave = save;
    EXPECT_TRUE(save == firstSave) << "the second run's save differs";
  }
  const std::string dump = DumpSave();
  for (const char* line : {"map state: map 0, 20 x 15", "  player: id -2 at (22, 4) direction 6", "  list 0 [2] = 1\n",
                           "  list 0 [3] = 2\n", "  list 0 [4] = 30\n", "  list 0 [7] = 7\n", "  list 0 [9] = 1\n",
                           "  string [0] = \"旅人\"\n", "  map 1 event 0 self 0 = 5\n", "  common 1 self 0 = 10\n",
                           "  common 1 self 1 = 30\n", "  type 0: 1 rows\n    row 0 item 0 = 42\n", "checksum matches"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
  // The packed game's archive holds the same basic information and databases: the save reads alike against it.
  EXPECT_EQ(DumpSave("whole"), dump);
}

// The load script starts a new game beside the play script's save, walks to the load book and loads slot 1: the
// state right after the load is the state of the frame that saved, and the game saved again at once (slot 2, right
// after the load was applied, before anything moves) writes the first save's bytes. Facing the record book again
// later, it saves once more: the save holds what the first held, apart from what moved since the load (the frame
// counter, the characters' standing animation, the header's checksum). Two runs of it write the same bytes.
TEST_F(GamePlay, TheLoadScriptLoadsTheSaveAndSavesItAgain) {
  CopyWholeGame();
  fs::remove_all(folder_ / "Save");
  Play("play_keys.txt", 800);
  ASSERT_TRUE(fs::exists(folder_ / "Save" / "SaveData01.sav"));
  const std::string firstSave = ReadBytes(folder_ / "Save" / "SaveData01.sav");
  const std::string firstDump = Contents(DumpSave());

  Play("load_keys.txt", 62, "", "ZARV_GAME_SAVE_AFTER_LOAD=2");
  if (UpdatingGoldens()) {
    fs::copy_file(folder_ / "state.txt", play_ / "state_at_save.txt", fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(ReadBytes(folder_ / "state.txt"), ReadBytes(play_ / "state_at_save.txt"));
  ASSERT_TRUE(fs::exists(folder_ / "Save" / "SaveData02.sav")) << "the load was applied";
  EXPECT_TRUE(ReadBytes(folder_ / "Save" / "SaveData02.sav") == firstSave) << "the save right after the load differs";

  std::string secondSave;
  for (int run = 0; run < 2; ++run) {
    std::ofstream(folder_ / "Save" / "SaveData01.sav", std::ios::binary) << firstSave;
    fs::remove(folder_ / "Log.txt");
    Play("load_keys.txt", 200);
    ExpectNoErrors();
    const std::string save = ReadBytes(folder_ / "Save" / "SaveData01.sav");
    if (run == 0) secondSave = save;
    EXPECT_TRUE(save == secondSave) << "the second run's save differs";
  }
  EXPECT_EQ(Contents(DumpSave()), firstDump);
}

TEST_F(GameRun, FramesArePacedToTheGamesRate) {
  CopyWholeGame();
  // 60 frames of a 60-frame game take about a second: not much less (paced), not far more.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=60", ""), 0) << ReadBytes(folder_ / "stderr.txt");
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(seconds, 0.9);
}

}  // namespace

// The debug log window and the function keys in play, by scripted keys: ZARV_GAME_SCRIPT names what happens at
// which poll of the input; "dump" writes the windows' rectangles and the log view's text to script_dump.txt.
class DebugKeysRun : public GameRun {
 protected:
  int Play(const std::string& script, int frames, const std::string& arguments, const std::string& environment = "") {
    CopyWholeGame();
    return Run(environment + " ZARV_GAME_FRAMES=" + std::to_string(frames) + " ZARV_GAME_SCRIPT=" + script, arguments);
  }
  // The numbers after `key` in the dump's first block that has it.
  std::vector<long> Numbers(const std::string& key) {
    const std::string dump = ReadBytes(folder_ / "script_dump.txt");
    std::vector<long> values;
    const size_t at = dump.find("\n" + key + " ");
    if (at == std::string::npos) return values;
    std::istringstream line(dump.substr(at + key.size() + 2, dump.find('\n', at + 1) - at - key.size() - 2));
    for (long v; line >> v;) values.push_back(v);
    return values;
  }
  // The dump written at `poll`, from its "poll" line to the next; empty when that poll wrote none.
  std::string Block(int poll) {
    const std::string dump = ReadBytes(folder_ / "script_dump.txt");
    const size_t at = dump.find("poll " + std::to_string(poll) + "\n");
    if (at == std::string::npos) return "";
    const size_t end = dump.find("\npoll ", at);
    return dump.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  // The rest of the line that starts with `key` in a block.
  static std::string Line(const std::string& block, const std::string& key) {
    const size_t at = block.find("\n" + key + " ");
    if (at == std::string::npos) return "(no " + key + ")";
    const size_t start = at + key.size() + 2;
    return block.substr(start, block.find('\n', start) - start);
  }
  static std::vector<long> LineNumbers(const std::string& block, const std::string& key) {
    std::istringstream line(Line(block, key));
    std::vector<long> values;
    for (long v; line >> v;) values.push_back(v);
    return values;
  }
  // The share of pixels of a capture that are nearly black: the watch views darken the whole screen.
  static double DarkShare(const RunImage& image) {
    size_t dark = 0;
    for (uint32_t p : image.pixels) dark += ((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64;
    return image.pixels.empty() ? 0.0 : static_cast<double>(dark) / static_cast<double>(image.pixels.size());
  }
};

// Frames at 60 a second whatever the machine's speed.
const std::string kFrameClock = "ZARV_GAME_FIXED_TIME=1700000000";
constexpr const char* kPlainTitle = "テストゲーム (試験) 　　　　 F4:画面変更 / F8:情報変更";
static std::string ScaleNotice(int seconds) {
  return "画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで " +
         std::to_string(seconds) + " 秒]";
}

TEST_F(DebugKeysRun, F3OpensTheWindowBesideTheGameAndItsButtonSavesTheWholeLog) {
  // A report before the window opens is dropped by the opening; the second F3 closes the window.
  ASSERT_EQ(Play("2:error,5:F3,15:error,20:dump,25:click,30:dump,35:F3,38:dump", 40, "Test_Of_Main"), 0)
      << ReadBytes(folder_ / "stderr.txt");
  const std::vector<long> game = Numbers("game"), dialog = Numbers("dialog"), monitor = Numbers("monitor");
  ASSERT_EQ(game.size(), 4u);
  ASSERT_EQ(dialog.size(), 4u) << ReadBytes(folder_ / "script_dump.txt");
  ASSERT_EQ(monitor.size(), 4u);
  // Right of the game window, but at most 200 pixels inside the monitor's right edge.
  EXPECT_EQ(dialog[0], std::min(game[2] + 2, monitor[2] - 200));
  EXPECT_EQ(dialog[1], game[1]);
  // The report shows in the log view with the location of the running command.
  const std::string dump = ReadBytes(folder_ / "script_dump.txt");
  EXPECT_NE(dump.find("スクリプトのエラー報告\r\ndetail of the report\r\n\r\n -->["), std::string::npos) << dump;
  // The button wrote every line since the window opened, in the game's code page with CR LF, and said so.
  const std::string saved = ReadBytes(folder_ / "DebugLog.txt");
  EXPECT_EQ(saved.rfind("\x83X\x83N\x83\x8A\x83v\x83g\x82\xCC\x83G\x83\x89\x81[\x95\xF1\x8D\x90\r\ndetail of the report\r\n\r\n -->[", 0), 0u)
      << saved;
  EXPECT_EQ(saved.find("\n\n"), std::string::npos);
  EXPECT_NE(ReadBytes(folder_ / "Game_ErrorLog.txt").find("デバッグウィンドウの内容をDebugLog.txtにセーブしました"), std::string::npos);
  EXPECT_NE(dump.find("デバッグウィンドウの内容をDebugLog.txtにセーブしました", dump.find("poll 30")), std::string::npos);
  auto count = [](const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  };
  // Both reports were made (the error log has them), but only the one after the opening shows and is saved.
  EXPECT_EQ(count(ReadBytes(folder_ / "Game_ErrorLog.txt"), "detail of the report"), 2u);
  EXPECT_EQ(count(saved, "detail of the report"), 1u) << saved;
  EXPECT_EQ(count(Block(20), "detail of the report"), 1u) << Block(20);
  EXPECT_EQ(Line(Block(38), "dialog"), "none");
}

// "Display_Number" above 0 keeps start-up from recording a monitor: the dialog then keeps to the game window's own
// display (1,024 pixels wide headless) instead of standing at x = -200.
TEST_F(DebugKeysRun, WithNoMonitorRecordedTheWindowKeepsToTheGamesDisplay) {
  std::ofstream(folder_ / "Game.ini", std::ios::binary) << "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nDisplay_Number=1\r\n";
  ASSERT_EQ(Play("5:F3,10:dump", 15, "Test_Of_Main"), 0) << ReadBytes(folder_ / "stderr.txt");
  const std::string block = Block(10);
  EXPECT_EQ(LineNumbers(block, "monitor"), (std::vector<long>{0, 0, 0, 0})) << block;
  const std::vector<long> game = LineNumbers(block, "game"), dialog = LineNumbers(block, "dialog");
  ASSERT_EQ(game.size(), 4u);
  ASSERT_EQ(dialog.size(), 4u) << block;
  EXPECT_EQ(dialog[0], std::min(game[2] + 2, 1024L - 200));
  EXPECT_EQ(dialog[1], game[1]);
}

TEST_F(DebugKeysRun, OutsideTestPlayF3OpensNothing) {
  ASSERT_EQ(Play("5:F3,10:dump", 15, ""), 0) << ReadBytes(folder_ / "stderr.txt");
  EXPECT_NE(ReadBytes(folder_ / "script_dump.txt").find("dialog none"), std::string::npos);
}

// F11 alone in test play shows what it reloads over the darkened frame (the reload follows the notice) and leaves
// the window and the debug window as they are; Shift+F11 switches to the full screen of window mode, a maximised
// window.
TEST_F(DebugKeysRun, F11InTestPlayReloadsTheDataAndLeavesTheWindow) {
  fs::create_directories(folder_ / "shots");
  ASSERT_EQ(Play("5:F3,10:F11,20:dump,25:SHIFT+F11,30:dump", 35, "Test_Of_Main",
                 kFrameClock + " ZARV_GAME_CAPTURE=10,11 ZARV_GAME_CAPTURE_DIR=shots"),
            0)
      << ReadBytes(folder_ / "stderr.txt");
  const std::string after = Block(20);
  EXPECT_EQ(LineNumbers(after, "dialog").size(), 4u) << after;
  EXPECT_EQ(LineNumbers(after, "client"), (std::vector<long>{640, 480})) << after;
  EXPECT_EQ(Line(after, "scale"), "1.000");
  EXPECT_EQ(Line(after, "maximized"), "0");
  // The frame of the key (the 11th, after poll 10) holds the reload's notice: the screen darkened, the lines in
  // light blue from y = 150 to 294.
  const RunImage before = DecodeRunImage(folder_ / "shots" / "frame_00010.png");
  const RunImage notice = DecodeRunImage(folder_ / "shots" / "frame_00011.png");
  EXPECT_LT(DarkShare(before), 0.05);
  EXPECT_GT(DarkShare(notice), 0.8);
  size_t lightBlue = 0;
  for (size_t i = 150 * 640; i < 310 * 640 && i < notice.pixels.size(); ++i) {
    const uint32_t p = notice.pixels[i];
    lightBlue += (p & 0xFF) >= 200 && ((p >> 16) & 0xFF) >= 120 && ((p >> 16) & 0xFF) <= 210;
  }
  EXPECT_GT(lightBlue, 50u);
  EXPECT_EQ(Line(Block(30), "maximized"), "1");
}

TEST_F(DebugKeysRun, F12ReturnsToTheTitle) {
  ASSERT_EQ(Play("20:F12", 40, "Test_Of_Main"), 0) << ReadBytes(folder_ / "stderr.txt");
  const std::string log = ReadBytes(folder_ / "Log.txt");
  size_t entries = 0;
  for (size_t at = 0; (at = log.find("Map 0 entered", at)) != std::string::npos; ++at) ++entries;
  // The start map once at the start, once more after the return to the title.
  EXPECT_EQ(entries, 2u) << log;
}

// On the frame clock the village's people move between frames 19, 20 and 21, so the screenshot taken at poll 19
// (the 20th frame's) must hold that frame and no other. The reference run draws the same frames without the key.
TEST_F(DebugKeysRun, PrintScreenWritesAScreenshotAndWaitsForAKey) {
  const std::string clock = "TZ=UTC ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_CAPTURE=19,20,21 ";
  CopyWholeGame();
  fs::create_directories(folder_ / "reference");
  ASSERT_EQ(Run(clock + "ZARV_GAME_FRAMES=22 ZARV_GAME_CAPTURE_DIR=reference", ""), 0) << ReadBytes(folder_ / "stderr.txt");
  // The scripted player lets go of PrintScreen and presses Return while the notice waits; the wait ends and the
  // run goes on to its last frame.
  fs::create_directories(folder_ / "shots");
  ASSERT_EQ(Run(clock + "ZARV_GAME_FRAMES=22 ZARV_GAME_CAPTURE_DIR=shots ZARV_GAME_SCRIPT=19:SYSRQ", ""), 0)
      << ReadBytes(folder_ / "stderr.txt");
  std::vector<std::string> shots;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ScreenShot_", 0) == 0) shots.push_back(name);
  }
  // Named from the game's calendar, 2023-11-14 22:13:20 UTC: "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png".
  ASSERT_EQ(shots, std::vector<std::string>{"ScreenShot_2023_1114_22_13_20.png"});
  // The key came while the game still stood at the screenshot's poll.
  EXPECT_NE(ReadBytes(folder_ / "script_dump.txt").find("waiting poll 19\n"), std::string::npos)
      << ReadBytes(folder_ / "script_dump.txt");

  const RunImage shot = DecodeRunImage(folder_ / shots[0]);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  const RunImage frame = DecodeRunImage(folder_ / "reference" / "frame_00020.png");
  ASSERT_EQ(frame.pixels.size(), shot.pixels.size());
  EXPECT_TRUE(shot.pixels == frame.pixels) << "the screenshot is not the frame drawn at its poll";
  EXPECT_FALSE(shot.pixels == DecodeRunImage(folder_ / "reference" / "frame_00019.png").pixels);
  EXPECT_FALSE(shot.pixels == DecodeRunImage(folder_ / "reference" / "frame_00021.png").pixels);

  // The notice covers rows 192 to 287 (0.4 and 0.6 of the height) of that frame and leaves the rest alone.
  const RunImage noticed = DecodeRunImage(folder_ / "shots" / "frame_00020.png");
  ASSERT_EQ(noticed.pixels.size(), shot.pixels.size());
  size_t outside = 0, inside = 0;
  for (size_t i = 0; i < shot.pixels.size(); ++i) {
    const size_t row = i / 640;
    if (shot.pixels[i] == noticed.pixels[i]) continue;
    (row >= 192 && row < 288 ? inside : outside) += 1;
  }
  EXPECT_EQ(outside, 0u);
  EXPECT_GT(inside, 640u * 96 / 2);
}

// The offscreen desktop (1,024 x 768, less a caption: 1,024 x 745) cannot take the 640 x 480 screen twice over, so
// F4 goes from scale 1 to a maximised window without a caption, and the next F4 back to scale 1 with its caption.
TEST_F(DebugKeysRun, F4CyclesBetweenScaleOneAndAMaximisedWindow) {
  ASSERT_EQ(Play("2:dump,5:F4,8:dump,15:F4,18:dump,25:F4,28:dump", 30, "", kFrameClock), 0) << ReadBytes(folder_ / "stderr.txt");
  struct Expected {
    int poll;
    const char* maximized;
    bool caption;
  } expected[] = {{2, "0", true}, {8, "1", false}, {18, "0", true}, {28, "1", false}};
  for (const Expected& e : expected) {
    const std::string block = Block(e.poll);
    SCOPED_TRACE(block);
    ASSERT_FALSE(block.empty());
    // MainWindowHook saw the system command that the key sent.
    EXPECT_EQ(Line(block, "maximized"), e.maximized);
    const std::vector<long> game = LineNumbers(block, "game"), client = LineNumbers(block, "client");
    ASSERT_EQ(game.size(), 4u);
    ASSERT_EQ(client.size(), 2u);
    const long frameWidth = game[2] - game[0] - client[0], frameHeight = game[3] - game[1] - client[1];
    EXPECT_EQ(frameHeight > frameWidth, e.caption) << "frame " << frameWidth << " x " << frameHeight;
    if (e.maximized == std::string("0")) {
      EXPECT_EQ(Line(block, "scale"), "1.000");
      EXPECT_EQ(client, (std::vector<long>{640, 480}));
    }
  }
  // Back at scale 1 the notice of the maximised window's scale is gone at once, not after its 3.5 seconds.
  EXPECT_EQ(Line(Block(8), "title"), ScaleNotice(3));
  EXPECT_EQ(Line(Block(18), "title"), kPlainTitle);
}

// A scale other than 1 puts a notice in the title for 3.5 seconds of the frame clock, counting down the whole
// seconds left; when fewer than one is left the plain title comes back. F8 cuts the notice short.
TEST_F(DebugKeysRun, TheScaleNoticeCountsDownAndEndsOrF8CutsIt) {
  // F4 at poll 5 maximises the window (a scale just under 1 headless, where nothing resizes it).
  ASSERT_EQ(Play("5:F4,8:dump,60:dump,130:dump,180:dump", 185, "", kFrameClock), 0) << ReadBytes(folder_ / "stderr.txt");
  // 3.45 s left, then 2.58, 1.42 and none (60 frames a second).
  EXPECT_EQ(Line(Block(8), "title"), ScaleNotice(3));
  EXPECT_EQ(Line(Block(60), "title"), ScaleNotice(2));
  EXPECT_EQ(Line(Block(130), "title"), ScaleNotice(1));
  EXPECT_EQ(Line(Block(180), "title"), kPlainTitle);
  EXPECT_EQ(Line(Block(180), "maximized"), "1");

  fs::remove(folder_ / "script_dump.txt");
  fs::remove(folder_ / "Data.zarv");
  ASSERT_EQ(Play("5:F4,8:dump,30:F8,33:dump,130:dump", 135, "", kFrameClock), 0) << ReadBytes(folder_ / "stderr.txt");
  EXPECT_EQ(Line(Block(8), "title"), ScaleNotice(3));
  // F8 switched to the information line, and the notice does not come back while its time would have run.
  for (int poll : {33, 130}) {
    const std::string title = Line(Block(poll), "title");
    EXPECT_EQ(title.rfind("[描画FPS", 0), 0u) << poll << ": " << title;
    EXPECT_EQ(title.find("消去まで"), std::string::npos) << poll << ": " << title;
  }
}

// F9 in test play opens the variable watch view, which holds the game (its polls go on, its frames do not) and
// turns a page at each decide press: the test game's variables fill three pages. The capture of the frame that
// opened it shows the view's last page over the darkened screen. Outside test play, with the cursor lock not
// offered by the game, F9 does nothing.
TEST_F(DebugKeysRun, F9InTestPlayOpensTheVariableViewUntilItsLastPageIsDecided) {
  const std::string script = "5:F9,20:dump,40:RETURN,45:dump,50:RETURN,55:dump,60:RETURN,65:dump,75:dump";
  fs::create_directories(folder_ / "shots");
  ASSERT_EQ(Play(script, 15, "Test_Of_Main", kFrameClock + " ZARV_GAME_CAPTURE=5,6 ZARV_GAME_CAPTURE_DIR=shots"), 0)
      << ReadBytes(folder_ / "stderr.txt");
  // Fifteen frames take polls 0 to 14 when nothing holds the game. The view held it from poll 6 until the third
  // press at poll 60; then the frames 7 to 15 took polls 61 to 69.
  for (int poll : {20, 45, 55, 65}) EXPECT_FALSE(Block(poll).empty()) << poll;
  EXPECT_TRUE(Block(75).empty());
  EXPECT_LT(DarkShare(DecodeRunImage(folder_ / "shots" / "frame_00005.png")), 0.05);
  EXPECT_GT(DarkShare(DecodeRunImage(folder_ / "shots" / "frame_00006.png")), 0.9);

  fs::remove_all(folder_ / "shots");
  fs::create_directories(folder_ / "shots");
  fs::remove(folder_ / "script_dump.txt");
  fs::remove(folder_ / "Data.zarv");
  ASSERT_EQ(Play(script, 15, "", kFrameClock + " ZARV_GAME_CAPTURE=6 ZARV_GAME_CAPTURE_DIR=shots"), 0)
      << ReadBytes(folder_ / "stderr.txt");
  EXPECT_TRUE(Block(20).empty());
  EXPECT_LT(DarkShare(DecodeRunImage(folder_ / "shots" / "frame_00006.png")), 0.05);
}

// F5 turns the frame-skip level 0, 1, 2 and back to 0; the information line (F8) names each level, and
// "Game.ini" keeps the last as "FrameSkip".
TEST_F(DebugKeysRun, F5TurnsTheFrameSkipLevelAndGameIniKeepsIt) {
  ASSERT_EQ(Play("2:F8,6:dump,10:F5,16:dump,20:F5,26:dump,30:F5,36:dump", 40, "", kFrameClock), 0)
      << ReadBytes(folder_ / "stderr.txt");
  const struct {
    int poll;
    const char* level;
  } expected[] = {{6, "[高スペック用/なめらか(F5で変更)]"},
                  {16, "[中スペック用/ノーマル(F5で変更)]"},
                  {26, "[低スペック用/ガクガク(F5で変更)]"},
                  {36, "[高スペック用/なめらか(F5で変更)]"}};
  for (const auto& e : expected) {
    const std::string title = Line(Block(e.poll), "title");
    EXPECT_NE(title.find(e.level), std::string::npos) << e.poll << ": " << title;
  }
  EXPECT_NE(Ini().find("\r\nFrameSkip=0\r\n"), std::string::npos) << Ini();

  fs::remove(folder_ / "Data.zarv");
  ASSERT_EQ(Play("10:F5", 20, "", kFrameClock), 0) << ReadBytes(folder_ / "stderr.txt");
  EXPECT_NE(Ini().find("\r\nFrameSkip=1\r\n"), std::string::npos) << Ini();
}
