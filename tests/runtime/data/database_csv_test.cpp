#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/data/character_set.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/database_model.h"
#include "database_test_support.h"

using database_test::AddType;
using database_test::ReportRecorder;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

class DatabaseCsv : public ::testing::Test {
 protected:
  void SetUp() override {
    AddType(db, {1000, 2000}, 2);  // HP, Name
    db.types[0].itemNames = {"HP", "Name"};
    db.tables[0].rows[0].intValues = {120};
    db.tables[0].rows[0].stringValues = {"勇者"};
    db.tables[0].rows[1].intValues = {-5};
    db.tables[0].rows[1].stringValues = {"スライム"};
    AddType(db, {1000, 1000, 1001}, 0);  // type 1: three integer items
    db.tables[1].itemCodes = {1000, 1001, 1002};
  }
  // Gives type 1 `rows` rows of {9, 9, 9}.
  void FillIntType(int rows) {
    db.tables[1].rows.Clear();
    for (int r = 0; r < rows; ++r) db.tables[1].rows.Append(Game_DatabaseRow({9, 9, 9}, {}));
  }
  std::vector<int32_t> Ints(int row) { return db.tables[1].rows[static_cast<size_t>(row)].intValues; }

  Game_Database db;
  ReportRecorder recorder;
};

TEST_F(DatabaseCsv, WrittenTextHasBomHeaderAndTrailingCommas) {
  EXPECT_EQ(db.FormatDatabaseCsv(0, 0, 2), kBom +
                                               "\"HP\",\"Name\",\r\n"
                                               "120,\"勇者\",\r\n"
                                               "-5,\"スライム\",\r\n");
  // Rows beyond the type read as the cell reads give them, with their reports.
  EXPECT_EQ(db.FormatDatabaseCsv(0, 2, 1), kBom + "\"HP\",\"Name\",\r\n0,\"<<ERROR>>\",\r\n");
  EXPECT_EQ(recorder.reports().size(), 2u);
}

TEST_F(DatabaseCsv, ExportThenImportIsTheIdentity) {
  const std::vector<std::string> values = {
      "a,b,c",      "say \"hi\"", "line1\r\nline2", "\r\n\r\n", "",
      "日本語のテキスト、句読点。", "\"\"", "trailing,",   "\x01\x03\x09,\"",  "  blanks  ",
  };
  db.tables[0].rows.Clear();
  for (size_t i = 0; i < values.size(); ++i) {
    db.tables[0].rows.Append(Game_DatabaseRow({static_cast<int32_t>(i * 1000 - 3000)}, {values[i]}));
  }
  const Game_DatabaseTable original = db.tables[0];
  const int32_t count = static_cast<int32_t>(values.size());
  const std::string text = db.FormatDatabaseCsv(0, 0, count);
  for (size_t r = 0; r < values.size(); ++r) db.tables[0].rows[r] = Game_DatabaseRow({0}, {"x"});
  EXPECT_EQ(db.ParseDatabaseCsv(text, 0, 0, count, true), count);
  EXPECT_TRUE(db.tables[0] == original);
  EXPECT_TRUE(GameDataStream.isUtf8);
}

