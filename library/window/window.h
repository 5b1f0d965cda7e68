// The library's main window: the window state record, the settings a game makes before and after start-up
// (window or full screen, title, icon, background running, cursor, message hook, dialog), the window class and
// the creation of the window, the switch between window and full screen, the cursor's visibility rules, the
// forced foreground and the queries other modules make. Style, size and placement are in window_style.h, the
// window procedure in window_procedure.h, the pump in message_pump.h.
#pragma once

#include "platform/include/win_user.h"

inline constexpr int kActivationRingSize = 512;
inline constexpr int kWindowTextUnits = 256;

using UserMessageHook = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One activation event waiting in the pump's ring.
struct ACTIVATION_EVENT {
  WPARAM wParam;
  LPARAM lParam;
  int applicationFlag;  // WM_ACTIVATEAPP rather than WM_ACTIVATE
};

// What the game set before start-up; kept by the reset at the start of the window-side start-up.
struct MAIN_WINDOW_SETTINGS {
  int windowModeFlag;           // 1 window, 0 full screen
  int styleMode;                // 0..11
  double scaleRateX;            // client size = graph size x rate; 0 or less reads as 1.0
  double scaleRateY;
  int rateSetFlag;              // the game set a rate: no DPI scaling at creation
  int resizableFlag;
  int freeResizeFlag;           // dragging the frame keeps no aspect ratio
  int clientSizeSetFlag;        // a client size set by the game
  int clientSetWidth;
  int clientSetHeight;
  int positionRequested;        // a window position requested for the next placement
  int requestedX;
  int requestedY;
  char16_t title[kWindowTextUnits];
  int titleSetFlag;
  char16_t className[kWindowTextUnits];
  int iconId;
  int keepRunningInBackground;
  UserMessageHook userHook;
  HWND dialogWindow;
  int dragFileAcceptFlag;       // never set: the window accepts no dropped files
  int layeredMode;              // 0 a normal window, 1 layered with a key colour, 2 layered with per-pixel alpha
  unsigned int layeredKeyColor; // 0x00RRGGBB: the key colour of mode 1
  HWND mainWindow;              // 0 before creation; not cleared when the window is destroyed
};

// The window state record: the settings above and what the window side keeps while the library runs.
struct MAIN_WINDOW_STATE {
  MAIN_WINDOW_SETTINGS settings;

  HINSTANCE instance;
  int quitFlag;                 // the program must end; the pump returns -1 while it is set
  int activeFlag;
  int minimisedFlag;
  int maximisedFlag;
  int closePostedFlag;          // the library itself posted WM_CLOSE
  int closeState;               // 0 normal, 1 library ending, 4 close button pressed
  int windowDestroyedFlag;
  int cursorVisibleSetting;     // the game's wish
  int cursorShownState;         // what was last applied (-1 nothing yet)
  RECT windowRect;
  RECT clientScreenRect;
  int frameLeft, frameRight, frameTop, frameBottom;
  int visibleStyleFlag;         // WS_VISIBLE joins the style after the first size fit
  int displayChangedFlag;
  int windowModeChanging;       // ChangeWindowMode is at work
  int forceResizeFlag;
  RECT recordedClientRect;      // kept for a maximised window
  RECT recordedWindowRect;
  POINT recordedMaximisedPos;
  int pseudoInactiveFlag;
  int paintingFlag;
  int paintedOnce;
  int redrawNeededFlag;
  int presentRepaintFlag;       // set by every paint; the Direct3D 9 flip then fills the borders again
  int toolBarShownFlag;         // never set (the window has no tool bar); the Direct3D 9 flip places the picture
  int inactivePictureSetFlag;   // a picture stands in for the window while inactive (nothing sets one yet)
  int inactivePictureDrawingFlag;  // that picture is being drawn right now
  int lastRedrawTime;           // millisecond tick of the last re-present while inactive
  int lastPartialRedrawTime;    // -1 before the first partial repaint
  int wheelSumVertical;
  int wheelSumHorizontal;
  char16_t lastChar;
  int lastCharTime;
  int activationInProgress;
  int creatingFlag;             // the class is being registered and the window created
  int hookHandledFlag;
  int fitDoneOnce;
  int forgetClientSizeAtStartupEnd;
  int inPumpFlag;
  int keyInputReentryFlag;
  ACTIVATION_EVENT activationRing[kActivationRingSize];
  int ringRead;
  int ringWrite;
  int ringCount;
};

extern MAIN_WINDOW_STATE MainWindow;

// Clears the record except the settings (the window-side start-up does this first).
void ResetMainWindowState();
// Forgets the settings too, as at process start (for tests).
void ResetMainWindowSettingsForTest();

// ---- Settings and actions ----
int StoreWindowModeFlag(int flag);
int ChangeWindowMode(int flag);
int SetMainWindowTitle(const char* title);   // library's narrow format
int ApplyWindowIconResource(int iconId);
int SetKeepRunningInBackground(int flag);
int SetPumpDialogWindow(HWND dialog);
int SetUserMessageHook(UserMessageHook hook);
int FlagMessageHandledByHook(int flag);
int SetMouseCursorShow(int flag);
int SetWindowAeroFlag(int flag);
void ForceForegroundWindow(HWND window, int topmost);
int ApplyDragFileAcceptFlag();
int CheckCloseButtonPressed(int resetFlag);
void UpdateFullScreenCursor();

// Window class name (title given before start-up, else "D123987X") and the window itself; called by the
// window-side start-up. 0, or -1 when the window could not be created (the class registration's failure sets
// the quit flag and shows as a failed creation).
int FillWindowClassName();
int CreateMainWindow();

// ---- Queries ----
HWND GetMainWindowHwnd();
HWND GetDrawTargetWindowHandle();
int IsMainWindowActive();
int IsWindowedMode();
int GetKeepRunningInBackground();
int GetMouseCursorShowFlag();
int GetWindowCloseRequestedFlag();
int GetMainWindowPosition(int* left, int* top);
int MeasureToolbarHeight();
// Full screen that changes the display settings (window-mode flag 0 and resolution mode not 0).
int IsResolutionChangingFullScreen();
