/*
 * Checks the in-memory database model: the default shape of new records, the two numberings of
 * selectors and kinds, deep copying, and how cells are found and named. Item codes decide where a
 * value lives; as the cases show, codes {1000, 2000, 1001} put items 0 and 2 in integer slots 0
 * and 1 and item 1 in string slot 0. Out-of-range reads send one report through ReportRecorder and
 * set the global DatabaseReadError, while reads of the wrong kind stay silent. Row names follow
 * each table's nameMode, which can point into another database through the userDatabase and
 * systemDatabase links.
 */
#include <gtest/gtest.h>

#include "runtime/data/database_model.h"
#include "runtime/data/database_rows.h"
#include "database_test_support.h"

using database_test::AddType;
using database_test::ReportRecorder;

namespace {

class DatabaseCells : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is global and stays set after a failing read, so each test clears it before
    // checking it.
    DatabaseReadError = 0;
    db.kind = DatabaseKind::User;
    // Type 0 has three rows and initial values 100, 0 and 7; type 1 has one string item and no
    // rows, which is what makes its reads fail.
    AddType(db, {1000, 2000, 1001}, 3, {100, 0, 7});  // type 0
    AddType(db, {2000}, 0);                           // type 1: no rows
  }
  Game_Database db;
  ReportRecorder recorder;
};

// A default table has one string item and one row shaped to it: no integer slots and one empty
// string.
TEST(DatabaseRecords, NewRecordsHaveTheirDocumentedShape) {
  Game_DatabaseTable table;
  EXPECT_EQ(table.itemCodes, std::vector<int32_t>{2000});
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_TRUE(table.rows[0].intValues.empty());
  EXPECT_EQ(table.rows[0].stringValues, std::vector<std::string>{""});
  EXPECT_EQ(table.formatMarker, -2);
  EXPECT_EQ(table.nameMode, 0);

  Game_DatabaseType type;
  EXPECT_EQ(type.dataNames, std::vector<std::string>{""});
  EXPECT_EQ(type.itemOptionLists.size(), 1u);
  EXPECT_EQ(type.itemOptionValues.size(), 1u);
  EXPECT_EQ(type.itemInitialValues, std::vector<int32_t>{0});
  for (uint8_t kind : type.itemOptionKinds) EXPECT_EQ(kind, 0);

  // Setting the global to another value first shows that constructing a Game_Database sets
  // DatabaseFormatVersion itself, to 0xC1.
  DatabaseFormatVersion = 0xC0;
  Game_Database database;
  EXPECT_EQ(DatabaseFormatVersion, 0xC1);
  EXPECT_EQ(database.kind, DatabaseKind::Variable);
  EXPECT_TRUE(database.tables.empty());
}

// Both enums name the three databases with different numbers, so a selector is turned into a kind
// through DatabaseKindOfSelector rather than a cast.
TEST(DatabaseRecords, SelectorsAndKindsAreDifferentNumberings) {
  EXPECT_EQ(DatabaseKindOfSelector(DatabaseSelector::Variable), DatabaseKind::Variable);
  EXPECT_EQ(DatabaseKindOfSelector(DatabaseSelector::System), DatabaseKind::System);
  EXPECT_EQ(DatabaseKindOfSelector(DatabaseSelector::User), DatabaseKind::User);
  EXPECT_EQ(&DatabaseBySelector(DatabaseSelector::Variable), &VariableDatabase);
  EXPECT_EQ(&DatabaseBySelector(DatabaseSelector::System), &SystemDatabase);
  EXPECT_EQ(&DatabaseBySelector(DatabaseSelector::User), &UserDatabase);
  // Same numbers, different databases.
  EXPECT_EQ(static_cast<int>(DatabaseSelector::Variable), static_cast<int>(DatabaseKind::User));
}

// Changing the copy leaves the source at 0, and assigning back makes them equal again, so both
// copy construction and assignment copy the rows.
TEST(DatabaseRecords, CopiesAreDeep) {
  Game_Database a;
  AddType(a, {1000}, 2);
  Game_Database b = a;
  b.tables[0].rows[0].intValues[0] = 99;
  EXPECT_EQ(a.tables[0].rows[0].intValues[0], 0);
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
}

