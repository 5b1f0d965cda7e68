// The platform's Windows-shaped input on SDL without the library: the keyboard state by virtual key, the winmm
// joystick calls, XInput's answers for missing pads, and the DirectInput objects' rules (format before
// acquiring, acquiring before reading, foreground needs the foreground window, a removed joystick loses input).
#include "platform/include/win_input.h"
#include "platform/include/win_kernel.h"

#include "virtual_joysticks.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class PlatformInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third argument 0 keeps any SDL_VIDEODRIVER already set; otherwise the dummy driver lets
    // SDL start with no display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_TRUE(PlatformInputStart());
    // PlatformInputForgetState is called at both SetUp and TearDown, so each test begins from the
    // state it resets, whatever the previous test left behind.
    PlatformInputForgetState();
  }
  void TearDown() override {
    // Joysticks are closed and detached before the state is forgotten. Each test then starts with
    // no device attached, and several tests depend on that.
    joysticks_.DetachAll();
    PlatformInputForgetState();
  }
  SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
    return joysticks_.Attach(type, axes, buttons, hats);
  }
  // Returns an initialized IDirectInput8W or null. If Initialize fails, the object is released
  // here so nothing leaks. On success the caller owns the object and must call Release.
  IDirectInput8W* CreateDirectInput() {
    void* object = nullptr;
    if (win::CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8W, &object) != S_OK) {
      return nullptr;
    }
    IDirectInput8W* di = static_cast<IDirectInput8W*>(object);
    if (di->Initialize(nullptr, DIRECTINPUT_VERSION) != DI_OK) {
      di->Release();
      return nullptr;
    }
    return di;
  }

 private:
  VirtualJoysticks joysticks_;
};

// Only the type, state and scancode are filled in. The tests never pump events themselves, so the
// platform calls that follow must take in whatever was queued before them.
void PushKey(SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  SDL_PushEvent(&e);
}

TEST_F(PlatformInput, KeyboardStateByVirtualKey) {
  PushKey(SDL_SCANCODE_KP_ENTER, true);
  PushKey(SDL_SCANCODE_RSHIFT, true);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_X2;
  SDL_PushEvent(&e);
  BYTE keys[256];
  // GetKeyboardState returns 1 when it fills the array and 0 for a null array, as the last line of
  // this test shows.
  ASSERT_EQ(win::GetKeyboardState(keys), 1);
  EXPECT_EQ(keys[0x0D] & 0x80, 0x80);  // both Enter keys are VK_RETURN
  // 0xA1 is VK_RSHIFT. Only the pressed side is set, so VK_LSHIFT at 0xA0 stays clear.
  EXPECT_EQ(keys[0xA1] & 0x80, 0x80);
  EXPECT_EQ(keys[0x10] & 0x80, 0x80);  // and either Shift is VK_SHIFT
  EXPECT_EQ(keys[0xA0] & 0x80, 0);
  // The X2 mouse button appears as VK_XBUTTON2 (0x06), while VK_LBUTTON (0x01) stays up. Mouse
  // buttons share the same 256-entry table as the keys.
  EXPECT_EQ(keys[0x06] & 0x80, 0x80);
  EXPECT_EQ(keys[0x01] & 0x80, 0);
  PushKey(SDL_SCANCODE_KP_ENTER, false);
  ASSERT_EQ(win::GetKeyboardState(keys), 1);
  EXPECT_EQ(keys[0x0D] & 0x80, 0);
  EXPECT_EQ(win::GetKeyboardState(nullptr), 0);
}

