/*
 * Exercises row editing on the global VariableDatabase and the name index built over all three
 * databases. The first fixture rebuilds type 0 with items {1000, 2000, 1001} and ten rows before
 * each test and resets the database after, so edits do not leak between tests. Row-count changes
 * keep a table's rows and its definition's dataNames the same length, give new rows the initial
 * values and refuse totals above 10000. The second fixture fills the three databases with
 * duplicate names and calls RebuildDatabaseNameMaps, which the lookups and ShiftDatabaseNameIndex
 * depend on.
 */
#include <gtest/gtest.h>

#include "runtime/data/database_model.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/data/database_rows.h"
#include "database_test_support.h"

using database_test::AddType;
using database_test::ReportRecorder;

namespace {

class DatabaseRows : public ::testing::Test {
 protected:
  void SetUp() override {
    VariableDatabase = Game_Database();
    // Type 0: codes {1000, 2000, 1001}, initial values {5, 0, 7}, 10 rows.
    AddType(VariableDatabase, {1000, 2000, 1001}, 10, {5, 0, 7});
  }
  void TearDown() override { VariableDatabase = Game_Database(); }
  Game_DatabaseTable& table() { return VariableDatabase.tables[0]; }
  Game_DatabaseType& definition() { return VariableDatabase.types[0]; }
  ReportRecorder recorder;
};

// The row has one slot per item of each kind: integers 5 and 7 from the initial values of items 0
// and 2, and one empty string.
TEST_F(DatabaseRows, NewRowsTakeTheInitialValues) {
  const Game_DatabaseRow row = MakeDatabaseRow(table(), &definition());
  EXPECT_EQ(row.intValues, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(row.stringValues, std::vector<std::string>{""});
}

// Rows whose slot counts disagree with the item codes are padded or trimmed by any SetRowCount
// call; a padded slot gets 0, not the initial value, while a new row such as row 11 gets {5, 7}.
TEST_F(DatabaseRows, SetRowCountGrowsCutsAndBringsRowsInStep) {
  table().rows[0].intValues = {1};                  // out of step: too few slots
  table().rows[1].stringValues = {"a", "b", "c"};  // too many
  ASSERT_TRUE(VariableDatabase.SetRowCount(0, 12));
  EXPECT_EQ(table().rows.size(), 12u);
  EXPECT_EQ(definition().dataNames.size(), 12u);
  EXPECT_EQ(definition().dataNames[11], "");
  EXPECT_EQ(table().rows[0].intValues, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(table().rows[1].stringValues, std::vector<std::string>{"a"});
  EXPECT_EQ(table().rows[11].intValues, (std::vector<int32_t>{5, 7}));
  // The same count only brings rows in step; a smaller one drops the last rows and their names.
  ASSERT_TRUE(VariableDatabase.SetRowCount(0, 4));
  EXPECT_EQ(table().rows.size(), 4u);
  EXPECT_EQ(definition().dataNames, (std::vector<std::string>{"name0", "name1", "name2", "name3"}));
  EXPECT_TRUE(recorder.reports().empty());
}

// A missing type is reported once and refused; a negative count or one above two billion is
// refused and leaves the ten rows, while exactly kDatabaseMaxRows is accepted.
TEST_F(DatabaseRows, SetRowCountRefusesMissingTypesAndHugeCounts) {
  EXPECT_FALSE(VariableDatabase.SetRowCount(3, 5));
  ASSERT_EQ(recorder.reports().size(), 1u);
  EXPECT_EQ(recorder.reports()[0].line1, "このDBにタイプ3は存在しません、対象DBを間違えていないかご確認下さい");
  // A row number taken from a game variable must not exhaust memory.
  EXPECT_FALSE(VariableDatabase.SetRowCount(0, 2000000001));
  EXPECT_FALSE(VariableDatabase.SetRowCount(0, -1));
  EXPECT_EQ(table().rows.size(), 10u);
  EXPECT_TRUE(VariableDatabase.SetRowCount(0, kDatabaseMaxRows));
}

// A position past the end first grows the type to that position, then inserts: 10 rows, position
// 20 and count 3 give 23 rows, and both the filler row 15 and the inserted row 22 hold the initial
// values.
TEST_F(DatabaseRows, InsertGrowsToThePositionFirst) {
  ASSERT_TRUE(InsertDatabaseRows(0, 20, 3));
  EXPECT_EQ(table().rows.size(), 23u);
  EXPECT_EQ(definition().dataNames.size(), 23u);
  EXPECT_EQ(table().rows[15].intValues, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(table().rows[22].intValues, (std::vector<int32_t>{5, 7}));
}

// Inserting 3 at position 2 moves the old row 2 (values 20, 21, name "name2") to index 5 and
// leaves new rows with empty names in its place.
TEST_F(DatabaseRows, InsertShiftsLaterRowsAndTheirNames) {
  ASSERT_TRUE(InsertDatabaseRows(0, 2, 3));
  EXPECT_EQ(table().rows.size(), 13u);
  EXPECT_EQ(table().rows[2].intValues, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(table().rows[5].intValues, (std::vector<int32_t>{20, 21}));
  EXPECT_EQ(definition().dataNames[2], "");
  EXPECT_EQ(definition().dataNames[5], "name2");
}

// The cases put the limit on the final total at 10000 rows: 10 + 9991 is refused, growing to 9999
// and adding 2 is refused, and 9998 + 2 is accepted. No refused call changes the row count.
TEST_F(DatabaseRows, InsertIsBounded) {
  struct Case {
    int32_t type, position, count;
  };
  const Case refused[] = {
      {-1, 0, 1}, {0, -1, 1}, {0, 0, -1}, {0, 0, 9991}, {1, 0, 1},
      // A position far beyond the end would grow the type past the limit before inserting.
      {0, 2000000000, 1}, {0, 9999, 2},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.position << " " << c.count);
    EXPECT_FALSE(InsertDatabaseRows(c.type, c.position, c.count));
    EXPECT_EQ(table().rows.size(), 10u);
  }
  ASSERT_TRUE(VariableDatabase.SetRowCount(0, 10000));
  EXPECT_FALSE(InsertDatabaseRows(0, 0, 1));
  EXPECT_EQ(table().rows.size(), 10000u);
  ASSERT_TRUE(VariableDatabase.SetRowCount(0, 9998));
  EXPECT_TRUE(InsertDatabaseRows(0, 0, 2));
}

// A row past the end is skipped silently, a negative row is reported, and a missing type with a
// negative row gives two reports with the type report first.
TEST_F(DatabaseRows, ResetRestoresInitialValuesAndReportsBadArguments) {
  table().rows[3].stringValues[0] = "changed";
  ResetDatabaseRow(0, 3);
  EXPECT_EQ(table().rows[3].intValues, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(table().rows[3].stringValues[0], "");
  EXPECT_TRUE(recorder.reports().empty());

  ResetDatabaseRow(0, 50);  // beyond the end: nothing, silently
  EXPECT_TRUE(recorder.reports().empty());
  ResetDatabaseRow(0, -1);
  ASSERT_EQ(recorder.reports().size(), 1u);
  EXPECT_EQ(recorder.reports()[0].line1, "DB初期化:初期化しようとしたデータ番号 -1 はマイナスです");
  recorder.reports().clear();
  ResetDatabaseRow(4, -2);
  ASSERT_EQ(recorder.reports().size(), 2u);
  EXPECT_EQ(recorder.reports()[0].line1, "DB初期化:初期化しようとしたタイプ番号4がありません");
}

// Kind 1 makes an integer item and kind 2 a string item, each numbered on from its own base in
// order, so {1, 2, 1, 1, 2} gives {1000, 2000, 1001, 1002, 2001}. Existing values keep their slots
// and the new integer slot of item 3 takes its initial value 40.
TEST_F(DatabaseRows, SetItemKindsRenumbersAndExtendsRows) {
  const uint8_t kinds[] = {1, 2, 1, 1, 2};
  const int32_t initial[] = {0, 0, 0, 40, 0};
  VariableDatabase.SetItemKinds(0, kinds, 5, initial);
  EXPECT_EQ(table().itemCodes, (std::vector<int32_t>{1000, 2000, 1001, 1002, 2001}));
  EXPECT_EQ(table().rows[2].intValues, (std::vector<int32_t>{20, 21, 40}));
  EXPECT_EQ(table().rows[2].stringValues, (std::vector<std::string>{"r2s0", ""}));
  EXPECT_EQ(definition().itemNames.size(), 5u);
  EXPECT_EQ(definition().itemInitialValues.size(), 5u);
}

class DatabaseNameMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserDatabase = Game_Database();
    VariableDatabase = Game_Database();
    SystemDatabase = Game_Database();
    // Both user types share a name and variable rows 4 and 9 share "name4", so the lookups show
    // which number wins.
    AddType(UserDatabase, {1000}, 3, {}, "主人公");
    AddType(UserDatabase, {1000, 2000}, 2, {}, "主人公");  // the same type name again
    AddType(VariableDatabase, {1000}, 10, {}, "可変");
    VariableDatabase.types[0].dataNames[9] = "name4";  // the same row name again
    AddType(SystemDatabase, {2000}, 2, {}, "システム");
    SystemDatabase.tables[0].nameMode = 20001;  // rows named after user type 1
    RebuildDatabaseNameMaps();
  }
  void TearDown() override {
    UserDatabase = Game_Database();
    VariableDatabase = Game_Database();
    SystemDatabase = Game_Database();
  }
};

// Duplicate names resolve to the lowest number, type 0 and row 4; a name from another database, an
// absent row name or a missing type number gives nullopt.
TEST_F(DatabaseNameMapsTest, LookupsFindTheLowestNumberOfEachName) {
  EXPECT_EQ(DatabaseNameMaps.FindType(DatabaseSelector::User, "主人公"), 0);
  EXPECT_EQ(DatabaseNameMaps.FindType(DatabaseSelector::Variable, "可変"), 0);
  EXPECT_EQ(DatabaseNameMaps.FindType(DatabaseSelector::System, "主人公"), std::nullopt);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "name4"), 4);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "name9"), std::nullopt);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 5, "name4"), std::nullopt);
  EXPECT_EQ(DatabaseNameMaps.FindItem(DatabaseSelector::User, 1, "item1"), 1);
  // Row names follow references into the other databases, which the rebuild links.
  EXPECT_EQ(SystemDatabase.userDatabase, &UserDatabase);
  // System type 0 has nameMode 20001, so its rows carry the names of user type 1 and "name1" is
  // found at row 1.
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::System, 0, "name1"), 1);
  // A selector value that names no database finds nothing.
  EXPECT_FALSE(IsDatabaseSelectorValue(3));
  EXPECT_EQ(DatabaseNameMaps.FindType(static_cast<DatabaseSelector>(3), "主人公"), std::nullopt);
}

// Shifting changes only the index: rows from 2 on move by 3, so "name5" is found at 8 while
// "name1" stays at 1. After a rebuild, removing 2 rows at 2 gives -1 to the removed names and
// moves "name4" from 4 to 2.
TEST_F(DatabaseNameMapsTest, ShiftFollowsInsertionAndRemoval) {
  ShiftDatabaseNameIndex(DatabaseSelector::Variable, 0, 2, 3);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "name1"), 1);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "name5"), 8);
  RebuildDatabaseNameMaps();
  ShiftDatabaseNameIndex(DatabaseSelector::Variable, 0, 2, -2);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "name2"), -1);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "name3"), -1);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "name4"), 2);
  EXPECT_EQ(DatabaseNameMaps.FindRow(DatabaseSelector::Variable, 0, "name1"), 1);
  ShiftDatabaseNameIndex(DatabaseSelector::Variable, 7, 0, 1);  // no such type: nothing
}

}  // namespace
