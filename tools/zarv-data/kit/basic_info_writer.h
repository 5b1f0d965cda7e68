// Writes "Game.dat" from the runtime's own `Game_BasicInfo`.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/data/basic_info.h"
#include "tools/zarv-data/kit/game_file_settings.h"

struct BasicInfoFileSettings : GameFileSettings {
  uint8_t checkByte = 0xC2;  // 0xC2 or 0xC3 for a good file
  int16_t tableLength = 4;   // entries of each of the two tables the game does not read
  // -1: the check byte lies after the two tables at the end of the file; else this offset is stored as it is
  // (to make damaged files).
  int32_t checkOffset = -1;
};

// The texts are written in the character set of byte 17 (`CharacterSet`) unless the file is UTF-8, as the game
// reads them.
std::vector<uint8_t> MakeBasicInfoFile(const Game_BasicInfo& info,
                                       const BasicInfoFileSettings& settings = BasicInfoFileSettings());
