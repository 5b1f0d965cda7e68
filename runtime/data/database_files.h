// Database files (".dat" values behind the scrambling envelope, ".project" type definitions, plain) and the
// database section of saves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/database_model.h"

// The bases of the three databases' files, below the data folder.
inline constexpr char kSystemDatabaseFileBase[] = "BasicData/SysDataBase";
inline constexpr char kUserDatabaseFileBase[] = "BasicData/DataBase";
inline constexpr char kVariableDatabaseFileBase[] = "BasicData/CDataBase";

// Version bytes of ".dat" files: the first and the last byte of the body.
inline constexpr uint8_t kDatabaseVersionOldest = 0xC0;  // ".project" without extension blocks
inline constexpr uint8_t kDatabaseVersionMiddle = 0xC1;
inline constexpr uint8_t kDatabaseVersionNewest = 0xC2;
inline bool IsDatabaseVersionByte(uint8_t value) {
  return value == kDatabaseVersionOldest || value == kDatabaseVersionMiddle || value == kDatabaseVersionNewest;
}
// The envelope header of a ".dat" file is 10 bytes long.
inline constexpr int32_t kDatabaseDatHeaderSize = 10;
// The byte that opens the variable database's section in a save.
inline constexpr uint8_t kDatabaseSaveSectionMarker = 0x6F;

// The variable database as it was loaded from its files: what a save made with an older layout is upgraded to
// and what command 250's row-count reset goes back to.
struct Game_DatabaseStartLayout {
  int32_t startRowCount = -1;             // `GetRowCount` at load time (-1: no rows)
  std::vector<uint8_t> itemKinds;         // per item code: code / 1000
  std::vector<int32_t> itemInitialValues;  // per item position, from the definition
};
extern std::vector<Game_DatabaseStartLayout> VariableDatabaseStartLayout;
void RebuildVariableDatabaseStartLayout();

// Loads both files of one database. 1 on success; 0 for a wrong or damaged ".dat" or ".project" (with the
// damage message where the files carry one). A missing file ends the program.
int32_t LoadDatabaseFiles(Game_Database& database, const std::string& base);
// Reloads the system and user databases and, unless `keepVariableDatabase`, the variable database and its
// start layout.
void LoadAllDatabases(bool keepVariableDatabase);

// Body parsers over `GameDataStream` (filled by the caller): the ".dat" body from offset 10 (the envelope
// removed) and the ".project" file. False for a wrong version byte or a body that ends early; the ".dat"
// result then says whether the first version byte was right.
enum class DatabaseDatResult { Ok, WrongVersion, Damaged };
DatabaseDatResult ParseDatabaseDatBody(Game_Database& database);
bool ParseDatabaseProject(Game_Database& database);

// One table/row/definition, from `GameDataStream` or, while `GameSaveStream.databaseToSaveStream` is set, from
// the save stream. False when the bytes ran out (the stream's overrun/overflow flag is then set).
bool ReadDatabaseTable(Game_DatabaseTable& table);
bool ReadDatabaseRow(Game_DatabaseRow& row, int32_t nInt, int32_t nStr);
bool ReadDatabaseType(Game_DatabaseType& definition);

// Writers into the save stream (the table encoding of saves: marker -2, name mode, codes, rows).
void WriteDatabaseTable(Game_DatabaseTable& table);
void WriteDatabaseRow(Game_DatabaseRow& row, int32_t nInt, int32_t nStr);
// The whole section: marker byte, table count and every table, with `databaseToSaveStream` set meanwhile.
void WriteDatabaseSaveSection(Game_Database& database);
// The first step of that: the section's marker byte, table count and tables from the save stream. Gives the
// table count, 0 when the count was beyond the bytes present (the overflow flag is then set), -1 when the head
// itself is missing.
int32_t ReadDatabaseSaveTables(Game_Database& database);
// Reads a save's section into `database` and its definitions from the variable database's ".project"; false
// when the section's head is missing. Upgrades saves made before the game's variable database grew.
bool ReadVariableDatabaseFromSave(Game_Database& database);
