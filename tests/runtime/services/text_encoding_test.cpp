// The runtime's text conversions: code pages of locale names, the rings of results, the marker sequences that
// must survive a conversion, and the UTF-8 form test.
#include "runtime/services/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

TEST(LocaleCodePage, IsTheNumberAfterTheFirstDot) {
  EXPECT_EQ(LocaleCodePage("DEU_DEU.1252"), 1252u);
  EXPECT_EQ(LocaleCodePage("jpn_jpn.932"), 932u);
  EXPECT_EQ(LocaleCodePage("a.949.1"), 949u);
  EXPECT_EQ(LocaleCodePage(""), 0u);
  EXPECT_EQ(LocaleCodePage("65001"), 65001u);
}

struct CodePageCase {
  const char* locale;
  std::string bytes;
  std::string utf8;
};

TEST(CodePageToUtf8, ConvertsTheGameCharacterSets) {
  const CodePageCase cases[] = {
      {"jpn_jpn.932", "\x82\xa0\x93\xfa\x96\x7b", "あ日本"},
      {"jpn_jpn.932", "\xb1\x5c\x7e", "ｱ\\~"},           // half-width katakana; 5C and 7E stay ASCII
      {"jpn_jpn.932", "\x81\x60\x81\x5f", "～＼"},        // Windows' mapping of the wave dash and backslash rows
      {"jpn_jpn.932", "\x87\x40", "①"},                   // NEC special row
      {"KOR_KOR.949", "\xb0\xa1", "가"},
      {"chs_chn.936", "\xd6\xd0", "中"},
      {"cht_hkg.950", "\xa4\xa4", "中"},
      {"ENU_USA.1252", "\x80\xe9", "€é"},
      {"", "plain ascii", "plain ascii"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.utf8);
    int length = -1;
    EXPECT_EQ(CodePageToUtf8(c.bytes, c.locale, &length), c.utf8);
    EXPECT_EQ(length, static_cast<int>(c.utf8.size()));
    EXPECT_EQ(std::string(Utf8ToCodePage(c.utf8.c_str(), c.locale)), c.bytes);
  }
}

