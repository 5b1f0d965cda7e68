// Whole-file reads of game data through the library's file layer, so that a file may lie loose or inside an
// archive that stands in for its folder: open, size, one read of the whole file, close.
#include "runtime/data/envelope.h"

#include "library/core/handle.h"
#include "library/file/file_handle.h"

#include <limits>

bool ReadWholeGameFile(const char* path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!path || !*path) return false;
  int handle = OpenFileHandle(path, 0);
  if (handle <= 0) return false;
  int64_t size = GetFileSizeByName(path);
  // The stream states count in int32, so a file beyond that is not game data.
  bool ok = size >= 0 && size <= std::numeric_limits<int32_t>::max();
  if (ok) {
    bytes.assign(static_cast<size_t>(size), 0);
    ok = size == 0 || ReadFileHandle(bytes.data(), size, handle) == size;
  }
  HandleDelete(handle);
  if (!ok) bytes.clear();
  return ok;
}
