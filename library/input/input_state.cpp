// The input module's state and its queries over keyboard, mouse and touch. The reading itself (DirectInput or
// Windows' key state) is in input_windows.cpp; pads in game_pad.cpp.
#include "library/input/input_state.h"

#include "library/core/winapi_table.h"
#include "library/window/message_pump.h"
#include "library/window/upper_calls.h"
#include "library/window/window.h"
#include "library/window/window_style.h"

#include <cstring>

// Zero at program start. InputSystemInitialize and InitializeDirectInputWin fill it; the latter
// resets every field except the preserved ones.
INPUT_SYSTEM InputSystem{};

// Read by UpdateKeyboardStateWin, which copies each virtual key's state byte into the paired key
// code's slot until the 0xFFFF pair. One virtual key can feed two key codes, as 0x0D does here.
const VK_TO_KEYCODE_PAIR VK_TO_KEYCODE_TABLE[111] = {
    {0x41, 30},  {0x42, 48},  {0x43, 46},  {0x44, 32},  {0x45, 18},  {0x46, 33},  {0x47, 34},  {0x48, 35},
    {0x49, 23},  {0x4A, 36},  {0x4B, 37},  {0x4C, 38},  {0x4D, 50},  {0x4E, 49},  {0x4F, 24},  {0x50, 25},
    {0x51, 16},  {0x52, 19},  {0x53, 31},  {0x54, 20},  {0x55, 22},  {0x56, 47},  {0x57, 17},  {0x58, 45},
    {0x59, 21},  {0x5A, 44},  {0x30, 11},  {0x31, 2},   {0x32, 3},   {0x33, 4},   {0x34, 5},   {0x35, 6},
    {0x36, 7},   {0x37, 8},   {0x38, 9},   {0x39, 10},  {0x25, 203}, {0x26, 200}, {0x27, 205}, {0x28, 208},
    {0xBB, 39},  {0xBA, 146}, {0xDB, 26},  {0xDD, 27},  {0xC0, 145}, {0xE2, 43},  {0xBC, 51},  {0xDE, 144},
    {0xDF, 41},  {0xBD, 12},  {0xDC, 125}, {0xBE, 52},  {0xBF, 53},  {0x2E, 211}, {0x1B, 1},   {0x20, 57},
    {0x08, 14},  {0x09, 15},  {0x0D, 28},  {0x90, 69},  {0x60, 82},  {0x61, 79},  {0x62, 80},  {0x63, 81},
    {0x64, 75},  {0x65, 76},  {0x66, 77},  {0x67, 71},  {0x68, 72},  {0x69, 73},  {0x6A, 55},  {0x6B, 78},
    {0x6D, 74},  {0x6E, 83},  {0x6F, 181}, {0x0D, 156}, {0xA0, 42},  {0xA1, 54},  {0xA2, 29},  {0xA3, 157},
    {0x21, 201}, {0x22, 209}, {0x23, 207}, {0x24, 199}, {0x2D, 210}, {0xA4, 56},  {0xA5, 184}, {0x91, 70},
    {0x5D, 221}, {0x14, 58},  {0x2C, 183}, {0x13, 197}, {0x5B, 219}, {0x5C, 220}, {0xF4, 148}, {0x1C, 121},
    {0x1D, 123}, {0xF2, 112}, {0x70, 59},  {0x71, 60},  {0x72, 61},  {0x73, 62},  {0x74, 63},  {0x75, 64},
    {0x76, 65},  {0x77, 66},  {0x78, 67},  {0x79, 68},  {0x7A, 87},  {0x7B, 88},  {0xFFFF, 0xFFFF},
};

// -1 as a pointer value that no real object has, so null can keep meaning that no initialisation
// has run.
IDirectInput8W* NoDirectInputMarker() { return reinterpret_cast<IDirectInput8W*>(static_cast<intptr_t>(-1)); }

bool DirectInputObjectExists() {
  return InputSystem.directInput != nullptr && InputSystem.directInput != NoDirectInputMarker();
}

int EnsureInputSystem() {
  // Once the window has been asked to close, the module is not started and the query gets 0.
  if (GetWindowCloseRequestedFlag()) return 0;
  return InputSystemInitialize();
}

