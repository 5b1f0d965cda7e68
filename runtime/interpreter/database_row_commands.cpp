// Commands 251 and 252: rows of a database type exported to or imported from a CSV file, and rows of the
// variable database inserted, removed or copied, with the data-name maps kept in step.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/command_path_guard.h"
#include "runtime/interpreter/database_access.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/data/database_rows.h"
#include "runtime/services/error_output.h"
#include "runtime/services/path_helpers.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/marker_conversions.h"

#include <algorithm>

namespace {

// These are values of the operation field, bits 12 to 15 of the flag word; for CSV, 0 imports and
// 1 exports.
constexpr int32_t kCsvImport = 0;
constexpr int32_t kCsvExport = 1;
// For the row command, 0 inserts, 1 removes and 2 copies.
constexpr int32_t kRowsInsert = 0;
constexpr int32_t kRowsRemove = 1;
constexpr int32_t kRowsCopy = 2;
// The highest row a copy may write.
constexpr int32_t kCopyLastRow = 9999;

// Type and row hold operand values, possibly replaced by names; selector and operation are fields
// of the flag word.
struct RowCommandArgs {
  int32_t type = 0;
  int32_t row = 0;
  int32_t selector = 0;
  int32_t operation = 0;
};

// The common start of both commands: operands, the database check, names and the negative reports. False when
// the command ends there.
bool StartRowCommand(Game_EventInterpreter& in, bool csv, RowCommandArgs& args, bool& negative) {
  // The CSV form needs a valid selector, while the row form takes only the variable database
  // (selector 0). Both report and stop otherwise.
  const int32_t flags = in.Arg(4);
  args.type = in.ArgOperand(1);
  args.row = in.ArgOperand(2);
  args.selector = (flags >> 8) & 0xF;
  args.operation = (flags >> 12) & 0xF;
  if (csv ? !IsDatabaseSelectorValue(args.selector) : args.selector != 0) {
    ShowErrorMessage(LocalizeText(csv ? "DB操作：CSV読み書き　データベース指定がおかしいです"
                                      : "DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"),
                     GetEventLocationText(), "");
    return false;
  }
  // These commands name no item: an item flag in the word is not theirs.
  int32_t unusedItem = 0;
  if (!ResolveDatabaseNames(in, flags & ~kDatabaseItemByName, args.selector, args.type, args.row, unusedItem)) {
    return false;
  }
  // Item is passed as 0, so only type and row can be reported. The CSV command stops on a negative
  // number, while the row command goes on with negative set: insert checks it, and remove and copy
  // check on their own.
  negative = !CheckDatabaseNumbersNotNegative(args.type, args.row, 0, false);
  return !(csv && negative);
}

void ExportOrImport(Game_EventInterpreter& in, const RowCommandArgs& args, int32_t n) {
  // n is the number of rows; zero or less does nothing, before the path is even built.
  if (n <= 0) return;
  const std::string path = MarkersToTextCodes(in.ExpandText(in.Text(0)));
  if (!AllowCommandPath(path)) return;
  Game_Database& database = DatabaseBySelector(static_cast<DatabaseSelector>(args.selector));
  const int64_t rows = database.GetRowCount(args.type);
  if (args.operation == kCsvExport) {
    // Exports at most the rows from row to the end: with 20 rows, row 15 and n 10, 5 rows go out.
    // A row past the end exports 0.
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(n, std::max<int64_t>(rows - args.row, 0)));
    MakePathDirectories(path, ExeFolder);
    database.ExportDatabaseCsv(path, args.type, args.row, count);
  } else if (args.operation == kCsvImport) {
    // When the range reaches the type's end, a first call with false gets a record count, and the
    // type grows to row + min(records, n) before the real import. With 20 rows, row 18, n 5 and 3
    // records, the type grows to 21. If the growth fails, both the import and the refresh are
    // skipped.
    if (args.row + int64_t{n} >= rows) {
      const int32_t records = database.ImportDatabaseCsv(path, args.type, args.row, n, false);
      const int64_t needed = args.row + int64_t{std::min(records, n)};
      if (needed >= database.GetRowCount(args.type) && !database.SetRowCount(args.type, static_cast<int32_t>(needed))) {
        return;
      }
    }
    database.ImportDatabaseCsv(path, args.type, args.row, n, true);
    MapSeam().RequestPageRefresh();
  }
}

