// Game pads: the pad table's queries, the enumeration of XInput, DirectInput and winmm pads, the reads of each
// kind into the DirectInput-style state, the dead zones and the upkeep that keeps the motors off.
#include "library/input/game_pad.h"

#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/core/system_info_log.h"
#include "library/core/winapi_table.h"
#include "library/input/input_state.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"

#include <cstring>

// Fetch the kernel32 and winmm entries through WINAPI_FN. Some callers test the entry for null
// before calling it.
#define KERNEL32(name) WINAPI_FN(kernel32, name)
#define WINMM(name) WINAPI_FN(winmm, name)

namespace {

// Used as both the instance name and the product name of every pad read through XInput.
constexpr char16_t kXInputPadName[] = u"Controller (XBOX 360 For Windows)";
// The fallback cooperative level, used when foreground exclusive access fails.
constexpr DWORD kBackgroundShared = DISCL_BACKGROUND | DISCL_NONEXCLUSIVE;

// Truncated to 32 bits. lastRead is compared for equality, and lastSendTime differences use
// unsigned subtraction, which stays correct across wraparound.
uint32_t Tick() { return static_cast<uint32_t>(GetMilliSecondTick()); }

// Pad numbers given to the queries count from 1, while the table counts from 0.
bool PadNumberValid(int pad) { return pad >= 1 && pad <= InputSystem.padCount; }

// Zeroes every axis, slider and button, and sets every POV to -1, the centred hat.
void CentreState(JOYPAD_DI_STATE* state) {
  *state = JOYPAD_DI_STATE{};
  for (int32_t& pov : state->pov) pov = -1;
}

// Copies at most kJoypadNameUnits - 1 units and always writes the terminator.
void CopyName(char16_t* dst, const char16_t* src) {
  int i = 0;
  for (; src[i] && i < kJoypadNameUnits - 1; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// The default dead zone, put in place when none is set yet.
void GiveDefaultDeadZone(JOYPAD_RECORD& pad) {
  INPUT_SYSTEM& s = InputSystem;
  if (!s.defaultDeadZoneSet) {
    s.defaultDeadZoneSet = 1;
    s.defaultDeadZone = kDefaultPadDeadZone;
    s.defaultDeadZoneRatio = kDefaultPadDeadZoneRatio;
  }
  pad.deadZone = s.defaultDeadZone;
  pad.deadZoneRatio = s.defaultDeadZoneRatio;
}

// Labels used only in log lines. They share their index with kAxisOffsets.
const char16_t* const kAxisNames[6] = {u"X軸", u"Y軸", u"Z軸", u"Rx軸", u"Ry軸", u"Rz軸"};
const DWORD kAxisOffsets[6] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};

// Rescales the 0..65536 dead zone to DirectInput's 0..10000. For example, 13107 becomes 13107 *
// 10000 / 65536 = 1999.
HRESULT SetAxisDeadZone(IDirectInputDevice8W* d, int axis, int deadZone) {
  DIPROPDWORD p{};
  p.diph = DIPROPHEADER{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), kAxisOffsets[axis], DIPH_BYOFFSET};
  p.dwData = static_cast<DWORD>(static_cast<int64_t>(deadZone) * 10000 / 65536);
  return d->SetProperty(DIPROP_DEADZONE, &p.diph);
}

void LogGuid(const char16_t* format, const GUID& g) {
  LogWriteFormatUTF16LE(format, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                        g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Upper-cases only ASCII letters in a copy of name, then searches it for needle. A lower-case
// needle never matches.
bool ContainsUpper(const char16_t* name, const char16_t* needle) {
  char16_t upper[kJoypadNameUnits];
  int n = 0;
  for (; name[n] && n < kJoypadNameUnits - 1; ++n) {
    char16_t c = name[n];
    upper[n] = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  }
  upper[n] = 0;
  std::u16string_view hay(upper), want(needle);
  return hay.find(want) != std::u16string_view::npos;
}

// Called once per attached game controller. It builds the device in the next free table slot,
// which is committed only by the ++padCount at the end.
BOOL EnumJoypadDeviceCallbackWin(const DIDEVICEINSTANCEW* device, void*) {
  INPUT_SYSTEM& s = InputSystem;
  // The table holds 16 pads; a full table takes no more.
  if (s.padCount >= kJoypadMax) return DIENUM_STOP;
  LogWriteTextUTF16LE(u"DirectInput 対応入力装置を検出しました");
  LogIndentIncrease();
  LogIndentIncrease();
  LogGuid(u"Device Product GUID  : %08x,%04x,%04x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x", device->guidProduct);
  LogGuid(u"Device Instance GUID : %08x,%04x,%04x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x", device->guidInstance);
  LogIndentDecrease();
  JOYPAD_RECORD& pad = s.pads[s.padCount];
  pad = JOYPAD_RECORD{};
  // -1 marks a pad that is not read through XInput.
  pad.xinputIndex = -1;
  IDirectInputDevice8W* d = nullptr;
  HANDLE event = nullptr;
  // Releases whatever has been obtained so far, clears the slot and closes the log indent opened
  // above. It returns DIENUM_CONTINUE, so the next device is tried in the same slot.
  auto abort = [&] {
    if (d) {
      d->SetEventNotification(nullptr);
      d->Release();
    }
    if (event) KERNEL32(CloseHandle)(event);
    for (JOYPAD_MOTOR& m : pad.motors) {
      if (m.effect) m.effect->Release();
    }
    pad = JOYPAD_RECORD{};
    LogIndentDecrease();
    LogWriteTextUTF16LE(u"検出した DirectInput 対応入力装置の初期化を中断します");
    return DIENUM_CONTINUE;
  };

  LogWriteTextUTF16LE(u"DirectInputDevice8 の作成... ");
  HRESULT r = s.directInput->CreateDevice(device->guidInstance, &d, nullptr);
  if (FAILED(r) || !d) {
    // Cleared, so abort does not release a pointer left by the failed call.
    d = nullptr;
    LogWriteFormatUTF16LE(u"失敗 Error Code :0x%08x", static_cast<unsigned>(r));
    return abort();
  }
  LogWriteTextUTF16LE(u"成功\n");
  pad.instanceGuid = device->guidInstance;
  pad.productGuid = device->guidProduct;
  LogWriteTextUTF16LE(u"DirectInputDevice の情報を取得します... ");
  DIDEVICEINSTANCEW info{};
  info.dwSize = sizeof(info);
  r = d->GetDeviceInfo(&info);
  if (FAILED(r)) {
    LogWriteFormatUTF16LE(u"失敗 ErrorCode :%08x", static_cast<unsigned>(r));
    return abort();
  }
  LogWriteTextUTF16LE(u"成功\n");
  CopyName(pad.instanceName, info.tszInstanceName);
  CopyName(pad.productName, info.tszProductName);
  LogIndentIncrease();
  LogWriteFormatUTF16LE(u"Device Product Name  : %s", pad.productName);
  LogWriteFormatUTF16LE(u"Device Instance Name : %s", pad.instanceName);
  LogIndentDecrease();

  LogWriteTextUTF16LE(u"検出した DirectInput 対応入力装置が Xbox360コントローラーか確認... ");
  // The name tests ignore ASCII case. The later tests run only when the earlier ones fail.
  bool match = ContainsUpper(pad.instanceName, u"XBOX 360 FOR WINDOWS");
  if (!match) {
    LogWriteTextUTF16LE(u"不一致\n");
    LogWriteTextUTF16LE(u"検出した DirectInput 対応入力装置が XboxOneコントローラーか確認... ");
    match = ContainsUpper(pad.instanceName, u"XBOX ONE FOR WINDOWS");
    if (!match) {
      LogWriteTextUTF16LE(u"不一致\n");
      if (GetWindowsVersionCode() > WINDOWS_VERSION_81) {
        LogWriteTextUTF16LE(u"検出した DirectInput 対応入力装置が XInput 対応コントローラーか確認... ");
        match = IsXInputDeviceWin(pad.productGuid) != 0;
        if (!match) LogWriteTextUTF16LE(u"不一致\n");
      }
    }
  }
  if (match) {
    LogWriteTextUTF16LE(u"一致\n");
    // A matching device is dropped whenever any XInput pad is already in the table, not only its
    // own counterpart.
    for (int i = 0; i < s.padCount; ++i) {
      if (s.pads[i].xinputIndex >= 0) return abort();  // already read through XInput
    }
  }

  LogWriteTextUTF16LE(u"DirectInputDevice のデータ形式に JOYSTICK 形式を設定... ");
  // The joystick format matches the DIJOYSTATE that UpdateJoypadWin reads.
  if (FAILED(d->SetDataFormat(&c_dfDIJoystick))) return abort();
  LogWriteTextUTF16LE(u"成功\n");
  HWND window = GetMainWindowHwnd();
  LogWriteTextUTF16LE(u"DirectInputDevice の協調レベルに DISCL_FOREGROUND | DISCL_EXCLUSIVE を設定... ");
  // Foreground exclusive access is tried first, then background shared. If both fail, the failure
  // is only logged.
  r = d->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE);
  if (FAILED(r)) {
    LogWriteFormatUTF16LE(u"失敗 Error Code :0x%08x", static_cast<unsigned>(r));
    LogWriteTextUTF16LE(u"DirectInputDevice の協調レベルに DISCL_BACKGROUND | DISCL_NONEXCLUSIVE を設定... ");
    r = d->SetCooperativeLevel(window, kBackgroundShared);
    if (FAILED(r)) LogWriteFormatUTF16LE(u"失敗 Error Code :0x%08x", static_cast<unsigned>(r));
    else LogWriteTextUTF16LE(u"成功\n");
  } else {
    LogWriteTextUTF16LE(u"成功\n");
  }
  for (int a = 0; a < 6; ++a) {
    LogWriteFormatUTF16LE(u"DirectInputDevice から取得する %s の値の範囲を設定... ", kAxisNames[a]);
    DIPROPRANGE range{};
    range.diph = DIPROPHEADER{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), kAxisOffsets[a], DIPH_BYOFFSET};
    // Every axis reports -1000..1000, the same scale the XInput and winmm conversions produce.
    range.lMin = -1000;
    range.lMax = 1000;
    r = d->SetProperty(DIPROP_RANGE, &range.diph);
    if (FAILED(r)) LogWriteFormatUTF16LE(u"失敗 Error Code :0x%08x", static_cast<unsigned>(r));
    else LogWriteTextUTF16LE(u"成功\n");
  }
  // Set before the per-axis dead zones below, which read pad.deadZone.
  GiveDefaultDeadZone(pad);
  LogWriteTextUTF16LE(u"DirectInputDevice のボタンの数を取得... ");
  DIDEVCAPS caps{};
  caps.dwSize = sizeof(caps);
  // A device whose capabilities cannot be read is dropped.
  if (FAILED(d->GetCapabilities(&caps))) return abort();
  pad.buttonCount = static_cast<int>(caps.dwButtons);
  LogWriteFormatUTF16LE(u"成功　ボタンの数は %d 個です", pad.buttonCount);
  for (int a = 0; a < 6; ++a) {
    LogWriteFormatUTF16LE(u"DirectInputDevice の %s のデッドゾーンを設定... ", kAxisNames[a]);
    r = SetAxisDeadZone(d, a, pad.deadZone);
    if (FAILED(r)) LogWriteFormatUTF16LE(u"失敗 Error Code :0x%08x", static_cast<unsigned>(r));
    else LogWriteTextUTF16LE(u"成功\n");
  }

  DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
  LONG direction[2] = {0, 0};
  LogWriteTextUTF16LE(u"DirectInputDevice の DirectInputEffect No.0 を作成... ");
  // Attack level 0 over half a second, and a fade to 0 over one second.
  DIENVELOPE envelope{sizeof(DIENVELOPE), 0, DI_SECONDS / 2, 0, DI_SECONDS};
  // Magnitude 10000, no offset or phase, and a period of 1.5 seconds.
  DIPERIODIC periodic{10000, 0, 0, DI_SECONDS * 3 / 2};
  DIEFFECT sine{sizeof(DIEFFECT), DIEFF_POLAR | DIEFF_OBJECTOFFSETS, INFINITE, 0, DI_FFNOMINALMAX, DIEB_NOTRIGGER, 0,
                2, axes, direction, &envelope, sizeof(periodic), &periodic, 0};
  // The sine effect goes to motor 1 and the constant force to motor 0. If either fails, that motor
  // stays null and the pad is kept.
  r = d->CreateEffect(GUID_Sine, &sine, &pad.motors[1].effect, nullptr);
  if (FAILED(r)) {
    pad.motors[1].effect = nullptr;
    LogWriteFormatUTF16LE(u"失敗 Error Code :0x%08x", static_cast<unsigned>(r));
  } else {
    LogWriteTextUTF16LE(u"成功\n");
  }
  LogWriteTextUTF16LE(u"DirectInputDevice の DirectInputEffect No.1 を作成... ");
  DICONSTANTFORCE constant{10000};
  DIEFFECT force{sizeof(DIEFFECT), DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS, INFINITE, 0, DI_FFNOMINALMAX, DIEB_NOTRIGGER,
                 0, 2, axes, direction, nullptr, sizeof(constant), &constant, 0};
  r = d->CreateEffect(GUID_ConstantForce, &force, &pad.motors[0].effect, nullptr);
  if (FAILED(r)) {
    pad.motors[0].effect = nullptr;
    LogWriteFormatUTF16LE(u"失敗 Error Code :0x%08x", static_cast<unsigned>(r));
  } else {
    LogWriteTextUTF16LE(u"成功\n");
  }

  LogWriteTextUTF16LE(u"DirectInputDevice の通知処理用の Event を作成... ");
  // A manual-reset event that starts unsignalled. It stays null, and the device is dropped, when
  // CreateEventA is not available.
  event = KERNEL32(CreateEventA) ? KERNEL32(CreateEventA)(nullptr, 1, 0, nullptr) : nullptr;
  if (!event) return abort();
  LogWriteTextUTF16LE(u"成功\n");
  LogWriteTextUTF16LE(u"DirectInputDevice の通知処理用の Event を DirectInputDevice に設定... ");
  r = d->SetEventNotification(event);
  // DI_POLLEDDEVICE is accepted. Such a device is still read by polling in UpdateJoypadWin.
  if (r != DI_OK && r != DI_POLLEDDEVICE) return abort();
  LogWriteTextUTF16LE(u"成功\n");
  LogWriteTextUTF16LE(u"DirectInputDevice のアクセス権を取得... ");
  r = d->Acquire();
  // A failed acquire is retried once after switching to background shared access.
  if (FAILED(r)) {
    LogWriteFormatUTF16LE(u"失敗 Error Code :0x%08x", static_cast<unsigned>(r));
    LogWriteTextUTF16LE(u"DirectInputDevice の協調レベルを DISCL_BACKGROUND | DISCL_NONEXCLUSIVE に変更... ");
    d->SetCooperativeLevel(window, kBackgroundShared);
    if (FAILED(d->Acquire())) return abort();
  }
  LogWriteTextUTF16LE(u"成功\n");
  // The slot holds the device and event only from here on, so abort never has to look at the
  // slot's own fields.
  pad.device = d;
  pad.event = event;
  CentreState(&pad.state);
  LogWriteFormatUTF16LE(u"検出した DirectInput 対応入力装置を入力ナンバー %d で登録します", s.padCount);
  ++s.padCount;
  LogIndentDecrease();
  LogWriteTextUTF16LE(u"検出した DirectInput 対応入力装置の初期化は正常に終了しました\n");
  // Enumeration stops once the table is full.
  return s.padCount >= kJoypadMax ? DIENUM_STOP : DIENUM_CONTINUE;
}

// Prologue and read of a pad query: false when the query must return *result at once.
bool PadQueryPrologue(int* result) { return InputQueryPrologue(result); }

// Refreshes the pad before a query reads its state. Out-of-range numbers are skipped here, and the
// caller reports them.
void ReadPadIfNumbered(int pad) {
  if (pad >= 1 && pad <= kJoypadMax && pad <= InputSystem.padCount) UpdateJoypadWin(pad - 1);
}

}  // namespace

