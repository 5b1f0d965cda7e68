// Key-input handles: small keyboard-driven text editors. The window procedure fills the input character ring
// from key and character messages (and the IME, ime.h, from its results); once per pump pass ProcessKeyInput
// drains the ring into the active handle. Editing codes that travel in the ring:
//   3 copy, 8 backspace, 9 tab (ignored), 13 Enter, 16 Delete, 21/23 page down/up (ignored), 22 paste, 24 cut,
//   25 End, 26 Home, 27 Escape, 28/29/30/31 right/left/up/down; every other unit is text.
// Lengths and the cursor count UTF-16 units; the maximum counts bytes of the narrow character format, because
// that is what the game reads back (GetKeyInputText).
#pragma once

#include <cstdint>

inline constexpr int kInputCharRingUnits = 1025;                 // the ring holds one unit less
inline constexpr int kInputCharRingSize = kInputCharRingUnits - 1;
inline constexpr int kKeyInputHandleMax = 256;
inline constexpr int kKeyInputHandleType = 9;
// Largest maximum a handle may have: "maximum x 4 + 4" bytes must stay far from int overflow.
inline constexpr int kKeyInputMaximumLimit = 1048576;

// UTF-16 surrogate halves: a pair is one character for every editing, IME and drawing step.
constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

struct KEY_INPUT_RECORD {
  int32_t used;
  int32_t checkId;
  int32_t finished;        // 1 after Enter (single-line) or Escape (when cancel is allowed)
  int32_t cancelled;       // 1 after Escape
  int32_t length;          // UTF-16 units
  int32_t maximum;         // bytes of the narrow format
  int32_t selectionStart;  // the anchor; -1 when nothing is selected
  int32_t selectionEnd;    // the moving end
  int32_t firstShown;      // first unit drawn (scrolling)
  int32_t cursor;          // UTF-16 units
  char16_t* text;          // maximum + 1 units, zero-terminated; the block also holds the narrow copy
  char* narrow;            // (maximum + 1) x 2 bytes
  int32_t narrowSize;
  int32_t cancelAllowed;
  int32_t singleByteOnly;
  int32_t digitsOnly;
  int32_t doubleByteOnly;
  int32_t multiLine;
};

struct KEY_INPUT_MODULE {
  char16_t ring[kInputCharRingUnits];
  int ringRead;
  int ringWrite;
  int activeHandle;        // -1 none
  int nextCheckId;
  KEY_INPUT_RECORD handles[kKeyInputHandleMax];
};

extern KEY_INPUT_MODULE KeyInput;

// ---- The ring ----
// 0; -1 when the ring is full (the unit is dropped).
int PushInputChar(char16_t ch);
// Reads one character into out (a surrogate pair counts as one; nothing while its second unit is missing) and
// removes it unless remove is 0. The units read: 0, 1 or 2.
int PopInputChar(char16_t out[2], int remove);
int InputCharRingIsFull();
void ClearInputCharBuffer();
// Pumps messages while dropping every buffered character, then cancels an open IME composition.
int FlushInputChars();

// ---- Handles ----
int CreateKeyInputHandle(int maximum, int cancelAllowed, int singleByteOnly, int digitsOnly, int doubleByteOnly,
                         int multiLine);
int FreeKeyInputHandle(int handle);
// handle 0 or negative: none.
int SetCurrentKeyInput(int handle);
// -1 bad handle, 2 cancelled, 1 finished, 0 editing.
int GetKeyInputState(int handle);
// The text in the narrow format, at most maximum + 1 bytes with the terminator, cut at a whole character.
int GetKeyInputText(char* buffer, int handle);
int SetKeyInputText(const char* text, int handle);
int SetKeyInputTextWide(const char16_t* text, int handle);
// The record of a valid handle, or null.
KEY_INPUT_RECORD* GetKeyInputRecord(int handle);
int GetActiveKeyInputHandle();

// The pump's step: the IME's restore steps, then the ring into the active handle. 0; -1 for a bad active handle.
int ProcessKeyInput();

// ---- Module ----
int StartKeyInputModule();
int DeleteAllKeyInputHandles();
int EndKeyInputModule();
