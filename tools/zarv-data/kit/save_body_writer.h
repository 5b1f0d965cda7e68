// Writes save bodies and save files of any save format version from a saved game state, for tests and fixtures
// of older games. The sections come from the runtime's own writers at that version: each writes exactly the items
// its reader takes from a save of that version, so an old layout is never described twice. Texts are stored as
// the bytes given (a save older than 125 holds its display markers in the two-byte form the caller puts in); with
// `utf8` false every text, the title included, is stored in the game's character set and byte 6 of the file is
// not 0x55.
#pragma once

#include "runtime/save/save_state.h"
#include "tools/zarv-data/kit/envelope_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// The body from the start marker to the end marker, as a save of `version` stores `state`.
std::vector<uint8_t> MakeSaveBody(const Game_SaveState& state, const std::string& title, int16_t version,
                                  bool utf8 = true);
// The whole save file: that body in the save envelope with the settings' seeds and text flag set by `utf8`.
std::vector<uint8_t> MakeSaveFile(const Game_SaveState& state, const std::string& title, int16_t version,
                                  bool utf8 = true, EnvelopeSettings settings = {});
