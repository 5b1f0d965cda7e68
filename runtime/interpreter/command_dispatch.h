// The dispatcher's one table of {code, handler} over the whole code list of event commands. The families of
// commands whose handlers live in upper areas (map, pictures, windows, commands) install them at start-up with
// `SetCommandHandler`; a code whose handler was not installed yet continues as a command that does nothing.
#pragma once

#include "runtime/interpreter/event_interpreter.h"

#include <cstdint>

using CommandHandler = CommandResult (*)(Game_EventInterpreter& interpreter);

// How the dispatcher treats the result of a code's handler.
enum class CommandKind : uint8_t {
  Continue,  // whatever the handler answers, the pass goes on
  Handler,   // the pass ends with the handler's answer, unless it answers Continue
};

struct CommandEntry {
  int32_t code;
  CommandKind kind;
  CommandHandler handler;
};

// Installs the handler of `code`; false when the code is not in the table (its commands then do nothing).
bool SetCommandHandler(int32_t code, CommandHandler handler);
// The entry of `code`, or null for a code outside the table.
const CommandEntry* FindCommand(int32_t code);
// Puts every handler back to the table's own (the dispatcher's commands and the stubs); for tests.
void RestoreCommandHandlers();

// `Game_EventInterpreter::UpdateInputWait`, the key-input command's wait, installed by its family. Until then a
// key-input wait ends at once, so that no event waits for ever.
using InterpreterHook = void (*)(Game_EventInterpreter& interpreter);
void SetKeyInputWaitUpdate(InterpreterHook hook);
void RunKeyInputWait(Game_EventInterpreter& interpreter);

// Command codes the dispatcher and its own commands name.
inline constexpr int32_t kCodeEndOfEvent = -1;
inline constexpr int32_t kCodeLoopEnd = 498;
inline constexpr int32_t kCodeLoopEndFastFirst = 498000;
inline constexpr int32_t kCodeLoopEndFastLast = 498999;
