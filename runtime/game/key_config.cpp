/*
 * Converts between the game's key codes, the polled input and the three-entry key configuration.
 * Keyboard entries live in padButtons[0..2] as 100-based codes and pad entries in padButtons[3..5]
 * as pad bit masks; kPadMasks translates pad codes into masks. The two Get...KeyCode functions
 * read the global InputState and keep a caller-owned `last` value between calls so that a key or
 * button is reported once. Setting an entry moves the replaced value to any other entry that held
 * the new code. ValidateKeyConfig restores defaults when a loaded configuration breaks the range,
 * mask or no-repeat rules.
 */
#include "runtime/game/key_config.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/input/input_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"

#include <cstdio>

namespace {

// Library key codes the scan of any held key passes over: Escape, Backspace, Enter, both Shifts, space, caps
// lock and kana, which the game's own keys use.
bool SkippedByScan(int key) {
  return key == 1 || key == 14 || key == 28 || key == 42 || key == 54 || key == 57 || key == 58 || key == 112;
}
// The scan covers library key codes 2 to 146 and indexes keyboardNow by the library code itself;
// keys above 146 are found only when asked for by code.
constexpr int kScanFirst = 2;
constexpr int kScanLast = 146;

// Indexed by code - 301, so it covers codes 301 to 320. Codes 301 to 317 give 0x10 << (code -
// 301), while 318, 319 and 320 give 0x400, 0x2000 and 0x400000. Because 0x400 and 0x2000 are also
// the masks of 307 and 310, PadMaskToCode returns those lower codes.
constexpr uint32_t kPadMasks[kPadCodeSettableLast - kPadCodeBase] = {
    0x10,   0x20,    0x40,    0x80,    0x100,    0x200,    0x400,  0x800,  0x1000,   0x2000,
    0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x400, 0x2000, 0x400000};

// Defaults in the stored 100-based form are library keys 44, 45 and 46, which kLetterRows names Z,
// X and C. The pad defaults are the masks of codes 301, 302 and 303.
constexpr int32_t kDefaultKeyboardCodes[3] = {144, 145, 146};
constexpr uint32_t kDefaultPadMasks[3] = {16, 32, 64};

Game_SystemState& Current(Game_SystemState* configuration) {
  return configuration != nullptr ? *configuration : SystemState;
}

struct KeyNameRow {
  int key;
  const char* name;
  bool localized;
};

// Names that are not a run of letters or digits.
constexpr KeyNameRow kKeyNames[] = {
    {1, "ESC", false},        {11, "0", false},         {12, "-", false},          {14, "BS", false},
    {15, "TAB", false},       {26, "[", false},         {27, "]", false},          {28, "Enter", false},
    {29, "左Ctrl", true},     {39, ";", true},          {42, "左Shift", true},     {43, "\\", false},
    {125, "\\", false},       {51, ",", true},          {52, ".", false},          {53, "/", false},
    {54, "右Shift", true},    {55, "Num *", false},     {56, "左Alt", true},       {57, "SPACE", false},
    {58, "Caps", false},      {69, "NumLock", false},   {70, "Scroll", false},     {71, "Num 7", false},
    {72, "Num 8", false},     {73, "Num 9", false},     {74, "Num -", false},      {75, "Num 4", false},
    {76, "Num 5", false},     {77, "Num 6", false},     {78, "Num +", false},      {79, "Num 1", false},
    {80, "Num 2", false},     {81, "Num 3", false},     {82, "Num 0", false},      {83, "Num .", false},
    {87, "F11", false},       {88, "F12", false},       {144, "^", false},         {145, "@", false},
    {146, ":", true},         {156, "Num Enter", false}, {157, "右Ctrl", true},    {181, "Num /", false},
    {184, "右Alt", true},     {197, "Pause", false},    {199, "HOME", false},      {200, "↑", true},
    {201, "PageUp", false},   {203, "←", true},         {205, "→", true},          {207, "END", false},
    {208, "↓", true},         {209, "PageDown", false}, {211, "DEL", false},
};

// Letter rows of the keyboard, by their first key code.
constexpr struct {
  int first;
  const char* letters;
} kLetterRows[] = {{16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}};

const char* const kPadButtonNames[15] = {"ボタン1",  "ボタン2",  "ボタン3",  "ボタン4",  "ボタン5",
                                          "ボタン6",  "ボタン7",  "ボタン8",  "ボタン9",  "ボタン10",
                                          "ボタン11", "ボタン12", "ボタン13", "ボタン14", "ボタン15"};

}  // namespace

