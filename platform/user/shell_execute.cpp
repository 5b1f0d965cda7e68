// ShellExecuteA, as Windows' shell does it: a program is started as a process of its own (posix_spawn), not
// waited for (a thread collects it when it ends); any other file is opened with the desktop's program for its kind (xdg-open), and only where a
// desktop session is there: a headless run (no display, or SDL's offscreen or dummy video driver) opens nothing
// and answers as Windows does when the program was started.
#include "platform/folders/running_binary.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_folder.h"
#include "platform/include/win_user.h"
#include "platform/user/window_registry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr intptr_t kStarted = 42;
constexpr intptr_t kNoAccess = 5;

std::mutex Lock;
int Requests = 0;
int Started = 0;
std::string LastFile;

// Blank-separated parts; double quotes group a part with blanks.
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

// The program's own name, as GetModuleFileNameA gives it, starts the binary that runs now, wherever it was built.
std::string ExecutablePath(const std::string& file) {
  char own[PATH_MAX];
  const DWORD length = win::GetModuleFileNameA(nullptr, own, sizeof own);
  if (length > 0 && file == own) {
    std::string path = RunningBinaryPath();
    if (!path.empty()) return path;
  }
  return file;
}

// A regular file (as `stat` found it) that may be run.
bool IsProgram(const std::string& path, const struct stat& info) {
  return S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Waits for a child of this process to end; a signal does not cut the wait short. False when the child cannot be
// waited for.
bool WaitForChild(pid_t child, int* status) {
  while (waitpid(child, status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool StartProgram(const std::string& path, const char* parameters, const char* folder) {
  std::vector<std::string> args{path};
  for (std::string& part : SplitParameters(parameters)) args.push_back(std::move(part));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder != nullptr && *folder != '\0') posix_spawn_file_actions_addchdir_np(&actions, folder);
  pid_t child = 0;
  const int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  // Nobody waits for a started program, but an ended child that is never waited for stays in the process table
  // until the game ends: a thread of its own collects it.
  std::thread([child] {
    int status = 0;
    WaitForChild(child, &status);
  }).detach();
  return true;
}

// Starts xdg-open on the file, detached: a child that starts the opener and ends at once, so that nothing of
// the opener stays this process's child. False when it could not be started.
bool StartOpener(const std::string& path) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    pid_t opener = 0;
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path.c_str()), nullptr};
    int failed = posix_spawnp(&opener, "xdg-open", nullptr, nullptr, argv, environ);
    _exit(failed == 0 ? 0 : 1);
  }
  int status = 0;
  return WaitForChild(child, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

namespace win {

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, int) {
  auto answer = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
  if (!file || !*file) return answer(SE_ERR_FNF);
  if (verb != nullptr && *verb != '\0' && std::strcmp(verb, "open") != 0) return answer(kNoAccess);
  std::string path = ExecutablePath(file);
  if (path[0] != '/' && folder && *folder) path = std::string(folder) + "/" + path;
  std::lock_guard<std::mutex> g(Lock);
  ++Requests;
  LastFile = path;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return answer(SE_ERR_FNF);
  if (IsProgram(path, info)) {
    if (!StartProgram(path, parameters, folder)) return answer(SE_ERR_FNF);
    ++Started;
    return answer(kStarted);
  }
  if (!user::DesktopSessionPresent()) return answer(kStarted);
  if (!StartOpener(path)) return answer(SE_ERR_NOASSOC);
  ++Started;
  return answer(kStarted);
}

}  // namespace win

int PlatformShellExecuteCount(char* lastFile, size_t lastFileSize, int* started) {
  std::lock_guard<std::mutex> g(Lock);
  if (lastFile && lastFileSize > 0) {
    std::strncpy(lastFile, LastFile.c_str(), lastFileSize - 1);
    lastFile[lastFileSize - 1] = '\0';
  }
  if (started) *started = Started;
  return Requests;
}

PLATFORM_DEFINE_EXPORTS(Shell32ExecuteExports, PLATFORM_EXPORT_FN(ShellExecuteA));
