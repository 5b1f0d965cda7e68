// Common events: the game's shared command lists, numbered from 0, read from "BasicData/CommonEvent.dat" and
// extended at run time from single ".common" files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/event_records.h"

struct Game_CommonEvent {
  int32_t id = 0;  // its index in CommonEventTable
  std::string name;
  // Low 4 bits: start kind (1 auto-run, 2 parallel while the condition holds, 3 parallel always); high 4 bits:
  // the comparison of the condition.
  uint8_t conditionFlags = 0x20;
  int32_t conditionVariable = 2000000;
  int32_t conditionValue = 0;
  uint8_t headBytes[2] = {0, 0};
  std::vector<Game_EventCommand> commands = std::vector<Game_EventCommand>(1);  // the last has code -1
  // Kept as stored; no effect in the runtime.
  std::vector<uint8_t> optionBytes = std::vector<uint8_t>(1, 0);
  std::string optionText;
  std::vector<std::string> texts = std::vector<std::string>(11);
  std::vector<uint8_t> bytes = std::vector<uint8_t>(10, 0);
  std::vector<std::vector<std::string>> textLists = std::vector<std::vector<std::string>>(10);
  std::vector<std::vector<int32_t>> intLists = std::vector<std::vector<int32_t>>(10);
  std::vector<int32_t> ints = std::vector<int32_t>(5, 0);
  int32_t block90Int = 0;
  std::array<std::string, 100> block90Texts;
  std::string block91Text;
  std::string block92Text;
  // The number of the common event's own self variable that holds its result; -1 returns nothing.
  int32_t returnSlot = -1;
  bool operator==(const Game_CommonEvent&) const = default;

};

// The global table; element i has id i.
extern std::vector<Game_CommonEvent> CommonEventTable;

// The format bytes of "CommonEvent.dat" and the magic numbers of ".common" files.
inline constexpr uint8_t kCommonEventFormatBytes[3] = {0x8F, 0x90, 0xC9};
inline constexpr int32_t kCommonFileMagicCodePage = 0x030C386C;
inline constexpr int32_t kCommonFileMagicUtf8 = 0x030C386D;
// The smallest stored record: lead byte, id, condition, head bytes, name, one command, option count, mark 1.
inline constexpr int32_t kMinCommonEventBytes = 1 + 4 + 1 + 4 + 4 + 2 + 4 + 4 + kMinEventCommandBytes + 4 + 1;

// Loads DataFolderPath + `fileName` into CommonEventTable, replacing its contents: 1, or 0 on failure (a message
// box for a missing or damaged file; none for a wrong format or last byte).
int LoadCommonEventFile(const std::string& fileName);
// Reads the ".common" file at `path` into the table from index `firstIndex` on (the table grows as needed): the
// number of common events read, or -1 when the file does not open, its magic is wrong, it is damaged, or
// `firstIndex` is negative or more than 10,000 past the end of the table.
int ImportCommonEventFile(const std::string& path, int32_t firstIndex);
// The same two over the whole file already in GameDataStream (Fill); `path` is where it was read from. Both
// free the buffer.
int ParseCommonEventFile(const std::string& path);
int ParseCommonFile(int32_t firstIndex);
// Reads one record from Game_DataStream; false when it is damaged.
bool ReadCommonEvent(Game_CommonEvent& commonEvent);
// Appends default common events or drops the last ones until the table has `count`, then sets id = index.
void ResizeCommonEventList(int32_t count);
