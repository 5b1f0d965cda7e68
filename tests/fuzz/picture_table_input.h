// Feeds arbitrary bytes to the picture table's save reader: the first byte picks the save format version among
// those whose records differ and whether the save's texts are UTF-8; the rest is the table's record. Shared by the
// libFuzzer target and the ordinary test that replays the saved inputs; it must never read outside the input,
// size anything by a count the bytes cannot hold, hang or end the process. No graphics are loaded.
#pragma once

#include "runtime/data/data_stream.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

inline constexpr int16_t kPictureFormatVersions[] = {104, 105, 107, 114, 115, 116, 117, 118,
                                                     124, 125, 129, 135, 137, 139};

// A summary of what was read, the same for the same input: picture count, stream position and overflow.
inline int64_t ExercisePictureTableReader(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const uint8_t pick = data[0];
  Game_SaveStream s;
  s.Fill(std::vector<uint8_t>(data + 1, data + size));
  s.saveFormatVersion = kPictureFormatVersions[(pick & 0x7F) % (sizeof kPictureFormatVersions / sizeof(int16_t))];
  s.isUtf8 = (pick & 0x80) == 0;
  Game_PictureTable table;
  const bool ok = table.ReadState(s, false);
  int64_t summary = ok ? 1 : 0;
  summary = summary * 65536 + static_cast<int64_t>(table.entries.size());
  summary = summary * 0x100000000LL + s.position;
  summary = summary * 2 + (s.overflow ? 1 : 0);
  // Erased pictures note their files for release in the live cache; each input starts without them.
  PictureFileCache.releasedFiles.clear();
  PictureFileCache.releasedFileOwners.clear();
  return summary;
}

}  // namespace fuzz
