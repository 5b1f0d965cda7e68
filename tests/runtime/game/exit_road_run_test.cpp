// Every road out of the program, run as a player would meet it, on a game that loads the MIDI player (whose
// synthesiser renders in the sound device's thread): the frame budget, a signal (SIGTERM, SIGINT, SIGHUP), a
// damaged common-event file, a missing database, a folder without a game, a lost or missing display. Each ends
// with its status and, where the road saves, "Game.ini" written; run under the address checks
// (scripts/asan-play), none may report, so no thread may still run into what the exit frees.
#include "midi_game.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPerturbFreed = "GLIBC_TUNABLES=glibc.malloc.perturb=165";

class ExitRoadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ReadBytes(kSoundGameSource).find("\"bytes\": {\"0\": 32,"), std::string::npos);
    ASSERT_TRUE(fs::exists(MidiGame(MidiGameForm::AsMade) / "Data" / "BasicData" / "Game.dat"));
    folder_ = NewRunFolder("zarv_exit_road_");
    fs::copy(MidiGame(MidiGameForm::AsMade) / "Data", folder_ / "Data", fs::copy_options::recursive);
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

  // Starts the game in the folder with the signals at their defaults and unblocked, `unset` taken from the
  // environment and `environment` ("NAME=value") added, its standard error kept in "stderr.txt".
  pid_t StartGame(const std::vector<std::string>& environment, const std::vector<std::string>& unset = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(folder_.c_str()) != 0) _exit(120);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = open("/dev/null", O_WRONLY);
    dup2(err, 2);
    dup2(out, 1);
    for (const std::string& name : unset) unsetenv(name.c_str());
    for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
    putenv(const_cast<char*>(kPerturbFreed));
    const std::string program = GameProgram().string();
    execl(program.c_str(), program.c_str(), "Test_Of_Main", static_cast<char*>(nullptr));
    _exit(121);
  }
  // Running: the title restart is behind it and "Game.ini" holds Start=0 once the start has succeeded.
  void WaitForTheTitle() {
    const auto started = std::chrono::steady_clock::now();
    while (ReadBytes(folder_ / "Log.txt").find("タイトル処理開始") == std::string::npos &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  static constexpr int kStillRunning = -1;
  // The wait status, or kStillRunning (the game is then killed) when it did not end within `seconds`.
  static int WaitForTheEnd(pid_t pid, int seconds) {
    const auto since = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - since < std::chrono::seconds(seconds)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended != 0) return status;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return kStillRunning;
  }

  // The ends of "stderr.txt" and "Log.txt" of a game that a signal ended or that WaitForTheEnd had to kill, as
  // RunGameProgram gives them for the games it starts.
  std::string Died(int status) const {
    return DiedGameReport(folder_, 128 + (status == kStillRunning ? SIGKILL : WTERMSIG(status)));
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

// Ctrl+C, kill and a closed terminal end a running game as its window's close button does: "Game.ini" written,
// status 0, soon, and the lock released, so that the game starts again. The test's own parent may ignore SIGINT
// (every background job of a non-interactive shell does, and the disposition passes through exec): the game is
// started with the signals at their defaults, as from a terminal.
TEST_F(ExitRoadRun, SigtermSigintAndSighupEndTheGameAsTheCloseButtonDoes) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(folder_ / "Game.ini");
    fs::remove(folder_ / "Log.txt");
    const pid_t pid = StartGame({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_GT(pid, 0);
    WaitForTheTitle();
    ASSERT_EQ(kill(pid, signal), 0);
    // The close takes a few hundred milliseconds (a settling pause of 100 ms, the library's end, the synthesiser's);
    // on a machine loaded several times over its cores (a parallel suite beside other builds) it took over a
    // second. The address-checked program runs several times slower still.
    const auto sent = std::chrono::steady_clock::now();
    const int status = WaitForTheEnd(pid, std::getenv("ZARV_GAME_PROGRAM") ? 20 : 5);
    RecordProperty(std::string("ms_to_exit_after_") + sigabbrev_np(signal),
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - sent).count()));
    ASSERT_NE(status, kStillRunning) << "still running after the signal: " << Died(status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << Died(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << Stderr();
    EXPECT_EQ(ReadBytes(folder_ / "Game.ini").rfind("Start=0\r\n", 0), 0u);
    EXPECT_NE(ReadBytes(folder_ / "Log.txt").find("ウインドウを閉じようとしています"), std::string::npos)
        << "ended through the window's close";
  }
  // Each road released the lock: the next signal's game started, and after the last one (SIGHUP) the game starts
  // again too.
  EXPECT_EQ(Run("ZARV_GAME_FRAMES=10"), 0) << "the next start: " << Stderr();
}

// The X server gone under a game whose MIDI piece plays (its synthesiser rendering in the sound device's thread):
// the game says so and ends with status 1, not by a signal from freed memory that the sound thread still read.
TEST_F(ExitRoadRun, ALostDisplayConnectionWhileMidiPlaysEndsWithStatusOne) {
  const fs::path xvfb = "/usr/bin/Xvfb";
  if (!fs::exists(xvfb)) GTEST_SKIP() << "no Xvfb (scripts/install-deps installs it)";
  fs::remove_all(folder_ / "Data");
  fs::copy(MidiGame(MidiGameForm::MidiFromTheStart) / "Data", folder_ / "Data", fs::copy_options::recursive);
  int numberPipe[2];
  ASSERT_EQ(pipe(numberPipe), 0);
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    close(numberPipe[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    // The server picks a free display number and writes it to the pipe once it accepts connections.
    const std::string fd = std::to_string(numberPipe[1]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(121);
  }
  close(numberPipe[1]);
  std::string number;
  char c = 0;
  while (read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(numberPipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const pid_t pid = StartGame({"SDL_VIDEODRIVER=x11", "DISPLAY=:" + number, "SDL_AUDIODRIVER=dummy"});
  ASSERT_GT(pid, 0);
  WaitForTheTitle();
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  const int status = WaitForTheEnd(pid, std::getenv("ZARV_GAME_PROGRAM") ? 20 : 5);
  ASSERT_NE(status, kStillRunning) << "still running without its display: " << Died(status);
  ExpectMidiLoaded();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << Died(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << Stderr();
  EXPECT_NE(Stderr().find("the connection to the display was lost"), std::string::npos) << Stderr();
}

// A display that was asked for (DISPLAY) but does not open: said on the standard error, status 1, at once; the
// game never runs unseen on a headless driver that nobody named.
TEST_F(ExitRoadRun, ADisplayThatDoesNotOpenIsReportedAndEndsWithStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    const char* said;
  };
  const Case cases[] = {
      {"a display without a server", {"DISPLAY=:7391", "XDG_RUNTIME_DIR=" + folder_.string()}, "\":7391\" (DISPLAY) cannot be opened"},
      {"no display at all", {"XDG_RUNTIME_DIR=" + folder_.string()}, "DISPLAY is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> environment = c.environment;
    environment.push_back("SDL_AUDIODRIVER=dummy");
    const pid_t pid = StartGame(environment, {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_GT(pid, 0);
    const int status = WaitForTheEnd(pid, std::getenv("ZARV_GAME_PROGRAM") ? 20 : 3);
    ASSERT_NE(status, kStillRunning) << "still running without a display: " << Died(status);
    ASSERT_TRUE(WIFEXITED(status)) << Died(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << Stderr();
    EXPECT_NE(Stderr().find(c.said), std::string::npos) << Stderr();
  }
}

}  // namespace
