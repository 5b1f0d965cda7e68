// What the archive fuzzer does with one input, shared with the test that replays the saved inputs: open the
// bytes as an archive image in each memory form and read every file it lists, by its record and by its name.
#pragma once

#include "library/file/archive_file_data.h"
#include "library/file/archive_find.h"
#include "library/file/archive_lookup.h"
#include "library/file/archive_reader.h"
#include "library/file/file_find_info.h"

#include <cstring>
#include <vector>

namespace archive_fuzz {

// Reads every file below the root; the sizes are bounded when the archive opens, the cap only keeps one input
// quick.
inline void ReadEverything(VFA_ARCHIVE* a) {
  constexpr uint64_t kCap = uint64_t{1} << 26;
  std::vector<uint64_t> dirs{0};
  for (size_t d = 0; d < dirs.size() && d < 4096; ++d) {
    VFA_DIRECTORY_ENTRY dir;
    if (!Archive_GetDirectoryEntry(a, dirs[d], &dir)) continue;
    a->currentDirectory = dirs[d];
    FILE_FIND_INFO info;
    static const uint8_t kAll[8] = {'*', 0, 0, 0, 0, 0, 0, 0};
    const int unit = Archive_CodeUnitSize(a->nameCodePage);
    uint8_t pattern[8] = {};
    Archive_PutUnit(a->nameCodePage, pattern, '*');
    ARCHIVE_FIND* find = Archive_FindFirst(a, unit == 1 ? kAll : pattern, &info);
    if (find != nullptr) {
      while (Archive_FindNextEntry(find, &info) == 0) {
      }
      Archive_FindClose(find);
    }
    for (uint64_t i = 0; i < dir.entryCount && i < 4096; ++i) {
      const uint64_t fileOffset = dir.firstEntryOffset + i * VFA_FILE_ENTRY_SIZE;
      VFA_FILE_ENTRY e;
      ARCHIVE_NAME_RECORD name;
      if (!Archive_GetFileEntry(a, fileOffset, &e) || !Archive_GetNameRecord(a, e.nameOffset, &name)) continue;
      if (e.attributes & VFA_ATTRIBUTE_DIRECTORY) {
        dirs.push_back(e.dataOffset);
        continue;
      }
      if (e.dataSize > kCap) continue;
      std::vector<uint8_t> out(static_cast<size_t>(e.dataSize));
      // By name (the written name, terminated), from the file's own directory.
      std::vector<uint8_t> path(name.name, name.name + name.nameBytes);
      path.resize(path.size() + 4, 0);
      Archive_ReadWholeFile(a, path.data(), out.data(), out.size());
      // By record.
      uint64_t stored;
      if (Archive_StoredSize(e, a->header.huffmanSpanKiB, &stored) && stored <= kCap) {
        std::vector<uint8_t> bytes(static_cast<size_t>(stored));
        if (Archive_ReadStoredData(a, dirs[d], fileOffset, e, bytes.data(), stored)) {
          Archive_UnpackStoredData(a, e, bytes.data(), stored, out.data(), out.size());
        }
      }
    }
  }
  a->currentDirectory = 0;
}

// False when an image opened in place did not come back byte for byte.
inline bool RunOne(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  bool restored = true;
  for (int form = 0; form < 3; ++form) {
    VFA_ARCHIVE a;
    Archive_Clear(&a);
    const int copy = form == 0 ? 1 : 0;
    const int keepScrambled = form == 2 ? 1 : 0;
    if (Archive_OpenFromMemory(&a, image.data(), image.size(), copy, keepScrambled, nullptr, nullptr) == 0) {
      ReadEverything(&a);
    }
    Archive_Close(&a);
    if (size != 0 && std::memcmp(image.data(), data, size) != 0) restored = false;
  }
  return restored;
}

}  // namespace archive_fuzz
