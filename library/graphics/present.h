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
