#include "platform/include/crt_functions.h"

#include "platform/kernel/file_object.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// '\\' becomes '/', and names are found without regard to letter case, as every file function finds them.
std::string ToLinuxPath(const char* path) { return kernel::ResolveFilePath(path ? path : ""); }

}  // namespace

namespace crt {

int rename(const char* oldName, const char* newName) {
  if (!oldName || !newName || !*oldName || !*newName) return -1;
  std::string from = ToLinuxPath(oldName);
  std::string to = ToLinuxPath(newName);
#ifdef SYS_renameat2
  // RENAME_NOREPLACE (1): the kernel refuses a taken name atomically.
  long r = syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u);
  if (r == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // File systems without renameat2: a hard link fails on a taken name just the same; then drop the old name.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace crt
