// The main window: its state record, the game's settings, the class and the creation of the window, the switch
// of window mode, the cursor rules and the forced foreground.
#include "library/window/window.h"

#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/window/layered_window.h"
#include "library/window/upper_calls.h"
#include "library/window/window_procedure.h"
#include "library/window/window_style.h"

#include <cstring>

#define USER32(name) WINAPI_FN(user32, name)
#define GDI32(name) WINAPI_FN(gdi32, name)

// Zero-initialised; ResetMainWindowState sets the non-zero starting values.
MAIN_WINDOW_STATE MainWindow{};

namespace {

// Copies at most kWindowTextUnits-1 units and always terminates; a null source gives an empty
// string.
void CopyText(char16_t* dst, const char16_t* src) {
  int i = 0;
  for (; src && src[i] && i < kWindowTextUnits - 1; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// Shows (1) or hides (0) the cursor by driving the system's display count to 0 or above, or below 0.
void DriveCursorCount(int show) {
  // ShowCursor returns the new display count, so each loop repeats until the count is 0 or above
  // (shown) or below 0 (hidden). Without the function, nothing changes.
  auto showCursor = USER32(ShowCursor);
  if (!showCursor) return;
  if (show) {
    while (showCursor(1) < 0) {
    }
  } else {
    while (showCursor(0) >= 0) {
    }
  }
}

}  // namespace

void ResetMainWindowState() {
  // Keeps the settings the game made, including the window handle, and clears only the run-time
  // state.
  MAIN_WINDOW_SETTINGS kept = MainWindow.settings;
  MainWindow = MAIN_WINDOW_STATE{};
  MainWindow.settings = kept;
  // -1 matches neither 0 nor 1, so the next SetMouseCursorShow always acts.
  MainWindow.cursorShownState = -1;
  MainWindow.lastPartialRedrawTime = -1;
}

void ResetMainWindowSettingsForTest() {
  // Also clears every setting, unlike ResetMainWindowState.
  MainWindow = MAIN_WINDOW_STATE{};
  MainWindow.cursorShownState = -1;
  MainWindow.lastPartialRedrawTime = -1;
}

int IsResolutionChangingFullScreen() {
  return MainWindow.settings.windowModeFlag == 0 && GraphicsCalls.QueryFullScreenResolutionMode() != 0;
}

// ---- Settings ----

int StoreWindowModeFlag(int flag) {
  MainWindow.settings.windowModeFlag = flag;
  LogWriteTextUTF16LE(flag ? u"ウインドウモードフラグが立てられました\n" : u"ウインドウモードフラグが倒されました\n");
  return 0;
}

int ChangeWindowMode(int flag) {
  LogWriteTextUTF16LE(u"ChangeWindowMode実行 \n");
  // The flag and the style markers are stored even without a window, so CreateMainWindow later
  // uses the new mode.
  if (flag == MainWindow.settings.windowModeFlag) return 0;
  MainWindow.visibleStyleFlag = 1;
  MainWindow.displayChangedFlag = 0;
  StoreWindowModeFlag(flag);
  if (!MainWindow.settings.mainWindow) return 0;
  // Raised only around the restyle and the screen-mode change. The graphics call gets the new
  // window-mode flag with -1 for the other values.
  MainWindow.windowModeChanging = 1;
  ApplyWindowStyle(1);
  int result = GraphicsCalls.ChangeScreenModeBase(-1, -1, -1, flag, -1, 0);
  MainWindow.windowModeChanging = 0;
  return result;
}

int SetMainWindowTitle(const char* title) {
  char16_t wide[kWindowTextUnits];
  if (!title) title = "";
  // The conversion writes at most the buffer; a longer title is cut at a whole character.
  if (TranscodeString(title, -1, GetNarrowTextEncoding(), wide, sizeof(wide), TEXT_ENCODING_UTF16LE) <= 0) wide[0] = 0;
  CopyText(MainWindow.settings.title, wide);
  MainWindow.settings.titleSetFlag = 1;
  if (MainWindow.settings.mainWindow) {
    WinAPI_EnsureLoaded();
    WinAPI_SetWindowTextW(MainWindow.settings.mainWindow, MainWindow.settings.title);
  }
  return 0;
}

int ApplyWindowIconResource(int iconId) {
  MainWindow.settings.iconId = iconId;
  if (MainWindow.settings.mainWindow) {
    WinAPI_EnsureLoaded();
    // Icon 0 selects the system's default application icon; the class icon is replaced.
    HICON icon = WinAPI_LoadIconW(MainWindow.instance, iconId ? MAKEINTRESOURCEW(iconId) : IDI_APPLICATION);
    WinAPI_SetClassLongW(MainWindow.settings.mainWindow, GCL_HICON, static_cast<LONG>(reinterpret_cast<uintptr_t>(icon)));
  }
  return 0;
}

int SetKeepRunningInBackground(int flag) {
  MainWindow.settings.keepRunningInBackground = flag;
  return 0;
}

int SetPumpDialogWindow(HWND dialog) {
  MainWindow.settings.dialogWindow = dialog;
  return 0;
}

int SetUserMessageHook(UserMessageHook hook) {
  MainWindow.settings.userHook = hook;
  return 0;
}

int FlagMessageHandledByHook(int flag) {
  MainWindow.hookHandledFlag = flag;
  return 0;
}

int SetMouseCursorShow(int flag) {
  // -1 re-applies the stored setting without changing it and without the no-change skip.
  if (flag != -1) MainWindow.cursorVisibleSetting = flag;
  int show = MainWindow.cursorVisibleSetting == 1 ? 1 : 0;
  if (flag != -1 && show == MainWindow.cursorShownState) return 0;
  WinAPI_EnsureLoaded();
  // A hide takes effect only in resolution-changing full screen or with the mouse over the client
  // area; otherwise the cursor is forced visible.
  if (!show && (IsResolutionChangingFullScreen() || IsMouseInClientArea())) DriveCursorCount(0);
  else DriveCursorCount(1);
  if (MainWindow.settings.mainWindow) {
    // A posted WM_SETCURSOR makes the window procedure set the cursor again.
    WinAPI_PostMessageW(MainWindow.settings.mainWindow, WM_SETCURSOR,
                        reinterpret_cast<WPARAM>(MainWindow.settings.mainWindow), 0);
  }
  MainWindow.cursorShownState = show;
  return 0;
}

int SetWindowAeroFlag(int flag) {
  // Assumes composition starts on, so a first request for 1 does nothing. DwmEnableComposition is
  // called only when dwmapi provides it.
  static int compositionOn = 1;
  if (flag == compositionOn) return 0;
  WinAPI_EnsureLoaded();
  if (auto enable = reinterpret_cast<HRESULT (*)(UINT)>(WinAPI.dwmapi.DwmEnableComposition)) enable(flag ? 1 : 0);
  compositionOn = flag;
  return 0;
}

void ForceForegroundWindow(HWND window, int topmost) {
  WinAPI_EnsureLoaded();
  HWND foreground = USER32(GetForegroundWindow)();
  DWORD ownThread = USER32(GetWindowThreadProcessId)(window, nullptr);
  DWORD foregroundThread = foreground ? USER32(GetWindowThreadProcessId)(foreground, nullptr) : 0;
  // Joins this thread's input to the foreground thread's and zeroes the foreground lock timeout
  // around SetForegroundWindow, then restores both.
  USER32(AttachThreadInput)(ownThread, foregroundThread, 1);
  DWORD timeout = 0;
  WinAPI_SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
  WinAPI_SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
  USER32(SetForegroundWindow)(window);
  WinAPI_SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(timeout)), 0);
  USER32(AttachThreadInput)(ownThread, foregroundThread, 0);
  if (topmost) {
    // Topmost is applied to the main window, whatever window was passed.
    USER32(SetWindowPos)(MainWindow.settings.mainWindow, HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW);
  }
}

