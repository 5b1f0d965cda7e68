#include "runtime/game/error_output_hooks.h"

#include "library/core/clock.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/present.h"
#include "library/image/color_code.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "runtime/data/character_set.h"
#include "runtime/shell/debug_log_window.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_main.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/game/shell_stand_in.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_encoding.h"
#include "runtime/shell/function_keys.h"
#include "runtime/shell/translucent_box.h"

namespace {

// The band in window pixels; the interpreter's per-frame step limit stops the running command.
constexpr int kBandTop = 192;
constexpr int kBandBottom = 288;
constexpr int kBandAlpha = 240;

void DrawBand(const std::string&, const std::string&, const std::string&) {
  PaintTranslucentBox(0, kBandTop, WholeScaleScreenWidth(), kBandBottom, GetColorCode(0, 50, 0), kBandAlpha);
  SetDrawBrightness(255, 255, 255);
  // The texts need the library's default font, which is not built yet: the band is drawn without them.
  PresentScreen();
}

void AppendDebugLog(const std::string& line) {
  DebugLogText += Utf8ToCodePage(line.c_str(), GameLocaleName());
  DebugLogText += "\r\n";
  DebugLogRefreshPending = 1;
}

ErrorWaitInput PollForError() {
  // A headless run has no player to confirm: the message counts as seen, and as a frame of the run's budget.
  if (HeadlessFrameLimit > 0) {
    if (CountHeadlessErrorReport()) {
      InterpreterFrame.stepCounter = kInterpreterStepLimit;
      Environment.sceneMode = SCENE_MODE_LEAVE;
    }
    return {false, true, true};
  }
  PollInput();
  const Game_InputState& s = InputState;
  ErrorWaitInput input;
  input.functionKey = s.f11Held || s.f12Held;
  input.pressed = s.decideNew || s.mouseNew[0];
  input.held = s.decide || s.mousePressed[0];
  return input;
}

}  // namespace

void InstallErrorOutputHooks() {
  ErrorOutput.suppressed = [] { return Environment.RestartPending != 0 || Environment.sceneMode < SCENE_MODE_MAP; };
  ErrorOutput.gameFolder = [] { return ExeFolder; };
  ErrorOutput.windowCloseRequested = [] { return GetWindowCloseRequestedFlag() != 0; };
  ErrorOutput.drawBand = DrawBand;
  ErrorOutput.appendDebugLog = AppendDebugLog;
  ErrorOutput.storeLastError = [](const std::string& text) { Environment.errorMessageText = text; };
  ErrorOutput.refreshDebugLogWindow = RefreshDebugLogWindow;
  ErrorOutput.pumpMessages = [] { return ProcessWindowMessages() != -1; };
  ErrorOutput.pollInput = PollForError;
  ErrorOutput.handleFunctionKeys = [] { HandleFunctionKeys(); };
  ErrorOutput.waitMilliSeconds = [](int ms) { WaitMilliSeconds(ms); };
  ErrorOutput.restoreFontSize = [] {};
  ErrorOutput.closeExit = [] {
    InterpreterFrame.stepCounter = kInterpreterStepLimit;
    Environment.sceneMode = SCENE_MODE_LEAVE;
  };
}
