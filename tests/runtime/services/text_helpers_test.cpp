// Base64, URL encoding, the decimal-text ring and replace-all.
#include "runtime/services/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BinaryToBase64, IsStandardBase64WithoutLineBreaks) {
  EXPECT_EQ(BinaryToBase64("Man", 3), "TWFu");
  EXPECT_EQ(BinaryToBase64("M", 1), "TQ==");
  EXPECT_EQ(BinaryToBase64("Ma", 2), "TWE=");
  EXPECT_EQ(BinaryToBase64("", 0), "");
  const unsigned char high[] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(BinaryToBase64(high, 3), "+/+/");
  std::vector<unsigned char> many(100, 0);
  std::string encoded = BinaryToBase64(many.data(), many.size());
  EXPECT_EQ(encoded.size(), 136u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

TEST(UrlEncodeText, KeepsQueryCharactersAndEncodesTheRest) {
  EXPECT_EQ(UrlEncodeText("a b&c=d"), "a+b&c=d");
  EXPECT_EQ(UrlEncodeText("/"), "%2F");
  EXPECT_EQ(UrlEncodeText("\xE3\x81\x82"), "%E3%81%82");
  EXPECT_EQ(UrlEncodeText("Az09*-._~"), "Az09*-._%7E");
}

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

TEST(ReplaceAll, GoesOnAfterEachReplacement) {
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("x-y-z", "-", ""), "xyz");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}
