// Command 213 jumps to the label command 212 with the same text and brings the loop stacks to the loops open at
// the label; command 173 erases a map event for the rest of the map visit, the running one or another.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/error_output.h"

#include <algorithm>

namespace {

constexpr int32_t kCodeEndlessLoop = 170;
constexpr int32_t kCodeCountedLoop = 179;
constexpr int32_t kCodeEmptyCountedLoop = 179000;
constexpr int32_t kCodeLabel = 212;

bool OpensLoop(int32_t code) { return code == kCodeEndlessLoop || code == kCodeCountedLoop || code == kCodeEmptyCountedLoop; }
bool ClosesLoop(int32_t code) { return code == kCodeLoopEnd || code == kCodeLoopEndFastFirst || code == kCodeLoopEndFastFirst + 1; }

// Packs a loop as 10 × indent, plus 1 when endless: an endless loop at indent 3 gives 31, a
// counted one 30.
int32_t LoopMarker(const Game_EventCommand& command) {
  return 10 * command.indent + (command.args[0] == kCodeEndlessLoop ? 1 : 0);
}

// Returns -1 on an empty stack, so an unmatched loop end is ignored.
int32_t PopMarker(std::vector<int32_t>& open) {
  if (open.empty()) return -1;
  const int32_t marker = open.back();
  open.pop_back();
  return marker;
}

std::string ExpandedLabel(const Game_EventInterpreter* in, const std::string& text) {
  return in->ExpandText(text);
}

}  // namespace

// One pass from the list's start: the first matching label before the jump wins, else the first
// one after it. State 0 is before both, 1 searches forward past the jump, -1 walks from a label
// found first on to the jump, and -100 stops the loop. Changes are markers to re-enter or -1 to
// leave a loop, in the order the caller replays them.
LabelSearchResult SearchLabel(const std::vector<Game_EventCommand>& list, int32_t jumpIndex, const std::string& wanted,
                              LabelTextOf textOf, const Game_EventInterpreter* interpreter) {
  LabelSearchResult result;
  std::vector<int32_t> open;
  int32_t state = 0;
  auto isWantedLabel = [&](const Game_EventCommand& command) {
    // Label texts pass through textOf, so wanted must already be expanded the same way.
    return command.args[0] == kCodeLabel && textOf(interpreter, command.texts.empty() ? std::string() : command.texts[0]) == wanted;
  };
  for (size_t i = 0; i < list.size() && state != -100; ++i) {
    const Game_EventCommand& command = list[i];
    if (command.args.empty()) continue;
    const int32_t code = command.args[0];
    const bool atJump = static_cast<int32_t>(i) == jumpIndex;
    if (state == 0) {
      if (atJump) {
        state = 1;
      } else if (OpensLoop(code)) {
        open.push_back(LoopMarker(command));
      } else if (isWantedLabel(command)) {
        state = -1;
        result.label = static_cast<int32_t>(i);
      } else if (ClosesLoop(code)) {
        PopMarker(open);
      }
    } else if (state == -1) {
      if (atJump) {
        state = -100;
      } else if (OpensLoop(code)) {
        open.push_back(LoopMarker(command));
        result.changes.insert(result.changes.begin(), -1);
      } else if (ClosesLoop(code)) {
        const int32_t marker = PopMarker(open);
        if (marker >= 0) result.changes.insert(result.changes.begin(), marker);
      }
    } else if (OpensLoop(code)) {
      open.push_back(LoopMarker(command));
      result.changes.push_back(LoopMarker(command));
    } else if (isWantedLabel(command)) {
      state = -100;
      result.label = static_cast<int32_t>(i);
    } else if (ClosesLoop(code)) {
      PopMarker(open);
      result.changes.push_back(-1);
    }
  }
  // No label: the changes are dropped so nothing is replayed.
  if (result.label < 0) result.changes.clear();
  return result;
}

CommandResult CommandJumpToLabel(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  auto leaveLoop = [&in] {
    // The two stacks are popped together; with none open, nothing happens.
    if (in.loopIndents.empty()) return;
    in.loopIndents.pop_back();
    in.loopCounts.pop_back();
  };
  // Prepared form: [0] is 1, [1] the target index, [2] the pair count, then (indent, count) pairs
  // with (-1, -1) meaning leave; a list too short for its pairs falls back to the search.
  if (command != nullptr && command->preparedInts.size() >= 3 && command->preparedInts[0] == 1) {
    const std::vector<int32_t>& prepared = command->preparedInts;
    const size_t pairs = static_cast<size_t>(std::max(prepared[2], 0));
    if (prepared.size() >= 3 + 2 * pairs) {
      for (size_t p = 0; p < pairs; ++p) {
        const int32_t indent = prepared[3 + 2 * p], count = prepared[4 + 2 * p];
        if (indent == -1 && count == -1) {
          leaveLoop();
        } else {
          in.loopIndents.push_back(indent);
          in.loopCounts.push_back(count);
        }
      }
      in.programCounter = prepared[1];
      return CommandResult::Continue;
    }
  }
  const std::vector<Game_EventCommand>* list = in.RunningList();
  if (list == nullptr) return CommandResult::Continue;
  const std::string wanted = ExpandedLabel(&in, in.Text(0));
  const LabelSearchResult found = SearchLabel(*list, in.programCounter, wanted, &ExpandedLabel, &in);
  if (found.label < 0) return CommandResult::Continue;
  for (int32_t change : found.changes) {
    if (change == -1) {
      leaveLoop();
    } else {
      // Marker 21 re-enters an endless loop at indent 2; 40 re-enters a counted loop at indent 4
      // with count 0.
      in.loopIndents.push_back(change / 10);
      in.loopCounts.push_back(change % 10 == 1 ? kEndlessLoopCount : 0);
    }
  }
  in.programCounter = found.label;
  return CommandResult::Continue;
}

CommandResult CommandEraseEvent(Game_EventInterpreter& in) {
  Interpreter_MapSeam& map = MapSeam();
  const int32_t stored = in.Arg(1);
  const int32_t target = in.ReadOperand(stored);
  if (stored <= -1) {
    // Outside a map event nothing is erased: only a common event is reported, and the counter
    // steps past the command.
    if (in.mapEventId == -1) {
      if (in.commonEventId != -1) {
        ShowErrorMessage(
            LocalizeText("【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
            GetEventLocationText(), "");
      }
      ++in.programCounter;
      return CommandResult::YieldFalse;
    }
    // After a map change since the event started, the event ends without erasing anything.
    if (in.startMapId != map.CurrentMapNumber()) {
      in.EndEvent();
      return CommandResult::YieldFalse;
    }
    map.EraseEvent(in.mapEventId, std::max(in.ArgOperand(2), 0));
    in.EndEvent();
    // Only the main interpreter at call depth 0 starts the next event after erasing itself.
    if (in.mainFlag && in.callDepth == 0) in.StartNextEvent();
    return CommandResult::YieldFalse;
  }
  // Another event is erased only for a non-negative id.
  if (target >= 0) map.EraseEvent(target, std::max(in.ArgOperand(2), 0));
  ++in.programCounter;
  return CommandResult::YieldFalse;
}
