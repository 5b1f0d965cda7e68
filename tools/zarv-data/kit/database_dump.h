// A readable listing of a database: its types with their name mode, items with code, kind and initial value,
// and rows with their data names and values (texts quoted, control bytes escaped).
#pragma once

#include <string>

#include "runtime/data/database_model.h"

std::string DumpDatabase(const Game_Database& database);

// `text` in double quotes, with quotes and backslashes escaped, and control bytes and bytes that are no part of
// well-formed UTF-8 written as \xHH, so that a listing is valid UTF-8 whatever a damaged file holds.
std::string QuotedDumpText(const std::string& text);

// zarv-data dump-db BASE: reads BASE.dat and BASE.project and prints the listing; the exit code is 0 when both
// files read and the checksum holds, 1 otherwise.
int RunDumpDatabaseCommand(const std::string& basePath);
