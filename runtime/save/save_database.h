// The database calls of the save code, kept in their own file: the database files' header and the variable
// store's header both name their own kUserDatabaseBase (a file name and an identifier base), so no source can
// include both.
#pragma once

class Game_Database;

// The variable database's section of a save body: marker, table count and tables.
void WriteVariableDatabaseSection(Game_Database& database);
// Reads the section into `database` with its definitions from the game's ".project"; false when damaged.
bool ReadVariableDatabaseSection(Game_Database& database);
// The three databases from the game's files, the variable database included, and their name maps.
void ReloadGameDatabases();
