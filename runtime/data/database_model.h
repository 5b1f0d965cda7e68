// The three game databases (user, variable, system): their records, the global instances and cell access.
//
// A database is a list of numbered types. Each type has a definition (`Game_DatabaseType`: names of the type,
// its rows and its items) and a table of values (`Game_DatabaseTable`: item codes and rows). An item code
// 1000 + n makes an integer item stored in integer slot n of every row, 2000 + n a string item in string slot n.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Which database a `Game_Database` is. Only selects the database's name in messages.
enum class DatabaseKind : int32_t {
  User = 0,
  Variable = 1,
  System = 2,
};

// How event commands choose a database in their flag words. Deliberately a different numbering from
// `DatabaseKind`: never convert one into the other by value, go through `DatabaseKindOfSelector`.
enum class DatabaseSelector : int32_t {
  Variable = 0,
  System = 1,
  User = 2,
};

// True when a value from a command's flag bits names a database (0 variable, 1 system, 2 user); commands refuse
// other values before they convert one to `DatabaseSelector`.
constexpr bool IsDatabaseSelectorValue(int32_t value) { return value >= 0 && value <= 2; }

constexpr DatabaseKind DatabaseKindOfSelector(DatabaseSelector selector) {
  switch (selector) {
    case DatabaseSelector::Variable: return DatabaseKind::Variable;
    case DatabaseSelector::System: return DatabaseKind::System;
    case DatabaseSelector::User: return DatabaseKind::User;
  }
  return DatabaseKind::User;
}

// Item codes: the code range says the item's kind, the offset inside the range its slot in every row.
constexpr int32_t kDatabaseIntCodeFirst = 1000;
constexpr int32_t kDatabaseIntCodeLast = 1999;
constexpr int32_t kDatabaseStringCodeFirst = 2000;
constexpr int32_t kDatabaseStringCodeLast = 2999;
// Item kinds as kept in layouts and CSV parsing: the item code divided by 1000.
constexpr uint8_t kDatabaseItemKindInt = 1;
constexpr uint8_t kDatabaseItemKindString = 2;
// A type has at most this many item positions (the size of `itemOptionKinds`).
constexpr int32_t kDatabaseMaxItems = 100;
// `InsertDatabaseRows` never lets a type grow beyond this many rows.
constexpr int32_t kDatabaseInsertRowLimit = 10000;
// No operation makes a type hold more rows than this; a larger row count (from a file, a save or an event's
// value) is refused, so that a stray number cannot exhaust memory.
constexpr int32_t kDatabaseMaxRows = 100000;
// Files and saves may not hold more types than this.
constexpr int32_t kDatabaseMaxTypes = 100000;

inline bool IsDatabaseIntCode(int32_t code) {
  return code >= kDatabaseIntCodeFirst && code <= kDatabaseIntCodeLast;
}
inline bool IsDatabaseStringCode(int32_t code) {
  return code >= kDatabaseStringCodeFirst && code <= kDatabaseStringCodeLast;
}

struct Game_DatabaseRow {
  std::vector<int32_t> intValues;
  std::vector<std::string> stringValues;

  // A new row: no integer slot and one empty string slot.
  Game_DatabaseRow() : stringValues(1) {}
  Game_DatabaseRow(std::vector<int32_t> ints, std::vector<std::string> strings)
      : intValues(std::move(ints)), stringValues(std::move(strings)) {}

  bool operator==(const Game_DatabaseRow&) const = default;
};

// The rows of one table. Every row is allocated on its own, so a reference to a row or into its slots stays
// valid while other rows are inserted, removed or appended (the row keeps its storage and only its number
// changes). Copies are deep: the list is a plain value like the records around it.
class Game_DatabaseRowList {
 public:
  Game_DatabaseRowList() = default;
  Game_DatabaseRowList(const Game_DatabaseRowList& other);
  Game_DatabaseRowList& operator=(const Game_DatabaseRowList& other);
  Game_DatabaseRowList(Game_DatabaseRowList&&) noexcept = default;
  Game_DatabaseRowList& operator=(Game_DatabaseRowList&&) noexcept = default;

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  Game_DatabaseRow& operator[](size_t index) { return *rows_[index]; }
  const Game_DatabaseRow& operator[](size_t index) const { return *rows_[index]; }

  // Appends a copy of `row`; returns the stored row.
  Game_DatabaseRow& Append(Game_DatabaseRow row = Game_DatabaseRow());
  // Inserts `count` new rows (each a copy of `row`) before `position` (0 .. size()).
  void Insert(size_t position, size_t count, const Game_DatabaseRow& row = Game_DatabaseRow());
  // Removes `count` rows from `position`; the range must lie inside the list.
  void Erase(size_t position, size_t count);
  // Cuts the list to `count` rows or appends new rows up to it.
  void Resize(size_t count);
  void Clear() { rows_.clear(); }
  void Reserve(size_t count) { rows_.reserve(count); }

  bool operator==(const Game_DatabaseRowList& other) const;

 private:
  std::vector<std::unique_ptr<Game_DatabaseRow>> rows_;
};

struct Game_DatabaseTable {
  std::vector<int32_t> itemCodes{kDatabaseStringCodeFirst};
  Game_DatabaseRowList rows;
  // The negative marker that introduced the table in its file; -2 for a new table or once written.
  int32_t formatMarker = -2;
  // How rows of this type get their names (see `Game_Database::GetRowName`).
  int32_t nameMode = 0;

