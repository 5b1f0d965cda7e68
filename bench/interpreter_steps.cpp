// Interpreter steps per second on a tight run of variable operations (v0 = v0 + 3; v1 += v0, 1,000 commands),
// run three ways in one program: as a map event's page (the commands as stored), as a common event translated
// to its fast forms at load, and as the same arithmetic in a plain C++ loop, the floor any interpreter is
// measured against. Items per second are interpreter steps (commands run) per second.
#include "bench_ratio.h"

#include "runtime/data/basic_info.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/database_model.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_commands.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/services/runtime_globals.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kV0 = 2000000, kV1 = 2000001;
constexpr int kPairs = 500;
constexpr int32_t kAddAssign = 1 << 8;

std::vector<Game_EventCommand> ArithmeticList() {
  std::vector<Game_EventCommand> list;
  auto add = [&list](std::vector<int32_t> args) {
    Game_EventCommand command;
    command.args = std::move(args);
    list.push_back(std::move(command));
  };
  for (int i = 0; i < kPairs; ++i) {
    add({121, kV0, kV0, 3, 0});           // v0 = v0 + 3
    add({121, kV1, kV0, 0, kAddAssign});  // v1 += v0 + 0
  }
  add({kCodeEndOfEvent});
  return list;
}

// The interpreter's world: the default seams, the real handlers, the game's variables.
void SetUpWorld() {
  auto& values = GameBasicInfo.settingValues;
  if (values.size() <= BasicInfoValues::BehaviorVersion) values.resize(BasicInfoValues::BehaviorVersion + 1);
  values[BasicInfoValues::BehaviorVersion] = 10000;
  SystemDatabase = Game_Database();
  SystemDatabase.tables.resize(16);
  SystemDatabase.types.resize(16);
  SystemDatabase.tables[14].rows.Resize(100);
  VariableStore = Game_VariableStore();
  VariableStore.Reset();
  RestoreCommandHandlers();
  FrameTimeUnit = 1;
}

// Times whole runs of the arithmetic, each started on one interpreter by `start` and run frame by frame to its
// end.
template <typename Start>
void TimeRuns(benchmark::State& state, Start start) {
  Game_EventInterpreter interpreter;
  for (auto _ : state) {
    start(interpreter);
    while (interpreter.IsRunning()) {
      BeginInterpreterFrame();
      interpreter.Update();
    }
  }
  benchmark::DoNotOptimize(VariableStore.variables[0][1]);
  state.SetItemsProcessed(state.iterations() * 2 * kPairs);
}

void BM_MapEventPage(benchmark::State& state) {
  SetUpWorld();
  const std::vector<Game_EventCommand> list = ArithmeticList();
  TimeRuns(state, [&list](Game_EventInterpreter& interpreter) { interpreter.StartOwnList(list, 0, -1); });
}
BENCHMARK(BM_MapEventPage);

void BM_TranslatedCommonEvent(benchmark::State& state) {
  SetUpWorld();
  Game_CommonEvent event;
  event.id = 0;
  event.commands = ArithmeticList();
  CommonEventTable.assign(1, event);
  TranslateCommonEventsToFastForms();
  TimeRuns(state, [](Game_EventInterpreter& interpreter) { interpreter.StartCommonEventInPlace(0, -1); });
}
BENCHMARK(BM_TranslatedCommonEvent);

void BM_PlainLoop(benchmark::State& state) {
  int32_t v0 = 0, v1 = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      benchmark::DoNotOptimize(v0 = v0 + 3);
      benchmark::DoNotOptimize(v1 = v1 + v0);
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kPairs);
}
BENCHMARK(BM_PlainLoop);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              // Times over the plain loop's: how many plain steps one interpreter step costs.
                              {{"map-event page time / plain loop time", "BM_PlainLoop", "BM_MapEventPage", 0},
                               {"translated common event time / plain loop time", "BM_PlainLoop",
                                "BM_TranslatedCommonEvent", 0},
                               {"map-event page time / translated common event time", "BM_TranslatedCommonEvent",
                                "BM_MapEventPage", 0}});
}
