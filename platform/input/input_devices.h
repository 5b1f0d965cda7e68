// Internal state of the input side, shared by the files of platform/input: SDL's joystick and game-controller
// start, the key, button and mouse-motion state followed from SDL's events, the notification events of devices,
// and the joysticks opened so far.
#pragma once

#include "platform/include/win_input.h"

#include <SDL.h>

namespace input {

// Starts the joystick side and the event watch once; false when SDL cannot.
bool Start();

// ---- State followed from events ----
// Copies the held state of every SDL scancode (SDL_NUM_SCANCODES entries).
void HeldScancodes(bool* held);
// The held keys as 256 bytes indexed by DirectInput key code (0x80 held).
void KeyCodeState(BYTE* keys);
// Held mouse buttons: bit 0 left, 1 right, 2 middle, 3 X1, 4 X2, 5 to 7 buttons 6 to 8.
uint32_t HeldMouseButtons();
// Movement and wheel (120 per notch) since the last call, then cleared.
void TakeMouseMovement(LONG* x, LONG* y, LONG* wheel);
// Notification events set on key events (keyboard) and on events of one joystick instance; null clears.
void SetKeyboardEvent(HANDLE event);
void SetJoystickEvent(SDL_JoystickID instance, HANDLE event);

// ---- Joysticks ----
// Reads the devices (SDL_JoystickUpdate); call before reading states.
void UpdateDevices();
int DeviceCount();
// The joystick at a device index, opened once and kept; null when it cannot be opened.
SDL_Joystick* JoystickAt(int deviceIndex);
// The opened joystick of an instance, null when it is gone.
SDL_Joystick* JoystickOfInstance(SDL_JoystickID instance);
// The device index of XInput user index 0 to 3 (the game controllers in device order), -1 when none.
int XInputDeviceIndex(int userIndex);
// Whether the device at that index serves as an XInput pad.
bool IsXInputDevice(int deviceIndex);
// The game controller of a device index, opened once and kept.
SDL_GameController* ControllerAt(int deviceIndex);

// A hat's position as a POV value: hundredths of a degree clockwise from up, 0xFFFFFFFF centred.
DWORD HatToPov(Uint8 hat);

// UTF-8 to UTF-16, cut to fit (always terminated).
void CopyName(const char* utf8, WCHAR* out, size_t units);

}  // namespace input
