// Writes the map state's and characters' save records into the save stream in the shape of any save-format
// version, so that tests can give the runtime's readers records of older games (fewer groups, byte-wide flags,
// fewer autotile names) as well as current ones.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"

// The character's record with the groups that `version` holds. Honours the stream's measuring pass.
void WriteCharacterRecord(const Game_Character& character, int16_t version);
// The map state's section as `version` stores it: layers from 105 (or the no-layers mark when `storeLayers` is
// false), 7, 15 or 31 autotile names, flags as bytes up to 99, zoom from 114.
void WriteMapStateRecord(const Game_MapState& state, int16_t version, bool storeLayers = true);
// Both passes: measures, then writes into a fresh buffer, and gives the bytes.
std::vector<uint8_t> MakeSaveRecord(void (*write)(const void* record, int16_t version), const void* record,
                                    int16_t version);
