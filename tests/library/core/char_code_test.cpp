// Character formats: settings, primitives, tables and conversion between formats.
#include "library/core/char_code.h"

#include "library/core/winapi_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The byte count is explicit so that embedded zero bytes are kept in the comparison.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// UTF-16LE bytes of a UTF-16 literal, terminator included.
std::string Utf16le(const char16_t* s) {
  std::string out;
  // Each unit is written low byte first, and the two zero bytes after the loop form the UTF-16LE
  // terminator.
  for (; *s; ++s) {
    out += char(*s & 0xFF);
    out += char(*s >> 8);
  }
  out.append(2, '\0');
  return out;
}

TEST(TextEncodingSettings, RuntimeChoiceOfUtf8Stays) {
  TextEncodingSettingsReset();
  // A return of 0 means the format was accepted. The later ChooseDefaultTextEncodings keeps this
  // explicit choice, and 65001 gives index 7 and wide format 1200.
  EXPECT_EQ(SetNarrowTextEncoding(TEXT_ENCODING_UTF8), 0);
  ChooseDefaultTextEncodings();
  EXPECT_EQ(GetNarrowTextEncoding(), 65001);
  EXPECT_EQ(GetWideTextEncoding(), 1200);
  EXPECT_EQ(GetCharSetIndex(), 7);
}

TEST(TextEncodingSettings, StoreDerivesIndexAndWideFormat) {
  struct Case {
    int format;
    int index;
  } cases[] = {{932, 1}, {949, 2}, {950, 3}, {936, 4}, {1252, 5}, {32764, 6}, {65001, 7}};
  for (const Case& c : cases) {
    TextEncodingSettingsReset();
    // Each listed page maps to its own index from 1 to 7, and storing any narrow format also sets
    // the wide format to 1200.
    StoreNarrowTextEncoding(c.format);
    EXPECT_EQ(GetCharSetIndex(), c.index) << c.format;
    EXPECT_EQ(GetWideTextEncoding(), 1200);
  }
  // An unlisted format keeps the index, or takes 1 when none was set.
  TextEncodingSettingsReset();
  // 1200 is not in the list and no index was set, so the index becomes 1.
  StoreNarrowTextEncoding(1200);
  EXPECT_EQ(GetCharSetIndex(), 1);
  StoreNarrowTextEncoding(949);
  // 1201 is unlisted, so the index 2 left by 949 stays.
  StoreNarrowTextEncoding(1201);
  EXPECT_EQ(GetCharSetIndex(), 2);
  // The global settings go back to UTF-8 for the tests that follow.
  TextEncodingSettingsReset();
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
}

// FakeGetOEMCP replaces the table entry so ChooseDefaultTextEncodings reads a code page the test
// controls.
UINT g_fakeOemCodePage = 0;
UINT FakeGetOEMCP() { return g_fakeOemCodePage; }

TEST(TextEncodingSettings, DefaultsComeFromTheOemCodePage) {
  // The table is loaded first so that the entry saved here, and restored at the end, is the loaded
  // one.
  WinAPI_EnsureLoaded();
  FARPROC saved = WinAPI.kernel32.GetOEMCP;
  WinAPI.kernel32.GetOEMCP = reinterpret_cast<FARPROC>(&FakeGetOEMCP);
  // OEM pages that are not one of the listed pages (437, 850, 65001) fall back to narrow 932 with
  // index 1. The listed pages are kept as the narrow format with their own index.
  struct Case {
    UINT oem;
    int narrow;
    int index;
  } cases[] = {{437, 932, 1}, {850, 932, 1}, {65001, 932, 1}, {936, 936, 4}, {949, 949, 2},
               {950, 950, 3}, {1252, 1252, 5}, {32764, 32764, 6}};
  for (const Case& c : cases) {
    g_fakeOemCodePage = c.oem;
    TextEncodingSettingsReset();
    EXPECT_EQ(ChooseDefaultTextEncodings(), 0);
    EXPECT_EQ(GetNarrowTextEncoding(), c.narrow) << c.oem;
    EXPECT_EQ(GetCharSetIndex(), c.index) << c.oem;
    EXPECT_EQ(GetWideTextEncoding(), 1200);
  }
  // A getter with nothing chosen chooses first.
  g_fakeOemCodePage = 949;
  TextEncodingSettingsReset();
  // The first getter triggers the choice, which reads the fake OEM page 949, so the narrow format
  // is 949 afterwards.
  EXPECT_EQ(GetWideTextEncoding(), 1200);
  EXPECT_EQ(GetNarrowTextEncoding(), 949);
  // Restoring the saved entry keeps the fake from reaching later tests.
  WinAPI.kernel32.GetOEMCP = saved;
  TextEncodingSettingsReset();
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
}

