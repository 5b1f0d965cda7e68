// The frame present and the front-screen refresh timer.
#pragma once

#include "platform/include/windows_types.h"

int PresentScreen();
int Graphics_PresentFrameBase();
int RefreshWindowFromBackBuffer();
void FrontScreenRefreshTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
int SetFlipWaitsForVBlank(int flag);
int GetFlipWaitsForVBlank();

inline constexpr UINT_PTR FRONT_SCREEN_TIMER_ID = 0x7FFF;
inline constexpr UINT FRONT_SCREEN_TIMER_PERIOD = 32;  // milliseconds
