#include "tools/zarv-data/kit/map_save_writer.h"

#include <utility>

#include "runtime/data/data_stream.h"

namespace {

// Map, scroll x and y, width and height come before the layers.
constexpr size_t kLayersOffset = 5 * 4;
constexpr int32_t kNoLayersMark = -1;

}  // namespace

void WriteCharacterRecord(const Game_Character& character, int16_t version) {
  GameSaveStream.saveFormatVersion = version;
  character.WriteState();
}

void WriteMapStateRecord(const Game_MapState& state, int16_t version, bool storeLayers) {
  if (storeLayers || version < 105) {
    GameSaveStream.saveFormatVersion = version;
    state.WriteState();
    return;
  }
  // The game always stores the layers: the record is made aside and its layers replaced by the mark.
  Game_SaveStream outer = std::move(GameSaveStream);
  GameSaveStream = Game_SaveStream();
  std::vector<uint8_t> bytes = MakeSaveRecord(
      // Both passes run at `version`: the record maker sets it on the stream.
      [](const void* record, int16_t) { static_cast<const Game_MapState*>(record)->WriteState(); },
      &state, version);
  GameSaveStream = std::move(outer);
  const size_t cells = static_cast<size_t>(state.GetWidth()) * static_cast<size_t>(state.GetHeight());
  if (cells > 0) {
    bytes.erase(bytes.begin() + static_cast<long>(kLayersOffset),
                bytes.begin() + static_cast<long>(kLayersOffset + 3 * 4 * cells));
    const uint32_t mark = static_cast<uint32_t>(kNoLayersMark);
    const uint8_t stored[4] = {static_cast<uint8_t>(mark), static_cast<uint8_t>(mark >> 8),
                               static_cast<uint8_t>(mark >> 16), static_cast<uint8_t>(mark >> 24)};
    bytes.insert(bytes.begin() + static_cast<long>(kLayersOffset), stored, stored + 4);
  }
  GameSaveStream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::vector<uint8_t> MakeSaveRecord(void (*write)(const void* record, int16_t version), const void* record,
                                    int16_t version) {
  Game_SaveStream& s = GameSaveStream;
  s.BeginWrite(true);
  s.saveFormatVersion = version;
  write(record, version);
  const int32_t size = s.position;
  s.BeginWrite(false, size);
  s.saveFormatVersion = version;
  write(record, version);
  std::vector<uint8_t> bytes = s.buffer;
  s.Release();
  s.saveFormatVersion = version;
  return bytes;
}
