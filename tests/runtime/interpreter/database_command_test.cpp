// The database commands on databases written by the data kit and loaded as a game loads them: the database
// command's forms and operators, resets, counts, names and reports, numbers that would alias another cell; the
// CSV command's counts and refused paths; row inserts, removals and copies.
#include "event_language_fixture.h"
#include "test_game_folder.h"

#include "runtime/data/database_files.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/data/game_folders.h"
#include "tools/zarv-data/kit/database_builder.h"
#include "tools/zarv-data/kit/database_writer.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace interpreter_test {
namespace {

namespace fs = std::filesystem;

// Variable database cells are numbered as kVariableCell + type * 1,000,000 + row * 100 + item.
// Type 0, row 1, item 1 is kVariableCell + 101. An item of 100 or a row of 10,000 would therefore
// alias another cell, and the command refuses both.
constexpr int32_t kDatabase = 250;
constexpr int32_t kCsv = 251;
constexpr int32_t kRows = 252;
constexpr int32_t kVariableCell = 1100000000;
// These flags ask for the type, row or item to be looked up by the name in texts 1, 2 or 3.
constexpr int32_t kTypeByName = 0x10000, kRowByName = 0x20000, kItemByName = 0x40000;

// Flag word of commands 250-252.
int32_t DbFlags(int32_t direction, int32_t op = 0, int32_t selector = 0, int32_t mode = 0, int32_t names = 0) {
  // Mode goes in bits 0-3, operator in 4-7, selector in 8-11 and direction in 12-15, and the name
  // flags are ORed in above them. For example, DbFlags(1, 0, 2) is 0x1200: a read from selector 2.
  return mode | (op << 4) | (selector << 8) | (direction << 12) | names;
}

// A refused aliasing number is reported as a read of what does not exist, after the command.
void ExpectOnlyReadErrorReport() {
  auto& reports = TheWorld().reports;
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].line1.find("DBの存在しない部分を読みに行こうとしました"), std::string::npos);
  // Clearing the reports lets the case loop's check for an empty report list still pass after an
  // expected refusal.
  reports.clear();
}

// A game folder with the three databases written by the kit and loaded as a game loads them.
class DatabaseCommandTest : public EventLanguageTest {
 protected:
  void SetUp() override {
    EventLanguageTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        game_.Make("zarv_dbcmd_", TestGameFolder::kCurrentFolder | TestGameFolder::kProgramFolder));
    // DataFolderPath is global and is pointed at the kit's "Data/". TearDown puts back the saved
    // value.
    savedDataFolder_ = DataFolderPath;
    DataFolderPath = "Data/";
    LoadGame();
  }
  // Writes the three databases with the kit and loads them as a game does.
  void LoadGame() {
    DatabaseBuilder system = StartSystemDatabase(100, 10);
    // System type 2 gets 30 rows and type 3 gets none, for the row-count reads below.
    system.Type(2).Rows(30);
    system.Type(3).Rows(0);
    DatabaseBuilder user(DatabaseKind::User);
    // User type 0 has price (initial 7) and label. Potion has price 50 and Ether has price 90. The
    // reads expect 90 at row 1, and 7 for a row past the end.
    user.AddType("Items").IntItem("price", 7).StringItem("label").Row("Potion", {50, "p"}).Row("Ether", {90, "e"});
    DatabaseBuilder variable(DatabaseKind::Variable);
    // The four rows A-D with HP 10 and MP 5 are what a reset of type 0 must bring back: 4 rows, HP
    // 10 and MP 5.
    variable.AddType("Hero").IntItem("HP", 10).StringItem("Name").IntItem("MP", 5);
    for (const char* name : {"A", "B", "C", "D"}) variable.Type(0).Row(name);
    auto bag = variable.AddType("Bag");
    // The five items share the name "Slot\d[1]". Reading the name of item 4 gives "Slot5".
    for (int i = 0; i < 5; ++i) bag.IntItem("Slot\\d[1]");
    bag.Rows(2);
    ASSERT_TRUE(WriteGameDatabases("Data/", user.Build(), variable.Build(), system.Build()));
    LoadAllDatabases(false);
    // The name maps are rebuilt from the loaded databases, so this must follow the load.
    RebuildDatabaseNameMaps();
    VariableStore.Reset();
  }
  void TearDown() override {
    DataFolderPath = savedDataFolder_;
    game_.Remove();
    // The global databases and name maps are emptied so that later tests do not see this test's
    // data.
    UserDatabase = Game_Database();
    VariableDatabase = Game_Database();
    DatabaseNameMaps = Game_DatabaseNameMaps();
    VariableDatabaseStartLayout.clear();
    EventLanguageTest::TearDown();
  }


 public:
  // Read by the case tables' lambdas.
  using EventLanguageTest::V;
  int32_t Cell(int32_t type, int32_t row, int32_t item) {
    const int32_t* cell = VariableDatabase.GetIntCell(type, row, item);
    // INT_MIN marks a missing cell, so a refused grow or an aliasing write cannot pass for a
    // stored value.
    return cell != nullptr ? *cell : INT_MIN;
  }
 protected:
  std::vector<std::string> FirstLines() {
    std::vector<std::string> lines;
    // This collects only the first line of each report, in the order the reports were raised.
    for (const Report& report : Reports()) lines.push_back(report.line1);
    return lines;
  }
  void RunOne(std::vector<int32_t> args, std::vector<std::string> texts = {}) {
    Run(ListBuilder().Add(0, std::move(args), std::move(texts)).End());
  }

  TestGameFolder game_;
  std::string savedDataFolder_;
};

