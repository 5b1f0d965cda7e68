// Feeds arbitrary bytes to the envelope reader and the stream reads the loaders make: every data-file layout,
// the save envelope, and the text conversions that stream texts pass through. Shared by the libFuzzer target and
// the ordinary test that replays the saved inputs; it must never read outside the input, hang or end the process.
#pragma once

#include "runtime/data/envelope.h"
#include "runtime/data/marked_text.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

inline int ChecksumFailures = 0;
inline void CountChecksumFailure(int) { ++ChecksumFailures; }

// Reads items chosen by the data itself until the stream runs out (or a bounded number of steps).
inline void ReadItems(Game_DataStream& s) {
  for (int step = 0; step < 4096 && !s.overrun && s.Remaining() > 0; ++step) {
    switch (s.ReadByte() % 7) {
      case 0: s.ReadInt16(); break;
      case 1: s.ReadInt32(); break;
      case 2: s.ReadText(); break;
      case 3: s.ReadShortText(); break;
      case 4: s.Skip(s.ReadByte()); break;
      case 5: s.CountFits(s.ReadInt32(), 4); break;
      default: s.isUtf8 = !s.isUtf8; break;
    }
  }
}

inline void ReadSaveItems(Game_SaveStream& s) {
  for (int step = 0; step < 4096 && !s.overflow && s.position < s.size; ++step) {
    uint8_t op = 0;
    if (!s.ReadByte(op)) break;
    std::string text;
    int32_t value = 0;
    switch (op % 5) {
      case 0: s.ReadText(text, 4); break;
      case 1: s.ReadText(text, 2); break;
      case 2: s.ReadText(text, 1, false); break;
      case 3: s.ReadInt32(value); break;
      default: s.isUtf8 = !s.isUtf8; break;
    }
  }
}

// Returns how many checksum failures the input caused (the exit hook counts them instead of ending).
inline int ExerciseEnvelopeReader(const uint8_t* data, size_t size) {
  GameExitHook previous = SetGameExitHook(CountChecksumFailure);
  ChecksumFailures = 0;
  std::vector<uint8_t> bytes(data, data + size);
  for (const DataEnvelopeLayout* layout : {&MapFileEnvelope, &BasicInfoEnvelope, &DatabaseEnvelope,
                                           &CommonEventEnvelope, &TileSetEnvelope}) {
    Game_DataStream s;
    s.Fill(bytes);
    if (OpenDataEnvelope(s, *layout)) {
      ReadItems(s);
      if (!s.overrun) VerifyDataEnvelope(s, *layout, "");
    }
  }
  Game_SaveStream save;
  save.Fill(bytes);
  if (OpenSaveEnvelope(save)) {
    ReadSaveItems(save);
    if (!save.overflow) VerifySaveEnvelope(save, "");
  }
  // The raw bytes as a game text: conversions and marker walks.
  std::string text(reinterpret_cast<const char*>(data), size);
  CodePageToUtf8Marked(text, "jpn_jpn.932");
  CodePageToUtf8(text, "KOR_KOR.949");
  StripControlMarkers(text);
  FindText(text, text.substr(0, size % 4), static_cast<int32_t>(size % 7));
  IsValidUtf8(text.c_str());
  SetGameExitHook(previous);
  return ChecksumFailures;
}

}  // namespace fuzz
