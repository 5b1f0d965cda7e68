/*
 * Holds the three global databases with the shared format version and read-error flag, and
 * implements the row list, item counting, initial-value lookup, selector mapping and display
 * names. Each row sits in its own allocation owned by a unique_ptr, so inserting, erasing and
 * appending move only pointers, while copying allocates a new row for every source row. A
 * database's constructor writes the global format version and clears the save stream's database
 * switch as a side effect.
 */
#include "runtime/data/database_model.h"

#include <algorithm>

#include "runtime/data/database_reports.h"

Game_Database UserDatabase;
Game_Database VariableDatabase;
Game_Database SystemDatabase;

// Starts at the value a new Game_Database also sets.
int32_t DatabaseFormatVersion = 0xC1;
int32_t DatabaseReadError = 0;

Game_DatabaseRowList::Game_DatabaseRowList(const Game_DatabaseRowList& other) {
  rows_.reserve(other.rows_.size());
  // Each row is copied into a new allocation, so the copy shares no row with the source.
  for (const auto& row : other.rows_) rows_.push_back(std::make_unique<Game_DatabaseRow>(*row));
}

Game_DatabaseRowList& Game_DatabaseRowList::operator=(const Game_DatabaseRowList& other) {
  if (this != &other) {
    // The copy is made before anything changes, so a failing copy leaves this list as it was; the
    // move then takes over its storage.
    Game_DatabaseRowList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Game_DatabaseRow& Game_DatabaseRowList::Append(Game_DatabaseRow row) {
  rows_.push_back(std::make_unique<Game_DatabaseRow>(std::move(row)));
  return *rows_.back();
}

void Game_DatabaseRowList::Insert(size_t position, size_t count, const Game_DatabaseRow& row) {
  // A position past the end is clamped, so the rows are appended.
  position = std::min(position, rows_.size());
  std::vector<std::unique_ptr<Game_DatabaseRow>> fresh;
  fresh.reserve(count);
  // All copies are built before the single insert, so the list changes only once.
  for (size_t i = 0; i < count; ++i) fresh.push_back(std::make_unique<Game_DatabaseRow>(row));
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), std::make_move_iterator(fresh.begin()),
               std::make_move_iterator(fresh.end()));
}

void Game_DatabaseRowList::Erase(size_t position, size_t count) {
  position = std::min(position, rows_.size());
  // The range is clamped to the list: with 5 rows, position 3 and count 10 removes 2 rows; a
  // position at or past the end removes none.
  count = std::min(count, rows_.size() - position);
  auto first = rows_.begin() + static_cast<std::ptrdiff_t>(position);
  rows_.erase(first, first + static_cast<std::ptrdiff_t>(count));
}

void Game_DatabaseRowList::Resize(size_t count) {
  if (count < rows_.size()) {
    rows_.resize(count);
    return;
  }
  // New rows are default rows: no integer slot and one empty string slot.
  rows_.reserve(count);
  while (rows_.size() < count) rows_.push_back(std::make_unique<Game_DatabaseRow>());
}

// Compares row values, not the row pointers.
bool Game_DatabaseRowList::operator==(const Game_DatabaseRowList& other) const {
  if (rows_.size() != other.rows_.size()) return false;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!(*rows_[i] == *other.rows_[i])) return false;
  }
  return true;
}

int32_t Game_DatabaseTable::CountIntItems() const {
  return static_cast<int32_t>(std::count_if(itemCodes.begin(), itemCodes.end(), IsDatabaseIntCode));
}

int32_t Game_DatabaseTable::CountStringItems() const {
  return static_cast<int32_t>(std::count_if(itemCodes.begin(), itemCodes.end(), IsDatabaseStringCode));
}

int32_t Game_DatabaseType::InitialValue(int32_t item) const {
  // A negative or too large position gives 0.
  if (item < 0 || static_cast<size_t>(item) >= itemInitialValues.size()) return 0;
  return itemInitialValues[static_cast<size_t>(item)];
}

Game_Database::Game_Database() {
  // Every construction resets the global version, including the fresh databases made in
  // LoadAllDatabases.
  DatabaseFormatVersion = 0xC1;
  ClearDatabaseSaveStreamSwitch();
}

bool Game_Database::operator==(const Game_Database& other) const {
  // The three name-reference pointers are not compared.
  return kind == other.kind && tables == other.tables && types == other.types;
}

Game_Database& DatabaseBySelector(DatabaseSelector selector) {
  switch (DatabaseKindOfSelector(selector)) {
    case DatabaseKind::User: return UserDatabase;
    case DatabaseKind::System: return SystemDatabase;
    case DatabaseKind::Variable: break;
  }
  // Both the Variable selector and a value outside the enumeration end here.
  return VariableDatabase;
}

std::string Game_Database::DisplayName() const {
  switch (kind) {
    case DatabaseKind::User: return DatabaseText("ユーザDB");
    case DatabaseKind::Variable: return DatabaseText("可変DB");
    case DatabaseKind::System: return DatabaseText("システムDB");
  }
  // Reached only for a kind value outside the enumeration.
  return "Error DB";
}
