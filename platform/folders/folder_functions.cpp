/*
 * Kernel32 folder and copy calls done with POSIX calls: each Windows path, narrow or UTF-16 turned
 * into UTF-8, is resolved to a host path, then handed to mkdir, rmdir, stat or an open, read and
 * write loop. A failure sets a Windows error code through SetLastError and returns FALSE_VALUE.
 * Each narrow and wide pair shares one helper.
 */
#include "platform/include/win_folder.h"

#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/utf_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A null path resolves as an empty string, which MakeFolder and Exists turn down before any file
// system call.
std::string Resolve(LPCSTR path) { return kernel::ResolveFilePath(path ? path : ""); }
std::string ResolveWide(LPCWSTR path) { return kernel::ResolveFilePath(path ? kernel::Utf16ToUtf8(path) : ""); }

BOOL Fail(DWORD error) {
  win::SetLastError(error);
  return FALSE_VALUE;
}

BOOL FailFromErrno() { return Fail(kernel::FileErrorFromErrno(errno)); }

BOOL MakeFolder(const std::string& path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (::mkdir(path.c_str(), 0777) == 0) return TRUE_VALUE;
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);  // the parent folder is missing
  return FailFromErrno();
}

BOOL RemoveFolder(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return TRUE_VALUE;
  return FailFromErrno();
}

// A folder as source fails with ERROR_ACCESS_DENIED. With failIfExists the target is opened with
// O_EXCL, so an existing one gives ERROR_FILE_EXISTS; otherwise O_TRUNC overwrites it. If the copy
// fails partway, the bytes already written stay in the target.
BOOL CopyBytes(const std::string& from, const std::string& to, BOOL failIfExists) {
  struct stat info;
  if (::stat(from.c_str(), &info) != 0) return FailFromErrno();
  if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailFromErrno();
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  int out = ::open(to.c_str(), flags, 0666);
  if (out < 0) {
    DWORD error = errno == EEXIST ? ERROR_FILE_EXISTS : kernel::FileErrorFromErrno(errno);
    ::close(in);
    return Fail(error);
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A write may take fewer bytes than asked, so this loop resumes from done until the whole
    // chunk is out; EINTR retries, while a zero or negative result ends the copy.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // errno is kept before the closes, which may change it; a failing close of the target also fails
  // the copy.
  int savedErrno = errno;
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) return Fail(kernel::FileErrorFromErrno(savedErrno));
  return TRUE_VALUE;
}

// Any stat failure answers FALSE_VALUE without setting the last error; with folderOnly, an
// existing file also answers FALSE_VALUE.
BOOL Exists(const std::string& path, bool folderOnly) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return FALSE_VALUE;
  return (!folderOnly || S_ISDIR(info.st_mode)) ? TRUE_VALUE : FALSE_VALUE;
}

}  // namespace

namespace win {

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) { return MakeFolder(Resolve(path)); }
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) { return MakeFolder(ResolveWide(path)); }
BOOL RemoveDirectoryA(LPCSTR path) { return RemoveFolder(Resolve(path)); }
BOOL RemoveDirectoryW(LPCWSTR path) { return RemoveFolder(ResolveWide(path)); }
BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists) {
  return CopyBytes(Resolve(existingName), Resolve(newName), failIfExists);
}
BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
  return CopyBytes(ResolveWide(existingName), ResolveWide(newName), failIfExists);
}
BOOL PathFileExistsA(LPCSTR path) { return Exists(Resolve(path), false); }
BOOL PathFileExistsW(LPCWSTR path) { return Exists(ResolveWide(path), false); }
BOOL PathIsDirectoryW(LPCWSTR path) { return Exists(ResolveWide(path), true); }

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32FolderExports, PLATFORM_EXPORT_FN(CreateDirectoryA),
                        PLATFORM_EXPORT_FN(CreateDirectoryW), PLATFORM_EXPORT_FN(RemoveDirectoryA),
                        PLATFORM_EXPORT_FN(RemoveDirectoryW), PLATFORM_EXPORT_FN(CopyFileA),
                        PLATFORM_EXPORT_FN(CopyFileW), PLATFORM_EXPORT_FN(GetModuleFileNameA),
                        PLATFORM_EXPORT_FN(GetModuleFileNameW));
