/*
 * Fills the error output's hook table with the game's own functions. An error is shown as a
 * translucent band with up to three lines, appended to the debug log, and waited on through the
 * game's input and message pump. Headless runs confirm at once instead. Closing the exit, like a
 * counted headless report, sets the interpreter's step counter to its limit and the scene to
 * leave, which stops the running command.
 */
#include "runtime/game/error_output_hooks.h"

#include "library/core/clock.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/present.h"
#include "library/graphics/string_draw.h"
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
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_encoding.h"
#include "runtime/shell/function_keys.h"
#include "runtime/shell/debug_view_font.h"
#include "runtime/shell/translucent_box.h"

namespace {

// The band in window pixels; the interpreter's per-frame step limit stops the running command.
constexpr int kBandTop = 192;
constexpr int kBandBottom = 288;
constexpr int kBandAlpha = 240;

// Rows of the band's texts: a text too wide for the screen takes its row and the next, cut in two halves.
constexpr int kBandTextX = 10;
constexpr int kFirstTextRow = 200;
constexpr int kSecondTextRow = 234;
constexpr int kThirdTextRow = 260;
constexpr int kHalfRowStep = 10;

void DrawBandText(const std::string& text, int y, unsigned colour) {
  // A text whose default-font width reaches the screen width is drawn as two halves 10 pixels
  // apart: on the first row, at y 200 and 210.
  if (GetTextWidthDefaultFont(text.c_str(), -1, 0) >= ScreenWidth) {
    const TextHalves halves = CutTextInHalves(text);
    DrawStringDefaultFont(kBandTextX, y, halves.first.c_str(), colour, 0);
    DrawStringDefaultFont(kBandTextX, y + kHalfRowStep, halves.second.c_str(), colour, 0);
    return;
  }
  DrawStringDefaultFont(kBandTextX, y, text.c_str(), colour, 0);
}

void DrawBand(const std::string& text1, const std::string& text2, const std::string& text3) {
  SetDebugViewFont();
  // The box spans the whole scaled width in dark green at alpha 240.
  PaintTranslucentBox(0, kBandTop, WholeScaleScreenWidth(), kBandBottom, GetColorCode(0, 50, 0), kBandAlpha);
  SetDrawBrightness(255, 255, 255);
  const unsigned white = GetColorCode(255, 255, 255);
  DrawBandText(text1, kFirstTextRow, white);
  DrawBandText(text2, kSecondTextRow, white);
  // The location line is never cut.
  DrawStringDefaultFont(kBandTextX, kThirdTextRow, text3.c_str(), white, 0);
  PresentScreen();
}

void AppendDebugLog(const std::string& line) {
  // The log is kept in the game's code page, so each UTF-8 line is converted before it is
  // appended. The pending flag lets the map frame refresh the window.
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
  // Either F11 or F12 held counts as a function key. The decide key or the first mouse button
  // gives the new press and the hold.
  input.functionKey = s.f11Held || s.f12Held;
  input.pressed = s.decideNew || s.mouseNew[0];
  input.held = s.decide || s.mousePressed[0];
  return input;
}

}  // namespace

void InstallErrorOutputHooks() {
  // Output is suppressed while a restart is pending or while the scene is still before the map.
  ErrorOutput.suppressed = [] { return Environment.RestartPending != 0 || Environment.sceneMode < SCENE_MODE_MAP; };
  ErrorOutput.gameFolder = [] { return ExeFolder; };
  ErrorOutput.windowCloseRequested = [] { return GetWindowCloseRequestedFlag() != 0; };
  ErrorOutput.drawBand = DrawBand;
  ErrorOutput.appendDebugLog = AppendDebugLog;
  ErrorOutput.storeLastError = [](const std::string& text) { Environment.errorMessageText = text; };
  ErrorOutput.refreshDebugLogWindow = RefreshDebugLogWindow;
  // The pump reports false only when ProcessWindowMessages returns -1.
  ErrorOutput.pumpMessages = [] { return ProcessWindowMessages() != -1; };
  ErrorOutput.pollInput = PollForError;
  ErrorOutput.handleFunctionKeys = [] { HandleFunctionKeys(); };
  ErrorOutput.waitMilliSeconds = [](int ms) { WaitMilliSeconds(ms); };
  ErrorOutput.restoreFontSize = RestoreMessageFontSize;
  ErrorOutput.closeExit = [] {
    InterpreterFrame.stepCounter = kInterpreterStepLimit;
    Environment.sceneMode = SCENE_MODE_LEAVE;
  };
}
