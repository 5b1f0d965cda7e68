// The whole code list of event commands with each code's handler. Codes whose handlers belong to families in the
// areas above (pictures, sound, the map, saves, databases)
// start as stubs: a command that continues does nothing, one that the dispatcher answers itself with "yield
// true" (screen, tile and window requests) ends the pass as the table says. Their areas install the real ones.
#include "runtime/interpreter/command_dispatch.h"

#include "runtime/interpreter/control_commands.h"
#include "runtime/interpreter/event_commands.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr CommandKind C = CommandKind::Continue;
constexpr CommandKind H = CommandKind::Handler;

const CommandEntry kCommandTable[] = {
    {-1, H, CommandEndOfEvent},
    {101, H, CommandMessage},
    {102, H, CommandChoicesWrapper},
    {104, H, CommandCloseChoices},
    {105, H, CommandCloseMessage},
    {106, C, CommandComment},
    {107, C, CommandClearDebugText},
    {111, C, CommandNumberCondition},
    {112, C, CommandStringCondition},
    {121, C, CommandVariableOperation},
    {122, H, CommandStringOperation},
    {123, H, CommandNothing},      // key input
    {124, C, CommandVariableOperationPlus},
    {125, C, CommandNothing},      // key state
    {126, C, CommandNothing},      // input enable
    {130, H, CommandNothing},      // place character
    {140, C, CommandNothing},      // sound
    {141, C, CommandWithdrawnSpeech},
    {150, C, CommandNothing},      // picture
    {151, H, CommandNothing},      // screen tone
    {160, H, CommandYieldTrue},    // transition setting
    {161, H, CommandNothing},      // freeze the screen
    {162, H, CommandNothing},      // run the transition
    {170, C, CommandEndlessLoopStart},
    {171, C, CommandLoopBreakHandler},
    {172, H, CommandEndOfEvent},
    {173, H, CommandEraseEvent},
    {174, H, CommandReturnToTitle},
    {175, H, CommandEndGame},
    {176, C, CommandBackToLoopStart},
    {177, H, CommandYieldTrue},    // capture the screen and stop drawing the map
    {178, H, CommandYieldTrue},    // draw the map again
    {179, C, CommandCountedLoopStart},
    {180, H, CommandWait},
    {201, H, CommandNothing},      // move route
    {202, H, CommandWaitForMoveRoutes},
    {210, H, CommandCallEvent},
    {211, H, CommandRequestEventStart},
    {212, C, CommandNothing},      // label
    {213, C, CommandJumpToLabel},
    {220, H, CommandNothing},      // save or load
    {221, H, CommandNothing},      // read save data
    {222, H, CommandNothing},      // write save data
    {230, H, CommandYieldTrue},    // characters move on their own during events
    {231, H, CommandYieldTrue},    // characters stop moving on their own during events
    {240, H, CommandYieldTrue},    // change a chip's flags
    {241, H, CommandYieldTrue},    // change the tile set
    {242, H, CommandNothing},      // map tile change
    {250, C, CommandDatabase},
    {251, C, CommandDatabaseCsv},
    {252, C, CommandDatabaseInsert},
    {260, H, CommandDownload},
    {270, H, CommandNothing},      // party
    {280, H, CommandYieldTrue},    // shake the screen
    {281, H, CommandNothing},      // scroll the map
    {290, H, CommandNothing},      // effect
    {300, H, CommandCallEventByName},
    {401, C, CommandConditionCase},
    {402, C, CommandChoiceCase},
    {420, C, CommandConditionCase},
    {421, C, CommandChoiceCase},
    {498, C, CommandLoopEnd},
    {499, C, CommandBranchEnd},
    {1001, C, CommandNothing},
    {1002, H, CommandYieldTrue},
    {10001, H, CommandSystem},
    // The fast forms of common events.
    {103000, C, FastSkipRun},
    {111000, C, CommandFastNumberCondition}, {111001, C, CommandFastNumberCondition}, {111002, C, CommandFastNumberCondition},
    {111003, C, CommandFastNumberCondition}, {111004, C, CommandFastNumberCondition}, {111005, C, CommandFastNumberCondition},
    {111006, C, CommandFastNumberCondition},
    {171000, C, FastLoopBreak},
    {176000, C, FastBackToLoopStart},
    {179000, C, FastSkipEmptyLoop},
    {210000, C, CommandPreparedVariableOperation}, {210001, C, CommandPreparedVariableOperation}, {210002, C, CommandPreparedVariableOperation},
    {210010, C, CommandPreparedVariableOperation}, {210011, C, CommandPreparedVariableOperation}, {210012, C, CommandPreparedVariableOperation},
    {210020, C, CommandPreparedVariableOperation}, {210021, C, CommandPreparedVariableOperation}, {210022, C, CommandPreparedVariableOperation},
    {210030, C, CommandPreparedVariableOperation}, {210031, C, CommandPreparedVariableOperation}, {210032, C, CommandPreparedVariableOperation},
    {210040, C, CommandPreparedVariableOperation}, {210041, C, CommandPreparedVariableOperation},
    {250100, C, CommandPreparedDatabase}, {250101, C, CommandPreparedDatabase},
    {420000, C, FastLastConditionCase},
    {498000, C, FastEndlessLoopEnd}, {498001, C, FastCountedLoopEnd},
};

// Codes from -1 to this one are found by direct index; the fast forms by a search of the sorted tail.
constexpr int32_t kDirectCodeLimit = 10001;

struct CommandTable {
  std::vector<CommandEntry> entries;
  std::array<int16_t, kDirectCodeLimit + 2> direct{};  // entry index + 1 of code - (-1); 0 none

  CommandTable() { Restore(); }

  void Restore() {
    entries.assign(std::begin(kCommandTable), std::end(kCommandTable));
    std::sort(entries.begin(), entries.end(), [](const CommandEntry& a, const CommandEntry& b) { return a.code < b.code; });
    direct.fill(0);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].code <= kDirectCodeLimit) direct[static_cast<size_t>(entries[i].code + 1)] = static_cast<int16_t>(i + 1);
    }
  }

  CommandEntry* Find(int32_t code) {
    if (code >= -1 && code <= kDirectCodeLimit) {
      const int16_t index = direct[static_cast<size_t>(code + 1)];
      return index != 0 ? &entries[static_cast<size_t>(index - 1)] : nullptr;
    }
    auto at = std::lower_bound(entries.begin(), entries.end(), code,
                               [](const CommandEntry& entry, int32_t value) { return entry.code < value; });
    return at != entries.end() && at->code == code ? &*at : nullptr;
  }
};

CommandTable& Table() {
  static CommandTable table;
  return table;
}

void EndKeyInputWait(Game_EventInterpreter& interpreter) { interpreter.keyInputWait = false; }

InterpreterHook keyInputWaitHook = &EndKeyInputWait;

}  // namespace

bool SetCommandHandler(int32_t code, CommandHandler handler) {
  CommandEntry* entry = Table().Find(code);
  if (entry == nullptr || handler == nullptr) return false;
  entry->handler = handler;
  return true;
}

const CommandEntry* FindCommand(int32_t code) { return Table().Find(code); }

void RestoreCommandHandlers() {
  Table().Restore();
  keyInputWaitHook = &EndKeyInputWait;
}

void SetKeyInputWaitUpdate(InterpreterHook hook) { keyInputWaitHook = hook != nullptr ? hook : &EndKeyInputWait; }

void RunKeyInputWait(Game_EventInterpreter& interpreter) { keyInputWaitHook(interpreter); }
