// The event variables and the one decimal address space every event command reads and writes through: literals,
// map-event and common-event self variables, normal and spare variables, string variables, random numbers,
// system variables and strings, character attributes and database cells. System variables, attributes and the
// loaded map reach the store through the seams of interpreter_seams.h.
#pragma once

#include "runtime/data/database_model.h"

#include <cstdint>
#include <string>
#include <vector>

struct Game_SaveStream;

struct Game_VariableStore {
  // Map number the next map-event self-variable access uses; -1 the loaded map. Reset by every access below
  // 1,000,000,000 and by every string write.
  int32_t mapOverride = -1;
  std::vector<std::vector<std::vector<int32_t>>> mapSelf;  // [map][event][slot 0-9]
  std::vector<std::vector<int32_t>> variables;             // list 0 normal, 1-9 spare
  std::vector<std::string> strings;
  std::vector<std::vector<int32_t>> commonSelfInts;        // [common event][slot 0-99]
  std::vector<std::vector<std::string>> commonSelfStrings;  // [common event][slot 5-9]
  // The random generator's seed that the save last read into this store held. A load does not give it to the
  // generator (a loaded game draws on from the running generator); it is only kept, for a driver that wants the
  // loaded game to draw as the saved one would have.
  int32_t savedRandomSeed = 0;

  Game_VariableStore();
  // Sizes from the common-event table and the system database's types 14 to 23.
  void Reset();
  // The save section; ReadState gives false on a damaged section (the caller discards the store).
  void WriteState(Game_SaveStream& stream) const;
  bool ReadState(Game_SaveStream& stream);
  // A direct reference to an integer cell for the common-event fast forms, or null.
  int32_t* ResolveAddress(int32_t variableId, int32_t commonEvent);
};

// The live store.
extern Game_VariableStore VariableStore;

int32_t GetVariable(int32_t variableId, Game_Database* alternative = nullptr);
void SetVariable(int32_t variableId, int32_t value, Game_Database* alternative = nullptr);
std::string GetStringVariable(int32_t variableId, Game_Database* alternative = nullptr);
void SetStringVariable(int32_t variableId, std::string text, Game_Database* alternative = nullptr);
bool IsIntegerVariableId(int32_t variableId);
// Display width in half-width units: 1 for ASCII and half-width katakana/hangul, 2 for other characters, 0 for
// control and stray bytes.
int32_t GetTextDisplayWidth(const std::string& text);
// The store as text, one value a line (the headless dump at exit).
std::string DumpVariableStore(const Game_VariableStore& store);

// Identifier ranges.
inline constexpr int32_t kLiteralLimit = 1000000;
inline constexpr int32_t kMapSelfBase = 1000000;
inline constexpr int32_t kRelativeMapSelfBase = 1100000;
inline constexpr int32_t kOldCommonSelfBase = 1500000;
inline constexpr int32_t kRelativeCommonSelfBase = 1600000;
inline constexpr int32_t kVariableBase = 2000000;
inline constexpr int32_t kStringVariableBase = 3000000;
inline constexpr int32_t kRandomBase = 8000000;
inline constexpr int32_t kSystemVariableBase = 9000000;
inline constexpr int32_t kEventAttributeBase = 9100000;
inline constexpr int32_t kPartyAttributeBase = 9180000;
inline constexpr int32_t kRelativeAttributeBase = 9190000;
inline constexpr int32_t kSystemStringBase = 9900000;
inline constexpr int32_t kCommonSelfBase = 15000000;
inline constexpr int32_t kUserDatabaseBase = 1000000000;
inline constexpr int32_t kVariableDatabaseBase = 1100000000;
inline constexpr int32_t kSystemDatabaseBase = 1300000000;
