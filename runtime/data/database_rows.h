// Row operations on the variable database that keep every row in step with its type's item codes.
// (`Game_Database::SetRowCount` and `Game_Database::SetItemKinds` work on any database.)
#pragma once

#include <cstdint>

#include "runtime/data/database_model.h"

// Inserts `count` new rows before `position` into a type of `VariableDatabase`, first growing the type to
// `position` rows when it is shorter. False (nothing changed) for negative arguments, a missing type, or when
// the type would pass `kDatabaseInsertRowLimit` rows.
bool InsertDatabaseRows(int32_t type, int32_t position, int32_t count);
// Removes rows `position` .. `position` + `count` - 1 of a type of `VariableDatabase` with their data names;
// the later rows move up. False (nothing changed) unless the whole range lies inside the type's rows.
bool RemoveDatabaseRows(int32_t type, int32_t position, int32_t count);
// Resets one row of `VariableDatabase` to the type's initial values; reports a missing type or negative row.
void ResetDatabaseRow(int32_t type, int32_t row);
// A new row in step with the item layout of `table`, with the initial integer values of `definition`
// (null: zeros).
Game_DatabaseRow MakeDatabaseRow(const Game_DatabaseTable& table, const Game_DatabaseType* definition);
