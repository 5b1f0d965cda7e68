// Whole-file reads of game data through the library's file layer, so that a file may lie loose or inside an
// archive that stands in for its folder.
#include "runtime/data/envelope.h"

#include "library/file/file_system.h"
#include "runtime/data/text_encoding.h"

#include <limits>

bool ReadWholeGameFile(const char* path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!path || !*path) return false;
  std::u16string widePath = Utf8ToWide(path);
  void* stream = StreamForward_Open(widePath.c_str(), 0, 1, 0);
  if (!stream) return false;
  bool ok = StreamForward_Seek(stream, 0, 2) == 0;
  int64_t size = ok ? StreamForward_Tell(stream) : -1;
  // The stream states count in int32, so a file beyond that is not game data.
  ok = ok && size >= 0 && size <= std::numeric_limits<int32_t>::max() && StreamForward_Seek(stream, 0, 0) == 0;
  if (ok) {
    bytes.assign(static_cast<size_t>(size), 0);
    ok = StreamForward_Read(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  }
  StreamForward_Close(stream);
  if (!ok) bytes.clear();
  return ok;
}
