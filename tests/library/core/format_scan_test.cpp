// The formatted scan engine.
#include "library/core/format_scan.h"

#include "library/core/char_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A narrow UTF-8 call.
template <typename... Args>
int Scan(const char* input, const char* format, Args... args) {
  return CodeSScanf(TEXT_ENCODING_UTF8, 0, TEXT_ENCODING_UTF8, TEXT_ENCODING_UTF16LE, input, format, args...);
}

TEST(FormatScan, DevicePathNumbers) {
  int32_t vendor = -1;
  EXPECT_EQ(CodeSScanf(1200, 1, 65001, 1200, u"VID_045E&PID_028E", u"VID_%4X", &vendor), 1);
  EXPECT_EQ(vendor, 0x45E);
  int32_t product = -1;
  // The literal comparison consumes the V and goes on; the conversion then finds no hexadecimal digit.
  EXPECT_EQ(CodeSScanf(1200, 1, 65001, 1200, u"VID_045E&PID_028E", u"PID_%4X", &product), 0);
  EXPECT_EQ(product, -1);
  EXPECT_EQ(CodeSScanf(1200, 1, 65001, 1200, u"PID_028E", u"PID_%4X", &product), 1);
  EXPECT_EQ(product, 0x28E);
}

TEST(FormatScan, Integers) {
  int32_t a = 0, b = 0;
  EXPECT_EQ(Scan("12 34", "%d%d", &a, &b), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  uint32_t u = 0;
  EXPECT_EQ(Scan("-7", "%u", &u), 1);
  EXPECT_EQ(u, static_cast<uint32_t>(-7));
  a = 99;
  EXPECT_EQ(Scan("+7", "%d", &a), 0);
  EXPECT_EQ(a, 99);

  struct Case {
    const char* input;
    int count;
    int32_t value;
  } iCases[] = {{"0x1f", 1, 31}, {"017", 1, 15}, {"0", 0, 0}, {"-12", 1, -12}, {"  42z", 1, 42}, {"08", 0, 0}};
  for (const Case& c : iCases) {
    int32_t v = 0;
    EXPECT_EQ(Scan(c.input, "%i", &v), c.count) << c.input;
    EXPECT_EQ(v, c.value) << c.input;
  }
  int32_t o = 0, x = 0;
  EXPECT_EQ(Scan("777 -ff", "%o %x", &o, &x), 2);
  EXPECT_EQ(o, 511);
  EXPECT_EQ(x, -255);
  EXPECT_EQ(Scan("0x10", "%x", &x), 1);  // no prefix: the 0 alone
  EXPECT_EQ(x, 0);
  int16_t s = 0;
  EXPECT_EQ(Scan("70000", "%hd", &s), 1);
  EXPECT_EQ(s, static_cast<int16_t>(70000));
  int64_t big = 0;
  EXPECT_EQ(Scan("-123456789012345", "%I64d", &big), 1);
  EXPECT_EQ(big, -123456789012345LL);
  // The width counts the minus sign.
  EXPECT_EQ(Scan("-1234", "%3d%d", &a, &b), 2);
  EXPECT_EQ(a, -12);
  EXPECT_EQ(b, 34);
  // Suppressed conversions are read but not stored or counted.
  EXPECT_EQ(Scan("5 6", "%*d %d", &a), 1);
  EXPECT_EQ(a, 6);
  // A width of 0 ends the scan.
  EXPECT_EQ(Scan("5", "%0d", &a), 0);
}

TEST(FormatScan, Floats) {
  double d = 0;
  EXPECT_EQ(Scan("1.5e2", "%lf", &d), 1);
  EXPECT_DOUBLE_EQ(d, 150.0);
  float f = 0;
  EXPECT_EQ(Scan("-0.25", "%f", &f), 1);
  EXPECT_FLOAT_EQ(f, -0.25f);
  EXPECT_EQ(Scan(".5", "%lf", &d), 1);
  EXPECT_DOUBLE_EQ(d, 0.5);
  EXPECT_EQ(Scan("2E-3", "%lg", &d), 1);
  EXPECT_DOUBLE_EQ(d, 0.002);
  EXPECT_EQ(Scan("e5", "%lf", &d), 0);
  EXPECT_EQ(Scan("1e99999999999999999999", "%lf", &d), 1);  // a huge exponent ends quickly
  EXPECT_TRUE(std::isinf(d));
}

TEST(FormatScan, StringsCharactersAndSets) {
  char a[16], b[16];
  EXPECT_EQ(Scan("abc def", "%s%s", a, b), 2);
  EXPECT_STREQ(a, "abc");
  EXPECT_STREQ(b, "def");
  EXPECT_EQ(Scan("abcdef", "%2s", a), 1);
  EXPECT_STREQ(a, "ab");
  std::memset(a, 'x', sizeof(a));
  EXPECT_EQ(Scan(" xyz", "%c%2c", a, a + 1), 2);  // no blanks skipped, no terminator
  EXPECT_EQ(std::string(a, 4), " xyx");
  EXPECT_EQ(Scan("abcd", "%[a-c]", a), 1);
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(Scan("x,y", "%[^,]", a), 1);
  EXPECT_STREQ(a, "x");
  EXPECT_EQ(Scan("c-a-", "%[c-a-]", a), 1);  // reversed range, "-" last is a member
  EXPECT_STREQ(a, "c-a-");
  EXPECT_EQ(Scan("ab", "%h[a-c]", a), 0);
  EXPECT_EQ(Scan("50%", "%d%%", b), 1);
  EXPECT_EQ(Scan("ab", "%q", a), 0);
  // A wide call stores %s in the wide format and %S in the narrow one.
  char16_t wide[8];
  char narrow[8];
  EXPECT_EQ(CodeSScanf(1200, 1, 65001, 1200, u"\u3042\u3044 \u3046", u"%s %S", wide, narrow), 2);
  EXPECT_EQ(std::u16string(wide), u"\u3042\u3044");
  EXPECT_STREQ(narrow, "\xE3\x81\x86");
  // The width counts units of the result format: two UTF-8 units hold no three-byte character.
  std::memset(narrow, 'x', sizeof(narrow));
  EXPECT_EQ(CodeSScanf(1200, 1, 65001, 1200, u"\u3042", u"%2S", narrow), 1);
  EXPECT_EQ(narrow[0], 0);
}

TEST(FormatScan, EndOfInput) {
  int32_t a = 0, b = 0;
  EXPECT_EQ(Scan("7", "%d %d", &a, &b), 1);
  EXPECT_EQ(Scan("7", "%d%d", &a, &b), 1);
  EXPECT_EQ(Scan("", "%d", &a), 0);
  // Long literal runs and long inputs need no fixed buffers.
  std::string input(5000, 'a');
  std::string format(5000, 'a');
  input += "42";
  format += "%d";
  EXPECT_EQ(Scan(input.c_str(), format.c_str(), &a), 1);
  EXPECT_EQ(a, 42);
}

}  // namespace
