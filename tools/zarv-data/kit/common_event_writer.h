// Writes "CommonEvent.dat" and single ".common" files from the runtime's own `Game_CommonEvent` records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/common_event_file.h"
#include "tools/zarv-data/kit/game_file_settings.h"

struct CommonEventFileSettings : GameFileSettings {
  uint8_t format = 0x90;    // byte at 10: 0x8F, 0x90 or 0xC9
  uint8_t lastByte = 0x8F;  // 0x8F or 0x90
  // How far each record goes: 1 ends at mark 1 (commands and options), 2 after the lists, 3 after block 0x90,
  // 4 after block 0x91, 5 (all) after block 0x92 and the return slot.
  int blocks = 5;
};

// One stored record.
void WriteCommonEventRecord(StoredFormWriter& out, const Game_CommonEvent& commonEvent,
                            const CommonEventFileSettings& settings);
std::vector<uint8_t> MakeCommonEventFileBody(const std::vector<Game_CommonEvent>& table,
                                             const CommonEventFileSettings& settings);
std::vector<uint8_t> MakeCommonEventFile(const std::vector<Game_CommonEvent>& table,
                                         const CommonEventFileSettings& settings = CommonEventFileSettings());
// A ".common" file (no envelope): the magic says whether its texts are UTF-8 (settings.envelope.utf8).
std::vector<uint8_t> MakeCommonFile(const std::vector<Game_CommonEvent>& commonEvents,
                                    const CommonEventFileSettings& settings = CommonEventFileSettings());
