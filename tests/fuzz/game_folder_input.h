// A game folder of the fuzzer's own (in its scratch folder; the data folder paths point into it, so that the
// fuzzer's own relative paths keep working), into which each input is written as the files the loaders open by
// their real paths. A checksum failure renames there; whatever an input left
// is cleared before the next one. Inputs that hold several files separate them with kPartMark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "library/core/log.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/game_exit.h"

namespace fuzz {

inline constexpr char kPartMark[] = "#ZARV#";

inline void IgnoreGameExit(int) {}

// The game's data folder, with its trailing "/".
inline const std::string& GameDataFolder() {
  static const std::string folder = (ScratchFolder() / "game").string() + "/Data/";
  return folder;
}

// Empties the data folder. The exit of a failed load is recorded, not taken, and the library's log (which would
// put a "Log.txt" wherever the fuzzer runs) stays off.
inline void FreshGameFolder() {
  SetGameExitHook(IgnoreGameExit);
  SetLogOutputEnabled(0);
  std::error_code error;
  std::filesystem::remove_all(GameDataFolder(), error);
  std::filesystem::create_directories(GameDataFolder() + "BasicData");
  std::filesystem::create_directories(GameDataFolder() + "MapData");
  DataFolderPath = GameDataFolder();
  DataFolderFullPath = GameDataFolder();
}

// Writes a file below the data folder (`inner` as "BasicData/Game.dat").
inline void WriteGameFile(const std::string& inner, const uint8_t* data, size_t size) {
  std::ofstream out(GameDataFolder() + inner, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The input cut at every kPartMark, at most `count` parts (the last one takes the rest).
inline std::vector<std::vector<uint8_t>> SplitParts(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::vector<uint8_t>> parts;
  const size_t markBytes = sizeof(kPartMark) - 1;
  size_t start = 0;
  for (size_t i = 0; parts.size() + 1 < count && i + markBytes <= size;) {
    if (std::memcmp(data + i, kPartMark, markBytes) == 0) {
      parts.emplace_back(data + start, data + i);
      i += markBytes;
      start = i;
    } else {
      ++i;
    }
  }
  parts.emplace_back(data + start, data + size);
  while (parts.size() < count) parts.emplace_back();
  return parts;
}

}  // namespace fuzz
