// A temporary game folder that a database test runs in (the runtime opens "Data/..." relative to it), with the
// program's exit recorded instead of taken and the database reports recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/data/database_files.h"
#include "runtime/data/database_test_support.h"
#include "runtime/services/game_exit.h"
#include "tools/zarv-data/kit/database_builder.h"
#include "tools/zarv-data/kit/database_writer.h"

namespace database_test {

// A single list that lives for the whole test process, where the exit hook installed in SetUp
// appends each code it receives. SetUp empties it, so a test sees only the exits of its own run.
inline std::vector<int>& ExitCodes() {
  static std::vector<int> codes;
  return codes;
}

class DatabaseGameFolder : public ::testing::Test {
 protected:
  // The folder name joins the process id with a random number, so parallel test processes and
  // earlier leftovers do not share a folder. The current directory moves into it only after the
  // old one is saved, because the runtime opens "Data/..." relative to it.
  void SetUp() override {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("zarv_db_" + std::to_string(getpid()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(folder_ / "Data" / "BasicData");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    ExitCodes().clear();
    // Exits are recorded rather than taken. The hook that was there before is kept so TearDown can
    // put it back.
    previousHook_ = SetGameExitHook([](int code) { ExitCodes().push_back(code); });
    // The three global databases start empty, so values loaded by an earlier test cannot leak into
    // this one.
    UserDatabase = Game_Database();
    VariableDatabase = Game_Database();
    SystemDatabase = Game_Database();
  }
  // Undoes SetUp in reverse: the hook comes back first, and the directory is left before the
  // folder is removed.
  void TearDown() override {
    SetGameExitHook(previousHook_);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
    UserDatabase = Game_Database();
    VariableDatabase = Game_Database();
    SystemDatabase = Game_Database();
    // The start layout is cleared only here, so it stays set from a load until the end of the
    // test.
    VariableDatabaseStartLayout.clear();
  }

  // Gives the path under the folder's Data directory, with the base and extension joined without a
  // separator.
  std::filesystem::path FilePath(const std::string& base, const char* extension) const {
    return folder_ / "Data" / (base + extension);
  }
  // A file that cannot be opened reads as an empty vector.
  std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Replaces the whole file; a failed open or write is not reported.
  void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) const {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path folder_;
  std::filesystem::path previous_;
  GameExitHook previousHook_ = nullptr;
  // Tests read what was reported through its reports() and boxes().
  ReportRecorder recorder_;
};

// Plain files (seeds 0): no checksum, so that damaged bodies reach the parser instead of the checksum's exit.
inline DatabaseFileSettings PlainSettings() {
  DatabaseFileSettings settings;
  settings.envelope.scrambled = false;
  settings.envelope.seeds[0] = settings.envelope.seeds[1] = settings.envelope.seeds[2] = 0;
  return settings;
}

}  // namespace database_test
