// String functions by character format.
#include "library/core/char_string.h"

#include "library/core/char_code.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Lengths count code units of the format, not characters: the two three-byte UTF-8 sequences give
// 6, the two char16_t characters give 2, and the format number 12345 gives 0.
TEST(CharString, LengthIsInUnits) {
  EXPECT_EQ(CodeStrLength(65001, "\xE3\x81\x82\xE3\x81\x84"), 6);
  EXPECT_EQ(CodeStrLength(1200, u"\u3042\u3044"), 2);
  EXPECT_EQ(CodeStrLength(32766, U"ab"), 2);
  EXPECT_EQ(CodeStrLength(12345, "abc"), 0);
}

TEST(CharString, BoundedCopies) {
  char out[8];
  std::memset(out, 'x', sizeof(out));
  CodeStrCopyS(65001, out, 4, "abcdef");
  EXPECT_STREQ(out, "abc");
  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  CodeStrCopyS(1200, wide, 5, u"abcdef");  // two whole units: one character and the terminator
  EXPECT_EQ(wide[0], u'a');
  EXPECT_EQ(wide[1], 0);
  EXPECT_EQ(wide[2], u'x');
  std::memset(out, 'x', sizeof(out));
  CodeStrCopyS(1200, out, 1, u"abc");  // below one unit: nothing written
  EXPECT_EQ(out[0], 'x');

  char full[5] = "abcd";  // dstBytes - 1 bytes in use
  // The text already fills dstBytes - 1 bytes, so nothing of "ef" is appended and the terminator
  // stays at full[4].
  CodeStrCatS(65001, full, 5, "ef");
  EXPECT_STREQ(full, "abcd");
  char cat[8] = "ab";
  // The bound of 6 bytes leaves five characters before the terminator: "ab" takes two, so only
  // "cde" of the source is appended.
  CodeStrCatS(65001, cat, 6, "cdefgh");
  EXPECT_STREQ(cat, "abcde");
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  CodeStrCatS(65001, unterminated, 4, "e");  // no terminator inside the buffer: left alone
  EXPECT_EQ(std::string(unterminated, 4), "abcd");
  char16_t wcat[8] = u"ab";
  CodeStrCat(1200, wcat, u"cd");
  EXPECT_EQ(std::u16string(wcat), u"abcd");

  std::memset(out, 'x', sizeof(out));
  // Like strncpy, a source shorter than the count is padded with zeros up to the count: five bytes
  // are written and the sixth keeps its 'x'.
  CodeStrNCopy(65001, out, "ab", 5);
  EXPECT_EQ(std::string(out, 6), std::string("ab\0\0\0x", 6));
  std::memset(out, 'x', sizeof(out));
  // A source at least as long as the count yields exactly count units and no terminator, so out[3]
  // stays 'x'.
  CodeStrNCopy(65001, out, "abcdef", 3);
  EXPECT_EQ(std::string(out, 4), "abcx");
  std::memset(out, 'x', sizeof(out));
  // dstBytes 2 caps the copy at two bytes, "ab", with no terminator, even though the count allows
  // five.
  CodeStrNCopyS(65001, out, 2, "abcdef", 5);
  EXPECT_EQ(std::string(out, 3), "abx");
  CodeStrNCopyS(65001, out, 0, "zz", 5);
  CodeStrNCopyS(65001, out, 8, "zz", 0);
  EXPECT_EQ(std::string(out, 3), "abx");
}

// Results are folded to -1, 0 or 1, and a string that is a prefix of the other sorts first.
TEST(CharString, Comparisons) {
  EXPECT_EQ(CodeStrCompare(65001, "a", "\xE3"), -1);  // units are unsigned
  EXPECT_EQ(CodeStrCompare(65001, "abc", "abc"), 0);
  EXPECT_EQ(CodeStrCompare(65001, "abd", "abc"), 1);
  EXPECT_EQ(CodeStrCompare(1200, u"ab", u"abc"), -1);
  EXPECT_EQ(CodeStrNCompare(65001, "abcX", "abcY", 3), 0);
  EXPECT_EQ(CodeStrNCompare(65001, "abcX", "abcY", 4), -1);
  // CodeStrCompareAscii takes each byte of the narrow string as a code value, so byte 0xE9 matches
  // the char16_t unit 0xE9.
  EXPECT_EQ(CodeStrCompareAscii(1200, u"File", "File"), 0);
  EXPECT_EQ(CodeStrCompareAscii(1200, u"\u00E9", "\xE9"), 0);
  EXPECT_EQ(CodeStrCompareAscii(1200, u"Fil", "File"), -1);
  EXPECT_EQ(CodeStrCompareNoCase(65001, "abc", "ABC"), 0);
  EXPECT_EQ(CodeStrCompareNoCase(65001, "a", "\xE3\x81\x82"), -1);  // one byte against three
  EXPECT_EQ(CodeStrCompareNoCase(1200, u"Path\\A", u"PATH\\b"), -1);
  EXPECT_EQ(CodeStrCompareNoCase(1200, u"abc", u"ab"), 1);
}

