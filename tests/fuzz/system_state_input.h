// The system state's save-record reader over arbitrary bytes, shared by the libFuzzer target and the replay of its
// saved inputs. Input: the save format version (int16, little-endian), one flag byte (bit 0: the texts are
// UTF-8, else the game's character set), then the record. A record that reads is written and read back, and must
// read again.
#pragma once

#include "runtime/data/data_stream.h"
#include "runtime/picture/system_state.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz {

inline void ExerciseSystemStateReader(const uint8_t* data, size_t size) {
  if (size < 3) return;
  Game_SaveStream stream;
  stream.Fill(std::vector<uint8_t>(data + 3, data + size));
  stream.saveFormatVersion = static_cast<int16_t>(data[0] | (data[1] << 8));
  stream.isUtf8 = (data[2] & 1) != 0;
  Game_SystemState state;
  if (!state.ReadState(stream)) return;
  Game_SaveStream out;
  out.BeginWrite(true);
  state.WriteState(out);
  out.BeginWrite(false, out.position);
  state.WriteState(out);
  Game_SaveStream again;
  again.Fill(out.buffer);
  again.saveFormatVersion = kSystemStateSaveVersion;
  Game_SystemState back;
  if (out.overflow || !back.ReadState(again) || again.position != again.size) std::abort();
}

}  // namespace fuzz
