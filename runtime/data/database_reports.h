// The database code's links to the rest of the runtime: message catalogue, error output, the running
// event's location text, message boxes and the fatal exit. Kept in one place so that the database sources
// name each neighbour once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A Japanese message text in the current message language.
std::string DatabaseText(const char* japanese);
// A Japanese format text in the current message language, then printf-style formatted.
std::string FormatDatabaseText(const char* japaneseFormat, ...);
// The three-line error output of a running game; goes on afterwards.
void ReportDatabaseError(std::string line1, std::string line2, std::string line3);
// Sees every report besides the error output (tests watch the reports with it); null: none.
using DatabaseReportObserver = void (*)(const std::string& line1, const std::string& line2,
                                        const std::string& line3);
void SetDatabaseReportObserver(DatabaseReportObserver observer);
// Sees every message box of the database loaders (caption, text); null: none.
using DatabaseMessageBoxObserver = void (*)(const std::string& caption, const std::string& text);
void SetDatabaseMessageBoxObserver(DatabaseMessageBoxObserver observer);
// Where the running event command is, for the error output: the interpreter installs its location text at
// start-up; until then only the text's opening.
std::string DatabaseLocationText();
void SetDatabaseLocationTextSource(std::string (*source)());
// A message box without owner and with an OK button (UTF-8 texts).
void ShowDatabaseMessageBox(const std::string& caption, const std::string& text);
// The missing-database-file end: the message box, then the program ends with exit code 1. Returns only when a
// test's exit hook lets it (the caller then fails its load).
void EndForMissingDatabaseFile(const std::string& path);
// CSV files named by game data: the game-folder path test, and whole-file reading (loose or inside an archive)
// and writing (created or replaced, bytes as given).
bool IsDatabaseCsvPathAllowed(const std::string& path);
bool ReadDatabaseCsvFile(const std::string& path, std::string& text);
bool WriteDatabaseCsvFile(const std::string& path, const std::string& text);
// The data folder (DataFolderPath: "Data/" unless the command line names another), with its trailing "/".
std::string DatabaseDataFolder();
// Reads a whole data file through the library's file layer (loose or inside an archive); false when it does
// not open.
bool ReadDatabaseDataFile(const std::string& path, std::vector<uint8_t>& bytes);
// The ".dat" envelope on `GameDataStream` (filled with the whole file): descrambles the body unless the check
// letters say it is plain, takes the UTF-8 mark and leaves the position after the 10-byte header.
// False when the file is shorter than its header.
bool OpenDatabaseEnvelope();
// Verifies the checksum over the body bytes read so far when a seed is set; a mismatch takes the envelope's
// failure path (the file is renamed ".broken" and the program ends); false when a test's exit hook returned.
bool VerifyDatabaseEnvelopeChecksum(const std::string& path);
// Clears the save stream's switch that routes the table readers and writers to it.
void ClearDatabaseSaveStreamSwitch();
