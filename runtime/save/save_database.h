// The database calls of the save code: the variable database's save section and the reload of the databases.
#pragma once

class Game_Database;

// The variable database's section of a save body: marker, table count and tables.
void WriteVariableDatabaseSection(Game_Database& database);
// Reads the section into `database` with its definitions from the game's ".project"; false when damaged.
bool ReadVariableDatabaseSection(Game_Database& database);
// The three databases from the game's files, the variable database included, and their name maps.
void ReloadGameDatabases();
