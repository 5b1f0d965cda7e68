/*
 * Sets up the shared fixture for the interpreter tests. One process-wide World collects trace
 * values and error reports. SetUp returns every global the interpreter reads to its empty state
 * and points the map and host seams at the fixture's fakes; TearDown detaches them. Tests read
 * what ran through Trace() and Reports().
 */
#include "interpreter_test_world.h"

namespace interpreter_test {

// A function-local static built on first use; SetUp overwrites its contents with a fresh World
// instead of creating a new one.
World& TheWorld() {
  static World world;
  return world;
}

namespace {

// Records the command's integer 1, so each trace command in a list marks the spot it reached with
// a chosen value.
CommandResult TraceCommand(Game_EventInterpreter& interpreter) {
  TheWorld().trace.push_back(interpreter.Arg(1));
  return CommandResult::Continue;
}

void RecordReport(const std::string& line1, const std::string& line2, const std::string& line3) {
  TheWorld().reports.push_back({line1, line2, line3});
}

}  // namespace

void InterpreterTest::SetUp() {
  // Cleared first so traces and reports from an earlier test never reach this one.
  TheWorld() = World();
  InstallMapSeam(&map);
  InstallHostSeam(&host);
  // Restoring before installing the trace handler drops any handler an earlier test set, then puts
  // the recorder on code 121.
  RestoreCommandHandlers();
  SetCommandHandler(kTraceCode, &TraceCommand);
  ErrorOutput = ErrorOutputHooks();
  ErrorOutput.report = &RecordReport;
  InterpreterFrame = Interpreter_FrameState();
  RunningCommand = RunningCommandLocation();
  VariableWatchSet.clear();
  FrameTimeUnit = 1;
  InputState = Game_InputState();
  GameBasicInfo = Game_BasicInfo();
  // Must follow the GameBasicInfo reset above, which would otherwise wipe the version.
  SetBehaviorVersion(10000);
  CommonEventTable.assign(1, Game_CommonEvent{});
  SystemDatabase = Game_Database();
  VariableStore = Game_VariableStore();
  VariableStore.Reset();
}

void InterpreterTest::TearDown() {
  InstallMapSeam(nullptr);
  InstallHostSeam(nullptr);
  RestoreCommandHandlers();
  ErrorOutput = ErrorOutputHooks();
  InterpreterFrame = Interpreter_FrameState();
}

void InterpreterTest::SetCommonEvents(std::vector<std::vector<Game_EventCommand>> lists) {
  CommonEventTable.clear();
  for (size_t i = 0; i < lists.size(); ++i) {
    Game_CommonEvent event;
    event.id = static_cast<int32_t>(i);
    event.commands = std::move(lists[i]);
    CommonEventTable.push_back(std::move(event));
  }
}

void InterpreterTest::SetBehaviorVersion(int32_t version) {
  auto& values = GameBasicInfo.settingValues;
  // Grows the settings only when they are too short. The value is stored narrowed to int16_t.
  if (values.size() <= BasicInfoValues::BehaviorVersion) values.resize(BasicInfoValues::BehaviorVersion + 1);
  values[BasicInfoValues::BehaviorVersion] = static_cast<int16_t>(version);
}

}  // namespace interpreter_test
