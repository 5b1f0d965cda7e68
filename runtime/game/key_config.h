// Key codes of the game's event commands and the key configuration. Keyboard keys are 100 plus the library's key
// code (100 to 355); pad 1's buttons 1 to 15 are 301 to 315, the bits 0x10 << (n - 1) of the polled pad bits.
#pragma once

#include <cstdint>
#include <string>

struct Game_SystemState;

inline constexpr int kKeyboardCodeBase = 100;
inline constexpr int kKeyboardCodeLast = 355;
inline constexpr int kPadCodeBase = 300;
inline constexpr int kPadCodeFirst = 301;
inline constexpr int kPadCodeLast = 315;  // reported as pressed
inline constexpr int kPadCodeSettableLast = 320;

// Kinds of a configuration entry.
inline constexpr int kKeyDecide = 0;
inline constexpr int kKeyCancel = 1;
inline constexpr int kKeySub = 2;

// A keyboard key code of a held key, or 0. With `newOnly` (or `skipLast`) a key is reported once per press.
int GetKeyboardKeyCode(bool newOnly, bool skipLast, unsigned* last, int code);
// A pad key code of a held button, or 0. With `newOnly` a button is reported once until all are released.
int GetPadKeyCode(bool newOnly, bool skipLast, unsigned* last, int code);
// Sets the entry of `kind`, swapping with another entry of the same device that held the value. Gives the kind;
// for a code out of range code - 301 (pad) or code - 100 (keyboard), with a message in test play.
int SetKeyConfigCode(int code, int kind, bool keyboard, Game_SystemState* configuration = nullptr);
// The entry as a key code; 0 for a kind outside 0 to 2 or a pad mask without a code.
int GetKeyConfigCode(int kind, bool keyboard, const Game_SystemState* configuration = nullptr);
// The display name of a library key code (UTF-8), "???" for a key without one.
std::string GetKeyName(int keyCode);
// The name of the configured key of `kind`: the keyboard key's name or the pad button's.
std::string GetPadButtonName(int kind, bool keyboard);

// The pad mask of a pad code 301 to 320 (0 for none), and the code of a mask (0 for none).
uint32_t PadCodeToMask(int code);
int PadMaskToCode(uint32_t mask);

// A configuration read from a save indexes the keyboard tables: entries out of range, pad masks that no code
// gives, and entries that repeat one another get the defaults. True when nothing had to change.
bool ValidateKeyConfig(Game_SystemState& configuration);
