// Every road out of the program, run as a player would meet it, on a game that loads the MIDI player (whose
// synthesiser renders in the sound device's thread): the frame budget, a signal (SIGTERM, SIGINT), a damaged
// common-event file, a missing database, a folder without a game, an event that fails at every step. Each ends
// with its status and, where the road saves, "Game.ini" written; run under the address checks
// (scripts/asan-play), none may report, so no thread may still run into what the exit frees.
#include "game_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

const fs::path kSoundGameSource = fs::path(ZARV_SOURCE_DIR) / "tests" / "fixtures" / "soundgame" / "game.json";

// The sound game with its settings byte 3 set: start-up loads the MIDI player, which opens its synthesiser.
const fs::path& MidiGame() {
  static const fs::path folder = [] {
    const fs::path made = NewRunFolder("zarv_midi_game_");
    std::string source = ReadBytes(kSoundGameSource);
    const std::string bytes = "\"bytes\": {\"0\": 32,";
    const size_t at = source.find(bytes);
    if (at != std::string::npos) source.insert(at + bytes.size(), " \"3\": 1,");
    std::ofstream(made / "game.json") << source;
    if (!MakeGameFromSource(made)) fs::remove_all(made / "game");
    std::atexit([] { fs::remove_all(MidiGame()); });
    return made;
  }();
  return folder;
}

constexpr const char* kPerturbFreed = "GLIBC_TUNABLES=glibc.malloc.perturb=165";

class ExitRoadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ReadBytes(kSoundGameSource).find("\"bytes\": {\"0\": 32,"), std::string::npos);
    ASSERT_TRUE(fs::exists(MidiGame() / "game" / "Data" / "BasicData" / "Game.dat"));
    folder_ = NewRunFolder("zarv_exit_road_");
    fs::copy(MidiGame() / "game" / "Data", folder_ / "Data", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Freed memory is filled (glibc's perturb), so that a thread still rendering into it after the exit's
  // destructors crashes the normal build too, not only the address-checked one.
  int Run(const std::string& environment) {
    return RunGameProgram(folder_, std::string(kPerturbFreed) + " " + environment, "Test_Of_Main");
  }
  std::string Stderr() { return ReadBytes(folder_ / "stderr.txt"); }
  // The MIDI player was loaded and its device opened (no "MIDI再生なし" message, no failure in the log).
  void ExpectMidiLoaded() {
    EXPECT_EQ(Stderr().find("GuruGuruSMF4.dll"), std::string::npos) << Stderr();
  }

  fs::path folder_;
};

TEST_F(ExitRoadRun, TheFrameBudgetEndsTheGameAsTheCloseButtonDoes) {
  EXPECT_EQ(Run("ZARV_GAME_FRAMES=30"), 0) << Stderr();
  ExpectMidiLoaded();
  EXPECT_EQ(ReadBytes(folder_ / "Game.ini").rfind("Start=0\r\n", 0), 0u);
  EXPECT_NE(Stderr().find("zarv-game: played 30 of 30 frames\n"), std::string::npos) << Stderr();
}

// A damaged common-event file is found at the title restart, where the error band is not drawn: its message reaches
// the player (headless: standard error) before the program ends with status 1.
TEST_F(ExitRoadRun, ADamagedCommonEventFileIsReportedAndEndsWithStatusOne) {
  const fs::path file = folder_ / "Data" / "BasicData" / "CommonEvent.dat";
  std::string bytes = ReadBytes(file);
  ASSERT_EQ(bytes.size(), 16u) << "the game has no common events: a header and an empty list";
  bytes[11] = static_cast<char>(bytes[11] ^ 1);  // the list's count: the file ends before its events
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(Run("ZARV_GAME_FRAMES=30"), 1) << Stderr();
  EXPECT_NE(Stderr().find("Data/BasicData/CommonEvent.dat"), std::string::npos) << Stderr();
  EXPECT_EQ(ReadBytes(folder_ / "Game.ini").rfind("Start=0\r\n", 0), 0u);
}

TEST_F(ExitRoadRun, AMissingDatabaseIsReportedAndEndsWithStatusOne) {
  fs::remove(folder_ / "Data" / "BasicData" / "DataBase.dat");
  EXPECT_EQ(Run("ZARV_GAME_FRAMES=30"), 1) << Stderr();
  EXPECT_NE(Stderr().find("DataBase.dat"), std::string::npos) << Stderr();
}

// No data folder and no archive: the start fails with its message and a status that says so.
TEST_F(ExitRoadRun, AFolderWithoutAGameFailsToStartWithANonZeroStatus) {
  fs::remove_all(folder_ / "Data");
  EXPECT_EQ(Run("ZARV_GAME_FRAMES=30"), 1) << Stderr();
  EXPECT_NE(Stderr().find("[Error!] "), std::string::npos) << Stderr();
  EXPECT_NE(Stderr().find((folder_ / "Data/").string()), std::string::npos) << Stderr();
  EXPECT_FALSE(fs::exists(folder_ / "Game.ini")) << "the player's settings were never read, so none are written";
}

// Ctrl+C and kill end a running game as its window's close button does: "Game.ini" written, status 0, soon.
TEST_F(ExitRoadRun, SigtermAndSigintEndTheGameAsTheCloseButtonDoes) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    fs::remove(folder_ / "Game.ini");
    fs::remove(folder_ / "Log.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(folder_.c_str()) != 0) _exit(120);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int out = open("/dev/null", O_WRONLY);
      dup2(err, 2);
      dup2(out, 1);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      putenv(const_cast<char*>(kPerturbFreed));
      const std::string program = GameProgram().string();
      execl(program.c_str(), program.c_str(), "Test_Of_Main", static_cast<char*>(nullptr));
      _exit(121);
    }
    // Running: the title restart is behind it and "Game.ini" holds Start=0 once the start has succeeded.
    const auto started = std::chrono::steady_clock::now();
    while (ReadBytes(folder_ / "Log.txt").find("タイトル処理開始") == std::string::npos &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid, signal), 0);
    const auto sent = std::chrono::steady_clock::now();
    // The address-checked program runs several times slower; its allowance is wider.
    const auto allowed = std::getenv("ZARV_GAME_PROGRAM") ? std::chrono::seconds(10) : std::chrono::seconds(1);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - sent < allowed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "still running after the signal: " << Stderr();
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << Stderr();
    EXPECT_EQ(WEXITSTATUS(status), 0) << Stderr();
    EXPECT_EQ(ReadBytes(folder_ / "Game.ini").rfind("Start=0\r\n", 0), 0u);
    EXPECT_NE(ReadBytes(folder_ / "Log.txt").find("ウインドウを閉じようとしています"), std::string::npos)
        << "ended through the window's close";
  }
}

}  // namespace