TEST_F(PlatformInput, WinmmJoysticks) {
  JOYCAPSW caps{};
  // An index with no device behind it gives JOYERR_PARMS, the same answer as a bad size.
  EXPECT_EQ(win::joyGetDevCapsW(0, &caps, sizeof(caps)), JOYERR_PARMS);  // none attached
  SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 5, 1);
  ASSERT_NE(j, nullptr);
  // A size one byte short of JOYCAPSW is refused, so callers must pass the full structure size.
  EXPECT_EQ(win::joyGetDevCapsW(0, &caps, sizeof(caps) - 1), JOYERR_PARMS);
  ASSERT_EQ(win::joyGetDevCapsW(0, &caps, sizeof(caps)), JOYERR_NOERROR);
  EXPECT_EQ(caps.wNumButtons, 5u);
  EXPECT_EQ(caps.wNumAxes, 4u);
  // Four axes map in order to X, Y, Z and R. That sets HASZ and HASR but not HASU, and the single
  // hat sets HASPOV.
  EXPECT_EQ(caps.wCaps & (JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASU | JOYCAPS_HASPOV),
            JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASPOV);
  // Axis values map from SDL's -32768..32767 onto 0..65535 by adding 32768. So -32768 gives 0,
  // 32767 gives 65535, and the untouched Z axis at 0 gives 32768.
  SDL_JoystickSetVirtualAxis(j, 0, -32768);
  SDL_JoystickSetVirtualAxis(j, 1, 32767);
  SDL_JoystickSetVirtualButton(j, 4, 1);
  // dwPOV is in hundredths of a degree, so left-down (225 degrees) reads as 22500.
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFTDOWN);
  JOYINFOEX info{};
  info.dwSize = sizeof(info);
  info.dwFlags = JOY_RETURNALL;
  ASSERT_EQ(win::joyGetPosEx(0, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwYpos, 65535u);
  EXPECT_EQ(info.dwZpos, 32768u);
  // SDL button index 4 becomes bit 4 of dwButtons, which is the value 16.
  EXPECT_EQ(info.dwButtons, 1u << 4);
  EXPECT_EQ(info.dwPOV, 22500u);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_CENTERED);
  ASSERT_EQ(win::joyGetPosEx(0, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwPOV, JOY_POVCENTERED);
  // With one joystick attached, only index 0 is valid.
  EXPECT_EQ(win::joyGetPosEx(1, &info), JOYERR_PARMS);
}

TEST_F(PlatformInput, XInputSlotsAreTheFirstFourControllers) {
  XINPUT_STATE state{};
  EXPECT_EQ(win::XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
  // Index 4 is past the four slots and is reported as a bad argument, which is different from an
  // empty slot.
  EXPECT_EQ(win::XInputGetState(4, &state), ERROR_BAD_ARGUMENTS);
  ASSERT_NE(Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, 0), nullptr);  // a joystick takes no XInput slot
  SDL_Joystick* c = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(win::XInputGetState(0, &state), ERROR_SUCCESS);  // the pad as found, at rest
  EXPECT_EQ(state.Gamepad.bRightTrigger, 0);
  EXPECT_EQ(state.Gamepad.wButtons, 0);
  // The Y axis is flipped: SDL's -32768 (up) becomes sThumbLY 32767. A trigger at 32767 becomes
  // 255.
  SDL_JoystickSetVirtualAxis(c, 1, -32768);  // stick fully up in SDL's terms
  SDL_JoystickSetVirtualAxis(c, 5, 32767);   // right trigger
  SDL_JoystickSetVirtualButton(c, 3, 1);     // Y
  ASSERT_EQ(win::XInputGetState(0, &state), ERROR_SUCCESS);
  EXPECT_EQ(state.Gamepad.sThumbLY, 32767);
  EXPECT_EQ(state.Gamepad.bRightTrigger, 255);
  EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_Y);
  // The packet number stays the same across reads that see no change, and moves once a button
  // changes.
  DWORD packet = state.dwPacketNumber;
  ASSERT_EQ(win::XInputGetState(0, &state), ERROR_SUCCESS);
  EXPECT_EQ(state.dwPacketNumber, packet);  // nothing changed
  SDL_JoystickSetVirtualButton(c, 3, 0);
  ASSERT_EQ(win::XInputGetState(0, &state), ERROR_SUCCESS);
  EXPECT_NE(state.dwPacketNumber, packet);
  // The flight stick attached first took no slot, so the controller is slot 0 and slot 1 is empty.
  EXPECT_EQ(win::XInputGetState(1, &state), ERROR_DEVICE_NOT_CONNECTED);
  XINPUT_VIBRATION off{0, 0};
  EXPECT_EQ(win::XInputSetState(0, &off), ERROR_SUCCESS);
  EXPECT_EQ(win::XInputSetState(1, &off), ERROR_DEVICE_NOT_CONNECTED);
}

// Copies the first device offered into the DIDEVICEINSTANCEW that data points to, then stops the
// enumeration.
BOOL CollectFirst(const DIDEVICEINSTANCEW* device, void* data) {
  *static_cast<DIDEVICEINSTANCEW*>(data) = *device;
  return DIENUM_STOP;
}