int ApplyDragFileAcceptFlag() {
  WinAPI_EnsureLoaded();
  if (auto accept = WINAPI_FN(shell32, DragAcceptFiles)) {
    // Uses shell32's DragAcceptFiles only when it was resolved.
    accept(MainWindow.settings.mainWindow, MainWindow.settings.dragFileAcceptFlag);
  }
  return 0;
}

int CheckCloseButtonPressed(int) { return MainWindow.closeState == 4 ? 1 : 0; }

void UpdateFullScreenCursor() {
  if (!IsResolutionChangingFullScreen()) return;
  int x = 0, y = 0;
  InputCalls.GetMouseClientPos(&x, &y);
  // With hardware rendering, the cursor rule is re-applied only when the mouse is below y 60; with
  // the software renderer it is re-applied every call.
  if (!GraphicsSettings.hardwareRenderingForbidden) {
    if (y > 60) SetMouseCursorShow(MainWindow.cursorVisibleSetting);
  } else {
    SetMouseCursorShow(MainWindow.cursorVisibleSetting);
  }
}

// ---- Class and creation ----

int FillWindowClassName() {
  MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  // Set only when empty, so the first name (the title if one was set) is kept for later creations.
  if (s.className[0] == 0) CopyText(s.className, s.titleSetFlag && s.title[0] ? s.title : u"D123987X");
  return 0;
}

