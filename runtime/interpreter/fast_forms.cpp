// Common events are the game's library code and run far more often than map-event pages, so their command
// lists are rewritten once, ahead of time: jump targets the dispatcher would find by walking the list are
// computed, operands that name fixed integer cells are named directly, and the most frequent commands get a
// code of their own (code x 1000 + variant) that the dispatcher runs without decoding anything.
//
// A prepared cell is a name, found again at each use (PreparedCell): the lists it points into are resized by row
// commands and replaced by an applied save, so no address is kept across commands.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/database_access.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/services/runtime_globals.h"

#include "library/core/clock.h"

namespace {

constexpr int32_t kCodeSkip = 103;
constexpr int32_t kCodeSkipRun = 103000;
constexpr int32_t kCodeComment = 106;
constexpr int32_t kCodeClearDebugText = 107;
constexpr int32_t kCodeNumberCondition = 111;
constexpr int32_t kCodeFastConditionFirst = 111000;
constexpr int32_t kCodeFastConditionLast = 111006;
constexpr int32_t kCodeVariableOperation = 121;
constexpr int32_t kCodeEndlessLoop = 170;
constexpr int32_t kCodeLoopBreak = 171;
constexpr int32_t kCodeFastLoopBreak = 171000;
constexpr int32_t kCodeBackToStart = 176;
constexpr int32_t kCodeFastBackToStart = 176000;
constexpr int32_t kCodeCountedLoop = 179;
constexpr int32_t kCodeEmptyCountedLoop = 179000;
constexpr int32_t kCodeFastVariableFirst = 210000;
constexpr int32_t kCodeJumpToLabel = 213;
constexpr int32_t kCodeDatabase = 250;
constexpr int32_t kCodeFastDatabaseFirst = 250100;
constexpr int32_t kCodeCase = 401;
constexpr int32_t kCodeLastCase = 420;
constexpr int32_t kCodeFastLastCase = 420000;
constexpr int32_t kCodeEndlessLoopEnd = 498000;
constexpr int32_t kCodeCountedLoopEnd = 498001;
constexpr int32_t kCodeBranchEnd = 499;
// Bounds the prepared condition layout: slots 2 to 5 hold the comparison flags and slots 6 to 9
// the case-header indices.
constexpr int32_t kMaxPreparedConditions = 4;
// Room for one header per condition plus a last case. A branch with more headers stays plain.
constexpr int32_t kMaxPreparedCaseHeaders = 5;
// Window messages are processed before every 40th common event during translation.
constexpr int32_t kWindowMessageEvery = 40;
constexpr int kValueWatchPauseMs = 400;

// Gives a writable code. An empty argument list first gets a 0 code so the write has a slot.
int32_t& Code(Game_EventCommand& command) {
  if (command.args.empty()) command.args.push_back(0);
  return command.args[0];
}
// Covers the plain loop end and both prepared loop-end forms.
bool IsLoopEnd(int32_t code) { return code == kCodeLoopEnd || code == kCodeEndlessLoopEnd || code == kCodeCountedLoopEnd; }

// Replaces the integers and drops any cells left by an earlier preparation.
void Prepare(Game_EventCommand& command, std::vector<int32_t> ints) {
  command.preparedInts = std::move(ints);
  command.preparedRefs.clear();
}
void Unprepare(Game_EventCommand& command) {
  command.preparedInts.clear();
  command.preparedRefs.clear();
}

// The next command after `i` at its indent; the list's size when there is none.
int32_t NextSameIndent(const std::vector<Game_EventCommand>& list, size_t i) {
  for (size_t j = i + 1; j < list.size(); ++j) {
    if (list[j].indent == list[i].indent) return static_cast<int32_t>(j);
  }
  return static_cast<int32_t>(list.size());
}

bool Skippable(int32_t code) {
  if (code == kCodeSkip || code == kCodeSkipRun) return true;
  // Comments and clear-debug-text commands are skippable only outside test play.
  return TestPlay == 0 && (code == kCodeComment || code == kCodeClearDebugText);
}

// A run of at least two skippable commands that is followed by another command becomes one jump.
// For example, if commands 4 to 6 are skippable and 7 is not, command 4 gets code 103000 with {6}.
// `FastSkipRun` then sets the counter to 6, so 7 runs next. Single commands and runs that reach
// the list end stay plain.
void ShortenSkippableRuns(std::vector<Game_EventCommand>& list) {
  size_t i = 0;
  while (i < list.size()) {
    if (!Skippable(list[i].Arg(0))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < list.size() && Skippable(list[end].Arg(0))) ++end;
    if (end - i >= 2 && end < list.size()) {
      Code(list[i]) = kCodeSkipRun;
      Prepare(list[i], {static_cast<int32_t>(end - 1)});
    }
    i = end;
  }
}

void PrepareLoopContinues(std::vector<Game_EventCommand>& list) {
  // The -1 sentinel keeps `back()` valid. A loop end pops only when a real start is above it.
  std::vector<int32_t> starts{-1};
  for (size_t i = 0; i < list.size(); ++i) {
    const int32_t code = list[i].Arg(0);
    if (code == kCodeEndlessLoop || code == kCodeCountedLoop || code == kCodeEmptyCountedLoop) {
      starts.push_back(static_cast<int32_t>(i));
    } else if (code == kCodeBackToStart && starts.back() != -1) {
      // Slot 0 is the loop start. Slot 1 is filled later by `PrepareLoopEnds`, so that pass must
      // run after this one.
      Prepare(list[i], {starts.back(), 0});
      Code(list[i]) = kCodeFastBackToStart;
    } else if (IsLoopEnd(code) && starts.size() > 1) {
      starts.pop_back();
    }
  }
}

// The walk goes from the back, so the top of `ends` is the nearest loop end after the command
// being looked at. `pop` returns the top but never removes the sentinel.
void PrepareLoopEnds(std::vector<Game_EventCommand>& list) {
  std::vector<int32_t> ends{-1};
  auto pop = [&ends] {
    const int32_t top = ends.back();
    if (ends.size() > 1) ends.pop_back();
    return top;
  };
  for (size_t back = list.size(); back-- > 0;) {
    Game_EventCommand& command = list[back];
    const int32_t code = command.Arg(0);
    const int32_t here = static_cast<int32_t>(back);
    if (IsLoopEnd(code)) {
      ends.push_back(here);
    } else if (code == kCodeEndlessLoop) {
      // The endless loop's end gets the start index. Its fast form jumps there, so the command
      // after the loop start runs next and the start command itself is not run again.
      const int32_t end = pop();
      if (end != -1) {
        Prepare(list[static_cast<size_t>(end)], {here});
        Code(list[static_cast<size_t>(end)]) = kCodeEndlessLoopEnd;
      }
    } else if (code == kCodeCountedLoop || code == kCodeEmptyCountedLoop) {
      // A loop without its end keeps its plain form: the jump would leave the list.
      if (command.Arg(1) == 0 && ends.back() != -1) {
        Prepare(command, {ends.back()});
        Code(command) = kCodeEmptyCountedLoop;
      } else if (code == kCodeEmptyCountedLoop) {
        Unprepare(command);
        Code(command) = kCodeCountedLoop;
      }
      // A counted loop end gets its start. `FastCountedLoopEnd` jumps back while the top loop
      // count is above 0.
      const int32_t end = pop();
      if (end != -1) {
        Prepare(list[static_cast<size_t>(end)], {here});
        Code(list[static_cast<size_t>(end)]) = kCodeCountedLoopEnd;
      }
    } else if (code == kCodeLoopBreak && ends.back() != -1) {
      // A loop break gets the index of the nearest enclosing loop end.
      Prepare(command, {ends.back()});
      Code(command) = kCodeFastLoopBreak;
    } else if (code == kCodeFastBackToStart) {
      if (ends.back() == -1 || command.preparedInts.size() < 2) {
        Code(command) = kCodeBackToStart;
        Unprepare(command);
      } else {
        // Completes the {start, end} pair begun in `PrepareLoopContinues`. Without an enclosing
        // end the command reverts to plain.
        command.preparedInts[1] = ends.back();
      }
    }
  }
}

// Labels are compared as written, which is why a label text containing a backslash is left
// unprepared below.
std::string RawLabelText(const Game_EventInterpreter*, const std::string& text) { return text; }

// The layout is {1, label index, number of changes, then one pair per change}. A change of -1
// gives {-1, -1}. Any other change c gives {c / 10, kEndlessLoopCount if c % 10 is 1, else 0}. For
// example, 71 gives {7, 2000000000} and 73 gives {7, 0}. `Unprepare` runs first so a failed search
// leaves the plain form.
void PrepareLabelJump(std::vector<Game_EventCommand>& list, size_t i) {
  Game_EventCommand& command = list[i];
  const std::string wanted = command.texts.empty() ? std::string() : command.texts[0];
  Unprepare(command);
  if (wanted.find('\\') != std::string::npos) return;
  const LabelSearchResult found = SearchLabel(list, static_cast<int32_t>(i), wanted, &RawLabelText, nullptr);
  if (found.label < 0) return;
  std::vector<int32_t> prepared{1, found.label, static_cast<int32_t>(found.changes.size())};
  for (int32_t change : found.changes) {
    if (change == -1) {
      prepared.insert(prepared.end(), {-1, -1});
    } else {
      prepared.insert(prepared.end(), {change / 10, change % 10 == 1 ? kEndlessLoopCount : 0});
    }
  }
  list[i].preparedInts = std::move(prepared);
}

// A condition's case headers lose a preparation that a former translation gave them.
void UnprepareCaseHeaders(std::vector<Game_EventCommand>& list, size_t i) {
  for (size_t j = i + 1; j < list.size(); ++j) {
    if (list[j].indent != list[i].indent) continue;
    const int32_t code = list[j].Arg(0);
    if (code == kCodeBranchEnd) return;
    if (code == kCodeCase || code == kCodeLastCase || code == kCodeFastLastCase) {
      Unprepare(list[j]);
      if (code == kCodeFastLastCase) Code(list[j]) = kCodeLastCase;
    }
  }
}

// The layout is [0] = 1, [1] = n, [2..5] = comparison flags, [6..9] = case-header indices, [10] =
// the first last case or branch end at this indent. Two cells are kept per condition: left, then
// right. Any failure returns false with the command plain; the function always writes the plain
// code first.
bool PrepareNumberCondition(std::vector<Game_EventCommand>& list, size_t i, int32_t commonEvent) {
  Game_EventCommand& command = list[i];
  Code(command) = kCodeNumberCondition;
  Unprepare(command);
  // The count comes from the low four bits of integer 1. For example, 0x12 gives 2 conditions,
  // read from integers 2–4 and 5–7.
  const int32_t n = command.Arg(1) & 0xF;
  if (n < 1 || n > kMaxPreparedConditions) return false;
  std::vector<int32_t> prepared(12, 0);
  std::vector<PreparedCell> cells;
  prepared[1] = n;
  for (int32_t k = 0; k < n; ++k) {
    const size_t base = static_cast<size_t>(2 + 3 * k);
    const int32_t left = command.Arg(base), right = command.Arg(base + 1), flags = command.Arg(base + 2);
    if (left >= kVariableDatabaseBase || VariableStore.ResolveAddress(left, commonEvent) == nullptr) return false;
    cells.push_back({left, commonEvent, -1});
    // Flag 0x10 or a right operand below the literal limit makes the cell the command's own
    // integer at base + 1, read at each use.
    if ((flags & 0x10) != 0 || right < kLiteralLimit) {
      if (command.args.size() <= base + 1) return false;
      cells.push_back({0, -1, static_cast<int32_t>(base + 1)});
    } else {
      if (VariableStore.ResolveAddress(right, commonEvent) == nullptr) return false;
      cells.push_back({right, commonEvent, -1});
    }
    prepared[static_cast<size_t>(2 + k)] = flags & 0xF;
  }
  std::vector<size_t> headers;
  int32_t cases = 0;
  int32_t stop = -1;
  for (size_t j = i + 1; j < list.size(); ++j) {
    if (list[j].indent != command.indent) continue;
    const int32_t code = list[j].Arg(0);
    if (code == kCodeBranchEnd) {
      stop = static_cast<int32_t>(j);
      break;
    }
    if (code != kCodeCase && code != kCodeLastCase && code != kCodeFastLastCase) continue;
    if (static_cast<int32_t>(headers.size()) >= kMaxPreparedCaseHeaders) return false;
    headers.push_back(j);
    // Only plain case headers are matched to conditions. The last case is kept out of slots 6 to
    // 9.
    if (code == kCodeCase && cases < kMaxPreparedConditions) prepared[static_cast<size_t>(6 + cases++)] = static_cast<int32_t>(j);
  }
  // Without its branch end or a case for every condition the jumps would land outside the branch.
  if (stop < 0 || cases < n) return false;
  for (size_t header : headers) {
    // Every header at this indent gets {2, branch end}. `PrepareByCode` prepares a header only
    // when its integers are empty, so headers it reaches later keep this form instead of {1, next
    // header}.
    Prepare(list[header], {2, stop});
    if (list[header].Arg(0) == kCodeFastLastCase) Code(list[header]) = kCodeLastCase;
  }
  for (size_t j = i + 1; j < list.size(); ++j) {
    const int32_t code = list[j].Arg(0);
    if (list[j].indent == command.indent && (code == kCodeLastCase || code == kCodeBranchEnd)) {
      prepared[10] = static_cast<int32_t>(j);
      break;
    }
  }
  prepared[0] = 1;
  command.preparedInts = std::move(prepared);
  command.preparedRefs = std::move(cells);
  // A single condition with comparison 0 to 6 gets a code of its own. For example, comparison 3
  // gives 111003.
  if (n == 1 && command.preparedInts[2] <= 6) Code(command) = kCodeFastConditionFirst + command.preparedInts[2];
  return true;
}

// Integer n of a command as a prepared cell: a literal operand names the integer itself, a variable its address,
// found again at each use. False for an address that resolves to nothing (the command stays plain).
bool AddOperandCell(std::vector<PreparedCell>& cells, int32_t operand, size_t n, int32_t commonEvent) {
  // A literal operand becomes the cell {0, -1, n}, which names integer n of the command itself.
  if (operand < kLiteralLimit) {
    cells.push_back({0, -1, static_cast<int32_t>(n)});
    return true;
  }
  if (VariableStore.ResolveAddress(operand, commonEvent) == nullptr) return false;
  cells.push_back({operand, commonEvent, -1});
  return true;
}

void PrepareVariableOperation(Game_EventCommand& command, int32_t commonEvent) {
  Code(command) = kCodeVariableOperation;
  Unprepare(command);
  const int32_t target = command.Arg(1), a = command.Arg(2), b = command.Arg(3), flags = command.Arg(4);
  if (command.args.size() < 5) return;
  // Any bit in 0x100FF of the flags, or a target equal to the database base, keeps the plain form.
  if (target == kVariableDatabaseBase || (flags & 0x100FF) != 0) return;
  if (!IsIntegerVariableId(a) || !IsIntegerVariableId(b) || a >= kUserDatabaseBase || b >= kUserDatabaseBase) return;
  if (VariableStore.ResolveAddress(target, commonEvent) == nullptr) return;
  std::vector<PreparedCell> cells{{target, commonEvent, -1}};
  for (size_t n = 2; n <= 3; ++n) {
    if (!AddOperandCell(cells, command.Arg(n), n, commonEvent)) return;
  }
  // Bits 8–11 give the assignment and bits 12–15 the right-hand operation. Slot 0 becomes 2 when
  // that operation is 0 or 1 and b is 0, and 1 otherwise.
  const int32_t assign = (flags >> 8) & 0xF, right = (flags >> 12) & 0xF;
  std::vector<int32_t> prepared(8, 0);
  prepared[0] = (right == 0 || right == 1) && b == 0 ? 2 : 1;
  prepared[1] = assign;
  prepared[2] = right;
  command.preparedInts = std::move(prepared);
  command.preparedRefs = std::move(cells);
  if (assign <= 3 && right <= 2) {
    // For example, assignment 2 with operation 1 gives code 210021.
    Code(command) = kCodeFastVariableFirst + 10 * assign + right;
  } else if (assign == 4 && a < kLiteralLimit && b < kLiteralLimit &&
             ((right == 0 && static_cast<int64_t>(a) + b != 0) || (right == 1 && a != b))) {
    Code(command) = kCodeFastVariableFirst + 40 + right;
  }
}

// The database command with fixed type and item: the cell is named by its database, type, row operand and item
// slot, and found again at each run.
void PrepareDatabaseCommand(Game_EventCommand& command, int32_t commonEvent) {
  // The name pass runs first and rewrites the arguments in place. Each name flag is cleared only
  // when no other slot still uses the name form -3.
  constexpr int32_t kAnyName = 0xF0000;
  constexpr int32_t kNameForm = -3;
  if (command.args.size() < 6) return;
  int32_t& flags = command.args[4];
  const int32_t s = (flags >> 8) & 0xF;
  const int32_t direction = (flags >> 12) & 0xF;
  const bool known = IsDatabaseSelectorValue(s);
  const DatabaseSelector selector = static_cast<DatabaseSelector>(known ? s : 0);
  // Names are looked up once here; a name found replaces the operand and its flag.
  if (known && (flags & kAnyName) != 0 && command.texts.size() >= 2 && (flags & kDatabaseTypeByName) != 0) {
    if (const auto type = DatabaseNameMaps.FindType(selector, command.texts[1])) {
      command.args[1] = *type;
      if (command.args[2] != kNameForm && command.args[3] != kNameForm) flags &= ~kDatabaseTypeByName;
    }
  }
  const int32_t type = command.args[1];
  if (known && type >= 0 && type < kLiteralLimit && command.texts.size() >= 4) {
    const size_t maps = DatabaseNameMaps[selector].rowMaps.size();
    // Rows are looked up by name only when the selector value s is not 0.
    if (s != 0 && (flags & kDatabaseRowByName) != 0 && static_cast<size_t>(type) < maps) {
      if (const auto row = DatabaseNameMaps.FindRow(selector, type, command.texts[2])) {
        command.args[2] = *row;
        if (command.args[3] != kNameForm) flags &= ~kDatabaseRowByName;
      }
    }
    if ((flags & kDatabaseItemByName) != 0 && static_cast<size_t>(type) < maps) {
      if (const auto item = DatabaseNameMaps.FindItem(selector, type, command.texts[3])) {
        command.args[3] = *item;
        if (command.args[2] != kNameForm) flags &= ~kDatabaseItemByName;
      }
    }
  }
  // Only direction 1, or direction 0 with s equal to 0, goes on to preparation. Every other case
  // keeps the names already resolved but no fast form.
  if (!known || (direction == 0 && s != 0) || direction > 1) return;
  Unprepare(command);
  const int32_t row = command.args[2], item = command.args[3], variable = command.args[5];
  Game_Database& database = DatabaseBySelector(selector);
  // Numbers that the plain form refuses stay with it; names not found stay for its report.
  if (!IsIntegerVariableId(variable) || type < 0 || type >= kDatabaseAddressedTypes || item < 0 ||
      item >= kDatabaseAddressedItems || row < 0 || (flags & 0xF) != 0 || variable >= kUserDatabaseBase ||
      (flags & (kDatabaseTypeByName | kDatabaseRowByName | kDatabaseItemByName)) != 0 ||
      static_cast<size_t>(type) >= database.tables.size()) {
    return;
  }
  const std::vector<int32_t>& codes = database.tables[static_cast<size_t>(type)].itemCodes;
  if (static_cast<size_t>(item) >= codes.size() || !IsDatabaseIntCode(codes[static_cast<size_t>(item)])) return;
  // The cells are the database base, the row operand (integer 2), the variable operand (integer 5)
  // and the item number (integer 3).
  std::vector<PreparedCell> cells{{DatabaseIdentifierBase(selector), -1, -1}};
  for (size_t n : {size_t{2}, size_t{5}}) {
    if (!AddOperandCell(cells, command.args[n], n, commonEvent)) return;
  }
  // The item's initial value is found again at each run from the command's own item number.
  cells.push_back({0, -1, 3});
  std::vector<int32_t> prepared(5, 0);
  prepared[0] = 1;
  // The layout is [1] = item code offset, [2] = flag bits 4–7, [3] = direction, and [4] = 1 only
  // when s is non-zero and the row is a literal below the row count.
  prepared[1] = codes[static_cast<size_t>(item)] - kDatabaseIntCodeFirst;
  prepared[2] = (flags >> 4) & 0xF;
  prepared[3] = direction;
  prepared[4] = s != 0 && row < kLiteralLimit && row < database.GetRowCount(type) ? 1 : 0;
  command.preparedInts = std::move(prepared);
  command.preparedRefs = std::move(cells);
  // Gives 250100 for direction 0 and 250101 for direction 1.
  Code(command) = kCodeFastDatabaseFirst + direction;
}

bool IsFastVariableCode(int32_t code) {
  const int32_t variant = code - kCodeFastVariableFirst;
  // Matches variants 0–43 whose units digit is 0–3. For example, 210032 matches and 210035 does
  // not. This lets a table that was already translated be prepared again.
  return variant >= 0 && variant <= 43 && variant % 10 <= 3;
}

// False when a "ValWatch:" comment switches the whole speed-up off (test play).
bool PrepareByCode(std::vector<Game_EventCommand>& list, int32_t commonEvent) {
  for (size_t i = 0; i < list.size(); ++i) {
    Game_EventCommand& command = list[i];
    const int32_t code = command.Arg(0);
    if (code == kCodeComment && !command.texts.empty()) {
      if (TestPlay == 0) {
        // Outside test play, a comment that does not start with "MessageBox:" becomes a skip
        // command.
        if (command.texts[0].rfind("MessageBox:", 0) != 0) Code(command) = kCodeSkip;
      } else if (command.texts[0].rfind("ValWatch:", 0) == 0) {
        return false;
      }
    } else if (code == kCodeJumpToLabel) {
      PrepareLabelJump(list, i);
    } else if (code == kCodeCase && command.preparedInts.empty()) {
      // A header a condition already prepared keeps its {2, branch end}. Any other header gets {1,
      // next header at its indent}.
      Prepare(command, {1, NextSameIndent(list, i)});
    } else if (code == kCodeLastCase && command.preparedInts.empty()) {
      Prepare(command, {1, NextSameIndent(list, i)});
      Code(command) = kCodeFastLastCase;
    } else if (code == kCodeNumberCondition || (code >= kCodeFastConditionFirst && code <= kCodeFastConditionLast)) {
      // A failed condition also clears its headers, so none keeps a jump from an earlier
      // translation.
      if (!PrepareNumberCondition(list, i, commonEvent)) UnprepareCaseHeaders(list, i);
    } else if (code == kCodeVariableOperation || IsFastVariableCode(code)) {
      PrepareVariableOperation(command, commonEvent);
    } else if (code == kCodeDatabase) {
      PrepareDatabaseCommand(command, commonEvent);
    }
  }
  return true;
}

}  // namespace

