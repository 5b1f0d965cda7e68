// Starting a program through the Windows-shaped shell call: its arguments, a missing program, unknown verbs.
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

intptr_t Result(HINSTANCE value) { return reinterpret_cast<intptr_t>(value); }

TEST(ShellExecute, StartsAProgramWithItsArgumentsAndRefusesWhatItCannotStart) {
  const fs::path folder = fs::temp_directory_path() / ("zarv_shell_execute_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path made = folder / "made by child";
  const std::string arguments = "\"" + made.string() + "\"";
  ASSERT_GT(Result(win::ShellExecuteA(nullptr, "", "/usr/bin/touch", arguments.c_str(), "", 1)), 32);
  for (int i = 0; i < 500 && !fs::exists(made); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(made));

  EXPECT_LE(Result(win::ShellExecuteA(nullptr, "", (folder / "missing").string().c_str(), "", "", 1)), 32);
  EXPECT_LE(Result(win::ShellExecuteA(nullptr, "print", "/usr/bin/touch", "x", "", 1)), 32);
  EXPECT_LE(Result(win::ShellExecuteA(nullptr, "", "", "", "", 1)), 32);
  std::error_code error;
  fs::remove_all(folder, error);
}

}  // namespace
