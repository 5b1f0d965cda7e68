// Key-input handles without a window: the ring, the editing codes applied to a handle (text, cursor, selection,
// state), the maxima and the narrow-format bounds of setting and reading the text.
#include "library/core/char_code.h"
#include "library/input/ime.h"
#include "library/input/input_state.h"
#include "library/input/key_input.h"
#include "library/window/window_test_support.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Each test gets the window world and a started key-input module. All handles are deleted before
// the module ends, and the key states are zeroed at both ends so a Shift or Ctrl from Hold never
// carries into the next test.
class KeyInputEditing : public WindowWorld {
 protected:
  void SetUp() override {
    WindowWorld::SetUp();
    StartKeyInputModule();
    std::memset(InputSystem.keyStates, 0, sizeof InputSystem.keyStates);
  }
  void TearDown() override {
    DeleteAllKeyInputHandles();
    EndKeyInputModule();
    std::memset(InputSystem.keyStates, 0, sizeof InputSystem.keyStates);
    WindowWorld::TearDown();
  }
  // keyStates is indexed by DIK codes: 42 is left Shift and 29 is left Ctrl. 0x80 marks a key as
  // held.
  static void Hold(bool shift, bool ctrl) {
    InputSystem.keyStates[42] = shift ? 0x80 : 0;
    InputSystem.keyStates[29] = ctrl ? 0x80 : 0;
  }
  // Every code is pushed into the ring first, then a single ProcessKeyInput call applies them all
  // to the current handle. An ASSERT failure here returns only from this helper.
  static void Type(const std::u16string& codes) {
    for (char16_t c : codes) ASSERT_EQ(PushInputChar(c), 0);
    ASSERT_EQ(ProcessKeyInput(), 0);
  }
  // An invalid handle yields "<bad>", which no expected text in these tests equals.
  static std::u16string Text(int handle) {
    KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
    return r ? std::u16string(r->text, r->length) : u"<bad>";
  }
};

// The fields follow the order of CreateKeyInputHandle's parameters after the maximum.
struct Flags {
  int cancel, single, digits, doubleByte, multi;
};

// One editing step: a handle with a text, cursor and selection, codes typed with Shift/Ctrl held, and the result.
struct EditCase {
  const char* name;
  int maximum;
  Flags flags;
  const char16_t* text;
  int cursor, selStart, selEnd;
  bool shift, ctrl;
  const char16_t* codes;
  const char16_t* wantText;
  int wantCursor, wantSelStart, wantSelEnd, wantState;
};

