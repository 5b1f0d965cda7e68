// The identifier map, the store's save section and the display width.
#include "interpreter_test_world.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/services/text_helpers.h"

namespace interpreter_test {
namespace {

// Selects which of the four store calls RunCase makes for a row. The Get ops also compare the
// returned value; the Set ops are judged only by what gets reported.
enum class Op { GetInt, SetInt, GetText, SetText };

// One row of the identifier table. The id goes through the chosen Op, and errorKey and errorLine
// name the single report line that must begin like the localized key.
struct IdCase {
  const char* name;
  Op op;
  int32_t id;
  int32_t intValue;        // stored (SetInt) or expected (GetInt)
  const char* text;        // stored (SetText) or expected (GetText)
  const char* errorKey;    // the catalogue key of the reported line, or null when silent
  // RunCase reads 1 as line1, 2 as line2 and any other value as line3. The field is not used when
  // errorKey is null.
  int errorLine;           // which of the three lines holds it
};

class VariableStoreTest : public InterpreterTest {
 protected:
  // Shapes what the rows below rely on. Type 14 gives 50 normal variables, so 2000049 is the last
  // one and 2000050 reports. The two followers' attributes answer the party ids 9180020 and
  // 9180022.
  void SetUp() override {
    InterpreterTest::SetUp();
    // A system database of 16 types whose type 14 has 50 rows: 50 normal variables.
    SystemDatabase.tables.resize(16);
    SystemDatabase.types.resize(16);
    SystemDatabase.tables[14].rows.Resize(50);
    // The three empty common events match the C=3 and D=3 counts in the section layout further
    // down.
    SetCommonEvents(std::vector<std::vector<Game_EventCommand>>(3, ListBuilder().End()));
    // Reset comes after the database is shaped. The fifteen-type test repeats it after shrinking
    // the tables, so the store is rebuilt from what the database holds at that moment.
    VariableStore.Reset();
    map.followers = 2;
    map.events.push_back(FakeEvent{});
    map.events.back().id = 0;
    map.attributes[{-4, 2}] = 40;  // second follower, X in half cells
    map.attributes[{-4, 0}] = 20;
  }