// ---- Conversions ----

int ConvertWinmmAxis(uint32_t value, int deadZone) {
  // Input is winmm's 0..0xFFFF. The ends and the exact centre map straight to -1000, 0 and 1000.
  if (value == 0) return -1000;
  if (value == 0x7FFF) return 0;
  if (value == 0xFFFF) return 1000;
  // 64-bit: dead zone x 32768 reaches 2^31 at ratio 1.0.
  int64_t v = value, h = static_cast<int64_t>(deadZone) * 32768 / 65536, g = 32768 - h;
  // For example, with deadZone 13107, h = 6553 and g = 26215. The value 10000 gives -16215 * 1000
  // / 26215 = -618, and anything from 26215 to 39321 gives 0.
  if (v < g) return static_cast<int>(-(g - v) * 1000 / g);
  if (v > 32768 + h) return static_cast<int>((v - h - 32768) * 1000 / g);
  return 0;
}

int ConvertXInputStick(int value, int deadZone) {
  // For example, with deadZone 13107, h = 6553, and the value 16384 gives 9831 * 1000 / 26214 =
  // 375. The extremes map exactly to -1000 and 1000.
  if (value == -32768) return -1000;
  if (value == 32767) return 1000;
  int64_t v = value, h = static_cast<int64_t>(deadZone) * 32767 / 65536;
  if (v < -h) return static_cast<int>((v + h) * 1000 / (32767 - h));
  if (v > h) return static_cast<int>((v - h) * 1000 / (32767 - h));
  return 0;
}

