// A command list for an interpreter's own list in a test: each command given by its integers, the list ended by the
// end command as the editor writes it.
#pragma once

#include "runtime/data/event_records.h"
#include "runtime/interpreter/command_dispatch.h"

#include <cstdint>
#include <utility>
#include <vector>

inline std::vector<Game_EventCommand> CommandList(std::vector<std::vector<int32_t>> commands) {
  std::vector<Game_EventCommand> list;
  for (auto& args : commands) {
    Game_EventCommand command;
    command.args = std::move(args);
    list.push_back(std::move(command));
  }
  Game_EventCommand end;
  end.args = {kCodeEndOfEvent};
  list.push_back(std::move(end));
  return list;
}
