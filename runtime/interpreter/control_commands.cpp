// The commands the dispatcher performs itself: the end of an event, loops, cases, waits, event-start requests
// and the scene changes. Commands that act on the map, the windows or the screen are installed by those areas.
#include "runtime/interpreter/control_commands.h"

#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/common_event_file.h"
#include "runtime/services/error_output.h"

#include <algorithm>
#include <climits>

namespace {

// Command 211 names a map event below this, a common event from it on.
constexpr int32_t kCommonEventRequestBase = 500000;
// From here the common event is relative to the running one: 600100 is the running one itself.
constexpr int32_t kRelativeCommonEventBase = 600000;
// The offset from this value is added to the running common event's number: 600100 adds 0, 600101
// adds 1, 600099 subtracts 1.
constexpr int32_t kRelativeCommonEventSelf = 600100;

// Both the plain loop end 498 and every fast form from 498000 to 498999 count as a loop end.
bool IsLoopEndCode(int32_t code) {
  return code == kCodeLoopEnd || (code >= kCodeLoopEndFastFirst && code <= kCodeLoopEndFastLast);
}

// Moves the program counter back to the nearest earlier command at `indent` (a loop's start). False when there
// is none: the list is not one the editor writes.
bool WalkBackToIndent(Game_EventInterpreter& interpreter, int32_t indent) {
  const auto* list = interpreter.RunningList();
  if (list == nullptr) return false;
  // The search starts one command before the program counter, clamped to the list's size, so the
  // command at the counter itself is never chosen.
  for (int32_t i = std::min<int32_t>(interpreter.programCounter, static_cast<int32_t>(list->size())) - 1; i >= 0; --i) {
    if ((*list)[static_cast<size_t>(i)].indent == indent) {
      interpreter.programCounter = i;
      return true;
    }
  }
  return false;
}

int32_t& BranchResultAtIndent(Game_EventInterpreter& interpreter) {
  return interpreter.branchResults[interpreter.Indent()];
}

}  // namespace

// Searches forward from the command after the counter for a loop end at the innermost loop's
// indent, pops both loop stacks together and leaves the counter on that loop end. With no open
// loop, no list or no such end, nothing changes.
void Game_EventInterpreter::CommandLoopBreak() {
  if (loopIndents.empty()) return;
  const auto* list = RunningList();
  if (list == nullptr) return;
  const int32_t loopIndent = loopIndents.back();
  // The list's last command (its end) is never a loop end of an open loop.
  for (size_t i = static_cast<size_t>(programCounter) + 1; i + 1 < list->size(); ++i) {
    const Game_EventCommand& command = (*list)[i];
    if (!command.args.empty() && IsLoopEndCode(command.args[0]) && command.indent == loopIndent) {
      loopIndents.pop_back();
      loopCounts.pop_back();
      programCounter = static_cast<int32_t>(i);
      return;
    }
  }
}

// Yields true so that the pass stops after the event has ended.
CommandResult CommandEndOfEvent(Game_EventInterpreter& interpreter) {
  interpreter.EndEvent();
  return CommandResult::YieldTrue;
}

CommandResult CommandYieldTrue(Game_EventInterpreter&) { return CommandResult::YieldTrue; }

CommandResult CommandNothing(Game_EventInterpreter&) { return CommandResult::Continue; }

// Clearing only happens while the debug log is open.
CommandResult CommandClearDebugText(Game_EventInterpreter&) {
  Interpreter_HostSeam& host = HostSeam();
  if (host.DebugLogOpen()) host.ClearDebugLog();
  return CommandResult::Continue;
}

