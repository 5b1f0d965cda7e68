// Shared by the map-state fuzz target and its replay test: arbitrary bytes through the save readers of the map
// state and of a character. Byte 0 chooses the reader (even: the map state's section, odd: one character's
// record), bytes 1-2 the save-format version (little-endian), the rest is the record. A record that reads is
// written again and must read back to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/data/data_stream.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"

namespace fuzz {

template <class Record>
std::vector<uint8_t> WriteRecord(const Record& record) {
  GameSaveStream.BeginWrite(true);
  record.WriteState();
  GameSaveStream.BeginWrite(false, GameSaveStream.position);
  record.WriteState();
  std::vector<uint8_t> bytes = GameSaveStream.buffer;
  GameSaveStream.Release();
  return bytes;
}

template <class Record, class Read>
void ExerciseRecord(Record& record, Read read, int16_t version, std::vector<uint8_t> bytes) {
  GameSaveStream.Fill(std::move(bytes));
  GameSaveStream.saveFormatVersion = version;
  const bool ok = read(record);
  GameSaveStream.Release();
  if (!ok) return;
  // What the current format writes reads back to itself.
  GameSaveStream.saveFormatVersion = 139;
  const std::vector<uint8_t> written = WriteRecord(record);
  Record again = Record();
  GameSaveStream.Fill(written);
  GameSaveStream.saveFormatVersion = 139;
  if (!read(again)) std::abort();
  GameSaveStream.Release();
  if (WriteRecord(again) != written) std::abort();
}

inline void ExerciseMapState(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const int16_t version = static_cast<int16_t>(data[1] | (data[2] << 8));
  std::vector<uint8_t> bytes(data + 3, data + size);
  if (data[0] % 2 == 0) {
    Game_MapState state;
    ExerciseRecord(state, [](Game_MapState& s) { return s.ReadState(false); }, version, std::move(bytes));
  } else {
    Game_Character character;
    ExerciseRecord(character, [](Game_Character& c) { return c.ReadState(); }, version, std::move(bytes));
  }
}

}  // namespace fuzz