TEST(CharPrimitives, ByteCountOfFirstCharacter) {
  struct Case {
    int format;
    const char* bytes;
    int expected;
  } cases[] = {
      {65001, "\xE3\x81\x82", 3}, {65001, "\x80", -1},     {65001, "\xFE", -1}, {65001, "A", 1},
      {65001, "\xF0\x9F\x98\x80", 4}, {1200, "\x3D\xD8\x00\xDE", 4}, {1200, "A\0", 2}, {1201, "\xD8\x3D", 4},
      {12345, "A", -1},           {932, "\x82\xA0", 2},  {932, "\xA0", 1},    {936, "\x81\x40", 2},
      {936, "\x80", 1},  // the euro sign, no lead byte
      {950, "\xFF", 1},
      {32766, "A\0\0\0", 4},      {1252, "\xFF", 1},
  };
  for (const Case& c : cases) {
    // The two functions take the same arguments in opposite order and must agree. An invalid UTF-8
    // lead (0x80, 0xFE) or an unknown format gives -1. For 1201 the high surrogate alone
    // ("\xD8\x3D") already counts 4 bytes for the pair.
    EXPECT_EQ(CharByteCountInFormat(c.format, c.bytes), c.expected) << c.format << " " << c.bytes;
    EXPECT_EQ(CodeCharBytes(c.bytes, c.format), c.expected);
  }
  // This is the size of one code unit: 1 for UTF-8, 2 for 1201, 4 for 32767, and -1 for an unknown
  // format.
  EXPECT_EQ(FormatCodeUnitBytes(65001), 1);
  EXPECT_EQ(FormatCodeUnitBytes(1201), 2);
  EXPECT_EQ(FormatCodeUnitBytes(32767), 4);
  EXPECT_EQ(FormatCodeUnitBytes(12345), -1);
}

