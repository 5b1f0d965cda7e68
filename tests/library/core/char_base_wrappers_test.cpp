// Narrow and wide wrappers: they apply the current formats.
#include "library/core/char_base_wrappers.h"

#include "library/core/char_code.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text-format settings are global. SetUp and TearDown both reset them to a UTF-8 narrow
// format, so each test starts from that state whatever ran before it.
class CharBaseWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    TextEncodingSettingsReset();
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  }
  void TearDown() override {
    TextEncodingSettingsReset();
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  }
};

TEST_F(CharBaseWrappers, NarrowFunctions) {
  // The length is counted in bytes: two three-byte UTF-8 characters give 6.
  EXPECT_EQ(CharStrLength("\xE3\x81\x82\xE3\x81\x84"), 6);
  char buffer[8];
  // A size of 4 leaves room for three characters and the terminator, so the source is cut to "abc"
  // rather than rejected.
  CharStrCopyS(buffer, 4, "abcdef");
  EXPECT_STREQ(buffer, "abc");
  // With 8 bytes, "abc" can take only four more characters before the terminator, which gives
  // "abcdefg".
  CharStrCatS(buffer, sizeof(buffer), "defghij");
  EXPECT_STREQ(buffer, "abcdefg");
  CharStrCopy(buffer, "x");
  EXPECT_STREQ(buffer, "x");
  // 0xE3 compares as the unsigned value 227, which is greater than 'a', so the result is -1.
  EXPECT_EQ(CharStrCompare("a", "\xE3"), -1);
  EXPECT_EQ(CharSNPrintf(buffer, sizeof(buffer), "%s=%d", "k", 42), 4);
  EXPECT_STREQ(buffer, "k=42");
  // %S takes a wide string and writes it in the narrow format. U+3042 becomes three UTF-8 bytes,
  // and the return value counts those bytes.
  EXPECT_EQ(CharSNPrintf(buffer, sizeof(buffer), "%S", u"\u3042"), 3);
  EXPECT_STREQ(buffer, "\xE3\x81\x82");
}

TEST_F(CharBaseWrappers, WideFunctions) {
  char16_t buffer[16];
  // A count of 4 units leaves room for three digits and the terminator, so 123456 is cut to "123"
  // and 3 is returned.
  EXPECT_EQ(WCharSNPrintf(buffer, 4, u"%d", 123456), 3);
  EXPECT_EQ(std::u16string(buffer), u"123");
  EXPECT_EQ(WCharSPrintf(buffer, u"%s/%S", u"\u3042", "\xE3\x81\x84"), 3);
  EXPECT_EQ(std::u16string(buffer), u"\u3042/\u3044");
  WCharStrCopy(buffer, u"Data");
  WCharStrCat(buffer, u"\\");
  WCharStrCatS(buffer, sizeof(buffer), u"map001.mps");
  EXPECT_EQ(std::u16string(buffer), u"Data\\map001.mps");
  EXPECT_EQ(WCharStrFindChar(buffer, u'\\'), buffer + 4);
  EXPECT_EQ(WCharStrFindStr(buffer, u".mps"), buffer + 11);
  EXPECT_EQ(WCharStrCompareNoCase(buffer, u"DATA\\MAP001.MPS"), 0);
  EXPECT_EQ(WCharStrCompare(buffer, u"Data"), 1);
  WCharStrUpper(buffer);
  EXPECT_EQ(std::u16string(buffer), u"DATA\\MAP001.MPS");
  // A size of 6 yields "ab", so the size is taken in bytes here: 3 units, two characters plus the
  // terminator.
  WCharStrCopyS(buffer, 6, u"abcdef");
  EXPECT_EQ(std::u16string(buffer), u"ab");
  WCharStrNCopyS(buffer, sizeof(buffer), u"xyz", 2);
  EXPECT_EQ(std::u16string(buffer, 2), u"xy");
  // Base 16 writes lowercase digits after the minus sign.
  EXPECT_EQ(std::u16string(WCharIntToText(-255, buffer, 16)), u"-ff");
}

TEST_F(CharBaseWrappers, ShiftJisNarrowFormat) {
  TextEncodingSettingsReset();
  // With Shift_JIS as the narrow format, %S reads "\x82\xA0" as one character, and writing U+3042
  // narrow takes 2 bytes.
  SetNarrowTextEncoding(TEXT_ENCODING_SHIFT_JIS);
  char16_t buffer[8];
  EXPECT_EQ(WCharSNPrintf(buffer, 8, u"<%S>", "\x82\xA0"), 3);
  EXPECT_EQ(std::u16string(buffer), u"<\u3042>");
  char narrow[8];
  EXPECT_EQ(CharSNPrintf(narrow, sizeof(narrow), "%S", u"\u3042"), 2);
  EXPECT_STREQ(narrow, "\x82\xA0");
}

TEST_F(CharBaseWrappers, DefaultsChosenWhenNothingIsSet) {
  // After a reset nothing is set, so the first formatting call has to choose the formats itself.
  TextEncodingSettingsReset();
  // Nothing set: the first use chooses from the OEM code page, and the wide format is UTF-16LE.
  char16_t buffer[8];
  EXPECT_EQ(WCharSNPrintf(buffer, 8, u"%d", 7), 1);
  EXPECT_EQ(GetWideTextEncoding(), TEXT_ENCODING_UTF16LE);
  EXPECT_NE(GetNarrowTextEncoding(), 0);
  EXPECT_NE(GetCharSetIndex(), 0);
}

}  // namespace
