// Windows-shaped input: the keyboard state of User32, XInput pads, the winmm joystick functions and a DirectInput
// 8 stand-in, backed by SDL2 (platform/input/). Written for this project from what the library's input module
// calls; the DirectInput objects are small interfaces of our own with the methods the library uses.
//
// Devices: keyboard and mouse state follow SDL's key, button, motion and wheel events; every SDL game controller
// among the first four stands for an XInput pad (user indices 0 to 3 in SDL's device order); every SDL joystick
// (game controllers included) is a DirectInput game controller and a winmm joystick (ids in SDL's device order).
// A game controller that serves as an XInput pad is named "Controller (XBOX 360 For Windows)" under DirectInput,
// as Windows names such pads.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/win_time.h"
#include "platform/include/win_file.h"
#include "platform/include/windows_types.h"

// ---- Keyboard (User32) --------------------------------------------------------------------------------------

namespace win {
// 256 bytes indexed by virtual key: bit 7 held, bit 0 toggled (caps, num and scroll lock). Mouse buttons are the
// virtual keys 1 (left), 2 (right), 4 (middle), 5 (X1) and 6 (X2).
BOOL GetKeyboardState(BYTE* keys);
SHORT GetAsyncKeyState(int virtualKey);
}  // namespace win

// ---- XInput -------------------------------------------------------------------------------------------------

struct XINPUT_GAMEPAD {
  WORD wButtons;
  BYTE bLeftTrigger;
  BYTE bRightTrigger;
  int16_t sThumbLX;
  int16_t sThumbLY;  // positive up
  int16_t sThumbRX;
  int16_t sThumbRY;
};
struct XINPUT_STATE {
  DWORD dwPacketNumber;  // changes whenever the state changes
  XINPUT_GAMEPAD Gamepad;
};
struct XINPUT_VIBRATION {
  WORD wLeftMotorSpeed;
  WORD wRightMotorSpeed;
};

inline constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
inline constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
inline constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
inline constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
inline constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
inline constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
inline constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;
inline constexpr DWORD XUSER_MAX_COUNT = 4;

inline constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

namespace win {
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);
DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration);
}  // namespace win

// ---- winmm joysticks ----------------------------------------------------------------------------------------

struct JOYINFOEX {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwXpos;  // axes 0 to 65535, centre 32767
  DWORD dwYpos;
  DWORD dwZpos;
  DWORD dwRpos;
  DWORD dwUpos;
  DWORD dwVpos;
  DWORD dwButtons;  // bit i = button i + 1
  DWORD dwButtonNumber;
  DWORD dwPOV;  // hundredths of a degree clockwise from up, JOY_POVCENTERED when centred
  DWORD dwReserved1;
  DWORD dwReserved2;
};

struct JOYCAPSW {
  WORD wMid;
  WORD wPid;
  WCHAR szPname[32];
  UINT wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
  UINT wNumButtons;
  UINT wPeriodMin, wPeriodMax;
  UINT wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
  UINT wCaps;
  UINT wMaxAxes;
  UINT wNumAxes;
  UINT wMaxButtons;
  WCHAR szRegKey[32];
  WCHAR szOEMVxD[260];
};

inline constexpr DWORD JOY_RETURNALL = 0xFF;
inline constexpr DWORD JOY_POVCENTERED = 0xFFFF;
inline constexpr UINT JOYCAPS_HASZ = 0x01;
inline constexpr UINT JOYCAPS_HASR = 0x02;
inline constexpr UINT JOYCAPS_HASU = 0x04;
inline constexpr UINT JOYCAPS_HASV = 0x08;
inline constexpr UINT JOYCAPS_HASPOV = 0x10;
inline constexpr UINT JOYCAPS_POVCTS = 0x40;
inline constexpr MMRESULT JOYERR_NOERROR = 0;
inline constexpr MMRESULT JOYERR_PARMS = 165;
inline constexpr MMRESULT JOYERR_UNPLUGGED = 167;

namespace win {
MMRESULT joyGetPosEx(UINT joystickId, JOYINFOEX* info);
MMRESULT joyGetDevCapsW(UINT_PTR joystickId, JOYCAPSW* caps, UINT capsSize);
}  // namespace win

