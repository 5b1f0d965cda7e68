/*
 * Produces a save body by running the state's own WriteSaveBody twice through the shared
 * GameSaveStream: first a measuring pass that finds the size, then a writing pass into a buffer of
 * that size. MakeSaveFile wraps the body in the save envelope.
 */
#include "tools/zarv-data/kit/save_body_writer.h"

#include "runtime/data/data_stream.h"

std::vector<uint8_t> MakeSaveBody(const Game_SaveState& state, const std::string& title, int16_t version,
                                  bool utf8) {
  // The writer marks its state as written; the caller's stays as it was.
  Game_SaveState written = state;
  Game_SaveStream& s = GameSaveStream;
  auto pass = [&](bool measure, int32_t capacity) {
    s.BeginWrite(measure, capacity);
    s.saveFormatVersion = version;
    s.isUtf8 = utf8;
    written.WriteSaveBody(title);
  };
  pass(true, 0);
  pass(false, s.position);
  // An overflow in the writing pass gives an empty body.
  std::vector<uint8_t> body = s.overflow ? std::vector<uint8_t>() : s.buffer;
  s.Release();
  // The stream is left with UTF-8 on, whatever `utf8` was.
  s.isUtf8 = true;
  return body;
}

std::vector<uint8_t> MakeSaveFile(const Game_SaveState& state, const std::string& title, int16_t version, bool utf8,
                                  EnvelopeSettings settings) {
  settings.utf8 = utf8;
  return WrapSaveFile(MakeSaveBody(state, title, version, utf8), settings);
}