int ConvertXInputTrigger(int trigger, int deadZone) {
  // For example, deadZone 13107 gives a threshold of 50, so a trigger at 150 gives 100 * 1000 /
  // 205 = 487.
  int64_t t = static_cast<int64_t>(deadZone) * 255 / 65536;
  if (trigger > t) return static_cast<int>((trigger - t) * 1000 / (255 - t));
  return 0;
}

// Returns hundredths of a degree clockwise from up. The tests run in order, so up with down gives
// 0 and left with right gives 9000. Only no direction gives -1.
int XInputDpadToPov(unsigned int b) {
  bool up = b & XINPUT_GAMEPAD_DPAD_UP, down = b & XINPUT_GAMEPAD_DPAD_DOWN;
  bool left = b & XINPUT_GAMEPAD_DPAD_LEFT, right = b & XINPUT_GAMEPAD_DPAD_RIGHT;
  if (up && !left && !right) return 0;
  if (up && right) return 4500;
  if (right && !up && !down) return 9000;
  if (down && right) return 13500;
  if (down && !left && !right) return 18000;
  if (down && left) return 22500;
  if (left && !up && !down) return 27000;
  if (up && left) return 31500;
  return -1;
}

// Bit 1 is down, 2 left, 4 right and 8 up, set by the first POV or by any nonzero axis. Buttons
// 0..23 go to bits 4..27 when their high bit is set. A diagonal POV sets two direction bits.
int JoypadStateButtonBits(const JOYPAD_DI_STATE& st) {
  int bits = 0;
  int pov = st.pov[0];
  bool up = pov == 0 || pov == 4500 || pov == 31500;
  bool right = pov == 4500 || pov == 9000 || pov == 13500;
  bool down = pov == 13500 || pov == 18000 || pov == 22500;
  bool left = pov == 22500 || pov == 27000 || pov == 31500;
  if (st.y > 0 || down) bits |= 1;
  if (st.x < 0 || left) bits |= 2;
  if (st.x > 0 || right) bits |= 4;
  if (st.y < 0 || up) bits |= 8;
  for (int k = 0; k < 24; ++k) {
    if (st.buttons[k] & 0x80) bits |= 1 << (4 + k);
  }
  return bits;
}

