// The runtime's command line: blank-separated tokens, of which only the first ones are looked at.
#pragma once

#include <string>
#include <vector>

inline constexpr int kCommandLineMaxTokens = 50;
inline constexpr int kCommandLineExaminedTokens = 40;
inline constexpr size_t kCommandLineMaxTokenLength = 255;

// Splits at white space into at most 50 tokens of at most 255 bytes each (a longer token is cut).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

struct CommandLineOptions {
  bool testPlay = false;      // "Test_Of_Main"
  std::string dataFolder;     // "-f" FOLDER gives "FOLDER/"; empty when not given
  bool useDebugWindow = false;  // "Use_Debug_Window"
};

// Examines the first 40 tokens, exactly and case-sensitively. "-f" takes the next token (which is then not
// examined itself); "-f" as the last token names the data folder "/".
CommandLineOptions ParseCommandLine(const std::vector<std::string>& tokens);

// The archive that stands for the whole data folder, as start-up preloads it: "/game/" and "Data/" give
// "/game/Data.zarv".
std::string SingleArchivePreloadPath(const std::string& exeFolder, const std::string& dataFolder);
