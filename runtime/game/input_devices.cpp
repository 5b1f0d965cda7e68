/*
 * Fills the input reader with the library's own window, keyboard, pad and mouse functions;
 * PollInput starts with that reader, and a test may replace it.
 */
#include "runtime/game/input_devices.h"

#include "library/input/input_state.h"
#include "library/window/window.h"

InputDeviceReader LibraryInputDevices() {
  return {IsMainWindowActive,          GetAllKeyState,         GetJoypadButtonBits,
          CopyJoypadDirectInputRecord, CopyJoypadXInputRecord, SetPadDeadZoneRatio,
          GetMouseClientPos,           GetMouseButtonBits,     GetMouseWheelDelta,
          SetMouseCursorShow};
}

InputDeviceReader InputDevices = LibraryInputDevices();