// Each list goes through the passes in this order: skip runs, loop continues, loop ends, then
// per-code preparation. The per-code pass reads the loop codes the earlier passes set.
void TranslateCommonEventsToFastForms() {
  // The whole table is copied before any list changes, so a stop restores lists already translated
  // as well.
  const std::vector<Game_CommonEvent> copy = CommonEventTable;
  for (size_t c = 0; c < CommonEventTable.size(); ++c) {
    if (c % kWindowMessageEvery == 0) HostSeam().ProcessWindowMessages();
    std::vector<Game_EventCommand>& list = CommonEventTable[c].commands;
    ShortenSkippableRuns(list);
    PrepareLoopContinues(list);
    PrepareLoopEnds(list);
    if (!PrepareByCode(list, static_cast<int32_t>(c))) {
      // The title text is shown, window messages are processed and the thread waits 400 ms before
      // the untranslated table is used.
      CommonEventTable = copy;
      HostSeam().SetWindowTitle(LocalizeText("* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
      HostSeam().ProcessWindowMessages();
      WaitMilliSeconds(kValueWatchPauseMs);
      return;
    }
  }
}

// The fast forms. To jump to k is to set the program counter to k: command k + 1 runs next.

CommandResult FastSkipRun(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  // The counter lands on the last skippable command, so advancing runs the first command after the
  // run.
  if (command != nullptr && !command->preparedInts.empty()) in.programCounter = command->preparedInts[0];
  return CommandResult::Continue;
}

CommandResult FastEndlessLoopEnd(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  if (command != nullptr && !command->preparedInts.empty()) in.programCounter = command->preparedInts[0];
  return CommandResult::Continue;
}

CommandResult FastCountedLoopEnd(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  // With no loop on the stack, the command does nothing and execution continues.
  if (command == nullptr || command->preparedInts.empty() || in.loopCounts.empty()) return CommandResult::Continue;
  // For example, a count of 2 jumps back twice more. At 0 the loop's entries are popped and
  // execution falls through past the end.
  if (in.loopCounts.back() > 0) {
    in.loopCounts.back() -= 1;
    in.programCounter = command->preparedInts[0];
  } else {
    in.loopIndents.pop_back();
    in.loopCounts.pop_back();
  }
  return CommandResult::Continue;
}

CommandResult FastLoopBreak(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  if (command == nullptr || command->preparedInts.empty()) return CommandResult::Continue;
  // The counter lands on the loop end, so the command after it runs, and the innermost loop's
  // entries are popped.
  in.programCounter = command->preparedInts[0];
  if (!in.loopIndents.empty()) {
    in.loopIndents.pop_back();
    in.loopCounts.pop_back();
  }
  return CommandResult::Continue;
}

CommandResult FastBackToLoopStart(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  if (command == nullptr || command->preparedInts.size() < 2 || in.loopCounts.empty()) return CommandResult::Continue;
  if (in.loopCounts.back() > 0) {
    in.programCounter = command->preparedInts[0];
    in.loopCounts.back() -= 1;
  } else {
    // With no repetitions left, the counter goes to the loop end, the loop's entries are popped,
    // and the command after the end runs.
    in.programCounter = command->preparedInts[1];
    in.loopIndents.pop_back();
    in.loopCounts.pop_back();
  }
  return CommandResult::Continue;
}

CommandResult FastSkipEmptyLoop(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  if (command != nullptr && !command->preparedInts.empty()) in.programCounter = command->preparedInts[0];
  return CommandResult::Continue;
}

CommandResult FastLastConditionCase(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  int32_t& result = in.branchResults[in.Indent()];
  // A match marks the branch as taken and runs this case's body.
  if (result == in.Arg(1)) {
    result = kBranchTaken;
  } else if (command != nullptr && command->preparedInts.size() > 1) {
    // Otherwise the counter is set one before slot 1, so the command at slot 1 runs next. Slot 1
    // is the next header in the {1, next} form and the branch end in the {2, end} form.
    in.programCounter = command->preparedInts[1] - 1;
  }
  return CommandResult::Continue;
}
