#include "runtime/services/path_helpers.h"

#include "platform/include/win_folder.h"
#include "platform/include/win_kernel.h"
#include "runtime/services/text_encoding.h"

bool HasParentComponent(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool IsPathInsideGameFolder(const std::string& path) {
  if (path.empty()) return true;
  // A path from the root (which also covers "//" and two backslashes) leaves the game folder at once.
  if (path[0] == '/' || path[0] == '\\') return false;
  if (path.find(':') != std::string::npos) return false;  // a drive, or a stream name
  if (path.find('%') != std::string::npos) return false;
  if (path.find("..", 1) != std::string::npos) return false;
  if (path.find(".\\") != std::string::npos || path.find("./") != std::string::npos) return false;
  // ".." as a whole component climbs out even where the rules above let it through (the path ".." itself).
  if (HasParentComponent(path)) return false;
  return true;
}

std::string MakePathDirectories(const std::string& path, const std::string& base) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  size_t lastSlash = p.rfind('/');
  std::string last = lastSlash == std::string::npos ? p : p.substr(lastSlash + 1);
  if (!IsPathInsideGameFolder(path)) return last;
  // Each folder is made by its absolute path: the process's current folder is never changed, since the
  // download worker may be resolving a relative path at the same time.
  std::string folder = base;
  size_t start = 0;
  for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', start)) {
    folder += p.substr(start, slash - start) + "/";
    win::CreateDirectoryW(Utf8ToWide(folder.c_str()), nullptr);  // an existing folder is fine
    start = slash + 1;
  }
  return last;
}

std::u16string GetExeFolderWide() {
  char16_t buffer[1024];
  DWORD n = win::GetModuleFileNameW(nullptr, buffer, 1024);
  std::u16string name(buffer, n < 1024 ? n : 1023);
  size_t cut = name.find_last_of(u"/\\");
  return cut == std::u16string::npos ? std::u16string() : name.substr(0, cut + 1);
}

std::string GetExeFolderUtf8() { return WideToUtf8(GetExeFolderWide().c_str()); }
