// The formatted print engine: conversions, flags, special values, argument formats and truncation.
#include "library/core/format_print.h"

#include "library/core/char_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A narrow (UTF-8) call with a roomy buffer; returns the text.
std::string P(const char* format, ...) {
  char buffer[2048];
  // Filling with 0x55 makes a missing terminator show up as extra text and a length mismatch
  // below.
  std::memset(buffer, 0x55, sizeof(buffer));
  va_list args;
  va_start(args, format);
  int n = CodeFormatPrint(TEXT_ENCODING_UTF8, 0, TEXT_ENCODING_UTF8, TEXT_ENCODING_UTF16LE, buffer, sizeof(buffer),
                          format, args);
  va_end(args);
  std::string text(buffer);
  // The return value counts the units written, without the terminator.
  EXPECT_EQ(n, static_cast<int>(text.size())) << format;
  return text;
}

struct PrintCase {
  std::string got;
  std::string expected;
  const char* what;
};

void Check(const std::vector<PrintCase>& cases) {
  for (const PrintCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// The h prefix narrows to 16 bits, so 65535 prints as -1 signed; a precision cancels the zero
// flag; a negative star width leaves no padding rather than aligning left; the sign comes before
// zero padding.
TEST(FormatPrint, Integers) {
  Check({
      {P("%05d", 42), "00042", "zero padding"},
      {P("%-5d|", 42), "42   |", "left"},
      {P("%+d", 5), "+5", "plus"},
      {P("% d", 5), " 5", "space"},
      {P("%+u", 5), "5", "unsigned has no sign"},
      {P("%d", -2147483647 - 1), "-2147483648", "most negative"},
      {P("%.0d", 0), "0", "zero with precision 0"},
      {P("%5.3d", 7), "  007", "precision zeros under width"},
      {P("%05.3d", 7), "  007", "precision drops the zero flag"},
      {P("%#x", 0), "0x0", "alternate hex of 0"},
      {P("%#o", 8), "010", "alternate octal"},
      {P("%#X", 255), "0XFF", "alternate upper hex"},
      {P("%x", -1), "ffffffff", "unsigned int"},
      {P("%p", reinterpret_cast<void*>(0x1A2B)), "00001A2B", "pointer"},
      {P("%lld", -1LL), "-1", "64-bit"},
      {P("%I64u", 18446744073709551615ULL), "18446744073709551615", "I64"},
      {P("%I32d|%ld", -3, -4), "-3|-4", "32-bit prefixes"},
      {P("%Id", static_cast<intptr_t>(-5000000000LL)), "-5000000000", "pointer-sized"},
      {P("%hd", 65535), "-1", "short"},
      {P("%hu", 65535), "65535", "unsigned short"},
      {P("%*d|", 5, 42), "   42|", "star width"},
      {P("%*d|", -5, 42), "42|", "negative star width means none"},
      {P("%.*d", 4, 42), "0042", "star precision"},
      {P("%-+6d|", 42), "+42   |", "left with sign"},
      {P("%+06d", -42), "-00042", "zero padding after the sign"},
  });
}

// %g switches to exponential form once the exponent reaches the precision of 6, as 1e+006 shows,
// or falls below -4, as 1e-005 shows.
TEST(FormatPrint, Floats) {
  // The expected text is 0.1 followed by zeros to 20 places, so digits beyond the double's
  // significant ones print as zeros.
  std::string point1With20 = "0.1" + std::string(19, '0');
  // Exponents print with three digits, a dropped remainder of exactly one half rounds down (0.25
  // to 0.2, 1.5 to 1), and rounding up the largest double may leave its range, as 2e+308 and
  // 0x1p+1024 show.
  Check({
      {P("%.2f", 2.675), "2.67", "digits from the double"},
      {P("%.2f", 1.005), "1.00", "digits from the double"},
      {P("%.1f", 0.25), "0.2", "remainder 5 does not round"},
      {P("%.0f", 1.5), "1", "remainder 5 does not round"},
      {P("%.1f", 0.26), "0.3", "rounds up"},
      {P("%.20f", 0.1), point1With20, "long precision"},
      {P("%f", -0.0), "0.000000", "negative zero"},
      {P("%f", 123.456), "123.456000", "default precision"},
      {P("%.3f", 0.9996), "1.000", "carry into the integer part"},
      {P("%#.0f", 3.0), "3.", "alternate point"},
      {P("%010.2f", -1.5), "-000001.50", "zero padding"},
      {P("%-8.1f|", 2.25), "2.2     |", "left"},
      {P("%+.1f", 2.0), "+2.0", "plus"},
      {P("%e", 12345.678), "1.234568e+004", "exponential"},
      {P("%E", 0.0), "0.000000E+000", "zero"},
      {P("%.2e", 1e-300), "1.00e-300", "tiny"},
      {P("%.0e", 5e10), "5e+010", "no point"},
      {P("%.0e", 1.7976931348623157e308), "2e+308", "rounds past the largest double"},
      {P("%.3E", -1.7976931348623157e308), "-1.798E+308", "rounds past the largest double"},
      {P("%.1G", 1.7976931348623157e308), "2E+308", "rounds past the largest double"},
      {P("%g", 100000.0), "100000", "g fixed"},
      {P("%g", 1000000.0), "1e+006", "g exponential"},
      {P("%g", 123456789.0), "1.23457e+008", "g rounded exponential"},
      {P("%g", 0.0001), "0.0001", "g small fixed"},
      {P("%g", 0.00001), "1e-005", "g small exponential"},
      {P("%g", 0.0), "0", "g zero"},
      {P("%#g", 1.0), "1.00000", "g alternate"},
      {P("%g", 0.123456789), "0.123457", "g rounds once"},
      {P("%G", 1.5e-10), "1.5E-010", "G"},
      {P("%.3g", 2.5), "2.5", "g precision"},
      {P("%a", 1.0), "0x1.000000p+0", "hex"},
      {P("%a", 0.1), "0x1.99999ap-4", "hex rounded"},
      {P("%.0a", 2.0), "0x1p+1", "hex no digits"},
      {P("%.2A", -3.5), "-0x1.C0P+1", "hex upper"},
      {P("%a", 0.0), "0x0.000000p+0", "hex zero"},
      {P("%.0a", 1.7976931348623157e308), "0x1p+1024", "hex rounds past the largest double"},
      {P("%.2A", 1.7976931348623157e308), "0x1.00P+1024", "hex rounds past the largest double"},
      {P("%.3a", 0x1.ffe9p+1023), "0x1.fffp+1023", "hex rounds within the largest double"},
  });
}

TEST(FormatPrint, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Check({
      {P("%f", inf), "1.#INF00", "infinity"},
      {P("%f", -inf), "-1.#INF00", "negative infinity"},
      {P("%f", nan), "1.#QNAN0", "nan"},
      {P("%f", -nan), "1.#QNAN0", "nan has no minus"},
      {P("%.2f", nan), "1.#R", "nan precision 2"},
      {P("%.1f", nan), "1.$", "nan precision 1"},
      {P("%.2f", inf), "1.#J", "infinity precision 2"},
      {P("%.0f", inf), "10", "precision 0: the text 1, filled with zeros to two characters"},
      {P("%#.0f", inf), "1.", "precision 0 alternate"},
      {P("%e", inf), "1.#INF00e+000", "exponential infinity"},
      {P("%g", inf), "1.#INF", "g infinity"},
      {P("%g", nan), "1.#QNAN", "g nan"},
      {P("%a", inf), "0x1.#INF00p+0", "hex infinity"},
      {P("%10f|", inf), "  1.#INF00|", "padded"},
  });
}

// A null string prints nothing but still consumes its argument; %n consumes none; an unknown
// letter prints as itself; a flag after the width abandons the specification and its remaining
// text prints as is.
TEST(FormatPrint, StringsCharactersAndOddSpecifications) {
  Check({
      {P("%s|%d", static_cast<const char*>(nullptr), 7), "|7", "null string takes its argument only"},
      {P("a%nb%d", 3), "ab3", "n takes no argument"},
      {P("%y"), "y", "unknown letter is text"},
      {P("%Zd"), "d", "Z is skipped"},
      {P("100%%"), "100%", "percent"},
      {P("%5s", "abc"), "  abc", "width"},
      {P("%-5s|", "abc"), "abc  |", "left"},
      {P("%.1s", "\xE3\x81\x82"), "\xE3", "precision counts units"},
      {P("%05s", "ab"), "000ab", "zero padding"},
      {P("%c%c", 'o', 'k'), "ok", "characters"},
      {P("%3c|%-3c|%03c", 'A', 'B', 'C'), "  A|B  |00C", "character width"},
      {P("%S", u"\u3042"), "\xE3\x81\x82", "wide argument in a narrow call"},
      {P("%C", u'\u3042'), "\xE3\x81\x82", "wide character in a narrow call"},
      {P("%5-d", 3), "-d", "flag after width abandons"},
      {P("%"), "", "lone percent"},
  });
}

TEST(FormatPrint, WideCallsConvertOnlyOtherFormatArguments) {
  char16_t out[64];
  // In a wide call %s takes a wide argument as it is and %S takes a narrow one, converted from the
  // encoding given third.
  int n = CodeSNPrintf(TEXT_ENCODING_UTF16LE, 1, TEXT_ENCODING_UTF8, TEXT_ENCODING_UTF16LE, out, 64,
                       u"%s|%S|%c|%d", u"wide\u3042", "narrow\xE3\x81\x84", u'w', 12);
  EXPECT_EQ(std::u16string(out), u"wide\u3042|narrow\u3044|w|12");
  // 18 units: five for the wide argument, seven for the converted narrow one, one for w, two for
  // 12 and three separators.
  EXPECT_EQ(n, 18);
  // A Shift_JIS narrow format converts through its table.
  n = CodeSNPrintf(TEXT_ENCODING_UTF16LE, 1, TEXT_ENCODING_SHIFT_JIS, TEXT_ENCODING_UTF16LE, out, 64, u"[%S]",
                   "\x82\xA0");
  EXPECT_EQ(std::u16string(out), u"[\u3042]");
  // The two-byte Shift_JIS pair becomes one unit, so the count is 3.
  EXPECT_EQ(n, 3);
  // Output in UTF-32 from a UTF-32 format string.
  char32_t out32[16];
  // The output is UTF-32 while %s still takes the narrow argument "k"; four code points are
  // written.
  n = CodeSNPrintf(TEXT_ENCODING_UTF32LE, 0, TEXT_ENCODING_UTF8, TEXT_ENCODING_UTF16LE, out32, 16, U"%s=%x",
                   "k", 255);
  EXPECT_EQ(std::u32string(out32), U"k=ff");
  EXPECT_EQ(n, 4);
}

TEST(FormatPrint, TruncatesAtLastWholeCharacter) {
  char16_t wide[8];
  // The size counts char16_t units, not bytes: 4 units hold three digits and the terminator.
  EXPECT_EQ(CodeSNPrintf(1200, 1, 65001, 1200, wide, 4, u"%d", 123456), 3);
  EXPECT_EQ(std::u16string(wide), u"123");
  char narrow[8];
  std::memset(narrow, 'x', sizeof(narrow));
  // With size 5, "ab" plus the three-byte sequence would leave no room for the terminator, so the
  // sequence is dropped whole, the terminator goes to narrow[2] and narrow[3] keeps its 'x'.
  EXPECT_EQ(CodeSNPrintf(65001, 0, 65001, 1200, narrow, 5, "%s", "ab\xE3\x81\x82"), 2);
  EXPECT_EQ(std::string(narrow), "ab");
  EXPECT_EQ(narrow[3], 'x');
  // A literal that does not fit ends the formatting.
  EXPECT_EQ(CodeSNPrintf(65001, 0, 65001, 1200, narrow, 4, "ab\xE3\x81\x82z"), 2);
  EXPECT_EQ(std::string(narrow), "ab");
  // Width padding only goes as far as the room.
  EXPECT_EQ(CodeSNPrintf(65001, 0, 65001, 1200, narrow, 8, "%100d", 1), 7);
  // Size 8 leaves seven units for the 100-wide field: seven spaces, and the digit never fits.
  EXPECT_EQ(std::string(narrow), std::string(7, ' '));
  // No room for the terminator: nothing written.
  std::memset(narrow, 'x', sizeof(narrow));
  // Size 0 writes nothing at all; size 1 has room for the terminator only.
  EXPECT_EQ(CodeSNPrintf(65001, 0, 65001, 1200, narrow, 0, "abc"), 0);
  EXPECT_EQ(narrow[0], 'x');
  EXPECT_EQ(CodeSNPrintf(65001, 0, 65001, 1200, narrow, 1, "abc"), 0);
  EXPECT_EQ(narrow[0], 0);
}

TEST(FormatPrint, LargeValuesWithPrecisionStayInBounds) {
  // 1e308 has 309 integer digits: with a precision the digit text passes 1,024 bytes.
  std::string text = P("%.700f", 1e308);
  ASSERT_EQ(text.size(), 309u + 1 + 700);
  EXPECT_EQ(text.substr(0, 4), "1000");
  EXPECT_EQ(text.substr(310), std::string(700, '0'));
  std::string big(5000, '\0');
  // 5000 bytes hold the sign, 309 digits, the point and 3000 decimals, 3,311 units in all.
  int n = CodeSNPrintf(65001, 0, 65001, 1200, big.data(), big.size(), "%.3000f", -1.7976931348623157e308);
  EXPECT_EQ(n, 1 + 309 + 1 + 3000);
  EXPECT_EQ(big[0], '-');
  std::string longFormat(3000, 'x');  // a format string beyond the local decoding buffer
  longFormat += "%d";
  std::string out(4000, '\0');
  // 3000 literal bytes plus the single digit 5 make 3001.
  EXPECT_EQ(CodeSNPrintf(65001, 0, 65001, 1200, out.data(), out.size(), longFormat.c_str(), 5), 3001);
  // A huge precision in a small buffer ends quickly with what fits.
  char small[16];
  // 16 units leave 15 characters: "0.5" and twelve zeros.
  EXPECT_EQ(CodeSNPrintf(65001, 0, 65001, 1200, small, 16, "%.2000000000f", 0.5), 15);
  EXPECT_EQ(std::string(small), "0.5000000000000");
}

}  // namespace
