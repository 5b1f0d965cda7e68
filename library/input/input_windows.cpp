// The Windows half of the input module: DirectInput 8 start and end, the keyboard refresh (DirectInput device
// or Windows' key state), the mouse buttons and wheel, and re-acquiring the devices on activation changes.
#include "library/core/clock.h"
#include "library/core/library_state.h"
#include "library/core/log.h"
#include "library/core/system_info_log.h"
#include "library/core/winapi_table.h"
#include "library/input/input_state.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "platform/include/win_kernel.h"

#include <cstring>

// Functions are looked up through the library's API table, so a missing one reads as null.
#define USER32(name) WINAPI_FN(user32, name)
#define KERNEL32(name) WINAPI_FN(kernel32, name)

namespace {

// Background, non-exclusive: the devices can be read while the window is not in front, and other
// programs still get the same input.
constexpr DWORD kBackgroundShared = DISCL_BACKGROUND | DISCL_NONEXCLUSIVE;

// Truncated to 32 bits. It is only compared for equality, to tell whether the keyboard was already
// refreshed in this millisecond.
uint32_t Tick() { return static_cast<uint32_t>(GetMilliSecondTick()); }

bool VistaOrLater() { return GetWindowsVersionCode() >= WINDOWS_VERSION_VISTA; }

// On failure all 256 bytes are zeroed, so callers read every key and button as up.
bool ReadKeyboardStateWindows(BYTE* keys) {
  WinAPI_EnsureLoaded();
  auto get = USER32(GetKeyboardState);
  if (!get || !get(keys)) {
    std::memset(keys, 0, 256);
    return false;
  }
  return true;
}

// A zero timeout makes this only a poll. A null handle or a missing function reads as not
// signalled.
bool EventSignalled(HANDLE event) {
  return event && KERNEL32(WaitForSingleObject) && KERNEL32(WaitForSingleObject)(event, 0) == WAIT_OBJECT_0;
}

template <class T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  // The pointer is nulled either way, so later checks see no object.
  object = nullptr;
}

// Creates the system mouse device; false (device released) on any failure.
bool CreateMouseDevice() {
  IDirectInputDevice8W* d = nullptr;
  if (FAILED(InputSystem.directInput->CreateDevice(GUID_SysMouse, &d, nullptr)) || !d) return false;
  // The mouse format with eight buttons, matching the eight bits ReadMouseButtonsWin builds.
  if (FAILED(d->SetDataFormat(&c_dfDIMouse2)) ||
      FAILED(d->SetCooperativeLevel(GetMainWindowHwnd(), kBackgroundShared))) {
    d->Release();
    return false;
  }
  InputSystem.mouseDevice = d;
  return true;
}

// Creates the system keyboard device with its notification event; false (all released) on any failure.
bool CreateKeyboardDevice() {
  IDirectInputDevice8W* d = nullptr;
  if (FAILED(InputSystem.directInput->CreateDevice(GUID_SysKeyboard, &d, nullptr)) || !d) return false;
  HANDLE event = nullptr;
  // Undoes the notification, the device and the event in one place, returning false so each
  // failure path can return its result.
  auto fail = [&] {
    d->SetEventNotification(nullptr);
    d->Release();
    if (event) KERNEL32(CloseHandle)(event);
    return false;
  };
  if (FAILED(d->SetDataFormat(&c_dfDIKeyboard)) ||
      FAILED(d->SetCooperativeLevel(GetMainWindowHwnd(), kBackgroundShared))) {
    return fail();
  }
  DIPROPDWORD buffer{};
  buffer.diph = DIPROPHEADER{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
  buffer.dwData = 100;
  // A failure here is only logged: the keyboard is read through GetDeviceState, not through the
  // buffer.
  if (FAILED(d->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph))) {
    LogWriteTextUTF16LE(u"キーボードのプロパティ設定に失敗しました\n");
  }
  // A manual-reset event (second argument 1), created unsignalled. It stays signalled after a key
  // change until UpdateKeyboardStateWin resets it.
  event = KERNEL32(CreateEventA) ? KERNEL32(CreateEventA)(nullptr, 1, 0, nullptr) : nullptr;
  HRESULT r = event ? d->SetEventNotification(event) : E_FAIL;
  // DI_POLLEDDEVICE is accepted too; then the event never signals and refreshes rely on the
  // millisecond check alone.
  if (r != DI_OK && r != DI_POLLEDDEVICE) {
    LogWriteTextUTF16LE(u"キーボードイベントのセットアップが失敗しました\n");
    return fail();
  }
  // Acquire gets a second try before the device is given up.
  if (FAILED(d->Acquire()) && FAILED(d->Acquire())) return fail();
  InputSystem.keyboardDevice = d;
  InputSystem.keyboardEvent = event;
  return true;
}

}  // namespace