TEST(CharPrimitives, GetCharDecodesAndCountsUnits) {
  struct Case {
    int format;
    std::string bytes;
    uint32_t code;
    int bytesOut;
    int units;
  } cases[] = {
      {65001, "\xE3\x81\x82", 0x3042, 3, 3},
      {65001, std::string("\xF0\x9F\x98\x80", 4), 0x1F600, 4, 4},
      {65001, std::string("\xFC\x84\x80\x80\x80\x80", 6), 0x4000000, 6, 6},
      {65001, std::string("\x00", 1), 0, 1, 1},
      {65001, "\x80", 0, 0, 0},
      {65001, std::string("\xE3\x81\x00", 3), 0, 0, 0},  // cut by the terminator: nothing past it is read
      {1200, std::string("\x3D\xD8\x00\xDE", 4), 0x1F600, 4, 2},
      {1201, std::string("\xD8\x3D\xDE\x00", 4), 0x1F600, 4, 2},
      {1200, std::string("\x00\xDC\x00\x00", 4), 0xDC00, 2, 1},  // a lone low surrogate is a code of its own
      {1200, std::string("\x3D\xD8\x00\x00", 4), 0, 0, 0},        // high surrogate before the terminator
      {32767, std::string("\x00\x01\xF6\x00", 4), 0x1F600, 4, 1},
      {932, "\x82\xA0", 0x82A0, 2, 2},
      {949, "\xB0\xA1", 0xB0A1, 2, 2},
      {32765, "\xE9", 0xE9, 1, 1},
      {12345, "A", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Four zero bytes after the case keep any read of a short input inside the buffer and ending
    // at a terminator.
    std::string buf = c.bytes + std::string(4, '\0');
    // The sentinels show that bytes is overwritten and that the number of units is added to
    // counter. UTF-16 counts a pair as 2 units, UTF-32 counts 1, and UTF-8 and the double-byte
    // pages count bytes. On failure the code is 0, bytes is 0 and counter stays 10.
    int bytes = -7, counter = 10;
    EXPECT_EQ(CodeGetChar(buf.data(), c.format, &bytes, &counter), c.code) << c.format;
    EXPECT_EQ(bytes, c.bytesOut) << c.format;
    EXPECT_EQ(counter, 10 + c.units) << c.format;
  }
}

TEST(CharPrimitives, PutCharWritesAndChecksRoom) {
  struct Case {
    uint32_t code;
    int format;
    std::string bytes;  // empty: cannot be written
  } cases[] = {
      {0x3042, 65001, "\xE3\x81\x82"},
      {0x1F600, 1200, std::string("\x3D\xD8\x00\xDE", 4)},
      {0x1F600, 1201, std::string("\xD8\x3D\xDE\x00", 4)},
      {0x110000, 1200, ""},
      {0x7FFFFFFF, 65001, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      {0x80000000, 65001, ""},
      {0x82A0, 932, "\x82\xA0"},
      {0x41, 936, "A"},
      {0x1F600, 32766, std::string("\x00\xF6\x01\x00", 4)},
      {0x1F600, 32767, std::string("\x00\x01\xF6\x00", 4)},
      {0x1E9, 32765, "\xE9"},  // the low eight bits
  };
  for (const Case& c : cases) {
    char buf[8] = {};
    // The return value is the number of bytes written, 0 when the code cannot be written in that
    // format. UTF-16 rejects 0x110000, and UTF-8 takes up to 0x7FFFFFFF in six bytes but rejects
    // 0x80000000. 32765 keeps only the low byte, so 0x1E9 becomes 0xE9.
    EXPECT_EQ(CodePutChar(c.code, c.format, buf, sizeof(buf)), int(c.bytes.size())) << std::hex << c.code;
    EXPECT_EQ(Bytes(buf, c.bytes.size()), c.bytes);
    // A null destination measures: it returns the same count without writing.
    EXPECT_EQ(CodePutChar(c.code, c.format, nullptr, sizeof(buf)), int(c.bytes.size()));
    if (!c.bytes.empty()) {
      char small[8] = {};
      // With room one byte short the call returns 0 and writes nothing, which small[0] still being
      // 0 confirms.
      EXPECT_EQ(CodePutChar(c.code, c.format, small, c.bytes.size() - 1), 0);
      EXPECT_EQ(small[0], 0);
    }
  }
}

TEST(CharPrimitives, CountIndexAndCodeArray) {
  const char* text = "a\xE3\x81\x82" "b";
  // "a", U+3042 and "b" are three characters. CodeStrCharAddress returns the start of character n,
  // the terminator's address when n equals the count (text + 5), and null past that.
  EXPECT_EQ(CodeStrCharCount(text, 65001), 3);
  EXPECT_EQ(CodeStrCharAddress(text, 65001, 1), text + 1);
  EXPECT_EQ(CodeStrCharAddress(text, 65001, 2), text + 4);
  EXPECT_EQ(CodeStrCharAddress(text, 65001, 3), text + 5);
  EXPECT_EQ(CodeStrCharAddress(text, 65001, 4), nullptr);
  const char* bad = "ab\x80" "cd";
  // The invalid byte 0x80 ends the text, so only "ab" is counted and index 4 is null.
  EXPECT_EQ(CodeStrCharCount(bad, 65001), 2);
  EXPECT_EQ(CodeStrCharAddress(bad, 65001, 4), nullptr);
  uint32_t codes[8];
  // The size is in bytes: three codes plus a zero code, at 4 bytes each, gives 16, with or without
  // an output array.
  EXPECT_EQ(CodeStrToCodeArray(text, 65001, nullptr), 16u);
  EXPECT_EQ(CodeStrToCodeArray(text, 65001, codes), 16u);
  EXPECT_EQ(codes[0], uint32_t('a'));
  EXPECT_EQ(codes[1], 0x3042u);
  EXPECT_EQ(codes[2], uint32_t('b'));
  EXPECT_EQ(codes[3], 0u);
}

// TranscodeChar returns 0 when a code has no mapping or either format is unknown, and returns the
// code unchanged when both formats are the same. Conversions between two code pages go through
// Unicode: 932 0x82A0 is U+3042, which is 0xA4A2 in 936. 1252's undefined byte 0x81 maps to
// U+0081, and both U+20AC and U+00A4 become 0xA4 in 32764.
TEST(TranscodeCharTest, MappingRules) {
  struct Case {
    uint32_t code;
    int from, to;
    uint32_t expected;
  } cases[] = {
      {0x82A0, 932, 1200, 0x3042},  {0x3042, 65001, 932, 0x82A0}, {0xB1, 932, 32765, 0xB1},
      {0x82A0, 932, 32765, 0},      {0x1F600, 1200, 932, 0},      {0xE9, 32765, 932, 0xE9},
      {0xA4, 32764, 1200, 0x20AC},  {0x20AC, 1200, 32764, 0xA4},  {0xA4, 1200, 32764, 0xA4},
      {0x80, 1252, 65001, 0x20AC},  {0x81, 1252, 1200, 0x81},     {0x3042, 1200, 32765, 0},
      {0xFF, 1200, 32765, 0xFF},    {0x41, 12345, 1200, 0},       {0x41, 1200, 12345, 0},
      {0x41, 32765, 12345, 0},      {0x82A0, 932, 936, 0xA4A2},   {0xA4A2, 936, 932, 0x82A0},
      {0xB0A1, 949, 1200, 0xAC00},  {0xA440, 950, 1200, 0x4E00},  {0x1234, 65001, 65001, 0x1234},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TranscodeChar(c.code, c.from, c.to), c.expected) << std::hex << c.code << " " << std::dec << c.from
                                                              << "->" << c.to;
}

// A srcCount of -1 reads up to the terminator. result is the number of bytes written, terminator
// included, or the size needed when measuring.
struct TranscodeCase {
  const char* name;
  std::string src;
  int srcCount;
  int from;
  int dstBytes;  // -1: measure with a null dst
  int to;
  int result;
  std::string out;  // bytes written, terminator included
};

class TranscodeStringTable : public ::testing::TestWithParam<TranscodeCase> {};

TEST_P(TranscodeStringTable, Converts) {
  const TranscodeCase& c = GetParam();
  // The eight zero bytes end any terminated read, including a 4-byte UTF-32 terminator.
  std::string src = c.src + std::string(8, '\0');
  if (c.dstBytes < 0) {
    // With a null destination the size 12345 plays no part in the result, which is the number of
    // bytes needed.
    EXPECT_EQ(TranscodeString(src.data(), c.srcCount, c.from, nullptr, 12345, c.to), c.result);
    return;
  }
  // 16 guard bytes of 0x55 follow the allowed area so that a write past dstBytes shows up.
  std::vector<char> dst(c.dstBytes + 16, '\x55');
  EXPECT_EQ(TranscodeString(src.data(), c.srcCount, c.from, dst.data(), c.dstBytes, c.to), c.result);
  EXPECT_EQ(Bytes(dst.data(), c.out.size()), c.out);
  // Nothing is written beyond dstBytes.
  for (size_t i = std::max<size_t>(c.out.size(), c.dstBytes); i < dst.size(); ++i) ASSERT_EQ(dst[i], '\x55') << i;
}

const std::string kAhiragana = "\xE3\x81\x82";  // U+3042 in UTF-8
const std::string kGrin = "\xF0\x9F\x98\x80";      // U+1F600 in UTF-8

// Each case's name field becomes its test name. In "measure", "A" plus U+3042 into 1200 needs 2 +
// 2 + 2 (terminator) = 6 bytes. In "measureSjis", the emoji has no 932 code and is dropped, so the
// 2-byte kana, "A" and the terminator give 4. An unknown target returns 0, an unknown source
// yields only a terminator, and the same unknown format on both sides returns -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscodeStringTable,
    ::testing::Values(
        TranscodeCase{"measure", "A" + kAhiragana, -1, 65001, -1, 1200, 6, ""},
        TranscodeCase{"cutBeforeWide", "A" + kAhiragana, -1, 65001, 4, 1200, 4, std::string("A\0\0\0", 4)},
        // The first character that does not fit ends the conversion, also for the dedicated converters.
        TranscodeCase{"sjisStopsAtFirstMisfit", kAhiragana + "A", -1, 65001, 2, 932, 1, std::string("\0", 1)},
        TranscodeCase{"gbStopsAtFirstMisfit", kAhiragana + "A", -1, 65001, 2, 936, 1, std::string("\0", 1)},
        TranscodeCase{"sjisFits", kAhiragana + "A", -1, 65001, 4, 932, 4, std::string("\x82\xA0" "A\0", 4)},
        TranscodeCase{"pairOut", kGrin, -1, 65001, 16, 1200, 6, std::string("\x3D\xD8\x00\xDE\0\0", 6)},
        TranscodeCase{"pairOutBE", kGrin, -1, 65001, 16, 1201, 6, std::string("\xD8\x3D\xDE\x00\0\0", 6)},
        TranscodeCase{"pairIn", std::string("\x3D\xD8\x00\xDE", 4), -1, 1200, 16, 65001, 5, kGrin + std::string(1, '\0')},
        TranscodeCase{"pairToUtf32", std::string("\x3D\xD8\x00\xDE", 4), -1, 1200, 16, 32766, 8,
                      std::string("\x00\xF6\x01\x00\0\0\0\0", 8)},
        TranscodeCase{"pairDroppedForSjis", kGrin + "A", -1, 65001, 16, 932, 2, "A" + std::string(1, '\0')},
        TranscodeCase{"pairCutByRoom", "A" + kGrin, -1, 65001, 6, 1200, 4, std::string("A\0\0\0", 4)},
        TranscodeCase{"highSurrogateAtEnd", std::string("A\0\x3D\xD8", 4), -1, 1200, 16, 65001, 2, std::string("A\0", 2)},
        TranscodeCase{"loneLowSurrogate", std::string("\x00\xDC", 2), -1, 1200, 16, 65001, 4, std::string("\xED\xB0\x80\0", 4)},
        TranscodeCase{"invalidLeadEndsUtf8", "ab\x80" "cd", -1, 65001, 16, 1200, 6, std::string("a\0b\0\0\0", 6)},
        // An over-long form is taken as it comes (C1 BF is U+007F); the invalid lead byte FE ends the text.
        TranscodeCase{"invalidLeadToSjis", "a\xC1\xBF\xFE" "b", -1, 65001, 16, 932, 3, std::string("a\x7F\0", 3)},
        // A high surrogate takes the next unit whatever it is.
        TranscodeCase{"highSurrogateThenLetter", std::string("\x3D\xD8" "A\0", 4), -1, 1200, 16, 65001, 5,
                      std::string("\xF0\x9F\x91\x81\0", 5)},
        TranscodeCase{"pairFromUtf16ToSjisDropped", std::string("\x3D\xD8\x00\xDE" "A\0", 6), -1, 1200, 16, 932, 2,
                      std::string("A\0", 2)},
        TranscodeCase{"invalidLeadGeneral", "ab\xFF" "cd", -1, 65001, 16, 936, 3, std::string("ab\0", 3)},
        TranscodeCase{"cutUtf8AtEnd", "a\xE3\x81", -1, 65001, 16, 1200, 4, std::string("a\0\0\0", 4)},
        TranscodeCase{"cutUtf8ByCount", "a" + kAhiragana, 3, 65001, 16, 1200, 4, std::string("a\0\0\0", 4)},
        TranscodeCase{"cutSjisAtEnd", "a\x82", -1, 932, 16, 1200, 4, std::string("a\0\0\0", 4)},
        TranscodeCase{"tooBigForUtf16", std::string("\x00\x00\x11\x00", 4) + "A\0\0\0", -1, 32766, 16, 1200, 4,
                      std::string("A\0\0\0", 4)},
        TranscodeCase{"sjisToLatin1DropsKana", "\xB1" "A", -1, 932, 16, 32765, 2, std::string("A\0", 2)},
        TranscodeCase{"latin1ToUtf8", "\xE9" "A", -1, 32765, 16, 65001, 4, std::string("\xC3\xA9" "A\0", 4)},
        TranscodeCase{"latin9FromUtf16", Utf16le(u"\u20AC\u00A4"), -1, 1200, 16, 32764, 3, std::string("\xA4\xA4\0", 3)},
        TranscodeCase{"latin9ToUtf16", "\xA4\xBE\x80", -1, 32764, 16, 1200, 8, Utf16le(u"\u20AC\u0178\u20AC")},
        TranscodeCase{"sameFormatCut", "abcdef", -1, 65001, 4, 65001, 4, std::string("abc\0", 4)},
        TranscodeCase{"sameFormatNoRoom", "abcdef", -1, 65001, 0, 65001, 0, ""},
        TranscodeCase{"sameFormatCounted", "abcdef", 2, 65001, 16, 65001, 3, std::string("ab\0", 3)},
        TranscodeCase{"sameFormatUtf16", Utf16le(u"abc"), -1, 1200, 5, 1200, 4, std::string("a\0\0\0", 4)},
        TranscodeCase{"sameUnknown", "abc", -1, 12345, 16, 12345, -1, ""},
        TranscodeCase{"unknownTarget", "abc", -1, 65001, 16, 12345, 0, ""},
        TranscodeCase{"unknownSource", "abc", -1, 12345, 16, 1200, 2, std::string("\0\0", 2)},
        TranscodeCase{"noRoomForTerminator", "abc", -1, 65001, 1, 1200, 0, ""},
        TranscodeCase{"embeddedTerminator", std::string("ab\0cd", 5), 5, 65001, 16, 1200, 6, std::string("a\0b\0\0\0", 6)},
        TranscodeCase{"countedUtf16", Utf16le(u"abcd"), 2, 1200, 16, 65001, 3, std::string("ab\0", 3)},
        TranscodeCase{"utf32beToUtf8", std::string("\x00\x00\x30\x42", 4), -1, 32767, 16, 65001, 4, kAhiragana + std::string(1, '\0')},
        TranscodeCase{"cp1252Undefined", "\x81\x80", -1, 1252, 16, 1200, 6, Utf16le(u"\u0081\u20AC")},
        TranscodeCase{"sjisToGb", "\x82\xA0" "A", -1, 932, 16, 936, 4, std::string("\xA4\xA2" "A\0", 4)},
        // 0x80 of 936 is the euro sign on its own: it never swallows the byte after it.
        TranscodeCase{"gbEuroThenLetters", "\x80" "AB", -1, 936, 16, 1200, 8, Utf16le(u"\u20AC" "AB")},
        TranscodeCase{"gbEuroAtEnd", "A\x80", -1, 936, 16, 65001, 5, std::string("A\xE2\x82\xAC\0", 5)},
        TranscodeCase{"uhcToBig5", "\xA4\xA1", -1, 949, 16, 950, 1, std::string("\0", 1)},  // no Hangul in Big5
        TranscodeCase{"latin1IntoSjis", "\xB1", -1, 32765, 16, 932, 2, std::string("\xB1\0", 2)},
        TranscodeCase{"measureSjis", kAhiragana + kGrin + "A", -1, 65001, -1, 932, 4, ""}),
    [](const ::testing::TestParamInfo<TranscodeCase>& info) { return std::string(info.param.name); });

// Every double-byte code of the Shift_JIS table converts to UTF-16 and back to itself, except where several codes
// share one character: then it comes back as the code the reverse table keeps, which reads as the same character.
TEST(CodePageTables, ShiftJisDoubleByteRoundTrip) {
  // mapped counts only the codes that TranscodeChar converts to a non-zero unit.
  int mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    // Leads 0xA0 to 0xDF are single-byte codes in Shift_JIS, so no double-byte code starts with
    // them.
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      unsigned code = lead * 256 + trail;
      unsigned char sjis[3] = {uint8_t(lead), uint8_t(trail), 0};
      char16_t wide[4] = {};
      // A result of 4 is one UTF-16 unit plus the terminator. A result of 2 is the terminator
      // alone, meaning the unmapped code was dropped.
      int n = TranscodeString(sjis, -1, 932, wide, sizeof(wide), 1200);
      uint32_t viaChar = TranscodeChar(code, 932, 1200);
      if (viaChar == 0) {
        ASSERT_EQ(n, 2) << std::hex << code;  // unmapped: dropped
        continue;
      }
      ++mapped;
      ASSERT_EQ(n, 4) << std::hex << code;
      ASSERT_EQ(wide[0], viaChar);
      unsigned char back[4] = {};
      // A result of 3 is two code bytes plus the terminator.
      ASSERT_EQ(TranscodeString(wide, -1, 1200, back, sizeof(back), 932), 3) << std::hex << code;
      unsigned backCode = back[0] * 256u + back[1];
      // When several codes share one character, the code that comes back may differ from the
      // original but must map to the same unit.
      if (backCode != code) {
        ASSERT_EQ(TranscodeChar(backCode, 932, 1200), viaChar) << std::hex << code << " " << backCode;
      }
      // The same through UTF-8.
      char utf8[8] = {};
      // A result above 1 means at least one byte besides the terminator was written.
      ASSERT_GT(TranscodeString(sjis, -1, 932, utf8, sizeof(utf8), 65001), 1);
      ASSERT_EQ(TranscodeString(utf8, -1, 65001, back, sizeof(back), 932), 3);
      ASSERT_EQ(back[0] * 256u + back[1], backCode);
    }
  }
  // JIS X 0208 with the NEC and IBM extensions and the 1,880 user-defined codes.
  EXPECT_GT(mapped, 9000);
}

