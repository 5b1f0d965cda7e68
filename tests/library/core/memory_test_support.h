// Helpers shared by the tests of the heap, tracked memory, the log and the fatal exit.
#pragma once

#include <cstddef>
#include <string>

// A death-test pattern that matches exactly this text and one line feed on standard error.
std::string ExactStderr(const std::u16string& text);
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);
std::u16string Utf16Decimal(unsigned long long value);
inline size_t AlignUpForTest(size_t v, size_t a) { return (v + a - 1) / a * a; }

// The folder every test of this binary logs into (a temporary folder, removed at the end of the run).
const char16_t* TestLogFolder();
// Points the log back at the shared test folder, with a fresh state (used after tests that move the log).
void RestoreTestLog();
// A fresh temporary folder, removed by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::u16string path16() const { return Utf16(path_); }

 private:
  std::string path_;
};
std::string ReadFileBytes(const std::string& path);
