// Shared by the variable store's fuzz target and its replay test: the first byte picks the save format version
// (below 111: int16 text lengths; below 125: short markers), the second whether the save's texts are UTF-8, and
// the rest is the store's save section. A section that reads back must write the same bytes and read back equal.
#pragma once

#include "runtime/data/common_event_file.h"
#include "runtime/data/data_stream.h"
#include "runtime/interpreter/variable_store.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz {

inline int ExerciseVariableStoreSection(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int16_t kVersions[] = {100, 115, 130};
  CommonEventTable.assign(3, Game_CommonEvent{});
  Game_SaveStream stream;
  stream.saveFormatVersion = kVersions[data[0] % 3];
  stream.isUtf8 = (data[1] & 1) != 0;
  stream.Fill(std::vector<uint8_t>(data + 2, data + size));
  Game_VariableStore store;
  store.Reset();
  if (!store.ReadState(stream)) return 0;

  // What was read writes and reads back unchanged (a current save: int32 lengths, UTF-8, long markers).
  Game_SaveStream out;
  out.BeginWrite(true);
  store.WriteState(out);
  const int32_t bytes = out.position;
  out.BeginWrite(false, bytes);
  store.WriteState(out);
  Game_SaveStream again;
  again.saveFormatVersion = 130;
  again.Fill(out.buffer);
  Game_VariableStore reread;
  reread.Reset();
  if (!reread.ReadState(again) || reread.mapSelf != store.mapSelf || reread.variables != store.variables ||
      reread.strings != store.strings || reread.commonSelfInts != store.commonSelfInts ||
      reread.commonSelfStrings != store.commonSelfStrings) {
    std::abort();
  }
  return 1;
}

}  // namespace fuzz
