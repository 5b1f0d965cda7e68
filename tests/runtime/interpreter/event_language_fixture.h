// The event-language tests' world: 100 normal variables, three common events, the real handlers of every code
// and a trace command on code 1001 that records its integer 1.
#pragma once

#include "interpreter_test_world.h"

#include "runtime/interpreter/event_commands.h"
#include "runtime/interpreter/message_window_seam.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/text_helpers.h"

namespace interpreter_test {

inline constexpr int32_t kTrace = 1001;
inline constexpr int32_t kV0 = 2000000;  // normal variable 0
inline constexpr int32_t kS0 = 3000000;  // string variable 0

inline int32_t Flags(int32_t assign, int32_t right, int32_t extra = 0) { return extra | (assign << 8) | (right << 12); }

class EventLanguageTest : public InterpreterTest {
 protected:
  Game_EventInterpreter interpreter;

  void SetUp() override {
    InterpreterTest::SetUp();
    SystemDatabase.tables.resize(16);
    SystemDatabase.types.resize(16);
    SystemDatabase.tables[14].rows.Resize(100);
    SetCommonEvents(std::vector<std::vector<Game_EventCommand>>(3, ListBuilder().End()));
    VariableStore.Reset();
    RestoreCommandHandlers();
    SetCommandHandler(kTrace, [](Game_EventInterpreter& in) {
      TheWorld().trace.push_back(in.Arg(1));
      return CommandResult::Continue;
    });
    MessageWindow().Clear();
    TestPlay = 0;
  }
  void TearDown() override {
    MessageWindow().Clear();
    TestPlay = 0;
    InterpreterTest::TearDown();
  }

  int32_t& V(size_t n) { return VariableStore.variables[0][n]; }
  // String variable n, the store grown to hold it.
  std::string& S(size_t n) {
    if (VariableStore.strings.size() <= n) VariableStore.strings.resize(n + 1);
    return VariableStore.strings[n];
  }
  void Run(std::vector<Game_EventCommand> list, int frames = 1, int32_t mapEvent = -1, int32_t commonEvent = -1) {
    interpreter.StartOwnList(std::move(list), mapEvent, commonEvent);
    for (int i = 0; i < frames; ++i) Frame(interpreter);
  }
};

}  // namespace interpreter_test
