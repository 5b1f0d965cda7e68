// XInput pads: the first four SDL game controllers, read through SDL's controller mapping. XInput counts the
// sticks' Y upward and the triggers from 0 to 255; SDL counts Y downward and triggers from 0 to 32767.
#include "platform/input/input_devices.h"
#include "platform/include/platform_modules.h"

#include <mutex>

namespace {

// Records the last state reported for one XInput slot, so that the packet number changes only when
// the reading or the controller changes.
struct LastReading {
  XINPUT_GAMEPAD pad{};
  DWORD packet = 0;
  // A value of -1 means nothing has been reported yet. A different controller in the slot counts
  // as a change even when its reading is equal.
  SDL_JoystickID instance = -1;
};

// Serializes the compare-and-update of lastReadings between calls of XInputGetState.
std::mutex readingLock;
LastReading lastReadings[XUSER_MAX_COUNT];

// Negates SDL's downward Y so that it counts upward, so 100 becomes -100. The value -32768 has no
// positive int16 counterpart, so it maps to 32767.
int16_t Upward(Sint16 v) { return static_cast<int16_t>(v == -32768 ? 32767 : -v); }

// Compares every field that XInputGetState fills. Equal pads mean the packet number stays the
// same.
bool SamePad(const XINPUT_GAMEPAD& a, const XINPUT_GAMEPAD& b) {
  return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger && a.bRightTrigger == b.bRightTrigger &&
         a.sThumbLX == b.sThumbLX && a.sThumbLY == b.sThumbLY && a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}

}  // namespace

namespace win {

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
  if (userIndex >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
  input::UpdateDevices();
  // The XInput slot is mapped to an SDL device index. A negative result means no pad is in that
  // slot.
  int device = input::XInputDeviceIndex(static_cast<int>(userIndex));
  SDL_GameController* c = device >= 0 ? input::ControllerAt(device) : nullptr;
  if (!c) return ERROR_DEVICE_NOT_CONNECTED;
  // Each SDL button that is pressed ORs its XInput bit into wButtons.
  static const struct {
    SDL_GameControllerButton button;
    WORD bit;
  } kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
      {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
      {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
      {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
      {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
      {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
      {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
  };
  XINPUT_GAMEPAD pad{};
  for (const auto& b : kButtons) {
    if (SDL_GameControllerGetButton(c, b.button)) pad.wButtons |= b.bit;
  }
  // Scales 0..32767 to 0..255 with v * 255 / 32767, so 16384 gives 127 and 32767 gives 255. Zero
  // and negative readings give 0.
  auto trigger = [&](SDL_GameControllerAxis axis) {
    int v = SDL_GameControllerGetAxis(c, axis);
    return static_cast<BYTE>(v <= 0 ? 0 : v * 255 / 32767);
  };
  pad.bLeftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  pad.bRightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  pad.sThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  pad.sThumbLY = Upward(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  pad.sThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  pad.sThumbRY = Upward(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));

  // The lock is taken only after the controller has been read, and it covers the compare and the
  // increment of the slot's record.
  std::lock_guard<std::mutex> g(readingLock);
  LastReading& last = lastReadings[userIndex];
  SDL_JoystickID instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  // Two calls with the same reading from the same controller return the same dwPacketNumber. Any
  // changed field, or a new instance ID, increments it.
  if (last.instance != instance || !SamePad(last.pad, pad)) {
    ++last.packet;
    last.pad = pad;
    last.instance = instance;
  }
  state->dwPacketNumber = last.packet;
  state->Gamepad = pad;
  return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration) {
  if (userIndex >= XUSER_MAX_COUNT || !vibration) return ERROR_BAD_ARGUMENTS;
  input::UpdateDevices();
  int device = input::XInputDeviceIndex(static_cast<int>(userIndex));
  SDL_GameController* c = device >= 0 ? input::ControllerAt(device) : nullptr;
  if (!c) return ERROR_DEVICE_NOT_CONNECTED;
  // XInput motors run until told otherwise; SDL's rumble needs a duration, so the longest one is asked for.
  bool off = vibration->wLeftMotorSpeed == 0 && vibration->wRightMotorSpeed == 0;
  // Passing both speeds as zero with a duration of 0 stops the motors. The result of the rumble
  // call is not checked.
  SDL_GameControllerRumble(c, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed, off ? 0 : 0xFFFF);
  return ERROR_SUCCESS;  // a pad without motors accepts the call, as XInput does
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(XInputExports, PLATFORM_EXPORT_FN(XInputGetState), PLATFORM_EXPORT_FN(XInputSetState));
