// The common events' fast forms: the translation's edge cases, translated against plain runs, and prepared
// cells that stay right while the lists they name grow, shrink and are replaced.
#include "event_language_fixture.h"

#include "runtime/data/database_name_maps.h"
#include "runtime/data/database_rows.h"
#include "tools/zarv-data/kit/database_builder.h"

#include <climits>

namespace interpreter_test {
namespace {

// Codes of the event commands the cases build. The translation may rewrite a command's code in
// args[0], and the tests compare the result against these values or against the codes the fast
// forms receive.
constexpr int32_t kComment = 106;
constexpr int32_t kMessage = 101;
constexpr int32_t kNumberCondition = 111;
constexpr int32_t kCase = 401;
constexpr int32_t kElse = 420;
constexpr int32_t kBranchEnd = 499;
constexpr int32_t kEndlessLoop = 170;
constexpr int32_t kLoopBreak = 171;
constexpr int32_t kBackToStart = 176;
constexpr int32_t kCountedLoop = 179;
constexpr int32_t kLoopEnd = 498;
constexpr int32_t kLabel = 212;
constexpr int32_t kJump = 213;

// Adds direct access to the common event table and a runner that executes common event 0 from the
// table itself, so that translated codes are what actually run.
class FastFormTest : public EventLanguageTest {
 protected:
  // Returns a reference into CommonEventTable. Assigning through it replaces that event's list,
  // which TranslateCommonEventsToFastForms then reads and rewrites in place.
  std::vector<Game_EventCommand>& Commands(size_t event = 0) { return CommonEventTable[event].commands; }
  // args[0] holds the command's code. Reading it after the translation shows whether the command
  // was rewritten and into which code.
  int32_t CodeAt(size_t i, size_t event = 0) { return Commands(event)[i].args[0]; }
  // Runs common event 0 in place to its end.
  void RunCommonEvent() {
    // Runs the table's own list rather than a copy. The record tests show an in-place run survives
    // the table moving.
    interpreter.StartCommonEventInPlace(0, -1);
    // Stops as soon as the run ends, with a cap of ten frames. Callers then check IsRunning, so a
    // list that is still waiting after ten frames fails instead of hanging.
    for (int i = 0; i < 10 && interpreter.IsRunning(); ++i) Frame(interpreter);
  }
};

// Each case sets TestPlay, replaces common event 0, translates, and then checks only the indices
// it lists. For example, the case with three comments before a message expects the first comment
// to become 103000 with prepared {2}, and the next two to become 103.
TEST_F(FastFormTest, TranslationEdgeCasesTable) {
  struct Case {
    const char* name;
    std::vector<Game_EventCommand> list;
    int testPlay;
    // An index absent from codes is not checked, and an empty vector in prepared means the command
    // must carry no prepared integers.
    std::vector<std::pair<size_t, int32_t>> codes;  // index -> code after the translation
    std::vector<std::pair<size_t, std::vector<int32_t>>> prepared;
  };
  // The pairs show the rules. A MessageBox comment turns into 103000 only inside a run with
  // another comment; alone it stays kComment. With testPlay 1, comments stay. A division by the
  // literal 4 becomes 210040, while the same division by a variable keeps 121 but gains eight
  // prepared integers. A jump whose label holds a text code keeps no prepared integers, while a
  // plain label gets {1, 1, 0}.
  const Case cases[] = {
      {"three comments before a message: a run",
       ListBuilder().Add(0, {kComment}, {"a"}).Add(0, {kComment}, {"b"}).Add(0, {kComment}, {"c"}).Add(0, {kMessage}, {"m"}).End(),
       0, {{0, 103000}, {1, 103}, {2, 103}, {3, kMessage}}, {{0, {2}}}},
      {"a single comment does nothing", ListBuilder().Add(0, {kComment}, {"a"}).Add(0, {kMessage}, {"m"}).End(), 0,
       {{0, 103}}, {}},
      {"a MessageBox comment in a run is passed over with it",
       ListBuilder().Add(0, {kComment}, {"MessageBox:x"}).Add(0, {kComment}, {"b"}).Add(0, {kMessage}).End(), 0,
       {{0, 103000}}, {{0, {1}}}},
      {"a lone MessageBox comment stays", ListBuilder().Add(0, {kComment}, {"MessageBox:x"}).Add(0, {kMessage}).End(), 0,
       {{0, kComment}}, {}},
      {"comments stay in test play", ListBuilder().Add(0, {kComment}, {"a"}).Add(0, {kComment}, {"b"}).End(), 1,
       {{0, kComment}, {1, kComment}}, {}},
      {"one condition, a case and an else",
       ListBuilder()
           .Add(0, {kNumberCondition, 1, 2000003, 5, 0})
           .Add(0, {kCase, 1}).Add(1, {kTrace, 1})
           .Add(0, {kElse, 0}).Add(1, {kTrace, 2})
           .Add(0, {kBranchEnd})
           .End(),
       0, {{0, 111000}, {1, kCase}, {3, kElse}}, {{1, {2, 5}}, {3, {2, 5}}}},
      {"three conditions keep code 111",
       ListBuilder()
           .Add(0, {kNumberCondition, 3, kV0, 1, 0, kV0, 2, 0, kV0, 3, 0})
           .Add(0, {kCase, 1}).Add(0, {kCase, 2}).Add(0, {kCase, 3}).Add(0, {kBranchEnd})
           .End(),
       0, {{0, kNumberCondition}}, {}},
      {"five conditions stay plain",
       ListBuilder()
           .Add(0, {kNumberCondition, 5, kV0, 1, 0, kV0, 2, 0, kV0, 3, 0, kV0, 4, 0, kV0, 5, 0})
           .Add(0, {kCase, 1}).Add(0, {kBranchEnd})
           .End(),
       0, {{0, kNumberCondition}}, {{0, {}}, {1, {1, 2}}}},
      {"division by the literal 4 + 0", ListBuilder().Add(0, {121, 2000001, 4, 0, Flags(4, 0)}).End(), 0, {{0, 210040}}, {}},
      {"division by a variable + 0 stays 121 in form 2",
       ListBuilder().Add(0, {121, 2000001, 2000002, 0, Flags(4, 0)}).End(), 0, {{0, 121}},
       {{0, {2, 4, 0, 0, 0, 0, 0, 0}}}},
      {"a literal count of 0 skips the loop",
       ListBuilder().Add(0, {kCountedLoop, 0}).Add(1, {kTrace, 1}).Add(0, {kLoopEnd}).End(), 0,
       {{0, 179000}, {2, 498001}}, {{0, {2}}, {2, {0}}}},
      {"a label with a text code is found at run time",
       ListBuilder().Add(0, {kJump}, {"\\v[1]"}).Add(0, {kLabel}, {"\\v[1]"}).End(), 0, {{0, kJump}}, {{0, {}}}},
      {"a plain label is found ahead of time", ListBuilder().Add(0, {kJump}, {"x"}).Add(0, {kLabel}, {"x"}).End(), 0,
       {{0, kJump}}, {{0, {1, 1, 0}}}},
  };
  // Both TestPlay and common event 0 are set anew in every case. The other common events stay
  // empty from the fixture, so each case is translated on its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TestPlay must be set before the translation, which reads it: the test-play case keeps both
    // comments plain.
    TestPlay = c.testPlay;
    Commands() = c.list;
    // The translation covers every common event in the table, not just event 0.
    TranslateCommonEventsToFastForms();
    for (const auto& [index, code] : c.codes) EXPECT_EQ(CodeAt(index), code) << index;
    for (const auto& [index, ints] : c.prepared) EXPECT_EQ(Commands()[index].preparedInts, ints) << index;
  }
}

// A "ValWatch:ON=" comment in event 2 during test play stops the translation for every event. Even
// event 0's counted loop, which the edge-case table turns into 179000, must stay as it was.
TEST_F(FastFormTest, ValueWatchInTestPlayLeavesEveryCommonEventPlain) {
  TestPlay = 1;
  Commands(0) = ListBuilder().Add(0, {kCountedLoop, 0}).Add(0, {kLoopEnd}).End();
  Commands(2) = ListBuilder().Add(0, {kComment}, {"ValWatch:ON=2000001"}).End();
  // A full copy of the table, compared with the equality operator after the translation.
  const auto before = CommonEventTable;
  TranslateCommonEventsToFastForms();
  EXPECT_EQ(CommonEventTable, before);
}

// Lists run plain and translated, which must end with the same variables.
std::vector<std::vector<Game_EventCommand>> DifferentialFixtures() {
  // Four lists covering arithmetic, loops, conditions and label jumps. Destination 1600004 is self
  // value 4 of the running common event (by the operand mapping, 1600045 under common event 7 maps
  // to 15000745), which is why the differential test also compares commonSelfInts[0][4].
  return {
      ListBuilder()  // arithmetic over variables and literals
          .Add(0, {121, 2000001, 2000002, 2000003, Flags(0, 0)})
          .Add(0, {121, 2000004, 2000001, 3, Flags(1, 2)})
          .Add(0, {121, 2000005, 2000002, 7, Flags(2, 1)})
          .Add(0, {121, 2000006, 2000002, 1, Flags(3, 0)})
          .Add(0, {121, 2000007, 4, 0, Flags(4, 0)})
          .Add(0, {121, 2000008, 2000002, 2000003, Flags(0, 4)})
          .Add(0, {121, 2000009, 2000003, 0, Flags(0, 3)})
          .Add(0, {121, 2000010, 2000002, 0, Flags(6, 0)})
          .Add(0, {121, 2000011, 2000002, 0, Flags(8, 1)})
          .Add(0, {121, 2000012, 300, 0, Flags(10, 0)})
          .Add(0, {121, 2000013, 2000002, 2000003, Flags(0, 5)})
          .Add(0, {121, 1600004, 2000002, 0, Flags(0, 0)})
          .Add(0, {121, 2000014, 1600004, 2, Flags(0, 2)})
          .End(),
      ListBuilder()  // loops: counted, endless with a conditional break, continue, and an empty one
          .Add(0, {kCountedLoop, 5})
          .Add(1, {121, 2000020, 1, 0, Flags(1, 0)})
          .Add(0, {kLoopEnd})
          .Add(0, {kEndlessLoop})
          .Add(1, {121, 2000021, 1, 0, Flags(1, 0)})
          .Add(1, {kNumberCondition, 1, 2000021, 10, 1})
          .Add(1, {kCase, 1}).Add(2, {kLoopBreak})
          .Add(1, {kBranchEnd})
          .Add(1, {kBackToStart})
          .Add(0, {kLoopEnd})
          .Add(0, {kCountedLoop, 0})
          .Add(1, {121, 2000022, 1, 0, Flags(1, 0)})
          .Add(0, {kLoopEnd})
          .Add(0, {kCountedLoop, 3})
          .Add(1, {121, 2000023, 1, 0, Flags(1, 0)})
          .Add(1, {kBackToStart})
          .Add(1, {121, 2000024, 1, 0, Flags(1, 0)})
          .Add(0, {kLoopEnd})
          .End(),
      ListBuilder()  // conditions of one, three and five parts
          .Add(0, {kNumberCondition, 1, 2000002, 5, 0})
          .Add(0, {kCase, 1}).Add(1, {121, 2000030, 1, 0, Flags(0, 0)})
          .Add(0, {kElse, 0}).Add(1, {121, 2000030, 2, 0, Flags(0, 0)})
          .Add(0, {kBranchEnd})
          .Add(0, {kNumberCondition, 3, 2000002, 100, 0, 2000003, 2000002, 4, 2000002, 0x10 | 1000000, 5})
          .Add(0, {kCase, 1}).Add(1, {121, 2000031, 1, 0, Flags(0, 0)})
          .Add(0, {kCase, 2}).Add(1, {121, 2000031, 2, 0, Flags(0, 0)})
          .Add(0, {kCase, 3}).Add(1, {121, 2000031, 3, 0, Flags(0, 0)})
          .Add(0, {kElse, 0}).Add(1, {121, 2000031, 4, 0, Flags(0, 0)})
          .Add(0, {kBranchEnd})
          .Add(0, {kNumberCondition, 5, 2000002, 1, 4, 2000002, 2, 4, 2000002, 3, 4, 2000002, 4, 4, 2000002, 50, 4})
          .Add(0, {kCase, 1}).Add(1, {121, 2000032, 1, 0, Flags(0, 0)})
          .Add(0, {kCase, 5}).Add(1, {121, 2000032, 5, 0, Flags(0, 0)})
          .Add(0, {kBranchEnd})
          .End(),
      ListBuilder()  // comments and label jumps
          .Add(0, {kComment}, {"one"})
          .Add(0, {kComment}, {"two"})
          .Add(0, {kJump}, {"in"})
          .Add(0, {kCountedLoop, 4})
          .Add(1, {kLabel}, {"in"})
          .Add(1, {121, 2000040, 1, 0, Flags(1, 0)})
          .Add(0, {kLoopEnd})
          .Add(0, {kEndlessLoop})
          .Add(1, {121, 2000041, 1, 0, Flags(1, 0)})
          .Add(1, {kJump}, {"out"})
          .Add(0, {kLoopEnd})
          .Add(0, {kLabel}, {"out"})
          .End(),
  };
}

// Each fixture runs twice from the same start, first plain and then translated. Both the normal
// variables and the self value must match.
TEST_F(FastFormTest, TranslatedAndPlainRunsAgree) {
  for (const auto& fixture : DifferentialFixtures()) {
    // Index 0 holds the plain pass and index 1 the translated pass.
    std::vector<int32_t> results[2];
    int32_t selfResults[2] = {0, 0};
    for (int translated = 0; translated < 2; ++translated) {
      // Setting the table on every pass restores the untranslated fixture. This way the plain pass
      // never runs lists left translated by the previous fixture.
      SetCommonEvents({fixture, ListBuilder().End(), ListBuilder().End()});
      VariableStore.Reset();
      // The fixtures read 2000002 and 2000003, so these two values feed every arithmetic command
      // and condition.
      V(2) = 17;
      V(3) = -5;
      if (translated == 1) {
        TranslateCommonEventsToFastForms();
        // An import translates the translated table again: nothing changes.
        const auto once = CommonEventTable;
        // A second translation over an already translated table must leave it equal to the first
        // result.
        TranslateCommonEventsToFastForms();
        EXPECT_EQ(CommonEventTable, once);
        // At least three commands must carry prepared integers. Otherwise the translated pass
        // could run plain forms and agree trivially.
        size_t prepared = 0;
        for (const auto& command : Commands()) prepared += command.preparedInts.empty() ? 0 : 1;
        EXPECT_GE(prepared, 3u);
      }
      RunCommonEvent();
      // Each list must finish within the ten frames the runner allows.
      EXPECT_FALSE(interpreter.IsRunning());
      results[translated] = VariableStore.variables[0];
      selfResults[translated] = VariableStore.commonSelfInts[0][4];
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(selfResults[0], selfResults[1]);
  }
  // Neither pass of any fixture may report an error.
  EXPECT_TRUE(Reports().empty());
}

// For the product, 70000 × 70000 = 4,900,000,000. The plain form clamps this to 2,000,000,000,
// while the fast form keeps it modulo 2^32, giving 605,032,704. The angle toward (3, -1) lies at
// about 341.57 degrees, between 3415 and 3416 tenths.
TEST_F(FastFormTest, DocumentedDifferencesWrapAndAngle) {
  // Sums beyond the int32 range clamp in the plain form and wrap in the fast form; the two angle formulas
  // differ by one for a direction below the x axis that is not a whole tenth of a degree.
  const auto list = ListBuilder()
                        .Add(0, {121, 2000001, 2000002, 1, Flags(0, 0)})
                        .Add(0, {121, 2000004, 2000003, 0, Flags(3, 0)})
                        .Add(0, {121, 2000005, 3, -1, Flags(9, 0)})
                        .End();
  // One slot per pass: index 0 is plain and index 1 is translated.
  int32_t sums[2], products[2], angles[2];
  for (int translated = 0; translated < 2; ++translated) {
    SetCommonEvents({list});
    VariableStore.Reset();
    // INT_MAX + 1 clamps to 2,000,000,000 in the plain form but wraps to INT_MIN in the fast form.
    V(2) = INT_MAX;
    V(3) = 70000;
    V(4) = 70000;
    if (translated == 1) TranslateCommonEventsToFastForms();
    RunCommonEvent();
    sums[translated] = V(1);
    products[translated] = V(4);
    angles[translated] = V(5);
  }
  EXPECT_EQ(sums[0], 2000000000);
  EXPECT_EQ(sums[1], INT_MIN);
  EXPECT_EQ(products[0], 2000000000);
  EXPECT_EQ(products[1], static_cast<int32_t>(static_cast<uint32_t>(70000u * 70000u)));
  EXPECT_EQ(angles[0], 3416);
  EXPECT_EQ(angles[1], 3415);
}

// One variable-database type with a single integer item and three rows. Both commands are
// translated, then the rows and the whole store change between runs.
TEST_F(FastFormTest, PreparedCellsFollowRowInsertsRemovalsAndStoreResets) {
  VariableDatabase.tables.resize(1);
  VariableDatabase.types.resize(1);
  VariableDatabase.tables[0].itemCodes = {1000};
  VariableDatabase.tables[0].rows.Resize(3);
  for (size_t r = 0; r < 3; ++r) VariableDatabase.tables[0].rows[r].intValues = {0};
  constexpr int32_t kRow1Cell = kVariableDatabaseBase + 100;  // type 0, row 1, item 0
  SetCommonEvents({ListBuilder()
                       .Add(0, {121, kRow1Cell, 2000001, 0, Flags(0, 0)})
                       .Add(0, {121, 2000002, 2000001, 1, Flags(0, 0)})
                       .End()});
  TranslateCommonEventsToFastForms();
  // Both commands, the cell write included, must take the fast form, so the rest of the test
  // exercises prepared cells.
  ASSERT_EQ(CodeAt(0), 210000);
  ASSERT_EQ(CodeAt(1), 210000);

  V(1) = 5;
  // The new row enters at index 1 and pushes the former row 1 to index 2. The expectations show
  // that the prepared cell follows the row number, not the former row.
  VariableDatabase.tables[0].rows.Insert(0, 1, Game_DatabaseRow({0}, {""}));
  RunCommonEvent();
  EXPECT_EQ(VariableDatabase.tables[0].rows[1].intValues[0], 5);  // the row now numbered 1
  EXPECT_EQ(VariableDatabase.tables[0].rows[2].intValues[0], 0);
  // The second command computes V2 = V1 + 1 = 6, so the run continued past the cell write.
  EXPECT_EQ(V(2), 6);

  // The named row goes: the command writes nothing (the row's storage was freed).
  VariableDatabase.tables[0].rows.Resize(1);
  V(1) = 7;
  RunCommonEvent();
  // Unlike the database command tested below, this cell write creates no row: the table keeps its
  // single row.
  EXPECT_EQ(VariableDatabase.tables[0].rows.size(), 1u);
  EXPECT_EQ(VariableDatabase.tables[0].rows[0].intValues[0], 0);
  // The second command still runs, giving 7 + 1 = 8.
  EXPECT_EQ(V(2), 8);

  // A new store (an applied save) with other list sizes.
  SystemDatabase.tables[14].rows.Resize(7);
  // A replaced and reset store holds new variable lists. The commands must reach the new store's
  // V1 and V2, as 9 and 10 show.
  VariableStore = Game_VariableStore();
  VariableStore.Reset();
  VariableDatabase.tables[0].rows.Resize(4);
  // Rows added by Resize are given an integer cell here so that the write has somewhere to land.
  VariableDatabase.tables[0].rows[1].intValues = {0};
  V(1) = 9;
  RunCommonEvent();
  EXPECT_EQ(VariableDatabase.tables[0].rows[1].intValues[0], 9);
  EXPECT_EQ(V(2), 10);
}

// The database command's forms: the variable and user databases of a small game, names resolved ahead of time.
class DatabaseFastFormTest : public FastFormTest {
 protected:
  // Builds the variable database (type T with integer a = 3, string s, integer b = 4, three rows)
  // and the user database (type U with integer p = 11, rows "one" = 21 and "two" = 22). Rebuilding
  // the name maps lets the translation resolve names ahead of time.
  void SetUp() override {
    FastFormTest::SetUp();
    DatabaseBuilder variable(DatabaseKind::Variable);
    variable.AddType("T").IntItem("a", 3).StringItem("s").IntItem("b", 4).Rows(3, "r");
    DatabaseBuilder user(DatabaseKind::User);
    user.AddType("U").IntItem("p", 11).Row("one", {21}).Row("two", {22});
    VariableDatabase = variable.Build();
    UserDatabase = user.Build();
    RebuildDatabaseNameMaps();
  }
  // Empties both databases and the name maps so that no later test sees this small game.
  void TearDown() override {
    VariableDatabase = Game_Database();
    UserDatabase = Game_Database();
    DatabaseNameMaps = Game_DatabaseNameMaps();
    FastFormTest::TearDown();
  }
  // Packs the operation, selector and direction flags into one integer. For example, F(1, 1, 2) =
  // 16 | 512 | 4096 = 4624.
  static int32_t F(int32_t direction, int32_t op, int32_t selector = 0, int32_t names = 0) {
    return (op << 4) | (selector << 8) | (direction << 12) | names;
  }
  // Runs `list` as common event 0, plain or translated, from the same start; gives the normal variables and the
  // variable database's integer cells.
  std::pair<std::vector<int32_t>, std::vector<std::vector<int32_t>>> RunBothWays(
      const std::vector<Game_EventCommand>& list, bool translated, size_t* prepared = nullptr) {
    // Calls SetUp and TearDown itself, so that the plain and translated calls each start from
    // freshly built databases and store.
    SetUp();
    SetCommonEvents({list});
    VariableStore.Reset();
    V(2) = 17;
    V(4) = 2;
    V(14) = INT_MIN;
    if (translated) {
      TranslateCommonEventsToFastForms();
      if (prepared != nullptr) {
        *prepared = 0;
        // Counts commands whose code lies in 250100 to 250199, the range of the database command's
        // prepared forms (250100 and 250101 below).
        for (const auto& command : Commands()) *prepared += command.args[0] / 100 == 2501 ? 1 : 0;
      }
    }
    RunCommonEvent();
    EXPECT_FALSE(interpreter.IsRunning());
    // Collects the integer cells of every row of type 0, including rows the run added.
    std::vector<std::vector<int32_t>> cells;
    for (size_t r = 0; r < VariableDatabase.tables[0].rows.size(); ++r) {
      cells.push_back(VariableDatabase.tables[0].rows[r].intValues);
    }
    auto result = std::make_pair(VariableStore.variables[0], cells);
    TearDown();
    return result;
  }
};

TEST_F(DatabaseFastFormTest, DatabaseFormsAgreeWithThePlainCommand) {
  // These flags tell the command to look the type and item up by the names in its strings.
  constexpr int32_t kTypeByName = 0x10000, kItemByName = 0x40000;
  const auto list = ListBuilder()
                        .Add(0, {250, 0, 1, 0, F(0, 0), 2000002})        // cell := V2
                        .Add(0, {250, 0, 5, 2, F(0, 1), 9})              // a row past the end grows the type
                        .Add(0, {250, 0, 2000004, 2, F(0, 3), 2000002})  // the row from a variable
                        .Add(0, {250, 0, 1, 0, F(0, 4), 0})              // / 0 leaves the cell
                        .Add(0, {250, 0, 1, 0, F(1, 0), 2000010})        // read
                        .Add(0, {250, 0, 1, 0, F(1, 1, 2), 2000011})     // += from the user database, a known row
                        .Add(0, {250, 0, 0, 0, F(1, 0, 0, kTypeByName | kItemByName), 2000013}, {"", "T", "", "b"})
                        .Add(0, {250, 0, 4, 0, F(1, 0), 2000012})        // a row the write before made
                        .Add(0, {250, 0, 1, 0, F(1, 4), 2000014})        // INT_MIN / the cell
                        .Add(0, {250, 0, 0, 0, F(1, 0, 0, kTypeByName), 2000015}, {"", "Nobody", "", ""})  // stays plain
                        .End();
  size_t prepared = 0;
  const auto plain = RunBothWays(list, false);
  const auto fast = RunBothWays(list, true, &prepared);
  // Every command but the last, whose type name "Nobody" is not found, takes a prepared form.
  EXPECT_EQ(prepared, 9u);
  EXPECT_EQ(plain.first, fast.first);
  EXPECT_EQ(plain.second, fast.second);
  // The cell of row 1 got V2 = 17, and the division by 0 left it unchanged, so the read gives 17.
  EXPECT_EQ(fast.first[10], 17);
  // Row 1 of the user database is "two", holding 22, and adding it to V11 = 0 gives 22.
  EXPECT_EQ(fast.first[11], 22);
  // Type T and item b are found by name, and row 0 still holds b's initial value of 4.
  EXPECT_EQ(fast.first[13], 4);
  // The write to row 5 grows the type. Item b (integer index 1) starts at 4, and adding 9 gives
  // 13.
  EXPECT_EQ(fast.second[5][1], 13);
  // The row comes from V4 = 2. Item b's initial 4 multiplied by V2 = 17 gives 68.
  EXPECT_EQ(fast.second[2][1], 4 * 17);
}

TEST_F(DatabaseFastFormTest, DocumentedDifferenceRemainderByZero) {
  // A remainder by a cell of 0 gives 0 in the plain command and 1 in the prepared one.
  const auto list = ListBuilder().Add(0, {250, 0, 1, 0, F(1, 5), 2000020}).End();
  // Both passes share the databases built once by SetUp, so the cell is set back to 0 before each
  // run.
  for (int translated = 0; translated < 2; ++translated) {
    SetCommonEvents({list});
    VariableStore.Reset();
    *VariableDatabase.GetIntCell(0, 1, 0) = 0;
    // With V20 = 9 and a cell of 0, only the result distinguishes the two forms.
    V(20) = 9;
    if (translated == 1) TranslateCommonEventsToFastForms();
    RunCommonEvent();
    EXPECT_EQ(V(20), translated == 1 ? 1 : 0) << translated;
  }
}

TEST_F(DatabaseFastFormTest, DocumentedDifferenceSilentInitialValueOfAMissingRow) {
  // A read of a row that the user database lacks gives the item's initial value both ways; only the plain
  // command reports the missing row.
  const auto list = ListBuilder().Add(0, {250, 0, 5, 0, F(1, 0, 2), 2000021}).End();
  // The user database has only two rows, so row 5 is missing, and both forms fall back to p's
  // initial value of 11.
  for (int translated = 0; translated < 2; ++translated) {
    SetCommonEvents({list});
    VariableStore.Reset();
    // Reports are cleared on each pass, so the check sees only that pass's report.
    Reports().clear();
    if (translated == 1) TranslateCommonEventsToFastForms();
    RunCommonEvent();
    EXPECT_EQ(V(21), 11) << translated;
    EXPECT_EQ(Reports().empty(), translated == 1) << translated;
  }
}

TEST_F(DatabaseFastFormTest, PreparedDatabaseCellsFollowRowChangesAndNewDatabases) {
  SetCommonEvents({ListBuilder()
                       .Add(0, {250, 0, 1, 0, F(0, 0), 2000001})   // row 1 := V1
                       .Add(0, {250, 0, 2, 2, F(1, 0), 2000002})   // V2 := row 2 item 2
                       .End()});
  TranslateCommonEventsToFastForms();
  // The write and the read each take their own prepared code.
  ASSERT_EQ(CodeAt(0), 250100);
  ASSERT_EQ(CodeAt(1), 250101);
  Game_DatabaseRowList& rows = VariableDatabase.tables[0].rows;
  // Item b of row 1 holds 50 (integer index 1), and the read of row 2 item 2 targets it after the
  // insert moves the row.
  rows[1].intValues = {0, 50};
  V(1) = 5;
  // MakeDatabaseRow fills the new row with the type's initial values, so the new row 1 starts with
  // a = 3 until the write sets 5.
  rows.Insert(0, 1, MakeDatabaseRow(VariableDatabase.tables[0], &VariableDatabase.types[0]));
  RunCommonEvent();
  EXPECT_EQ(rows[1].intValues[0], 5);  // the row numbered 1 now
  EXPECT_EQ(rows[2].intValues[0], 0);  // the former row 1
  // The former row 1, now at index 2, still holds the 50 that the read finds.
  EXPECT_EQ(V(2), 50);

  // A new variable database (an applied save) with fewer rows: the write grows it, the read gives the
  // initial value.
  DatabaseBuilder other(DatabaseKind::Variable);
  other.AddType("T").IntItem("a", 3).StringItem("s").IntItem("b", 4).Rows(1);
  VariableDatabase = other.Build();
  V(1) = 6;
  RunCommonEvent();
  // The new database starts with one row, and the write to row 1 grows it to two.
  EXPECT_EQ(VariableDatabase.GetRowCount(0), 2);
  EXPECT_EQ(VariableDatabase.tables[0].rows[1].intValues[0], 6);
  // Row 2 is missing, so the read gives b's initial value of 4 without reporting anything.
  EXPECT_EQ(V(2), 4);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace interpreter_test