TEST_F(DatabaseCommandTest, WritesOperatorsAndResets) {
  struct Case {
    const char* name;
    std::function<void(DatabaseCommandTest&)> before;
    std::vector<int32_t> args;
    std::function<void(DatabaseCommandTest&)> check;
  };
  // Growing past the end creates rows 4 and 5 with HP 10, so += 10 gives 20. The indirect mode
  // reads variable 7, which names variable 8, and stores its 44.
  const Case cases[] = {
      {"+= into a row past the end grows the type first (initial value 10)", nullptr,
       {kDatabase, 0, 5, 0, DbFlags(0, 1), 10},
       [](DatabaseCommandTest& t) {
         EXPECT_EQ(VariableDatabase.GetRowCount(0), 6);
         EXPECT_EQ(t.Cell(0, 5, 0), 20);
       }},
      {"/ 0 leaves the cell", [](DatabaseCommandTest& t) { *VariableDatabase.GetIntCell(0, 1, 0) = 9; (void)t; },
       {kDatabase, 0, 1, 0, DbFlags(0, 4), 0}, [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 1, 0), 9); }},
      {"% 0 gives 0", [](DatabaseCommandTest&) { *VariableDatabase.GetIntCell(0, 1, 0) = 9; },
       {kDatabase, 0, 1, 0, DbFlags(0, 5), 0}, [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 1, 0), 0); }},
      {"INT_MIN / -1 wraps to INT_MIN", [](DatabaseCommandTest&) { *VariableDatabase.GetIntCell(0, 1, 0) = INT_MIN; },
       {kDatabase, 0, 1, 0, DbFlags(0, 4), -1}, [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 1, 0), INT_MIN); }},
      {"INT_MIN % -1 is 0", [](DatabaseCommandTest&) { *VariableDatabase.GetIntCell(0, 1, 0) = INT_MIN; },
       {kDatabase, 0, 1, 0, DbFlags(0, 5), -1}, [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 1, 0), 0); }},
      {"a sum past INT_MAX wraps", [](DatabaseCommandTest&) { *VariableDatabase.GetIntCell(0, 1, 0) = INT_MAX; },
       {kDatabase, 0, 1, 0, DbFlags(0, 1), 1}, [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 1, 0), INT_MIN); }},
      {"max and min", [](DatabaseCommandTest&) { *VariableDatabase.GetIntCell(0, 1, 2) = 3; },
       {kDatabase, 0, 1, 2, DbFlags(0, 6), 8}, [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 1, 2), 8); }},
      {"operator 8 stores nothing", [](DatabaseCommandTest&) { *VariableDatabase.GetIntCell(0, 1, 2) = 3; },
       {kDatabase, 0, 1, 2, DbFlags(0, 8), 8}, [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 1, 2), 3); }},
      {"indirect: the operand names the source",
       [](DatabaseCommandTest& t) { t.V(7) = kV0 + 8, t.V(8) = 44; },
       {kDatabase, 0, 2, 0, DbFlags(0, 0, 0, 1), kV0 + 7}, [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 2, 0), 44); }},
      {"reset -2 of the whole type: load-time rows and initial values",
       [](DatabaseCommandTest&) {
         VariableDatabase.SetRowCount(0, 9);
         *VariableDatabase.GetIntCell(0, 1, 0) = 77;
       },
       {kDatabase, 0, -2, 0, DbFlags(0), 0},
       [](DatabaseCommandTest& t) {
         EXPECT_EQ(VariableDatabase.GetRowCount(0), 4);
         EXPECT_EQ(t.Cell(0, 1, 0), 10);
         EXPECT_EQ(t.Cell(0, 3, 2), 5);
       }},
      {"reset of one row: row 2 only",
       [](DatabaseCommandTest&) {
         *VariableDatabase.GetIntCell(0, 1, 0) = 77;
         *VariableDatabase.GetIntCell(0, 2, 0) = 78;
       },
       {kDatabase, 0, 2, -2, DbFlags(0), 0},
       [](DatabaseCommandTest& t) {
         EXPECT_EQ(t.Cell(0, 1, 0), 77);
         EXPECT_EQ(t.Cell(0, 2, 0), 10);
       }},
      {"selector 1 still writes the variable database", nullptr, {kDatabase, 0, 0, 2, DbFlags(0, 0, 1), 123},
       [](DatabaseCommandTest& t) { EXPECT_EQ(t.Cell(0, 0, 2), 123); }},
      {"an item of 100 would write row 1 item 0: refused", nullptr, {kDatabase, 0, 0, 100, DbFlags(0), 5},
       [](DatabaseCommandTest& t) {
         EXPECT_EQ(t.Cell(0, 1, 0), 10);
         EXPECT_EQ(VariableDatabase.GetRowCount(0), 4);
         ExpectOnlyReadErrorReport();
       }},
      {"a row of 10,000 would write type 1: refused", nullptr, {kDatabase, 0, 10000, 0, DbFlags(0), 5},
       [](DatabaseCommandTest& t) {
         EXPECT_EQ(t.Cell(1, 0, 0), 0);
         EXPECT_EQ(VariableDatabase.GetRowCount(0), 4);
         ExpectOnlyReadErrorReport();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reloads the files so that cells and row counts never carry over from an earlier
    // case.
    LoadGame();
    Reports().clear();
    if (c.before) c.before(*this);
    RunOne(c.args);
    c.check(*this);
    // Refusals that were expected have already been cleared by ExpectOnlyReadErrorReport, so any
    // report left here is a fault of the case.
    EXPECT_TRUE(Reports().empty()) << (Reports().empty() ? "" : Reports()[0].line1);
  }
}

