// The program's own file name as Windows reports it. Games are run from their folder, which is the current
// folder when the program starts; the program's file counts as lying there, whatever folder the binary was
// built in, so that everything found "beside the program" is found in the game folder.
#include "platform/include/win_folder.h"

#include "platform/folders/running_binary.h"
#include "platform/kernel/utf_convert.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

std::string CurrentFolderNow() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string(".");
}

std::string ProgramName() {
  const std::string path = RunningBinaryPath();
  if (path.empty()) return "game";
  return path.substr(path.find_last_of('/') + 1);
}

// Taken once, at the program's start (static initialisation), before anything changes the current folder.
const std::string& ModuleFileName() {
  static const std::string name = [] {
    std::string folder = CurrentFolderNow();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + ProgramName();
  }();
  return name;
}
[[maybe_unused]] const std::string& TakenAtStart = ModuleFileName();

template <typename Char>
DWORD CopyOut(const std::basic_string<Char>& name, Char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (name.size() + 1 > size) {
    std::memcpy(buffer, name.data(), (size - 1) * sizeof(Char));
    buffer[size - 1] = 0;
    return size;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(Char));
  buffer[name.size()] = 0;
  return static_cast<DWORD>(name.size());
}

}  // namespace

std::string RunningBinaryPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

namespace win {

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) { return CopyOut(ModuleFileName(), buffer, size); }

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
  return CopyOut(kernel::Utf8ToUtf16(ModuleFileName().c_str()), buffer, size);
}

}  // namespace win
