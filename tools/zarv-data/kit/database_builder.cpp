/*
 * Fills a Game_Database through two builders. DatabaseBuilder grows the parallel lists of tables
 * and type definitions. Each DatabaseTypeBuilder it hands out edits one table and its definition
 * in place through pointers. AddItem keeps item codes, names, option lists, initial values and the
 * value lists of existing rows growing together, so items and rows may be added in any order.
 * StartSystemDatabase and WriteStartDatabases use these builders to make the minimal databases a
 * new game starts from.
 */
#include "tools/zarv-data/kit/database_builder.h"

#include <cstdlib>

#include "runtime/data/database_rows.h"
#include "tools/zarv-data/kit/database_writer.h"

namespace {

void AddItem(Game_DatabaseTable& table, Game_DatabaseType& definition, int32_t code, const std::string& name,
             int32_t initialValue) {
  // A code places the value by kind: an integer item with code kDatabaseIntCodeFirst + n lives in
  // intValues[n], a string item in stringValues[n].
  table.itemCodes.push_back(code);
  definition.itemNames.push_back(name);
  definition.itemOptionTexts.emplace_back();
  definition.itemOptionLists.emplace_back();
  definition.itemOptionValues.emplace_back();
  definition.itemInitialValues.push_back(initialValue);
  // Rows already there get the new item.
  for (size_t r = 0; r < table.rows.size(); ++r) {
    Game_DatabaseRow& row = table.rows[r];
    // Existing rows get the initial value for an integer item and an empty text for a string item;
    // the two value lists of a row grow independently.
    if (IsDatabaseIntCode(code)) {
      row.intValues.push_back(initialValue);
    } else {
      row.stringValues.emplace_back();
    }
  }
}

}  // namespace

DatabaseTypeBuilder& DatabaseTypeBuilder::IntItem(const std::string& name, int32_t initialValue) {
  // The code is the next free integer code: with 2 integer items already, the new one is
  // kDatabaseIntCodeFirst + 2, whatever string items lie between.
  AddItem(*table_, *definition_, kDatabaseIntCodeFirst + table_->CountIntItems(), name, initialValue);
  return *this;
}

DatabaseTypeBuilder& DatabaseTypeBuilder::StringItem(const std::string& name) {
  AddItem(*table_, *definition_, kDatabaseStringCodeFirst + table_->CountStringItems(), name, 0);
  return *this;
}

DatabaseTypeBuilder& DatabaseTypeBuilder::Row(const std::string& dataName, const std::vector<DatabaseCell>& cells) {
  // MakeDatabaseRow gives slots for every current item; the data name is appended with it, so row
  // r and dataNames[r] stay at the same index.
  Game_DatabaseRow& row = table_->rows.Append(MakeDatabaseRow(*table_, definition_));
  definition_->dataNames.push_back(dataName);
  // Cells beyond the item count are ignored; missing cells leave the row's initial values.
  for (size_t i = 0; i < cells.size() && i < table_->itemCodes.size(); ++i) {
    const int32_t code = table_->itemCodes[i];
    const DatabaseCell& cell = cells[i];
    if (IsDatabaseIntCode(code)) {
      const int32_t value = std::holds_alternative<int32_t>(cell)
                                ? std::get<int32_t>(cell)
                                : static_cast<int32_t>(std::strtol(std::get<std::string>(cell).c_str(), nullptr, 10));
      row.intValues[static_cast<size_t>(code - kDatabaseIntCodeFirst)] = value;
    } else if (IsDatabaseStringCode(code)) {
      row.stringValues[static_cast<size_t>(code - kDatabaseStringCodeFirst)] =
          std::holds_alternative<std::string>(cell) ? std::get<std::string>(cell)
                                                    : std::to_string(std::get<int32_t>(cell));
    }
  }
  return *this;
}

DatabaseTypeBuilder& DatabaseTypeBuilder::Rows(int32_t count, const std::string& prefix) {
  for (int32_t i = 0; i < count; ++i) {
    // The number is the row count before each append, so prefix "v" on a table of 3 rows names the
    // new rows v3, v4 and so on; an empty prefix gives empty names.
    Row(prefix.empty() ? std::string() : prefix + std::to_string(table_->rows.size()));
  }
  return *this;
}

DatabaseTypeBuilder& DatabaseTypeBuilder::NameMode(int32_t mode) {
  table_->nameMode = mode;
  return *this;
}

DatabaseTypeBuilder& DatabaseTypeBuilder::Note(const std::string& note) {
  definition_->note = note;
  return *this;
}

DatabaseTypeBuilder& DatabaseTypeBuilder::OptionKind(int32_t item, uint8_t kind) {
  // Item numbers outside 0 to kDatabaseMaxItems-1 are ignored without error.
  if (item >= 0 && item < kDatabaseMaxItems) definition_->itemOptionKinds[static_cast<size_t>(item)] = kind;
  return *this;
}

DatabaseBuilder::DatabaseBuilder(DatabaseKind kind) { database_.kind = kind; }

DatabaseTypeBuilder DatabaseBuilder::Type(int32_t number, const std::string& name) {
  // Pads with empty types up to `number`; tables and types grow in step, so one index names the
  // same type in both.
  while (static_cast<int32_t>(database_.tables.size()) <= number) {
    Game_DatabaseTable table;
    // Empties whatever a default table and definition hold, so padding types have no items, no
    // rows and no names.
    table.itemCodes.clear();
    table.rows.Clear();
    Game_DatabaseType definition;
    definition.dataNames.clear();
    definition.itemNames.clear();
    definition.itemOptionTexts.clear();
    definition.itemOptionLists.clear();
    definition.itemOptionValues.clear();
    definition.itemInitialValues.clear();
    database_.tables.push_back(std::move(table));
    database_.types.push_back(std::move(definition));
  }
  const size_t index = static_cast<size_t>(number);
  if (!name.empty()) database_.types[index].name = name;
  // The builder points into the vectors; a later Type call that grows them can leave it dangling.
  return DatabaseTypeBuilder(database_.tables[index], database_.types[index]);
}

DatabaseTypeBuilder DatabaseBuilder::AddType(const std::string& name) { return Type(TypeCount(), name); }

DatabaseBuilder StartSystemDatabase(int32_t normalVariables, int32_t spareVariables) {
  DatabaseBuilder system(DatabaseKind::System);
  // Creating type 23 first makes all 24 types exist before any of them is filled.
  system.Type(23);
  const char* const soundLists[] = {"BGM", "BGS", "SE"};
  for (int32_t t = 1; t <= 3; ++t) {
    system.Type(t, soundLists[t - 1])
        .StringItem("ファイル名")
        .IntItem("音量", 100)
        .IntItem("周波数", 100)
        .IntItem("ループ位置", 0);
  }
  for (int32_t list = 0; list < 10; ++list) {
    const std::string name = list == 0 ? "通常変数名" : "予備変数" + std::to_string(list) + "名";
    // Types 14 to 23: one string item each, with the requested number of rows and empty data
    // names.
    system.Type(14 + list, name).StringItem("名前").Rows(list == 0 ? normalVariables : spareVariables);
  }
  return system;
}

bool WriteStartDatabases(const std::string& dataFolder) {
  DatabaseBuilder user(DatabaseKind::User);
  user.AddType("");
  DatabaseBuilder variable(DatabaseKind::Variable);
  variable.AddType("");
  // The three databases are written in one call, and its result is returned unchanged.
  return WriteGameDatabases(dataFolder, user.Build(), variable.Build(), StartSystemDatabase().Build());
}
