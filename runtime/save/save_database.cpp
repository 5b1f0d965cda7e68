/*
 * Forwards the save code's database calls; a reload reads all databases, then rebuilds their name
 * maps from them.
 */
#include "runtime/save/save_database.h"

#include "runtime/data/database_files.h"
#include "runtime/data/database_name_maps.h"

void WriteVariableDatabaseSection(Game_Database& database) { WriteDatabaseSaveSection(database); }

bool ReadVariableDatabaseSection(Game_Database& database) { return ReadVariableDatabaseFromSave(database); }

void ReloadGameDatabases() {
  LoadAllDatabases(false);
  RebuildDatabaseNameMaps();
}
