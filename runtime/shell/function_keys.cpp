/*
 * Runs the function keys from the newly pressed flags of InputState, each gated by an option byte
 * of the basic information, by test play or by a flag that Shell points to, with every Shell
 * pointer checked for null first. The F4 and F11 actions maximise or restore the window and then
 * re-apply a scale. MainWindowHook keeps MainWindowMaximized in step with those system commands,
 * so the next press chooses between maximising and restoring. WindowsKeyLatch carries a
 * Windows-key press over to a later call.
 */
#include "runtime/shell/function_keys.h"

#include "library/core/clock.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_save.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/present.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/string_draw.h"
#include "library/image/color_code.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_input.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/message/text_resources.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/shell/debug_log_window.h"
#include "runtime/shell/debug_view_font.h"
#include "runtime/shell/net_download.h"
#include "runtime/shell/shell_host.h"
#include "runtime/shell/translucent_box.h"
#include "runtime/shell/watch_views.h"

#include <ctime>

int MainWindowMaximized = 0;
int F12ReturnFlag = 0;

namespace {

// Set by a new Windows-key press. It is cleared only when the main window is active and the
// window-mode flag is 0; scale 1, the graphics and the cursor are then re-applied.
int WindowsKeyLatch = 0;

// Option bytes of the game's basic information that gate keys.
constexpr int kOptionWindowSize = 22;
constexpr int kOptionFrameSkip = 23;
constexpr int kOptionTitleInformation = 24;
constexpr int kOptionFullScreen = 25;
constexpr int kOptionReturnToTitle = 26;
constexpr int kOptionScreenShot = 27;
constexpr int kWindowIconResource = 100;
// The DirectInput code of PrintScreen, as the key enable table names it.
constexpr int kPrintScreenKeyCode = 0xB7;

// Any nonzero option byte counts as on.
bool Option(int index) { return GameBasicInfo.SettingByte(index) != 0; }

// Without a Shell flag pointer, mode 1 is assumed, so F4 takes the scaling path and F11 the
// maximise path.
int WindowMode() { return Shell.windowModeFlag ? *Shell.windowModeFlag : 1; }
// Does nothing when Shell gives no flag pointer.
void SetWindowMode(int flag) {
  if (Shell.windowModeFlag) *Shell.windowModeFlag = flag;
}

void ReapplyCursorLock() {
  if (Shell.confineMouseSetting) Shell.confineMouseSetting(-1);
}

// Only a negative top is corrected: it becomes 0 and the left edge is kept.
void MoveWindowBelowScreenTop() {
  int left = 0, top = 0;
  GetMainWindowPosition(&left, &top);
  if (top < 0) SetMainWindowPosition(left, 0);
}

void SendSystemCommand(WPARAM command) { win::SendMessageA(MainWindowHandle, WM_SYSCOMMAND, command, 0); }

// Style 7 and a rate just off the wanted one first, so that the library really re-applies the size.
void ApplyScale(double scale) {
  SelectWindowStyle(7);
  // Scale 2 is applied as 2.001 first and then as 2.0.
  SetWindowScaleRate(scale + 0.001, -1.0);
  SelectWindowStyle(7);
  SetWindowScaleRate(scale, -1.0);
}

void WindowSizeCycle() {
  // Outside window mode, F4 only resets the scale to 1.
  if (WindowMode() != 1) {
    SetWindowScaleRate(1.0, -1.0);
    MoveWindowBelowScreenTop();
    ReapplyCursorLock();
    return;
  }
  double rateX = 1.0;
  GetWindowScaleRate(&rateX, nullptr);
  // For example, on a 1920x1040 desktop with a 640x480 screen, rate 1 gives scale 2, rate 2 gives
  // maximise, and the press after that restores scale 1.
  const WindowSizeChoice choice =
      ChooseWindowSize(MainWindowMaximized == 1, win::GetSystemMetrics(SM_CXFULLSCREEN),
                       win::GetSystemMetrics(SM_CYFULLSCREEN), ScreenWidth, ScreenHeight, rateX);
  if (choice.step == WindowSizeStep::kMaximize) {
    SelectWindowStyle(2);
    SendSystemCommand(SC_MAXIMIZE);
  } else {
    // The restore comes before the scale, so the new size is applied to a window that is no longer
    // maximised.
    SendSystemCommand(SC_RESTORE);
    ApplyScale(choice.scale);
    ApplyWindowIconResource(kWindowIconResource);
    MoveWindowBelowScreenTop();
  }
  SetMouseCursorShow(SystemState.mouseCursorShown);
  ReapplyCursorLock();
}

// Window mode and not maximised: maximise and stop. Window mode and maximised: restore. Mode 0:
// change to window mode and reload the graphics. The last two cases then apply scale 1 and the
// icon; every case leaves the flag at 1.
void ToggleFullScreen() {
  if (WindowMode() > 0) {
    if (MainWindowMaximized != 1) {
      SelectWindowStyle(2);
      SendSystemCommand(SC_MAXIMIZE);
      SetWindowMode(1);
      return;
    }
    SendSystemCommand(SC_RESTORE);
  } else {
    ChangeWindowMode(1);
    SelectDrawTarget(-2);
    if (Shell.reloadGameGraphics) Shell.reloadGameGraphics();
    SetMouseCursorShow(SystemState.mouseCursorShown);
  }
  ApplyScale(1.0);
  ApplyWindowIconResource(kWindowIconResource);
  SetWindowMode(1);
}

void ReloadDataFiles() {
  // A black box at blend 180 dims the whole scaled screen under the notice; blend 255 then draws
  // the text opaque.
  SelectDrawBlendMode(1, 180);
  SetDefaultFontSize(10);
  PaintBox(0, 0, WholeScaleScreenWidth(), WholeScaleScreenHeight(), GetColorCode(0, 0, 0), 1);
  SelectDrawBlendMode(1, 255);
  // The y positions are fixed pixels and are not scaled with the screen.
  static constexpr struct {
    int y;
    const char* text;
  } kLines[] = {
      {150, "【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）"},
      {168, "・マップファイル"},
      {186, "・タイルセット設定"},
      {204, "・ユーザデータベース・システムデータベース"},
      {222, "・コモンイベント"},
      {249, "以上のファイルを最新版に更新しています。"},
      {294, "※可変データベースは更新されませんのでご注意下さい。"},
  };
  for (const auto& line : kLines) DrawStringDefaultFont(50, line.y, LocalizeText(line.text), GetColorCode(200, 200, 255), 0);
  // The notice is presented before the reload, so it stays on screen while the reload runs.
  PresentScreen();
  if (Shell.reloadGameDataForTestPlay) Shell.reloadGameDataForTestPlay();
  if (Shell.restartPending) *Shell.restartPending = 1;
  if (Shell.blankScreenRequested) *Shell.blankScreenRequested = 1;
  // Undoes the size 10 set above.
  RestoreMessageFontSize();
}

// Sets F12ReturnFlag and presents a black screen. It then aborts downloads, clears the graphic
// table, the font handle cache and the picture table, reloads the text icons and asks for a
// restart in scene 0.
void ReturnToTitle() {
  F12ReturnFlag = 1;
  PaintBox(0, 0, WholeScaleScreenWidth(), WholeScaleScreenHeight(), GetColorCode(0, 0, 0), 1);
  PresentScreen();
  AbortNetDownload();
  GraphicTable.ClearGraphicTable();
  TextResources.ResetFontHandleCache();
  PictureTable.Reset(true);
  TextResources.LoadTextIcons();
  if (Shell.sceneMode) *Shell.sceneMode = 0;
  if (Shell.restartPending) *Shell.restartPending = 1;
}

bool ScreenShotWanted() {
  if (!IsMainWindowActive()) return false;
  // All three gates are needed: an active window, a nonzero Shell flag and option 27.
  if (!Shell.screenShotKeyEnabled || *Shell.screenShotKeyEnabled == 0 || !Option(kOptionScreenShot)) return false;
  if (InputState.screenshotKeyHeld) return true;
  // Bit 0x8000 of GetAsyncKeyState means the key is down now. The physical PrintScreen key counts
  // only while the key enable table allows it.
  return (win::GetAsyncKeyState(static_cast<int>(VK_SNAPSHOT)) & 0x8000) != 0 && InputState.keyEnable[kPrintScreenKeyCode] != 0;
}

// The local time that names a screenshot: the game's calendar, the clock of the interpreter's clock variables, so
// that a run on a fixed calendar names its screenshots (and draws their notice) the same every time.
DATE_RECORD ScreenShotTime() {
  const std::time_t seconds = static_cast<std::time_t>(HostSeam().ClockSeconds());
  std::tm local{};
  localtime_r(&seconds, &local);
  // struct tm counts years from 1900 and months from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void TakeScreenShot() {
  SetMainWindowTitle(LocalizeText("スクリーンショット撮影中です、しばらくお待ち下さい"));
  const std::string name = ScreenShotFileName(ScreenShotTime());
  const int graph = MakeDrawableGraph(ScreenWidth, ScreenHeight, 0);
  CopyDrawTargetToGraph(0, 0, ScreenWidth, ScreenHeight, graph);
  // The copy is ScreenWidth by ScreenHeight, taken from the current draw target into a temporary
  // graph that is deleted right after saving.
  SaveGraphAsPng(0, 0, ScreenWidth, ScreenHeight, graph, name.c_str(), 6);
  DeleteGraphHandle(graph);

  const int font = MakeFontHandle(nullptr, 12, -1, 0, -1, -1, 0, -1);
  const char* textA = LocalizeText("スクリーンショットを撮影しました");
  const int widthA = GetTextWidthWithFont(textA, -1, font, 0);
  const int widthB = GetTextWidthWithFont(name.c_str(), -1, font, 0);
  // A scale of 0 or below is treated as 1, so the divisions below never divide by zero.
  const int m = ScreenScale > 0 ? ScreenScale : 1;
  const int h = ScreenHeight / m;
  // The band covers 40 % to 60 % of the height. With ScreenHeight 960 and scale 2, h is 480 and
  // the band runs from y 384 to 576.
  PaintTranslucentBox(0, static_cast<int>(h * 0.4 * m), WholeScaleScreenWidth(), static_cast<int>(h * 0.6 * m),
                      GetColorCode(0, 90, 0), 180);
  // With 16-pixel tiles, the text moves up 10 pixels per scale step, at scale 1 or 2 only.
  const int d = TileSize == 16 && m == 1 ? -10 : TileSize == 16 && m == 2 ? -20 : 0;
  // Rounds the centre down to a multiple of the scale: width 641 at scale 2 gives 320.
  const int centre = ScreenWidth / m / 2 * m;
  const unsigned white = GetColorCode(255, 255, 255);
  // Each line is centred by subtracting half its own width. With h 480 and scale 1, the lines sit
  // at y 228 and 252.
  DrawTextWithFont(centre - widthA / 2, d + static_cast<int>(h / 2.1) * m, textA, white, font, 0, 0);
  DrawTextWithFont(centre - widthB / 2, d + static_cast<int>(h / 1.9) * m, name.c_str(), white, font, 0, 0);
  DeleteFontHandle(font);
  PresentScreen();
  // The notice stays until a key is pressed; the status-line mode then becomes -10, the same value
  // F9 sets under cursor lock.
  WaitAnyKeyPress();
  if (Shell.statusLineMode) *Shell.statusLineMode = -10;
}

}  // namespace

