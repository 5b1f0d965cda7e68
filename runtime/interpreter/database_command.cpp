// Command 250, the database command: writes into cells of the variable database, reads cells, names and counts
// of any of the three databases into variables, and resets rows or whole types of the variable database. Also
// the prepared form that the common-event translation attaches (codes 250100 and 250101).
//
// Cell identifiers are formed in 64 bits and numbers that would name another cell are refused: a type or item of
// 100 or more, or a row of 10,000 or more, would otherwise land in a neighbouring type, row or database (user
// type 100 is variable type 0).
#include "runtime/interpreter/database_access.h"
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_arithmetic.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_files.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/data/database_rows.h"
#include "runtime/data/no_string_text.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"

#include <algorithm>

namespace {

// Plain values of integers 2 and 3 that choose the special forms.
constexpr int32_t kFormCount = -1;
// Write takes the reset form only when the row or item operand is literally -2 and ReadOperand
// also gives -2 for it. A row reset clears the whole type, and an item reset clears one row.
constexpr int32_t kFormReset = -2;
// In Read, -3 in both row and item reads the type's name, -3 in the item alone reads the row's
// name, and -3 in the row alone reads the item's name. When the matching by-name flag is set, the
// number that name resolved to is stored instead.
constexpr int32_t kFormName = -3;
// System-database types whose row count the loader raised by ten spare rows.
constexpr int32_t kSpareRowsFirstType = 1;
// CountOf subtracts these only from the row count of system types 1 to 3. A loaded count of 25
// reads as 15, and a count below 10 would go negative, so it becomes -1 and is reported as a
// missing type.
constexpr int32_t kSpareRowsLastType = 3;
constexpr int32_t kSpareRows = 10;

// What the command's integers and flag word say.
struct DatabaseCommandArgs {
  // These are operands, not values: CommandDatabase passes the first three through ReadOperand,
  // while variableOperand names the source of a write or the destination of a read.
  int32_t typeOperand, rowOperand, itemOperand, flags, variableOperand;
  // Each accessor takes one 4-bit field of the flag word: for flags 0x1120, mode is 0, op is 2,
  // selector is 1 and direction is 1. The by-name bits that ResolveDatabaseNames tests share this
  // same word.
  int32_t mode() const { return flags & 0xF; }
  int32_t op() const { return (flags >> 4) & 0xF; }
  int32_t selector() const { return (flags >> 8) & 0xF; }
  int32_t direction() const { return (flags >> 12) & 0xF; }
};

// Takes the command's integers 1 to 5 in field order; integer 0 is not read here.
DatabaseCommandArgs ArgsOf(const Game_EventInterpreter& in) {
  return {in.Arg(1), in.Arg(2), in.Arg(3), in.Arg(4), in.Arg(5)};
}

std::string Location() { return GetEventLocationText(); }

// Only the first line is localized; the second and third lines are shown as given.
void ReportDatabaseCommand(const char* japanese, std::string line2, std::string line3) {
  ShowErrorMessage(LocalizeText(japanese), std::move(line2), std::move(line3));
}

}  // namespace

