// Stand-ins for the input modules (keyboard, mouse, touch, pads, key input and IME) and the on-screen log, as
// far as start-up, end, the pump and the window procedure call them. The input issue replaces this file; the
// input character ring and the touch frame are kept here meanwhile, so that the window procedure's filters can
// be seen working.
#pragma once

#include <cstdint>

// Keyboard, mouse, pads.
int InputSystemInitialize();
int InputSystemTerminate();
int RefreshKeyboardState();
int ProcessJoypadVibration();
int UpdateJoypadVibration();
int SetupJoypads();
int ReacquireInputDevicesWin();
int SetF10HeldFlag();
int ClearF10HeldFlag();
// The mouse position in the client area (graph co-ordinates); 0.
int GetMouseClientPos(int* x, int* y);

// Touch: one frame of at most 16 points.
inline constexpr int kTouchFramePointMax = 16;
struct TOUCH_POINT {
  int id;
  int x;
  int y;
};
struct TOUCH_FRAME {
  uint64_t timeMicroseconds;
  int pointCount;
  TOUCH_POINT points[kTouchFramePointMax];
};
int AddTouchFrame(const TOUCH_FRAME* frame);
// The last frame added (for tests).
const TOUCH_FRAME* LastTouchFrame();

// Key input: the input character ring (1,024 characters) and the key-input step of the pump.
inline constexpr int kInputCharRingSize = 1024;
int StartKeyInputModule();
int EndKeyInputModule();
int DeleteAllKeyInputHandles();
int ProcessKeyInput();
// Appends a character; -1 when the ring is full.
int PushInputChar(char16_t ch);
int InputCharRingIsFull();
// Takes the oldest character; 0 when none.
char16_t PopInputChar();
int FlushInputChars();

// IME.
int RefreshIMEState();
int IsIMEUsed();
int IsIMEOpen();
int IsIMECompositionOpen();
intptr_t HandleIMEMessage(void* window, unsigned int message, uintptr_t wParam, intptr_t lParam);

// On-screen log.
int InitializeOnScreenLog();
int TerminateOnScreenLog();
