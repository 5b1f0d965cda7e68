// Shared by the fuzz replay tests: runs every saved input of a fuzz target through the normal test run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzz_replay {

// The folder of the saved inputs of fuzz target `target`.
inline std::filesystem::path SavedInputFolder(const std::string& target) {
  return std::filesystem::path(ZARV_FIXTURES_DIR) / "fuzz" / target;
}

// Calls replay(bytes) with the contents of each regular file in `folder`, under a trace naming the file, and
// gives the number of inputs replayed.
template <class Replay>
int ReplaySavedInputs(const std::filesystem::path& folder, Replay replay) {
  int replayed = 0;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    replay(bytes);
    ++replayed;
  }
  return replayed;
}

}  // namespace fuzz_replay