// Codes used in the cases: 0x10 delete, \b backspace, 0x1C right, 0x1D left, 0x1E up, 0x1F down,
// 0x19 end, 0x1A home, \r enter, 0x1B escape. A selection of -1/-1 means none. The selection start
// is the anchor and the end follows the cursor. The expected state is 0 while editing, 1 after
// enter and 2 after a cancelling escape.
TEST_F(KeyInputEditing, CodesChangeTextCursorSelectionAndState) {
  const Flags plain{0, 0, 0, 0, 0}, multi{0, 0, 0, 0, 1}, digits{0, 0, 1, 0, 0}, cancel{1, 0, 0, 0, 0};
  // Traced examples. Digits "-1.2.3a-": the leading minus is kept, the second point, the letter
  // and the late minus are dropped, giving -1.23 with the cursor at 5. Down from column 3 of
  // "abcd" lands at the end of "ef" (7). The next down keeps that clamped column 2, landing at
  // 8+2=10. "kana makes room by bytes": the kana's narrow form is 3 bytes, so with maximum 4 both
  // b and c go, a plus the kana fill 4, and the cursor ends at 2.
  const EditCase cases[] = {
      {"full: X replaces the last", 4, plain, u"abcd", 4, -1, -1, false, false, u"X", u"abcX", 4, -1, -1, 0},
      {"full: X after a", 4, plain, u"abcd", 1, -1, -1, false, false, u"X", u"aXbc", 2, -1, -1, 0},
      {"digits: minus first, one point", 10, digits, u"", 0, -1, -1, false, false, u"-1.2.3a-", u"-1.23", 5, -1, -1, 0},
      {"digits: minus only at 0", 10, digits, u"5", 1, -1, -1, false, false, u"-", u"5", 1, -1, -1, 0},
      {"escape without cancel", 10, plain, u"ab", 2, -1, -1, false, false, u"\x1B", u"ab", 2, -1, -1, 0},
      {"escape with cancel", 10, cancel, u"ab", 2, -1, -1, false, false, u"\x1B" u"c", u"ab", 2, -1, -1, 2},
      {"enter finishes a line", 10, plain, u"ab", 2, -1, -1, false, false, u"\r" u"c", u"ab", 2, -1, -1, 1},
      {"enter breaks a multi-line", 10, multi, u"ab", 1, -1, -1, false, false, u"\r", u"a\nb", 2, -1, -1, 0},
      {"delete at the cursor", 10, plain, u"abc", 1, -1, -1, false, false, u"\x10", u"ac", 1, -1, -1, 0},
      {"delete the selection", 10, plain, u"abcd", 3, 3, 1, false, false, u"\x10", u"ad", 1, -1, -1, 0},
      {"typing replaces the selection", 10, plain, u"abcd", 1, 1, 3, false, false, u"X", u"aXd", 2, -1, -1, 0},
      {"backspace a pair", 10, plain, u"a\U0001F600b", 3, -1, -1, false, false, u"\b", u"ab", 1, -1, -1, 0},
      {"left over a pair", 10, plain, u"a\U0001F600", 3, -1, -1, false, false, u"\x1D", u"a\U0001F600", 1, -1, -1, 0},
      {"shift+right selects", 10, plain, u"abc", 0, -1, -1, true, false, u"\x1C\x1C", u"abc", 2, 0, 2, 0},
      {"right clears the selection", 10, plain, u"abc", 2, 0, 2, false, false, u"\x1C", u"abc", 3, -1, -1, 0},
      {"end of the line", 20, multi, u"ab\ncd\nef", 3, -1, -1, false, false, u"\x19", u"ab\ncd\nef", 5, -1, -1, 0},
      {"home of the line", 20, multi, u"ab\ncd\nef", 4, -1, -1, false, false, u"\x1A", u"ab\ncd\nef", 3, -1, -1, 0},
      {"shift+home selects to the line start", 20, multi, u"ab\ncd", 5, -1, -1, true, false, u"\x1A", u"ab\ncd", 3, 5, 3, 0},
      {"ctrl+end to the text's end", 20, multi, u"ab\ncd\nef", 1, 0, 1, false, true, u"\x19", u"ab\ncd\nef", 8, -1, -1, 0},
      {"ctrl+home to the start", 20, multi, u"ab\ncd\nef", 7, -1, -1, false, true, u"\x1A", u"ab\ncd\nef", 0, -1, -1, 0},
      {"ctrl+shift+end selects from the anchor", 20, multi, u"ab\ncd\nef", 4, 2, 4, true, true, u"\x19", u"ab\ncd\nef", 8, 2, 8, 0},
      {"ctrl+shift+home selects from the cursor", 20, multi, u"ab\ncd", 4, -1, -1, true, true, u"\x1A", u"ab\ncd", 0, 4, 0, 0},
      {"down keeps the column", 20, multi, u"abcd\nef\nghij", 3, -1, -1, false, false, u"\x1F", u"abcd\nef\nghij", 7, -1, -1, 0},
      {"down twice", 20, multi, u"abcd\nef\nghij", 3, -1, -1, false, false, u"\x1F\x1F", u"abcd\nef\nghij", 10, -1, -1, 0},
      {"up keeps the column", 20, multi, u"abcd\nef\nghij", 11, -1, -1, false, false, u"\x1E", u"abcd\nef\nghij", 7, -1, -1, 0},
      {"up on the first line stays", 20, multi, u"abcd\nef", 2, -1, -1, false, false, u"\x1E", u"abcd\nef", 2, -1, -1, 0},
      {"tab and pages are ignored", 10, plain, u"ab", 1, -1, -1, false, false, u"\t\x15\x17", u"ab", 1, -1, -1, 0},
      {"kana at maximum 2 is refused", 2, plain, u"a", 1, -1, -1, false, false, u"\u3042", u"a", 1, -1, -1, 0},
      {"a pair at maximum 1 is refused", 1, plain, u"", 0, -1, -1, false, false, u"\U0001F600", u"", 0, -1, -1, 0},
      {"kana makes room by bytes", 4, plain, u"abc", 3, -1, -1, false, false, u"\u3042", u"a\u3042", 2, -1, -1, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    int h = CreateKeyInputHandle(c.maximum, c.flags.cancel, c.flags.single, c.flags.digits, c.flags.doubleByte, c.flags.multi);
    ASSERT_GE(h, 0);
    ASSERT_EQ(SetKeyInputTextWide(c.text, h), 0);
    ASSERT_EQ(SetCurrentKeyInput(h), 0);
    KEY_INPUT_RECORD* r = GetKeyInputRecord(h);
    r->cursor = c.cursor;
    r->selectionStart = c.selStart;
    r->selectionEnd = c.selEnd;
    Hold(c.shift, c.ctrl);
    Type(c.codes);
    // Modifiers are released before the checks so the next case starts without them.
    Hold(false, false);
    EXPECT_EQ(Text(h), std::u16string(c.wantText));
    EXPECT_EQ(r->cursor, c.wantCursor);
    EXPECT_EQ(r->selectionStart, c.wantSelStart);
    EXPECT_EQ(r->selectionEnd, c.wantSelEnd);
    EXPECT_EQ(GetKeyInputState(h), c.wantState);
    // A handle that has finished (nonzero state) is no longer active, and no other handle takes
    // its place.
    EXPECT_EQ(GetActiveKeyInputHandle(), c.wantState != 0 ? -1 : h);
    ClearInputCharBuffer();  // what a finished handle left in the ring
    FreeKeyInputHandle(h);
  }
}

TEST_F(KeyInputEditing, BackspaceOverALineFeedBringsTheLineBackIntoView) {
  int h = CreateKeyInputHandle(20, 0, 0, 0, 0, 1);
  SetKeyInputTextWide(u"ab\ncd", h);
  SetCurrentKeyInput(h);
  KEY_INPUT_RECORD* r = GetKeyInputRecord(h);
  r->cursor = 3;
  // firstShown 3 is the start of the line "cd". Backspace joins the two lines, so the first shown
  // position moves back to 0, the start of the joined line.
  r->firstShown = 3;
  Type(u"\b");
  EXPECT_EQ(Text(h), u"abcd");
  EXPECT_EQ(r->cursor, 2);
  EXPECT_EQ(r->firstShown, 0);
}

TEST_F(KeyInputEditing, SingleAndDoubleByteHandlesRefuseTheOtherWidth) {
  int single = CreateKeyInputHandle(10, 0, 1, 0, 0, 0);
  SetCurrentKeyInput(single);
  // The single-byte handle drops the kana. The double-byte handle below keeps only the kana and
  // drops both letters.
  Type(u"a\u3042b");
  EXPECT_EQ(Text(single), u"ab");
  int doubleByte = CreateKeyInputHandle(10, 0, 0, 0, 1, 0);
  SetCurrentKeyInput(doubleByte);
  Type(u"a\u3042b");
  EXPECT_EQ(Text(doubleByte), u"\u3042");
}

TEST_F(KeyInputEditing, MaximaOutsideOneToTheLimitAreRefused) {
  // Valid maxima run from 1 up to kKeyInputMaximumLimit inclusive. Zero, negatives and anything
  // above the limit give -1.
  for (int bad : {0, -1, INT_MIN, INT_MAX, kKeyInputMaximumLimit + 1}) EXPECT_EQ(CreateKeyInputHandle(bad, 0, 0, 0, 0, 0), -1) << bad;
  int one = CreateKeyInputHandle(1, 0, 0, 0, 0, 0);
  int limit = CreateKeyInputHandle(kKeyInputMaximumLimit, 0, 0, 0, 0, 0);
  EXPECT_GE(one, 0);
  EXPECT_GE(limit, 0);
}

TEST_F(KeyInputEditing, HandlesAreCheckedAndSlotsRunOut) {
  int h = CreateKeyInputHandle(4, 0, 0, 0, 0, 0);
  ASSERT_GE(h, 0);
  // Bits 26 to 30 of a handle carry its type. The slot's check id elsewhere in the handle is what
  // lets a stale copy be caught after the free.
  EXPECT_EQ((h >> 26) & 0x1F, kKeyInputHandleType);
  EXPECT_EQ(FreeKeyInputHandle(h), 0);
  EXPECT_EQ(FreeKeyInputHandle(h), -1);  // the slot's check id no longer matches
  EXPECT_EQ(GetKeyInputState(h), -1);
  EXPECT_EQ(SetCurrentKeyInput(h), -1);
  EXPECT_EQ(SetKeyInputText("x", h), -1);
  char buffer[8];
  EXPECT_EQ(GetKeyInputText(buffer, h), -1);
  int made = 0;
  while (CreateKeyInputHandle(1, 0, 0, 0, 0, 0) >= 0) ++made;
  EXPECT_EQ(made, kKeyInputHandleMax);
}

TEST_F(KeyInputEditing, SetTextKeepsWholeCharactersWithinTheNarrowMaximum) {
  struct Case {
    const char* text;
    int maximum;
    const char* want;
  } cases[] = {
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", 5, "\xE3\x81\x82"},  // three kana (9 bytes) at 5: one fits
      {"ab\xF0\x9F\x98\x80", 5, "ab"},                               // a pair is 4 bytes: 6 > 5
      {"abcdef", 6, "abcdef"},
  };
  for (const Case& c : cases) {
    int h = CreateKeyInputHandle(c.maximum, 0, 0, 0, 0, 0);
    ASSERT_EQ(SetKeyInputText(c.text, h), 0);
    // Exactly maximum + 1 bytes, so that an overrun is an AddressSanitizer error, not a silent write.
    std::unique_ptr<char[]> buffer(new char[c.maximum + 1]);
    ASSERT_EQ(GetKeyInputText(buffer.get(), h), 0);
    EXPECT_STREQ(buffer.get(), c.want) << c.text;
    // Setting the text places the cursor at its end.
    EXPECT_EQ(GetKeyInputRecord(h)->cursor, GetKeyInputRecord(h)->length);
    FreeKeyInputHandle(h);
  }
  // A long text passes through the allocated conversion buffer.
  int h = CreateKeyInputHandle(2000, 0, 0, 0, 0, 0);
  std::string longText(1500, 'z');
  ASSERT_EQ(SetKeyInputText(longText.c_str(), h), 0);
  EXPECT_EQ(GetKeyInputRecord(h)->length, 1500);
}

TEST_F(KeyInputEditing, GetTextNeverWritesPastMaximumPlusOne) {
  int h = CreateKeyInputHandle(4, 0, 0, 0, 0, 0);
  // Units within the maximum whose narrow form is longer: the text is cut before the buffer would be.
  SetKeyInputTextWide(u"\u3042\u3042\u3042\u3042", h);
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(GetKeyInputText(buffer, h), 0);
  EXPECT_STREQ(buffer, "\xE3\x81\x82");
  for (int i = 5; i < 16; ++i) EXPECT_EQ(buffer[i], '#') << i;
}

TEST_F(KeyInputEditing, TheRingHolds1024UnitsAndPairsWaitForTheirSecondHalf) {
  for (int i = 0; i < kInputCharRingSize; ++i) ASSERT_EQ(PushInputChar(u'x'), 0) << i;
  EXPECT_EQ(InputCharRingIsFull(), 1);
  EXPECT_EQ(PushInputChar(u'y'), -1);
  ClearInputCharBuffer();
  char16_t out[2];
  ASSERT_EQ(PushInputChar(0xD83D), 0);
  // The second argument 1 removes and 0 only peeks. The result is the number of units returned,
  // and a lone high surrogate yields 0 until its partner is pushed.
  EXPECT_EQ(PopInputChar(out, 1), 0);  // the low half has not arrived
  ASSERT_EQ(PushInputChar(0xDE00), 0);
  EXPECT_EQ(PopInputChar(out, 0), 2);  // peeking leaves it
  EXPECT_EQ(PopInputChar(out, 1), 2);
  EXPECT_EQ(out[0], 0xD83D);
  EXPECT_EQ(out[1], 0xDE00);
  // Once the pair is taken the ring is empty again, and a pop returns 0.
  EXPECT_EQ(PopInputChar(out, 1), 0);
}

TEST_F(KeyInputEditing, ActivationClearsTheRingAndTheFinishedState) {
  int h = CreateKeyInputHandle(10, 1, 0, 0, 0, 0);
  SetCurrentKeyInput(h);
  Type(u"\x1B");
  EXPECT_EQ(GetKeyInputState(h), 2);
  PushInputChar(u'q');
  // Activating the handle again, even after it finished, resets its state to 0 and empties the
  // ring, so the 'q' pushed above is gone.
  ASSERT_EQ(SetCurrentKeyInput(h), 0);
  EXPECT_EQ(GetKeyInputState(h), 0);
  EXPECT_EQ(GetActiveKeyInputHandle(), h);
  char16_t out[2];
  EXPECT_EQ(PopInputChar(out, 0), 0);
  // Making none active, then freeing the last handle, leaves no IME wish behind.
  EXPECT_EQ(SetCurrentKeyInput(-1), 0);
  EXPECT_EQ(GetActiveKeyInputHandle(), -1);
  FreeKeyInputHandle(h);
  EXPECT_EQ(Ime.allowedByInput, 0);
}

}  // namespace
