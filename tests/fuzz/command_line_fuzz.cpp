// libFuzzer target: arbitrary bytes as the program's command line, split and examined as start-up does, then the
// data folder that "-f" names turned into the archive that stands for it and probed, as start-up looks for the
// game's data (below the target's own empty game folder). The tokens must be pieces of the line, in order, with
// no blank in them and within their bounds; the folder must end in '/'. Inputs worth keeping go to
// tests/fixtures/fuzz/command_line/.
#include "fuzz/fuzz_scratch.h"
#include "runtime/game/command_line.h"
#include "runtime/shell/archive_probe.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static const std::string game = [] {
    const std::filesystem::path folder = fuzz::ScratchFolder() / "command_line_game";
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
  }();
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> tokens = SplitCommandLine(line);
  if (tokens.size() > static_cast<size_t>(kCommandLineMaxTokens)) __builtin_trap();
  size_t from = 0;
  for (const std::string& token : tokens) {
    if (token.empty() || token.size() > kCommandLineMaxTokenLength) __builtin_trap();
    for (char c : token) {
      if (Blank(c)) __builtin_trap();
    }
    const size_t at = line.find(token, from);
    if (at == std::string::npos) __builtin_trap();
    from = at + token.size();
  }
  const CommandLineOptions options = ParseCommandLine(tokens);
  if (options.dataFolder.empty()) return 0;
  if (options.dataFolder.back() != '/') __builtin_trap();
  const std::string archive = SingleArchivePreloadPath(game, options.dataFolder);
  if (archive.size() < 5 || archive.compare(archive.size() - 5, 5, ".zarv") != 0) __builtin_trap();
  // Any answer will do (a folder that climbs out of the game's may reach an archive); the probe must not fail.
  (void)ProbeArchiveHeader(archive.c_str());
  return 0;
}