// Removes at most the rows up to the end: 10 rows, row 7 and n 5 removes 3. The name index shifts
// back by the count only when removal succeeded, keeping names aligned with rows.
void RemoveRows(const RowCommandArgs& args, int32_t n) {
  if (n <= 0 || args.type < 0 || args.row < 0) return;
  const int32_t rows = VariableDatabase.GetRowCount(args.type);
  if (rows <= 0 || args.row >= rows) return;
  const int32_t count = std::min(n, rows - args.row);
  if (RemoveDatabaseRows(args.type, args.row, count)) {
    ShiftDatabaseNameIndex(DatabaseSelector::Variable, args.type, args.row, -count);
  }
}

void CopyRow(const RowCommandArgs& args, int32_t n) {
  // n is the source row, with a negative value taken as 0; args.row is the destination.
  const int32_t source = std::max(n, 0);
  Game_Database& database = VariableDatabase;
  const bool typeExists = args.type >= 0 && static_cast<size_t>(args.type) < database.tables.size();
  if (!typeExists || args.row < 0 || args.row > kCopyLastRow || source >= database.GetRowCount(args.type)) {
    ShowErrorMessage(
        FormatText(LocalizeText("DB操作：データのコピー　タイプ%d データ%d へ データ%d をコピーできません"), args.type,
                   args.row, source),
        GetEventLocationText(), "");
    return;
  }
  // A destination past the end grows the type to reach it, so copying row 2 into row 8 of a 5-row
  // type leaves 9 rows. The whole row is assigned, and copying a row onto itself is skipped.
  if (database.GetRowCount(args.type) <= args.row && !database.SetRowCount(args.type, args.row + 1)) return;
  Game_DatabaseRowList& rows = database.tables[static_cast<size_t>(args.type)].rows;
  if (args.row != source) rows[static_cast<size_t>(args.row)] = rows[static_cast<size_t>(source)];
}

}  // namespace

CommandResult CommandDatabaseCsv(Game_EventInterpreter& in) {
  RowCommandArgs args;
  bool negative = false;
  if (!StartRowCommand(in, true, args, negative)) return CommandResult::Continue;
  // Integer 5, read as an operand, is the row count.
  ExportOrImport(in, args, in.ArgOperand(5));
  return CommandResult::Continue;
}

CommandResult CommandDatabaseInsert(Game_EventInterpreter& in) {
  RowCommandArgs args;
  bool negative = false;
  if (!StartRowCommand(in, false, args, negative)) return CommandResult::Continue;
  const int32_t n = in.ArgOperand(5);
  switch (args.operation) {
    case kRowsInsert: {
      if (n <= 0 || negative) break;
      const int32_t rows = VariableDatabase.GetRowCount(args.type);
      // Inserts never take a type past the insert limit.
      const int64_t room = std::min<int64_t>(n, int64_t{kDatabaseInsertRowLimit} - rows);
      // With the type already at or over the limit, room is not positive and nothing is inserted.
      // The name index shifts only after a successful insert.
      const int32_t count = room > 0 ? static_cast<int32_t>(room) : 0;
      if (count > 0 && InsertDatabaseRows(args.type, args.row, count)) {
        ShiftDatabaseNameIndex(DatabaseSelector::Variable, args.type, args.row, count);
      }
      break;
    }
    case kRowsRemove:
      RemoveRows(args, n);
      break;
    case kRowsCopy:
      CopyRow(args, n);
      break;
    default:
      return CommandResult::Continue;
  }
  // Each known operation refreshes the page, even when it changed nothing; an unknown operation
  // returns before this.
  MapSeam().RequestPageRefresh();
  return CommandResult::Continue;
}