TEST_F(DatabaseCommandTest, AliasingNumbersReadNothingAndRaiseTheReadError) {
  // User type 100 is the identifier of variable type 0: the read must not see that cell.
  *VariableDatabase.GetIntCell(0, 0, 0) = 4242;
  V(1) = 5;
  // Type 100 of the user database would alias variable type 0, so the read is refused. The refusal
  // stores 0 rather than the 4242 in that cell or the preset 5.
  RunOne({kDatabase, 100, 0, 0, DbFlags(1, 0, 2), kV0 + 1});
  EXPECT_EQ(V(1), 0);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].line1.find("DBの存在しない部分を読みに行こうとしました"), std::string::npos);
  EXPECT_EQ(DatabaseReadError, 0);  // reported and cleared after the command
}

TEST_F(DatabaseCommandTest, StringCellsAndTheWriteReports) {
  // The text form (mode 2) takes text 0. The second command's operator 1 appends it, so "Hero" +
  // "ine" gives "Heroine".
  RunOne({kDatabase, 0, 1, 1, DbFlags(0, 0, 0, 2), 0}, {"Hero", "", "", ""});
  RunOne({kDatabase, 0, 1, 1, DbFlags(0, 1, 0, 2), 0}, {"ine", "", "", ""});
  EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, 1, 1), "Heroine");
  S(4) = "abc";
  // The operand kS0 + 4 copies string variable 4 into the string cell.
  RunOne({kDatabase, 0, 2, 1, DbFlags(0), kS0 + 4});
  EXPECT_EQ(GetDatabaseString(VariableDatabase, 0, 2, 1), "abc");
  EXPECT_TRUE(Reports().empty());

  RunOne({kDatabase, 0, 1, 0, DbFlags(0), kS0 + 4});           // a text into an integer cell
  RunOne({kDatabase, 0, 1, 1, DbFlags(0), kV0 + 1});           // a number into a string cell
  RunOne({kDatabase, 0, 1, 0, DbFlags(0, 0, 0, 2), 0}, {"x"});  // the text form into an integer cell
  // The row is -2 - 1 = -3. One command with three negative numbers raises three reports: type,
  // row, then item.
  RunOne({kDatabase, -1, -2 - 1, -5, DbFlags(0), 3});           // every number negative
  EXPECT_EQ(FirstLines(), (std::vector<std::string>{
                              "DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました",
                              "DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました",
                              "DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました",
                              "DB操作：タイプ番号がマイナスです！",
                              "DB操作：データ番号がマイナスです！ => データ -3",
                              "DB操作：内容番号がマイナスです！",
                          }));
  EXPECT_EQ(Reports()[1].line3, std::to_string(kVariableCell + 101));
  EXPECT_EQ(Reports()[3].line2, "-1");
  // None of the refused writes changed HP of row 1 from its initial 10.
  EXPECT_EQ(Cell(0, 1, 0), 10);
}

