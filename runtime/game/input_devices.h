// What PollInput reads of the library's input and window: the library by default; tests script it.
#pragma once

#include "library/input/game_pad.h"

#include <cstdint>

struct InputDeviceReader {
  int (*isWindowActive)();
  int (*getAllKeyState)(uint8_t* keys);  // 256 bytes of 1 or 0
  int (*getJoypadButtonBits)(int pad);
  int (*copyJoypadDirectInputRecord)(int pad, JOYPAD_DI_STATE* state);
  int (*copyJoypadXInputRecord)(int pad, JOYPAD_XINPUT_STATE* state);  // -1: no XInput pad
  int (*setPadDeadZoneRatio)(int pad, double ratio);
  int (*getMouseClientPos)(int* x, int* y);
  int (*getMouseButtonBits)();  // left 1, right 2, middle 4
  int (*getMouseWheelDelta)(int clear);
  int (*setMouseCursorShow)(int show);
};

// The library's functions.
InputDeviceReader LibraryInputDevices();
extern InputDeviceReader InputDevices;
