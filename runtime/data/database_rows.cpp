/*
 * Keeps the rows of each database table in step with the table's item codes. Each row holds one
 * integer slot per integer item and one string slot per string item, with new integer slots set
 * from the type definition's initial values. BringInStep fixes the slot counts and
 * ApplyInitialValues fills the integer slots; MakeDatabaseRow, SetRowCount and ResetDatabaseRow
 * use these two in that order. The insert, remove and reset functions act only on VariableDatabase
 * and change data names together with rows.
 */
#include "runtime/data/database_rows.h"

#include <algorithm>

#include "runtime/data/database_reports.h"

namespace {

// Null when the type has no definition; ApplyInitialValues then writes zeros.
const Game_DatabaseType* DefinitionOf(const Game_Database& database, int32_t type) {
  if (type < 0 || static_cast<size_t>(type) >= database.types.size()) return nullptr;
  return &database.types[static_cast<size_t>(type)];
}

// Cuts or extends the row's slots to the layout's counts.
void BringInStep(Game_DatabaseRow& row, int32_t nInt, int32_t nStr) {
  // New integer slots start at 0 and new string slots start empty; slots past the count are
  // dropped.
  row.intValues.resize(static_cast<size_t>(nInt), 0);
  row.stringValues.resize(static_cast<size_t>(nStr));
}

// Gives a row the initial integer values of its type: item position e with integer code c sets slot c - 1000.
void ApplyInitialValues(Game_DatabaseRow& row, const Game_DatabaseTable& table,
                        const Game_DatabaseType* definition, size_t positions) {
  // Positions beyond the item codes are ignored, and so are codes that are not integer codes or
  // whose slot the row does not have. For example, the item at position 2 with code
  // kDatabaseIntCodeFirst + 1 sets slot 1 to the definition's initial value for position 2.
  positions = std::min(positions, table.itemCodes.size());
  for (size_t e = 0; e < positions; ++e) {
    const int32_t code = table.itemCodes[e];
    if (!IsDatabaseIntCode(code)) continue;
    const size_t slot = static_cast<size_t>(code - kDatabaseIntCodeFirst);
    if (slot >= row.intValues.size()) continue;
    row.intValues[slot] = definition != nullptr ? definition->InitialValue(static_cast<int32_t>(e)) : 0;
  }
}

// The formatted text goes above the event's location, with an empty third line.
void ReportResetError(const char* format, int32_t value) {
  ReportDatabaseError(FormatDatabaseText(format, value), DatabaseLocationText(), "");
}

}  // namespace

Game_DatabaseRow MakeDatabaseRow(const Game_DatabaseTable& table, const Game_DatabaseType* definition) {
  const int32_t nInt = table.CountIntItems();
  const int32_t nStr = table.CountStringItems();
  Game_DatabaseRow row({}, {});
  BringInStep(row, nInt, nStr);
  // The total of both counts is passed as the item positions to scan, which covers every item in
  // the layout.
  ApplyInitialValues(row, table, definition, static_cast<size_t>(nInt + nStr));
  return row;
}

bool Game_Database::SetRowCount(int32_t type, int32_t count) {
  if (type < 0 || static_cast<size_t>(type) >= tables.size()) {
    ReportDatabaseError(
        FormatDatabaseText("このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい", type),
        DatabaseLocationText(), "");
    return false;
  }
  // Counts come from event values and files: a negative count or one beyond the row limit changes nothing.
  if (count < 0 || count > kDatabaseMaxRows) return false;

  Game_DatabaseTable& table = tables[static_cast<size_t>(type)];
  Game_DatabaseType* definition =
      static_cast<size_t>(type) < types.size() ? &types[static_cast<size_t>(type)] : nullptr;
  const size_t oldCount = table.rows.size();
  const size_t newCount = static_cast<size_t>(count);
  // Data names are resized together with the rows, so that row numbers and names stay aligned.
  table.rows.Resize(newCount);
  if (definition != nullptr) definition->dataNames.resize(newCount);

  const int32_t nInt = table.CountIntItems();
  const int32_t nStr = table.CountStringItems();
  // Every row, old and new, is trimmed or padded to the current layout first.
  for (size_t r = 0; r < newCount; ++r) BringInStep(table.rows[r], nInt, nStr);
  // Only rows added here get initial values. For example, going from 3 rows to 5 sets up rows 3
  // and 4, and the old rows keep their values.
  for (size_t r = oldCount; r < newCount; ++r) {
    ApplyInitialValues(table.rows[r], table, definition, static_cast<size_t>(nInt + nStr));
  }
  return true;
}

