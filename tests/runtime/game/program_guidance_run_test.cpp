// What the program tells its user: `--help` describes the arguments and every switch the program reads; a start
// that finds no game data says, beside the runtime's own message, how the game folder and "-f" are meant; a run
// with a frame budget closes with the frames it played, which a game that ended first must not pass off as its
// budget.
#include "game_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kTestGame = fs::path(ZARV_BINARY_DIR) / "testgame" / "whole";

std::string HelpText() {
  std::string text;
  FILE* out = popen(("'" + GameProgram().string() + "' --help 2>&1").c_str(), "r");
  if (out == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), out)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(out), 0) << "--help ends with status 0";
  return text;
}

TEST(ProgramHelp, DescribesTheDataFolderAndEverySwitchTheProgramReads) {
  const std::string help = HelpText();
  EXPECT_NE(help.find("Usage: zarv-game [Test_Of_Main] [-f FOLDER] [Use_Debug_Window]"), std::string::npos) << help;
  EXPECT_NE(help.find("FOLDER is the name of the data folder inside the game folder"), std::string::npos) << help;
  EXPECT_NE(help.find("zarv-game -f Data2"), std::string::npos) << "-f with an example";
  EXPECT_NE(help.find("SoftModeFlag=1"), std::string::npos) << "the renderer's choice";
  // Every environment switch the program's own sources read, so that a new one cannot stay undescribed.
  std::set<std::string> switches;
  const std::regex getenv(R"re(getenv\("(ZARV_[A-Z0-9_]+)"\))re");
  for (const fs::directory_entry& file : fs::directory_iterator(fs::path(ZARV_SOURCE_DIR) / "tools" / "zarv-game")) {
    const std::string code = ReadBytes(file.path());
    for (auto it = std::sregex_iterator(code.begin(), code.end(), getenv); it != std::sregex_iterator(); ++it) {
      switches.insert((*it)[1]);
    }
  }
  EXPECT_GE(switches.size(), 12u) << "the program's switches were found";
  for (const std::string& name : switches) EXPECT_NE(help.find(name), std::string::npos) << name;
}

// The game folder laid out for one start: `Data` (a data folder) or `Data.zarv` in the folder the program starts in
// or in a folder below it.
struct FolderCase {
  const char* name;
  const char* gameBelow;  // where the test game's Data.zarv goes, relative to the start folder ("" for none)
  const char* arguments;  // "%GAME%" stands for the absolute path of the start folder's "game"
  const char* hint;       // a piece of the hint; nullptr when none may be given
};

const FolderCase kFolderCases[] = {
    {"TheGameFolderGivenToDashF", "game", "-f %GAME%", "is a game folder (it holds Data): -f names the data folder"},
    {"ADataFolderThatIsNotThere", ".", "-f Data2", "-f FOLDER names the data folder inside the game folder"},
    {"StartedAboveTheGameFolder", "game", "", "holds no Data/ or Data.zarv: run zarv-game inside the game folder"},
    {"AnEmptyFolder", "", "", "holds no Data/ or Data.zarv"},
};

// A parameterised run in a fresh folder of its own.
template <class Case>
class RunInOwnFolder : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { folder_ = NewRunFolder("zarv_guidance_run_"); }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

using DataFolderHintRun = RunInOwnFolder<FolderCase>;

