// The system command's restart through the shell's seam: "Game.ini" written, the program started again with its
// command line, the process ended with exit code 0 (both intercepted here).
#include "runtime/game/program_restart.h"

#include "runtime/game/interpreter_host.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/runtime_globals.h"
#include "tests/runtime/interpreter/command_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One request caught by the program-starter seam instead of a real start.
struct Started {
  std::string program, arguments;
};
// Function-local statics, so the seam lambdas can reach them without capturing anything.
std::vector<Started>& StartedPrograms() {
  static std::vector<Started> started;
  return started;
}
std::vector<int>& ExitCodes() {
  static std::vector<int> codes;
  return codes;
}

TEST(ProgramRestart, TheSystemCommandRestartsWithTheCommandLineAndEndsWithZero) {
  // mkdtemp fills in the X's and returns null on failure.
  char templ[] = "/tmp/zarv_restart_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const fs::path folder = templ;
  const fs::path previous = fs::current_path();
  // Game.ini is read from this folder at the end of the test; ExeFolder also points here.
  fs::current_path(folder);
  const std::string savedExe = ExeFolder, savedLine = CommandLineText;
  ExeFolder = folder.string() + "/";
  CommandLineText = "Test_Of_Main -f Data2";
  // The starter records the request and returns true as a successful start. The exit hook records
  // the code instead of ending the process.
  const ProgramStarter savedStarter = SetProgramStarter([](const std::string& program, const std::string& arguments) {
    StartedPrograms().push_back({program, arguments});
    return true;
  });
  const GameExitHook savedExit = SetGameExitHook([](int code) { ExitCodes().push_back(code); });

  InstallInterpreterHost();
  // A one-command list with one empty text; its handler is called directly through FindCommand.
  std::vector<Game_EventCommand> list = CommandList({{10001, 14}});
  list[0].texts = {""};
  Game_EventInterpreter interpreter;
  interpreter.StartOwnList(std::move(list), -1, -1);
  FindCommand(10001)->handler(interpreter);

  ASSERT_EQ(StartedPrograms().size(), 1u);
  EXPECT_EQ(StartedPrograms()[0].arguments, "Test_Of_Main -f Data2");
  EXPECT_FALSE(StartedPrograms()[0].program.empty());
  EXPECT_EQ(ExitCodes(), (std::vector<int>{0}));
  std::ifstream ini(folder / "Game.ini");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("Start=0"), std::string::npos);

  // Every seam and global is restored. The error_code form of remove_all reports failure without
  // throwing.
  InstallHostSeam(nullptr);
  SetGameExitHook(savedExit);
  SetProgramStarter(savedStarter);
  ExeFolder = savedExe;
  CommandLineText = savedLine;
  fs::current_path(previous);
  std::error_code error;
  fs::remove_all(folder, error);
}

}  // namespace
