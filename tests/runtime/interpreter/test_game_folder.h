// A temporary game folder for the command tests that read and write files: made empty, made the current folder
// and/or the program's folder (`ExeFolder`) when asked, and removed with everything in it (the current folder and
// `ExeFolder` given back) when the test ends.
#pragma once

#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace interpreter_test {

class TestGameFolder {
 public:
  static constexpr unsigned kCurrentFolder = 1;
  static constexpr unsigned kProgramFolder = 2;

  // `stem` starts the folder's name in the system's temporary folder. Call with ASSERT_NO_FATAL_FAILURE.
  void Make(const std::string& stem, unsigned use) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
    use_ = use;
    if ((use_ & kCurrentFolder) != 0) {
      previousCurrent_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
    if ((use_ & kProgramFolder) != 0) {
      previousExeFolder_ = ExeFolder;
      ExeFolder = path_.string() + "/";
    }
  }
  void Remove() {
    if (path_.empty()) return;
    if ((use_ & kCurrentFolder) != 0) std::filesystem::current_path(previousCurrent_);
    if ((use_ & kProgramFolder) != 0) ExeFolder = previousExeFolder_;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    path_.clear();
  }
  ~TestGameFolder() { Remove(); }

  const std::filesystem::path& path() const { return path_; }
  // A relative name is inside the folder; an absolute one stays as it is. A missing file reads as "".
  std::string Read(const std::filesystem::path& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Makes the file's folders first.
  void Write(const std::filesystem::path& name, const std::string& bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path path_;
  unsigned use_ = 0;
  std::filesystem::path previousCurrent_;
  std::string previousExeFolder_;
};

}  // namespace interpreter_test
