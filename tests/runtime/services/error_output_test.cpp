// The error output over fake hooks in a temporary working folder: the log's four entries, the game folder
// stripped, the debug log lines with the running command's location, the halves cut at whole characters, a log
// that cannot be opened left in place, and the wait for the player.
#include "runtime/services/error_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// State read and written by the fake hooks; the hooks are captureless lambdas, so they reach it
// through the global rec, which SetUp points at this fixture's copy.
struct Recorded {
  bool suppressed = false;
  bool closing = false;
  std::vector<std::string> debugLines;
  std::string lastError;
  std::vector<std::string> band;
  std::vector<ErrorWaitInput> polls;  // scripted, one per poll; past the end: a fresh press
  size_t pollCount = 0;
  int functionKeyRuns = 0;
  int closeExits = 0;
  int fontRestores = 0;
  // pumpMessages decrements before testing, so 4 pumps give true, true, true, then false on the
  // fourth, which ends the program.
  int pumpsLeft = 1000;  // pumps before the program ends
};
Recorded* rec = nullptr;

class ErrorOutputTest : public testing::Test {
 protected:
  // The log file is opened by a relative name, so each test runs with a new temporary folder as
  // its working folder.
  void SetUp() override {
    savedCwd_ = fs::current_path();
    std::string templ = (fs::temp_directory_path() / "zarv_errors_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    folder_ = templ;
    fs::current_path(folder_);
    rec = &recorded_;
    // The real hooks are saved and restored in TearDown; all hooks are replaced here with fakes.
    savedHooks_ = ErrorOutput;
    ErrorOutput = {};
    ErrorOutput.suppressed = [] { return rec->suppressed; };
    ErrorOutput.gameFolder = [] { return std::string("/games/Quest/"); };
    ErrorOutput.windowCloseRequested = [] { return rec->closing; };
    ErrorOutput.drawBand = [](const std::string& a, const std::string& b, const std::string& c) {
      rec->band = {a, b, c};
    };
    ErrorOutput.appendDebugLog = [](const std::string& line) { rec->debugLines.push_back(line); };
    ErrorOutput.storeLastError = [](const std::string& text) { rec->lastError = text; };
    ErrorOutput.pumpMessages = [] { return --rec->pumpsLeft > 0; };
    ErrorOutput.pollInput = [] {
      size_t i = rec->pollCount++;
      // Once the script runs out every poll is a fresh press, so each wait ends.
      return i < rec->polls.size() ? rec->polls[i] : ErrorWaitInput{false, true, true};
    };
    ErrorOutput.handleFunctionKeys = [] { ++rec->functionKeyRuns; };
    ErrorOutput.waitMilliSeconds = [](int) {};
    ErrorOutput.restoreFontSize = [] { ++rec->fontRestores; };
    ErrorOutput.closeExit = [] { ++rec->closeExits; };
    RunningCommand = {};
  }
  void TearDown() override {
    ErrorOutput = savedHooks_;
    RunningCommand = {};
    rec = nullptr;
    fs::current_path(savedCwd_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  static std::string Log() {
    std::ifstream in(kErrorLogFileName, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  Recorded recorded_;
  fs::path savedCwd_;
  fs::path folder_;
  ErrorOutputHooks savedHooks_;
};

TEST_F(ErrorOutputTest, FourEntriesPerCallWithTheLocationInTheDebugLog) {
  RunningCommand = {12, 3, 40};
  ShowErrorMessage("first", "second\nline", "");
  RunningCommand = {-1, -1, 7};
  // Each call writes its three texts and a dash separator line to the log with CRLF endings, an
  // embedded newline becoming CRLF too; the last error joins the three with newlines.
  ShowErrorMessage("again", "", "third");
  EXPECT_EQ(Log(),
            "first\r\nsecond\r\nline\r\n\r\n--------------------\r\n"
            "again\r\n\r\nthird\r\n--------------------\r\n");
  const std::vector<std::string> expectedDebug = {
      "first", "second\nline", "", " -->[MapEv12/ｺﾓﾝ3/40行]", "again", "", "third", " -->[7行]"};
  EXPECT_EQ(recorded_.debugLines, expectedDebug);
  EXPECT_EQ(recorded_.lastError, "again\n\nthird");
  EXPECT_EQ(recorded_.fontRestores, 2);
  EXPECT_EQ(recorded_.closeExits, 0);
}

TEST_F(ErrorOutputTest, SuppressedCallsLeaveNoTrace) {
  recorded_.suppressed = true;
  ShowErrorMessage("a", "b", "c");
  EXPECT_FALSE(fs::exists(kErrorLogFileName));
  EXPECT_TRUE(recorded_.debugLines.empty());
  EXPECT_TRUE(recorded_.band.empty());
  EXPECT_EQ(recorded_.pollCount, 0u);
}

TEST_F(ErrorOutputTest, GameFolderIsStripped) {
  struct Case {
    const char* text1;
    const char* text2;
    const char* band1;
    const char* band2;
  } cases[] = {
      {"cannot read /games/Quest/Data/a.png", "cannot read /games/Quest/Data/a.png", "Data/a.png",
       "cannot read /games/Quest/Data/a.png"},
      {"/games/Quest/BGM/x.ogg", "/games/Quest/BGM/x.ogg", "BGM/x.ogg", "BGM/x.ogg"},
      {"no folder here", "/games/Other/y", "no folder here", "/games/Other/y"},
  };
  // The first band line loses everything up to and through the game folder, while the other two
  // lose only a folder at their start; text naming another folder is kept as it is.
  for (const Case& c : cases) {
    ShowErrorMessage(c.text1, c.text2, c.text2);
    ASSERT_EQ(recorded_.band.size(), 3u);
    EXPECT_EQ(recorded_.band[0], c.band1) << c.text1;
    EXPECT_EQ(recorded_.band[1], c.band2) << c.text2;
    EXPECT_EQ(recorded_.band[2], c.band2) << c.text2;
  }
}

TEST(ErrorOutputHalves, CutAtAWholeCharacter) {
  struct Case {
    std::string text;
    std::string first;
  } cases[] = {
      {"abcdef", "abc"},
      {"abcde", "ab"},
      {"あいう", "あ"},        // 9 bytes: half is 4, inside "い", back to 3
      {"aあい", "a"},          // 7 bytes: half is 3, inside "あ", back to 1
      {"ああ", "あ"},          // 6 bytes: half is 3, a boundary
      {"é", ""},               // 2 bytes: half is 1, inside the only character
      {"", ""},
  };
  for (const Case& c : cases) {
    // The first half takes at most half the bytes, moved back to a character start: "abcde" has 5
    // bytes, half is 2, giving "ab"; the halves always join to the original.
    TextHalves h = CutTextInHalves(c.text);
    EXPECT_EQ(h.first, c.first) << c.text;
    EXPECT_EQ(h.first + h.second, c.text) << c.text;
  }
}

TEST_F(ErrorOutputTest, ALogThatCannotBeOpenedIsNeverDeleted) {
  fs::create_directory(kErrorLogFileName);  // in the way of the file, and removable if the output tried
  // A directory holding the log's name makes the append fail, and it must still be there
  // afterwards.
  EXPECT_FALSE(AppendErrorLog("lost"));
  EXPECT_TRUE(fs::is_directory(kErrorLogFileName));

  fs::remove(kErrorLogFileName);
  EXPECT_TRUE(AppendErrorLog("one"));
  EXPECT_TRUE(AppendErrorLog("two"));
  EXPECT_EQ(Log(), "one\r\ntwo\r\n");
}

TEST_F(ErrorOutputTest, WaitForThePlayer) {
  // The three fields are a function key, a new press and a held key.
  const ErrorWaitInput idle{};
  const ErrorWaitInput held{false, false, true};
  const ErrorWaitInput fresh{false, true, true};
  const ErrorWaitInput f12{true, false, false};
  struct Case {
    const char* what;
    std::vector<ErrorWaitInput> polls;
    size_t pollsTaken;
    int functionKeyRuns;
  } cases[] = {
      {"a fresh press ends it at once", {idle, idle, fresh, idle}, 3, 0},
      {"a key held from before ends it on the eleventh poll",
       {held, held, held, held, held, held, held, held, held, held, held, idle},
       11,
       0},
      {"letting go restarts the count",
       {held, held, held, held, held, idle, held, held, held, held, held, held, held, held, held, held, held},
       17,
       0},
      {"F11 or F12 runs the function keys and leaves", {idle, f12, fresh}, 2, 1},
  };
  // Each case sets the script and counters afresh, then checks how many polls the wait took and
  // whether the function keys ran.
  for (const Case& c : cases) {
    recorded_.polls = c.polls;
    recorded_.pollCount = 0;
    recorded_.functionKeyRuns = 0;
    ShowErrorMessage("x", "", "");
    EXPECT_EQ(recorded_.pollCount, c.pollsTaken) << c.what;
    EXPECT_EQ(recorded_.functionKeyRuns, c.functionKeyRuns) << c.what;
  }
  EXPECT_EQ(recorded_.closeExits, 0);
}

TEST_F(ErrorOutputTest, ClosingWindowTakesTheCloseExitAfterLogging) {
  // With the window closing, the log is still written, but the band is never drawn and the close
  // exit runs.
  recorded_.closing = true;
  ShowErrorMessage("a", "b", "c");
  EXPECT_EQ(recorded_.closeExits, 1);
  EXPECT_TRUE(recorded_.band.empty());
  EXPECT_EQ(Log(), "a\r\nb\r\nc\r\n--------------------\r\n");

  recorded_.closing = false;
  recorded_.polls = {ErrorWaitInput{}, ErrorWaitInput{}, ErrorWaitInput{}};
  recorded_.pumpsLeft = 4;  // two pumps before the wait, the program ends at the second pump of the first poll
  ShowErrorMessage("b", "", "");
  EXPECT_EQ(recorded_.closeExits, 2);
  EXPECT_EQ(recorded_.pollCount, 1u);
  EXPECT_EQ(recorded_.fontRestores, 0);
}

// A reporter hook takes the three texts unchanged, with the game folder not removed, and neither
// the log nor the wait is used.
TEST_F(ErrorOutputTest, AReporterTakesTheLinesInsteadOfTheLogAndTheScreen) {
  ErrorOutput.report = [](const std::string& a, const std::string& b, const std::string& c) {
    rec->band = {a, b, c};
  };
  ShowErrorMessage("/games/Quest/a", "b", "c");
  EXPECT_FALSE(fs::exists(kErrorLogFileName));
  EXPECT_EQ(recorded_.band, (std::vector<std::string>{"/games/Quest/a", "b", "c"}));
  EXPECT_EQ(recorded_.pollCount, 0u);
}

}  // namespace
