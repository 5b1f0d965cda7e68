// Writes the two files of a game database: the ".dat" file (the values of every type, behind the envelope)
// and the ".project" file (the type definitions, plain). The input is the runtime's own `Game_Database`, so
// that a test can build a database in memory, write it, load it with the runtime and compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/database_model.h"
#include "tools/zarv-data/kit/envelope_writer.h"

struct DatabaseFileSettings {
  // Envelope of the ".dat" file; its `utf8` also decides how the texts of both files are stored.
  EnvelopeSettings envelope;
  // Leading and closing version bytes of the ".dat" body (0xC0 writes the ".project" without its extension
  // blocks, as the game reads it then). A closing byte of 0 repeats the leading one.
  uint8_t version = 0xC2;
  uint8_t closingVersion = 0;
  // Locale name of the texts when `envelope.utf8` is false.
  std::string localeName = "jpn_jpn.932";
};

// How each table is introduced follows its `formatMarker`: 0 or more writes no marker (the table starts with
// its item-code count), -1 the marker alone, -2 or less the marker and the table's name mode.
std::vector<uint8_t> MakeDatabaseDatBody(const Game_Database& database, const DatabaseFileSettings& settings);
std::vector<uint8_t> MakeDatabaseDatFile(const Game_Database& database, const DatabaseFileSettings& settings);
std::vector<uint8_t> MakeDatabaseProjectFile(const Game_Database& database, const DatabaseFileSettings& settings);

// Writes `<dataFolder><base>.dat` and `.project`, creating the folders; false when a file cannot be written.
bool WriteDatabaseFiles(const std::string& dataFolder, const std::string& base, const Game_Database& database,
                        const DatabaseFileSettings& settings = DatabaseFileSettings());
// The three databases of a game under its data folder ("BasicData/DataBase", "CDataBase", "SysDataBase").
bool WriteGameDatabases(const std::string& dataFolder, const Game_Database& user, const Game_Database& variable,
                        const Game_Database& system, const DatabaseFileSettings& settings = DatabaseFileSettings());

// Reads both files of `basePath` (a path without extension) with the runtime's parsers, for tools: no exit and
// no message on damage; `error` tells what failed. `checksumOk` is false when a seed is set and the checksum
// over the bytes read does not match.
bool ReadDatabaseFilesAt(const std::string& basePath, Game_Database& database, bool& checksumOk,
                         std::string& error);
