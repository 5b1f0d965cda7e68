/*
 * Tests splitting, parsing and the archive path built from the data folder. SplitCommandLine
 * breaks a line at spaces, tabs and line ends, keeps at most 50 tokens and cuts each token to 255
 * bytes; ParseCommandLine reads the switches from those tokens.
 */
#include "runtime/game/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, SplitsAtWhiteSpaceAndBoundsTokens) {
  EXPECT_EQ(SplitCommandLine("  a\tb \r\n c  "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(SplitCommandLine("").empty());
  std::string many;
  for (int i = 0; i < 60; ++i) many += "t" + std::to_string(i) + " ";
  auto tokens = SplitCommandLine(many);
  ASSERT_EQ(tokens.size(), 50u);
  EXPECT_EQ(tokens.back(), "t49");
  EXPECT_EQ(SplitCommandLine(std::string(300, 'x'))[0].size(), 255u);
}

TEST(CommandLine, ExaminesTheFirstFortyTokensExactly) {
  struct Case {
    const char* line;
    bool testPlay;
    const char* dataFolder;
    bool debugWindow;
  };
  std::string fortyFirst;
  for (int i = 0; i < 40; ++i) fortyFirst += "x ";
  std::string fortiethDash;
  for (int i = 0; i < 39; ++i) fortiethDash += "x ";
  const std::string late = fortyFirst + "Test_Of_Main";
  const std::string dashAt40 = fortiethDash + "-f Late";
  // Only the first 40 tokens are examined: Test_Of_Main as token 41 is ignored, while -f as token
  // 40 still takes token 41. Switch names are case-sensitive, a token taken as the folder is not
  // read as a switch, the folder gets a trailing slash, and a -f with nothing after it gives "/".
  const Case cases[] = {
      {"Test_Of_Main", true, "", false},
      {"test_of_main", false, "", false},
      {"-f MyData", false, "MyData/", false},
      {"Test_Of_Main -f", true, "/", false},
      {"-f Test_Of_Main", false, "Test_Of_Main/", false},
      {"Use_Debug_Window Test_Of_Main", true, "", true},
      {late.c_str(), false, "", false},
      {dashAt40.c_str(), false, "Late/", false},
  };
  for (const Case& c : cases) {
    CommandLineOptions o = ParseCommandLine(SplitCommandLine(c.line));
    EXPECT_EQ(o.testPlay, c.testPlay) << c.line;
    EXPECT_EQ(o.dataFolder, c.dataFolder) << c.line;
    EXPECT_EQ(o.useDebugWindow, c.debugWindow) << c.line;
  }
}

}  // namespace


namespace {

TEST(CommandLine, TheDataFolderNamesTheArchivePreloadedWhole) {
  struct Case {
    const char* exeFolder;
    const char* dataFolder;
    const char* path;
  };
  const Case cases[] = {
      {"/home/player/game/", "Data/", "/home/player/game/Data.zarv"},
      {"/home/player/game/", "MyData/", "/home/player/game/MyData.zarv"},
      {"/g/", "/", "/g/.zarv"},
  };
  // The path is the executable folder, then the data folder without its trailing slash, then
  // ".zarv", so a data folder of "/" gives "/g/.zarv".
  for (const Case& c : cases) EXPECT_EQ(SingleArchivePreloadPath(c.exeFolder, c.dataFolder), c.path) << c.dataFolder;
}

}  // namespace
