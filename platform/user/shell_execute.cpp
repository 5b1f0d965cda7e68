// ShellExecuteA: a file opened with the desktop's program for its kind (xdg-open), as Windows opens it with the
// associated program. Only where a desktop session is there: a headless run (no display, or SDL's offscreen or
// dummy video driver) starts nothing and answers as Windows does when the program was started.
#include "platform/include/platform_modules.h"
#include "platform/include/win_user.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex Lock;
int Requests = 0;
int Started = 0;
std::string LastFile;

bool DesktopSessionPresent() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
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
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

namespace win {

HINSTANCE ShellExecuteA(HWND, LPCSTR, LPCSTR file, LPCSTR, LPCSTR folder, int) {
  auto answer = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
  if (!file || !*file) return answer(SE_ERR_FNF);
  std::string path = file;
  if (path[0] != '/' && folder && *folder) path = std::string(folder) + "/" + path;
  std::lock_guard<std::mutex> g(Lock);
  ++Requests;
  LastFile = path;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return answer(SE_ERR_FNF);
  if (!DesktopSessionPresent()) return answer(42);
  if (!StartOpener(path)) return answer(SE_ERR_NOASSOC);
  ++Started;
  return answer(42);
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
