// The keyboard as Windows shows it: GetKeyboardState by virtual key, and the DirectInput key codes that the
// DirectInput keyboard reports. SDL scancodes name physical key positions, as DirectInput's key codes do, so
// the code table is positional; the keypad Enter has a code of its own (156) beside the main Enter (28).
#include "platform/input/input_devices.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_user.h"

#include <cstring>

namespace {

// One row of the positional table: an SDL scancode with the DirectInput key code and the Windows
// virtual key for that key position.
struct ScancodeEntry {
  SDL_Scancode scancode;
  BYTE keyCode;     // DirectInput key code, 0 none
  BYTE virtualKey;  // Windows virtual key, 0 none
};

// Scancodes missing from this table get 0 in both Tables columns and count as no key. Some rows
// share a virtual key, such as the main and keypad Enter, so GetKeyboardState merges bytes with |=
// rather than setting them.
constexpr ScancodeEntry kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, 1, 0x1B},      {SDL_SCANCODE_1, 2, '1'},           {SDL_SCANCODE_2, 3, '2'},
    {SDL_SCANCODE_3, 4, '3'},            {SDL_SCANCODE_4, 5, '4'},           {SDL_SCANCODE_5, 6, '5'},
    {SDL_SCANCODE_6, 7, '6'},            {SDL_SCANCODE_7, 8, '7'},           {SDL_SCANCODE_8, 9, '8'},
    {SDL_SCANCODE_9, 10, '9'},           {SDL_SCANCODE_0, 11, '0'},          {SDL_SCANCODE_MINUS, 12, 0xBD},
    {SDL_SCANCODE_EQUALS, 13, 0xBB},     {SDL_SCANCODE_BACKSPACE, 14, 0x08}, {SDL_SCANCODE_TAB, 15, 0x09},
    {SDL_SCANCODE_Q, 16, 'Q'},           {SDL_SCANCODE_W, 17, 'W'},          {SDL_SCANCODE_E, 18, 'E'},
    {SDL_SCANCODE_R, 19, 'R'},           {SDL_SCANCODE_T, 20, 'T'},          {SDL_SCANCODE_Y, 21, 'Y'},
    {SDL_SCANCODE_U, 22, 'U'},           {SDL_SCANCODE_I, 23, 'I'},          {SDL_SCANCODE_O, 24, 'O'},
    {SDL_SCANCODE_P, 25, 'P'},           {SDL_SCANCODE_LEFTBRACKET, 26, 0xDB}, {SDL_SCANCODE_RIGHTBRACKET, 27, 0xDD},
    {SDL_SCANCODE_RETURN, 28, 0x0D},     {SDL_SCANCODE_LCTRL, 29, 0xA2},     {SDL_SCANCODE_A, 30, 'A'},
    {SDL_SCANCODE_S, 31, 'S'},           {SDL_SCANCODE_D, 32, 'D'},          {SDL_SCANCODE_F, 33, 'F'},
    {SDL_SCANCODE_G, 34, 'G'},           {SDL_SCANCODE_H, 35, 'H'},          {SDL_SCANCODE_J, 36, 'J'},
    {SDL_SCANCODE_K, 37, 'K'},           {SDL_SCANCODE_L, 38, 'L'},          {SDL_SCANCODE_SEMICOLON, 39, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 40, 0xDE}, {SDL_SCANCODE_GRAVE, 41, 0xC0},     {SDL_SCANCODE_LSHIFT, 42, 0xA0},
    {SDL_SCANCODE_BACKSLASH, 43, 0xDC},  {SDL_SCANCODE_Z, 44, 'Z'},          {SDL_SCANCODE_X, 45, 'X'},
    {SDL_SCANCODE_C, 46, 'C'},           {SDL_SCANCODE_V, 47, 'V'},          {SDL_SCANCODE_B, 48, 'B'},
    {SDL_SCANCODE_N, 49, 'N'},           {SDL_SCANCODE_M, 50, 'M'},          {SDL_SCANCODE_COMMA, 51, 0xBC},
    {SDL_SCANCODE_PERIOD, 52, 0xBE},     {SDL_SCANCODE_SLASH, 53, 0xBF},     {SDL_SCANCODE_RSHIFT, 54, 0xA1},
    {SDL_SCANCODE_KP_MULTIPLY, 55, 0x6A}, {SDL_SCANCODE_LALT, 56, 0xA4},     {SDL_SCANCODE_SPACE, 57, 0x20},
    {SDL_SCANCODE_CAPSLOCK, 58, 0x14},   {SDL_SCANCODE_F1, 59, 0x70},        {SDL_SCANCODE_F2, 60, 0x71},
    {SDL_SCANCODE_F3, 61, 0x72},         {SDL_SCANCODE_F4, 62, 0x73},        {SDL_SCANCODE_F5, 63, 0x74},
    {SDL_SCANCODE_F6, 64, 0x75},         {SDL_SCANCODE_F7, 65, 0x76},        {SDL_SCANCODE_F8, 66, 0x77},
    {SDL_SCANCODE_F9, 67, 0x78},         {SDL_SCANCODE_F10, 68, 0x79},       {SDL_SCANCODE_NUMLOCKCLEAR, 69, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 70, 0x91}, {SDL_SCANCODE_KP_7, 71, 0x67},      {SDL_SCANCODE_KP_8, 72, 0x68},
    {SDL_SCANCODE_KP_9, 73, 0x69},       {SDL_SCANCODE_KP_MINUS, 74, 0x6D},  {SDL_SCANCODE_KP_4, 75, 0x64},
    {SDL_SCANCODE_KP_5, 76, 0x65},       {SDL_SCANCODE_KP_6, 77, 0x66},      {SDL_SCANCODE_KP_PLUS, 78, 0x6B},
    {SDL_SCANCODE_KP_1, 79, 0x61},       {SDL_SCANCODE_KP_2, 80, 0x62},      {SDL_SCANCODE_KP_3, 81, 0x63},
    {SDL_SCANCODE_KP_0, 82, 0x60},       {SDL_SCANCODE_KP_PERIOD, 83, 0x6E}, {SDL_SCANCODE_NONUSBACKSLASH, 86, 0xE2},
    {SDL_SCANCODE_F11, 87, 0x7A},        {SDL_SCANCODE_F12, 88, 0x7B},       {SDL_SCANCODE_F13, 0x64, 0x7C},
    {SDL_SCANCODE_F14, 0x65, 0x7D},      {SDL_SCANCODE_F15, 0x66, 0x7E},     {SDL_SCANCODE_INTERNATIONAL2, 112, 0xF2},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0xE2}, {SDL_SCANCODE_INTERNATIONAL4, 121, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 123, 0x1D}, {SDL_SCANCODE_INTERNATIONAL3, 125, 0xDC},
    {SDL_SCANCODE_KP_EQUALS, 0x8D, 0},   {SDL_SCANCODE_AUDIOPREV, 0x90, 0xB1}, {SDL_SCANCODE_LANG5, 148, 0xF4},
    {SDL_SCANCODE_AUDIONEXT, 0x99, 0xB0}, {SDL_SCANCODE_KP_ENTER, 156, 0x0D}, {SDL_SCANCODE_RCTRL, 157, 0xA3},
    {SDL_SCANCODE_MUTE, 0xA0, 0xAD},     {SDL_SCANCODE_CALCULATOR, 0xA1, 0}, {SDL_SCANCODE_AUDIOPLAY, 0xA2, 0xB3},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4, 0xB2}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0, 0xAF},
    {SDL_SCANCODE_AC_HOME, 0xB2, 0xAC},  {SDL_SCANCODE_KP_COMMA, 0xB3, 0},   {SDL_SCANCODE_KP_DIVIDE, 181, 0x6F},
    {SDL_SCANCODE_PRINTSCREEN, 183, 0x2C}, {SDL_SCANCODE_RALT, 184, 0xA5},   {SDL_SCANCODE_PAUSE, 197, 0x13},
    {SDL_SCANCODE_HOME, 199, 0x24},      {SDL_SCANCODE_UP, 200, 0x26},       {SDL_SCANCODE_PAGEUP, 201, 0x21},
    {SDL_SCANCODE_LEFT, 203, 0x25},      {SDL_SCANCODE_RIGHT, 205, 0x27},    {SDL_SCANCODE_END, 207, 0x23},
    {SDL_SCANCODE_DOWN, 208, 0x28},      {SDL_SCANCODE_PAGEDOWN, 209, 0x22}, {SDL_SCANCODE_INSERT, 210, 0x2D},
    {SDL_SCANCODE_DELETE, 211, 0x2E},    {SDL_SCANCODE_LGUI, 219, 0x5B},     {SDL_SCANCODE_RGUI, 220, 0x5C},
    {SDL_SCANCODE_APPLICATION, 221, 0x5D}, {SDL_SCANCODE_POWER, 0xDE, 0},    {SDL_SCANCODE_SLEEP, 0xDF, 0x5F},
};