// ---- Queries ----

int GetJoypadCount() { return InputSystem.padCount; }

// Returns 0 for a pad number outside the table.
int GetJoypadButtonBits(int pad) {
  int result;
  if (!PadQueryPrologue(&result)) return result;
  ReadPadIfNumbered(pad);
  if (!PadNumberValid(pad)) return 0;
  return JoypadStateButtonBits(InputSystem.pads[pad - 1].state);
}

int CopyJoypadDirectInputRecord(int pad, JOYPAD_DI_STATE* buffer) {
  int result;
  if (!PadQueryPrologue(&result)) return result;
  ReadPadIfNumbered(pad);
  // On an invalid number the caller's buffer still gets a centred state, and the result is -1.
  if (!PadNumberValid(pad)) {
    if (buffer) CentreState(buffer);
    return -1;
  }
  if (buffer) *buffer = InputSystem.pads[pad - 1].state;
  return 0;
}

int CopyJoypadXInputRecord(int pad, JOYPAD_XINPUT_STATE* buffer) {
  int result;
  if (!PadQueryPrologue(&result)) return result;
  ReadPadIfNumbered(pad);
  // A pad that is not an XInput pad also gets a zeroed record and -1.
  if (!PadNumberValid(pad) || InputSystem.pads[pad - 1].xinputIndex < 0) {
    if (buffer) *buffer = JOYPAD_XINPUT_STATE{};
    return -1;
  }
  if (buffer) *buffer = InputSystem.pads[pad - 1].xinputState;
  return 0;
}