  void RunCase(const IdCase& c) {
    SCOPED_TRACE(c.name);
    // Reports are cleared first so that each row is judged alone.
    Reports().clear();
    switch (c.op) {
      case Op::GetInt:
        EXPECT_EQ(GetVariable(c.id), c.intValue);
        break;
      case Op::SetInt:
        SetVariable(c.id, c.intValue);
        break;
      case Op::GetText:
        EXPECT_EQ(GetStringVariable(c.id), c.text);
        break;
      case Op::SetText:
        SetStringVariable(c.id, c.text);
        break;
    }
    if (c.errorKey == nullptr) {
      // gtest evaluates the streamed line1 only when the expectation fails, that is, only when at
      // least one report exists.
      EXPECT_TRUE(Reports().empty()) << Reports()[0].line1;
      return;
    }
    ASSERT_EQ(Reports().size(), 1u);
    const Report& r = Reports()[0];
    const std::string& line = c.errorLine == 1 ? r.line1 : c.errorLine == 2 ? r.line2 : r.line3;
    // Only the text before the first % is compared, because the rest is filled with the id or the
    // value. A key with no % is compared whole, since find then returns npos and substr takes
    // everything.
    const std::string key = LocalizeText(c.errorKey);
    EXPECT_EQ(line.substr(0, key.find('%')), key.substr(0, key.find('%')));
  }
};

// The rows walk the id families in turn: plain literals, old common self at 1500000, normal
// variables from 2000000, spare 3 at 2300000, strings from 3000000, random at 8000000, party at
// 9180000, common self from 15000000, and unmapped ids such as 4000000, 16000000 and 1250000000.
TEST_F(VariableStoreTest, IdentifierMapAnswersOrReportsByRange) {
  const IdCase cases[] = {
      {"literal", Op::GetInt, 999999, 999999, "", nullptr, 0},
      {"negative literal", Op::GetInt, -5, -5, "", nullptr, 0},
      {"literal write ignored", Op::SetInt, 42, 7, "", nullptr, 0},
      {"literal as text", Op::GetText, 5, 0, "<<ERROR>>", nullptr, 0},
      {"E9 text into a literal", Op::SetText, 5, 0, "x",
       "格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました", 1},
      {"last normal variable", Op::SetInt, 2000049, 1, "", nullptr, 0},
      {"E3 beyond the normal variables", Op::SetInt, 2000050, 1, "",
       "エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください", 2},
      {"read beyond is 0", Op::GetInt, 2000050, 0, "", nullptr, 0},
      {"E4 beyond spare 3", Op::SetInt, 2300000, 1, "",
       "エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください", 2},
      {"E5 integer read of a string variable", Op::GetInt, 3000000, -1, "",
       "「変数」呼び出し時の呼び出しIDが不適切です => ID %d", 1},
      {"integer write to a string variable is silent", Op::SetInt, 3000000, 3, "", nullptr, 0},
      {"E1 old common self", Op::GetInt, 1500000, 0, "", "読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません", 1},
      {"E1 old common self as text", Op::GetText, 1500000, 0, "<<ERROR>>",
       "読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません", 1},
      {"old common self write is silent", Op::SetInt, 1500000, 3, "", nullptr, 0},
      {"E2 text into old common self", Op::SetText, 1500000, 0, "x",
       "格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません", 1},
      {"E6 integer into a common string slot", Op::SetInt, 15000107, 1, "",
       "整数をコモンセルフの文字列域に代入しようとしました", 1},
      {"integer common slot stores", Op::SetInt, 15000110, 77, "", nullptr, 0},
      {"integer common slot reads", Op::GetInt, 15000110, 77, "", nullptr, 0},
      {"E7 text into an integer common slot", Op::SetText, 15000110, 0, "x",
       "文字列をコモンセルフの整数域に代入しようとしました", 1},
      {"random 0 is 0", Op::GetInt, 8000000, 0, "", nullptr, 0},
      {"party beyond the followers", Op::GetInt, 9180030, -1, "", nullptr, 0},
      {"second follower X in half cells", Op::GetInt, 9180022, 40, "", nullptr, 0},
      {"second follower X in cells", Op::GetInt, 9180020, 20, "", nullptr, 0},
      {"party text beyond the followers", Op::GetText, 9180039, 0, "<<ERROR>>", nullptr, 0},
      {"none range", Op::GetInt, 4000000, 0, "", nullptr, 0},
      {"none range write silent", Op::SetInt, 16000000, 1, "", nullptr, 0},
      {"E8 integer write to no database", Op::SetInt, 1250000000, 9, "",
       "格納先 %d 代入値 %d  変数処理:エラー、代入できません", 1},
      {"E8 above the databases", Op::SetInt, 1400000000, 9, "", "格納先 %d 代入値 %d  変数処理:エラー、代入できません", 1},
      {"E9 text into the none range", Op::SetText, 1250000000, 0, "x",
       "格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました", 1},
  };
  for (const IdCase& c : cases) RunCase(c);
}

// Writing 3000010 grows the string list to 11 entries (indexes 0..10). Reads of an untouched index
// and of one past the end both give an empty string.
TEST_F(VariableStoreTest, StringVariablesGrowOnWrite) {
  SetStringVariable(3000010, "ten");
  ASSERT_EQ(VariableStore.strings.size(), 11u);
  EXPECT_EQ(GetStringVariable(3000005), "");
  EXPECT_EQ(GetStringVariable(3000010), "ten");
  EXPECT_EQ(GetStringVariable(3000011), "");
}

TEST_F(VariableStoreTest, MapSelfVariablesLiveOnTheirMap) {
  // mapOverride 3 sends one access to map 3 and is then reset to -1. The following read therefore
  // goes to the loaded map 1 and sees 0.
  VariableStore.mapOverride = 3;
  SetVariable(1000123, 5);  // event 12 slot 3 of map 3
  EXPECT_EQ(VariableStore.mapOverride, -1);
  EXPECT_EQ(GetVariable(1000123), 0);  // the loaded map is 1
  VariableStore.mapOverride = 3;
  EXPECT_EQ(GetVariable(1000123), 5);
  // With mapNumber -1 no map is loaded, so the write is dropped and the read gives 0.
  map.mapNumber = -1;
  SetVariable(1000001, 9);  // no map loaded: ignored
  EXPECT_EQ(GetVariable(1000001), 0);
}

TEST_F(VariableStoreTest, RandomNumbersStayInRange) {
  // The bound comes from the id, not from the host value. 8000009 stays within 0..9 even with a
  // host value of 2000000000, and 8000000 above gives 0.
  host.randomValue = 2000000000;
  for (int i = 0; i < 20; ++i) {
    const int32_t value = GetVariable(8000009);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 9);
  }
}

TEST_F(VariableStoreTest, WithFifteenTypesEveryNormalVariableWriteReports) {
  // With the tables cut to 15, even 2000000, which was the first of 50 writable variables,
  // reports. Its line3 carries the id as text.
  SystemDatabase.tables.resize(15);
  VariableStore.Reset();
  SetVariable(2000000, 1);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].line3, "2000000");
}

