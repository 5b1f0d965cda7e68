// Event commands run on their own by a real interpreter, for the tests of command handlers in any area: a list run
// for one frame on a fresh interpreter.
#pragma once

#include "runtime/interpreter/event_interpreter.h"
#include "tests/runtime/interpreter/command_list.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace interpreter_test {

// Runs the list, ended by the end command, on a fresh interpreter for one frame, as map event `mapEvent` (-1 none).
inline Game_EventInterpreter RunOneFrame(std::vector<Game_EventCommand> list, int32_t mapEvent = -1) {
  list.push_back(Command({kCodeEndOfEvent}));
  Game_EventInterpreter interpreter;
  interpreter.Reset(false);
  interpreter.StartOwnList(std::move(list), mapEvent, -1);
  interpreter.Update();
  return interpreter;
}

}  // namespace interpreter_test
