/*
 * Shared helpers for the core tests: a global test environment gives the whole run one temporary
 * log folder and points the log at it, and converters, a stderr pattern builder, a temporary
 * folder and a file reader serve the individual tests. The environment's SetUp stores the folder
 * in the function-local static that TestLogFolder and RestoreTestLog read later. A death-test
 * child that re-runs the binary inherits the folder through an environment variable instead of
 * creating its own.
 */
#include "memory_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "library/core/log.h"

namespace {

constexpr char kFolderVariable[] = "ZARV_TEST_LOG_FOLDER";

// A function-local static is built on first use, so it exists before the environment's SetUp runs,
// whatever the order of static initialisation.
std::u16string& SharedFolder() {
  static std::u16string folder;
  return folder;
}

// Every test of this binary logs into one temporary folder, so that no "Log.txt" lands in the working folder.
// A death test's child that re-runs the binary finds the parent's folder in the environment and keeps it.
class LogFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* inherited = getenv(kFolderVariable);
    // An empty value counts as unset.
    if (inherited != nullptr && inherited[0] != 0) {
      SharedFolder() = Utf16(inherited);
    } else {
      std::string pattern = (std::filesystem::temp_directory_path() / "zarv-core-log-XXXXXX").string();
      // On failure the shared folder stays empty, and every later RestoreTestLog then skips
      // LogSetFolder.
      if (mkdtemp(pattern.data()) == nullptr) return;
      owned_ = pattern;
      // Overwrite is 1 so that a child process started after this point sees this run's folder.
      setenv(kFolderVariable, owned_.c_str(), 1);
      SharedFolder() = Utf16(owned_);
    }
    RestoreTestLog();
  }
  void TearDown() override {
    // Only the process that created the folder deletes it and clears the variable, so a child's
    // exit leaves the parent's folder in place.
    if (!owned_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(owned_, ignored);
      unsetenv(kFolderVariable);
    }
  }

 private:
  std::string owned_;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new LogFolderEnvironment);

}  // namespace

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate is joined with the unit after it, e.g. D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    // Example: U+00E9 becomes 0xC0|3 = C3 and 0x80|0x29 = A9.
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 63));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 63));
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    }
  }
  return out;
}

std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    uint8_t b = uint8_t(text[i]);
    uint32_t c;
    int extra;
    // The lead byte sets how many continuation bytes follow, e.g. C3 A9 gives c = 3, extra = 1,
    // then (3 << 6) | 0x29 = 0xE9.
    if (b < 0x80) c = b, extra = 0;
    else if (b >= 0xF0) c = b & 7, extra = 3;
    else if (b >= 0xE0) c = b & 15, extra = 2;
    else c = b & 31, extra = 1;
    ++i;
    // A sequence cut short by the end of the text keeps the bits gathered so far.
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) c = (c << 6) | (uint8_t(text[i]) & 63);
    // Code points above 0xFFFF are split back into a surrogate pair, the inverse of Utf8.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::u16string Utf16Decimal(unsigned long long value) { return Utf16(std::to_string(value)); }

std::string ExactStderr(const std::u16string& text) {
  std::string pattern = "^";
  for (char c : Utf8(text)) {
    // The c != 0 test is needed because strchr matches the terminating NUL when asked for 0; bytes
    // of multibyte characters are all 0x80 or above and pass unescaped.
    if (strchr(".[]()*+?{}|^$\\", c) != nullptr && c != 0) pattern += '\\';
    pattern += c;
  }
  pattern += "\n$";
  return pattern;
}

const char16_t* TestLogFolder() { return SharedFolder().c_str(); }

// The log is reset first, so the clock, echo and folder settings land on the fresh state.
void RestoreTestLog() {
  LogResetForTest();
  LogSetClock(nullptr);
  LogSetStderrEcho(0);
  if (!SharedFolder().empty()) LogSetFolder(SharedFolder().c_str());
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zarv-core-test-XXXXXX").string();
  // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  // Binary mode returns the signature and CR LF pairs byte for byte; a file that cannot be opened
  // yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