TEST_F(PlatformInput, DirectInputDeviceRules) {
  void* object = nullptr;
  // Asking the DirectInput class for the effect interface is refused with E_NOINTERFACE.
  EXPECT_EQ(win::CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInputEffect, &object),
            E_NOINTERFACE);
  IDirectInput8W* di = CreateDirectInput();
  ASSERT_NE(di, nullptr);
  IDirectInputDevice8W* keyboard = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  BYTE keys[256];
  EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  // The joystick format is refused on the keyboard device, which keeps the format set by the next
  // line.
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIJoystick), DIERR_INVALIDPARAM);
  ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  EXPECT_EQ(keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  // Foreground access needs the window in front; no window of this test is.
  HWND someWindow = reinterpret_cast<HWND>(uintptr_t(0x1234));
  // SetCooperativeLevel accepts foreground mode. The window is checked only later, at Acquire.
  ASSERT_EQ(keyboard->SetCooperativeLevel(someWindow, DISCL_FOREGROUND | DISCL_NONEXCLUSIVE), DI_OK);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  ASSERT_EQ(keyboard->SetCooperativeLevel(someWindow, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE), DI_OK);
  // Manual reset, initially unsignalled. A zero-timeout wait therefore sees the signal without
  // clearing it.
  HANDLE event = win::CreateEventA(nullptr, 1, 0, nullptr);
  ASSERT_EQ(keyboard->SetEventNotification(event), DI_OK);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  PushKey(SDL_SCANCODE_KP_ENTER, true);
  EXPECT_EQ(win::WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // a key event signals the device's event
  ASSERT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
  // Device state is indexed by DIK codes, which keep the two Enter keys apart: keypad Enter is
  // DIK_NUMPADENTER (156) and main Enter is DIK_RETURN (28). In the virtual-key table both were
  // VK_RETURN.
  EXPECT_EQ(keys[156], 0x80);
  EXPECT_EQ(keys[28], 0);
  // The device is released before the event it signals is closed.
  keyboard->Release();
  win::CloseHandle(event);

  SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, 1);
  ASSERT_NE(j, nullptr);
  DIDEVICEINSTANCEW found{};
  // TearDown left nothing attached, so the first attached game controller found is the flight
  // stick attached just above.
  ASSERT_EQ(di->EnumDevices(DI8DEVCLASS_GAMECTRL, CollectFirst, &found, DIEDFL_ATTACHEDONLY), DI_OK);
  IDirectInputDevice8W* pad = nullptr;
  ASSERT_EQ(di->CreateDevice(found.guidInstance, &pad, nullptr), DI_OK);
  ASSERT_EQ(pad->SetDataFormat(&c_dfDIJoystick), DI_OK);
  DIPROPRANGE range{};
  // The header fields are dwSize, dwHeaderSize, dwObj and dwHow. With DIPH_BYOFFSET, dwObj names
  // the Y field's offset, so the new range applies to Y only.
  range.diph = DIPROPHEADER{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), DIJOFS_Y, DIPH_BYOFFSET};
  range.lMin = -1000;
  range.lMax = 1000;
  ASSERT_EQ(pad->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  // Fields in DIJOYSTATE are 4 bytes apart (lX at 0, lY at 4), so offset 2 names no axis.
  range.diph.dwObj = 2;  // not an axis offset
  EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &range.diph), DIERR_INVALIDPARAM);
  ASSERT_EQ(pad->Acquire(), DI_OK);
  SDL_JoystickSetVirtualAxis(j, 0, 32767);
  SDL_JoystickSetVirtualAxis(j, 1, -32768);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_UP);
  DIJOYSTATE st{};
  ASSERT_EQ(pad->GetDeviceState(sizeof(st), &st), DI_OK);
  // X keeps the default 0..65535 range, so 32767 maps to its top. Y's -32768 maps to the lMin of
  // -1000 set above.
  EXPECT_EQ(st.lX, 65535);  // the default range
  EXPECT_EQ(st.lY, -1000);
  EXPECT_EQ(st.rgdwPOV[0], 0u);
  // The second POV has no hat behind it and reads as centred, 0xFFFFFFFF.
  EXPECT_EQ(st.rgdwPOV[1], 0xFFFFFFFFu);
  DIDEVCAPS caps{};
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(pad->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwButtons, 4u);
  EXPECT_EQ(caps.dwPOVs, 1u);
  IDirectInputEffect* effect = nullptr;
  EXPECT_EQ(pad->CreateEffect(GUID_Sine, nullptr, &effect, nullptr), DIERR_UNSUPPORTED);  // no motors
  // The joystick goes away: reads report lost input.
  SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
  SDL_JoystickUpdate();
  EXPECT_EQ(pad->GetDeviceState(sizeof(st), &st), DIERR_INPUTLOST);
  EXPECT_EQ(pad->Acquire(), DIERR_INPUTLOST);
  pad->Release();
  // Once the device is removed and released, its instance GUID no longer creates a device.
  EXPECT_EQ(di->CreateDevice(found.guidInstance, &pad, nullptr), DIERR_DEVICENOTREG);
  di->Release();
}

}  // namespace