// Ids from 1100000000 address the variable database as row * 100 + item. Reading row 120 of a
// 100-row table raises the row count to 121. Item 0 is an integer, item 1 a string, and item 2
// does not exist.
TEST_F(VariableStoreTest, ReadingTheVariableDatabaseCreatesTheRow) {
  VariableDatabase = Game_Database();
  VariableDatabase.tables.resize(1);
  VariableDatabase.types.resize(1);
  VariableDatabase.tables[0].itemCodes = {1000, 2000};
  VariableDatabase.SetRowCount(0, 100);
  EXPECT_EQ(GetVariable(1100000000 + 120 * 100), 0);
  EXPECT_EQ(VariableDatabase.GetRowCount(0), 121);
  SetVariable(1100000000 + 120 * 100, 33);
  EXPECT_EQ(GetVariable(1100000000 + 120 * 100), 33);
  EXPECT_NE(VariableStore.ResolveAddress(1100000000 + 120 * 100, -1), nullptr);
  EXPECT_TRUE(IsIntegerVariableId(1100000000 + 120 * 100));
  EXPECT_FALSE(IsIntegerVariableId(1100000000 + 120 * 100 + 2));  // no such item
  EXPECT_FALSE(IsIntegerVariableId(1100000000 + 120 * 100 + 1));  // a string item

  const int32_t textCell = 1100000000 + 5 * 100 + 1;
  SetStringVariable(textCell, "name");
  EXPECT_EQ(GetStringVariable(textCell), "name");
  EXPECT_TRUE(Reports().empty());
  // Each mismatched write adds exactly one report: an integer into the string item, then text into
  // the integer item. The second report's line3 holds the target id.
  SetVariable(textCell, 1);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].line1, LocalizeText("可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"));
  SetStringVariable(1100000000 + 5 * 100, "x");
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[1].line1, LocalizeText("可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"));
  EXPECT_EQ(Reports()[1].line3, FormatText(LocalizeText("格納先 %d"), 1100000000 + 5 * 100));
}

TEST_F(VariableStoreTest, IntegerOrStringIdentifiers) {
  // The pairs sit on range ends: 9100018 is an integer and 9100019 is not, and likewise
  // 9190008/9190009 and 1600004/1600005. 3000000 and 9900000 are not integers.
  const std::pair<int32_t, bool> cases[] = {
      {9100019, false}, {9100018, true}, {20000000, true}, {9190009, false}, {9190008, true}, {1600005, false}, {1600004, true},
      {3000000, false}, {15000105, false}, {15000110, true}, {9900000, false}, {5, true},
  };
  for (const auto& [id, integer] : cases) EXPECT_EQ(IsIntegerVariableId(id), integer) << id;
}

TEST_F(VariableStoreTest, ResolveAddressGivesDirectCells) {
  // The same cell is reached as 1600004 with event 1 and as 15000104 with event 0. Without an
  // event (-1), 1600004 has no cell, and 1600006 is not an integer slot.
  VariableStore.commonSelfInts[1][4] = 8;
  ASSERT_NE(VariableStore.ResolveAddress(1600004, 1), nullptr);
  EXPECT_EQ(*VariableStore.ResolveAddress(1600004, 1), 8);
  EXPECT_EQ(VariableStore.ResolveAddress(1600004, -1), nullptr);
  EXPECT_EQ(VariableStore.ResolveAddress(1600006, 1), nullptr);
  EXPECT_EQ(VariableStore.ResolveAddress(15000104, 0), VariableStore.ResolveAddress(1600004, 1));
  // Normal variables resolve straight into variables[0]. 2000050 is past the 50 cells and gives
  // null.
  EXPECT_EQ(VariableStore.ResolveAddress(2000049, -1), &VariableStore.variables[0][49]);
  EXPECT_EQ(VariableStore.ResolveAddress(2000050, -1), nullptr);
}

