// Commands 111 and 112: up to fifteen numeric or string conditions; the first that holds chooses its case, which
// the case headers then enter. Also the prepared numeric condition of common events, which jumps to the case.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/number_comparison.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/data/marked_text.h"

namespace {

constexpr int32_t kRightIsNumber = 0x10;

// An empty right side occurs in every text and begins every text; the text search finds no empty needle, so it
// is answered first.
bool TextHolds(int32_t op, const std::string& left, const std::string& right) {
  switch (op) {
    case 0: return left == right;
    case 1: return left != right;
    case 2: return right.empty() || FindText(left, right, 0) >= 0;
    case 3: return right.empty() || FindText(left, right, 0) == 0;
    default: return false;
  }
}

// The prepared form: the left and right cells of each condition, jumping straight to the chosen case.
void RunPreparedCondition(Game_EventInterpreter& in, const Game_EventCommand& command) {
  const std::vector<int32_t>& prepared = command.preparedInts;
  in.branchResults[in.Indent()] = kBranchTaken;
  const int32_t n = prepared[1];
  for (int32_t k = 0; k < n; ++k) {
    const int32_t* left = PreparedSource(command.preparedRefs[static_cast<size_t>(2 * k)], command);
    const int32_t* right = PreparedSource(command.preparedRefs[static_cast<size_t>(2 * k + 1)], command);
    if (CompareByStartOperator(prepared[static_cast<size_t>(2 + k)], left != nullptr ? *left : 0, right != nullptr ? *right : 0)) {
      in.programCounter = prepared[static_cast<size_t>(6 + k)];
      return;
    }
  }
  in.programCounter = prepared[10];
}

bool IsPrepared(const Game_EventCommand* command) {
  return command != nullptr && command->preparedInts.size() >= 12 && command->preparedInts[0] == 1 &&
         command->preparedInts[1] >= 1 && command->preparedInts[1] <= 4 &&
         command->preparedRefs.size() >= static_cast<size_t>(2 * command->preparedInts[1]);
}

}  // namespace

CommandResult CommandNumberCondition(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  if (IsPrepared(command)) {
    RunPreparedCondition(in, *command);
    return CommandResult::Continue;
  }
  const int32_t n = in.Arg(1) & 0xF;
  int32_t chosen = 0;
  for (int32_t k = 0; k < n && chosen == 0; ++k) {
    const size_t base = static_cast<size_t>(2 + 3 * k);
    const int32_t left = in.ArgOperand(base);
    const int32_t flags = in.Arg(base + 2);
    const int32_t right = (flags & kRightIsNumber) != 0 ? in.Arg(base + 1) : in.ArgOperand(base + 1);
    if (CompareByStartOperator(flags & 0xF, left, right)) chosen = k + 1;
  }
  in.branchResults[in.Indent()] = chosen;
  return CommandResult::Continue;
}

CommandResult CommandFastNumberCondition(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  if (IsPrepared(command)) {
    RunPreparedCondition(in, *command);
    return CommandResult::Continue;
  }
  return CommandNumberCondition(in);
}

CommandResult CommandStringCondition(Game_EventInterpreter& in) {
  const int32_t n = in.Arg(1) & 0xF;
  int32_t chosen = 0;
  for (int32_t k = 0; k < n && chosen == 0; ++k) {
    const int32_t condition = in.Arg(static_cast<size_t>(2 + k));
    const std::string left = in.ReadStringOperand(condition & 0xFFFFFF);
    std::string right = ((condition >> 24) & 0xF) != 0 ? in.ReadStringOperand(in.Arg(static_cast<size_t>(2 + n + k)))
                                                  : in.Text(static_cast<size_t>(k));
    right = in.ExpandText(std::move(right));
    if (TextHolds((condition >> 28) & 0xF, left, right)) chosen = k + 1;
  }
  in.branchResults[in.Indent()] = chosen;
  return CommandResult::Continue;
}
