// The frame present and the front-screen refresh timer.
#pragma once

#include "platform/include/windows_types.h"

int PresentScreen();
int Graphics_PresentFrameBase();
int RefreshWindowFromBackBuffer();
void FrontScreenRefreshTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// Refused (-1) once the library has started.
int SetFlipWaitsForVBlank(int flag);
int GetFlipWaitsForVBlank();

inline constexpr UINT_PTR FRONT_SCREEN_TIMER_ID = 0x7FFF;
inline constexpr UINT FRONT_SCREEN_TIMER_PERIOD = 32;  // milliseconds

// Presents left that paint the whole display black first in full screen; a display-settings change sets it to
// DISPLAY_CLEAR_PRESENTS.
extern int DisplayClearCountdown;
inline constexpr int DISPLAY_CLEAR_PRESENTS = 10;

// A pixel buffer of the caller's shown by the software present in place of the main screen image: the screen's
// size, rows top-down with the screen width as the row length, in one of five layouts (0: 16 bits 5-6-5; 1: 16
// bits 5-5-5-1, red at the top; 2: 16 bits 1-5-5-5; 3: 32 bits, red in the low byte; 4: 32 bits, blue in the low
// byte). The buffer must live until it is taken back with a null pointer.
struct USER_SCREEN_IMAGE {
  const void* pixels;  // null: the main screen image is shown
  int layout;
};
inline constexpr int USER_SCREEN_IMAGE_LAYOUTS = 5;
// 0, or -1 for a layout outside 0..4 (the setting is then unchanged).
int SetUserScreenImage(const void* pixels, int layout);
const USER_SCREEN_IMAGE& GetUserScreenImage();
