// The winmm joystick functions over SDL joysticks: joystick id = SDL device index; axes X, Y, Z, R, U, V are the
// joystick's first six axes in 0 to 65535, the first hat is the POV.
#include "platform/input/input_devices.h"
#include "platform/include/platform_modules.h"

#include <cstring>

namespace {

// Shifts an SDL axis reading from -32768..32767 to 0..65535 by adding 32768, so -32768 gives 0, 0
// gives 32768 and 32767 gives 65535. An axis the joystick lacks reads 32767, which is next to the
// midpoint.
DWORD AxisPosition(SDL_Joystick* j, int axis) {
  if (axis >= SDL_JoystickNumAxes(j)) return 32767;
  return static_cast<DWORD>(SDL_JoystickGetAxis(j, axis) + 32768);
}

}  // namespace

namespace input {

// Converts the first SDL hat's position into a POV in hundredths of a degree, counted clockwise
// from up: right gives 9000 and left-up gives 31500. Centered and any other value give 0xFFFFFFFF,
// which joyGetPosEx reports as JOY_POVCENTERED.
DWORD HatToPov(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
  }
}

}  // namespace input

namespace win {

MMRESULT joyGetDevCapsW(UINT_PTR joystickId, JOYCAPSW* caps, UINT capsSize) {
  // The arguments are checked before the input layer is started, so a bad call fails with
  // JOYERR_PARMS even when no driver is available.
  if (!caps || capsSize < sizeof(JOYCAPSW)) return JOYERR_PARMS;
  if (!input::Start()) return MMSYSERR_NODRIVER;
  // The device list is refreshed before the index is checked, so a joystick attached since the
  // last call can be found.
  input::UpdateDevices();
  if (joystickId >= static_cast<UINT_PTR>(input::DeviceCount())) return JOYERR_PARMS;
  int index = static_cast<int>(joystickId);
  SDL_Joystick* j = input::JoystickAt(index);
  if (!j) return JOYERR_UNPLUGGED;
  // Zeroing first leaves wCaps empty, so the flags below only add bits, and every field that is
  // not set here reads 0.
  std::memset(caps, 0, sizeof(*caps));
  caps->wMid = SDL_JoystickGetVendor(j);
  caps->wPid = SDL_JoystickGetProduct(j);
  input::CopyName(SDL_JoystickName(j), caps->szPname, 32);
  caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 65535;
  int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j);
  // The counts are capped at the six axes and 32 buttons that the structure can describe. For
  // example, a pad with 8 axes reports 6.
  caps->wNumAxes = static_cast<UINT>(axes > 6 ? 6 : axes);
  caps->wMaxAxes = 6;
  caps->wNumButtons = static_cast<UINT>(buttons > 32 ? 32 : buttons);
  caps->wMaxButtons = 32;
  caps->wPeriodMin = 10;
  caps->wPeriodMax = 1000;
  // X and Y are always assumed. Each further axis adds its flag, so a stick with 4 axes gets HASZ
  // and HASR.
  if (axes >= 3) caps->wCaps |= JOYCAPS_HASZ;
  if (axes >= 4) caps->wCaps |= JOYCAPS_HASR;
  if (axes >= 5) caps->wCaps |= JOYCAPS_HASU;
  if (axes >= 6) caps->wCaps |= JOYCAPS_HASV;
  if (SDL_JoystickNumHats(j) > 0) caps->wCaps |= JOYCAPS_HASPOV | JOYCAPS_POVCTS;
  return JOYERR_NOERROR;
}

MMRESULT joyGetPosEx(UINT joystickId, JOYINFOEX* info) {
  if (!info || info->dwSize < sizeof(JOYINFOEX)) return JOYERR_PARMS;
  if (!input::Start()) return MMSYSERR_NODRIVER;
  input::UpdateDevices();
  if (joystickId >= static_cast<UINT>(input::DeviceCount())) return JOYERR_PARMS;
  SDL_Joystick* j = input::JoystickAt(static_cast<int>(joystickId));
  // Unlike joyGetDevCapsW, this also checks that the joystick is still attached before it is read.
  if (!j || !SDL_JoystickGetAttached(j)) return JOYERR_UNPLUGGED;
  info->dwXpos = AxisPosition(j, 0);
  info->dwYpos = AxisPosition(j, 1);
  info->dwZpos = AxisPosition(j, 2);
  info->dwRpos = AxisPosition(j, 3);
  info->dwUpos = AxisPosition(j, 4);
  info->dwVpos = AxisPosition(j, 5);
  info->dwButtons = 0;
  info->dwButtonNumber = 0;
  int buttons = SDL_JoystickNumButtons(j);
  // Only the first 32 buttons fit in the dwButtons mask. Bit b is set for button b, and
  // dwButtonNumber counts the pressed buttons, so with buttons 0 and 3 held the mask is 0x9 and
  // the count is 2.
  for (int b = 0; b < buttons && b < 32; ++b) {
    if (SDL_JoystickGetButton(j, b)) {
      info->dwButtons |= 1u << b;
      ++info->dwButtonNumber;
    }
  }
  // A joystick without a hat reports centered, the same as a centered hat.
  DWORD pov = SDL_JoystickNumHats(j) > 0 ? input::HatToPov(SDL_JoystickGetHat(j, 0)) : 0xFFFFFFFFu;
  info->dwPOV = pov == 0xFFFFFFFFu ? JOY_POVCENTERED : pov;
  return JOYERR_NOERROR;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(WinmmJoystickExports, PLATFORM_EXPORT_FN(joyGetPosEx), PLATFORM_EXPORT_FN(joyGetDevCapsW));