int InitializeDirectInputWin() {
  INPUT_SYSTEM& s = InputSystem;
  // A non-null directInput (object or marker) or a run already in progress returns at once, so a
  // start runs only once until TerminateDirectInputWin clears the pointer.
  if (s.directInput != nullptr || s.initialisationRunning) return 0;
  s.initialisationRunning = 1;

  // Everything but the preserved fields starts afresh.
  const int initialised = s.initialised, requested = s.directInputRequested, unusable = s.directInputUnusable;
  const int dzSet = s.defaultDeadZoneSet, dz = s.defaultDeadZone;
  const double dzRatio = s.defaultDeadZoneRatio;
  // The reset also clears initialisationRunning, which is why it is set again below.
  s = INPUT_SYSTEM{};
  s.initialised = initialised;
  s.directInputRequested = requested;
  s.directInputUnusable = unusable;
  s.defaultDeadZoneSet = dzSet;
  s.defaultDeadZone = dz;
  s.defaultDeadZoneRatio = dzRatio;
  s.initialisationRunning = 1;
  s.directInput8InUse = 1;

  LoadXInputLibraryWin();

  bool withDirectInput = false;
  if (!s.directInputUnusable) {
    LogWriteTextUTF16LE(u"DirectInput関係初期化処理\n");
    LogIndentIncrease();
    LogWriteTextUTF16LE(u"DirectInput8 の取得を試みます...");
    IDirectInput8W* object = nullptr;
    HRESULT r = WinAPI_CoCreateInstanceOnMainThread(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IDirectInput8W, reinterpret_cast<void**>(&object), 0);
    if (FAILED(r) || !object) {
      object = nullptr;
      LogWriteTextUTF16LE(u"取得に失敗。");
    } else {
      LogWriteTextUTF16LE(u"成功\n");
      LogIndentIncrease();
      LogWriteTextUTF16LE(u"引き続き初期化処理... ");
      if (SUCCEEDED(object->Initialize(MainWindow.instance, DIRECTINPUT_VERSION))) {
        LogWriteTextUTF16LE(u"初期化成功\n");
      } else {
        LogWriteTextUTF16LE(u"初期化に失敗。");
        ReleaseAndClear(object);
      }
      LogIndentDecrease();
    }
    if (!object) {
      LogWriteTextUTF16LE(u"DirectInput を使用しません。\n");
      LogIndentDecrease();
      // A failed create or Initialize marks DirectInput unusable, so later starts skip it until
      // SetDirectInputEnabled(1) clears the mark.
      s.directInputUnusable = 1;
    } else {
      withDirectInput = true;
      s.directInput = object;
      MessagePumpBody();
      SetupJoypads();
      // Checked again after pad setup; the mouse and keyboard devices are created only while a
      // real object is held.
      if (DirectInputObjectExists()) {
        LogWriteTextUTF16LE(u"マウスデバイスの初期化... ");
        if (CreateMouseDevice()) LogWriteTextUTF16LE(u"初期化成功\n");
        else LogWriteTextUTF16LE(u"マウスデバイスの取得に失敗しました\n");
        s.lastKeyboardRefresh = Tick();
        LogWriteTextUTF16LE(u"キーボードデバイスの初期化... ");
        if (CreateKeyboardDevice()) LogWriteTextUTF16LE(u"初期化成功\n");
        else LogWriteTextUTF16LE(u"キーボードデバイスの取得に失敗しました\n");
      }
      s.lastKeyboardRefresh = Tick();
      LogIndentDecrease();
      LogWriteTextUTF16LE(u"DirectInput 関連の初期化は正常に終了しました\n");
    }
  }
  // Without DirectInput, winmm joysticks are added as pads and the marker is stored, so the next
  // start returns early and TerminateDirectInputWin only clears the pointer.
  if (!withDirectInput) {
    LogIndentIncrease();
    MessagePumpBody();
    SetupJoypads();
    AddWinmmJoysticksWin();
    LogWriteFormatUTF16LE(u"パッドの数は %d 個です\n", s.padCount);
    LogIndentDecrease();
    s.directInput = NoDirectInputMarker();
    LogWriteTextUTF16LE(u"入力関連の初期化をしました\n");
  }
  s.initialisationRunning = 0;
  return 0;
}

