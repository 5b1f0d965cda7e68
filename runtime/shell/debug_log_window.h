// The debug log window: a small modeless dialog beside the game window that shows the end of the debug log
// text, with a button that saves the whole text to "DebugLog.txt" and opens it. The text lives here too: every
// writer appends a line (converted to the game's character set, ended by CR LF) while the window is open, and
// sets the refresh flag; the map frame refreshes the window.
#pragma once

#include "platform/include/win_user.h"

#include <cstddef>
#include <string>

// All text sent to the debug log since the window was last created, in the game's character set.
extern std::string DebugLogText;
// 1 while the dialog exists; writers append only then (the error output appends always).
extern int DebugLogWindowOpen;
// Set by writers after appending; cleared by every refresh.
extern int DebugLogRefreshPending;
// The game window, recorded at start-up and again by each creation of the dialog.
extern HWND MainWindowHandle;
// The monitor nearest to the mouse cursor at start-up; all zero when none was recorded.
extern RECT StartupMonitorRect;
// The program's instance, as start-up was given it.
extern HINSTANCE ProgramInstance;

inline constexpr int kDebugLogDialogTemplate = 103;
inline constexpr int kDebugLogViewId = 1001;
inline constexpr int kDebugLogHintId = 1003;
inline constexpr int kDebugLogSaveButtonId = 1005;
inline constexpr const char* kDebugLogFileName = "DebugLog.txt";
// The window shows only the end of the text; saving writes all of it.
inline constexpr size_t kDebugLogShownBytes = 2000;

// The monitor list that EnumMonitorCallback fills (owned by the caller).
struct MonitorList {
  RECT* rects;
  int count;
  int capacity;
};

void CreateDebugLogWindow(HINSTANCE instance);
void DestroyDebugLogWindow();
void RefreshDebugLogWindow();
void SaveDebugLog();
INT_PTR DebugLogDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL EnumMonitorCallback(HMONITOR monitor, HDC dc, RECT* rect, LPARAM list);

// Start-up's record of the monitor nearest to the mouse cursor into StartupMonitorRect (the first listed
// monitor rectangle equal to that monitor's; none equal leaves it zero).
void RecordStartupMonitorRect();

// The end of the text the window shows: at most `limit` bytes, starting at a whole character of the code page
// (the double-byte code pages 932, 936, 949 and 950, else UTF-8), up to its first NUL byte.
std::string DebugLogTail(const std::string& text, size_t limit, unsigned codePage);
// The dialog's left edge: right of the game window, at most 200 pixels inside the monitor's right edge.
int DebugLogWindowLeft(const RECT& gameWindow, const RECT& monitor);
