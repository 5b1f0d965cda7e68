// The input side's SDL start and the state followed from SDL's events. Keys, mouse buttons, movement and wheel
// are followed through an event watch rather than read from SDL's own tables, so that every event that reaches
// SDL's queue (from a device or pushed by a program) counts the same, and DirectInput-style relative movement
// can be summed between reads.
#include "platform/input/input_devices.h"

#include "platform/include/win_kernel.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace input {
namespace {

struct Followed {
  std::mutex lock;
  bool keys[SDL_NUM_SCANCODES] = {};
  uint32_t buttons = 0;
  LONG motionX = 0, motionY = 0;
  double wheel = 0.0;  // 120 per notch, fractions of fine wheels kept until they add up
  HANDLE keyboardEvent = nullptr;
  std::map<SDL_JoystickID, HANDLE> joystickEvents;
};

Followed& F() {
  static Followed f;
  return f;
}

struct Opened {
  std::mutex lock;
  std::map<SDL_JoystickID, SDL_Joystick*> joysticks;
  std::map<SDL_JoystickID, SDL_GameController*> controllers;
};

Opened& O() {
  static Opened o;
  return o;
}

int started = 0;  // 0 not tried, 1 up, -1 failed

int ButtonBit(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return sdlButton >= 6 && sdlButton <= 8 ? sdlButton - 1 : -1;
  }
}

int Watch(void*, SDL_Event* e) {
  Followed& f = F();
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      std::lock_guard<std::mutex> g(f.lock);
      int s = e->key.keysym.scancode;
      if (s > 0 && s < SDL_NUM_SCANCODES) f.keys[s] = e->type == SDL_KEYDOWN;
      if (f.keyboardEvent) win::SetEvent(f.keyboardEvent);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int bit = ButtonBit(e->button.button);
      if (bit < 0) break;
      std::lock_guard<std::mutex> g(f.lock);
      if (e->type == SDL_MOUSEBUTTONDOWN) f.buttons |= 1u << bit;
      else f.buttons &= ~(1u << bit);
      break;
    }
    case SDL_MOUSEMOTION: {
      std::lock_guard<std::mutex> g(f.lock);
      f.motionX += e->motion.xrel;
      f.motionY += e->motion.yrel;
      break;
    }
    case SDL_MOUSEWHEEL: {
      double sign = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
      std::lock_guard<std::mutex> g(f.lock);
      f.wheel += e->wheel.preciseY * sign * 120.0;
      break;
    }
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
      std::lock_guard<std::mutex> g(f.lock);
      auto it = f.joystickEvents.find(e->jaxis.which);
      if (it != f.joystickEvents.end() && it->second) win::SetEvent(it->second);
      break;
    }
    default:
      break;
  }
  return 1;
}