// Replaces type, row and item with the numbers named by texts 1, 2 and 3, for each by-name flag
// that is set. With no flag, no command or fewer than four texts, the numbers stay as read. The
// type is resolved first, so the row and item lookups search the resolved type. The first name not
// found is reported and returns false, leaving later numbers untouched; an unknown selector makes
// every lookup fail this way.
bool ResolveDatabaseNames(const Game_EventInterpreter& in, int32_t flags, int32_t selectorValue, int32_t& type,
                          int32_t& row, int32_t& item) {
  if ((flags & (kDatabaseTypeByName | kDatabaseRowByName | kDatabaseItemByName)) == 0 ||
      in.CurrentCommand() == nullptr || in.CurrentCommand()->texts.size() < 4) {
    return true;
  }
  const int32_t s = selectorValue;
  // The cast falls back to 0 only to get a valid enum value; known keeps that fallback from ever
  // being searched.
  const DatabaseSelector selector = static_cast<DatabaseSelector>(IsDatabaseSelectorValue(s) ? s : 0);
  const bool known = IsDatabaseSelectorValue(s);
  if ((flags & kDatabaseTypeByName) != 0) {
    const auto found = known ? DatabaseNameMaps.FindType(selector, in.Text(1)) : std::nullopt;
    if (!found) {
      ReportDatabaseCommand("【DB操作】 以下のタイプ名は存在しません", in.Text(1), Location());
      return false;
    }
    type = *found;
  }
  if ((flags & kDatabaseRowByName) != 0) {
    const auto found = known ? DatabaseNameMaps.FindRow(selector, type, in.Text(2)) : std::nullopt;
    if (!found) {
      ShowErrorMessage(FormatText(LocalizeText("【DB操作】 タイプ%d  には以下のデータ名は存在しません"), type), in.Text(2),
                       Location());
      return false;
    }
    row = *found;
  }
  if ((flags & kDatabaseItemByName) != 0) {
    const auto found = known ? DatabaseNameMaps.FindItem(selector, type, in.Text(3)) : std::nullopt;
    if (!found) {
      ShowErrorMessage(FormatText(LocalizeText("【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"), type, row),
                       in.Text(3), Location());
      return false;
    }
    item = *found;
  }
  return true;
}

// Each negative number is reported on its own, so up to three messages may appear before false is
// returned. With write set, the type and item reports carry the number and then the location;
// otherwise they carry only the location. The row report always carries the number.
bool CheckDatabaseNumbersNotNegative(int32_t type, int32_t row, int32_t item, bool write) {
  bool ok = true;
  if (type < 0) {
    ReportDatabaseCommand("DB操作：タイプ番号がマイナスです！", write ? std::to_string(type) : Location(), write ? Location() : "");
    ok = false;
  }
  if (row < 0) {
    ShowErrorMessage(FormatText(LocalizeText("DB操作：データ番号がマイナスです！ => データ %d"), row), Location(), "");
    ok = false;
  }
  if (item < 0) {
    ReportDatabaseCommand("DB操作：内容番号がマイナスです！", write ? std::to_string(item) : Location(), write ? Location() : "");
    ok = false;
  }
  return ok;
}

