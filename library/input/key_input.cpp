// Key-input handles and the input character ring.
#include "library/input/key_input.h"

#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/input/ime.h"
#include "library/input/input_state.h"
#include "library/input/key_input_draw.h"
#include "library/window/clipboard.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <cstring>
#include <string>

// Keeps a fixed table of key-input handles and one ring of UTF-16 units that all handles share,
// though only the active handle consumes it. ProcessKeyInput pops whole characters from the ring,
// and ApplyCode turns each one into a cursor move, a selection or clipboard step, an end of input,
// or an insertion checked against the handle's byte maximum in the narrow format. A handle value
// packs a type tag, a rotating check id and the slot, so a freed and reused slot rejects the old
// value. Creating, freeing and activating handles also decide whether the IME may open, through
// Ime.allowedByInput and RefreshIMEState. The module starts with no active handle, which is the -1
// set here.
KEY_INPUT_MODULE KeyInput = [] {
  KEY_INPUT_MODULE m{};
  m.activeHandle = -1;
  return m;
}();

namespace {

// ApplyCode compares only single units against these codes; a surrogate pair never matches one,
// because its code is taken as 0.
enum : char16_t {
  kCopy = 3,
  kBackspace = 8,
  kTab = 9,
  kLineFeed = 10,
  kEnter = 13,
  kDelete = 16,
  kPageDown = 21,
  kPaste = 22,
  kPageUp = 23,
  kCut = 24,
  kEnd = 25,
  kHome = 26,
  kEscape = 27,
  kRight = 28,
  kLeft = 29,
  kUp = 30,
  kDown = 31,
};

// Held keys, by the DirectInput codes of both Shift and both Ctrl keys.
bool KeyHeld(int code) { return (InputSystem.keyStates[code] & 0x80) != 0; }
// Shift and Ctrl are tested when a ring character is applied, not when it was queued.
bool ShiftHeld() { return KeyHeld(42) || KeyHeld(54); }
bool CtrlHeld() { return KeyHeld(29) || KeyHeld(157); }

// Bytes of units UTF-16 units in the narrow format, without the terminator (0 for what it cannot hold).
int NarrowBytes(const char16_t* text, int units) {
  if (units <= 0) return 0;
  int narrow = GetNarrowTextEncoding();
  int withTerminator = TranscodeString(text, units, TEXT_ENCODING_UTF16LE, nullptr, 0, narrow);
  int terminator = FormatCodeUnitBytes(narrow);
  // TranscodeString with no destination reports the bytes it would write, terminator included. A
  // report of 3 with a one-byte terminator gives 2, and a report no larger than the terminator
  // gives 0, which callers treat as not representable.
  return withTerminator > terminator ? withTerminator - terminator : 0;
}

// A high surrogate followed by a low one is one character of two units; a lone half counts as one
// unit, so stepping always advances.
int UnitsAt(const KEY_INPUT_RECORD& r, int i) {
  return i + 1 < r.length && IsHighSurrogate(r.text[i]) && IsLowSurrogate(r.text[i + 1]) ? 2 : 1;
}
// The mirror of UnitsAt for stepping backwards from unit i, for example from the cursor or the
// text's end.
int UnitsBefore(const KEY_INPUT_RECORD& r, int i) {
  return i >= 2 && IsLowSurrogate(r.text[i - 1]) && IsHighSurrogate(r.text[i - 2]) ? 2 : 1;
}

// Positions are unit indexes. A line starts just after the previous line feed, and LineEnd stops
// on the line feed itself or at length.
int LineStart(const KEY_INPUT_RECORD& r, int pos) {
  while (pos > 0 && r.text[pos - 1] != kLineFeed) --pos;
  return pos;
}
int LineEnd(const KEY_INPUT_RECORD& r, int pos) {
  while (pos < r.length && r.text[pos] != kLineFeed) ++pos;
  return pos;
}
// Characters (pairs once) between two positions of one line.
int CharactersBetween(const KEY_INPUT_RECORD& r, int from, int to) {
  int n = 0;
  for (int i = from; i < to; i += UnitsAt(r, i)) ++n;
  return n;
}
// Steps whole characters from `from` but never past `limit`, so a column wider than the target
// line lands at that line's end.
int AdvanceCharacters(const KEY_INPUT_RECORD& r, int from, int limit, int characters) {
  int i = from;
  for (int k = 0; k < characters && i < limit; ++k) i += UnitsAt(r, i);
  return i < limit ? i : limit;
}

bool HasSelection(const KEY_INPUT_RECORD& r) {
  return r.selectionStart >= 0 && r.selectionEnd >= 0 && r.selectionStart != r.selectionEnd;
}
void ClearSelection(KEY_INPUT_RECORD& r) { r.selectionStart = r.selectionEnd = -1; }

// Keeps the scroll position inside the text after a deletion shortens it.
void PullFirstShown(KEY_INPUT_RECORD& r) {
  if (r.firstShown > r.length) r.firstShown = r.length;
}

// Needs 0 <= from <= to <= length. Only the tail's units are moved, so the terminator is rewritten
// at the new length.
void DeleteRange(KEY_INPUT_RECORD& r, int from, int to) {
  std::memmove(r.text + from, r.text + to, sizeof(char16_t) * (r.length - to));
  r.length -= to - from;
  r.text[r.length] = 0;
}

void DeleteSelection(KEY_INPUT_RECORD& r) {
  if (r.selectionStart < 0 || r.selectionEnd < 0) {
    ClearSelection(r);
    return;
  }
  // A half-set selection (one end -1) is simply dropped above. Otherwise the ends are ordered and
  // clamped to the text, the range is removed, and the cursor is left at its lower end.
  int lo = r.selectionStart < r.selectionEnd ? r.selectionStart : r.selectionEnd;
  int hi = r.selectionStart < r.selectionEnd ? r.selectionEnd : r.selectionStart;
  if (lo < 0) lo = 0;
  if (hi > r.length) hi = r.length;
  if (lo < hi) DeleteRange(r, lo, hi);
  r.cursor = lo;
  ClearSelection(r);
  PullFirstShown(r);
}

void CopySelection(const KEY_INPUT_RECORD& r) {
  if (!HasSelection(r)) return;
  int lo = r.selectionStart < r.selectionEnd ? r.selectionStart : r.selectionEnd;
  int hi = r.selectionStart < r.selectionEnd ? r.selectionEnd : r.selectionStart;
  if (hi > r.length) hi = r.length;
  // The clipboard gets the selected units as their own zero-terminated copy, because the handle's
  // text goes on past hi.
  std::u16string part(r.text + lo, r.text + hi);
  SetClipboardTextWide(part.c_str());
}

// A move of the cursor from `from`: with Shift the selection runs from its anchor (or `from`) to the cursor.
void ExtendOrClear(KEY_INPUT_RECORD& r, int from, bool shift) {
  if (shift) {
    if (r.selectionStart < 0) r.selectionStart = from;
    r.selectionEnd = r.cursor;
  } else {
    ClearSelection(r);
  }
}

// The clipboard's text back into the ring: line breaks (CR LF, CR or LF, as one Enter) only for a multi-line
// handle; other control characters are left out, so that pasted text never acts as an editing command.
void PasteIntoRing(const KEY_INPUT_RECORD& r) {
  // The first call, with no buffer, asks for the size in bytes; 2 or less means there is nothing
  // beyond a terminator.
  int bytes = GetClipboardTextWide(nullptr, 0);
  if (bytes <= 2) return;
  // bytes / 2 units plus one, so there is room for a terminator even when the reported size leaves
  // none.
  std::u16string text(static_cast<size_t>(bytes) / 2 + 1, u'\0');
  if (GetClipboardTextWide(text.data(), text.size() * sizeof(char16_t)) != 0) return;
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF is consumed as one break, so a Windows line end never becomes two Enters.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      // Pasted characters go back through the ring. ProcessKeyInput's drain then applies them
      // after what is already queued, with the same digit, byte and length checks as typed ones.
      if (r.multiLine) PushInputChar(kEnter);
      continue;
    }
    if (c < 0x20) continue;
    PushInputChar(c);
  }
}

