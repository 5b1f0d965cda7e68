// Shared by the file-layer tests: a temporary folder that receives the library's log and is removed with
// everything in it, and helpers to write and read files in it.
#pragma once

#include "library/core/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace file_test {

inline std::u16string Widen(const std::string& utf8Ascii) { return std::u16string(utf8Ascii.begin(), utf8Ascii.end()); }

class TempFolder {
 public:
  TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "zarv_file_XXXXXX").string();
    if (!mkdtemp(templ.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = templ;
    LogResetForTest();
    LogSetFolder(Widen(path_.string()).c_str());
  }
  ~TempFolder() {
    LogFileEnd();
    LogResetForTest();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string Str() const { return path_.string(); }
  std::u16string Wide() const { return Widen(path_.string()); }

  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const { return ReadFile(path_ / relative); }
  static std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Log() const { return ReadFile(path_ / "Log.txt"); }

 private:
  std::filesystem::path path_;
};

// Bytes 0..n-1 of a recognisable pattern.
inline std::string Pattern(size_t n, unsigned seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
  return s;
}

}  // namespace file_test