bool InsertDatabaseRows(int32_t type, int32_t position, int32_t count) {
  Game_Database& database = VariableDatabase;
  if (type < 0 || position < 0 || count < 0) return false;
  const int32_t rows = database.GetRowCount(type);
  // A negative row count is treated as 0.
  const int32_t current = rows < 0 ? 0 : rows;
  // The limit holds for the rows the type ends up with, including those a position beyond the end adds.
  const int64_t finalCount = static_cast<int64_t>(std::max(current, position)) + count;
  if (static_cast<int64_t>(current) + count > kDatabaseInsertRowLimit || finalCount > kDatabaseInsertRowLimit) {
    return false;
  }
  // SetRowCount also reports a type that does not exist and returns false, in which case nothing
  // has been inserted.
  if (rows <= 0 || position >= rows) {
    if (!database.SetRowCount(type, position)) return false;
  }

  Game_DatabaseTable& table = database.tables[static_cast<size_t>(type)];
  const Game_DatabaseType* definition = DefinitionOf(database, type);
  // One template row is built and copied count times, so every new row starts with the same
  // initial values.
  table.rows.Insert(static_cast<size_t>(position), static_cast<size_t>(count), MakeDatabaseRow(table, definition));
  if (static_cast<size_t>(type) < database.types.size()) {
    std::vector<std::string>& names = database.types[static_cast<size_t>(type)].dataNames;
    // The insert point is clamped to the name list's length, so a shorter name list cannot cause
    // an index past its end.
    const size_t at = std::min(static_cast<size_t>(position), names.size());
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), std::string());
  }
  return true;
}

bool RemoveDatabaseRows(int32_t type, int32_t position, int32_t count) {
  Game_Database& database = VariableDatabase;
  if (type < 0 || static_cast<size_t>(type) >= database.tables.size() || position < 0 || count <= 0) return false;
  Game_DatabaseTable& table = database.tables[static_cast<size_t>(type)];
  // Checked in 64 bits, so a large count cannot wrap around and pass the range test.
  if (static_cast<int64_t>(position) + count > static_cast<int64_t>(table.rows.size())) return false;
  table.rows.Erase(static_cast<size_t>(position), static_cast<size_t>(count));
  if (static_cast<size_t>(type) < database.types.size()) {
    std::vector<std::string>& names = database.types[static_cast<size_t>(type)].dataNames;
    // The name range is clamped to the list, since the names may be fewer than the rows.
    const size_t from = std::min(static_cast<size_t>(position), names.size());
    const size_t to = std::min(from + static_cast<size_t>(count), names.size());
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(from), names.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return true;
}

void ResetDatabaseRow(int32_t type, int32_t row) {
  Game_Database& database = VariableDatabase;
  const char* negativeRow = "DB初期化:初期化しようとしたデータ番号 %d はマイナスです";
  // A type past the tables is reported, and a negative row is reported with it. A negative type is
  // only reported when the row is negative too, and a row past the end is skipped without a
  // report.
  if (type >= 0 && static_cast<size_t>(type) >= database.tables.size()) {
    ReportResetError("DB初期化:初期化しようとしたタイプ番号%dがありません", type);
    if (row < 0) ReportResetError(negativeRow, row);
    return;
  }
  if (row < 0) {
    ReportResetError(negativeRow, row);
    return;
  }
  if (type < 0 || static_cast<size_t>(row) >= database.tables[static_cast<size_t>(type)].rows.size()) return;

  Game_DatabaseTable& table = database.tables[static_cast<size_t>(type)];
  Game_DatabaseRow& target = table.rows[static_cast<size_t>(row)];
  // Strings are cleared and integers set to zero first; ApplyInitialValues then sets only the
  // integer items that have initial values, and the rest stay 0.
  std::fill(target.intValues.begin(), target.intValues.end(), 0);
  std::fill(target.stringValues.begin(), target.stringValues.end(), std::string());
  ApplyInitialValues(target, table, DefinitionOf(database, type),
                     target.intValues.size() + target.stringValues.size());
}

// Item codes are numbered again from the start for every item; a kind that is neither integer nor
// string keeps its old code, or 0 for a new position. initialValues, when given, must hold n
// entries.
void Game_Database::SetItemKinds(int32_t type, const uint8_t* kinds, int32_t n, const int32_t* initialValues) {
  if (type < 0 || static_cast<size_t>(type) >= tables.size() || n < 0 || kinds == nullptr) return;
  Game_DatabaseTable& table = tables[static_cast<size_t>(type)];
  const size_t oldCount = table.itemCodes.size();
  const size_t newCount = static_cast<size_t>(n);

  table.itemCodes.resize(newCount, 0);
  if (static_cast<size_t>(type) < types.size()) {
    Game_DatabaseType& definition = types[static_cast<size_t>(type)];
    definition.itemNames.resize(newCount);
    definition.itemOptionLists.resize(newCount);
    definition.itemOptionValues.resize(newCount);
    definition.itemOptionTexts.resize(newCount);
    definition.itemInitialValues.resize(newCount, 0);
  }

  int32_t nextInt = kDatabaseIntCodeFirst;
  int32_t nextString = kDatabaseStringCodeFirst;
  for (size_t i = 0; i < newCount; ++i) {
    if (kinds[i] == kDatabaseItemKindInt) {
      table.itemCodes[i] = nextInt++;
    } else if (kinds[i] == kDatabaseItemKindString) {
      table.itemCodes[i] = nextString++;
    }
  }

  // Only positions added by this call get values appended to existing rows. The kind is taken back
  // from the code's thousands digit, so this relies on each kind's codes lying in its own
  // thousand.
  for (size_t r = 0; r < table.rows.size(); ++r) {
    Game_DatabaseRow& row = table.rows[r];
    for (size_t i = oldCount; i < newCount; ++i) {
      const int32_t kind = table.itemCodes[i] / 1000;
      if (kind == kDatabaseItemKindInt) {
        row.intValues.push_back(initialValues != nullptr ? initialValues[i] : 0);
      } else if (kind == kDatabaseItemKindString) {
        row.stringValues.push_back(std::string());
      }
    }
  }
}