// GetRowCount gives -1 both for a type number out of range (2, -1) and for a type that exists with
// no rows (1).
TEST_F(DatabaseCells, RowCountIsMinusOneForMissingOrEmptyTypes) {
  EXPECT_EQ(db.GetRowCount(0), 3);
  EXPECT_EQ(db.GetRowCount(1), -1);
  EXPECT_EQ(db.GetRowCount(2), -1);
  EXPECT_EQ(db.GetRowCount(-1), -1);
  EXPECT_EQ(db.GetItemCount(0), 3);
}

TEST_F(DatabaseCells, SlotsFollowTheItemCodes) {
  // Codes {1000, 2000, 1001}: item 2 is integer slot 1, item 1 string slot 0.
  EXPECT_EQ(GetDatabaseInt(db, 0, 2, 0), 20);
  EXPECT_EQ(GetDatabaseInt(db, 0, 2, 2), 21);
  EXPECT_EQ(GetDatabaseString(db, 0, 2, 1), "r2s0");
  // Item 1 is a string item, so asking for its integer cell gives nullptr.
  EXPECT_EQ(db.GetIntCell(0, 1, 1), nullptr);
  ASSERT_NE(db.GetIntCell(0, 1, 2), nullptr);
  EXPECT_EQ(*db.GetIntCell(0, 1, 2), 11);
  EXPECT_TRUE(recorder.reports().empty());
  EXPECT_EQ(DatabaseReadError, 0);
}

// An integer read of a string item gives 0 and a string read of an integer item gives "<<ERROR>>",
// with no report and no flag.
TEST_F(DatabaseCells, WrongKindReadsAreSilent) {
  EXPECT_EQ(GetDatabaseInt(db, 0, 0, 1), 0);
  EXPECT_EQ(GetDatabaseString(db, 0, 0, 0), "<<ERROR>>");
  EXPECT_TRUE(recorder.reports().empty());
  EXPECT_EQ(DatabaseReadError, 0);
}

// Each case reads one bad place as integer and as string; each read must report once and set the
// flag, and the string read must leave its out-parameter untouched.
TEST_F(DatabaseCells, RangeErrorsReportAndSetTheFlag) {
  struct Case {
    int32_t type, row, item;
    int32_t intResult;
    std::string line1;
  };
  // A missing row in an existing type reads as the item's initial value: row 5 of type 0 gives 100
  // for item 0 and 7 for item 2. Type 1 has no rows at all and reads 0.
  const Case cases[] = {
      {5, 0, 0, 0, "【ユーザDB】エラー：存在しないタイプ番号 5 を読みに行っています"},
      {-1, 0, 0, 0, "【ユーザDB】エラー：存在しないタイプ番号 -1 を読みに行っています"},
      {0, 5, 0, 100, "【ユーザDB】エラー：タイプ 0 に存在しないデータ番号 5 を読みに行っています"},
      {0, 5, 2, 7, "【ユーザDB】エラー：タイプ 0 に存在しないデータ番号 5 を読みに行っています"},
      {1, 0, 0, 0, "【ユーザDB】エラー：タイプ 1 に存在しないデータ番号 0 を読みに行っています"},
      {0, 1, 3, 0, "エラー：存在しない内容番号を読みに行っています"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    // Reports are cleared before each read, so after the loop reports()[0] is the item report of
    // the last case, which the check below the loop relies on.
    recorder.reports().clear();
    DatabaseReadError = 0;
    EXPECT_EQ(GetDatabaseInt(db, c.type, c.row, c.item), c.intResult);
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.reports()[0].line1, c.line1);
    EXPECT_EQ(DatabaseReadError, 1);

    recorder.reports().clear();
    DatabaseReadError = 0;
    std::string target = "unchanged";
    EXPECT_EQ(GetDatabaseString(db, c.type, c.row, c.item, &target), "<<ERROR>>");
    EXPECT_EQ(target, "unchanged");
    EXPECT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(DatabaseReadError, 1);
  }
  // The item report names the place and the item count on its second line.
  EXPECT_EQ(recorder.reports()[0].line2, "【ユーザDB】タイプ 0 データ番号1 項目3(Max3種)");
}

