// Writes the map state's and characters' save records into the save stream in the shape of any save-format
// version, so that tests can give the runtime's readers records of older games (fewer groups, byte-wide flags,
// fewer autotile names) as well as current ones. The records come from the runtime's own writers at that
// version; the kit adds only the shapes the game never writes itself.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"

// The character's record with the groups that `version` holds. Honours the stream's measuring pass.
void WriteCharacterRecord(const Game_Character& character, int16_t version);
// The map state's section as `version` stores it: layers from 105 (or, with `storeLayers` false, the no-layers
// mark that leaves them to the map file), 7, 15 or 31 autotile names, flags as bytes up to 99, the flag table
// without the 16 later autotile entries before 138, zoom from 114.
void WriteMapStateRecord(const Game_MapState& state, int16_t version, bool storeLayers = true);
// Both passes: measures, then writes into a fresh buffer, and gives the bytes.
std::vector<uint8_t> MakeSaveRecord(void (*write)(const void* record, int16_t version), const void* record,
                                    int16_t version);
