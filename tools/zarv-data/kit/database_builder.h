// Builds a game database in memory, type by type, item by item and row by row, keeping every list of a type
// (item codes, names, option lists, initial values, rows, data names) in step; write it with database_writer.h.
//
//   DatabaseBuilder system(DatabaseKind::System);
//   system.Type(1, "BGM").StringItem("ファイル名").IntItem("音量", 100).Row("Title", {"bgm/title.ogg", 90});
//   WriteGameDatabases("Data/", user.Build(), variable.Build(), system.Build());
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "runtime/data/database_model.h"

// One cell value of a row, in item order: an int for an integer item, a text for a string item.
using DatabaseCell = std::variant<int32_t, std::string>;

// Works on one type of a `DatabaseBuilder`; valid until that builder adds types.
class DatabaseTypeBuilder {
 public:
  DatabaseTypeBuilder(Game_DatabaseTable& table, Game_DatabaseType& definition)
      : table_(&table), definition_(&definition) {}

  // Adds an item at the next position, with the next integer or string code.
  DatabaseTypeBuilder& IntItem(const std::string& name, int32_t initialValue = 0);
  DatabaseTypeBuilder& StringItem(const std::string& name);
  // Appends a row named `dataName`. Cells given fill the items in order; missing ones take the initial value
  // (integers) or an empty text; a cell of the wrong kind for its item is taken as 0 or as its decimal text.
  DatabaseTypeBuilder& Row(const std::string& dataName, const std::vector<DatabaseCell>& cells = {});
  // Appends `count` rows of initial values named "<prefix><row number>".
  DatabaseTypeBuilder& Rows(int32_t count, const std::string& prefix = "");
  DatabaseTypeBuilder& NameMode(int32_t mode);
  DatabaseTypeBuilder& Note(const std::string& note);
  DatabaseTypeBuilder& OptionKind(int32_t item, uint8_t kind);

  Game_DatabaseTable& Table() { return *table_; }
  Game_DatabaseType& Definition() { return *definition_; }

 private:
  Game_DatabaseTable* table_;
  Game_DatabaseType* definition_;
};

class DatabaseBuilder {
 public:
  explicit DatabaseBuilder(DatabaseKind kind);

  // Type `number` (types up to it are created empty: no items, no rows); its name is set when given.
  DatabaseTypeBuilder Type(int32_t number, const std::string& name = "");
  // A new type after the last one.
  DatabaseTypeBuilder AddType(const std::string& name);
  int32_t TypeCount() const { return static_cast<int32_t>(database_.tables.size()); }

  const Game_Database& Database() const { return database_; }
  Game_Database Build() const { return database_; }

 private:
  Game_Database database_;
};

// A system database with the types the runtime reads when a game starts: 24 types (0 to 23); types 1 to 3
// (music, background sounds, sound effects) as lists of a file name and three integers; types 14 to 23 as the
// ten variable lists, type 14 with `normalVariables` rows and the others with `spareVariables` rows each. The
// other types are empty; callers add items and rows to them as their game needs.
DatabaseBuilder StartSystemDatabase(int32_t normalVariables = 100, int32_t spareVariables = 10);

// The three databases of a game that has nothing of its own yet: the system database of StartSystemDatabase()
// and one empty type each in the user and the variable database, written under `dataFolder` ("Data/").
bool WriteStartDatabases(const std::string& dataFolder);
