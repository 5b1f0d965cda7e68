// The library's input module: what the program knows about the keyboard, the mouse and touch points, read
// through DirectInput 8 when it may be used and its devices exist, otherwise through Windows' own key state and
// the main window's messages. Game pads share this module's state, start and end (game_pad.h). Key codes are
// the DirectInput keyboard codes (1 escape, 28 Enter, 156 keypad Enter, 200/203/205/208 the arrows, ...).
#pragma once

#include "library/input/game_pad.h"
#include "library/window/touch_frame.h"
#include "platform/include/win_input.h"

#include <cstdint>

inline constexpr int kKeyCodeCount = 256;

using XInputGetStateFunction = DWORD (*)(DWORD userIndex, XINPUT_STATE* state);
using XInputSetStateFunction = DWORD (*)(DWORD userIndex, XINPUT_VIBRATION* vibration);

struct INPUT_SYSTEM {
  int initialised;                       // preserved
  uint8_t keyStates[kKeyCodeCount];      // bit 7 set = held
  uint32_t lastKeyboardRefresh;          // millisecond tick
  uint8_t windowsMouseButtons[5];        // left, right, middle, X1, X2
  int windowsMouseButtonsValid;
  int directInputWheelSum;
  int f10Held;
  TOUCH_FRAME touchFrame;
  int refreshGuard;
  IDirectInput8W* directInput;           // null, the object, or the marker kNoDirectInputMarker
  IDirectInputDevice8W* mouseDevice;
  IDirectInputDevice8W* keyboardDevice;
  HANDLE keyboardEvent;
  int directInputRequested;              // preserved
  int directInputUnusable;               // preserved
  int directInput8InUse;
  int initialisationRunning;
  // Pads.
  JOYPAD_RECORD pads[kJoypadMax];
  int padCount;
  int xinputPadCount;
  HMODULE xinputLibrary;
  XInputGetStateFunction xinputGetState;
  XInputSetStateFunction xinputSetState;
  int defaultDeadZoneSet;                // preserved, with the two below
  int defaultDeadZone;
  double defaultDeadZoneRatio;
};

extern INPUT_SYSTEM InputSystem;

// The DirectInput pointer after an initialisation that runs without DirectInput.
IDirectInput8W* NoDirectInputMarker();
// A DirectInput object exists (the marker counts as none).
bool DirectInputObjectExists();

// The conversion table of the Windows path: (virtual key, key code) pairs, ended by a pair of 0xFFFF.
struct VK_TO_KEYCODE_PAIR {
  uint16_t virtualKey;
  uint16_t keyCode;
};
extern const VK_TO_KEYCODE_PAIR VK_TO_KEYCODE_TABLE[111];

// ---- Operations ----
int InputSystemInitialize();
int InputSystemTerminate();
int SetDirectInputEnabled(int use);
// 1 when held, 0 when not (also for a code outside 0..255).
int CheckKeyDown(int keyCode);
// Kinds: bit 0 keyboard, bit 1 pads, bit 2 mouse. A held key code, -1 for a pad or mouse button, or 0.
int CheckAnyInput(int kinds);
// 256 bytes of 1 or 0.
int GetAllKeyState(uint8_t* keys);
// The guarded refresh: 1 when the table was refreshed.
int RefreshKeyboardState(int pumpFirst);
int GetMouseButtonBits();
int GetMouseClientPos(int* x, int* y);
int GetMouseWheelDelta(int clear);
int SetMouseClientPos(int x, int y);
int AddTouchFrame(const TOUCH_FRAME* frame);
int GetTouchPointCount();
// 0; -1 when index is outside the current frame's points (nothing is written then).
int GetTouchPoint(int index, int* x, int* y, int* id, int* device, int* reserved);
// The current touch frame (for tests).
const TOUCH_FRAME* LastTouchFrame();
int SetF10HeldFlag();
int ClearF10HeldFlag();
int ReacquireInputDevicesWin();

// The common prologue of the queries: waits while the window is inactive, then initialises the module on
// demand. False (with the result the query returns in *result) when the module had to be initialised.
bool InputQueryPrologue(int* result);
// 0 when the window has been asked to close, else InputSystemInitialize's result.
int EnsureInputSystem();

// ---- The Windows half ----
int InitializeDirectInputWin();
int TerminateDirectInputWin();
int UpdateKeyboardStateWin(int pumpFirst);
int ReadMouseButtonsWin();
int ReadMouseWheelWin(int clear);
// The wheel arithmetic: whole notches of sum; with clear the sum keeps its remainder (with the sum's sign).
int TakeWheelNotches(int* sum, int clear);
