#include "runtime/shell/debug_log_window.h"

#include "library/core/char_code.h"
#include "library/window/window.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/character_set.h"
#include "runtime/services/error_output.h"
#include "runtime/services/file_helpers.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/marker_conversions.h"

#include <algorithm>

std::string DebugLogText;
int DebugLogWindowOpen = 0;
int DebugLogRefreshPending = 0;
HWND MainWindowHandle = nullptr;
RECT StartupMonitorRect{};
HINSTANCE ProgramInstance = nullptr;

namespace {

// The dialog; it keeps its last value after destruction, so that later calls on it do nothing.
HWND DebugLogDialog = nullptr;

constexpr int kMonitorEdgeRoom = 200;
constexpr int kStartupMonitorCapacity = 32;

bool IsDoubleByteCodePage(unsigned codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// The rectangle of a monitor; false (the rectangle untouched) when there is none.
bool ReadMonitorRect(HMONITOR monitor, RECT* rect) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !win::GetMonitorInfoA(monitor, &info)) return false;
  *rect = info.rcMonitor;
  return true;
}

}  // namespace

std::string DebugLogTail(const std::string& text, size_t limit, unsigned codePage) {
  std::string whole = text.substr(0, text.find('\0'));
  if (whole.size() <= limit) return whole;
  size_t start = whole.size() - limit;
  if (IsDoubleByteCodePage(codePage)) {
    // A trail byte can look like a lead byte, so characters are counted from a place known to start one: a line
    // feed is a character of its own in these code pages (their trail bytes start at 0x40).
    const size_t newline = whole.rfind('\n', start);
    size_t at = newline == std::string::npos ? 0 : newline + 1;
    const int format = static_cast<int>(codePage);  // the text formats are numbered as the code pages
    while (at < start) at += IsLeadByteInFormat(format, static_cast<unsigned char>(whole[at])) ? 2 : 1;
    start = at;
  } else {
    while (start < whole.size() && (static_cast<unsigned char>(whole[start]) & 0xC0) == 0x80) ++start;
  }
  return whole.substr(std::min(start, whole.size()));
}

int DebugLogWindowLeft(const RECT& gameWindow, const RECT& monitor) {
  return std::min(gameWindow.right + 2, monitor.right - kMonitorEdgeRoom);
}

BOOL EnumMonitorCallback(HMONITOR, HDC, RECT* rect, LPARAM list) {
  auto* monitors = reinterpret_cast<MonitorList*>(list);
  if (monitors && rect && monitors->count < monitors->capacity) monitors->rects[monitors->count++] = *rect;
  return 1;
}

void RecordStartupMonitorRect() {
  POINT cursor{};
  win::GetCursorPos(&cursor);
  HMONITOR monitor = win::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
  RECT rects[kStartupMonitorCapacity] = {};
  MonitorList list{rects, 0, kStartupMonitorCapacity};
  win::EnumDisplayMonitors(nullptr, nullptr, EnumMonitorCallback, reinterpret_cast<LPARAM>(&list));
  RECT m{};
  if (!ReadMonitorRect(monitor, &m)) return;
  for (int i = 0; i < list.count; ++i) {
    const RECT& r = rects[i];
    if (r.left == m.left && r.top == m.top && r.right == m.right && r.bottom == m.bottom) {
      StartupMonitorRect = r;
      return;
    }
  }
}

void CreateDebugLogWindow(HINSTANCE instance) {
  MainWindowHandle = GetMainWindowHwnd();
  DebugLogDialog = win::CreateDialogParamA(instance, MAKEINTRESOURCEA(kDebugLogDialogTemplate), MainWindowHandle,
                                           DebugLogDialogProc, 0);
  SetPumpDialogWindow(DebugLogDialog);
  RECT game{};
  win::GetWindowRect(MainWindowHandle, &game);
  RECT monitor = StartupMonitorRect;
  // Without a recorded monitor (a display chosen in "Game.ini") the dialog goes beside the game window on the
  // display that window is on, instead of 200 pixels left of the desktop's origin.
  if (monitor.left == 0 && monitor.top == 0 && monitor.right == 0 && monitor.bottom == 0) {
    ReadMonitorRect(win::MonitorFromWindow(MainWindowHandle, MONITOR_DEFAULTTONEAREST), &monitor);
  }
  win::SetWindowPos(DebugLogDialog, nullptr, DebugLogWindowLeft(game, monitor), game.top, 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER);
  win::ShowWindow(DebugLogDialog, SW_SHOW);
  win::SetFocus(MainWindowHandle);
  DebugLogText.clear();
  DebugLogRefreshPending = 1;
  DebugLogWindowOpen = 1;
}

void DestroyDebugLogWindow() {
  DebugLogWindowOpen = 0;
  win::DestroyWindow(DebugLogDialog);
  SetPumpDialogWindow(nullptr);
}

void RefreshDebugLogWindow() {
  if (DebugLogDialog && DebugLogWindowOpen == 1) {
    HWND view = win::GetDlgItem(DebugLogDialog, kDebugLogViewId);
    const int horizontal = win::GetScrollPos(view, SB_HORZ);
    win::SendMessageA(view, WM_SETREDRAW, 0, 0);
    const char* locale = GameLocaleName();
    std::string tail = RestoreBackslashes(DebugLogTail(DebugLogText, kDebugLogShownBytes, LocaleCodePage(locale)));
    // The edit control speaks the platform's narrow code page (UTF-8); the text is in the game's.
    const std::string shown = CodePageToUtf8(tail, locale);
    win::SendMessageA(view, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    win::SendMessageA(view, EM_LINESCROLL, static_cast<WPARAM>(horizontal / 6), 65535);
    win::SendMessageA(view, WM_SETREDRAW, 1, 0);
  }
  DebugLogRefreshPending = 0;
}

void SaveDebugLog() {
  // Every CR LF becomes LF, again until none is left: so a run of CRs before a LF goes whole.
  std::string text;
  text.reserve(DebugLogText.size());
  for (size_t i = 0; i < DebugLogText.size();) {
    size_t run = i;
    while (run < DebugLogText.size() && DebugLogText[run] == '\r') ++run;
    if (run == i) {
      text += DebugLogText[i++];
      continue;
    }
    if (run == DebugLogText.size() || DebugLogText[run] != '\n') text.append(DebugLogText, i, run - i);
    i = run;
  }
  text = RestoreBackslashes(text);
  WriteTextFile(text, kDebugLogFileName);
  win::ShellExecuteA(MainWindowHandle, nullptr, kDebugLogFileName, "", nullptr, SW_SHOWNORMAL);
  ShowErrorMessage(LocalizeText("デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
}

INT_PTR DebugLogDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_CLOSE) {
    DestroyDebugLogWindow();  // the one dialog there is
  } else if (message == WM_COMMAND && LOWORD(wParam) == kDebugLogSaveButtonId) {
    // The game keeps running while the dialog has the focus, so that the saved notice is drawn and confirmed.
    SetKeepRunningInBackground(1);
    SaveDebugLog();
    SetKeepRunningInBackground(KeepRunningSetting);
    win::SetFocus(dialog);
    win::SetFocus(MainWindowHandle);
  }
  return 0;
}
