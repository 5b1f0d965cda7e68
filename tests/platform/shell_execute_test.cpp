// Starting a program through the Windows-shaped shell call: its arguments, a missing program, unknown verbs; and
// opening any other file, which a headless run does not do but answers for.
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// ShellExecuteA answers with an HINSTANCE whose value above 32 means success and 32 or below an
// error code, so the tests compare it as an integer.
intptr_t Result(HINSTANCE value) { return reinterpret_cast<intptr_t>(value); }

// Children of this process that ended and were never waited for (state "Z" in /proc).
int EndedChildrenNotCollected() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // The command name sits in parentheses and may itself hold spaces or parentheses, so the
    // fields are read after the last ')': first the state letter, then the parent's pid. Entries
    // that are not processes have no stat line and are skipped.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == ::getpid() &&
        state == 'Z') {
      ++count;
    }
  }
  return count;
}

TEST(ShellExecute, StartsAProgramWithItsArgumentsAndRefusesWhatItCannotStart) {
  const fs::path folder = fs::temp_directory_path() / ("zarv_shell_execute_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path made = folder / "made by child";
  // The file name holds spaces, so it is quoted to reach touch as one argument.
  const std::string arguments = "\"" + made.string() + "\"";
  ASSERT_GT(Result(win::ShellExecuteA(nullptr, "", "/usr/bin/touch", arguments.c_str(), "", 1)), 32);
  // The child runs on its own; wait up to 5 s (500 × 10 ms) for its file to appear.
  for (int i = 0; i < 500 && !fs::exists(made); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(made));
  // The ended program does not stay behind as a child nobody collected.
  int left = EndedChildrenNotCollected();
  // Give the platform up to 2 s to collect the ended child.
  for (int i = 0; i < 200 && left > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = EndedChildrenNotCollected();
  }
  EXPECT_EQ(left, 0);

  EXPECT_LE(Result(win::ShellExecuteA(nullptr, "", (folder / "missing").string().c_str(), "", "", 1)), 32);
  // A verb other than the empty default is refused, as is an empty file name below.
  EXPECT_LE(Result(win::ShellExecuteA(nullptr, "print", "/usr/bin/touch", "x", "", 1)), 32);
  EXPECT_LE(Result(win::ShellExecuteA(nullptr, "", "", "", "", 1)), 32);
  std::error_code error;
  fs::remove_all(folder, error);
}

TEST(ShellExecute, StartsNothingHeadlessAndAnswersAsWindows) {
  // The last argument 0 keeps a video driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  char folder[] = "/tmp/zarv-shell-execute-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/DebugLog.txt";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  int startedBefore = 0;
  const int requestsBefore = PlatformShellExecuteCount(nullptr, 0, &startedBefore);
  EXPECT_GT(reinterpret_cast<intptr_t>(win::ShellExecuteA(nullptr, nullptr, "DebugLog.txt", "", folder, SW_SHOWNORMAL)), 32);
  EXPECT_EQ(reinterpret_cast<intptr_t>(win::ShellExecuteA(nullptr, nullptr, "Missing.txt", "", folder, SW_SHOWNORMAL)),
            SE_ERR_FNF);
  char last[512];
  int started = 0;
  // Both requests are counted and neither starts anything; the last request is kept as its folder
  // and file name joined.
  EXPECT_EQ(PlatformShellExecuteCount(last, sizeof(last), &started), requestsBefore + 2);
  EXPECT_EQ(started, startedBefore);
  EXPECT_EQ(std::string(last), std::string(folder) + "/Missing.txt");
  std::remove(file.c_str());
  rmdir(folder);
}

}  // namespace