// The speech command was withdrawn: it only says so.
CommandResult CommandWithdrawnSpeech(Game_EventInterpreter&) {
  ShowErrorMessage(LocalizeText("【合成音声】＜エラー＞ ZARV RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
                   LocalizeText("この処理は実行されません。"), GetEventLocationText());
  return CommandResult::Continue;
}

// loopIndents and loopCounts are pushed and popped in pairs, so their backs always describe the
// same loop.
CommandResult CommandEndlessLoopStart(Game_EventInterpreter& interpreter) {
  interpreter.loopIndents.push_back(interpreter.Indent());
  interpreter.loopCounts.push_back(kEndlessLoopCount);
  return CommandResult::Continue;
}

CommandResult CommandCountedLoopStart(Game_EventInterpreter& interpreter) {
  const int32_t countOperand = interpreter.Arg(1);
  const int32_t count = interpreter.ReadOperand(countOperand);
  interpreter.loopIndents.push_back(interpreter.Indent());
  // The stored count is one less than the count read, because the first pass has already begun: a
  // count of 3 is stored as 2. The max keeps INT32_MIN from wrapping when 1 is subtracted.
  interpreter.loopCounts.push_back(std::max(count, INT32_MIN + 1) - 1);
  // Read again, as a random-number operand draws anew.
  if (interpreter.ReadOperand(countOperand) <= 0) interpreter.CommandLoopBreak();
  return CommandResult::Continue;
}

CommandResult CommandLoopBreakHandler(Game_EventInterpreter& interpreter) {
  interpreter.CommandLoopBreak();
  return CommandResult::Continue;
}

CommandResult CommandBackToLoopStart(Game_EventInterpreter& interpreter) {
  // Once the innermost count is zero or below, going back to the start acts as a break instead.
  if (!interpreter.loopCounts.empty() && interpreter.loopCounts.back() <= 0) {
    interpreter.CommandLoopBreak();
    return CommandResult::Continue;
  }
  if (interpreter.loopIndents.empty()) return CommandResult::Continue;
  interpreter.loopCounts.back() -= 1;
  // The loop's start is the nearest earlier command at the loop's indent; if there is none, the
  // event is ended rather than running on from a wrong place.
  if (!WalkBackToIndent(interpreter, interpreter.loopIndents.back())) {
    interpreter.EndEvent();
    return CommandResult::YieldTrue;
  }
  return CommandResult::Continue;
}

// A count stored as 2 falls to 1 and then 0 at two loop ends that walk back, and the third loop
// end pops the loop, so the body runs three times.
CommandResult CommandLoopEnd(Game_EventInterpreter& interpreter) {
  if (interpreter.loopCounts.empty()) return CommandResult::Continue;
  if (interpreter.loopCounts.back() <= 0) {
    interpreter.loopIndents.pop_back();
    interpreter.loopCounts.pop_back();
    return CommandResult::Continue;
  }
  interpreter.loopCounts.back() -= 1;
  // The loop end shares its start's indent, so walking back to the current indent reaches the
  // start.
  if (!WalkBackToIndent(interpreter, interpreter.Indent())) {
    interpreter.EndEvent();
    return CommandResult::YieldTrue;
  }
  return CommandResult::Continue;
}

CommandResult CommandReturnToTitle(Game_EventInterpreter& interpreter) {
  Interpreter_HostSeam& host = HostSeam();
  // Sets the scene mode and stores the restart cause in the system field before the event ends.
  host.SetSceneMode(0);
  host.WriteSystemField(kSystemVariableRestartCause, 2);
  interpreter.EndEvent();
  return CommandResult::YieldTrue;
}

CommandResult CommandEndGame(Game_EventInterpreter& interpreter) {
  HostSeam().SetSceneMode(-1);
  interpreter.EndEvent();
  return CommandResult::YieldTrue;
}

// Waits in 1/60 s; a negative time waits nothing but still ends the pass.
CommandResult CommandWait(Game_EventInterpreter& interpreter) {
  const int32_t frames = interpreter.ArgOperand(1);
  // A wait of -5 frames becomes 0, yet the handler still yields true.
  interpreter.waitFrames = frames < 0 ? 0 : frames;
  return CommandResult::YieldTrue;
}

CommandResult CommandWaitForMoveRoutes(Game_EventInterpreter& interpreter) {
  interpreter.moveWait = true;
  return CommandResult::YieldTrue;
}

CommandResult CommandRequestEventStart(Game_EventInterpreter& interpreter) {
  const int32_t target = interpreter.ArgOperand(1);
  // A map event is requested with the second operand passed along unchanged.
  if (target < kCommonEventRequestBase) {
    MapSeam().RequestEventStart(target, interpreter.ArgOperand(2));
    return CommandResult::YieldTrue;
  }
  int64_t number = target;
  if (target >= kRelativeCommonEventBase) {
    // The last index is never below 0, so the clamp has a valid range even when the table is
    // empty.
    const int64_t last = std::max<int64_t>(static_cast<int64_t>(CommonEventTable.size()) - 1, 0);
    // Example: in common event 7, a target of 600102 gives 7 + 2 = 9, clamped to the table and
    // stored as 500009.
    number = std::clamp<int64_t>(static_cast<int64_t>(interpreter.commonEventId) + (target - kRelativeCommonEventSelf), 0,
                                 last) +
             kCommonEventRequestBase;
  }
  // The remainder removes the base again: 500009 becomes 9, and a direct target such as 500012
  // becomes 12.
  InterpreterFrame.requestedCommonEvent = static_cast<int32_t>(number % kCommonEventRequestBase);
  return CommandResult::YieldTrue;
}

CommandResult CommandConditionCase(Game_EventInterpreter& interpreter) {
  const Game_EventCommand* command = interpreter.CurrentCommand();
  const std::vector<int32_t>& prepared = command->preparedInts;
  // The prepared kind 2 jumps to the stored target (minus one) without looking at the branch
  // result.
  if (!prepared.empty() && prepared[0] == 2 && prepared.size() > 1) {
    interpreter.programCounter = prepared[1] - 1;
    return CommandResult::Continue;
  }
  int32_t& result = BranchResultAtIndent(interpreter);
  // On a match, the stored result becomes kBranchTaken, so later case headers at this indent
  // compare against that value rather than the chosen case.
  if (result == interpreter.Arg(1)) {
    result = kBranchTaken;
  } else if (prepared.size() > 1) {
    interpreter.programCounter = prepared[1] - 1;
  } else {
    interpreter.SkipToBranchEnd();
  }
  return CommandResult::Continue;
}

CommandResult CommandChoiceCase(Game_EventInterpreter& interpreter) {
  int32_t& result = BranchResultAtIndent(interpreter);
  if (result == interpreter.Arg(1)) {
    result = kBranchTaken;
  } else {
    interpreter.SkipToBranchEnd();
  }
  return CommandResult::Continue;
}

CommandResult CommandBranchEnd(Game_EventInterpreter& interpreter) {
  // The branch end also sets the result at this indent to kBranchTaken.
  BranchResultAtIndent(interpreter) = kBranchTaken;
  return CommandResult::Continue;
}