// 0 gives 1 and 1 gives 0; -10 gives -1, and the next press gives 0.
int NextStatusLineMode(int mode) { return (mode + 1) % 2; }

int NextFrameSkipLevel(int level) { return (level + 1) % 3; }

// Levels 0, 1 and 2 give 1, 0.5 and 0.25; any other level also gives 0.25.
float FrameSkipStep(int level) { return level == 0 ? 1.0f : level == 1 ? 0.5f : 0.25f; }

WindowSizeChoice ChooseWindowSize(bool maximized, int desktopWidth, int desktopHeight, int screenWidth,
                                  int screenHeight, double scaleRate) {
  if (maximized) return {WindowSizeStep::kRestoreScaleOne, 1};
  // The 0.01 lets a rate such as 1.999 truncate to 2 instead of 1.
  const int n = static_cast<int>(scaleRate + 0.01);
  // The next scale fits only if the desktop holds the screen at (n + 1.01) times its size in both
  // directions.
  if (desktopWidth >= screenWidth * (n + 1.01) && desktopHeight >= screenHeight * (n + 1.01)) {
    return {WindowSizeStep::kNextScale, n + 1};
  }
  return {WindowSizeStep::kMaximize, 0};
}

std::string ScreenShotFileName(const DATE_RECORD& date) {
  return FormatText("ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", date.year, date.month, date.day, date.hour,
                    date.minute, date.second);
}