// Reads the table only and does not refresh the pad.
int IsXInputPad(int pad) {
  int result;
  if (!PadQueryPrologue(&result)) return result;
  if (!PadNumberValid(pad)) return -1;
  return InputSystem.pads[pad - 1].xinputIndex >= 0 ? 1 : 0;
}

int SetPadDeadZoneRatio(int pad, double ratio) {
  int result;
  if (!PadQueryPrologue(&result)) return result;
  if (!PadNumberValid(pad)) return 0;
  // The ratio is clamped to 0..1 and scaled to 0..65536, so 0.25 gives 16384. Only a change
  // reaches the DirectInput axes. XInput and winmm pads use the new value at their next read.
  if (ratio < 0.0) ratio = 0.0;
  if (ratio > 1.0) ratio = 1.0;
  JOYPAD_RECORD& p = InputSystem.pads[pad - 1];
  p.deadZoneRatio = ratio;
  int deadZone = static_cast<int>(ratio * 65536);
  if (deadZone != p.deadZone) {
    p.deadZone = deadZone;
    ApplyJoypadDeadZoneWin(pad - 1);
  }
  return 0;
}

int SetupJoypads() {
  if (!InputSystem.initialised) return -1;
  if (SetupJoypadsWin() == -1) return -1;
  LogWriteTextUTF16LE(u"ジョイパッドの初期化は正常に終了しました\n");
  return 0;
}

int TerminateJoypads() {
  if (!InputSystem.initialised) return -1;
  return TerminateJoypadsWin();
}

// Both this and UpdateJoypadVibration run the same upkeep.
int ProcessJoypadVibration() {
  if (InputSystem.initialised) UpdateJoypadVibrationWin();
  return 0;
}

int UpdateJoypadVibration() {
  if (InputSystem.initialised) UpdateJoypadVibrationWin();
  return 0;
}

// ---- The Windows half ----

void LoadXInputLibraryWin() {
  INPUT_SYSTEM& s = InputSystem;
  LogWriteTextUTF16LE(u"XInput DLL の読み込み中... ");
  // Tried newest first. A loaded library may still lack either entry, so both pointers are tested
  // wherever they are used.
  const char16_t* names[] = {u"xinput1_4.dll", u"xinput1_3.dll", u"xinput9_1_0.dll"};
  for (const char16_t* name : names) {
    s.xinputLibrary = win::LoadLibraryW(name);
    if (s.xinputLibrary) break;
  }
  if (!s.xinputLibrary) {
    LogWriteTextUTF16LE(u"失敗、XInputは使用しません\n");
    return;
  }
  LogWriteTextUTF16LE(u"成功\n");
  s.xinputGetState = reinterpret_cast<XInputGetStateFunction>(win::GetProcAddress(s.xinputLibrary, "XInputGetState"));
  s.xinputSetState = reinterpret_cast<XInputSetStateFunction>(win::GetProcAddress(s.xinputLibrary, "XInputSetState"));
}

// Clears the pointers as well, so later checks see no XInput.
void UnloadXInputLibraryWin() {
  INPUT_SYSTEM& s = InputSystem;
  if (s.xinputLibrary) win::FreeLibrary(s.xinputLibrary);
  s.xinputLibrary = nullptr;
  s.xinputGetState = nullptr;
  s.xinputSetState = nullptr;
}

