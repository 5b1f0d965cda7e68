// Path mapping, case-insensitive name comparison and wildcard matching for the file functions.
#include "platform/kernel/file_object.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kernel {
namespace {

// Decodes UTF-8 into code points; a malformed byte stands for itself (so that names still compare byte-exact).
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= text.size())) {
      out.push_back(0xDC00u + b);  // a lone byte: kept distinct from any real character
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      out.push_back(0xDC00u + b);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Upper-cases the letters Windows' file systems treat as one name in either case.
char32_t FoldChar(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c < 0x80) return c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs letters as (upper, lower) at even/odd code points, except 0x139-0x148 and
    // 0x179-0x17E, which pair odd/even, and a few letters without a partner.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

std::u32string Folded(const std::string& text) {
  std::u32string s = DecodeUtf8(text);
  for (char32_t& c : s) c = FoldChar(c);
  return s;
}

// '*' and '?' matching over folded code points.
bool MatchWildcard(const std::u32string& name, size_t ni, const std::u32string& pattern, size_t pi) {
  size_t starP = std::u32string::npos, starN = 0;
  while (ni < name.size()) {
    if (pi < pattern.size() && (pattern[pi] == U'?' || pattern[pi] == name[ni])) {
      ++pi;
      ++ni;
    } else if (pi < pattern.size() && pattern[pi] == U'*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::u32string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < pattern.size() && pattern[pi] == U'*') ++pi;
  return pi == pattern.size();
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; the smallest such name when several do
// (so the choice does not depend on the folder's order). Empty when none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::string();
  std::u32string wanted = Folded(name);
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (Folded(candidate) != wanted) continue;
    if (best.empty() || candidate < best) best = candidate;
  }
  closedir(dir);
  return best;
}

}  // namespace

FileObject::~FileObject() {
  if (fd_ >= 0) close(fd_);
}

std::string ResolveFilePath(const std::string& utf8Path) {
  std::string path = utf8Path;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || PathExists(path)) return path;

  bool absolute = path[0] == '/';
  bool trailing = path.back() == '/';
  std::string out = absolute ? "/" : "";
  bool missing = false;  // once a component is missing, nothing below it can exist
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    std::string folder = out;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    if (missing || part == "." || part == ".." || PathExists(out + part)) {
      out += part;
      continue;
    }
    std::string match = FindEntryIgnoringCase(folder, part);
    if (match.empty()) {
      missing = true;
      out += part;
    } else {
      out += match;
    }
  }
  if (trailing && !out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

std::u32string FoldFileName(const std::string& utf8Name) { return Folded(utf8Name); }

bool FileNamesEqualIgnoringCase(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }

bool FileNameMatchesPattern(const std::string& name, const std::string& pattern) {
  std::u32string n = Folded(name);
  std::u32string p = Folded(pattern);
  if (p == U"*.*" || p == U"*") return true;
  if (MatchWildcard(n, 0, p, 0)) return true;
  bool nameHasDot = n.find(U'.') != std::u32string::npos;
  // "a.*" also names "a".
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, U".*") == 0 && MatchWildcard(n, 0, p.substr(0, p.size() - 2), 0)) {
    return true;
  }
  // "*." and "a." name files without an extension.
  if (!p.empty() && p.back() == U'.' && !nameHasDot && MatchWildcard(n, 0, p.substr(0, p.size() - 1), 0)) {
    return true;
  }
  return false;
}

DWORD FileErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_HANDLE_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
  }
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
  int64_t ticks = (seconds + 11644473600LL) * 10000000LL + nanoseconds / 100;
  if (ticks < 0) ticks = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

}  // namespace kernel