// The first query after a start only initialises and returns EnsureInputSystem's result (0)
// without reading, so a key that is held reads as not held on that call.
bool InputQueryPrologue(int* result) {
  // Calls WaitWhileWindowInactive unless the window is active or its activation is in progress.
  if (!IsMainWindowActive() && !MainWindow.activationInProgress) WaitWhileWindowInactive();
  if (!InputSystem.initialised) {
    *result = EnsureInputSystem();
    return false;
  }
  return true;
}

int InputSystemInitialize() {
  if (InputSystem.initialised) return 0;
  // Set before InitializeDirectInputWin, which keeps the initialised value it finds when it resets
  // the rest.
  InputSystem.initialised = 1;
  // The dead-zone defaults are set only once: the flag is among the preserved fields, so a later
  // start keeps any values changed since.
  if (!InputSystem.defaultDeadZoneSet) {
    InputSystem.defaultDeadZoneSet = 1;
    InputSystem.defaultDeadZone = kDefaultPadDeadZone;
    InputSystem.defaultDeadZoneRatio = kDefaultPadDeadZoneRatio;
  }
  InitializeDirectInputWin();
  for (JOYPAD_RECORD& pad : InputSystem.pads) {
    // Every POV starts at -1, the value DirectInput gives a centred POV.
    for (int32_t& pov : pad.state.pov) pov = -1;
  }
  return 0;
}

int InputSystemTerminate() {
  if (!InputSystem.initialised) return 0;
  TerminateDirectInputWin();
  InputSystem.initialised = 0;
  return 0;
}

// Read at each keyboard and mouse refresh and by the next start. use 0 also marks DirectInput
// unusable, so reads switch to Windows' key state at once and the next start does not try to
// create it.
int SetDirectInputEnabled(int use) {
  InputSystem.directInputRequested = use;
  InputSystem.directInputUnusable = use == 0 ? 1 : 0;
  return 0;
}

int CheckKeyDown(int keyCode) {
  int result;
  if (!InputQueryPrologue(&result)) return result;
  // The refresh may be skipped (same millisecond, another thread, nested call), and then the
  // earlier table is read.
  RefreshKeyboardState(1);
  // Key codes come from game data: one outside the table reads as not held instead of reading past it.
  if (keyCode < 0 || keyCode >= kKeyCodeCount) return 0;
  return (InputSystem.keyStates[keyCode] & 0x80) ? 1 : 0;
}

int CheckAnyInput(int kinds) {
  if (!GetMainWindowHwnd()) return -1;
  int result;
  if (!InputQueryPrologue(&result)) return result;
  if (kinds & 1) {
    RefreshKeyboardState(1);
    // Keys are scanned upward, so the lowest held key code is the one returned.
    for (int k = 0; k < kKeyCodeCount; ++k) {
      // Kanji, caps lock and kana can read as held while their mode is on.
      if (k == 148 || k == 58 || k == 112) continue;
      if (InputSystem.keyStates[k] & 0x80) return k;
    }
    // When no key in the table is held, the flag set by SetF10HeldFlag is reported as code 68.
    if (InputSystem.f10Held) return 68;
  }
  if (kinds & 2) {
    // Pads are numbered from 1; any pressed button gives -1, with no pad number.
    for (int pad = 1; pad <= InputSystem.padCount; ++pad) {
      if (GetJoypadButtonBits(pad) != 0) return -1;
    }
  }
  if (kinds & 4) {
    int x = 0, y = 0;
    GetMousePointInGraph(&x, &y);
    RECT client{};
    GetClientScreenRect(&client);
    // Mouse buttons count only while the window is active and the pointer is inside the client
    // area, edges included: a client 640 wide accepts x from 0 to 640.
    if (x >= 0 && y >= 0 && IsMainWindowActive() && x <= client.right - client.left && y <= client.bottom - client.top &&
        ReadMouseButtonsWin() != 0) {
      return -1;
    }
  }
  return 0;
}

int GetAllKeyState(uint8_t* keys) {
  int result;
  if (!InputQueryPrologue(&result)) return result;
  RefreshKeyboardState(1);
  // A null keys still refreshes the table and returns 0.
  if (!keys) return 0;
  for (int k = 0; k < kKeyCodeCount; ++k) keys[k] = (InputSystem.keyStates[k] & 0x80) ? 1 : 0;
  return 0;
}