LRESULT MainWindowHook(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_SYSCOMMAND) {
    // The low four bits of a system-command value are masked off before comparing, as the platform
    // requires.
    if ((wParam & ~WPARAM{0xF}) == SC_MAXIMIZE) MainWindowMaximized = 1;
    if ((wParam & ~WPARAM{0xF}) == SC_RESTORE) MainWindowMaximized = 0;
  }
  return 0;
}

// Every key is checked on each call in the order below, so several actions can run in one frame;
// the screenshot is taken last, after the others have drawn.
int HandleFunctionKeys() {
  const Game_InputState& in = InputState;
  // F2 copies only when the Shell flag is exactly 1.
  if (in.f2New && Shell.selectedTextToClipboardF2 && *Shell.selectedTextToClipboardF2 == 1) {
    CopySelectedTextToClipboard();
  }
  if (in.f3New && TestPlay) {
    if (DebugLogWindowOpen == 0) {
      CreateDebugLogWindow(ProgramInstance);
    } else {
      DestroyDebugLogWindow();
    }
  }
  if (in.f4New && Option(kOptionWindowSize)) WindowSizeCycle();
  if (in.f5New && Option(kOptionFrameSkip)) {
    SystemState.frameSkipLevel = NextFrameSkipLevel(SystemState.frameSkipLevel);
    // The new level goes into SystemState, into FrameSkipSetting and, as the draw step, into
    // SystemState.drawStep.
    FrameSkipSetting = SystemState.frameSkipLevel;
    SystemState.drawStep = FrameSkipStep(SystemState.frameSkipLevel);
  }
  if (in.f8New && Option(kOptionTitleInformation) && Shell.statusLineMode) {
    *Shell.statusLineMode = NextStatusLineMode(*Shell.statusLineMode);
  }
  if (in.f7New && TestPlay) DrawPictureWatchView();
  if (in.f9New) {
    // Under cursor lock, F9 swaps the confine setting between 0 and 1. In test play it also draws
    // the variable watch view, with or without the lock.
    if (Shell.cursorLock && *Shell.cursorLock != 0) {
      if (Shell.confineMouseSetting && Shell.confineMouse) Shell.confineMouseSetting(1 - *Shell.confineMouse);
      if (Shell.statusLineMode) *Shell.statusLineMode = -10;
    }
    if (TestPlay) DrawVariableWatchView(true);
  }
  if (in.f11New) {
    // Outside test play, F11 is full screen when the option allows it. In test play, Shift+F11 is
    // full screen without the option check, and plain F11 reloads the data, as the reload notice
    // says.
    if (!TestPlay) {
      if (Option(kOptionFullScreen)) ToggleFullScreen();
    } else if (in.shiftHeld) {
      ToggleFullScreen();
    } else {
      ReloadDataFiles();
    }
  }
  if (in.f12New && Shell.resetKeyEnabled && *Shell.resetKeyEnabled != 0 && Option(kOptionReturnToTitle)) {
    ReturnToTitle();
  }
  // This is checked before this call's own press is latched, so a press acts on a later call at
  // the earliest.
  if (WindowsKeyLatch == 1 && IsMainWindowActive() && WindowMode() == 0) {
    SetWindowScaleRate(1.0, -1.0);
    if (Shell.reloadGameGraphics) Shell.reloadGameGraphics();
    SetMouseCursorShow(SystemState.mouseCursorShown);
    WindowsKeyLatch = 0;
  }
  if (in.windowsKeyNew) WindowsKeyLatch = 1;
  if (ScreenShotWanted()) TakeScreenShot();
  return -1;
}