uint32_t PadCodeToMask(int code) {
  // Example: 305 gives kPadMasks[4], which is 0x100; 300 and 321 give 0.
  if (code <= kPadCodeBase || code > kPadCodeSettableLast) return 0;
  return kPadMasks[code - kPadCodeFirst];
}

int PadMaskToCode(uint32_t mask) {
  // Only codes 301 to 315 are searched and the first match wins, so masks of codes 316 to 320,
  // such as 0x400000, map back to 0.
  for (int code = kPadCodeFirst; code <= kPadCodeLast; ++code) {
    if (kPadMasks[code - kPadCodeFirst] == mask) return code;
  }
  return 0;
}

// A `code` from 100 to 355 tests just that key and leaves `last` alone apart from the newOnly
// reset. Otherwise the first held key of the scan is taken, and with newOnly or skipLast it must
// also differ from *last and have been up at the previous poll. Since newOnly clears *last first,
// only skipLast callers are kept from a noted key. *last ends holding the key only with newOnly,
// and 0 otherwise.
int GetKeyboardKeyCode(bool newOnly, bool skipLast, unsigned* last, int code) {
  const Game_InputState& s = InputState;
  if (newOnly) *last = 0;
  if (code >= kKeyboardCodeBase && code <= kKeyboardCodeLast) {
    return s.keyboardNow[code - kKeyboardCodeBase] == 1 ? code : 0;
  }
  for (int key = kScanFirst; key <= kScanLast; ++key) {
    if (SkippedByScan(key) || s.keyboardNow[key] == 0) continue;
    if (!newOnly && !skipLast) return key + kKeyboardCodeBase;
    if (static_cast<unsigned>(key) == *last || s.keyboardPrevious[key] != 0) continue;
    *last = newOnly ? static_cast<unsigned>(key) : 0;
    return key + kKeyboardCodeBase;
  }
  *last = 0;
  return 0;
}

// Codes 300 to 320 test that one button, though only 301 to 315 can ever match. Any other code
// scans 301 to 315 for the lowest held button. A candidate equal to *last is withheld without
// clearing *last, so it stays unreported while it remains the candidate; *last resets to 0 once no
// candidate is held.
int GetPadKeyCode(bool newOnly, bool skipLast, unsigned* last, int code) {
  const uint32_t bits = InputState.padBits;
  if (!newOnly && !skipLast) *last = 0;
  int candidate = 0;
  if (code >= kPadCodeBase && code <= kPadCodeSettableLast) {
    if (code >= kPadCodeFirst && code <= kPadCodeLast && (bits & PadCodeToMask(code)) != 0) candidate = code;
  } else {
    for (int c = kPadCodeFirst; c <= kPadCodeLast; ++c) {
      if ((bits & PadCodeToMask(c)) != 0) {
        candidate = c;
        break;
      }
    }
  }
  if (candidate == 0) {
    *last = 0;
    return 0;
  }
  if (static_cast<unsigned>(candidate) == *last) return 0;
  *last = newOnly ? static_cast<unsigned>(candidate) : 0;
  return candidate;
}

// The range check comes before the kind check, and an out-of-range kind changes nothing. Example:
// with entries 144, 145 and 146, setting code 145 for kind 0 gives 145, 144, 146.
int SetKeyConfigCode(int code, int kind, bool keyboard, Game_SystemState* configuration) {
  Game_SystemState& config = Current(configuration);
  if (keyboard) {
    if (code < kKeyboardCodeBase || code > kKeyboardCodeLast) {
      if (TestPlay) ShowErrorMessage(LocalizeText("ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"), "", "");
      return code - kKeyboardCodeBase;
    }
    if (kind < 0 || kind > 2) return kind;
    for (int other = 0; other < 3; ++other) {
      if (other != kind && config.padButtons[other] == code) {
        config.padButtons[other] = config.padButtons[kind];
      }
    }
    config.padButtons[kind] = code;
    return kind;
  }
  // Pad masks are stored as the record's int32 (the highest is 0x400000).
  const int32_t mask = static_cast<int32_t>(PadCodeToMask(code));
  if (mask == 0) {
    if (TestPlay) ShowErrorMessage(LocalizeText("ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました"), "", "");
    return code - kPadCodeFirst;
  }
  if (kind < 0 || kind > 2) return kind;
  for (int other = 0; other < 3; ++other) {
    if (other != kind && config.padButtons[3 + other] == mask) config.padButtons[3 + other] = config.padButtons[3 + kind];
  }
  config.padButtons[3 + kind] = mask;
  return kind;
}