int RefreshKeyboardState(int pumpFirst) {
  // The guard drops a nested refresh, such as one reached again through the message pump while a
  // refresh runs, which then returns 0 as if nothing changed.
  if (InputSystem.refreshGuard) return 0;
  InputSystem.refreshGuard = 1;
  int r = UpdateKeyboardStateWin(pumpFirst);
  InputSystem.refreshGuard = 0;
  return r;
}

int GetMouseButtonBits() { return ReadMouseButtonsWin(); }

int GetMouseClientPos(int* x, int* y) {
  int gx = 0, gy = 0;
  GetMousePointInGraph(&gx, &gy);
  if (x) *x = gx;
  if (y) *y = gy;
  return 0;
}

int GetMouseWheelDelta(int clear) { return ReadMouseWheelWin(clear); }

// Full screen: the point is converted by the graphics layer and kept unchanged when that fails.
// Windowed: it is scaled by the window scale rate, clamped to the scaled screen and moved to the
// client area's screen position.
int SetMouseClientPos(int x, int y) {
  int px = x, py = y;
  if (!IsWindowedMode()) {
    int dx, dy;
    if (GraphicsCalls.ConvertScreenPosToDisplayPos(x, y, &dx, &dy) >= 0) {
      px = dx;
      py = dy;
    }
  } else {
    int w = 0, h = 0;
    GraphicsCalls.GetGraphModeSize(&w, &h);
    double rx = 1.0, ry = 1.0;
    GetWindowScaleRate(&rx, &ry);
    // For a 640x480 screen at scale 1.5 the bounds are 960x720; x 700 becomes 1050 and is clamped
    // to 960.
    int sw = static_cast<int>(w * rx), sh = static_cast<int>(h * ry);
    px = static_cast<int>(x * rx);
    py = static_cast<int>(y * ry);
    if (px < 0) px = 0;
    if (px > sw) px = sw;
    if (py < 0) py = 0;
    if (py > sh) py = sh;
    RECT client{};
    GetClientScreenRect(&client);
    px += client.left;
    py += client.top;
    const MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
    // When maximised with a fixed client size, the picture is centred in the recorded client rect,
    // so half the spare width and height is added: a rect 1920 wide around a 960-wide picture adds
    // 480.
    if (MainWindow.maximisedFlag && !s.freeResizeFlag && !s.clientSizeSetFlag) {
      const RECT& rc = MainWindow.recordedClientRect;
      px += ((rc.right - rc.left) - sw) / 2;
      py += ((rc.bottom - rc.top) - sh) / 2;
    }
  }
  WinAPI_EnsureLoaded();
  if (auto setCursorPos = WINAPI_FN(user32, SetCursorPos)) setCursorPos(px, py);
  return 0;
}

int AddTouchFrame(const TOUCH_FRAME* frame) {
  if (!frame) return 0;
  // The frame is copied whole; only its count is then checked.
  InputSystem.touchFrame = *frame;
  // A frame never holds more than its 16 points; a larger count would send the queries past them.
  if (InputSystem.touchFrame.pointCount < 0) InputSystem.touchFrame.pointCount = 0;
  if (InputSystem.touchFrame.pointCount > kTouchFramePointMax) InputSystem.touchFrame.pointCount = kTouchFramePointMax;
  return 0;
}

const TOUCH_FRAME* LastTouchFrame() { return &InputSystem.touchFrame; }

int GetTouchPointCount() { return InputSystem.touchFrame.pointCount; }

int GetTouchPoint(int index, int* x, int* y, int* id, int* device, int* reserved) {
  // Indexes come from game data: a negative one is refused like one past the count.
  if (index < 0 || index >= InputSystem.touchFrame.pointCount) return -1;
  const TOUCH_POINT& p = InputSystem.touchFrame.points[index];
  if (x) *x = p.x;
  if (y) *y = p.y;
  if (id) *id = p.id;
  if (device) *device = p.device;
  // Only the first reserved value is handed out.
  if (reserved) *reserved = p.reserved[0];
  return 0;
}

// The flag CheckAnyInput reports as code 68.
int SetF10HeldFlag() {
  InputSystem.f10Held = 1;
  return 0;
}

int ClearF10HeldFlag() {
  InputSystem.f10Held = 0;
  return 0;
}
