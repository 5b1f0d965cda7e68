// libFuzzer target: the start-up's look at the game's data before the library starts. Input: one byte of options,
// then either (bit 0 clear) the bytes of the file that is probed, its header and whatever follows, or (bit 0 set)
// a path below the target's own game folder, which holds the file "Data.zarv" (a version-8 header), the folder
// "Other/" and the file "Plain" (no extension). Bytes of the path that are no UTF-8, separators of both kinds,
// dots in folder names and a stem with no file or folder are the reader's to sort out. Whatever it answers must
// be one of its results, and one that fits what is on the disk. Inputs worth keeping go to
// tests/fixtures/fuzz/archive_probe/.
#include "fuzz/fuzz_scratch.h"
#include "runtime/shell/archive_probe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& GameFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path game = fuzz::ScratchFolder() / "probe_game";
    std::filesystem::create_directories(game / "Other");
    std::string header(64, '\0');
    header[0] = 'D', header[1] = 'X', header[2] = 8;
    std::ofstream(game / "Data.zarv", std::ios::binary) << header;
    std::ofstream(game / "Plain", std::ios::binary) << "plain";
    return game;
  }();
  return folder;
}

bool IsResult(int r) {
  switch (r) {
    case ARCHIVE_PROBE_VERSION_8:
    case ARCHIVE_PROBE_VERSION_8_VARIANT:
    case ARCHIVE_PROBE_UNKNOWN_VARIANT:
    case ARCHIVE_PROBE_OTHER_VERSION:
    case ARCHIVE_PROBE_NOT_ARCHIVE:
    case ARCHIVE_PROBE_FOLDER_ONLY:
    case ARCHIVE_PROBE_NOTHING: return true;
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::filesystem::path& game = GameFolder();
  const char* rest = reinterpret_cast<const char*>(data + 1);
  if ((data[0] & 1) == 0) {
    // A file that is there: its header decides, never the fall-back to a folder.
    const std::filesystem::path file = game / "probed.zarv";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(rest, static_cast<std::streamsize>(size - 1));
    const int r = ProbeArchiveHeader(file.c_str());
    if (!IsResult(r) || r == ARCHIVE_PROBE_FOLDER_ONLY || r == ARCHIVE_PROBE_NOTHING) __builtin_trap();
    if (size - 1 < 48 && r != ARCHIVE_PROBE_NOT_ARCHIVE) __builtin_trap();
    std::filesystem::remove(file);
    return 0;
  }
  // The path as start-up forms it: the game's folder, then the name, up to the first NUL. A name that climbs out
  // of the folder could reach a terminal or a pipe ("/proc/self/fd/0"), whose read waits: it is not tried.
  const std::string name = std::string(rest, size - 1).c_str();
  if (name.find("..") != std::string::npos) return 0;
  const std::string path = game.string() + "/" + name;
  const int r = ProbeArchiveHeader(path.c_str());
  if (!IsResult(r)) __builtin_trap();
  return 0;
}
