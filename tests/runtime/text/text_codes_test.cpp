/*
 * Checks FindTextCodes, which scans a text and fills two parallel vectors: the number of each text
 * code found, and the byte position where that code starts. Find pairs the two by index, so each
 * case compares a single list. The tables cover escapes, alignment tags, carriage returns, 0x01
 * markers and multi-byte characters in both the normal and the values-only mode, and they fix the
 * number given to each code name.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/text/text_codes.h"

namespace {

using Occurrences = std::vector<std::pair<int32_t, int32_t>>;  // (position, code)

// The size check runs first; pairing then goes by index, so a length mismatch shows up as its own
// failure.
Occurrences Find(const std::string& text, bool valuesOnly) {
  std::vector<int32_t> codes;
  std::vector<int32_t> positions;
  FindTextCodes(text, codes, positions, valuesOnly);
  EXPECT_EQ(codes.size(), positions.size());
  Occurrences found;
  for (size_t i = 0; i < codes.size(); ++i) found.emplace_back(positions[i], codes[i]);
  return found;
}

struct RecogniserCase {
  const char* name;
  std::string text;
  bool valuesOnly;
  Occurrences expected;
};

// In these tables a backslash that starts no name records code 2 and a carriage return records
// 100. \v followed by a digit d records 10 + d, so \v1 gives 11 and \v9 gives 19, while \v0
// records nothing.
TEST(FindTextCodes, RecognisesCodesWhereTheyStand) {
  const RecogniserCase cases[] = {
      {"two backslashes consume the second, v[1] is plain", "\\\\v[1]", false, {{0, 1}}},
      {"two backslashes are consumed in values-only mode too", "\\\\v[1]", true, {}},
      {"a v that starts no code leaves the backslash plain", "\\value", false, {}},
      {"only digits 1 to 9 pick a spare array", "\\v0[5]", false, {}},
      {"spare arrays 1 and 9", "\\v1[5]\\v9[0]", false, {{0, 11}, {6, 19}}},
      {"a backslash before a blank", "\\ x", false, {{0, 2}}},
      {"a backslash before an unknown letter", "\\z", false, {{0, 2}}},
      {"a backslash before a multi-byte character", "\\あ", false, {{0, 2}}},
      {"a backslash at the very end", "ab\\", false, {{2, 2}}},
      {"\\v[ needs one byte after its bracket", "\\v[", false, {}},
      {"\\v[ with one byte after its bracket", "\\v[1", false, {{0, 10}}},
      {"\\pic[ needs one byte after its bracket", "\\pic[", false, {}},
      {"\\pic[ with one byte after its bracket", "\\pic[1", false, {{0, 150}}},
      {"\\c[ needs only its bracket", "\\c[", false, {{0, 101}}},
      {"\\s[ needs only its bracket", "\\s[", false, {{0, 20}}},
      {"\\E at the end", "x\\E", false, {{1, 105}}},
      {"a code inside another's argument is recorded after it", "\\v[\\v[2]]", false, {{0, 10}, {3, 10}}},
      {"values only: display codes are passed over", "\\c[2]\\v[1]", true, {{5, 10}}},
      {"values only: <C> is consumed but not recorded", "<C>\\v[1]", true, {{3, 10}}},
      {"values only: carriage return and \\pic[ are passed over", "a\r\\pic[3]\\s[1]", true, {{9, 20}}},
      {"alignment tags consume their three characters", "<L><C><R>", false, {{0, 123}, {3, 124}, {6, 125}}},
      {"an unknown tag is plain text", "<X><C", false, {}},
      {"carriage returns", "a\r\nb\r", false, {{1, 100}, {4, 100}}},
      {"a marker before a code keeps the code's true position",
       std::string("\x01\x06\x02\x0e\x0e\x10\x01", 7) + "\\v[1]", false, {{7, 10}}},
      {"a digit byte 0x5C inside a marker is no backslash", std::string("\x01\x05\x18\x5c\x16\x01\\E", 8), false,
       {{6, 105}}},
      {"0x01 0xFF skips to the end", "\x01\xff\\v[1]<C>", false, {}},
      {"a length byte 0 still moves forward", std::string("\x01\x00\\E", 4), false, {{2, 105}}},
      {"a lone 0x01 at the end", "\\E\x01", false, {{0, 105}}},
      {"a multi-byte character is skipped whole", "日\\E", false, {{3, 105}}},
  };
  for (const RecogniserCase& c : cases) {
    EXPECT_EQ(Find(c.text, c.valuesOnly), c.expected) << c.name;
  }
}

TEST(FindTextCodes, EveryCodeName) {
  const std::pair<const char*, int32_t> names[] = {
      {"\\v[1]", 10},    {"\\v5[1]", 15},   {"\\s[1]", 20},     {"\\self[1]", 30}, {"\\cself[1]", 31},
      {"\\sys[1]", 40},  {"\\sysS[1]", 41}, {"\\udb[1]", 50},   {"\\cdb[1]", 51},  {"\\sdb[1]", 52},
      {"\\c[1]", 101},   {"\\font[1]", 102}, {"\\f[1]", 103},   {"\\m[1]", 104},   {"\\E", 105},
      {"\\N", 106},      {"\\-[1]", 107},   {"\\r[1]", 108},    {"\\>", 112},      {"\\<", 113},
      {"\\sp[1]", 114},  {"\\.", 116},      {"\\!", 117},       {"\\^", 120},      {"\\space[1]", 122},
      {"\\i[1]", 126},   {"\\img[1]", 127}, {"\\mx[1]", 130},   {"\\my[1]", 131},  {"\\A+", 132},
      {"\\A-", 133},     {"\\ax[1]", 135},  {"\\ay[1]", 136},   {"\\iS[1]", 137},  {"\\cE[1]", 141},
      {"\\imgS[1]", 142}, {"\\wE[1]", 143}, {"\\cS[1]", 144},   {"\\isize[1]", 145}, {"\\bx[1]", 146},
      {"\\f+[1]", 147},  {"\\sh+", 148},    {"\\sh-", 149},     {"\\pic[1]", 150},
  };
  for (const auto& [text, code] : names) {
    EXPECT_EQ(Find(text, false), (Occurrences{{0, code}})) << text;
    // Values-only mode keeps only codes up to 52, which in this table are \v through \sdb. It
    // drops every display code, \pic included.
    const Occurrences valuesOnly = code <= 52 ? Occurrences{{0, code}} : Occurrences{};
    EXPECT_EQ(Find(text, true), valuesOnly) << text << " (values only)";
  }
  // Names are case-sensitive: a letter that leads no name is a lone backslash, a cut name is nothing.
  const std::pair<const char*, Occurrences> others[] = {
      {"\\e", {{0, 2}}}, {"\\n", {{0, 2}}}, {"\\Font[1]", {{0, 2}}},
      {"\\sH+", {}},      {"\\cs[1]", {}},   {"\\sy[1]", {}},       {"\\ud[1]", {}},
  };
  for (const auto& [text, expected] : others) EXPECT_EQ(Find(text, false), expected) << text;
}

}  // namespace