// ---- DirectInput 8 ------------------------------------------------------------------------------------------

// Class, interface and device ids (this platform's own values).
inline constexpr GUID CLSID_DirectInput8{0x5A0D1001, 0x7A52, 0x4E10, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'D', 'I'}};
inline constexpr GUID IID_IDirectInput8W{0x5A0D1002, 0x7A52, 0x4E10, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'I'}};
inline constexpr GUID IID_IDirectInputDevice8W{0x5A0D1003, 0x7A52, 0x4E10, {0x9B, 0x03, 'Z', 'A', 'R', 'V', 'D', 'I'}};
inline constexpr GUID IID_IDirectInputEffect{0x5A0D1004, 0x7A52, 0x4E10, {0x9B, 0x04, 'Z', 'A', 'R', 'V', 'D', 'I'}};
inline constexpr GUID GUID_SysKeyboard{0x5A0D1010, 0x7A52, 0x4E10, {0x9B, 0x10, 'Z', 'A', 'R', 'V', 'D', 'I'}};
inline constexpr GUID GUID_SysMouse{0x5A0D1011, 0x7A52, 0x4E10, {0x9B, 0x11, 'Z', 'A', 'R', 'V', 'D', 'I'}};
inline constexpr GUID GUID_Sine{0x5A0D1020, 0x7A52, 0x4E10, {0x9B, 0x20, 'Z', 'A', 'R', 'V', 'D', 'I'}};
inline constexpr GUID GUID_ConstantForce{0x5A0D1021, 0x7A52, 0x4E10, {0x9B, 0x21, 'Z', 'A', 'R', 'V', 'D', 'I'}};

inline constexpr DWORD DIRECTINPUT_VERSION = 0x0800;
inline constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
inline constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
inline constexpr BOOL DIENUM_STOP = 0;
inline constexpr BOOL DIENUM_CONTINUE = 1;

inline constexpr DWORD DISCL_EXCLUSIVE = 0x1;
inline constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
inline constexpr DWORD DISCL_FOREGROUND = 0x4;
inline constexpr DWORD DISCL_BACKGROUND = 0x8;

inline constexpr HRESULT DI_OK = 0;
inline constexpr HRESULT DI_NOEFFECT = 1;
inline constexpr HRESULT DI_POLLEDDEVICE = 2;
inline constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
inline constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
inline constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
inline constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
inline constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);

// Device properties (SetProperty's first argument).
inline constexpr uintptr_t DIPROP_BUFFERSIZE = 1;
inline constexpr uintptr_t DIPROP_RANGE = 4;
inline constexpr uintptr_t DIPROP_DEADZONE = 5;
inline constexpr DWORD DIPH_DEVICE = 0;
inline constexpr DWORD DIPH_BYOFFSET = 1;

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;  // with DIPH_BYOFFSET: the offset of the axis in DIJOYSTATE
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};

// Offsets of the axes in DIJOYSTATE.
inline constexpr DWORD DIJOFS_X = 0;
inline constexpr DWORD DIJOFS_Y = 4;
inline constexpr DWORD DIJOFS_Z = 8;
inline constexpr DWORD DIJOFS_RX = 12;
inline constexpr DWORD DIJOFS_RY = 16;
inline constexpr DWORD DIJOFS_RZ = 20;

// The three data formats the library sets; a device accepts the one that suits it.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwDataSize;  // bytes of the state GetDeviceState fills
};
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 key bytes, indexed by DirectInput key code
extern const DIDATAFORMAT c_dfDIMouse2;    // DIMOUSESTATE2
extern const DIDATAFORMAT c_dfDIJoystick;  // DIJOYSTATE

struct DIMOUSESTATE2 {
  LONG lX;  // movement since the last read
  LONG lY;
  LONG lZ;  // wheel, 120 per notch
  BYTE rgbButtons[8];
};
struct DIJOYSTATE {
  LONG lX, lY, lZ, lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];  // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
  BYTE rgbButtons[32];
};

inline constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
inline constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
inline constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;
inline constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;

struct DIDEVICEINSTANCEW {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;  // Data1 = product id << 16 | vendor id
  DWORD dwDevType;
  WCHAR tszInstanceName[260];
  WCHAR tszProductName[260];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};

