// Files in Windows' shape: create or open, read, write, move the file pointer, size, delete.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/utf_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace {

// Returns null for an unknown handle or for a handle of another object type. Callers report both
// cases as ERROR_INVALID_HANDLE.
std::shared_ptr<kernel::FileObject> FileFromHandle(HANDLE handle) {
  return kernel::KernelLookupHandleAs<kernel::FileObject>(handle, kernel::KernelObjectType::File);
}

// Turns the access and disposition into open flags. For example, GENERIC_WRITE with CREATE_ALWAYS
// gives O_WRONLY | O_CREAT | O_TRUNC. When neither read nor write is asked for, the result is
// O_RDONLY. The ok flag is false for an unknown disposition, and also for truncation without write
// access.
int OpenFlags(DWORD access, DWORD disposition, bool& ok) {
  ok = true;
  int flags = O_CLOEXEC;
  bool read = (access & GENERIC_READ) != 0;
  bool write = (access & GENERIC_WRITE) != 0;
  if (read && write) flags |= O_RDWR;
  else if (write) flags |= O_WRONLY;
  else flags |= O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: ok = false; break;
  }
  // Truncating needs write access on Linux as on Windows.
  if ((flags & O_TRUNC) && !write) ok = false;
  return flags;
}

HANDLE CreateFileUtf8(const std::string& path, DWORD access, DWORD disposition, DWORD attributes) {
  bool ok = false;
  int flags = OpenFlags(access, disposition, ok);
  if (!ok || path.empty()) {
    win::SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string osPath = kernel::ResolveFilePath(path);
  struct stat st;
  // Whether the file existed is recorded before the open, because afterwards it decides between
  // ERROR_ALREADY_EXISTS and NO_ERROR. An existing folder is refused here.
  bool exists = stat(osPath.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    win::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The read-only attribute matters only when the open creates the file, and the mode is still
  // reduced by the process umask.
  mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // Windows' files are regular files or folders. A FIFO would block the open until a writer came, a device or
  // a socket reads without end: opened without blocking and checked, they are refused as folders are.
  int fd = open(osPath.c_str(), flags | O_NONBLOCK, mode);
  if (fd >= 0) {
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      win::SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // Once the file is known to be regular, non-blocking mode is cleared, so later reads and
    // writes behave normally.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) {
      // A missing folder on the way is "path not found", a missing file "file not found".
      size_t slash = osPath.find_last_of('/');
      // For "a/b/c.txt" with a/b missing the error is ERROR_PATH_NOT_FOUND. With a/b present it is
      // ERROR_FILE_NOT_FOUND. A path without a slash always gives ERROR_FILE_NOT_FOUND.
      std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : osPath.substr(0, slash);
      struct stat fst;
      bool folderOk = folder.empty() || (stat(folder.c_str(), &fst) == 0 && S_ISDIR(fst.st_mode));
      win::SetLastError(folderOk ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    } else {
      win::SetLastError(kernel::FileErrorFromErrno(error));
    }
    return INVALID_HANDLE_VALUE;
  }
  // The handle owns the FileObject, and that object holds the descriptor.
  HANDLE handle = kernel::KernelCreateHandle(std::make_shared<kernel::FileObject>(fd));
  // Windows reports an opened-over existing file for the "always" dispositions.
  win::SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                           : NO_ERROR);
  return handle;
}

}  // namespace

