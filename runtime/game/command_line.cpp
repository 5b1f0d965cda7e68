/*
 * Splits the raw command line into tokens, picks the test-play, data-folder and debug-window
 * options out of them, and builds the path of the archive that stands for the data folder.
 */
#include "runtime/game/command_line.h"

#include <algorithm>

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> tokens;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  // Once 50 tokens are taken, the rest of the line is ignored.
  while (i < commandLine.size() && tokens.size() < kCommandLineMaxTokens) {
    while (i < commandLine.size() && blank(commandLine[i])) ++i;
    if (i >= commandLine.size()) break;
    size_t start = i;
    while (i < commandLine.size() && !blank(commandLine[i])) ++i;
    // A cut token still consumes all its bytes, so its tail never becomes a token of its own.
    tokens.push_back(commandLine.substr(start, std::min(i - start, kCommandLineMaxTokenLength)));
  }
  return tokens;
}

CommandLineOptions ParseCommandLine(const std::vector<std::string>& tokens) {
  CommandLineOptions options;
  size_t examined = std::min(tokens.size(), static_cast<size_t>(kCommandLineExaminedTokens));
  for (size_t i = 0; i < examined; ++i) {
    const std::string& token = tokens[i];
    if (token == "Test_Of_Main") {
      options.testPlay = true;
    } else if (token == "-f") {
      // The folder token may lie beyond the examined ones; it is still taken.
      options.dataFolder = (i + 1 < tokens.size() ? tokens[i + 1] : std::string()) + "/";
      ++i;
    } else if (token == "Use_Debug_Window") {
      options.useDebugWindow = true;
    }
  }
  return options;
}

std::string SingleArchivePreloadPath(const std::string& exeFolder, const std::string& dataFolder) {
  // Only the data folder's trailing '/' becomes the extension; the folders above keep theirs.
  std::string path = exeFolder + dataFolder;
  // An empty data folder with "/game/" drops the folder's own slash: the result is "/game.zarv".
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path + ".zarv";
}
