// Base64, URL encoding, the decimal-text ring, replace-all and formatting.
#include "runtime/services/text_helpers.h"

#include "runtime/catalogue/message_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Three input bytes give four output characters, and a short final group is padded with '='; 100
// bytes make 34 groups, which is 136 characters with no line breaks inserted.
TEST(BinaryToBase64, IsStandardBase64WithoutLineBreaks) {
  EXPECT_EQ(BinaryToBase64("Man", 3), "TWFu");
  EXPECT_EQ(BinaryToBase64("M", 1), "TQ==");
  EXPECT_EQ(BinaryToBase64("Ma", 2), "TWE=");
  EXPECT_EQ(BinaryToBase64("", 0), "");
  const unsigned char high[] = {0xFB, 0xFF, 0xBF};
  // The bits 111110 111111 111110 111111 select alphabet entries 62 and 63 twice, which tests the
  // last two characters of the alphabet.
  EXPECT_EQ(BinaryToBase64(high, 3), "+/+/");
  std::vector<unsigned char> many(100, 0);
  std::string encoded = BinaryToBase64(many.data(), many.size());
  EXPECT_EQ(encoded.size(), 136u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

// A space becomes '+', while '&' and '=' are kept; '/' and '~' are percent-encoded, and each byte
// of a UTF-8 sequence is encoded with uppercase hex digits.
TEST(UrlEncodeText, KeepsQueryCharactersAndEncodesTheRest) {
  EXPECT_EQ(UrlEncodeText("a b&c=d"), "a+b&c=d");
  EXPECT_EQ(UrlEncodeText("/"), "%2F");
  EXPECT_EQ(UrlEncodeText("\xE3\x81\x82"), "%E3%81%82");
  EXPECT_EQ(UrlEncodeText("Az09*-._~"), "Az09*-._%7E");
}

// The results live in a ring of ten buffers, so the eleventh call returns the first call's buffer
// and overwrites it; INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an
// int.
TEST(IntToText, TheEleventhCallReusesTheFirstBuffer) {
  const char* first = IntToText(-2147483647 - 1);
  EXPECT_STREQ(first, "-2147483648");
  const char* second = IntToText(0);
  for (int i = 0; i < 8; ++i) IntToText(i);
  EXPECT_STREQ(first, "-2147483648");
  const char* eleventh = IntToText(77);
  EXPECT_EQ(eleventh, first);
  EXPECT_STREQ(first, "77");
  EXPECT_STREQ(second, "0");
}

// The search resumes after the inserted text, so replacing "a" with "aa" ends; an empty pattern
// leaves the text unchanged.
TEST(ReplaceAll, GoesOnAfterEachReplacement) {
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("x-y-z", "-", ""), "xyz");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

// Looked-up texts are formats with "%I64d": glibc's printf would print "I64d" and read the 64-bit argument as
// 32 bits, shifting every argument after it.
TEST(FormatText, ReadsLookedUpFormatsAsThePrintEngineDoes) {
  // MessageLanguage is a global, so it is restored after the loop for the tests that follow.
  const int saved = MessageLanguage;
  const char* key = "FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s";
  struct Case {
    int language;
    const char* expected;
  };
  // Language 0 keeps the Japanese labels and 1 translates them; in both, 5000000000 prints whole
  // and "%d.%dk" with 1 and 5 still gives "1.5k", which shows that the 64-bit arguments were
  // consumed at full width.
  const Case cases[] = {
      {0, "FPS[描画60=5000000000.7ms<高>/内部59]ﾏｳｽX-3 Y4/ｽﾌﾟﾗｲﾄ12枚 [(1.5k)Ev処理]=通常"},
      {1, "FPS[Screen60=5000000000.7ms<高>/Inner59]MouseX-3 Y4/Sprite12 [(1.5k)Ev time]=通常"},
  };
  for (const Case& c : cases) {
    MessageLanguage = c.language;
    EXPECT_EQ(FormatText(LocalizeText(key), 60, int64_t{5'000'000'000}, int64_t{7}, "高", 59, -3, 4, 12, 1, 5, "通常"),
              c.expected);
  }
  MessageLanguage = saved;
}

// 300 three-byte characters make 900 bytes, which forces the buffer to grow.
TEST(FormatText, GrowsPastItsFirstBufferWithoutCuttingACharacter) {
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "あ";  // 900 bytes
  EXPECT_EQ(FormatText("%s|%d", longText.c_str(), 42), longText + "|42");
  // "%.2i" pads to "07" and "%5d" pads to "   42"; a '%' followed by a character that is not a
  // conversion is dropped, so "[%]" becomes "[]".
  EXPECT_EQ(FormatText("%.2i:%5d(%s)[%]", 7, 42, "x"), "07:   42(x)[]");
  EXPECT_EQ(FormatText(""), "");
}