// Needs the DirectInput object unless it is flagged unusable. Existing pads are torn down first.
// XInput slots 0..3 fill the front of the table, followed by DirectInput devices from enumeration.
int SetupJoypadsWin() {
  INPUT_SYSTEM& s = InputSystem;
  if (!s.directInputUnusable && !DirectInputObjectExists()) return -1;
  TerminateJoypads();
  LogWriteTextUTF16LE(u"ジョイパッドの初期化... \n");
  LogIndentIncrease();
  s.padCount = 0;
  LogWriteTextUTF16LE(u"XInput 対応コントローラーのチェックを開始します");
  LogIndentIncrease();
  if (s.xinputLibrary && s.xinputGetState) {
    for (DWORD i = 0; i < 4; ++i) {
      LogWriteFormatUTF16LE(u"XInput 対応コントローラー No.%d をチェック", static_cast<int>(i));
      XINPUT_STATE reading{};
      // An unconnected slot is skipped, so XInput pads can have gaps in xinputIndex but not in the
      // table.
      if (s.xinputGetState(i, &reading) != ERROR_SUCCESS) {
        LogWriteFormatUTF16LE(u"XInput 対応コントローラー No.%d の接続は確認できませんでした", static_cast<int>(i));
        continue;
      }
      LogWriteFormatUTF16LE(u"XInput 対応コントローラー No.%d の接続を確認しました", static_cast<int>(i));
      JOYPAD_RECORD& pad = s.pads[s.padCount];
      pad = JOYPAD_RECORD{};
      pad.xinputIndex = static_cast<int>(i);
      GiveDefaultDeadZone(pad);
      // Matches the 16 bits of wButtons copied into xinputState.
      pad.buttonCount = 16;
      CopyName(pad.instanceName, kXInputPadName);
      CopyName(pad.productName, kXInputPadName);
      LogWriteFormatUTF16LE(u"XInput 対応コントローラー No.%d を入力ナンバー %d で登録します", static_cast<int>(i),
                            s.padCount);
      ++s.padCount;
    }
  }
  // The number of leading XInput entries. UpdateJoypadWin subtracts it from a table index to get a
  // winmm joystick id.
  s.xinputPadCount = s.padCount;
  LogIndentDecrease();
  LogWriteTextUTF16LE(u"XInput 対応コントローラーのチェック完了");
  if (s.directInputUnusable) {
    LogIndentDecrease();
    return 0;
  }
  LogWriteTextUTF16LE(u"DirectInput 対応ジョイパッドの列挙を開始します");
  LogIndentIncrease();
  // Only attached game controllers are listed. The callback adds each one and stops when the table
  // is full.
  s.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumJoypadDeviceCallbackWin, nullptr, DIEDFL_ATTACHEDONLY);
  LogIndentDecrease();
  LogWriteTextUTF16LE(u"DirectInput 対応ジョイパッドの列挙終了");
  LogIndentDecrease();
  return 0;
}

// Appends winmm joysticks from id 0 and stops at the first id whose capability query fails. The id
// is not stored, so UpdateJoypadWin recovers it as the table index minus xinputPadCount.
void AddWinmmJoysticksWin() {
  INPUT_SYSTEM& s = InputSystem;
  WinAPI_EnsureLoaded();
  auto getCaps = WINMM(joyGetDevCapsW);
  if (!getCaps) return;
  // The table holds 16 pads: with XInput pads before them, fewer winmm joysticks fit.
  for (UINT id = 0; id < 16 && s.padCount < kJoypadMax; ++id) {
    JOYCAPSW caps{};
    if (getCaps(id, &caps, sizeof(caps)) != JOYERR_NOERROR) break;
    JOYPAD_RECORD& pad = s.pads[s.padCount];
    pad = JOYPAD_RECORD{};
    pad.xinputIndex = -1;
    // Set only when the joystick has both a Z and an R axis.
    pad.hasZAndR = (caps.wCaps & JOYCAPS_HASZ) && (caps.wCaps & JOYCAPS_HASR) ? 1 : 0;
    pad.winmmCaps = caps.wCaps;
    GiveDefaultDeadZone(pad);
    pad.buttonCount = static_cast<int>(caps.wNumButtons);
    CentreState(&pad.state);
    ++s.padCount;
  }
}

// For DirectInput pads, each effect is stopped, unloaded and released before the device itself.
// Every slot is then cleared, whatever its kind.
int TerminateJoypadsWin() {
  INPUT_SYSTEM& s = InputSystem;
  for (int i = 0; i < s.padCount && i < kJoypadMax; ++i) {
    JOYPAD_RECORD& pad = s.pads[i];
    if (pad.device) {
      pad.device->Unacquire();
      pad.device->SetEventNotification(nullptr);
      for (JOYPAD_MOTOR& m : pad.motors) {
        if (!m.effect) continue;
        m.effect->Stop();
        m.effect->Unload();
        m.effect->Release();
        m.effect = nullptr;
      }
      pad.device->Release();
      if (pad.event) KERNEL32(CloseHandle)(pad.event);
    }
    pad = JOYPAD_RECORD{};
  }
  s.padCount = 0;
  return 0;
}