TEST(CodePageTables, WindowsEdgeBytes) {
  struct Case {
    uint32_t code;
    int format;
    uint32_t unit;
  } cases[] = {
      {0x80, 932, 0x0080},   {0xA0, 932, 0xF8F0},  {0xFD, 932, 0xF8F1},  {0xFF, 932, 0xF8F3},
      {0x5C, 932, 0x005C},   {0x7E, 932, 0x007E},  {0xF040, 932, 0xE000}, {0xF9FC, 932, 0xE757},
      {0x815F, 932, 0xFF3C}, {0x8160, 932, 0xFF5E}, {0xB1, 932, 0xFF71},
      {0x80, 936, 0x20AC},   {0xFF, 936, 0xF8F5},  {0xAAA1, 936, 0xE000}, {0xA140, 936, 0xE4C6},
      {0xD7FA, 936, 0xE810}, {0xFE50, 936, 0xE815}, {0xFEA0, 936, 0xE864}, {0xC6A1, 950, 0xF6B1},
      {0x8DFE, 950, 0xF6B0},
      {0xFF, 949, 0xF8F7},   {0xFA40, 950, 0xE000}, {0x8140, 950, 0xEEB8},
      {0x81, 1252, 0x81},    {0x9D, 1252, 0x9D},   {0x80, 1252, 0x20AC}, {0xA4, 1252, 0xA4},
  };
  // Bytes with no character in a page, and user-defined double-byte ranges, map into the
  // private-use area, while 1252's undefined bytes 0x81 and 0x9D keep their value.
  for (const Case& c : cases)
    EXPECT_EQ(TranscodeChar(c.code, c.format, 1200), c.unit) << std::hex << c.code << " " << std::dec << c.format;
  // Codes that are two characters to the code page (0x80 is the euro sign of 936 on its own) are no two-byte
  // code: the euro sign converts back to the single byte.
  EXPECT_EQ(TranscodeChar(0x8041, 936, 1200), 0u);
  EXPECT_EQ(TranscodeChar(0x20AC, 1200, 936), 0x80u);
  // NEC-selected and IBM extensions share characters; the highest code is kept for writing.
  EXPECT_EQ(TranscodeChar(0x2170, 1200, 932), 0xFA40u);
}

// Eight threads make their first conversion through the 949 table at the same moment. Each one
// must get U+AC00, which a table read while still only partly built would fail.
TEST(CodePageTables, BuiltOnceUnderConcurrentFirstUse) {
  std::vector<std::thread> threads;
  std::vector<uint32_t> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i, &results] { results[i] = TranscodeChar(0xB0A1, 949, 1200); });
  for (auto& t : threads) t.join();
  for (uint32_t r : results) EXPECT_EQ(r, 0xAC00u);
}

}  // namespace
