// The process's working directory in Windows' shape.
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"
#include "platform/kernel/string_copy_out.h"
#include "platform/kernel/utf_convert.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Starts with 4096 bytes and doubles the buffer while getcwd fails with ERANGE, so a 5000-byte
// path succeeds on the second try at 8192. Any other error returns false. Copying from c_str keeps
// only the part before the terminator.
bool ReadWorkingDirectory(std::string& out) {
  std::string buffer(4096, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) {
      out.assign(buffer.c_str());
      return true;
    }
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

namespace win {

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  std::string path;
  // If the directory cannot be read, the result is 0. Otherwise the result comes from CopyOut.
  if (!ReadWorkingDirectory(path)) return 0;
  return kernel::CopyOut(path, bufferLength, buffer);
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  std::string path;
  if (!ReadWorkingDirectory(path)) return 0;
  return kernel::CopyOut(kernel::Utf8ToUtf16(path.c_str()), bufferLength, buffer);
}

// Windows paths may separate folders with '\\'; Linux knows only '/'.
BOOL SetCurrentDirectoryA(LPCSTR path) {
  // A null or empty path fails without calling chdir.
  if (!path || !*path) return 0;
  std::string osPath(path);
  // For example, "saves\\slot1" becomes "saves/slot1".
  for (char& c : osPath) if (c == '\\') c = '/';
  return chdir(osPath.c_str()) == 0 ? 1 : 0;
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!path || !*path) return 0;
  // Converting to UTF-8 and calling the A version means that backslashes are rewritten for wide
  // paths too.
  return SetCurrentDirectoryA(kernel::Utf16ToUtf8(path).c_str());
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32DirectoryExports,
                        PLATFORM_EXPORT_FN(SetCurrentDirectoryA),
                        PLATFORM_EXPORT_FN(SetCurrentDirectoryW),
                        PLATFORM_EXPORT_FN(GetCurrentDirectoryA),
                        PLATFORM_EXPORT_FN(GetCurrentDirectoryW));