// The pad kind is chosen by xinputIndex, then by device, else winmm. Each kind reads at most once
// per millisecond tick and otherwise keeps its stored state.
int UpdateJoypadWin(int index) {
  INPUT_SYSTEM& s = InputSystem;
  if (index < 0 || index >= s.padCount || index >= kJoypadMax) return -1;
  JOYPAD_RECORD& pad = s.pads[index];
  uint32_t now = Tick();

  if (pad.xinputIndex >= 0) {
    if (pad.lastRead == now || !s.xinputGetState) return 0;
    pad.lastRead = now;
    XINPUT_STATE reading{};
    // lastRead is already set, so a failed read is not retried until the next tick.
    if (s.xinputGetState(static_cast<DWORD>(pad.xinputIndex), &reading) != ERROR_SUCCESS) {
      pad.xinputState = JOYPAD_XINPUT_STATE{};
      for (int32_t& pov : pad.state.pov) pov = -1;
      return 0;
    }
    const XINPUT_GAMEPAD& g = reading.Gamepad;
    for (int b = 0; b < 16; ++b) pad.xinputState.buttons[b] = (g.wButtons >> b) & 1;
    pad.xinputState.leftTrigger = g.bLeftTrigger;
    pad.xinputState.rightTrigger = g.bRightTrigger;
    pad.xinputState.thumbLX = g.sThumbLX;
    pad.xinputState.thumbLY = g.sThumbLY;
    pad.xinputState.thumbRX = g.sThumbRX;
    pad.xinputState.thumbRY = g.sThumbRY;
    JOYPAD_DI_STATE& st = pad.state;
    st.x = ConvertXInputStick(g.sThumbLX, pad.deadZone);
    // Y is negated because XInput counts up as positive, while this state counts down as positive,
    // which is what JoypadStateButtonBits tests.
    st.y = -ConvertXInputStick(g.sThumbLY, pad.deadZone);
    st.rx = ConvertXInputStick(g.sThumbRX, pad.deadZone);
    st.ry = -ConvertXInputStick(g.sThumbRY, pad.deadZone);
    // The left trigger minus the right, each 0..1000. Both fully pressed gives 0.
    st.z = ConvertXInputTrigger(g.bLeftTrigger, pad.deadZone) - ConvertXInputTrigger(g.bRightTrigger, pad.deadZone);
    // The first ten state buttons, in this order. The rest keep their last values.
    const WORD order[10] = {XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_Y,
                            XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_BACK,
                            XINPUT_GAMEPAD_START, XINPUT_GAMEPAD_LEFT_THUMB, XINPUT_GAMEPAD_RIGHT_THUMB};
    for (int b = 0; b < 10; ++b) st.buttons[b] = (g.wButtons & order[b]) ? 128 : 0;
    st.pov[0] = XInputDpadToPov(g.wButtons);
    st.pov[1] = st.pov[2] = st.pov[3] = -1;
    return 0;
  }

  if (pad.device) {
    // A DirectInput pad is read again within the same tick only when its event signals new data.
    if (pad.lastRead == now && !(pad.event && KERNEL32(WaitForSingleObject)(pad.event, 0) == WAIT_OBJECT_0)) return 0;
    pad.lastRead = now;
    IDirectInputDevice8W* d = pad.device;
    DIJOYSTATE reading{};
    d->Poll();
    if (FAILED(d->GetDeviceState(sizeof(reading), &reading))) {
      // Pumping messages can run code that removes pads. So after the pump, the DirectInput object
      // must still exist and the slot must still hold this device, and a nonzero pump result also
      // counts as gone. Otherwise -1 is returned without touching the device.
      auto stillThere = [&] {
        return MessagePumpBody() == 0 && DirectInputObjectExists() && index < s.padCount && s.pads[index].device == d;
      };
      if (!stillThere()) return -1;
      if (FAILED(d->Acquire())) {
        d->SetCooperativeLevel(GetMainWindowHwnd(), kBackgroundShared);
        if (FAILED(d->Acquire())) return 0;  // the old state stays
      }
      if (!stillThere()) return -1;
      // If the read after reacquiring fails, the old state stays.
      if (FAILED(d->GetDeviceState(sizeof(reading), &reading))) return 0;
    }
    JOYPAD_DI_STATE& st = pad.state;
    st.x = reading.lX;
    st.y = reading.lY;
    st.z = reading.lZ;
    st.rx = reading.lRx;
    st.ry = reading.lRy;
    st.rz = reading.lRz;
    st.sliders[0] = reading.rglSlider[0];
    st.sliders[1] = reading.rglSlider[1];
    for (int i = 0; i < 4; ++i) st.pov[i] = static_cast<int32_t>(reading.rgdwPOV[i]);
    std::memcpy(st.buttons, reading.rgbButtons, sizeof(st.buttons));
    // The event is manual-reset, so it is cleared here. The next same-tick check then waits for
    // fresh data.
    if (pad.event && KERNEL32(WaitForSingleObject)(pad.event, 0) == WAIT_OBJECT_0) KERNEL32(ResetEvent)(pad.event);
    return 0;
  }

  // A winmm joystick.
  if (pad.lastRead == now) return 0;
  pad.lastRead = now;
  auto getPos = WINMM(joyGetPosEx);
  JOYINFOEX info{};
  info.dwSize = sizeof(info);
  info.dwFlags = JOY_RETURNALL;
  UINT id = static_cast<UINT>(index - s.xinputPadCount);
  // A missing entry or a failed read leaves the pad centred.
  if (!getPos || getPos(id, &info) != JOYERR_NOERROR) {
    CentreState(&pad.state);
    return 0;
  }
  JOYPAD_DI_STATE& st = pad.state;
  // R maps to rz, U to rx and V to ry. An axis the joystick lacks reads 0.
  st.x = ConvertWinmmAxis(info.dwXpos, pad.deadZone);
  st.y = ConvertWinmmAxis(info.dwYpos, pad.deadZone);
  st.z = (pad.winmmCaps & JOYCAPS_HASZ) ? ConvertWinmmAxis(info.dwZpos, pad.deadZone) : 0;
  st.rz = (pad.winmmCaps & JOYCAPS_HASR) ? ConvertWinmmAxis(info.dwRpos, pad.deadZone) : 0;
  st.rx = (pad.winmmCaps & JOYCAPS_HASU) ? ConvertWinmmAxis(info.dwUpos, pad.deadZone) : 0;
  st.ry = (pad.winmmCaps & JOYCAPS_HASV) ? ConvertWinmmAxis(info.dwVpos, pad.deadZone) : 0;
  for (int b = 0; b < 24; ++b) st.buttons[b] = (info.dwButtons & (1u << b)) ? 128 : 0;
  // 0xFFFF is winmm's centred POV and becomes -1, the same as the DirectInput-style state.
  st.pov[0] = (pad.winmmCaps & JOYCAPS_HASPOV) ? (info.dwPOV == 0xFFFF ? -1 : static_cast<int32_t>(info.dwPOV)) : -1;
  st.pov[1] = st.pov[2] = st.pov[3] = -1;
  return 0;
}

