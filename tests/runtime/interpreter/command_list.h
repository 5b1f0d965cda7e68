// Event commands for an interpreter's own list in a test: a command built from its integers and texts, and a list
// of commands given by their integers, ended by the end command as the editor writes it.
#pragma once

#include "runtime/data/event_records.h"
#include "runtime/interpreter/command_dispatch.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace interpreter_test {

inline Game_EventCommand Command(std::vector<int32_t> args, std::vector<std::string> texts = {}) {
  Game_EventCommand command;
  command.args = std::move(args);
  command.texts = std::move(texts);
  return command;
}

}  // namespace interpreter_test

inline std::vector<Game_EventCommand> CommandList(std::vector<std::vector<int32_t>> commands) {
  std::vector<Game_EventCommand> list;
  for (auto& args : commands) list.push_back(interpreter_test::Command(std::move(args)));
  list.push_back(interpreter_test::Command({kCodeEndOfEvent}));
  return list;
}