TEST_P(DataFolderHintRun, NamesTheFoldersAfterTheRuntimesOwnMessage) {
  const FolderCase& c = GetParam();
  if (*c.gameBelow != '\0') {
    fs::create_directories(folder_ / c.gameBelow);
    fs::copy_file(kTestGame / "Data.zarv", folder_ / c.gameBelow / "Data.zarv");
  }
  std::string arguments = c.arguments;
  if (const size_t at = arguments.find("%GAME%"); at != std::string::npos) {
    arguments.replace(at, 6, (folder_ / "game").string());
  }
  EXPECT_EQ(RunGameProgram(folder_, "ZARV_GAME_FRAMES=5", arguments), 1);
  const std::string err = ReadBytes(folder_ / "stderr.txt");
  const size_t message = err.find("[Error!] ");
  const size_t hint = err.find(c.hint);
  ASSERT_NE(message, std::string::npos) << "the runtime's own message stays: " << err;
  ASSERT_NE(hint, std::string::npos) << err;
  EXPECT_LT(message, hint) << err;
  if (*c.gameBelow != '\0' && std::string(c.gameBelow) != ".") {
    EXPECT_NE(err.find("cd '" + (folder_ / c.gameBelow).string() + "' && zarv-game\n"), std::string::npos) << err;
  }
  EXPECT_NE(err.find("zarv-game: played 0 of 5 frames\n"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataFolderHintRun, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The frames a run with a budget played, from its closing line "zarv-game: played F of N frames"; -1 without one.
int FramesPlayed(const std::string& stderrText, int budget) {
  const std::string head = "zarv-game: played ";
  const size_t end = stderrText.rfind(" of " + std::to_string(budget) + " frames\n");
  const size_t start = end == std::string::npos ? std::string::npos : stderrText.rfind(head, end);
  if (start == std::string::npos) return -1;
  return std::atoi(stderrText.c_str() + start + head.size());
}

// The event game with its auto-run event replaced by a wait of 20 frames and the end of the game (command 175).
const fs::path& GameThatEndsAfter20Frames() {
  static const fs::path folder = [] {
    const fs::path made = NewRunFolder("zarv_game_that_ends_");
    std::string json = ReadBytes(fs::path(ZARV_SOURCE_DIR) / "tests" / "fixtures" / "eventgame" / "game.json");
    const size_t commands = json.find("\"commands\": [");
    const size_t end = json.find("]\n", json.find("{\"args\": [173", commands));
    if (commands != std::string::npos && end != std::string::npos) {
      json.replace(commands, end + 1 - commands, "\"commands\": [{\"args\": [180, 20]}, {\"args\": [175]}]");
    }
    std::ofstream(made / "game.json") << json;
    if (!MakeGameFromSource(made)) fs::remove_all(made / "game");
    std::atexit([] { fs::remove_all(GameThatEndsAfter20Frames()); });
    return made;
  }();
  return folder;
}

struct BudgetCase {
  const char* name;
  bool endsItself;  // the game that ends after 20 frames, else the test game
  int budget;
  int fewest, most;  // the frames the closing line may report
};

const BudgetCase kBudgetCases[] = {
    {"TheBudgetIsPlayedWhole", false, 30, 30, 30},
    // Its last frame does not finish: the end of the game leaves it before its drawing.
    {"AGameThatEndsFirstTellsFewerFrames", true, 120, 20, 22},
};

using FramesPlayedRun = RunInOwnFolder<BudgetCase>;

TEST_P(FramesPlayedRun, TheClosingLineGivesTheFramesThatRan) {
  const BudgetCase& c = GetParam();
  if (c.endsItself) {
    ASSERT_TRUE(fs::exists(GameThatEndsAfter20Frames() / "game" / "Data"));
    fs::copy(GameThatEndsAfter20Frames() / "game" / "Data", folder_ / "Data", fs::copy_options::recursive);
  } else {
    fs::copy_file(kTestGame / "Data.zarv", folder_ / "Data.zarv");
  }
  EXPECT_EQ(RunGameProgram(folder_, "ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=" + std::to_string(c.budget)),
            0);
  const std::string err = ReadBytes(folder_ / "stderr.txt");
  const int played = FramesPlayed(err, c.budget);
  EXPECT_GE(played, c.fewest) << err;
  EXPECT_LE(played, c.most) << err;
  EXPECT_EQ(err.rfind("zarv-game: played "), err.rfind('\n', err.size() - 2) + 1) << "the last line: " << err;
  EXPECT_EQ(err.find("names the data folder"), std::string::npos) << "a game that starts gets no hint: " << err;
  EXPECT_EQ(err.find("holds no Data"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Budgets, FramesPlayedRun, ::testing::ValuesIn(kBudgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
