// File finds in Windows' shape: a pattern with wildcards in its last component, the matching entries of one
// folder, gathered when the find starts.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/utf_convert.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Fills the attributes, size and times for one path. It returns false when neither statx call
// succeeds, and StartFind then leaves that entry out.
bool StatEntry(const std::string& path, kernel::FindEntry& entry) {
  struct statx sx;
  // Follow links like Windows follows reparse points to files; a dangling link still lists.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 &&
      statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return false;
  }
  bool directory = S_ISDIR(sx.stx_mode);
  entry.attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // An entry is read-only when no one has write permission, as with mode 0444.
  if (!(sx.stx_mode & 0222)) entry.attributes |= FILE_ATTRIBUTE_READONLY;
  // Folders always report a size of 0.
  entry.size = directory ? 0 : sx.stx_size;
  entry.lastWriteTime = kernel::FileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  entry.lastAccessTime = kernel::FileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  // Not every file system keeps a birth time; the last write is the closest stand-in then.
  entry.creationTime = (sx.stx_mask & STATX_BTIME) ? kernel::FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                   : entry.lastWriteTime;
  return true;
}

// Splits the pattern at its last slash into a folder and a name pattern. "data\\*.sav" gives
// "data" and "*.sav", "/x*" gives "/" and "x*", and "*.txt" gives an empty folder that is listed
// as ".". A trailing slash leaves an empty name, and the result is ERROR_FILE_NOT_FOUND.
std::shared_ptr<kernel::FindSearchObject> StartFind(const std::string& utf8Pattern) {
  std::string pattern = utf8Pattern;
  std::replace(pattern.begin(), pattern.end(), '\\', '/');
  size_t slash = pattern.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : pattern.substr(0, slash);
  std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (namePattern.empty()) {
    win::SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::string osFolder = folder.empty() ? "." : kernel::ResolveFilePath(folder);
  DIR* dir = opendir(osFolder.c_str());
  if (!dir) {
    // A missing folder, or a path part that is not a folder, gives ERROR_PATH_NOT_FOUND. Other
    // errors are mapped from errno.
    win::SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : kernel::FileErrorFromErrno(errno));
    return nullptr;
  }
  // The "." and ".." entries are left out only when the root folder is listed.
  bool root = osFolder == "/";
  auto search = std::make_shared<kernel::FindSearchObject>();
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (root && (name == "." || name == "..")) continue;
    if (!kernel::FileNameMatchesPattern(name, namePattern)) continue;
    kernel::FindEntry entry;
    entry.name = name;
    // Joining a name to "/" adds no second slash.
    std::string full = osFolder == "/" ? "/" + name : osFolder + "/" + name;
    if (!StatEntry(full, entry)) continue;
    search->entries.push_back(std::move(entry));
  }
  closedir(dir);
  // If nothing matches, no handle is created and the error is ERROR_FILE_NOT_FOUND.
  if (search->entries.empty()) {
    win::SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Entries are sorted by folded name, and the exact name breaks ties, so the order is fixed: two
  // names that fold the same are ordered by their raw bytes.
  std::sort(search->entries.begin(), search->entries.end(),
            [](const kernel::FindEntry& a, const kernel::FindEntry& b) {
              std::u32string fa = kernel::FoldFileName(a.name), fb = kernel::FoldFileName(b.name);
              return fa != fb ? fa < fb : a.name < b.name;
            });
  return search;
}

template <class Data>
void FillCommon(const kernel::FindEntry& entry, Data* data) {
  data->dwFileAttributes = entry.attributes;
  data->ftCreationTime = entry.creationTime;
  data->ftLastAccessTime = entry.lastAccessTime;
  data->ftLastWriteTime = entry.lastWriteTime;
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
  data->dwReserved0 = 0;
  data->dwReserved1 = 0;
}

void Fill(const kernel::FindEntry& entry, WIN32_FIND_DATAW* data) {
  if (!data) return;
  FillCommon(entry, data);
  std::u16string name = kernel::Utf8ToUtf16(entry.name.c_str());
  // The name is cut to MAX_PATH - 1 UTF-16 units to leave room for the terminator. No short name
  // is given.
  size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
  std::copy(name.begin(), name.begin() + n, data->cFileName);
  data->cFileName[n] = 0;
  data->cAlternateFileName[0] = 0;
}

void Fill(const kernel::FindEntry& entry, WIN32_FIND_DATAA* data) {
  if (!data) return;
  FillCommon(entry, data);
  // The UTF-8 bytes are copied as they are, without conversion, up to MAX_PATH - 1 bytes.
  size_t n = std::min(entry.name.size(), static_cast<size_t>(MAX_PATH - 1));
  std::memcpy(data->cFileName, entry.name.data(), n);
  data->cFileName[n] = 0;
  data->cAlternateFileName[0] = 0;
}

template <class Data>
HANDLE FindFirst(const std::string& pattern, Data* data) {
  // All matches are gathered at this point. Changes to the folder after this call do not affect
  // what FindNext returns.
  std::shared_ptr<kernel::FindSearchObject> search = StartFind(pattern);
  if (!search) return INVALID_HANDLE_VALUE;
  Fill(search->entries[0], data);
  // The first entry is returned by this call, so FindNext starts at index 1.
  search->next = 1;
  // The handle holds the shared search until FindClose releases it.
  HANDLE handle = kernel::KernelCreateHandle(search);
  win::SetLastError(NO_ERROR);
  return handle;
}

template <class Data>
BOOL FindNext(HANDLE find, Data* data) {
  auto search = kernel::KernelLookupHandleAs<kernel::FindSearchObject>(find, kernel::KernelObjectType::FindSearch);
  if (!search) {
    win::SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // After the last entry the call fails with ERROR_NO_MORE_FILES, but the handle stays open until
  // FindClose.
  if (search->next >= search->entries.size()) {
    win::SetLastError(ERROR_NO_MORE_FILES);
    return 0;
  }
  Fill(search->entries[search->next++], data);
  win::SetLastError(NO_ERROR);
  return 1;
}

}  // namespace

namespace win {

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  if (!pattern) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return FindFirst(pattern, data);
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (!pattern) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return FindFirst(kernel::Utf16ToUtf8(pattern), data);
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) { return FindNext(find, data); }
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) { return FindNext(find, data); }

BOOL FindClose(HANDLE find) {
  // The type check means FindClose will not close a handle of another kind, such as a file.
  if (!kernel::KernelLookupHandleAs<kernel::FindSearchObject>(find, kernel::KernelObjectType::FindSearch)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return kernel::KernelCloseHandle(find) ? 1 : 0;
}

}  // namespace win