// Flattens kScancodes into two arrays indexed by scancode, so each lookup is a single index; a
// scancode listed twice would keep its last row.
struct Tables {
  BYTE keyCode[SDL_NUM_SCANCODES] = {};
  BYTE virtualKey[SDL_NUM_SCANCODES] = {};
  Tables() {
    for (const ScancodeEntry& e : kScancodes) {
      keyCode[e.scancode] = e.keyCode;
      virtualKey[e.scancode] = e.virtualKey;
    }
  }
};

// Built on first use and then shared; since C++11 a function-local static is constructed once even
// when callers race.
const Tables& T() {
  static const Tables t;
  return t;
}

}  // namespace

// 0 is SDL_SCANCODE_UNKNOWN, and an out-of-range scancode also gives 0, the value meaning no key
// code.
int PlatformScancodeToKeyCode(int sdlScancode) {
  return sdlScancode > 0 && sdlScancode < SDL_NUM_SCANCODES ? T().keyCode[sdlScancode] : 0;
}

// SDL returns SDL_SCANCODE_UNKNOWN for an unknown name, so the result is then 0.
int PlatformKeyCodeFromName(const char* name) { return PlatformScancodeToKeyCode(SDL_GetScancodeFromName(name)); }

// Same bounds as the key-code lookup; 0 means the scancode has no virtual key.
int PlatformScancodeToVirtualKey(int sdlScancode) {
  return sdlScancode > 0 && sdlScancode < SDL_NUM_SCANCODES ? T().virtualKey[sdlScancode] : 0;
}