// Only ever sends "off". XInput pads get it more than a second after the last send, or on every
// call when running in the background is kept on. Each DirectInput effect is stopped and zeroed
// when it is marked on, has power, or was last sent over a second ago.
int UpdateJoypadVibrationWin() {
  INPUT_SYSTEM& s = InputSystem;
  if (!s.directInputUnusable && !DirectInputObjectExists()) return 0;
  uint32_t now = Tick();
  bool everyCall = GetKeepRunningInBackground() != 0;
  for (int i = 0; i < s.padCount && i < kJoypadMax; ++i) {
    JOYPAD_RECORD& pad = s.pads[i];
    if (pad.xinputIndex >= 0) {
      if (!s.xinputSetState) continue;
      // Unsigned subtraction, so the one-second test survives tick wraparound.
      if (!everyCall && now - pad.motors[0].lastSendTime <= 1000) continue;
      XINPUT_VIBRATION off{0, 0};
      s.xinputSetState(static_cast<DWORD>(pad.xinputIndex), &off);
      pad.motors[0].lastSendTime = now;
      continue;
    }
    for (JOYPAD_MOTOR& m : pad.motors) {
      if (!m.effect) continue;
      if (m.onState == 0 && m.power == 0 && now - m.lastSendTime <= 1000) continue;
      m.effect->Stop();
      LONG zero = 0;
      DIEFFECT parameters{};
      parameters.dwSize = sizeof(parameters);
      parameters.cbTypeSpecificParams = sizeof(zero);
      parameters.lpvTypeSpecificParams = &zero;
      m.effect->SetParameters(&parameters, DIEP_TYPESPECIFICPARAMS);
      m.lastSendTime = now;
      m.onState = 0;
      m.power = 0;
    }
  }
  return 0;
}

int ApplyJoypadDeadZoneWin(int index) {
  // Only DirectInput devices take a per-axis property. XInput and winmm pads apply pad.deadZone in
  // their conversions at read time.
  if (index < 0 || index >= InputSystem.padCount) return 0;
  JOYPAD_RECORD& pad = InputSystem.pads[index];
  if (!pad.device) return 0;
  for (int a = 0; a < 6; ++a) SetAxisDeadZone(pad.device, a, pad.deadZone);
  return 0;
}

int IsXInputDeviceWin(const GUID&) {
  // The system's device list (WMI) is not offered on this platform, so the answer is no. XInput pads are still
  // recognised among the DirectInput devices: the platform gives every pad it reads through XInput the name
  // "Controller (XBOX 360 For Windows)", which the name test before this one matches.
  return 0;
}