namespace {

// Operator 0 assigns the text, 1 appends it; the others store nothing.
void StoreText(Game_EventInterpreter& in, int32_t target, int32_t op, const std::string& text) {
  // The page refresh is requested only when something was stored.
  if (op == 0) {
    in.StoreStringOperand(target, text);
  } else if (op == 1) {
    in.StoreStringOperand(target, in.ReadStringOperand(target) + text);
  } else {
    return;
  }
  MapSeam().RequestPageRefresh();
}

void StoreNumber(Game_EventInterpreter& in, int32_t target, int32_t op, int32_t value) {
  int32_t result = 0;
  // Uses the non-prepared arithmetic, so a modulo by zero gives 0. An unknown operator stores
  // nothing and requests no refresh.
  if (!CombineDatabaseValue(op, in.ReadOperand(target), value, false, result)) return;
  in.StoreOperand(target, result);
  MapSeam().RequestPageRefresh();
}

void ResetType(int32_t type) {
  // Types outside the start layout are left as they are.
  if (type < 0 || static_cast<size_t>(type) >= VariableDatabaseStartLayout.size()) return;
  const int32_t start = VariableDatabaseStartLayout[static_cast<size_t>(type)].startRowCount;
  // The type goes back to its starting row count, with a negative start counted as 0. If that
  // fails, no row is reset; otherwise every row the type has afterwards is reset.
  if (!VariableDatabase.SetRowCount(type, std::max(start, 0))) return;
  const int32_t rows = std::max(VariableDatabase.GetRowCount(type), 0);
  for (int32_t r = 0; r < rows; ++r) ResetDatabaseRow(type, r);
}

void Write(Game_EventInterpreter& in, const DatabaseCommandArgs& args, int32_t type, int32_t row, int32_t item) {
  // The reset form is tested before the negative check, because it carries -2 in the row or item.
  // The row form wins when both match. If the operand is -2 but its value is not, nothing is
  // reset, yet the page refresh still happens and the command ends.
  if (args.rowOperand == kFormReset || args.itemOperand == kFormReset) {
    if (in.ReadOperand(args.rowOperand) == kFormReset) {
      ResetType(type);
    } else if (in.ReadOperand(args.itemOperand) == kFormReset) {
      ResetDatabaseRow(type, row);
    }
    MapSeam().RequestPageRefresh();
    return;
  }
  // Write reports carry the number itself along with the location.
  if (!CheckDatabaseNumbersNotNegative(type, row, item, true)) return;
  int32_t id = 0;
  if (!DatabaseCellId(DatabaseSelector::Variable, type, row, item, id)) {
    // A number that would name another cell stores nothing.
    DatabaseReadError = 1;
    return;
  }
  const int32_t op = args.op();
  const int32_t source = args.variableOperand;
  // A cell identifier in the integer-variable range holds a number, and any other holds a text.
  // The source must be of the same kind, or the write is reported and dropped.
  if (IsIntegerVariableId(id)) {
    const int32_t current = in.ReadOperand(id);
    int32_t value = 0;
    // Mode 0 reads the source variable directly, and mode 1 reads the variable whose number the
    // source variable holds. Mode 2 is the command's text, which only a text cell can take. Other
    // modes do nothing.
    switch (args.mode()) {
      case 0:
        if (!IsIntegerVariableId(source)) {
          ReportDatabaseCommand("DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました", Location(), "");
          return;
        }
        value = in.ReadOperand(source);
        break;
      case 1: {
        const int32_t p = in.ReadOperand(source);
        if (!IsIntegerVariableId(p)) {
          ShowErrorMessage(LocalizeText("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                           FormatText(LocalizeText("代入先 %d"), id), Location());
          return;
        }
        value = in.ReadOperand(p);
        break;
      }
      case 2:
        ReportDatabaseCommand("DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました", Location(), "");
        return;
      default:
        return;
    }
    int32_t result = 0;
    // The operator combines the cell's current value with the source, as in cell += value for
    // operator 1.
    if (!CombineDatabaseValue(op, current, value, false, result)) return;
    in.StoreOperand(id, result);
    MapSeam().RequestPageRefresh();
    return;
  }
  std::string text;
  switch (args.mode()) {
    case 0:
      if (IsIntegerVariableId(source)) {
        ReportDatabaseCommand("DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました", Location(), std::to_string(id));
        return;
      }
      text = in.ReadStringOperand(source);
      break;
    case 1: {
      const int32_t p = in.ReadOperand(source);
      if (IsIntegerVariableId(p)) {
        ReportDatabaseCommand("DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました", Location(), "");
        return;
      }
      text = in.ReadStringOperand(p);
      break;
    }
    case 2:
      text = in.ExpandText(in.Text(0));
      break;
    default:
      return;
  }
  // Only operators 0 (assign) and 1 (append) change a text cell; the arithmetic operators leave it
  // as it was.
  StoreText(in, id, op, text);
}

// The count of the read's count form; false when the type is missing or has no rows (reported).
bool CountOf(const Game_Database& database, DatabaseSelector selector, const DatabaseCommandArgs& args, int32_t type,
             int32_t& count) {
  // Takes the row count when the row operand is the count form, otherwise the item count. For the
  // item count, a negative type or one past the tables gives -1 directly rather than asking the
  // database.
  const bool typeExists = type >= 0 && static_cast<size_t>(type) < database.tables.size();
  if (args.rowOperand == kFormCount) {
    count = database.GetRowCount(type);
    // The spare rows are taken off only from a count that exists, so a missing type is reported, never -11.
    if (count != -1 && selector == DatabaseSelector::System && type >= kSpareRowsFirstType &&
        type <= kSpareRowsLastType) {
      count -= kSpareRows;
      // With system type 2 holding 7 rows, 7 - 10 = -3 is turned into -1, so it fails below.
      if (count < 0) count = -1;
    }
  } else {
    count = typeExists ? database.GetItemCount(type) : -1;
  }
  // Any negative count is reported with the kind of database and the type number, and nothing is
  // stored.
  if (count >= 0) return true;
  const char* kindFormat = selector == DatabaseSelector::Variable ? LocalizeText("可変DB タイプ%d")
                           : selector == DatabaseSelector::System ? LocalizeText("ｼｽﾃﾑDB タイプ%d")
                                                                   : LocalizeText("ユーザDB タイプ%d");
  ShowErrorMessage(LocalizeText("DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
                   FormatText(kindFormat, type), Location());
  return false;
}

void Read(Game_EventInterpreter& in, const DatabaseCommandArgs& args, int32_t type, int32_t row, int32_t item) {
  // A read can take any of the three databases, so the selector field is checked before anything
  // else.
  if (!IsDatabaseSelectorValue(args.selector())) {
    ReportDatabaseCommand("DB読込 ERROR：データベース指定がおかしいです", Location(), "");
    return;
  }
  const DatabaseSelector selector = static_cast<DatabaseSelector>(args.selector());
  const Game_Database& database = DatabaseBySelector(selector);
  // Mode 1 makes the variable operand an indirection: the value it holds is the destination
  // variable.
  const int32_t destination = args.mode() == 1 ? in.ReadOperand(args.variableOperand) : args.variableOperand;
  const bool integerDestination = IsIntegerVariableId(destination);
  const int32_t op = args.op();

  // A name, or the number found by that name.
  auto nameForm = [&](int32_t byNameFlag, const char* errorFormat, int32_t number, auto name) {
    // byNameFlag decides the kind. Without it, the expanded name text is stored and needs a text
    // destination. With it, the number ResolveDatabaseNames found is stored and needs an integer
    // destination. The name callback runs only in the text case.
    if ((args.flags & byNameFlag) == 0) {
      if (integerDestination) {
        ShowErrorMessage(FormatText(errorFormat, destination), Location(), "");
        return;
      }
      StoreText(in, destination, op, in.ExpandText(name()));
    } else {
      if (!integerDestination) {
        ReportDatabaseCommand("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました", Location(), "");
        return;
      }
      StoreNumber(in, destination, op, number);
    }
  };
  // The name forms are checked before the count form, so -3 takes precedence wherever it appears.
  if (args.rowOperand == kFormName && args.itemOperand == kFormName) {
    nameForm(kDatabaseTypeByName,
             LocalizeText("DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)"), type,
             [&] { return database.GetTypeName(type); });
    return;
  }
  if (args.itemOperand == kFormName) {
    nameForm(kDatabaseRowByName,
             LocalizeText("DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)"), row,
             [&] { return database.GetRowName(type, row, 0); });
    return;
  }
  if (args.rowOperand == kFormName) {
    // Item names may hold \d[n] codes, which are filled in from this item's number before
    // expansion.
    nameForm(kDatabaseItemByName,
             LocalizeText("DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)"), item,
             [&] { return ExpandItemNumberCodes(database.GetItemName(type, item), item); });
    return;
  }
  // Either operand at -1 asks for a count; CountOf chooses the row or item count from which one it
  // is.
  if (args.rowOperand == kFormCount || args.itemOperand == kFormCount) {
    int32_t count = 0;
    if (CountOf(database, selector, args, type, count)) StoreNumber(in, destination, op, count);
    return;
  }
  // Read reports carry only the location.
  if (!CheckDatabaseNumbersNotNegative(type, row, item, false)) return;
  int32_t id = 0;
  if (!DatabaseCellId(selector, type, row, item, id)) {
    // A number that would name another cell reads as nothing there.
    DatabaseReadError = 1;
    // The zero or kNoStringText still goes through the operator, so operator 1 appends
    // kNoStringText to a text destination or adds 0 to a number.
    if (integerDestination) {
      StoreNumber(in, destination, op, 0);
    } else {
      StoreText(in, destination, op, kNoStringText);
    }
    return;
  }
  // The cell's kind must match the destination's: a number goes to an integer variable and a text
  // to a text variable. Each mismatch is reported without storing.
  if (IsIntegerVariableId(id)) {
    if (!integerDestination) {
      ShowErrorMessage(LocalizeText("DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
                       FormatText(LocalizeText("代入先 %d 代入元 %d"), destination, id), Location());
      return;
    }
    StoreNumber(in, destination, op, in.ReadOperand(id));
    return;
  }
  if (integerDestination) {
    ShowErrorMessage(FormatText(LocalizeText("DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"),
                                id, destination),
                     Location(), "");
    return;
  }
  StoreText(in, destination, op, in.ExpandText(in.ReadStringOperand(id)));
}

}  // namespace

bool CombineDatabaseValue(int32_t op, int32_t current, int32_t value, bool prepared, int32_t& result) {
  // Widening to 64 bits keeps every sum, difference and product exact before Wrap32, and makes
  // -2147483648 / -1 well defined.
  const int64_t c = current, v = value;
  switch (op) {
    case 0: result = value; return true;
    case 1: result = Wrap32(c + v); return true;
    case 2: result = Wrap32(c - v); return true;
    case 3: result = Wrap32(c * v); return true;
    // Division by zero leaves current unchanged. Modulo by zero gives 1 in the prepared form and 0
    // otherwise, so 7 % 0 stores 1 from a prepared command and 0 from the plain one.
    case 4: result = v == 0 ? current : Wrap32(c / v); return true;
    case 5: result = v == 0 ? (prepared ? 1 : 0) : Wrap32(c % v); return true;
    case 6: result = std::max(current, value); return true;
    case 7: result = std::min(current, value); return true;
    // An operator above 7 is refused, and the caller stores nothing.
    default: return false;
  }
}

// Refuses any negative or out-of-range number and leaves id unchanged. Otherwise it packs base +
// type × 1,000,000 + row × 100 + item, so type 2, row 15, item 3 is the base plus 2,001,503.
bool DatabaseCellId(DatabaseSelector selector, int32_t type, int32_t row, int32_t item, int32_t& id) {
  if (type < 0 || row < 0 || item < 0 || type >= kDatabaseAddressedTypes || row >= kDatabaseAddressedRows ||
      item >= kDatabaseAddressedItems) {
    return false;
  }
  const int64_t base = DatabaseIdentifierBase(selector);
  id = static_cast<int32_t>(base + int64_t{type} * 1000000 + int64_t{row} * 100 + item);
  return true;
}

int32_t DatabaseIdentifierBase(DatabaseSelector selector) {
  switch (selector) {
    case DatabaseSelector::Variable: return kVariableDatabaseBase;
    case DatabaseSelector::System: return kSystemDatabaseBase;
    case DatabaseSelector::User: return kUserDatabaseBase;
  }
  // Reached only for a selector value outside the three enumerators, which maps to the variable
  // database.
  return kVariableDatabaseBase;
}

std::string ExpandItemNumberCodes(std::string name, int32_t item) {
  // Each pass searches from the start again. Every \d[n] becomes the number LeadingDecimalNumber
  // reads from n plus item, so \d[1] in item 4's name becomes 5 when the bracket reads as 1.
  for (size_t at = name.find("\\d["); at != std::string::npos; at = name.find("\\d[")) {
    const size_t close = name.find(']', at + 3);
    // Without a closing bracket, only the two characters \d are removed and the [ is left behind,
    // so that occurrence cannot match again.
    if (close == std::string::npos) {
      name.erase(at, 2);
      continue;
    }
    const int64_t n = LeadingDecimalNumber(name.substr(at + 3, close - at - 3));
    name.replace(at, close - at + 1, std::to_string(n + item));
  }
  return name;
}

CommandResult CommandDatabase(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  if (command == nullptr) return CommandResult::Continue;
  // A command the common-event translation prepared carries preparedInts and takes the prepared
  // path instead.
  if (!command->preparedInts.empty()) return CommandPreparedDatabase(in);
  const DatabaseCommandArgs args = ArgsOf(in);
  int32_t type = in.ReadOperand(args.typeOperand);
  int32_t row = in.ReadOperand(args.rowOperand);
  int32_t item = in.ReadOperand(args.itemOperand);
  // Names in the texts replace the operand values; a name not found ends the command after its
  // report.
  if (!ResolveDatabaseNames(in, args.flags, args.selector(), type, row, item)) return CommandResult::Continue;
  // Direction 0 writes, 1 reads, and any other value does nothing; the command always continues.
  if (args.direction() == 0) {
    Write(in, args, type, row, item);
  } else if (args.direction() == 1) {
    Read(in, args, type, row, item);
  }
  return CommandResult::Continue;
}

// The prepared form: the cell by its slot, 32-bit arithmetic that wraps, no page refresh.
CommandResult CommandPreparedDatabase(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  // refs[0] gives the database, refs[1] the row variable and refs[2] the source or target
  // variable. prepared[1] is the slot in the row's integer values, prepared[2] the operator,
  // prepared[3] is 0 for a write, and prepared[4] is 1 when the row is known to exist. Any short
  // or missing piece ends the command without a report.
  if (command == nullptr || command->preparedInts.size() < 5 || command->preparedRefs.size() < 4) {
    return CommandResult::Continue;
  }
  const std::vector<int32_t>& prepared = command->preparedInts;
  Game_Database* database = PreparedDatabase(command->preparedRefs[0]);
  const int32_t* rowCell = PreparedSource(command->preparedRefs[1], *command);
  if (database == nullptr || rowCell == nullptr) return CommandResult::Continue;
  const int32_t row = *rowCell;
  // A negative row is reported as in the plain form, while a row past the addressable range only
  // sets DatabaseReadError.
  if (row < 0) {
    ShowErrorMessage(FormatText(LocalizeText("DB操作：データ番号がマイナスです！ => データ %d"), row), Location(), "");
    return CommandResult::Continue;
  }
  if (row >= kDatabaseAddressedRows) {
    DatabaseReadError = 1;
    return CommandResult::Continue;
  }
  // Type and item are the raw integers and are not read through operands.
  const int32_t type = in.Arg(1);
  const int32_t item = in.Arg(3);
  const size_t slot = static_cast<size_t>(prepared[1]);
  const int32_t op = prepared[2];
  const bool knownRow = prepared[4] == 1;
  // Returns null when the type, row or slot falls outside what the database holds now. A negative
  // type becomes a huge size_t and fails the same check.
  auto cellOf = [&]() -> int32_t* {
    if (type < 0 || static_cast<size_t>(type) >= database->tables.size()) return nullptr;
    Game_DatabaseTable& table = database->tables[static_cast<size_t>(type)];
    if (static_cast<size_t>(row) >= table.rows.size()) return nullptr;
    std::vector<int32_t>& ints = table.rows[static_cast<size_t>(row)].intValues;
    return slot < ints.size() ? &ints[slot] : nullptr;
  };
  int32_t result = 0;
  if (prepared[3] == 0) {
    // A write past the end first grows the type to row + 1 rows, so writing row 12 of a 10-row
    // type leaves 13 rows. A known row skips this count check.
    if (!knownRow && database->GetRowCount(type) <= row) database->SetRowCount(type, row + 1);
    const int32_t* variable = PreparedSource(command->preparedRefs[2], *command);
    int32_t* cell = cellOf();
    // If growth failed or the slot is outside the row, the write is dropped.
    if (cell == nullptr || variable == nullptr) return CommandResult::Continue;
    if (CombineDatabaseValue(op, *cell, *variable, true, result)) *cell = result;
    return CommandResult::Continue;
  }
  int32_t* variable = PreparedTarget(command->preparedRefs[2]);
  if (variable == nullptr) return CommandResult::Continue;
  // A read past the row count takes the type's initial value for the item, or 0 when the type has
  // no entry in types.
  const int32_t* cell = (knownRow || database->GetRowCount(type) > row) ? cellOf() : nullptr;
  int32_t source = 0;
  if (cell != nullptr) {
    source = *cell;
  } else if (static_cast<size_t>(type) < database->types.size()) {
    source = database->types[static_cast<size_t>(type)].InitialValue(item);
  }
  // The variable is combined with the cell, as in variable += cell for operator 1.
  if (CombineDatabaseValue(op, *variable, source, true, result)) *variable = result;
  return CommandResult::Continue;
}

Game_Database* PreparedDatabase(const PreparedCell& cell) {
  // Only the three database bases name a database; any other cell gives null, and the prepared
  // command then does nothing.
  switch (cell.variableId) {
    case kVariableDatabaseBase: return &VariableDatabase;
    case kSystemDatabaseBase: return &SystemDatabase;
    case kUserDatabaseBase: return &UserDatabase;
    default: return nullptr;
  }
}