TEST_F(DatabaseCells, DatabaseNamesFollowTheKind) {
  Game_Database other;
  other.kind = DatabaseKind::System;
  EXPECT_EQ(other.DisplayName(), "システムDB");
  other.kind = DatabaseKind::Variable;
  EXPECT_EQ(other.DisplayName(), "可変DB");
  // A kind outside the three named ones gets the fallback name.
  other.kind = static_cast<DatabaseKind>(7);
  EXPECT_EQ(other.DisplayName(), "Error DB");
}

// A write returns false and stores nothing when the item holds integers or the row does not exist;
// the integer of row 1 item 0 stays 10.
TEST_F(DatabaseCells, StringWritesStoreOnlyIntoStringItems) {
  std::string copy;
  EXPECT_TRUE(SetDatabaseString(db, 0, 1, 1, "新しい名前"));
  EXPECT_EQ(GetDatabaseString(db, 0, 1, 1, &copy), "新しい名前");
  EXPECT_EQ(copy, "新しい名前");
  EXPECT_FALSE(SetDatabaseString(db, 0, 1, 0, "x"));
  EXPECT_FALSE(SetDatabaseString(db, 0, 9, 1, "x"));  // missing row: nothing stored, no fault
  EXPECT_EQ(GetDatabaseInt(db, 0, 1, 0), 10);
}

// Code 2005 asks for string slot 5 and code 1050 for integer slot 50, neither of which the rows
// have; the reads give "<<ERROR>>" and 0 and the write fails.
TEST_F(DatabaseCells, CodesBeyondTheRowsSlotsReadAsMissing) {
  // Damaged data: a string code whose slot the rows do not have.
  db.tables[0].itemCodes[1] = 2005;
  EXPECT_EQ(GetDatabaseString(db, 0, 0, 1), "<<ERROR>>");
  EXPECT_FALSE(SetDatabaseString(db, 0, 0, 1, "x"));
  db.tables[0].itemCodes[0] = 1050;
  EXPECT_EQ(GetDatabaseInt(db, 0, 0, 0), 0);
  EXPECT_EQ(db.GetIntCell(0, 0, 0), nullptr);
}

// A pointer from GetIntCell keeps addressing its row: inserting 3 rows at 2 moves row 5 to 8, the
// pointer is unchanged after growing to 5000 rows and after adding 50 tables, and a write through
// it is seen by GetDatabaseInt.
TEST_F(DatabaseCells, CellReferencesFollowTheirRowWhenTablesChange) {
  // InsertDatabaseRows works on the global VariableDatabase, so the test builds it here and resets
  // it at the end to keep other tests independent.
  VariableDatabase = Game_Database();
  AddType(VariableDatabase, {1000}, 10);
  int32_t* cell = VariableDatabase.GetIntCell(0, 5, 0);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(*cell, 50);
  // Rows inserted before it, then the type grown a lot: the reference still addresses the same row.
  ASSERT_TRUE(InsertDatabaseRows(0, 2, 3));
  EXPECT_EQ(VariableDatabase.GetIntCell(0, 8, 0), cell);
  ASSERT_TRUE(VariableDatabase.SetRowCount(0, 5000));
  EXPECT_EQ(VariableDatabase.GetIntCell(0, 8, 0), cell);
  // More types: the tables move, the rows do not.
  for (int i = 0; i < 50; ++i) VariableDatabase.tables.emplace_back();
  *cell = 1234;
  EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 8, 0), 1234);
  VariableDatabase = Game_Database();
}