TEST_F(DatabaseCommandTest, ReadsNamesCountsAndCells) {
  struct Case {
    const char* name;
    std::vector<int32_t> args;
    std::vector<std::string> texts;
    int32_t wantInt;          // normal variable 1 afterwards (preset to -99)
    const char* wantText;     // string variable 1 afterwards (preset to "-"), or null
    const char* wantReport;   // first line of the only report, or null
  };
  const int32_t toV1 = kV0 + 1, toS1 = kS0 + 1;
  // The += read adds Potion's 50 to the preset -99, which gives -49. Looking up "Hero", "D" and
  // "MP" by name reaches row 3, item 2, which holds its initial 5.
  const Case cases[] = {
      {"a cell of the user database", {kDatabase, 0, 1, 0, DbFlags(1, 0, 2), toV1}, {}, 90, nullptr, nullptr},
      {"a row past the end of the user database reads the initial value",
       {kDatabase, 0, 5, 0, DbFlags(1, 0, 2), toV1}, {}, 7, nullptr, "【ユーザDB】エラー：タイプ 0 に存在しないデータ番号 5 を読みに行っています"},
      {"a cell, += ", {kDatabase, 0, 0, 0, DbFlags(1, 1, 2), toV1}, {}, -49, nullptr, nullptr},
      {"a string cell", {kDatabase, 0, 0, 1, DbFlags(1, 0, 2), toS1}, {}, -99, "p", nullptr},
      {"an integer cell into a string variable", {kDatabase, 0, 0, 0, DbFlags(1, 0, 2), toS1}, {}, -99, "-",
       "DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"},
      {"row count of system type 2 without its ten spare rows", {kDatabase, 2, -1, 0, DbFlags(1, 0, 1), toV1}, {}, 30,
       nullptr, nullptr},
      {"row count of a system type 1-3 without rows: reported, never -11", {kDatabase, 3, -1, 0, DbFlags(1, 0, 1), toV1},
       {}, -99, nullptr, "DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "},
      {"row count of a missing variable type", {kDatabase, 9, -1, 0, DbFlags(1), toV1}, {}, -99, nullptr,
       "DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "},
      {"item count", {kDatabase, 0, 0, -1, DbFlags(1), toV1}, {}, 3, nullptr, nullptr},
      {"item count of a missing type", {kDatabase, 7, 0, -1, DbFlags(1), toV1}, {}, -99, nullptr,
       "DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "},
      {"type name", {kDatabase, 0, -3, -3, DbFlags(1), toS1}, {}, -99, "Hero", nullptr},
      {"type name into an integer variable: nothing stored", {kDatabase, 0, -3, -3, DbFlags(1), toV1}, {}, -99, nullptr,
       "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を2000001に)"},
      {"row name", {kDatabase, 0, 2, -3, DbFlags(1), toS1}, {}, -99, "C", nullptr},
      {"item name with \\d[1] for item 4", {kDatabase, 1, -3, 4, DbFlags(1), toS1}, {}, -99, "Slot5", nullptr},
      {"type number by name", {kDatabase, 0, -3, -3, DbFlags(1, 0, 0, 0, kTypeByName), toV1}, {"", "Bag", "", ""}, 1,
       nullptr, nullptr},
      {"a cell by type, row and item names", {kDatabase, 0, 0, 0, DbFlags(1, 0, 0, 0, kTypeByName | kRowByName | kItemByName), toV1},
       {"", "Hero", "D", "MP"}, 5, nullptr, nullptr},
      {"a missing type name", {kDatabase, 0, 0, 0, DbFlags(1, 0, 0, 0, kTypeByName), toV1}, {"", "Nobody", "", ""}, -99,
       nullptr, "【DB操作】 以下のタイプ名は存在しません"},
      {"negative numbers of a read", {kDatabase, 0, -7, 0, DbFlags(1), toV1}, {}, -99, nullptr,
       "DB操作：データ番号がマイナスです！ => データ -7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports().clear();
    // The presets show whether anything was stored: a refused read leaves -99 and "-".
    V(1) = -99;
    S(1) = "-";
    RunOne(c.args, c.texts);
    EXPECT_EQ(V(1), c.wantInt);
    if (c.wantText != nullptr) {
      EXPECT_EQ(S(1), c.wantText);
    }
    if (c.wantReport == nullptr) {
      EXPECT_TRUE(Reports().empty()) << (Reports().empty() ? "" : Reports()[0].line1);
    } else {
      ASSERT_FALSE(Reports().empty());
      EXPECT_EQ(Reports()[0].line1, c.wantReport);
    }
  }
  // A missing type name is shown on the second line.
  Reports().clear();
  // This reruns the missing-name case on its own, because the table checks only the first line.
  RunOne({kDatabase, 0, 0, 0, DbFlags(1, 0, 0, 0, kTypeByName), toV1}, {"", "Nobody", "", ""});
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].line2, "Nobody");
}