void InsertCharacter(KEY_INPUT_RECORD& r, const char16_t* ch, int units) {
  // Typing over a selection replaces it. The selection goes first, so the digit and point checks
  // below see the text without it.
  DeleteSelection(r);
  if (r.digitsOnly) {
    char16_t c = ch[0];
    bool digit = units == 1 && c >= u'0' && c <= u'9';
    // A minus is accepted only at the very start, and a point only while the text has none.
    bool minus = units == 1 && c == u'-' && r.cursor == 0;
    bool point = units == 1 && c == u'.' && std::u16string_view(r.text, r.length).find(u'.') == std::u16string_view::npos;
    if (!digit && !minus && !point) return;
  }
  int u = NarrowBytes(ch, units);
  if (u <= 0) return;  // the narrow text the game reads could not hold it
  // singleByteOnly admits only characters that are one narrow byte long, and doubleByteOnly only
  // longer ones.
  if (r.singleByteOnly && u != 1) return;
  if (r.doubleByteOnly && u == 1) return;
  // A character larger than the whole maximum never fits: making room for it would empty the text and still
  // not fit.
  if (u > r.maximum || units > r.maximum) return;
  int t = NarrowBytes(r.text, r.length);
  // Room is made by dropping whole characters from the end of the text, not at the cursor, until
  // the narrow bytes, the units and the cursor position all fit. With maximum 4, text "abcd" and
  // 'x' typed at cursor 1: 4 + 1 > 4, so 'd' goes; then 3 + 1 fits, and the result is "axbc" with
  // the cursor at 2.
  while (r.length > 0 && (t + u > r.maximum || r.length + units > r.maximum || r.cursor + units > r.maximum)) {
    int last = UnitsBefore(r, r.length);
    t -= NarrowBytes(r.text + r.length - last, last);
    DeleteRange(r, r.length - last, r.length);
    if (r.cursor > r.length) r.cursor = r.length;
  }
  if (r.cursor > r.length) r.cursor = r.length;
  // Shifts the tail right by the new character's units. The loop above keeps length + units within
  // maximum, and the text holds maximum + 1 units.
  std::memmove(r.text + r.cursor + units, r.text + r.cursor, sizeof(char16_t) * (r.length - r.cursor));
  std::memcpy(r.text + r.cursor, ch, sizeof(char16_t) * units);
  r.length += units;
  r.text[r.length] = 0;
  r.cursor += units;
}