int CreateMainWindow() {
  MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  WinAPI_EnsureLoaded();
  MainWindow.creatingFlag = 1;
  FillWindowClassName();

  WNDCLASSEXW wc{};
  wc.cbSize = 48;  // the record's size as Windows knows it
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = MainWindow.instance;
  wc.hIcon = WinAPI_LoadIconW(MainWindow.instance, s.iconId ? MAKEINTRESOURCEW(s.iconId) : IDI_APPLICATION);
  wc.hCursor = WinAPI_LoadCursorW(nullptr, IDC_ARROW);
  // NULL_BRUSH makes the class paint no background on erase.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GDI32(GetStockObject) ? GDI32(GetStockObject)(NULL_BRUSH) : nullptr);
  wc.lpszClassName = s.className;
  LogWriteTextUTF16LE(u"ウインドウクラスを登録します... ");
  if (WinAPI_RegisterClassExW(&wc) == 0) {
    // Not reported by itself: the creation that follows fails and reports it.
    MainWindow.quitFlag = 1;
    FlagProgramEnding();
  } else {
    LogWriteTextUTF16LE(u"登録に成功しました\n");
  }

  // A fixed title is used when none was set.
  if (!s.titleSetFlag || s.title[0] == 0) CopyText(s.title, u"ZoDor");

  HWND window = nullptr;
  if (s.windowModeFlag) {
    LogWriteTextUTF16LE(u"ウインドウモード起動用のウインドウを作成します\n");
    // Window mode starts with the cursor shown and the computed style; full screen hides it and
    // uses a topmost WS_POPUP.
    MainWindow.cursorVisibleSetting = 1;
    WINDOW_CREATION_GEOMETRY g = ComputeCreationGeometry();
    window = WinAPI_CreateWindowExW(g.exStyle | LayeredExStyle(), s.className, s.title, g.style, g.rect.left,
                                    g.rect.top, g.rect.right - g.rect.left, g.rect.bottom - g.rect.top, nullptr,
                                    nullptr, MainWindow.instance, nullptr);
  } else {
    LogWriteTextUTF16LE(u"フルスクリーンモード用のウインドウを作成します\n");
    MainWindow.cursorVisibleSetting = 0;
    WINDOW_CREATION_GEOMETRY g = ComputeCreationGeometry();
    window = WinAPI_CreateWindowExW(WS_EX_TOPMOST | LayeredExStyle(), s.className, s.title, WS_POPUP, g.rect.left,
                                    g.rect.top, g.rect.right - g.rect.left, g.rect.bottom - g.rect.top, nullptr,
                                    nullptr, MainWindow.instance, nullptr);
  }
  // On failure the handle stays unset and -1 is returned.
  if (!window) {
    MainWindow.creatingFlag = 0;
    return -1;
  }
  // The handle is stored only after CreateWindowExW returns, so messages sent during creation find
  // mainWindow unset while creatingFlag is 1.
  s.mainWindow = window;
  MainWindow.creatingFlag = 0;
  return 0;
}

// ---- Queries ----

HWND GetMainWindowHwnd() { return MainWindow.settings.mainWindow; }
HWND GetDrawTargetWindowHandle() { return MainWindow.settings.mainWindow; }
int IsMainWindowActive() { return MainWindow.activeFlag; }
int IsWindowedMode() { return MainWindow.settings.windowModeFlag; }
int GetKeepRunningInBackground() { return MainWindow.settings.keepRunningInBackground; }
int GetMouseCursorShowFlag() { return MainWindow.cursorVisibleSetting; }
int GetWindowCloseRequestedFlag() { return MainWindow.closePostedFlag; }

int GetMainWindowPosition(int* left, int* top) {
  RECT r{};
  WinAPI_EnsureLoaded();
  // Without a window the rectangle stays zero; null out-pointers are skipped.
  if (MainWindow.settings.mainWindow) USER32(GetWindowRect)(MainWindow.settings.mainWindow, &r);
  if (left) *left = r.left;
  if (top) *top = r.top;
  return 0;
}

// Reports no toolbar height.
int MeasureToolbarHeight() { return 0; }
