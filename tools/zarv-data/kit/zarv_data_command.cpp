// The zarv-data command (see zarv_data_command.h). unscramble and scramble are the same XOR with the header's
// seeds, so one after the other gives the file back bit for bit.
#include "tools/zarv-data/kit/save_dump.h"
#include "tools/zarv-data/kit/zarv_data_command.h"

#include "runtime/data/broken_file.h"
#include "runtime/services/error_output.h"
#include "tools/zarv-data/kit/archive_key_dump.h"
#include "tools/zarv-data/kit/common_file_dump.h"
#include "tools/zarv-data/kit/database_dump.h"
#include "tools/zarv-data/kit/envelope_writer.h"
#include "tools/zarv-data/kit/game_dump.h"
#include "tools/zarv-data/kit/game_source.h"
#include "tools/zarv-data/kit/kit_files.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Prints the synopsis to stderr and returns 2, the exit code used for a bad command line.
int Usage() {
  std::fprintf(stderr,
               "usage: zarv-data unscramble|scramble|verify FILE [-k map|basic|database|common|tileset|save] "
               "[-o OUT]\n"
               "       zarv-data dump-db BASE\n"
               "       zarv-data dump GAMEFOLDER\n"
               "       zarv-data dump-common FILE.common [-i FIRSTINDEX]\n"
               "       zarv-data dump-key KEYFILE\n"
               "       zarv-data dump-save SAVE GAMEFOLDER\n"
               "       zarv-data make-game SOURCE.json GAMEFOLDER\n"
               "The dump commands only read. Their listings are UTF-8: texts stored in the game's character set,\n"
               "move-route texts included, are converted; bytes that are no UTF-8 are shown as \\xHH.\n");
  return 2;
}

// dump-common FILE [-i FIRSTINDEX]
int DumpCommonArguments(const std::vector<std::string>& args) {
  int32_t firstIndex = 0;
  // After the file, only -i or --first followed by a value is accepted; any other word, or a flag
  // with no value, gives the usage. If the flag is repeated, the last value wins.
  for (size_t i = 2; i < args.size(); ++i) {
    if ((args[i] != "-i" && args[i] != "--first") || i + 1 == args.size()) return Usage();
    const std::string& value = args[++i];
    size_t used = 0;
    long parsed = -1;
    // stol throws when there are no digits or the number is out of range; both cases count as a
    // bad value because `used` is reset to 0.
    try {
      parsed = std::stol(value, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole text must be used, so "12x" is refused; "-3" parses but fails the range check.
    if (used != value.size() || parsed < 0 || parsed > kDumpCommonMaxFirstIndex) {
      std::fprintf(stderr, "zarv-data: the first index must be a number from 0 to %d, not %s\n",
                   kDumpCommonMaxFirstIndex, value.c_str());
      return 2;
    }
    firstIndex = static_cast<int32_t>(parsed);
  }
  return RunDumpCommonCommand(args[1], firstIndex);
}

// Unlike WriteKitFile, this creates no folders and takes the path as given.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int ZarvDataCommand(const std::vector<std::string>& args) {
  // The loaders' error messages go to the standard error stream, never into an error log in the folder read.
  ErrorOutput.report = [](const std::string& line1, const std::string& line2, const std::string& line3) {
    std::fprintf(stderr, "%s\n%s\n%s\n----\n", line1.c_str(), line2.c_str(), line3.c_str());
    std::fflush(stderr);
  };
  // Every command takes at least one path after its name.
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
  const std::string& path = args[1];
  if (command == "dump-db") {
    // Inspecting a file changes nothing around it (no log file, no rename), whatever the readers meet.
    SetGameDataInspectOnly(true);
    const int result = RunDumpDatabaseCommand(path);
    SetGameDataInspectOnly(false);
    return result;
  }
  if (command == "dump") return RunDumpGameCommand(path);
  // RunDumpSaveCommand turns inspect-only mode on and off itself.
  if (command == "dump-save") return args.size() == 3 ? RunDumpSaveCommand(path, args[2]) : Usage();
  if (command == "dump-common" || command == "dump-key") {
    // Inspecting a file changes nothing around it (no log file, no rename), whatever the readers meet.
    SetGameDataInspectOnly(true);
    // dump-common reads its own options; dump-key takes none.
    const int result = command == "dump-common" ? DumpCommonArguments(args)
                       : args.size() == 2        ? RunDumpKeyCommand(path)
                                                 : Usage();
    SetGameDataInspectOnly(false);
    return result;
  }
  if (command == "make-game") return args.size() == 3 ? RunMakeGameCommand(path, args[2]) : Usage();
  // The rest serves unscramble, scramble and verify; any other command name also gets here and
  // ends in the usage only after the file has been read and inspected.
  std::string kind;
  // Without -o, the output replaces the input file.
  std::string output = path;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A later -k or -o overrides an earlier one; a flag at the end without a value gives the
    // usage.
    if ((arg == "-k" || arg == "--kind") && i + 1 < args.size()) kind = args[++i];
    else if ((arg == "-o" || arg == "--output") && i + 1 < args.size()) output = args[++i];
    else return Usage();
  }
  std::vector<uint8_t> file;
  if (!ReadKitFile(path, file)) {
    std::fprintf(stderr, "zarv-data: cannot read %s (missing, unreadable or not a regular file)\n", path.c_str());
    return 1;
  }
  // With no -k, the layout is guessed from the path and the contents; a kind name that is not
  // known gives null.
  const DataEnvelopeLayout* layout = kind.empty() ? &GuessEnvelopeLayout(path, file) : FindEnvelopeLayout(kind);
  if (!layout) {
    std::fprintf(stderr, "zarv-data: unknown kind %s\n", kind.c_str());
    return Usage();
  }
  EnvelopeReport report = InspectEnvelope(*layout, file);
  if (!report.complete) {
    std::fprintf(stderr, "zarv-data: %s is shorter than the %d-byte header of a %s file\n", path.c_str(),
                 layout->headerLength, layout->kind);
    return 1;
  }
  // verify only reports and writes nothing: it exits with 0 when no checksum applies or the
  // checksum matches the whole plain body, and with 1 when it differs.
  if (command == "verify") {
    std::printf("kind %s, %s, seeds %d %d %d, texts %s\n", layout->kind,
                report.storedPlain ? "stored plain" : "scrambled", report.header.seeds[0], report.header.seeds[1],
                report.header.seeds[2], report.header.isUtf8 ? "UTF-8" : "in the game's character set");
    if (!report.checksumApplies) {
      std::printf("no checksum applies\n");
      return 0;
    }
    std::printf("checksum %d, sum of the whole plain body %d: %s\n", report.header.checksum, report.wholeBodySum,
                report.checksumMatchesWholeBody ? "ok" : "differs");
    return report.checksumMatchesWholeBody ? 0 : 1;
  }
  // A file that is already plain is refused, since the same XOR would scramble it; scrambling an
  // already scrambled file is not refused.
  if (command == "unscramble" && report.storedPlain) {
    std::fprintf(stderr, "zarv-data: %s is stored plain (its check letters match)\n", path.c_str());
    return 1;
  }
  if (command != "unscramble" && command != "scramble") return Usage();
  // One toggle serves both commands and flips the file in memory before it is written to `output`.
  ToggleEnvelopeScrambling(*layout, file);
  if (!WriteFile(output, file)) {
    std::fprintf(stderr, "zarv-data: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