TEST(TextDisplayWidth, CountsHalfAndFullWidth) {
  // Widths add up per character. An ASCII letter counts 1, half-width katakana 1, hiragana 2 and a
  // line feed 0, giving 4 for the first row. A two-byte é and a four-byte emoji count 2 each.
  const std::pair<const char*, int32_t> cases[] = {
      {"a\xEF\xBD\xB1\xE3\x81\x82\n", 4},  // a, half-width katakana, hiragana, line feed
      {"", 0},
      {"\xC3\xA9", 2},
      {"\xF0\x9F\x98\x80", 2},
      {"\xEF\xBF\x9F", 1},   // U+FFDF, the last half-width form
      {"\xEF\xBF\xA0", 2},   // U+FFE0, full width again
      {"\xEF\xBD", 2},       // cut short: judged on what is there
      {"\x80\x7F\x01", 0},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(GetTextDisplayWidth(text), width) << text;
}

class VariableStoreSectionTest : public VariableStoreTest {
 protected:
  // Writes in two passes. The measuring pass leaves the size in stream.position, and the real pass
  // fills a buffer of that size, so WriteState must emit the same amount both times.
  std::vector<uint8_t> Written(const Game_VariableStore& store) {
    Game_SaveStream stream;
    stream.BeginWrite(true);
    store.WriteState(stream);
    const int32_t size = stream.position;
    stream.BeginWrite(false, size);
    store.WriteState(stream);
    return stream.buffer;
  }
  // The format version is set before the bytes are filled in. The result is ReadState's own
  // verdict.
  bool Read(Game_VariableStore& store, std::vector<uint8_t> bytes, int16_t version = 130) {
    Game_SaveStream stream;
    stream.saveFormatVersion = version;
    stream.Fill(std::move(bytes));
    return store.ReadState(stream);
  }
};

TEST_F(VariableStoreSectionTest, RoundTripKeepsEveryValue) {
  // One value goes into each part of the section: map 2's self variables through mapOverride, the
  // last normal variable, a string variable, and a common self integer and string. The final dump
  // compare catches anything the member compares miss.
  VariableStore.mapOverride = 2;
  SetVariable(1000031, -7);
  SetVariable(2000049, 123456);
  SetStringVariable(3000002, "テキスト");
  SetVariable(15000299, 5);
  SetStringVariable(15000109, "slot nine");
  const std::vector<uint8_t> bytes = Written(VariableStore);
  Game_VariableStore loaded;
  ASSERT_TRUE(Read(loaded, bytes));
  EXPECT_EQ(loaded.mapSelf, VariableStore.mapSelf);
  EXPECT_EQ(loaded.variables, VariableStore.variables);
  EXPECT_EQ(loaded.strings, VariableStore.strings);
  EXPECT_EQ(loaded.commonSelfInts, VariableStore.commonSelfInts);
  EXPECT_EQ(loaded.commonSelfStrings, VariableStore.commonSelfStrings);
  EXPECT_EQ(DumpVariableStore(loaded), DumpVariableStore(VariableStore));
}

TEST_F(VariableStoreSectionTest, DamagedSectionsAreRefused) {
  const std::vector<uint8_t> good = Written(VariableStore);
  // Overwrites a little-endian 32-bit value at offset in a copy. An offset too close to the end
  // returns the copy unchanged.
  auto withInt = [&](size_t offset, int32_t value) {
    std::vector<uint8_t> bytes = good;
    // The guard also keeps GCC's overflow analysis from assuming an empty section.
    if (bytes.size() < offset + 4) return bytes;
    for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
  };
  // Layout of the fresh store: seed, M=0, A=10, 10 lists (list 0 of 50 from type 14, list 1 of type 15's one
  // row, 8 empty), S=0, C=3 ..., D=3 ...
  const size_t mapCountAt = 4, listCountAt = 8, firstListAt = 12;
  // 12 + (4 + 200) + (4 + 4) + 32 = 256. List 0 is a count plus 50 integers, list 1 a count plus
  // one, and the eight empty lists are just their counts.
  const size_t stringCountAt = firstListAt + (4 + 50 * 4) + (4 + 4) + 8 * 4;
  const size_t commonCountAt = stringCountAt + 4;
  // 256 + 4 = 260 for the common count, then 260 + 4 + 3 * 401 = 1467. Each of the three common
  // lists takes 1 + 100 * 4 bytes.
  const size_t commonStringCountAt = commonCountAt + 4 + 3 * (1 + 100 * 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"negative map count", withInt(mapCountAt, -1)},
      {"map count beyond the bytes", withInt(mapCountAt, 0x7FFFFFFF)},
      {"list count above 9999", withInt(listCountAt, 10000)},
      {"list length beyond the bytes", withInt(firstListAt, 100000000)},
      {"string count beyond the bytes", withInt(stringCountAt, 50000000)},
      {"negative string count", withInt(stringCountAt, -3)},
      {"common count above 10000", withInt(commonCountAt, 10001)},
      {"negative common string count", withInt(commonStringCountAt, -1)},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"empty", {}},
  };
  // Each damaged copy goes into a fresh store and must be refused. Reading the untouched bytes
  // afterwards shows the refusals come from the patches alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game_VariableStore store;
    EXPECT_FALSE(Read(store, c.bytes));
  }
  Game_VariableStore store;
  EXPECT_TRUE(Read(store, good));
}

}  // namespace
}  // namespace interpreter_test
