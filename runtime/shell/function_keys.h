// The keys that work in every scene of a running game: window size (F4), frame-skip level (F5), title-bar
// information (F8), cursor lock (F9), full screen (F11), return to the title (F12), screenshots, clipboard copy
// (F2) and, in test play, the debug log window (F3), the watch views (F7, F9) and the reload of the data files
// that the editor has just saved (F11).
#pragma once

#include "library/core/system_base.h"
#include "platform/include/win_user.h"

#include <string>

// 1 after a maximise command reached the game window, 0 after a restore command.
extern int MainWindowMaximized;
// 1 once F12 returned to the title (event code reads and clears it).
extern int F12ReturnFlag;

// Handles every key once; called once per frame and from the error wait. Always -1.
int HandleFunctionKeys();
// Watches the game window's system commands (installed as the library's user-message hook). Always 0.
LRESULT MainWindowHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// F8: the status-line mode after one press; the remainder takes the sign of the dividend (-10 gives -1).
int NextStatusLineMode(int mode);
// F5: the next frame-skip level (0, 1, 2) and the frames drawn per update of a level.
int NextFrameSkipLevel(int level);
float FrameSkipStep(int level);

// F4 in window mode: what the next window size is.
enum class WindowSizeStep {
  kRestoreScaleOne,  // the window was maximised: back to scale 1
  kNextScale,        // the next whole scale still fits the desktop with 1 % to spare
  kMaximize,         // a maximised frameless window
};
struct WindowSizeChoice {
  WindowSizeStep step;
  int scale;  // the scale for kRestoreScaleOne (1) and kNextScale
};
WindowSizeChoice ChooseWindowSize(bool maximized, int desktopWidth, int desktopHeight, int screenWidth,
                                  int screenHeight, double scaleRate);

// "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png" of a local time.
std::string ScreenShotFileName(const DATE_RECORD& date);