int TerminateDirectInputWin() {
  INPUT_SYSTEM& s = InputSystem;
  // Null means nothing was started. The marker path only clears the pointer. The object path stops
  // the pads first, then ends the keyboard notification before releasing the device and closing
  // its event.
  if (s.directInput == nullptr) return 0;
  if (s.directInput == NoDirectInputMarker()) {
    LogWriteTextUTF16LE(u"入力関連の終了処理... 完了\n");
    s.directInput = nullptr;
    return 0;
  }
  LogWriteTextUTF16LE(u"DirectInput 関連の終了処理... 完了\n");
  TerminateJoypads();
  if (s.keyboardDevice) {
    s.keyboardDevice->SetEventNotification(nullptr);
    s.keyboardDevice->Unacquire();
    ReleaseAndClear(s.keyboardDevice);
  }
  if (s.keyboardEvent) {
    KERNEL32(CloseHandle)(s.keyboardEvent);
    s.keyboardEvent = nullptr;
  }
  if (s.mouseDevice) {
    s.mouseDevice->Unacquire();
    ReleaseAndClear(s.mouseDevice);
  }
  ReleaseAndClear(s.directInput);
  UnloadXInputLibraryWin();
  return 0;
}

int UpdateKeyboardStateWin(int pumpFirst) {
  INPUT_SYSTEM& s = InputSystem;
  // Windows' key state is used when DirectInput is unusable, when there is no keyboard device, or
  // on Vista or later when DirectInput was not requested.
  bool windowsPath = s.directInputUnusable || !s.keyboardDevice || (!s.directInputRequested && VistaOrLater());
  if (windowsPath) {
    WinAPI_EnsureLoaded();
    uint32_t mainThread = GetLibraryMainThreadId();
    // GetKeyboardState reports the calling thread's input state, so only the library's main thread
    // reads it; other threads return 0 and keep the old table.
    if (mainThread != 0 && KERNEL32(GetCurrentThreadId) && KERNEL32(GetCurrentThreadId)() != mainThread) return 0;
    uint32_t now = Tick();
    // At most one refresh per millisecond tick; a second call in the same tick returns 0.
    if (now == s.lastKeyboardRefresh) return 0;
    s.lastKeyboardRefresh = now;
    // The tick is recorded before the pump, so when the pump returns nonzero the next read must
    // wait for a new tick.
    if (pumpFirst && MessagePumpBody() != 0) return 0;
    BYTE vk[256];
    ReadKeyboardStateWindows(vk);
    // Cleared first so codes with no pair read as not held.
    std::memset(s.keyStates, 0, sizeof(s.keyStates));
    for (const VK_TO_KEYCODE_PAIR* p = VK_TO_KEYCODE_TABLE; p->virtualKey != 0xFFFF; ++p) {
      // The whole byte is copied, so bit 7 (held) and Windows' low toggle bit both carry over.
      s.keyStates[p->keyCode & 0xFF] = vk[p->virtualKey & 0xFF];
    }
    // The mouse buttons from the same read are saved so ReadMouseButtonsWin can use them; X1 and
    // X2 are only taken on Vista or later.
    s.windowsMouseButtons[0] = (vk[1] & 0x80) ? 1 : 0;
    s.windowsMouseButtons[1] = (vk[2] & 0x80) ? 1 : 0;
    s.windowsMouseButtons[2] = (vk[4] & 0x80) ? 1 : 0;
    if (VistaOrLater()) {
      s.windowsMouseButtons[3] = (vk[5] & 0x80) ? 1 : 0;
      s.windowsMouseButtons[4] = (vk[6] & 0x80) ? 1 : 0;
    }
    s.windowsMouseButtonsValid = 1;
    return 1;
  }

  uint32_t now = Tick();
  // Within the same tick the device is read again only if its event says the keyboard changed.
  if (now == s.lastKeyboardRefresh && !EventSignalled(s.keyboardEvent)) return 0;
  if (pumpFirst && MessagePumpBody() != 0) return 0;
  if (!DirectInputObjectExists() || !s.keyboardDevice) return 0;
  // A failed read gets one Acquire and one retry before the refresh gives up with the old table.
  if (FAILED(s.keyboardDevice->GetDeviceState(256, s.keyStates))) {
    s.keyboardDevice->Acquire();
    if (FAILED(s.keyboardDevice->GetDeviceState(256, s.keyStates))) return 0;
  }
  s.lastKeyboardRefresh = now;
  if (EventSignalled(s.keyboardEvent)) KERNEL32(ResetEvent)(s.keyboardEvent);
  BYTE vk[256];
  ReadKeyboardStateWindows(vk);
  // One slot of the device table is overwritten with Windows' key state after each device read.
  s.keyStates[54] = vk[0xA1];
  return 1;
}