TEST(CharString, FindAndCase) {
  const char* hay = "abcabc";
  EXPECT_EQ(CodeStrFindStr(65001, hay, "ca"), hay + 2);
  EXPECT_EQ(CodeStrFindStr(65001, hay, ""), hay);
  EXPECT_EQ(CodeStrFindStr(65001, "", "a"), nullptr);
  EXPECT_EQ(CodeStrFindStr(65001, hay, "cc"), nullptr);
  const char16_t* wide = u"ab\\cd";
  EXPECT_EQ(CodeStrFindChar(1200, wide, u'\\'), wide + 2);
  EXPECT_EQ(CodeStrFindChar(1200, wide, u'z'), nullptr);
  // A trail byte equal to a letter's byte is not a letter.
  const char* sjis = "\x83\x41" "A";
  EXPECT_EQ(CodeStrFindChar(932, sjis, 'A'), sjis + 2);

  char upper[] = "\x83\x41\x61z";
  // In format 932 the pair 0x83 0x41 is one two-byte character that the scan steps over; the call
  // returns its argument and uppercases only the single-byte letters after the pair.
  EXPECT_EQ(CodeStrUpper(932, upper), upper);
  EXPECT_EQ(std::string(upper), "\x83\x41\x41Z");
  // Only ASCII letters change case; the full-width letter and the accented letter come back
  // unchanged in both directions.
  char16_t mixed[] = u"aZ\uFF41\u00E9";
  CodeStrUpper(1200, mixed);
  EXPECT_EQ(std::u16string(mixed), u"AZ\uFF41\u00E9");
  CodeStrLower(1200, mixed);
  EXPECT_EQ(std::u16string(mixed), u"az\uFF41\u00E9");
}

// Negative values print as a minus and the magnitude in every radix, not as two's complement, and
// INT_MIN comes out whole.
TEST(CharString, IntToText) {
  struct Case {
    int value;
    int radix;
    const char* text;
  } cases[] = {{-255, 16, "-ff"}, {0, 10, "0"}, {INT_MIN, 10, "-2147483648"}, {INT_MAX, 2, "1111111111111111111111111111111"},
               {35, 36, "z"},     {1234, 10, "1234"}};
  for (const Case& c : cases) {
    char out[40];
    CodeStrIntToText(65001, c.value, out, c.radix);
    EXPECT_STREQ(out, c.text);
    char16_t wide[40];
    CodeStrIntToText(1200, c.value, wide, c.radix);
    std::u16string expected(c.text, c.text + std::strlen(c.text));
    EXPECT_EQ(std::u16string(wide), expected);
  }
}

// Whitespace is skipped, one sign read, then digits up to the first non-digit; overflow saturates
// at INT_MAX or INT_MIN, leading zeros never count toward it, and a space after the sign gives 0.
TEST(CharString, TextToInt) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"  -12abc", -12},         {"99999999999", INT_MAX},  {"-99999999999", INT_MIN}, {"+", 0},
      {"0000000000000012", 12},  {"2147483647", INT_MAX},   {"2147483646", 2147483646}, {"-2147483648", INT_MIN},
      {"\t\n\r 7", 7},           {"x1", 0},                 {"+42", 42},               {"- 4", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeStrToInt(65001, c.text), c.value) << c.text;
  EXPECT_EQ(CodeStrToInt(65001, nullptr), 0);
  EXPECT_EQ(CodeStrToInt(1200, u" -300"), -300);
  // A full-width digit is no digit.
  EXPECT_EQ(CodeStrToInt(1200, u"1\uFF12"), 1);

  EXPECT_EQ(CodeStrToInt64(65001, "9223372036854775808"), INT64_MIN);  // 2^63 wraps to the top bit alone
  EXPECT_EQ(CodeStrToInt64(65001, "-123456789012"), -123456789012LL);
  EXPECT_EQ(CodeStrToInt64(1200, u"441000"), 441000);
  // Unlike CodeStrToInt, the 64-bit parse does not saturate: 2^63 above reads as INT64_MIN and 300
  // ones give -1, while 255 zeros still read as 0.
  EXPECT_EQ(CodeStrToInt64(65001, std::string(300, '1').c_str()), -1);
  EXPECT_EQ(CodeStrToInt64(65001, std::string(255, '0').c_str()), 0);
}

}  // namespace