TEST_F(DatabaseCsv, FieldRules) {
  struct Case {
    const char* name;
    std::string body;  // after the header line
    std::vector<int32_t> row0;
    int32_t records;
  };
  const Case cases[] = {
      {"empty field stores zero", "5,,7\r\n", {5, 0, 7}, 1},
      {"trailing comma leaves the last item", "5,7,\r\n", {5, 7, 9}, 1},
      {"no line end at the end", "1,2,3", {1, 2, 3}, 1},
      {"extra columns are ignored", "1,2,3,4,5\n", {1, 2, 3}, 1},
      {"numbers stop at the first other character", " -12abc,+4,x\n", {-12, 4, 0}, 1},
      {"numbers clamp to 32 bits", "99999999999,-99999999999,2147483647\n", {2147483647, -2147483647 - 1, 2147483647}, 1},
      {"quoted numbers", "\"1\",\"2\",\"3\"\n", {1, 2, 3}, 1},
      {"text after a closing quote is dropped", "\"1\"x,2,3\n", {1, 2, 3}, 1},
      {"blank lines count as records", "\n\n1,2,3\n", {9, 9, 9}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillIntType(3);
    EXPECT_EQ(db.ParseDatabaseCsv("a,b,c\n" + c.body, 1, 0, 3, true), c.records);
    EXPECT_EQ(Ints(0), c.row0);
  }
}

TEST_F(DatabaseCsv, QuotedFieldsKeepQuotesCommasAndLineEnds) {
  db.tables[0].rows[0].stringValues = {""};
  const std::string text = "h\r\n1,\"a \"\"b\"\", c\r\nd\"\r\n2,\"next\"\r\n";
  EXPECT_EQ(db.ParseDatabaseCsv(text, 0, 0, 10, true), 2);
  EXPECT_EQ(db.tables[0].rows[0].stringValues[0], "a \"b\", c\r\nd");
  EXPECT_EQ(db.tables[0].rows[1].stringValues[0], "next");
  EXPECT_EQ(db.tables[0].rows[1].intValues[0], 2);
}

// Inside quotes a line end reads as CR LF whatever the file used: an LF gains its CR and a CR on its own is
// dropped. Outside quotes a CR is dropped as well.
TEST_F(DatabaseCsv, LineEndsInsideValuesReadAsCrLf) {
  struct Case {
    const char* name;
    std::string body;  // after the header line
    std::string name0;
    int32_t records;
    std::string name1 = "スライム";  // row 1 as set up, unless the body reaches it
  };
  const Case cases[] = {
      {"LF becomes CR LF", "1,\"a\nb\",\r\n", "a\r\nb", 1},
      {"lone CR is dropped", "1,\"a\rb\",\r\n", "ab", 1},
      {"CR LF stays", "1,\"a\r\nb\",\r\n", "a\r\nb", 1},
      {"CR CR LF is one line end", "1,\"a\r\r\nb\",\r\n", "a\r\nb", 1},
      {"two LFs are two line ends", "1,\"\n\n\",\n", "\r\n\r\n", 1},
      {"record goes on after the line end", "1,\"x \"\"y\"\"\nz\",\n2,\"w\"\n", "x \"y\"\r\nz", 2, "w"},
      {"CR in an unquoted value is dropped", "1,a\rb\n", "ab", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.tables[0].rows[0].stringValues = {"before"};
    db.tables[0].rows[1].stringValues = {"スライム"};
    EXPECT_EQ(db.ParseDatabaseCsv("h\r\n" + c.body, 0, 0, 10, true), c.records);
    EXPECT_EQ(db.tables[0].rows[0].stringValues[0], c.name0);
    EXPECT_EQ(db.tables[0].rows[1].stringValues[0], c.name1);
  }
}

// The export writes values as they are: CR LF comes back unchanged, while a bare LF or CR comes back as the
// game's own line end.
TEST_F(DatabaseCsv, ExportThenImportGivesLineEndsAsCrLf) {
  const struct {
    std::string written, read;
  } cases[] = {{"line1\r\nline2", "line1\r\nline2"}, {"lf\nonly", "lf\r\nonly"}, {"cr\ronly", "cronly"},
               {"\"q\"\r\n\"", "\"q\"\r\n\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    db.tables[0].rows[0].stringValues[0] = c.written;
    const std::string text = db.FormatDatabaseCsv(0, 0, 1);
    db.tables[0].rows[0].stringValues[0] = "x";
    EXPECT_EQ(db.ParseDatabaseCsv(text, 0, 0, 1, true), 1);
    EXPECT_EQ(db.tables[0].rows[0].stringValues[0], c.read);
  }
}

TEST_F(DatabaseCsv, MarkerRunsAreNeverSeparators) {
  // A marker run 0x01, length 4, then ",\"\n" inside an unquoted field.
  const std::string text = std::string("h\n1,ab\x01\x04,\"\n") + "cd\n";
  EXPECT_EQ(db.ParseDatabaseCsv(text, 0, 0, 10, true), 1);
  EXPECT_EQ(db.tables[0].rows[0].stringValues[0], std::string("ab\x01\x04,\"\n") + "cd");
  // A length byte of 0x80 or more still lets the parser advance.
  const std::string odd = std::string("h\n1,a\x01\x90z,\n2,b\n");
  EXPECT_EQ(db.ParseDatabaseCsv(odd, 0, 0, 10, true), 2);
  EXPECT_EQ(db.tables[0].rows[1].stringValues[0], "b");
}

TEST_F(DatabaseCsv, EncodingIsDetected) {
  CharacterSetIndex = 1;  // Japanese
  // No byte-order mark, valid UTF-8.
  EXPECT_EQ(db.ParseDatabaseCsv("h\n1,\"剣\"\n", 0, 0, 1, true), 1);
  EXPECT_EQ(db.tables[0].rows[0].stringValues[0], "剣");
  EXPECT_TRUE(GameDataStream.isUtf8);
  // Shift-JIS bytes of "テスト".
  EXPECT_EQ(db.ParseDatabaseCsv("h\n1,\"\x83\x65\x83\x58\x83\x67\"\n", 0, 0, 1, true), 1);
  EXPECT_EQ(db.tables[0].rows[0].stringValues[0], "テスト");
  EXPECT_FALSE(GameDataStream.isUtf8);
}

TEST_F(DatabaseCsv, CountingStoresNothingAndStopsAtTheLimit) {
  std::string text = "header\r\n";
  for (int i = 0; i < 12; ++i) text += std::to_string(i) + ",\"x\"\r\n";
  FillIntType(1);
  EXPECT_EQ(db.ParseDatabaseCsv(text, 1, 0, 100, false), 12);
  EXPECT_EQ(db.ParseDatabaseCsv(text, 1, 0, 5, false), 5);
  EXPECT_EQ(Ints(0), (std::vector<int32_t>{9, 9, 9}));
  // Storing stops at the limit too, and rows the caller did not provide are left alone ("x" is no number).
  EXPECT_EQ(db.ParseDatabaseCsv(text, 1, 0, 5, true), 5);
  EXPECT_EQ(Ints(0), (std::vector<int32_t>{0, 0, 9}));
  // Without any line end: nothing is stored, the result is 1.
  EXPECT_EQ(db.ParseDatabaseCsv("1,2,3", 1, 0, 5, true), 1);
  EXPECT_EQ(Ints(0), (std::vector<int32_t>{0, 0, 9}));
}

// Runs a test inside a temporary game folder (CSV paths are relative to it).
class DatabaseCsvFiles : public DatabaseCsv {
 protected:
  void SetUp() override {
    DatabaseCsv::SetUp();
    previous_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() / ("zarv_csv_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_ / "csv");
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path previous_, folder_;
};

TEST_F(DatabaseCsvFiles, ExportAndImportThroughFiles) {
  ASSERT_TRUE(db.ExportDatabaseCsv("csv/out.csv", 0, 0, 2));
  std::ifstream file(folder_ / "csv" / "out.csv", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, db.FormatDatabaseCsv(0, 0, 2));

  const Game_DatabaseTable original = db.tables[0];
  db.tables[0].rows[1] = Game_DatabaseRow({0}, {""});
  EXPECT_EQ(db.ImportDatabaseCsv("csv/out.csv", 0, 0, 2, true), 2);
  EXPECT_TRUE(db.tables[0] == original);

  // Game paths may use backslashes and any letter case.
  ASSERT_TRUE(db.ExportDatabaseCsv("CSV\\back.csv", 0, 0, 2));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "csv" / "back.csv"));
  EXPECT_EQ(db.ImportDatabaseCsv("csv\\BACK.csv", 0, 0, 2, false), 2);
}

TEST_F(DatabaseCsvFiles, PathsOutsideTheGameFolderAreRefused) {
  for (const char* path : {"../out.csv", "/tmp/out.csv", "csv/../../out.csv", "C:/out.csv", "\\\\server\\x.csv"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(db.ExportDatabaseCsv(path, 0, 0, 2));
    EXPECT_EQ(db.ImportDatabaseCsv(path, 0, 0, 2, true), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "out.csv"));
}

TEST_F(DatabaseCsvFiles, MissingImportFileIsReported) {
  EXPECT_EQ(db.ImportDatabaseCsv("csv/none.csv", 0, 0, 2, true), 0);
  ASSERT_EQ(recorder.reports().size(), 1u);
  EXPECT_EQ(recorder.reports()[0].line1, "読み込みエラー");
  EXPECT_EQ(recorder.reports()[0].line2, "データファイル csv/none.csv がありません");
  EXPECT_FALSE(db.ExportDatabaseCsv("nofolder/out.csv", 0, 0, 2));
}

}  // namespace