void MoveVertically(KEY_INPUT_RECORD& r, bool up) {
  int start = LineStart(r, r.cursor);
  // The column counts characters, not units, so a surrogate pair on one line lines up with a
  // single unit on another.
  int column = CharactersBetween(r, start, r.cursor);
  if (up) {
    if (start == 0) return;
    int previousStart = LineStart(r, start - 1);
    // Moving up, the limit is the line feed that ends the previous line, so the cursor stays on
    // that line.
    r.cursor = AdvanceCharacters(r, previousStart, start - 1, column);
  } else {
    int end = LineEnd(r, r.cursor);
    if (end >= r.length) return;
    int nextStart = end + 1;
    // For "abcd\nxy" with the cursor after 'c' (column 3), moving down gives end 4, next start 5
    // and that line's end 7; three steps capped at 7 put the cursor at 7, the end of "xy".
    r.cursor = AdvanceCharacters(r, nextStart, LineEnd(r, nextStart), column);
  }
  // Only upward motion scrolls here; DrawKeyInputText scrolls forward when the cursor falls below
  // the area.
  if (r.cursor < r.firstShown) r.firstShown = LineStart(r, r.cursor);
}

// One ring character applied to the active handle.
void ApplyCode(KEY_INPUT_RECORD& r, const char16_t* ch, int units) {
  // Shift is read once, before the switch, so the selection steps below and the clearing at the
  // end agree.
  const bool shift = ShiftHeld();
  const int from = r.cursor;
  // A surrogate pair gets code 0, which no case matches, so it always reaches the default branch
  // and is inserted as text.
  char16_t code = units == 1 ? ch[0] : 0;
  switch (code) {
    case kEnd:
    case kHome: {
      bool end = code == kEnd;
      // With Ctrl held, Home and End jump to the start or end of the whole text instead of the
      // line.
      if (CtrlHeld()) {
        if (shift) {
          if (r.selectionStart < 0) r.selectionStart = r.cursor;
          r.cursor = end ? r.length : 0;
          r.selectionEnd = r.cursor;
        } else {
          ClearSelection(r);
          r.cursor = end ? r.length : 0;
        }
      } else {
        r.cursor = end ? LineEnd(r, r.cursor) : LineStart(r, r.cursor);
        ExtendOrClear(r, from, shift);
      }
      if (r.cursor < r.firstShown) r.firstShown = LineStart(r, r.cursor);
      return;
    }
    // Cursor moves return early and skip the final clearing, so ExtendOrClear alone decides the
    // selection.
    case kRight:
      if (r.cursor < r.length) r.cursor += UnitsAt(r, r.cursor);
      ExtendOrClear(r, from, shift);
      return;
    case kLeft:
      if (r.cursor > 0) r.cursor -= UnitsBefore(r, r.cursor);
      if (r.cursor < r.firstShown) r.firstShown = LineStart(r, r.cursor);
      ExtendOrClear(r, from, shift);
      return;
    case kUp:
    case kDown:
      MoveVertically(r, code == kUp);
      ExtendOrClear(r, from, shift);
      return;
    case kCopy:
      CopySelection(r);
      break;
    // When Backspace removes a line feed and the first shown unit was at or past it, the view
    // scrolls back to the start of the joined line.
    case kBackspace:
      if (HasSelection(r)) {
        DeleteSelection(r);
      } else if (r.cursor > 0) {
        int n = UnitsBefore(r, r.cursor);
        bool lineFeed = r.text[r.cursor - 1] == kLineFeed;
        DeleteRange(r, r.cursor - n, r.cursor);
        r.cursor -= n;
        if (lineFeed && r.firstShown >= r.cursor) r.firstShown = LineStart(r, r.cursor);
        PullFirstShown(r);
      }
      break;
    case kEnter:
      // Enter ends a single-line handle and deactivates it. ProcessKeyInput stops draining at the
      // finished flag, so later ring units stay queued. A multi-line handle stores a line feed,
      // not the Enter code.
      if (!r.multiLine) {
        r.finished = 1;
        KeyInput.activeHandle = -1;
      } else {
        const char16_t lf = kLineFeed;
        InsertCharacter(r, &lf, 1);
      }
      break;
    case kDelete:
      if (!HasSelection(r)) {
        if (r.cursor < r.length) DeleteRange(r, r.cursor, r.cursor + UnitsAt(r, r.cursor));
        ClearSelection(r);
        PullFirstShown(r);
      } else {
        // Shift with Delete copies the selection before removing it, so it acts as a cut.
        if (shift) CopySelection(r);
        DeleteSelection(r);
      }
      break;
    case kCut:
      if (HasSelection(r)) {
        CopySelection(r);
        DeleteSelection(r);
      }
      break;
    case kPaste:
      PasteIntoRing(r);
      break;
    case kEscape:
      // Escape is ignored without cancelAllowed. With it, both flags are set, and GetKeyInputState
      // reports 2 because it tests cancelled first.
      if (r.cancelAllowed) {
        r.cancelled = 1;
        r.finished = 1;
        KeyInput.activeHandle = -1;
      }
      break;
    case kTab:
    case kPageDown:
    case kPageUp:
      break;
    default:
      InsertCharacter(r, ch, units);
      break;
  }
  // Edits and clipboard steps drop the selection unless Shift is held.
  if (!shift) ClearSelection(r);
}

