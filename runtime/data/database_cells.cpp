// Reading and writing single cells of a database, with the range reports of a running game.
#include "runtime/data/database_model.h"
#include "runtime/data/database_reports.h"
#include "runtime/data/no_string_text.h"

namespace {

// What a cell read found: the cell's code and row, or why there is none.
enum class CellCheck { Ok, TypeMissing, RowMissing, ItemMissing };

// Checks run type, then row, then item, and only the first failure is reported; a row is tested
// against the table's rows and an item against its item codes, so a cell that passes may still
// have no slot in a damaged row.
CellCheck CheckCell(const Game_Database& database, int32_t type, int32_t row, int32_t item) {
  if (type < 0 || static_cast<size_t>(type) >= database.tables.size()) return CellCheck::TypeMissing;
  const Game_DatabaseTable& table = database.tables[static_cast<size_t>(type)];
  if (row < 0 || static_cast<size_t>(row) >= table.rows.size()) return CellCheck::RowMissing;
  if (item < 0 || static_cast<size_t>(item) >= table.itemCodes.size()) return CellCheck::ItemMissing;
  return CellCheck::Ok;
}

// Every failure, whatever its kind, sets DatabaseReadError to 1 after its report; Ok returns
// before that.
void ReportCellError(const Game_Database& database, CellCheck check, int32_t type, int32_t row, int32_t item) {
  const std::string name = database.DisplayName();
  switch (check) {
    case CellCheck::TypeMissing:
      ReportDatabaseError(
          FormatDatabaseText("【%s】エラー：存在しないタイプ番号 %d を読みに行っています", name.c_str(),
                             type),
          DatabaseLocationText(), "");
      break;
    case CellCheck::RowMissing:
      ReportDatabaseError(
          FormatDatabaseText("【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています",
                             name.c_str(), type, row),
          DatabaseLocationText(), "");
      break;
    case CellCheck::ItemMissing:
      ReportDatabaseError(DatabaseText("エラー：存在しない内容番号を読みに行っています"),
                          FormatDatabaseText("【%s】タイプ %d データ番号%d 項目%d(Max%d種)", name.c_str(),
                                             type, row, item, database.GetItemCount(type)),
                          DatabaseLocationText());
      break;
    case CellCheck::Ok:
      return;
  }
  DatabaseReadError = 1;
}

// The initial value a read of a missing row falls back to.
int32_t MissingRowValue(const Game_Database& database, int32_t type, int32_t item) {
  // Called only for a missing row, so the type has a table, but the definition list may be
  // shorter; then the fallback is 0.
  if (static_cast<size_t>(type) >= database.types.size()) return 0;
  return database.types[static_cast<size_t>(type)].InitialValue(item);
}

}  // namespace

// A missing type and a type with no rows both give -1, so the result is never 0.
int32_t Game_Database::GetRowCount(int32_t type) const {
  if (type < 0 || static_cast<size_t>(type) >= tables.size()) return -1;
  const size_t rows = tables[static_cast<size_t>(type)].rows.size();
  return rows == 0 ? -1 : static_cast<int32_t>(rows);
}

int32_t Game_Database::GetItemCount(int32_t type) const {
  if (type < 0 || static_cast<size_t>(type) >= tables.size()) return 0;
  return static_cast<int32_t>(tables[static_cast<size_t>(type)].itemCodes.size());
}

// Unlike GetDatabaseInt, a missing cell is not reported; string-coded items also give null.
int32_t* Game_Database::GetIntCell(int32_t type, int32_t row, int32_t item) {
  if (CheckCell(*this, type, row, item) != CellCheck::Ok) return nullptr;
  Game_DatabaseTable& table = tables[static_cast<size_t>(type)];
  const int32_t code = table.itemCodes[static_cast<size_t>(item)];
  if (!IsDatabaseIntCode(code)) return nullptr;
  std::vector<int32_t>& slots = table.rows[static_cast<size_t>(row)].intValues;
  // Int cells are stored in code order: an item whose code is kDatabaseIntCodeFirst + 3 lives in
  // intValues[3], whatever its column.
  const size_t slot = static_cast<size_t>(code - kDatabaseIntCodeFirst);
  // A row out of step with its codes (possible only in damaged data) has no such cell.
  return slot < slots.size() ? &slots[slot] : nullptr;
}

int32_t GetDatabaseInt(const Game_Database& database, int32_t type, int32_t row, int32_t item) {
  const CellCheck check = CheckCell(database, type, row, item);
  if (check != CellCheck::Ok) {
    ReportCellError(database, check, type, row, item);
    // Only a missing row falls back to the type's initial value for the item; a missing type or
    // item gives 0.
    return check == CellCheck::RowMissing ? MissingRowValue(database, type, item) : 0;
  }
  const Game_DatabaseTable& table = database.tables[static_cast<size_t>(type)];
  const int32_t code = table.itemCodes[static_cast<size_t>(item)];
  // An item that is not int-coded reads as 0 with no report.
  if (!IsDatabaseIntCode(code)) return 0;
  const std::vector<int32_t>& slots = table.rows[static_cast<size_t>(row)].intValues;
  const size_t slot = static_cast<size_t>(code - kDatabaseIntCodeFirst);
  return slot < slots.size() ? slots[slot] : 0;
}

std::string GetDatabaseString(const Game_Database& database, int32_t type, int32_t row, int32_t item,
                              std::string* copyTarget) {
  const CellCheck check = CheckCell(database, type, row, item);
  if (check != CellCheck::Ok) {
    ReportCellError(database, check, type, row, item);
    // On any failure `copyTarget` is left untouched.
    return kNoStringText;
  }
  const Game_DatabaseTable& table = database.tables[static_cast<size_t>(type)];
  const int32_t code = table.itemCodes[static_cast<size_t>(item)];
  // A string read of an int-coded item, or of a slot missing from a damaged row, gives the
  // placeholder without a report.
  if (!IsDatabaseStringCode(code)) return kNoStringText;
  const std::vector<std::string>& slots = table.rows[static_cast<size_t>(row)].stringValues;
  const size_t slot = static_cast<size_t>(code - kDatabaseStringCodeFirst);
  if (slot >= slots.size()) return kNoStringText;
  if (copyTarget != nullptr) *copyTarget = slots[slot];
  return slots[slot];
}

bool SetDatabaseString(Game_Database& database, int32_t type, int32_t row, int32_t item, std::string text) {
  // Callers check or grow the type first; a cell that still does not exist stores nothing.
  if (CheckCell(database, type, row, item) != CellCheck::Ok) return false;
  Game_DatabaseTable& table = database.tables[static_cast<size_t>(type)];
  const int32_t code = table.itemCodes[static_cast<size_t>(item)];
  // An int-coded item is not written; the caller learns this only from the false result.
  if (!IsDatabaseStringCode(code)) return false;
  std::vector<std::string>& slots = table.rows[static_cast<size_t>(row)].stringValues;
  const size_t slot = static_cast<size_t>(code - kDatabaseStringCodeFirst);
  if (slot >= slots.size()) return false;
  slots[slot] = std::move(text);
  return true;
}
