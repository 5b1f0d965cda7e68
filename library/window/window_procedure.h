// The window procedure of the library's window class: activation and deactivation, size and position of the
// client area, repainting from the last frame, closing and destruction, characters, mouse, wheel and touch
// input for the input modules, device changes and a few private notifications. The game's message hook sees
// every message first. The size, key and character filters are exposed as pure functions beside it.
#pragma once

#include "platform/include/win_user.h"

// The private notifications.
inline constexpr UINT WM_F10_HELD_NOTIFY = WM_USER + 0x6F;

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int ProcessActivation(WPARAM activation, LPARAM lParam, int applicationFlag, int pseudoEventFlag);
int QueueActivation(WPARAM activation, LPARAM lParam, int applicationFlag, int pseudoEventFlag);
int ProcessWindowMove(LPARAM lParam);
int ProcessWindowPaint(HDC dc, const RECT* rect, int forceFlag);
int FitWindowToClientSize();
// Hands the procedure a size change of the given client size now (WM_SIZE, sent, not posted), so that what
// follows a size change (the window fitted to its client size, the recorded rectangles) runs before the caller
// goes on. 0, or -1 without a main window.
int ForceClientSizeChange(int width, int height);
// Wheel sums (read and cleared by the input module).
int ReadMouseWheelSum(int horizontal, int clear);

// ---- Pure filters ----

// The character a cursor or editing key puts into the input ring (WM_KEYDOWN), 0 for other keys.
int KeyDownInputChar(WPARAM virtualKey);
// The character WM_CHAR puts into the ring (LF becomes CR), or -1 when the character is dropped.
int CharMessageInputChar(unsigned int ch);

// Frame dragging (WM_SIZING).
struct SIZING_INPUT {
  WPARAM edge;
  RECT proposed;           // proposed window rectangle
  int frameWidth;          // window width minus client width
  int frameHeight;
  int displayWidth;
  int displayHeight;
  int graphWidth;
  int graphHeight;
  int freeOrClientSet;     // free-resizing window, or one with a client size set by the game
  double scaleRate;        // current scale rate (the limit of the free case)
};
struct SIZING_RESULT {
  RECT rect;
  int rateChanged;         // the aspect case sets both scale rates to rate
  double rate;
};
SIZING_RESULT ComputeSizingRect(const SIZING_INPUT& in);