TEST(CodePageToUtf8, InvalidBytesAreReplacedAndTheRestStillConverts) {
  const CodePageCase cases[] = {
      {"jpn_jpn.932", "a\x82 b", "a・ b"},          // a lead byte before a byte that cannot trail it
      {"jpn_jpn.932", "ab\x82", "ab・"},            // a lead byte at the end
      {"jpn_jpn.932", "\x80\xa0\xfd", "\xc2\x80\xef\xa3\xb0\xef\xa3\xb1"},  // U+0080, U+F8F0, U+F8F1 as on Windows
      {"ENU_USA.1252", "\x81\x8d", "\xc2\x81\xc2\x8d"},  // the undefined bytes of 1252 read as C1 controls
      {"65001", "a\xff" "b\xe3\x81", "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(CodePageToUtf8(c.bytes, c.locale), c.utf8);
  }
}

TEST(CodePageToUtf8, EmptyTextAndTextUpToItsZero) {
  int length = 99;
  EXPECT_EQ(CodePageToUtf8("", "jpn_jpn.932", &length), "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(CodePageToUtf8(std::string("ab\0cd", 5), "jpn_jpn.932"), "ab");
}

TEST(Utf8ToCodePage, CharactersTheCodePageLacksBecomeTheDefaultCharacter) {
  EXPECT_STREQ(Utf8ToCodePage("a€b", "jpn_jpn.932"), "a?b");
  EXPECT_STREQ(Utf8ToCodePage("日本語", "ENU_USA.1252"), "???");
  EXPECT_STREQ(Utf8ToCodePage("\xf0\x9f\x98\x80", "jpn_jpn.932"), "?");  // one character outside the BMP, one "?"
}

TEST(Utf8ToWide, RoundTripsAndReplacesBrokenForms) {
  EXPECT_EQ(std::u16string(Utf8ToWide("日本\xf0\x9f\x98\x80")), u"日本\U0001F600");
  EXPECT_EQ(std::u16string(Utf8ToWide("x\xc0\x80y")), u"x\uFFFD\uFFFDy");
  EXPECT_STREQ(WideToUtf8(u"日本\U0001F600"), "日本\xf0\x9f\x98\x80");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_STREQ(WideToUtf8(lone), "a\xef\xbf\xbd" "b");
  EXPECT_STREQ(WideToUtf8(nullptr), "");
}

TEST(Utf8ToWide, TheEleventhCallReusesTheFirstResult) {
  const char16_t* first = Utf8ToWide("first");
  const char16_t* second = Utf8ToWide("second");
  for (int i = 0; i < 8; ++i) Utf8ToWide("filler");
  EXPECT_EQ(std::u16string(first), u"first");
  const char16_t* eleventh = Utf8ToWide("again");
  EXPECT_EQ(eleventh, first);
  EXPECT_EQ(std::u16string(first), u"again");
  EXPECT_EQ(std::u16string(second), u"second");
}

TEST(WideToCodePage, DropsALeadingByteOrderMarkOnlyBeforeMoreText) {
  EXPECT_STREQ(WideToCodePage("jpn_jpn.932", u"\uFEFFあ"), "\x82\xa0");
  EXPECT_STREQ(WideToCodePage("jpn_jpn.932", u"\uFFFEa"), "a");
  // The mark alone is converted with it (a character code page 932 lacks).
  EXPECT_STREQ(WideToCodePage("jpn_jpn.932", u"\uFEFF"), "?");
  EXPECT_STREQ(WideToCodePage("", u"\uFEFF"), "\xef\xbb\xbf");
}

TEST(CodePageToUtf8Marked, PassesMarkersThroughUnchanged) {
  // ab, the marker 01 03 X Y, then cd, in code page 932 with Japanese around it.
  std::string text = std::string("\x82\xa0" "ab") + "\x01\x03\x82\xa0" + "cd\x93\xfa";
  EXPECT_EQ(CodePageToUtf8Marked(text, "jpn_jpn.932"), std::string("あab\x01\x03\x82\xa0" "cd日"));
  // Two markers in a row and a marker at the very start.
  EXPECT_EQ(CodePageToUtf8Marked("\x01\x02\x01\x01\x02\x09\x82\xa0", "jpn_jpn.932"),
            std::string("\x01\x02\x01\x01\x02\x09あ"));
}

TEST(CodePageToUtf8Marked, ALengthOf16OrMoreMakesTheWholeTextPlain) {
  // 0x10 is no marker length: the whole text converts as plain text, 0x01 included.
  std::string text = "a\x01\x10\x82\xa0";
  EXPECT_EQ(CodePageToUtf8Marked(text, "jpn_jpn.932"), std::string("a\x01\x10あ"));
}

TEST(CodePageToUtf8Marked, AMarkerCutByTheEndOfTheTextStopsThere) {
  EXPECT_EQ(CodePageToUtf8Marked("ab\x01\x05\x09", "jpn_jpn.932"), std::string("ab\x01\x05\x09"));
  EXPECT_EQ(CodePageToUtf8Marked("ab\x01", "jpn_jpn.932"), std::string("ab\x01"));
}

TEST(IsValidUtf8, ChecksBitPatternsOnly) {
  struct Case {
    const char* text;
    bool valid;
  } const cases[] = {
      {"abc", true},           {"", true},        {"\xc0\x80", true},  // overlong forms pass
      {"\xed\xa0\x80", true},  // a surrogate code point passes
      {"\xf4\x90\x80\x80", true}, {"あ", true},   {"\x80", false},     {"\xe3\x81", false},
      {"\xf8\x88\x80\x80\x80", false},            {"a\xc3", false},    {"\xe3\x41\x82", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
  EXPECT_FALSE(IsValidUtf8(nullptr));
}
