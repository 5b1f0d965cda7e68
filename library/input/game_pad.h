// Game pads: a table of up to 16 pads found in this order: XInput controllers (user indices 0 to 3), then
// DirectInput game controllers that are not XInput controllers, or, when DirectInput is not used, the winmm
// joysticks. Every pad is read into one DirectInput-style state (axes -1000 to 1000, four POV values, 32
// button bytes); XInput pads also keep an XInput-style state. Pads are numbered from 1 in the order found. The
// module keeps the pads' motors off, applies each pad's dead zone and re-enumerates on a device change. The
// table lives in the input module's state (input_state.h).
#pragma once

#include "platform/include/win_input.h"

#include <cstdint>

inline constexpr int kJoypadMax = 16;
inline constexpr int kJoypadNameUnits = 260;
inline constexpr int kDefaultPadDeadZone = 22937;         // fraction of 65536
inline constexpr double kDefaultPadDeadZoneRatio = 0.35;

// The DirectInput-style state (80 bytes, DirectInput's joystick state layout).
struct JOYPAD_DI_STATE {
  int32_t x, y, z, rx, ry, rz;  // -1000 to 1000
  int32_t sliders[2];
  int32_t pov[4];       // hundredths of a degree clockwise from up, -1 centred
  uint8_t buttons[32];  // bit 7 set = pressed
};
static_assert(sizeof(JOYPAD_DI_STATE) == 80);

// The XInput-style state (26 bytes).
struct JOYPAD_XINPUT_STATE {
  uint8_t buttons[16];  // 1 or 0, one per bit of XInput's button word in bit order
  uint8_t leftTrigger;
  uint8_t rightTrigger;
  int16_t thumbLX, thumbLY, thumbRX, thumbRY;  // as XInput reports them
};
static_assert(sizeof(JOYPAD_XINPUT_STATE) == 26);

struct JOYPAD_MOTOR {
  uint32_t lastSendTime;  // for XInput pads the one of motor 0 serves the pad
  int onState;            // last sent
  int power;              // last sent, 0 to 10000
  IDirectInputEffect* effect;
};

struct JOYPAD_RECORD {
  uint32_t lastRead;  // millisecond tick of the last read
  JOYPAD_MOTOR motors[2];
  int deadZone;       // fraction of 65536
  double deadZoneRatio;
  int buttonCount;
  JOYPAD_DI_STATE state;
  JOYPAD_XINPUT_STATE xinputState;
  int xinputIndex;    // 0 to 3, or -1 for a DirectInput or winmm pad
  IDirectInputDevice8W* device;
  HANDLE event;
  int hasZAndR;       // winmm pads
  uint32_t winmmCaps; // winmm pads: has Z 1, has R 2, has U 4, has V 8, has POV 16
  char16_t instanceName[kJoypadNameUnits];
  char16_t productName[kJoypadNameUnits];
  GUID instanceGuid;
  GUID productGuid;
};

// ---- Queries (pad numbers from 1) ----
// Bit 0 down, 1 left, 2 right, 3 up, bits 4 to 27 buttons 1 to 24; 0 for a bad pad number.
int GetJoypadButtonBits(int pad);
// 0; -1 for a bad pad number (the buffer is then zeroed with its POV values -1).
int CopyJoypadDirectInputRecord(int pad, JOYPAD_DI_STATE* buffer);
// 0; -1 when the number is bad or the pad is no XInput pad (the buffer is then zeroed).
int CopyJoypadXInputRecord(int pad, JOYPAD_XINPUT_STATE* buffer);
// 1 or 0; -1 for a bad number.
int IsXInputPad(int pad);
// Clamps the ratio to 0..1 and applies it; a bad number is ignored. 0.
int SetPadDeadZoneRatio(int pad, double ratio);
int SetupJoypads();
int TerminateJoypads();
int ProcessJoypadVibration();
int UpdateJoypadVibration();
int GetJoypadCount();

// ---- The Windows half ----
int SetupJoypadsWin();
int TerminateJoypadsWin();
// Reads pad record index (0-based); -1 when the pad went away while messages were pumped.
int UpdateJoypadWin(int index);
int UpdateJoypadVibrationWin();
int ApplyJoypadDeadZoneWin(int index);
int IsXInputDeviceWin(const GUID& productGuid);
// Step 3 of the DirectInput initialisation: the first XInput library that loads, and its two functions.
void LoadXInputLibraryWin();
void UnloadXInputLibraryWin();
// The winmm joysticks, added by the initialisation without DirectInput.
void AddWinmmJoysticksWin();

// ---- Conversions (pure) ----
// A winmm axis (0 to 65535) to -1000..1000 with a dead zone (fraction of 65536).
int ConvertWinmmAxis(uint32_t value, int deadZone);
// An XInput stick value to -1000..1000 with a dead zone; the Y axes are negated by the caller.
int ConvertXInputStick(int value, int deadZone);
// One trigger (0 to 255) to 0..1000 with a dead zone.
int ConvertXInputTrigger(int trigger, int deadZone);
// The d-pad bits of XInput's button word as a POV value, -1 when none applies.
int XInputDpadToPov(unsigned int buttons);
// The direction and button bits of GetJoypadButtonBits from a state.
int JoypadStateButtonBits(const JOYPAD_DI_STATE& state);
