// zarv-data: inspects and rewrites the envelope of game data files and saves.
//   zarv-data unscramble FILE [-k KIND] [-o OUT]   descrambles the body (the header is kept)
//   zarv-data scramble FILE [-k KIND] [-o OUT]     scrambles the body again with the header's seeds
//   zarv-data verify FILE [-k KIND]                reports the envelope and tests the checksum over the body
// KIND is map, basic, database, common, tileset or save; by default it follows the file's name. unscramble and
// scramble are the same XOR, so one after the other gives the file back bit for bit.
#include "tools/zarv-data/kit/envelope_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zarv-data unscramble|scramble|verify FILE [-k map|basic|database|common|tileset|save] "
               "[-o OUT]\n");
  return 2;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  std::string path = argv[2];
  std::string kind;
  std::string output = path;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "-k" || arg == "--kind") && i + 1 < argc) kind = argv[++i];
    else if ((arg == "-o" || arg == "--output") && i + 1 < argc) output = argv[++i];
    else return Usage();
  }
  std::vector<uint8_t> file;
  if (!ReadFile(path, file)) {
    std::fprintf(stderr, "zarv-data: cannot read %s\n", path.c_str());
    return 1;
  }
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
  if (command == "unscramble" && report.storedPlain) {
    std::fprintf(stderr, "zarv-data: %s is stored plain (its check letters match)\n", path.c_str());
    return 1;
  }
  if (command != "unscramble" && command != "scramble") return Usage();
  ToggleEnvelopeScrambling(*layout, file);
  if (!WriteFile(output, file)) {
    std::fprintf(stderr, "zarv-data: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
