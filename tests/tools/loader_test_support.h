// A temporary game folder that a loader test runs in (the loaders open "Data/..." relative to it), with the
// program's exit recorded instead of taken and the loaders' message boxes and error reports recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/data/data_stream.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/loader_support.h"
#include "runtime/services/game_exit.h"

namespace loader_test {

struct Box {
  std::string caption, text;
  unsigned type;
};
struct Report {
  std::string line1, line2, line3;
};

inline std::vector<int>& ExitCodes() {
  static std::vector<int> codes;
  return codes;
}
inline std::vector<Box>& Boxes() {
  static std::vector<Box> boxes;
  return boxes;
}
inline std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}

class LoaderGameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("zarv_loader_" + std::to_string(getpid()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(folder_ / "Data" / "BasicData");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    ExitCodes().clear();
    Boxes().clear();
    Reports().clear();
    previousHook_ = SetGameExitHook([](int code) { ExitCodes().push_back(code); });
    previousBox_ = SetLoaderMessageBoxObserver(
        [](const std::string& caption, const std::string& text, unsigned type) { Boxes().push_back({caption, text, type}); });
    previousReport_ = SetLoaderErrorObserver([](const std::string& a, const std::string& b, const std::string& c) {
      Reports().push_back({a, b, c});
    });
    DataFolderPath = "Data/";
    DataFolderFullPath = "Data/";
    ::testing::internal::CaptureStderr();  // message boxes without a display print there
  }
  void TearDown() override {
    ::testing::internal::GetCapturedStderr();
    SetGameExitHook(previousHook_);
    SetLoaderMessageBoxObserver(previousBox_);
    SetLoaderErrorObserver(previousReport_);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
    GameDataStream.Release();
  }

  // Writes `bytes` to `relative` below the data folder.
  void WriteData(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path path = folder_ / "Data" / std::filesystem::u8path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool DataExists(const std::string& relative) const {
    return std::filesystem::exists(folder_ / "Data" / std::filesystem::u8path(relative));
  }

  std::filesystem::path folder_;
  std::filesystem::path previous_;
  GameExitHook previousHook_ = nullptr;
  LoaderMessageBoxObserver previousBox_ = nullptr;
  LoaderErrorObserver previousReport_ = nullptr;
};

// Every cut of `file` shorter than it (all of them for small files, else a spread) and every single-byte change
// in a spread of positions: each is handed to `load`, which must come back (false or true) without touching
// memory outside the buffer (checked under AddressSanitizer) or ending the program.
template <typename Load>
void ForEachDamagedVariant(const std::vector<uint8_t>& file, size_t headerLength, Load load) {
  const size_t step = file.size() > 600 ? file.size() / 300 : 1;
  for (size_t cut = 0; cut < file.size(); cut += step) {
    load(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)), "cut at " + std::to_string(cut));
  }
  const uint8_t replacements[] = {0x00, 0xFF, 0x7F, 0x80};
  for (size_t at = headerLength; at < file.size(); at += step) {
    for (uint8_t value : replacements) {
      std::vector<uint8_t> changed = file;
      if (changed[at] == value) continue;
      changed[at] = value;
      load(changed, "byte " + std::to_string(at) + " = " + std::to_string(value));
    }
  }
}

}  // namespace loader_test
