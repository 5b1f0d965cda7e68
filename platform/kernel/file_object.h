// The kernel objects behind file and find handles, and the path mapping shared by the file functions.
#pragma once

#include "platform/include/win_file.h"
#include "platform/kernel/kernel_object.h"

#include <string>
#include <vector>

namespace kernel {

// An open file descriptor; closed when the last reference goes.
class FileObject : public KernelObject {
 public:
  explicit FileObject(int fd) : KernelObject(KernelObjectType::File), fd_(fd) {}
  ~FileObject() override;
  int Descriptor() const { return fd_; }

 private:
  int fd_;
};

// One entry of a find, gathered when the find starts.
struct FindEntry {
  std::string name;  // UTF-8
  DWORD attributes = 0;
  uint64_t size = 0;
  FILETIME creationTime = {};
  FILETIME lastAccessTime = {};
  FILETIME lastWriteTime = {};
};

class FindSearchObject : public KernelObject {
 public:
  FindSearchObject() : KernelObject(KernelObjectType::FindSearch) {}
  std::vector<FindEntry> entries;
  size_t next = 0;  // index of the entry FindNextFile reports
};

// A Windows-style path in the form Linux opens: '\\' becomes '/', and when the path does not exist exactly each
// missing component is looked up in its folder without regard to letter case. A component that matches nothing
// is kept as given (so a file about to be created keeps its name in the resolved folder).
std::string ResolveFilePath(const std::string& utf8Path);
// Whether two UTF-8 names are equal without regard to letter case (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and full-width Latin letters, as Windows' file systems fold them).
bool FileNamesEqualIgnoringCase(const std::string& a, const std::string& b);
// The name upper-cased that way, as code points (finds sort by it).
std::u32string FoldFileName(const std::string& utf8Name);
// Windows wildcard matching of a UTF-8 name against a UTF-8 pattern, letter case ignored.
bool FileNameMatchesPattern(const std::string& name, const std::string& pattern);
// The Windows error code for an errno value of a file operation.
DWORD FileErrorFromErrno(int error);
// Seconds and nanoseconds since 1970 as a FILETIME (100 ns units since 1601).
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace kernel