// Each database gets eight types of three rows, and every data name is prefixed with "U" or "S"
// and the type number, so a result shows where it came from: user type 5 row 2 is "U5name2".
class DatabaseRowNames : public ::testing::Test {
 protected:
  void SetUp() override {
    user.kind = DatabaseKind::User;
    sys.kind = DatabaseKind::System;
    for (Game_Database* d : {&user, &sys}) {
      for (int t = 0; t < 8; ++t) AddType(*d, {2000, 1000}, 3);
      for (int t = 0; t < 8; ++t) {
        for (auto& name : d->types[t].dataNames) name = (d == &user ? "U" : "S") + std::to_string(t) + name;
      }
      // Both databases point at the pair, which is how nameMode references reach the other
      // database.
      d->userDatabase = &user;
      d->systemDatabase = &sys;
    }
  }
  Game_Database user, sys;
};

// Mode 0 takes the data name, mode 1 the row's first string value and an unknown mode such as 77
// an empty name; a missing row or type gives "×NoData". The third argument is a depth, and 51 is
// already past the limit.
TEST_F(DatabaseRowNames, ModesChooseTheNameSource) {
  EXPECT_EQ(user.GetRowName(0, 1, 0), "U0name1");
  user.tables[0].nameMode = 1;
  EXPECT_EQ(user.GetRowName(0, 1, 0), "r1s0");
  user.tables[0].nameMode = 77;
  EXPECT_EQ(user.GetRowName(0, 1, 0), "");
  EXPECT_EQ(user.GetRowName(0, 3, 0), "×NoData");
  EXPECT_EQ(user.GetRowName(-1, 0, 0), "×NoData");
  EXPECT_EQ(user.GetRowName(0, 0, 51), "×LoopError");
}

// Mode 2 walks upward to the nearest type whose mode is not 2: types 3 and 4 both end at type 2.
// When every type from 0 up is mode 2 nothing is above, so the result is "×NoData".
TEST_F(DatabaseRowNames, ModeTwoTakesTheNearestTypeAbove) {
  user.tables[3].nameMode = 2;
  user.tables[4].nameMode = 2;
  EXPECT_EQ(user.GetRowName(3, 1, 0), "U2name1");
  EXPECT_EQ(user.GetRowName(4, 2, 0), "U2name2");
  for (int t = 0; t <= 4; ++t) user.tables[t].nameMode = 2;
  EXPECT_EQ(user.GetRowName(4, 2, 0), "×NoData");
}

// From the cases, 20000 + n names rows after user type n and 10000 + n after system type n. A type
// naming itself gives no data, while two types naming each other use up the depth and end in
// "×LoopError".
TEST_F(DatabaseRowNames, ReferencesReachOtherDatabasesAndStopAtCycles) {
  sys.tables[1].nameMode = 20005;
  EXPECT_EQ(sys.GetRowName(1, 2, 0), "U5name2");
  // The referenced type names itself the same way: no data.
  user.tables[5].nameMode = 20005;
  EXPECT_EQ(sys.GetRowName(1, 2, 0), "×NoData");
  // Two types naming each other end in the loop error.
  user.tables[5].nameMode = 10001;
  EXPECT_EQ(sys.GetRowName(1, 2, 0), "×LoopError");
  // A reference that is not set gives an empty name.
  sys.tables[2].nameMode = 30000;
  EXPECT_EQ(sys.GetRowName(2, 0, 0), "");
}

TEST_F(DatabaseRowNames, TypeAndItemNamesOutsideTheListsAreNoData) {
  EXPECT_EQ(user.GetTypeName(-1), "×NoData");
  EXPECT_EQ(user.GetItemName(0, 1), "item1");
  EXPECT_EQ(user.GetItemName(0, 100), "×NoData");
  EXPECT_EQ(user.GetItemName(-1, 0), "×NoData");
  EXPECT_EQ(user.GetItemName(0, -1), "×NoData");
}

// With fewer tables than definitions the row name still comes from the definition, while the item
// count and cell reads see no table and give 0.
TEST_F(DatabaseRowNames, DefinitionsWithoutTablesStillAnswer) {
  user.tables.resize(2);  // files that disagree: fewer tables than definitions
  EXPECT_EQ(user.GetRowName(6, 1, 0), "U6name1");
  EXPECT_EQ(user.GetItemCount(6), 0);
  EXPECT_EQ(GetDatabaseInt(user, 6, 0, 0), 0);
}

}  // namespace