int ReadMouseButtonsWin() {
  INPUT_SYSTEM& s = InputSystem;
  // The DirectInput mouse is read only when it is usable, exists, is requested or the system is
  // older than Vista, and the window is active; otherwise Windows' state is used.
  if (!s.directInputUnusable && s.mouseDevice && (s.directInputRequested || !VistaOrLater()) && IsMainWindowActive()) {
    DIMOUSESTATE2 m{};
    if (FAILED(s.mouseDevice->GetDeviceState(sizeof(m), &m))) {
      s.mouseDevice->Acquire();
      if (FAILED(s.mouseDevice->GetDeviceState(sizeof(m), &m))) return 0;
    }
    // Each device read adds its wheel movement to the sum ReadMouseWheelWin takes notches from, so
    // button reads also collect wheel motion.
    s.directInputWheelSum += m.lZ;
    int bits = 0;
    for (int i = 0; i < 8; ++i) {
      if (m.rgbButtons[i] & 0x80) bits |= 1 << i;
    }
    return bits;
  }
  RefreshKeyboardState(1);
  int bits = 0;
  // The buttons saved by the last keyboard refresh are used once any refresh has run; until then
  // Windows' state is read here.
  if (s.windowsMouseButtonsValid) {
    for (int i = 0; i < 5; ++i) {
      if (s.windowsMouseButtons[i]) bits |= 1 << i;
    }
    return bits;
  }
  BYTE vk[256];
  ReadKeyboardStateWindows(vk);
  if (vk[1] & 0x80) bits |= 1;
  if (vk[2] & 0x80) bits |= 2;
  if (vk[4] & 0x80) bits |= 4;
  if (VistaOrLater()) {
    if (vk[5] & 0x80) bits |= 8;
    if (vk[6] & 0x80) bits |= 16;
  }
  return bits;
}

int TakeWheelNotches(int* sum, int clear) {
  // 250 gives 2 notches, leaving 10; -250 gives -2, leaving -10.
  int notches = *sum / 120;  // toward zero
  if (clear) *sum = *sum % 120;  // the remainder keeps the sum's sign
  return notches;
}

int ReadMouseWheelWin(int clear) {
  INPUT_SYSTEM& s = InputSystem;
  if (s.directInputUnusable || !s.mouseDevice || (!s.directInputRequested && VistaOrLater())) {
    return TakeWheelNotches(&MainWindow.wheelSumVertical, clear);
  }
  // The mouse is read first so the latest wheel motion is in the sum.
  ReadMouseButtonsWin();
  return TakeWheelNotches(&s.directInputWheelSum, clear);
}

// Pads get foreground exclusive access while the window is active, falling back to background
// shared when that level or Acquire fails. The keyboard is only re-acquired and the mouse is left
// as it is.
int ReacquireInputDevicesWin() {
  INPUT_SYSTEM& s = InputSystem;
  if (!DirectInputObjectExists()) return 0;
  HWND window = GetMainWindowHwnd();
  bool active = IsMainWindowActive() != 0;
  for (int i = 0; i < s.padCount; ++i) {
    IDirectInputDevice8W* d = s.pads[i].device;
    if (!d) continue;
    // DirectInput refuses a cooperative-level change on an acquired device, so each pad is
    // unacquired first.
    d->Unacquire();
    if (!active || FAILED(d->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE))) {
      d->SetCooperativeLevel(window, kBackgroundShared);
    }
    if (FAILED(d->Acquire())) {
      d->SetCooperativeLevel(window, kBackgroundShared);
      d->Acquire();
    }
  }
  if (s.keyboardDevice) {
    s.keyboardDevice->Unacquire();
    s.keyboardDevice->Acquire();
  }
  return 0;
}