namespace input {

// Fills the 256 bytes a DirectInput keyboard returns: each held scancode that has a key code sets
// that code's byte to 0x80, and all other bytes stay 0; scancode 0 is skipped.
void KeyCodeState(BYTE* keys) {
  std::memset(keys, 0, 256);
  bool held[SDL_NUM_SCANCODES];
  HeldScancodes(held);
  for (int s = 1; s < SDL_NUM_SCANCODES; ++s) {
    if (held[s] && T().keyCode[s]) keys[T().keyCode[s]] = 0x80;
  }
}

}  // namespace input

namespace win {

// Builds the Windows 256-byte state from the followed scancodes, with the high bit for keys held
// and the low bit for the toggle state of three lock keys. A null buffer returns 0 and nothing is
// written.
BOOL GetKeyboardState(BYTE* keys) {
  if (!keys) return 0;
  std::memset(keys, 0, 256);
  bool held[SDL_NUM_SCANCODES];
  input::HeldScancodes(held);
  for (int s = 1; s < SDL_NUM_SCANCODES; ++s) {
    if (!held[s]) continue;
    BYTE vk = T().virtualKey[s];
    // |= because two scancodes may share one virtual key, and either one held sets the byte.
    if (vk) keys[vk] |= 0x80;
  }
  // The side-neutral modifier keys follow either side.
  if (keys[0xA0] & 0x80 || keys[0xA1] & 0x80) keys[0x10] |= 0x80;
  if (keys[0xA2] & 0x80 || keys[0xA3] & 0x80) keys[0x11] |= 0x80;
  if (keys[0xA4] & 0x80 || keys[0xA5] & 0x80) keys[0x12] |= 0x80;
  // Mouse buttons at bits 0 to 4 of HeldMouseButtons are shown as virtual keys too; buttons 6 to 8
  // are not.
  uint32_t buttons = input::HeldMouseButtons();
  const BYTE buttonKeys[5] = {0x01, 0x02, 0x04, 0x05, 0x06};
  for (int i = 0; i < 5; ++i) {
    if (buttons & (1u << i)) keys[buttonKeys[i]] |= 0x80;
  }
  // Toggle states come from SDL's modifier state, not from the followed keys, and set only the low
  // bit, so a lock key can be on while it is not held.
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_CAPS) keys[0x14] |= 0x01;
  if (mod & KMOD_NUM) keys[0x90] |= 0x01;
  if (mod & KMOD_SCROLL) keys[0x91] |= 0x01;
  return 1;
}

SHORT GetAsyncKeyState(int virtualKey) {
  // Whether the key is down now, in the high bit; the low bit (pressed since the last call) is not kept.
  if (virtualKey <= 0 || virtualKey > 255) return 0;
  // The whole table is built on each call; only the high bit of one byte is read back.
  BYTE keys[256];
  GetKeyboardState(keys);
  return (keys[virtualKey] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

}  // namespace win

// Finds the first table row with this DirectInput key code and pushes a key event for its
// scancode. A key code with no row, 0 included, pushes nothing and returns 0. The result is 1 only
// when SDL queued the event.
int PlatformPushKeyEvent(HWND window, int keyCode, int down) {
  // The event goes through SDL's queue as a real one would: the followed key state sees it at once (event
  // watch), the window's messages at the next pump.
  for (const ScancodeEntry& e : kScancodes) {
    if (e.keyCode != keyCode) continue;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = e.scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(e.scancode);
    // The event carries the SDL window id that belongs to the given window handle.
    event.key.windowID = PlatformSdlWindowId(window);
    return SDL_PushEvent(&event) == 1 ? 1 : 0;
  }
  return 0;
}

// Exposes GetKeyboardState and GetAsyncKeyState through the User32KeyboardExports table.
PLATFORM_DEFINE_EXPORTS(User32KeyboardExports, PLATFORM_EXPORT_FN(GetKeyboardState), PLATFORM_EXPORT_FN(GetAsyncKeyState));
