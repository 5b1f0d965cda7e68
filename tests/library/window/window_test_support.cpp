/*
 * Gives each window test its own temporary working folder and a freshly reset library, and reads
 * the library's Log.txt back as plain lines. SetUp and TearDown bracket each test. LogLines
 * rereads the file on every call, and FindLine and InOrder build on it, so a check sees whatever
 * has been logged up to that moment.
 */
#include "library/window/window_test_support.h"

#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/input/key_input.h"
#include "library/system/library_init.h"
#include "library/graphics/screen_settings.h"
#include "library/system/module_calls/module_call_record.h"
#include "library/window/window.h"
#include "platform/include/platform_modules.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

// Deletes depth first and ignores every failure; lstat keeps a symbolic link to a folder from
// being followed, so only the link itself is unlinked.
void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      std::string child = path + "/" + e->d_name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(child);
      else unlink(child.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

void WindowWorld::SetUp() {
  // The last argument 0 keeps a video driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  char cwd[4096];
  // If getcwd fails, previousFolder_ stays empty and TearDown does not change folder back.
  if (getcwd(cwd, sizeof(cwd))) previousFolder_ = cwd;
  char pattern[] = "/tmp/zarv-window-test-XXXXXX";
  // mkdtemp rewrites the XXXXXX inside pattern itself, which is why pattern is a writable array.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  title_ = "zarv window test " + std::to_string(getpid());
  LogResetForTest();
  ResetMainWindowSettingsForTest();
  Graphics_ResetScreenSettings();
  ClearModuleCallInjections();
  ClearModuleCallLog();
  FlushInputChars();
  PlatformUnhideAll();
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
}

void WindowWorld::TearDown() {
  LibraryEnd();
  PlatformUnhideAll();
  ClearModuleCallInjections();
  if (!previousFolder_.empty()) (void)chdir(previousFolder_.c_str());
  LogResetForTest();
  RemoveTree(folder_);
}

std::vector<std::string> WindowWorld::LogLines() const {
  std::vector<std::string> lines;
  std::ifstream in(folder_ + "/Log.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line = line.substr(3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    // A line counts as stamped only when it has at least one character before its first colon and
    // all of them are digits: "1200:Start" becomes "Start", while "a1:x" and ":x" stay whole.
    bool stamped = colon != std::string::npos && colon > 0 &&
                   line.find_first_not_of("0123456789") == colon;
    lines.push_back(stamped ? line.substr(colon + 1) : line);
  }
  return lines;
}

int StartWindowedLibrary(const std::string& title) {
  ChangeWindowMode(1);
  SetMainWindowTitle(title.c_str());
  return LibraryInitialize();
}

int WindowWorld::FindLine(const std::string& text, int from) const {
  const std::vector<std::string> lines = LogLines();
  for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

::testing::AssertionResult WindowWorld::InOrder(const std::vector<std::string>& texts) const {
  // Each search starts one line past the previous match, so the same text listed twice needs two
  // matching lines.
  int at = 0;
  for (const std::string& text : texts) {
    const int found = FindLine(text, at);
    if (found < 0) return ::testing::AssertionFailure() << "not found after line " << at << ": \"" << text << "\"";
    at = found + 1;
  }
  return ::testing::AssertionSuccess();
}