namespace win {

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The share mode, security attributes and template handle are ignored.
  return CreateFileUtf8(path, access, creationDisposition, flagsAndAttributes);
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileUtf8(kernel::Utf16ToUtf8(path), access, creationDisposition, flagsAndAttributes);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
  // The count is zeroed first, so it is defined on every failure path, including a bad handle.
  if (bytesRead) *bytesRead = 0;
  std::shared_ptr<kernel::FileObject> object = FileFromHandle(file);
  // An overlapped request is refused with ERROR_INVALID_PARAMETER. A null buffer is allowed only
  // when the count is zero.
  if (!object || overlapped || (!buffer && bytesToRead > 0)) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  DWORD done = 0;
  // Reads until the count is filled or end of file is reached, and retries on EINTR. Reaching end
  // of file is still a success with fewer bytes, so reading at end of file returns 1 with a count
  // of 0.
  while (done < bytesToRead) {
    ssize_t n = read(object->Descriptor(), static_cast<char*>(buffer) + done, bytesToRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // On a failure, the bytes already read are still reported to the caller.
      if (bytesRead) *bytesRead = done;
      SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return 0;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  SetLastError(NO_ERROR);
  return 1;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  std::shared_ptr<kernel::FileObject> object = FileFromHandle(file);
  if (!object || overlapped || (!buffer && bytesToWrite > 0)) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  DWORD done = 0;
  // Partial writes are continued until every byte has been written, and EINTR is retried.
  while (done < bytesToWrite) {
    ssize_t n = write(object->Descriptor(), static_cast<const char*>(buffer) + done, bytesToWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesWritten) *bytesWritten = done;
      SetLastError(errno == ENOSPC ? ERROR_HANDLE_DISK_FULL
                   : errno == EBADF ? ERROR_ACCESS_DENIED
                                    : ERROR_WRITE_FAULT);
      return 0;
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  SetLastError(NO_ERROR);
  return 1;
}

DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod) {
  std::shared_ptr<kernel::FileObject> object = FileFromHandle(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With distanceHigh, the two halves form one signed 64-bit offset: high 1 with low 0 gives
  // 4294967296. Without it, the low part is sign-extended, so -10 moves back 10 bytes.
  int64_t distance = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                         static_cast<uint32_t>(distanceLow))
                                  : static_cast<int64_t>(distanceLow);
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  // Windows refuses a target before the start and leaves the pointer where it was.
  off_t base = 0;
  if (whence == SEEK_CUR) base = lseek(object->Descriptor(), 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st;
    base = fstat(object->Descriptor(), &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // For example, a base of 100 with a distance of -150 gives ERROR_NEGATIVE_SEEK. A sum that would
  // overflow int64 gives ERROR_INVALID_PARAMETER.
  if ((distance < 0 && base < -distance) ||
      (distance > 0 && base > std::numeric_limits<int64_t>::max() - distance)) {
    SetLastError(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t target = lseek(object->Descriptor(), static_cast<off_t>(base + distance), SEEK_SET);
  if (target < 0) {
    SetLastError(kernel::FileErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // The new position is split again, with the high 32 bits going back through distanceHigh.
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  SetLastError(NO_ERROR);
  // A position whose low half equals INVALID_SET_FILE_POINTER can be told apart from a failure
  // only by the NO_ERROR that is set just before.
  return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  std::shared_ptr<kernel::FileObject> object = FileFromHandle(file);
  struct stat st;
  if (!object || fstat(object->Descriptor(), &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // A caller that passes no sizeHigh gets only the low 32 bits of the size.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL DeleteFileA(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string osPath = kernel::ResolveFilePath(path);
  struct stat st;
  // lstat looks at a link itself, so unlink removes the link and not its target. A link to a
  // folder is therefore deleted rather than refused.
  if (lstat(osPath.c_str(), &st) != 0) {
    SetLastError(kernel::FileErrorFromErrno(errno));
    return 0;
  }
  // Folders are refused with ERROR_ACCESS_DENIED, and unlink is never attempted on them.
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (unlink(osPath.c_str()) != 0) {
    SetLastError(kernel::FileErrorFromErrno(errno));
    return 0;
  }
  SetLastError(NO_ERROR);
  return 1;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An empty wide path is refused by DeleteFileA after conversion.
  return DeleteFileA(kernel::Utf16ToUtf8(path).c_str());
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32FileExports,
                        PLATFORM_EXPORT_FN(CreateFileA),
                        PLATFORM_EXPORT_FN(CreateFileW),
                        PLATFORM_EXPORT_FN(ReadFile),
                        PLATFORM_EXPORT_FN(WriteFile),
                        PLATFORM_EXPORT_FN(SetFilePointer),
                        PLATFORM_EXPORT_FN(GetFileSize),
                        PLATFORM_EXPORT_FN(DeleteFileA),
                        PLATFORM_EXPORT_FN(DeleteFileW),
                        PLATFORM_EXPORT_FN(FindFirstFileA),
                        PLATFORM_EXPORT_FN(FindFirstFileW),
                        PLATFORM_EXPORT_FN(FindNextFileA),
                        PLATFORM_EXPORT_FN(FindNextFileW),
                        PLATFORM_EXPORT_FN(FindClose),
                        PLATFORM_EXPORT_FN(GetTempPathA),
                        PLATFORM_EXPORT_FN(GetTempPathW),
                        PLATFORM_EXPORT_FN(GetTempFileNameA),
                        PLATFORM_EXPORT_FN(GetTempFileNameW),
                        PLATFORM_EXPORT_FN(GetLastError));
