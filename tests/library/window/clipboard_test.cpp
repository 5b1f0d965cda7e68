/*
 * Checks wide clipboard text in three cases: a size query with a null buffer before the read, a
 * read into a buffer smaller than the text, and a clipboard holding only CF_TEXT, which counts as
 * no text and gives -1.
 */
#include "library/window/clipboard.h"
#include "platform/include/win_clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Clipboard, TextRoundTripWithSizeFirst) {
  EXPECT_EQ(SetClipboardTextWide(u"コピー text"), 0);
  int size = GetClipboardTextWide(nullptr, 0);
  // Eight units and the terminator, plus one.
  EXPECT_EQ(size, 9 * 2 + 1);
  // The size is in bytes and here odd, so halving it and adding one unit gives room for the whole
  // text and its terminator.
  std::u16string buffer(static_cast<size_t>(size) / 2 + 1, u'#');
  EXPECT_EQ(GetClipboardTextWide(buffer.data(), static_cast<size_t>(size)), 0);
  EXPECT_EQ(std::u16string(buffer.c_str()), u"コピー text");
}

TEST(Clipboard, DestinationSmallerThanTheTextIsNotOverrun) {
  SetClipboardTextWide(u"a longer text than the buffer");
  char16_t buffer[6];
  buffer[5] = u'#';
  // Five units leave room for four characters and the terminator, so buffer[5], a sentinel, must
  // stay untouched.
  EXPECT_EQ(GetClipboardTextWide(buffer, 5 * sizeof(char16_t)), 0);
  EXPECT_EQ(std::u16string(buffer), u"a lo");
  EXPECT_EQ(buffer[5], u'#');
}

TEST(Clipboard, OnlyNarrowTextMeansNoText) {
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  win::EmptyClipboard();
  HGLOBAL block = win::GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(win::GlobalLock(block), "abc", 4);
  win::GlobalUnlock(block);
  win::SetClipboardData(CF_TEXT, block);
  win::CloseClipboard();
  EXPECT_EQ(GetClipboardTextWide(nullptr, 0), -1);
  char16_t buffer[8];
  EXPECT_EQ(GetClipboardTextWide(buffer, sizeof(buffer)), -1);
}

}  // namespace