  // A new table: item codes {2000}, one new row.
  Game_DatabaseTable() { rows.Append(); }

  // Numbers of integer and string items (codes in 1000-1999 and 2000-2999).
  int32_t CountIntItems() const;
  int32_t CountStringItems() const;

  bool operator==(const Game_DatabaseTable&) const = default;
};

struct Game_DatabaseType {
  std::string name;
  std::string note;
  std::vector<std::string> dataNames{""};
  std::vector<std::string> itemNames{""};
  std::array<uint8_t, kDatabaseMaxItems> itemOptionKinds{};
  std::vector<std::string> itemOptionTexts{""};
  std::vector<std::vector<std::string>> itemOptionLists{{}};
  std::vector<std::vector<int32_t>> itemOptionValues{{}};
  std::vector<int32_t> itemInitialValues{0};

  // The initial value of item position `item`, 0 when the list does not reach it.
  int32_t InitialValue(int32_t item) const;

  bool operator==(const Game_DatabaseType&) const = default;
};

class Game_Database {
 public:
  DatabaseKind kind = DatabaseKind::Variable;
  // Non-owning; set by `RebuildDatabaseNameMaps`, used only for the name references of `GetRowName`.
  Game_Database* systemDatabase = nullptr;
  Game_Database* userDatabase = nullptr;
  Game_Database* variableDatabase = nullptr;
  std::vector<Game_DatabaseTable> tables;
  std::vector<Game_DatabaseType> types;

  // Sets `DatabaseFormatVersion` to 0xC1 and clears the save stream's database switch, as any new database
  // does: a fresh database is about to be loaded or filled.
  Game_Database();
  Game_Database(const Game_Database&) = default;
  Game_Database(Game_Database&&) noexcept = default;
  Game_Database& operator=(const Game_Database&) = default;
  Game_Database& operator=(Game_Database&&) noexcept = default;

  // --- cell access and names (database_cells.cpp, database_names.cpp)
  // Rows of `type`; -1 when the type is missing or has no rows.
  int32_t GetRowCount(int32_t type) const;
  // Item codes of `type`; 0 for a missing type.
  int32_t GetItemCount(int32_t type) const;
  // The integer cell, or null when type/row/item do not exist or the item is no integer item. The pointer
  // follows its row when other rows are inserted or removed.
  int32_t* GetIntCell(int32_t type, int32_t row, int32_t item);
  std::string GetTypeName(int32_t type) const;
  std::string GetItemName(int32_t type, int32_t item) const;
  std::string GetRowName(int32_t type, int32_t row, int32_t depth) const;
  // "ユーザDB", "可変DB", "システムDB" through the catalogue, or "Error DB".
  std::string DisplayName() const;

  // --- rows and item layout (database_rows.cpp)
  // Sets the row count of `type` and brings every row in step with its item codes. Reports a missing type.
  // Returns false (and changes nothing) for a missing type or a count outside 0 .. kDatabaseMaxRows.
  bool SetRowCount(int32_t type, int32_t count);
  // Rebuilds the item codes of `type` from `n` item kinds (1 integer, 2 string); rows get the new items.
  void SetItemKinds(int32_t type, const uint8_t* kinds, int32_t n, const int32_t* initialValues);

  // --- CSV exchange (database_csv.cpp)
  std::string FormatDatabaseCsv(int32_t type, int32_t startRow, int32_t count);
  bool ExportDatabaseCsv(const std::string& path, int32_t type, int32_t startRow, int32_t count);
  int32_t ImportDatabaseCsv(const std::string& path, int32_t type, int32_t startRow, int32_t limit, bool store);
  int32_t ParseDatabaseCsv(const std::string& text, int32_t type, int32_t startRow, int32_t limit, bool store);

  bool operator==(const Game_Database& other) const;
};

extern Game_Database UserDatabase;
extern Game_Database VariableDatabase;
extern Game_Database SystemDatabase;

// The database that a command's selector names.
Game_Database& DatabaseBySelector(DatabaseSelector selector);

// Leading version byte of the ".dat" file last loaded (0xC0, 0xC1, 0xC2); 0xC1 after any database is built.
extern int32_t DatabaseFormatVersion;
// Set to 1 by a range error of `GetDatabaseInt`/`GetDatabaseString`; the interpreter reports and clears it.
extern int32_t DatabaseReadError;
// Runs `read` (cell reads) and gives back its value, leaving `DatabaseReadError` as it was: for reads that are no
// fault of the running event (windows and drawing), whose missing cells the interpreter must not report.
template <typename Read>
auto ReadDatabaseQuietly(Read read) {
  const int32_t before = DatabaseReadError;
  auto value = read();
  DatabaseReadError = before;
  return value;
}

int32_t GetDatabaseInt(const Game_Database& database, int32_t type, int32_t row, int32_t item);
std::string GetDatabaseString(const Game_Database& database, int32_t type, int32_t row, int32_t item,
                              std::string* copyTarget = nullptr);
// Stores `text` into a string cell; false when the item is not a string item or the cell does not exist.
bool SetDatabaseString(Game_Database& database, int32_t type, int32_t row, int32_t item, std::string text);