// Bits 26 and up hold the type tag, bits 18 to 25 the check id, and the low 18 bits the slot. Slot
// 3 with check id 5 gives 0x24140003, which is positive because the tag stays below bit 31.
int MakeHandleValue(int slot, int checkId) {
  return static_cast<int>((static_cast<uint32_t>(kKeyInputHandleType) << 26) | (static_cast<uint32_t>(checkId) << 18) |
                          static_cast<uint32_t>(slot));
}

// Zeroing the whole record clears used, so CreateKeyInputHandle can hand out the slot again.
void FreeRecord(KEY_INPUT_RECORD& r) {
  TrackedFree(r.text);
  r = KEY_INPUT_RECORD{};
}

}  // namespace

// ---- The ring ----

int PushInputChar(char16_t ch) {
  // One slot is always left empty so that read == write means the ring is empty; with 1025 units,
  // at most 1024 can be queued.
  int next = (KeyInput.ringWrite + 1) % kInputCharRingUnits;
  if (next == KeyInput.ringRead) return -1;
  KeyInput.ring[KeyInput.ringWrite] = ch;
  KeyInput.ringWrite = next;
  return 0;
}

int PopInputChar(char16_t out[2], int remove) {
  if (KeyInput.ringRead == KeyInput.ringWrite) return 0;
  int read = KeyInput.ringRead;
  char16_t first = KeyInput.ring[read];
  int n = 1;
  out[0] = first;
  // A high surrogate that ends the queued data stays in place and 0 is returned, so a pair is
  // never split across two reads. A high surrogate followed by anything but a low one comes out
  // alone.
  if (IsHighSurrogate(first)) {
    int second = (read + 1) % kInputCharRingUnits;
    if (second == KeyInput.ringWrite) return 0;  // its second unit has not arrived yet
    if (IsLowSurrogate(KeyInput.ring[second])) {
      out[1] = KeyInput.ring[second];
      n = 2;
    }
  }
  // With remove 0 the character is only peeked.
  if (remove) KeyInput.ringRead = (read + n) % kInputCharRingUnits;
  return n;
}

