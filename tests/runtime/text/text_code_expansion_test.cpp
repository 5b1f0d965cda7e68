/*
 * Drives ExpandTextCodes through value codes, display codes, database codes and the leading @
 * number line. The inherited variables and strings maps act as inputs, and reports and
 * selectedMaps record what the expansion did. Each table test clears reports before every case, so
 * the expected list holds only that case's messages. Expected outputs are written either as text
 * or as hex turned into bytes by Expected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/data/database_model.h"
#include "runtime/text/text_code_expansion.h"
#include "tests/runtime/text/fake_text_services.h"

namespace {

class ExpandTextCodesTest : public FakeTextServices {
 protected:
  void SetUp() override {
    FakeTextServices::SetUp();
    // UserDatabase is a global, so it is copied here before being changed and put back in
    // TearDown; later tests then see it unchanged.
    savedUserDatabase_ = UserDatabase;
    variables = {{2'000'005, -12}, {2'000'001, 7}, {2'000'007, 40}, {2'000'012, 99}, {2'100'003, 33},
                 {9'000'005, 55},  {15'000'302, 22}, {1'000'054, 8}};
    strings = {{3'000'001, "\\c[2]"}, {9'900'002, "title"}, {15'000'307, "seven"}};
    // Only type 2 is filled. Its name and its last data name hold \v[5], which shows which
    // database texts are expanded a second time.
    UserDatabase.types.resize(3);
    UserDatabase.tables.resize(3);
    UserDatabase.types[2].name = "Arms\\v[5]";
    UserDatabase.types[2].dataNames = {"Fist", "Club", "Axe", "Sword\\v[5]"};
  }
  void TearDown() override {
    UserDatabase = savedUserDatabase_;
    FakeTextServices::TearDown();
  }

  // Every call through this helper passes 5, 3 and 9 as the three numeric arguments; only
  // valuesOnly varies.
  std::string Expand(const std::string& text, bool valuesOnly = false) {
    return ExpandTextCodes(text, 5, 3, 9, valuesOnly, false, nullptr, nullptr, false);
  }

 private:
  Game_Database savedUserDatabase_;
};

struct ExpansionCase {
  const char* text;
  std::string expected;  // bytes in hexadecimal when it starts with "hex:", else the text itself
  std::vector<std::string> reports;
};

// Text without the hex: prefix is returned as it is. Otherwise two hex digits are read at every
// third position from 4: "hex:01 5c" gives 0x01 at i=4 and 0x5C at i=7. The i + 1 < size test
// drops a lone trailing digit.
std::string Expected(const std::string& expected) {
  if (expected.rfind("hex:", 0) != 0) return expected;
  std::string bytes;
  for (size_t i = 4; i + 1 < expected.size(); i += 3) bytes += static_cast<char>(std::stoi(expected.substr(i, 2), nullptr, 16));
  return bytes;
}

// In the missing-bracket cases a value is still inserted, part of the code's own text stays after
// it, and exactly one report is made.
TEST_F(ExpandTextCodesTest, ValueCodes) {
  const ExpansionCase cases[] = {
      {"HP \\v[5]", "HP -12", {}},
      {"\\v[\\v[1]]", "40", {}},
      {"\\v1[3]", "33", {}},
      {"\\s[1]", "\\c[2]", {}},  // an inserted string is not read again
      {"\\sys[5]/\\sysS[2]", "55/title", {}},
      {"\\cself[7]|\\cself[2]", "seven|22", {}},
      {"\\self[4]", "8", {}},
      {"\\pic[3]", "picture3.png", {}},
      {"\\v[12", "99[12", {"エラー：\\v[の「]」が見つかりません|LOC|"}},
      {"\\v1[3", "331[3", {"エラー：\\v?の「]」が見つかりません|LOC|"}},
      {"\\sysS[2", "titleysS[2", {"エラー：\\sysSの「]」が見つかりません|LOC|"}},
  };
  for (const ExpansionCase& c : cases) {
    reports.clear();
    EXPECT_EQ(Hex(Expand(c.text)), Hex(Expected(c.expected))) << c.text;
    EXPECT_EQ(reports, c.reports) << c.text;
  }
  // After all cases selectedMaps holds just 9, the third argument Expand passes.
  EXPECT_EQ(selectedMaps, std::vector<int32_t>{9});
}

TEST_F(ExpandTextCodesTest, DisplayCodesBecomeMarkers) {
  // With testPlay set, out-of-range arguments are reported. The test below shows the same \-[150]
  // giving the same bytes with no report when it is not set.
  testPlay = true;
  const ExpansionCase cases[] = {
      {"\\\\v[1]", "hex:01 02 01 76 5b 31 5d", {}},
      {"\\z", "hex:01 02 01 7a", {}},
      {"\\E\\N\\>\\<\\.\\!\\^", "hex:01 02 05 01 02 06 01 02 20 01 02 0b 01 02 0e 01 02 0f 01 02 10", {}},
      {"<L><C><R>\\A+\\A-\\sh+\\sh-", "hex:01 02 13 01 02 14 01 02 15 01 02 1a 01 02 1b 01 02 28 01 02 29", {}},
      {"\\r[a]\\img[b]\\imgS[c]", "hex:01 02 09 61 5d 01 02 17 62 5d 01 02 22 63 5d", {}},
      {"a\r\nb", "a\nb", {}},
      {"\\c[12345]", "hex:01 06 02 10 2a 1d 01",
       {"エラー：\\cの[]内は9999以下までしか受け付けません|指定色 > 12345|LOC"}},
      {"\\c[-4]", "hex:01 06 02 0e 0e 0e 01", {}},
      {"\\c[5", "hex:01 06 02 0e 0e 13 01 5b 35", {"エラー：\\cの「]」が見つかりません|LOC|"}},
      {"\\f[1]\\f[5000]", "hex:01 05 03 0e 10 01 01 05 03 1d 35 01", {}},
      {"\\m[9999]\\m[0]", "hex:01 05 04 18 0e 01 01 05 04 0e 0f 01", {}},
      {"\\sp[0]\\sp[-3]", "hex:01 06 0c 1d 4d 4d 01 01 06 0c 1d 4d 4d 01", {}},
      {"\\sp[70000]", "hex:01 06 0c 1c 37 2e 01", {}},
      {"\\-[150]", "hex:01 03 07 dc", {"エラー：\\-の数値が-100～100の範囲を超えています|150|LOC"}},
      {"\\-[-3]", "hex:01 03 07 75", {}},
      {"\\font[2]", "hex:01 04 11 10 01", {}},
      {"\\font[5]", "hex:01 04 11 13 01", {"エラー：\\fontの[ ]内の値が0～3の範囲を超えています||"}},
      {"\\space[-2000]\\space[5000]", "hex:01 04 12 0e 0e 01 04 12 2d 1e", {}},
      {"\\i[-1]\\i[10000]", "hex:01 05 16 0e 0e 0e 01 05 16 10 2a 1d", {}},
      {"\\iS[7]", "hex:01 05 1f 0e 0e 15", {}},
      {"\\cE[-5]\\cS[10000]", "hex:01 05 21 0e 0e 0e 01 05 24 10 2a 1e", {}},
      {"\\wE[0]\\wE[9]", "hex:01 05 23 0e 0f 01 01 05 23 0e 13 01", {}},
      {"\\isize[1000]", "hex:01 05 25 0e 1d 35", {}},
      {"\\mx[-6000]\\my[6000]", "hex:01 05 18 0e 0e 01 01 05 19 aa 1e 01", {}},
      {"\\ax[0]\\ay[1]\\bx[2]\\f+[3]",
       "hex:01 05 1d 5c 16 01 01 05 1e 5c 17 01 01 05 26 5c 18 01 01 05 27 5c 19 01", {}},
      {"\\c[\\v[1]]", "hex:01 06 02 0e 0e 15 01", {}},
  };
  for (const ExpansionCase& c : cases) {
    reports.clear();
    EXPECT_EQ(Hex(Expand(c.text)), Hex(Expected(c.expected))) << c.text;
    EXPECT_EQ(reports, c.reports) << c.text;
  }
}

TEST_F(ExpandTextCodesTest, OutsideTestPlayTheSpacingIsClampedSilently) {
  EXPECT_EQ(Hex(Expand("\\-[150]")), "01 03 07 dc");
  EXPECT_TRUE(reports.empty());
}

// A slot byte of 0x00 or 0x01 would cut the text or open a false marker; those four values take the slot the
// renderer would clamp them to, other values keep their byte.
TEST_F(ExpandTextCodesTest, FontSlotsWhoseByteWouldBreakTheText) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\font[242]", "01 04 11 11 01"}, {"\\font[243]", "01 04 11 11 01"}, {"\\font[-14]", "01 04 11 0e 01"},
      {"\\font[-13]", "01 04 11 0e 01"}, {"\\font[241]", "01 04 11 ff 01"}, {"\\font[-12]", "01 04 11 02 01"},
      {"\\font[2147483647]", "01 04 11 0d 01"},
  };
  for (const auto& [text, hex] : cases) {
    reports.clear();
    EXPECT_EQ(Hex(Expand(text)), hex) << text;
    // Each of these slots brings exactly one report, including 241 and -12, whose bytes are kept.
    EXPECT_EQ(reports.size(), 1u) << text;
  }
}

TEST_F(ExpandTextCodesTest, DatabaseCodes) {
  strings[1'002'000'304] = "\\v[5]";
  strings[1'002'000'305] = "<<ERROR>>";
  variables[1'002'000'305] = 77;
  const ExpansionCase cases[] = {
      {"\\udb[2:3:4]", "-12", {}},  // a database text is read again
      {"\\udb[2:3:5]", "77", {}},   // a number cell
      {"\\udb[2:3]", "Sword-12", {}},
      {"\\udb[2]", "Arms\\v[5]", {}},  // a type name brings no second pass
      {"\\udb[2] x a:1]", "Club", {}},  // the colon is searched past the code's own "]"
      {"\\udb[2:3", "\\udb[2:3", {"エラー：\\?dbの「]」が見つかりません|LOC|"}},
      {"\\s[1]\\udb[2:3]", "hex:01 06 02 0e 0e 10 01 53 77 6f 72 64 2d 31 32", {}},
  };
  // In the last case the \c[2] inserted by \s[1] comes out as the colour marker, while in
  // ValueCodes the same insertion stays as text.
  for (const ExpansionCase& c : cases) {
    reports.clear();
    EXPECT_EQ(Hex(Expand(c.text)), Hex(Expected(c.expected))) << c.text;
    EXPECT_EQ(reports, c.reports) << c.text;
  }
}

TEST_F(ExpandTextCodesTest, DatabaseCellIds) {
  std::vector<int32_t> read;
  static std::vector<int32_t>* seen = nullptr;
  seen = &read;
  // The lambda captures nothing, so it reaches the local vector through the static pointer, which
  // is cleared once the test ends.
  TextServices.getStringVariable = [](int32_t id) {
    seen->push_back(id);
    return std::string("x");
  };
  Expand("\\udb[2:3:4]\\cdb[1:0:2]\\sdb[0:99:9]");
  EXPECT_EQ(read, (std::vector<int32_t>{1'300'009'909, 1'101'000'002, 1'002'000'304}));
  seen = nullptr;
}

TEST_F(ExpandTextCodesTest, ValuesOnlyLeavesDisplayCodesAsWritten) {
  EXPECT_EQ(Expand("\\c[2]name\\v[1].png", true), "\\c[2]name7.png");
  EXPECT_EQ(Expand("\\pic[3]<C>\r", true), "\\pic[3]<C>\r");
}

// The last argument turns on the @ number line: its digits go to variables[9'000'000] and the line
// is removed. "@3" with no newline yields an empty text and stores nothing. Letters after the
// digits store 0 with one report.
TEST_F(ExpandTextCodesTest, NumberLineAndAffixes) {
  EXPECT_EQ(ExpandTextCodes("@3\nHello", 0, 0, 0, false, false, nullptr, nullptr, true), "Hello");
  EXPECT_EQ(variables[9'000'000], 3);
  variables.erase(9'000'000);
  EXPECT_EQ(ExpandTextCodes("@3", 0, 0, 0, false, false, nullptr, nullptr, true), "");
  EXPECT_EQ(variables.count(9'000'000), 0u);
  EXPECT_TRUE(reports.empty());

  variables[9'000'000] = 5;
  EXPECT_EQ(ExpandTextCodes("@123abcdefg\nHi", 0, 0, 0, false, false, nullptr, nullptr, true), "Hi");
  EXPECT_EQ(variables[9'000'000], 0);
  EXPECT_EQ(reports, std::vector<std::string>{"＠後に数字だけでなく、文字が入っている可能性があります||"});

  // An empty number line stores 0; the number is never read from the line below.
  variables[9'000'000] = -1;
  EXPECT_EQ(ExpandTextCodes("@\n5", 0, 0, 0, false, false, nullptr, nullptr, true), "5");
  EXPECT_EQ(variables[9'000'000], 0);

  // Without the flag the line stays; the affixes come after the number line and are expanded with the text.
  EXPECT_EQ(ExpandTextCodes("@3\nHi", 0, 0, 0, false, false, nullptr, nullptr, false), "@3\nHi");
  EXPECT_EQ(Hex(ExpandTextCodes("@1\nx", 0, 0, 0, false, true, "<C>", "\\E", true)), "01 02 14 78 01 02 05");
  EXPECT_EQ(ExpandTextCodes("x", 0, 0, 0, false, true, nullptr, "!", false), "x!");
}

// A second expansion must change no byte. This includes the marker that two backslashes leave
// around the literal v[1].
TEST_F(ExpandTextCodesTest, AnExpandedTextExpandsToItself) {
  for (const char* text : {"<C>Hello\\E", "\\c[2]\\i[5]Hi\\mx[0]", "\\\\v[1]", "a\\-[3]\\font[1]\\sp[9]\\r[x]"}) {
    const std::string once = Expand(text);
    EXPECT_EQ(Hex(Expand(once)), Hex(once)) << text;
  }
}

}  // namespace