// The keyboard entry comes back exactly as stored. A pad mask belonging to a code above 315 comes
// back as 0.
int GetKeyConfigCode(int kind, bool keyboard, const Game_SystemState* configuration) {
  const Game_SystemState& config = configuration != nullptr ? *configuration : SystemState;
  if (kind < 0 || kind > 2) return 0;
  return keyboard ? config.padButtons[kind] : PadMaskToCode(static_cast<uint32_t>(config.padButtons[3 + kind]));
}

std::string GetKeyName(int keyCode) {
  // Library keys 2 to 10 are the digits 1 to 9; for example, 2 gives character 47 + 2 = 49, which
  // is '1'.
  if (keyCode >= 2 && keyCode <= 10) return std::string(1, static_cast<char>(47 + keyCode));
  if (keyCode >= 59 && keyCode <= 68) {
    char name[32];
    std::snprintf(name, sizeof name, "F%d", keyCode - 58);
    return name;
  }
  for (const auto& row : kLetterRows) {
    const int count = static_cast<int>(std::char_traits<char>::length(row.letters));
    // Example: 17 falls in the row that starts at 16 and gives 'W'.
    if (keyCode >= row.first && keyCode < row.first + count) return std::string(1, row.letters[keyCode - row.first]);
  }
  for (const KeyNameRow& row : kKeyNames) {
    if (row.key == keyCode) return row.localized ? LocalizeText(row.name) : row.name;
  }
  return "???";
}

// This always reads the global SystemState. A keyboard entry becomes a library code by subtracting
// 100. A pad mask is matched against 0x10 << (n - 1) for buttons 1 to 15, so 0x40 gives button 3's
// name and any other mask an empty string.
std::string GetPadButtonName(int kind, bool keyboard) {
  if (kind < 0 || kind > 2) return "";
  if (keyboard) return GetKeyName(SystemState.padButtons[kind] - kKeyboardCodeBase);
  const uint32_t mask = static_cast<uint32_t>(SystemState.padButtons[3 + kind]);
  for (int n = 1; n <= kPadCodeLast - kPadCodeBase; ++n) {
    if (mask == (0x10u << (n - 1))) return LocalizeText(kPadButtonNames[n - 1]);
  }
  return "";
}

// The keyboard and pad halves are judged and reset separately. A half is invalid if it has an
// entry outside 100 to 355, a mask absent from kPadMasks (0 included), or a value equal to an
// earlier entry of the same half. All three entries of an invalid half then get the defaults.
bool ValidateKeyConfig(Game_SystemState& config) {
  bool keyboardValid = true;
  bool padValid = true;
  for (int kind = 0; kind < 3; ++kind) {
    const int32_t code = config.padButtons[kind];
    if (code < kKeyboardCodeBase || code > kKeyboardCodeLast) keyboardValid = false;
    bool known = false;
    for (uint32_t m : kPadMasks) known = known || m == static_cast<uint32_t>(config.padButtons[3 + kind]);
    if (!known) padValid = false;
    for (int other = 0; other < kind; ++other) {
      if (config.padButtons[other] == code) keyboardValid = false;
      if (config.padButtons[3 + other] == config.padButtons[3 + kind]) padValid = false;
    }
  }
  if (!keyboardValid) {
    for (int kind = 0; kind < 3; ++kind) config.padButtons[kind] = kDefaultKeyboardCodes[kind];
  }
  if (!padValid) {
    for (int kind = 0; kind < 3; ++kind) config.padButtons[3 + kind] = static_cast<int32_t>(kDefaultPadMasks[kind]);
  }
  return keyboardValid && padValid;
}