int InputCharRingIsFull() {
  return (KeyInput.ringWrite + 1) % kInputCharRingUnits == KeyInput.ringRead ? 1 : 0;
}

void ClearInputCharBuffer() { KeyInput.ringRead = KeyInput.ringWrite = 0; }

int FlushInputChars() {
  // Without a window there is nothing to pump and no IME to cancel (and the function table stays unloaded).
  if (!GetMainWindowHwnd()) {
    ClearInputCharBuffer();
    return 0;
  }
  // staging holds the narrow bytes of one popped character. Each pump pass uses up one byte, and a
  // new character is popped only once they are all used.
  char staging[16];
  int stagingUsed = 0, stagingPos = 0;
  const int narrow = GetNarrowTextEncoding();
  // The loop ends when the pump returns nonzero, the ring runs empty, or a character has no narrow
  // form.
  while (MessagePumpBody() == 0) {
    if (stagingPos >= stagingUsed) {
      char16_t c[2];
      int n = PopInputChar(c, 1);
      if (n == 0) break;
      int written = TranscodeString(c, n, TEXT_ENCODING_UTF16LE, staging, sizeof staging, narrow);
      stagingUsed = written - FormatCodeUnitBytes(narrow);
      stagingPos = 0;
      if (stagingUsed <= 0 || staging[0] == 0) break;
    }
    ++stagingPos;  // one byte dropped per pass
  }
  // Whatever the loop left in the ring is dropped in any case.
  ClearInputCharBuffer();
  std::memset(staging, 0, sizeof staging);

  HWND window = GetMainWindowHwnd();
  // An open composition is cancelled through the input context, and the stored composition text is
  // emptied so none of it is drawn.
  if (window && Ime.on && Ime.openStatus == 1) {
    Ime.composition[0] = 0;
    auto getContext = WINAPI_FN(imm32, ImmGetContext);
    auto notify = WINAPI_FN(imm32, ImmNotifyIME);
    if (getContext && notify) {
      if (HIMC context = getContext(window)) {
        notify(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        if (auto release = WINAPI_FN(imm32, ImmReleaseContext)) release(window, context);
      }
    }
  }
  return 0;
}

// ---- Handles ----

KEY_INPUT_RECORD* GetKeyInputRecord(int handle) {
  // Rejects a value with the wrong tag, a slot out of range, an unused slot or a stale check id;
  // -1 fails at the first test.
  if (handle < 0) return nullptr;
  if (((static_cast<uint32_t>(handle) >> 26) & 0x1F) != static_cast<uint32_t>(kKeyInputHandleType)) return nullptr;
  int slot = static_cast<int>(static_cast<uint32_t>(handle) & 0x3FFFF);
  int checkId = static_cast<int>((static_cast<uint32_t>(handle) >> 18) & 0xFF);
  if (slot >= kKeyInputHandleMax) return nullptr;
  KEY_INPUT_RECORD& r = KeyInput.handles[slot];
  if (!r.used || r.checkId != checkId) return nullptr;
  return &r;
}

int GetActiveKeyInputHandle() { return KeyInput.activeHandle; }

int CreateKeyInputHandle(int maximum, int cancelAllowed, int singleByteOnly, int digitsOnly, int doubleByteOnly,
                         int multiLine) {
  // Below 1 or above the limit the buffer size "maximum x 4 + 4" would be nonsense or overflow.
  if (maximum < 1 || maximum > kKeyInputMaximumLimit) return -1;
  int slot = 0;
  while (slot < kKeyInputHandleMax && KeyInput.handles[slot].used) ++slot;
  if (slot == kKeyInputHandleMax) return -1;
  // Block layout: maximum + 1 units of text (2 x maximum + 2 bytes), then the narrow copy of the
  // same size. Maximum 10 gives 44 bytes, with the narrow copy starting at byte 22.
  size_t bytes = static_cast<size_t>(maximum) * 4 + 4;
  void* block = TrackedAllocZero(bytes, __FILE__, __LINE__);
  if (!block) return -1;
  KEY_INPUT_RECORD& r = KeyInput.handles[slot];
  r = KEY_INPUT_RECORD{};
  r.used = 1;
  r.checkId = KeyInput.nextCheckId;
  // Check ids run from 0 to 254 and then wrap, so a slot reused soon after being freed gets a
  // different id in its handle.
  KeyInput.nextCheckId = KeyInput.nextCheckId >= 254 ? 0 : KeyInput.nextCheckId + 1;
  r.maximum = maximum;
  r.selectionStart = r.selectionEnd = -1;
  r.text = static_cast<char16_t*>(block);
  r.narrow = reinterpret_cast<char*>(r.text + maximum + 1);
  r.narrowSize = (maximum + 1) * 2;
  r.cancelAllowed = cancelAllowed;
  r.singleByteOnly = singleByteOnly;
  r.digitsOnly = digitsOnly;
  r.doubleByteOnly = doubleByteOnly;
  r.multiLine = multiLine;
  // A handle that accepts more than single bytes lets the IME open, and the ring is cleared so
  // earlier keys do not reach the new handle.
  if (!singleByteOnly) Ime.allowedByInput = 1;
  RefreshIMEState(0);
  ClearInputCharBuffer();
  return MakeHandleValue(slot, r.checkId);
}

int FreeKeyInputHandle(int handle) {
  KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
  if (!r) return -1;
  FreeRecord(*r);
  // The active handle is dropped if it is the one freed; once no slot is in use, the IME is
  // disallowed again.
  if (KeyInput.activeHandle == handle) KeyInput.activeHandle = -1;
  bool anyUsed = false;
  for (const KEY_INPUT_RECORD& h : KeyInput.handles) anyUsed = anyUsed || h.used;
  if (!anyUsed) {
    Ime.allowedByInput = 0;
    RefreshIMEState(0);
  }
  return 0;
}

int SetCurrentKeyInput(int handle) {
  // Zero and negative values mean no handle. A positive value that does not resolve is an error
  // and changes nothing.
  KEY_INPUT_RECORD* r = handle > 0 ? GetKeyInputRecord(handle) : nullptr;
  if (handle > 0 && !r) return -1;
  // Selecting the active, unfinished handle again leaves its ring and state as they are.
  if (r && KeyInput.activeHandle == handle && !r->finished) return 0;
  // The previous handle loses its selection; an active value that no longer resolves is just
  // cleared.
  if (KEY_INPUT_RECORD* previous = GetKeyInputRecord(KeyInput.activeHandle)) {
    ClearSelection(*previous);
  } else {
    KeyInput.activeHandle = -1;
  }
  if (r) {
    // A newly selected or finished handle restarts. The ring is emptied so only keys from now on
    // reach it, and finished and cancelled are reset.
    ClearInputCharBuffer();
    KeyInput.activeHandle = handle;
    r->finished = 0;
    r->cancelled = 0;
    Ime.allowedByInput = r->singleByteOnly ? 0 : 1;
  } else {
    KeyInput.activeHandle = -1;
    Ime.allowedByInput = 0;
  }
  RefreshIMEState(0);
  return 0;
}

int GetKeyInputState(int handle) {
  KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
  if (!r) return -1;
  if (r->cancelled) return 2;
  return r->finished ? 1 : 0;
}

int GetKeyInputText(char* buffer, int handle) {
  KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
  if (!r) return -1;
  // A null buffer only checks that the handle is valid.
  if (!buffer) return 0;
  // The caller's buffer is sized by the maximum (bytes of the narrow text plus its terminator); the conversion
  // stops at the last whole character that fits there.
  TranscodeString(r->text, r->length, TEXT_ENCODING_UTF16LE, buffer, r->maximum + 1, GetNarrowTextEncoding());
  return 0;
}

int SetKeyInputTextWide(const char16_t* text, int handle) {
  KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
  if (!r) return -1;
  // Whole characters while both the units (the buffer) and the narrow bytes (the maximum) fit.
  int units = 0, narrow = 0;
  while (text && text[units] != 0) {
    int n = IsHighSurrogate(text[units]) && IsLowSurrogate(text[units + 1]) ? 2 : 1;
    int bytes = NarrowBytes(text + units, n);
    // With maximum 3, "abcd" stops before 'd' because both units and narrow bytes reach 3. The
    // cursor ends after the stored text, and any selection is dropped.
    if (units + n > r->maximum || narrow + bytes > r->maximum) break;
    units += n;
    narrow += bytes;
  }
  if (units) std::memcpy(r->text, text, sizeof(char16_t) * units);
  r->text[units] = 0;
  r->length = units;
  r->cursor = units;
  ClearSelection(*r);
  PullFirstShown(*r);
  return 0;
}

int SetKeyInputText(const char* text, int handle) {
  if (!GetKeyInputRecord(handle)) return -1;
  const int narrow = GetNarrowTextEncoding();
  // The first pass measures the UTF-16 result in bytes, terminator included. Text of up to 512
  // units uses the stack buffer; longer text uses a tracked allocation that is freed below.
  int bytes = TranscodeString(text ? text : "", -1, narrow, nullptr, 0, TEXT_ENCODING_UTF16LE);
  char16_t stack[512];
  char16_t* wide = stack;
  if (bytes > static_cast<int>(sizeof stack)) {
    wide = static_cast<char16_t*>(TrackedAlloc(static_cast<size_t>(bytes), __FILE__, __LINE__));
    if (!wide) return -1;
  }
  if (bytes <= 0) wide[0] = 0;
  else TranscodeString(text ? text : "", -1, narrow, wide, bytes, TEXT_ENCODING_UTF16LE);
  int result = SetKeyInputTextWide(wide, handle);
  if (wide != stack) TrackedFree(wide);
  return result;
}

int ProcessKeyInput() {
  // The IME's restore steps run on every call, even when no handle is active.
  RunImeRestoreSteps();
  if (KeyInput.activeHandle < 0) return 0;
  KEY_INPUT_RECORD* r = GetKeyInputRecord(KeyInput.activeHandle);
  if (!r) return -1;
  if (r->finished) return 0;
  char16_t ch[2];
  // The condition is read again after each character, so Enter or Escape stops the drain and
  // leaves the rest of the ring queued.
  while (!r->finished) {
    int n = PopInputChar(ch, 1);
    if (n == 0) break;
    ApplyCode(*r, ch, n);
  }
  return 0;
}

// ---- Module ----

int StartKeyInputModule() {
  LogWriteTextUTF16LE(u"文字コードバッファの初期化を行います... ");
  // Records left from an earlier start are freed before the module is zeroed, so their text blocks
  // are released.
  for (KEY_INPUT_RECORD& r : KeyInput.handles) {
    if (r.used) FreeRecord(r);
  }
  KeyInput = KEY_INPUT_MODULE{};
  ResetImeState();
  WinAPI_EnsureLoaded();
  HWND window = GetMainWindowHwnd();
  // With the IME off, the window's input context is detached and kept in Ime.savedContext.
  if (!Ime.on && window) {
    if (auto associate = WINAPI_FN(imm32, ImmAssociateContext)) {
      if (HIMC taken = associate(window, nullptr)) Ime.savedContext = taken;
    }
  }
  SetDefaultKeyInputColors();
  StartTextServices();
  // Zero-initialising the module set activeHandle to 0, so it is put back to -1, meaning none.
  KeyInput.activeHandle = -1;
  LogWriteTextUTF16LE(u"完了しました\n");
  return 0;
}

int DeleteAllKeyInputHandles() {
  for (int slot = 0; slot < kKeyInputHandleMax; ++slot) {
    KEY_INPUT_RECORD& r = KeyInput.handles[slot];
    // Each handle value is rebuilt from its slot and check id so that freeing goes through
    // FreeKeyInputHandle, which also updates the active handle and the IME state.
    if (r.used) FreeKeyInputHandle(MakeHandleValue(slot, r.checkId));
  }
  return 0;
}

int EndKeyInputModule() {
  EndTextServices();
  FreeImeCandidateList();  // tracked memory must be gone before the library's memory dump
  return 0;
}