// Closes what was opened for devices that are gone.
void DropDetached() {
  Opened& o = O();
  for (auto it = o.controllers.begin(); it != o.controllers.end();) {
    if (!SDL_GameControllerGetAttached(it->second)) {
      SDL_GameControllerClose(it->second);
      it = o.controllers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = o.joysticks.begin(); it != o.joysticks.end();) {
    if (!SDL_JoystickGetAttached(it->second)) {
      SDL_JoystickClose(it->second);
      it = o.joysticks.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

bool Start() {
  if (started == 0) {
    // Pads are read whether or not a window of the program has the focus, as XInput and background DirectInput
    // devices are; the library decides itself what an inactive window does with them.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
      started = 1;
      // The devices found by the start are the state input begins with, not changes to report.
      SDL_FlushEvent(SDL_JOYDEVICEADDED);
      SDL_FlushEvent(SDL_CONTROLLERDEVICEADDED);
      SDL_AddEventWatch(Watch, nullptr);
      // Keys already down when input starts (read from SDL's table, which a device keeps current).
      int count = 0;
      const Uint8* now = SDL_GetKeyboardState(&count);
      std::lock_guard<std::mutex> g(F().lock);
      for (int i = 0; i < count && i < SDL_NUM_SCANCODES; ++i) F().keys[i] = now[i] != 0;
    } else {
      started = -1;
    }
  }
  return started == 1;
}

void HeldScancodes(bool* held) {
  Start();
  std::lock_guard<std::mutex> g(F().lock);
  std::memcpy(held, F().keys, sizeof(F().keys));
}

uint32_t HeldMouseButtons() {
  Start();
  std::lock_guard<std::mutex> g(F().lock);
  return F().buttons;
}

void TakeMouseMovement(LONG* x, LONG* y, LONG* wheel) {
  Start();
  Followed& f = F();
  std::lock_guard<std::mutex> g(f.lock);
  *x = f.motionX;
  *y = f.motionY;
  double whole = std::trunc(f.wheel);
  *wheel = static_cast<LONG>(whole);
  f.motionX = f.motionY = 0;
  f.wheel -= whole;
}

void SetKeyboardEvent(HANDLE event) {
  std::lock_guard<std::mutex> g(F().lock);
  F().keyboardEvent = event;
}

void SetJoystickEvent(SDL_JoystickID instance, HANDLE event) {
  std::lock_guard<std::mutex> g(F().lock);
  if (event) F().joystickEvents[instance] = event;
  else F().joystickEvents.erase(instance);
}

void UpdateDevices() {
  if (!Start()) return;
  SDL_JoystickUpdate();
  std::lock_guard<std::mutex> g(O().lock);
  DropDetached();
}

int DeviceCount() {
  if (!Start()) return 0;
  int n = SDL_NumJoysticks();
  return n < 0 ? 0 : n;
}

SDL_Joystick* JoystickAt(int deviceIndex) {
  if (!Start() || deviceIndex < 0 || deviceIndex >= SDL_NumJoysticks()) return nullptr;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  std::lock_guard<std::mutex> g(O().lock);
  auto it = O().joysticks.find(id);
  if (it != O().joysticks.end()) return it->second;
  SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
  if (j) O().joysticks[id] = j;
  return j;
}

SDL_Joystick* JoystickOfInstance(SDL_JoystickID instance) {
  std::lock_guard<std::mutex> g(O().lock);
  auto it = O().joysticks.find(instance);
  if (it == O().joysticks.end() || !SDL_JoystickGetAttached(it->second)) return nullptr;
  return it->second;
}

int XInputDeviceIndex(int userIndex) {
  if (userIndex < 0 || userIndex >= static_cast<int>(XUSER_MAX_COUNT)) return -1;
  int n = DeviceCount(), seen = 0;
  for (int i = 0; i < n; ++i) {
    if (!SDL_IsGameController(i)) continue;
    if (seen == userIndex) return i;
    if (++seen >= static_cast<int>(XUSER_MAX_COUNT)) break;
  }
  return -1;
}

bool IsXInputDevice(int deviceIndex) {
  for (int u = 0; u < static_cast<int>(XUSER_MAX_COUNT); ++u) {
    int i = XInputDeviceIndex(u);
    if (i < 0) return false;
    if (i == deviceIndex) return true;
  }
  return false;
}

SDL_GameController* ControllerAt(int deviceIndex) {
  if (!Start() || deviceIndex < 0 || deviceIndex >= SDL_NumJoysticks()) return nullptr;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  std::lock_guard<std::mutex> g(O().lock);
  auto it = O().controllers.find(id);
  if (it != O().controllers.end()) return it->second;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (c) O().controllers[id] = c;
  return c;
}

void CopyName(const char* utf8, WCHAR* out, size_t units) {
  size_t n = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  while (*s && n + 1 < units) {
    uint32_t cp;
    int len;
    if (*s < 0x80) { cp = *s; len = 1; }
    else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; len = 2; }
    else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; len = 3; }
    else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; len = 4; }
    else { ++s; continue; }
    int i = 1;
    for (; i < len && (s[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (s[i] & 0x3F);
    s += i;
    if (i < len) continue;
    if (cp >= 0x10000) {
      if (n + 2 >= units) break;
      cp -= 0x10000;
      out[n++] = static_cast<WCHAR>(0xD800 + (cp >> 10));
      out[n++] = static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<WCHAR>(cp);
    }
  }
  if (units > 0) out[n] = 0;
}

}  // namespace input

bool PlatformInputStart() { return input::Start(); }

void PlatformInputForgetState() {
  auto& f = input::F();
  std::lock_guard<std::mutex> g(f.lock);
  std::memset(f.keys, 0, sizeof(f.keys));
  f.buttons = 0;
  f.motionX = f.motionY = 0;
  f.wheel = 0.0;
}
