// Starting a program: a new process of its own (posix_spawn), not waited for, as Windows' shell starts one.
#include "platform/include/win_shell.h"

#include "platform/include/win_folder.h"

#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// These are ShellExecute's return codes, where any value above 32 means success.
constexpr intptr_t kFileNotFound = 2;
constexpr intptr_t kStarted = 33;
constexpr intptr_t kNoAccess = 5;

// Splits on spaces outside double quotes and drops the quotes themselves. Runs of spaces make no
// empty parts, but "" does: a "b c" "" gives a, b c and an empty string.
std::vector<std::string> SplitParameters(const char* text) {
  std::vector<std::string> parts;
  if (text == nullptr) return parts;
  std::string part;
  bool quoted = false, any = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      any = true;
    } else if (*p == ' ' && !quoted) {
      if (any) parts.push_back(part);
      part.clear();
      any = false;
    } else {
      part += *p;
      any = true;
    }
  }
  if (any) parts.push_back(part);
  return parts;
}

// The program's own name starts the binary that runs now, wherever it was built.
std::string ExecutablePath(const char* file) {
  char own[PATH_MAX];
  const DWORD length = win::GetModuleFileNameA(nullptr, own, sizeof own);
  // The path is used only on an exact match with the own module name. readlink does not end the
  // text with a zero, so n bounds it; if readlink fails, the name is used as given.
  if (length > 0 && std::strcmp(file, own) == 0) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  }
  return file;
}

}  // namespace

namespace win {

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
  auto result = [](intptr_t value) { return reinterpret_cast<HINSTANCE>(value); };
  if (file == nullptr || *file == '\0') return result(kFileNotFound);
  // Only a null, empty or "open" verb is accepted.
  if (verb != nullptr && *verb != '\0' && std::strcmp(verb, "open") != 0) return result(kNoAccess);
  const std::string path = ExecutablePath(file);
  // A file this process cannot execute reports not found, not no access.
  if (::access(path.c_str(), X_OK) != 0) return result(kFileNotFound);
  std::vector<std::string> args{path};
  for (std::string& part : SplitParameters(parameters)) args.push_back(std::move(part));
  std::vector<char*> argv;
  // argv points into args, which must outlive the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory != nullptr && *directory != '\0') posix_spawn_file_actions_addchdir_np(&actions, directory);
  pid_t child = 0;
  // The child gets this environment and is never waited for; its pid is dropped. Any spawn error
  // reports not found.
  const int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result(error == 0 ? kStarted : kFileNotFound);
}

}  // namespace win