size_t CountLines(const std::string& text) {
  size_t lines = 0;
  // Only '\n' is counted, so a last line without a newline adds nothing.
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

TEST_F(DatabaseCommandTest, CsvExportAndImportCountsAndRefusedPaths) {
  VariableDatabase.SetRowCount(0, 12);
  // Exporting 20 rows from row 5 of 12 stops at the last row, so the file holds the header and
  // rows 5-11. Starting at row 12 gives the header alone.
  RunOne({kCsv, 0, 5, 0, DbFlags(1), 20}, {"out/hero.csv"});
  EXPECT_EQ(CountLines(game_.Read("out/hero.csv")), 1u + 7u);  // header and rows 5-11
  RunOne({kCsv, 0, 12, 0, DbFlags(1), 20}, {"out/empty.csv"});
  EXPECT_EQ(CountLines(game_.Read("out/empty.csv")), 1u);

  {
    std::ofstream out("four.csv", std::ios::binary);
    out << "HP,Name,MP\r\n1,a,2\r\n3,b,4\r\n5,c,6\r\n7,d,8\r\n";
  }
  VariableDatabase.SetRowCount(0, 10);
  // Importing the four CSV rows at row 8 of 10 grows the type to 12 rows. The header line is
  // skipped, so row 8 takes 1 and row 11's MP takes 8.
  RunOne({kCsv, 0, 8, 0, DbFlags(0), 10}, {"four.csv"});
  EXPECT_EQ(VariableDatabase.GetRowCount(0), 12);
  EXPECT_EQ(Cell(0, 8, 0), 1);
  EXPECT_EQ(Cell(0, 11, 2), 8);
  EXPECT_TRUE(Reports().empty());

  RunOne({kCsv, 0, 0, 0, DbFlags(0), 10}, {"../four.csv"});
  RunOne({kCsv, 0, 0, 0, DbFlags(1), 10}, {"/tmp/out.csv"});
  // Selector 3 names no database, so nothing is written to x.csv.
  RunOne({kCsv, 0, 0, 0, DbFlags(1, 0, 3), 10}, {"x.csv"});
  EXPECT_EQ(FirstLines(), (std::vector<std::string>{
                              "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)",
                              "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)",
                              "DB操作：CSV読み書き　データベース指定がおかしいです",
                          }));
  EXPECT_EQ(Reports()[0].line2, "../four.csv");
  // The check fails only if a file at /tmp/out.csv holds an export header.
  EXPECT_FALSE(fs::exists("/tmp/out.csv") && game_.Read("/tmp/out.csv").find("HP") != std::string::npos);
  EXPECT_FALSE(fs::exists("x.csv"));
}

TEST_F(DatabaseCommandTest, RowInsertRemoveAndCopy) {
  VariableDatabase.SetRowCount(0, 10);
  // The MP of each row is set to 100 + row, so moved rows can be told apart after inserts and
  // removals.
  for (int32_t r = 0; r < 10; ++r) *VariableDatabase.GetIntCell(0, r, 2) = 100 + r;
  VariableDatabase.types[0].dataNames[9] = "Last";
  RebuildDatabaseNameMaps();

  // The inserted rows 2-4 hold the initial MP 5, and old rows 2-9 move to 5-12. So 102 is now at
  // row 5, and the name "Last" follows its row to 12.
  RunOne({kRows, 0, 2, 0, DbFlags(0), 3});  // insert 3 at 2
  EXPECT_EQ(VariableDatabase.GetRowCount(0), 13);
  EXPECT_EQ(Cell(0, 2, 2), 5);  // initial value
  EXPECT_EQ(Cell(0, 5, 2), 102);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "Last"), 12);

  // Only rows 10-12 lie past row 10, so removing 5 takes 3 rows and drops their names too. Row 9
  // now holds old row 6, which is 106.
  RunOne({kRows, 0, 10, 0, DbFlags(1), 5});  // remove 5 at 10 of 13: rows 10-12
  EXPECT_EQ(VariableDatabase.GetRowCount(0), 10);
  EXPECT_EQ(VariableDatabase.types[0].dataNames.size(), 10u);
  EXPECT_EQ(Cell(0, 9, 2), 106);

  // The row field is the destination and the last integer is the source. Copying to row 15 grows
  // the type to 16 rows.
  RunOne({kRows, 0, 15, 0, DbFlags(2), 3});  // copy row 3 to row 15
  EXPECT_EQ(VariableDatabase.GetRowCount(0), 16);
  EXPECT_EQ(VariableDatabase.tables[0].rows[15], VariableDatabase.tables[0].rows[3]);
  EXPECT_TRUE(Reports().empty());

  // Source 16 is one past the last row, 15.
  RunOne({kRows, 0, 1, 0, DbFlags(2), 16});  // from a row past the end: refused
  RunOne({kRows, 0, 10000, 0, DbFlags(2), 1});  // to a row past 9,999: refused
  RunOne({kRows, 0, 1, 0, DbFlags(0, 0, 1), 1});  // another database: refused
  EXPECT_EQ(FirstLines(), (std::vector<std::string>{
                              "DB操作：データのコピー　タイプ0 データ1 へ データ16 をコピーできません",
                              "DB操作：データのコピー　タイプ0 データ10000 へ データ1 をコピーできません",
                              "DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません",
                          }));
  EXPECT_EQ(VariableDatabase.GetRowCount(0), 16);

  // Inserts stop at 10,000 rows.
  VariableDatabase.SetRowCount(0, 9998);
  // 9998 + 5 would pass the limit, so only 2 rows are inserted.
  RunOne({kRows, 0, 0, 0, DbFlags(0), 5});
  EXPECT_EQ(VariableDatabase.GetRowCount(0), 10000);
}

}  // namespace
}  // namespace interpreter_test
