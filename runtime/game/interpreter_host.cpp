#include "runtime/game/interpreter_host.h"

#include "runtime/map/map_state.h"

#include "library/core/clock.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "runtime/shell/debug_log_window.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/shell_stand_in.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/shell/game_random.h"

#include <cstdio>

std::string VariableDumpPath;

namespace {

uint64_t FrameStartMicroseconds = 0;

class ShellInterpreterHost : public Interpreter_HostSeam {
 public:
  int32_t SceneMode() override { return Environment.sceneMode; }
  void SetSceneMode(int32_t mode) override { Environment.sceneMode = mode; }
  bool RestartPending() override { return Environment.RestartPending != 0; }
  int64_t FrameStartTick() override { return static_cast<int64_t>(FrameStartMicroseconds); }
  int64_t NowTick() override { return static_cast<int64_t>(GetMicroSecondTick()); }
  int32_t NextRandom() override { return GameRandom(kGameRandomNext); }
  int32_t RandomSeed() override { return GameRandom(kGameRandomReadSeed); }
  void ProcessWindowMessages() override { ::ProcessWindowMessages(); }
  void SetWindowTitle(const std::string& title) override { SetMainWindowTitle(title.c_str()); }
  bool MessageTextsToClipboard() override { return ClipboardUse >= 1 && MessageTextToClipboard >= 1; }
  bool DebugLogOpen() override { return DebugLogWindowOpen != 0; }
  void AppendDebugLog(const std::string& line) override {
    if (ErrorOutput.appendDebugLog != nullptr) ErrorOutput.appendDebugLog(line);
  }
  void ClearDebugLog() override {
    DebugLogText.clear();
    DebugLogRefreshPending = 1;
  }
};

ShellInterpreterHost Host;

}  // namespace

void InstallInterpreterHost() {
  InstallHostSeam(&Host);
  InstallInterpreterServices();
}

void MarkInterpreterFrameStart() { FrameStartMicroseconds = GetMicroSecondTick(); }

void UpdateMainInterpreter() { SystemState.mainInterpreter.Update(); }

void ResetMainInterpreter() { SystemState.mainInterpreter.Reset(true); }

void ResetVariableStore() {
  VariableStore = Game_VariableStore();
  VariableStore.Reset();
}

void WriteVariableDump() {
  if (VariableDumpPath.empty()) return;
  if (FILE* file = std::fopen(VariableDumpPath.c_str(), "wb")) {
    std::string text = DumpVariableStore(VariableStore);
    // The current map's events, for runs that check where the events went and which page they took.
    for (const Game_Event& event : MapState.events) {
      text += "event " + std::to_string(MapState.mapId) + " " + std::to_string(event.id) + " page " +
              std::to_string(event.pageIndex) + " at " + std::to_string(event.x) + " " + std::to_string(event.y) +
              " facing " + std::to_string(event.direction) + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}