inline constexpr DWORD DIDC_ATTACHED = 0x1;
inline constexpr DWORD DIDC_FORCEFEEDBACK = 0x100;
struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};

// Force-feedback effects.
inline constexpr DWORD DIEFF_OBJECTOFFSETS = 0x02;
inline constexpr DWORD DIEFF_CARTESIAN = 0x10;
inline constexpr DWORD DIEFF_POLAR = 0x20;
inline constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFFu;
inline constexpr DWORD DIEP_TYPESPECIFICPARAMS = 0x100;
inline constexpr DWORD DI_SECONDS = 1000000;
inline constexpr DWORD DI_FFNOMINALMAX = 10000;

struct DIENVELOPE {
  DWORD dwSize;
  DWORD dwAttackLevel;
  DWORD dwAttackTime;
  DWORD dwFadeLevel;
  DWORD dwFadeTime;
};
struct DIPERIODIC {
  DWORD dwMagnitude;
  LONG lOffset;
  DWORD dwPhase;
  DWORD dwPeriod;
};
struct DICONSTANTFORCE {
  LONG lMagnitude;
};
struct DIEFFECT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDuration;  // microseconds, INFINITE for endless
  DWORD dwSamplePeriod;
  DWORD dwGain;  // 0 to 10000
  DWORD dwTriggerButton;
  DWORD dwTriggerRepeatInterval;
  DWORD cAxes;
  DWORD* rgdwAxes;
  LONG* rglDirection;
  DIENVELOPE* lpEnvelope;
  DWORD cbTypeSpecificParams;
  void* lpvTypeSpecificParams;  // DIPERIODIC or DICONSTANTFORCE
  DWORD dwStartDelay;
};

struct IDirectInputEffect : IUnknown {
  virtual HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) = 0;
  virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unload() = 0;

 protected:
  ~IDirectInputEffect() = default;
};

struct IDirectInputDevice8W : IUnknown {
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEW* info) = 0;
  virtual HRESULT SetProperty(uintptr_t property, const DIPROPHEADER* header) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetEventNotification(HANDLE event) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT Poll() = 0;
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
  virtual HRESULT CreateEffect(const GUID& effectId, const DIEFFECT* effect, IDirectInputEffect** out,
                               IUnknown* outer) = 0;

 protected:
  ~IDirectInputDevice8W() = default;
};

using LPDIENUMDEVICESCALLBACKW = BOOL (*)(const DIDEVICEINSTANCEW* device, void* data);

struct IDirectInput8W : IUnknown {
  virtual HRESULT Initialize(HINSTANCE instance, DWORD version) = 0;
  virtual HRESULT CreateDevice(const GUID& instanceId, IDirectInputDevice8W** device, IUnknown* outer) = 0;
  virtual HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKW callback, void* data, DWORD flags) = 0;

 protected:
  ~IDirectInput8W() = default;
};

// ---- Hooks of this platform (not Windows functions) ----------------------------------------------------------

// Starts SDL's joystick and game-controller side and the watch that follows key and mouse events (done on first
// use of any input function; tests call it before pushing events). False when SDL cannot start them.
bool PlatformInputStart();
// Forgets the followed key, button and mouse-motion state (tests).
void PlatformInputForgetState();
// The DirectInput key code of an SDL scancode (0 for keys DirectInput has no code for), and the virtual key.
int PlatformScancodeToKeyCode(int sdlScancode);
int PlatformScancodeToVirtualKey(int sdlScancode);
// Pushes a key event as SDL would report it for the window (its DirectInput key code; for scripted play in
// tests). 1 when it was queued.
int PlatformPushKeyEvent(HWND window, int keyCode, int down);
// The DirectInput key code of an SDL key name ("Return", "Up", "Z"; 0 for a name no key has): scripted input
// names keys either way.
int PlatformKeyCodeFromName(const char* name);
// A raw SDL axis value (-32768 to 32767) as a DirectInput joystick reports it for that range and dead zone
// (1/10000 of the half range around the centre).
LONG PlatformScaleJoystickAxis(int raw, LONG min, LONG max, DWORD deadZone);
