// Database files written by the kit and read by the runtime's loaders; damaged files fail cleanly.
#include <gtest/gtest.h>

#include "runtime/data/data_stream.h"
#include "runtime/data/database_files.h"
#include "tests/tools/database_game_folder.h"
#include "tools/zarv-data/kit/database_dump.h"
#include "tools/zarv-data/kit/stored_form_writer.h"
#include "tools/zarv-data/kit/zarv_data_command.h"

using database_test::DatabaseGameFolder;
using database_test::ExitCodes;
using database_test::PlainSettings;

namespace {

// A user database that uses every part of the formats: Japanese texts, all three table introductions, name
// references, option lists and initial values.
Game_Database SampleDatabase() {
  // The row "ミネア" gives only two values for three items. The dump test below shows its missing MP
  // reading back as the item's initial 20.
  DatabaseBuilder user(DatabaseKind::User);
  user.AddType("主人公")
      .IntItem("HP", 100)
      .StringItem("名前")
      .IntItem("MP", 20)
      .Row("アルス", {150, "アルス", 30})
      .Row("ミネア", {80, "ミネア,\"占い師\"\r\n"})
      .Note("主人公のメモ")
      .OptionKind(1, 3);
  // Three rows named "スライム" are made, and the table gets name mode 20000.
  user.AddType("敵").IntItem("攻撃").Rows(3, "スライム").NameMode(20000);
  // A type with an empty name and a single empty string row checks that empty texts survive.
  user.AddType("").StringItem("メモ").Row("", {""});
  Game_Database database = user.Build();
  database.types[0].itemOptionTexts[0] = "説明";
  database.types[0].itemOptionLists[1] = {"一", "二"};
  database.types[0].itemOptionValues[2] = {1, -2, 3};
  database.tables[1].formatMarker = -1;  // marker without name mode: mode reads back as 0
  database.tables[1].nameMode = 0;
  database.tables[2].formatMarker = 0;  // no marker at all
  return database;
}

// What the loader gives back for `written`: tables without a marker report -2; with version 0xC0 the
// definitions have no extension blocks.
Game_Database ExpectedAfterLoad(Game_Database written, uint8_t version) {
  for (Game_DatabaseTable& table : written.tables) {
    // Every non-negative marker comes back as -2, so both the default marker and marker 0 become
    // -2. Marker -1 is kept as it is.
    if (table.formatMarker >= 0) table.formatMarker = -2;
  }
  if (version == kDatabaseVersionOldest) {
    for (Game_DatabaseType& definition : written.types) {
      const size_t n = definition.itemNames.size();
      // Version 0xC0 stores no extension blocks, so each per-item list comes back as n empty
      // entries, with option kinds all 0.
      definition.itemOptionKinds.fill(0);
      definition.itemOptionTexts.assign(n, "");
      definition.itemOptionLists.assign(n, {});
      definition.itemOptionValues.assign(n, {});
      definition.itemInitialValues.assign(n, 0);
    }
  }
  return written;
}

class DatabaseFiles : public DatabaseGameFolder {};

TEST_F(DatabaseFiles, KitFilesReadBackEqual) {
  struct Case {
    bool scrambled, utf8;
    uint8_t version;
  };
  // Every combination of scrambling and encoding is tried at 0xC2. 0xC1 is tried plain and in the
  // code page, and the oldest version 0xC0 only scrambled and in UTF-8.
  const Case cases[] = {
      {true, true, 0xC2}, {false, true, 0xC2}, {true, false, 0xC2}, {false, false, 0xC1}, {true, true, 0xC0},
  };
  const Game_Database written = SampleDatabase();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scrambled " << c.scrambled << " utf8 " << c.utf8 << " version "
                                    << int(c.version));
    DatabaseFileSettings settings;
    settings.envelope.scrambled = c.scrambled;
    settings.envelope.utf8 = c.utf8;
    settings.version = c.version;
    ASSERT_TRUE(WriteDatabaseFiles("Data/", kUserDatabaseFileBase, written, settings));
    Game_Database loaded;
    loaded.kind = DatabaseKind::User;
    EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 1);
    // The loader records the version byte it read in the global DatabaseFormatVersion.
    EXPECT_EQ(DatabaseFormatVersion, c.version);
    const Game_Database expected = ExpectedAfterLoad(written, c.version);
    EXPECT_TRUE(loaded.tables == expected.tables);
    EXPECT_TRUE(loaded.types == expected.types);
    // The value holds a comma, quotes, CR and LF, and must come back byte for byte.
    EXPECT_EQ(loaded.tables[0].rows[1].stringValues[0], "ミネア,\"占い師\"\r\n");
  }
  EXPECT_TRUE(ExitCodes().empty());
  EXPECT_TRUE(recorder_.boxes().empty());
}

TEST_F(DatabaseFiles, TableWithoutMarkerStartsWithItsCodeCount) {
  Game_Database database = SampleDatabase();
  const std::vector<uint8_t> body = MakeDatabaseDatBody(database, PlainSettings());
  // Version byte, type count 3, then table 0 with marker -2 and name mode 0.
  const std::vector<uint8_t> head(body.begin(), body.begin() + 13);
  // The bytes are version 0xC2, then type count 3 as a little-endian int32, then table 0's marker
  // -2 (FE FF FF FF), then name mode 0.
  EXPECT_EQ(head, (std::vector<uint8_t>{0xC2, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  Game_Database single;
  single.tables.push_back(database.tables[2]);
  const std::vector<uint8_t> plain = MakeDatabaseDatBody(single, PlainSettings());
  // Table 2 has marker 0, so nothing is written for it. The int32 right after the version and
  // count is its code count 1, for its single item "メモ".
  EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 5, plain.begin() + 9), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(DatabaseFiles, WrongFirstVersionByteKeepsThePreviousTablesSilently) {
  DatabaseFileSettings settings = PlainSettings();
  settings.version = 0xC3;
  settings.closingVersion = 0xC2;
  ASSERT_TRUE(WriteDatabaseFiles("Data/", kUserDatabaseFileBase, SampleDatabase(), settings));
  Game_Database loaded;
  // The table list is given one entry in advance. Equality with the earlier copy shows that a
  // wrong first version byte leaves the caller's data completely untouched.
  loaded.tables.resize(1);
  const Game_Database before = loaded;
  EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0);
  EXPECT_TRUE(loaded == before);
  EXPECT_TRUE(recorder_.boxes().empty());
}

TEST_F(DatabaseFiles, WrongClosingVersionByteIsReportedAndSkipsTheDefinitions) {
  DatabaseFileSettings settings = PlainSettings();
  settings.closingVersion = 0x00;
  settings.version = 0xC1;
  std::vector<uint8_t> dat = MakeDatabaseDatFile(SampleDatabase(), settings);
  // With the file's last byte overwritten, the tables are still read (three of them), but the
  // definitions are skipped. One report names the database as damaged or too old.
  dat.back() = 0x42;
  WriteBytes(FilePath(kUserDatabaseFileBase, ".dat"), dat);
  WriteBytes(FilePath(kUserDatabaseFileBase, ".project"), MakeDatabaseProjectFile(SampleDatabase(), settings));
  Game_Database loaded;
  EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0);
  EXPECT_EQ(loaded.tables.size(), 3u);
  EXPECT_TRUE(loaded.types.empty());
  ASSERT_EQ(recorder_.boxes().size(), 1u);
  EXPECT_EQ(recorder_.boxes()[0].line1, "MsgBox");
  EXPECT_EQ(recorder_.boxes()[0].line2,
            "データベースファイル\nBasicData/DataBaseが\n破損しているか、バージョンが古い可能性があります。");
}

TEST_F(DatabaseFiles, MissingFilesEndTheProgram) {
  Game_Database loaded;
  // With neither file present, the box names the ".dat" and exit code 1 is recorded.
  EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0);
  EXPECT_EQ(ExitCodes(), std::vector<int>{1});
  ASSERT_EQ(recorder_.boxes().size(), 1u);
  EXPECT_EQ(recorder_.boxes()[0].line1, "読み込みエラー");
  EXPECT_NE(recorder_.boxes()[0].line2.find("Data/BasicData/DataBase.dat"), std::string::npos);

  // The ".dat" alone: the ".project" is the one named.
  ExitCodes().clear();
  recorder_.boxes().clear();
  // Once the ".dat" exists, the same failure names the ".project" instead.
  WriteBytes(FilePath(kUserDatabaseFileBase, ".dat"), MakeDatabaseDatFile(SampleDatabase(), PlainSettings()));
  EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0);
  EXPECT_EQ(ExitCodes(), std::vector<int>{1});
  ASSERT_EQ(recorder_.boxes().size(), 1u);
  EXPECT_NE(recorder_.boxes()[0].line2.find("Data/BasicData/DataBase.project"), std::string::npos);
}

TEST_F(DatabaseFiles, ChecksumMismatchRenamesTheFile) {
  // Only the scrambled form carries a checksum that the loader checks, which is why the default
  // settings are used here.
  DatabaseFileSettings settings;  // scrambled, seeds set: the checksum applies
  ASSERT_TRUE(WriteDatabaseFiles("Data/", kUserDatabaseFileBase, SampleDatabase(), settings));
  std::vector<uint8_t> dat = ReadBytes(FilePath(kUserDatabaseFileBase, ".dat"));
  dat[2] ^= 0x01;  // the stored checksum
  WriteBytes(FilePath(kUserDatabaseFileBase, ".dat"), dat);
  Game_Database loaded;
  EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0);
  EXPECT_EQ(ExitCodes(), std::vector<int>{1});
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Data/BasicData/DataBase.dat.broken"));
}

TEST_F(DatabaseFiles, EveryTruncationFailsCleanly) {
  const DatabaseFileSettings settings = PlainSettings();
  const std::vector<uint8_t> dat = MakeDatabaseDatFile(SampleDatabase(), settings);
  const std::vector<uint8_t> project = MakeDatabaseProjectFile(SampleDatabase(), settings);
  WriteBytes(FilePath(kUserDatabaseFileBase, ".project"), project);
  // Every proper prefix of the ".dat", from 0 bytes up, must be refused with 0. None of them may
  // end the program the way a checksum mismatch does.
  for (size_t length = 0; length < dat.size(); ++length) {
    WriteBytes(FilePath(kUserDatabaseFileBase, ".dat"), std::vector<uint8_t>(dat.begin(), dat.begin() + length));
    Game_Database loaded;
    EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0) << length;
  }
  WriteBytes(FilePath(kUserDatabaseFileBase, ".dat"), dat);
  // The full ".dat" is restored, so each refusal in this loop comes from the truncated ".project"
  // alone.
  for (size_t length = 0; length < project.size(); ++length) {
    WriteBytes(FilePath(kUserDatabaseFileBase, ".project"),
               std::vector<uint8_t>(project.begin(), project.begin() + length));
    Game_Database loaded;
    EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0) << length;
  }
  EXPECT_TRUE(ExitCodes().empty());
}

TEST_F(DatabaseFiles, CountsBeyondTheBytesPresentAreRefused) {
  struct Case {
    const char* name;
    std::vector<int32_t> words;  // after the version byte
  };
  const Case cases[] = {
      {"huge type count", {0x7FFFFFFF}},
      {"negative type count", {-5}},
      {"huge item-code count", {1, -2, 0, 0x40000000}},
      {"huge row count of integer rows", {1, -2, 0, 1, 1000, 0x10000000}},
      {"rows without slots beyond the row limit", {1, -2, 0, 0, 0x7FFFFFFF}},
      {"negative row count", {1, -2, 0, 0, -1}},
  };
  WriteBytes(FilePath(kUserDatabaseFileBase, ".project"), MakeDatabaseProjectFile(Game_Database(), PlainSettings()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoredFormWriter body;
    body.Byte(0xC2);
    for (int32_t word : c.words) body.Int32(word);
    // A closing version byte ends each body, so the only fault in it is the count under test.
    body.Byte(0xC2);
    WriteBytes(FilePath(kUserDatabaseFileBase, ".dat"), WrapDataEnvelope(DatabaseEnvelope, body.Data(),
                                                                      PlainSettings().envelope));
    Game_Database loaded;
    EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0);
  }
  // A definition count or list length beyond the bytes present.
  WriteBytes(FilePath(kUserDatabaseFileBase, ".dat"), MakeDatabaseDatFile(Game_Database(), PlainSettings()));
  for (const std::vector<int32_t>& words :
       {std::vector<int32_t>{0x7FFFFFFF}, std::vector<int32_t>{1, 1, 0, 0x20000000}}) {
    StoredFormWriter project;
    for (int32_t word : words) project.Int32(word);
    WriteBytes(FilePath(kUserDatabaseFileBase, ".project"), project.Data());
    Game_Database loaded;
    EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0);
  }
}

TEST_F(DatabaseFiles, ExtensionCountsBeyondTheItemsAreRefused) {
  // One definition with one item whose extension block claims 101 option kinds, then 2 option texts.
  for (const std::vector<int32_t>& counts : {std::vector<int32_t>{101}, std::vector<int32_t>{1, 2}}) {
    StoredFormWriter project;
    project.Int32(1).Text("t").Int32(1).Text("i").Int32(0).Text("note");
    project.Int32(counts[0]);
    // At most 100 kind bytes are written. The 101-kind case therefore claims one more kind than
    // the bytes written.
    project.Bytes(std::vector<uint8_t>(static_cast<size_t>(std::min(counts[0], 100)), 0));
    if (counts.size() > 1) project.Int32(counts[1]).Text("a").Text("b");
    // 400 zero bytes follow, so the file does not simply run out. The refusal has to come from
    // comparing the counts with the one item.
    project.Bytes(std::vector<uint8_t>(400, 0));
    WriteBytes(FilePath(kUserDatabaseFileBase, ".project"), project.Data());
    WriteBytes(FilePath(kUserDatabaseFileBase, ".dat"), MakeDatabaseDatFile(Game_Database(), PlainSettings()));
    Game_Database loaded;
    EXPECT_EQ(LoadDatabaseFiles(loaded, kUserDatabaseFileBase), 0);
  }
}

TEST_F(DatabaseFiles, LoadAllPadsSystemSoundListsAndTakesTheStartLayout) {
  DatabaseBuilder system = StartSystemDatabase(5, 2);
  system.Type(1).Rows(40);
  system.Type(2).Rows(0);
  DatabaseBuilder user(DatabaseKind::User);
  user.AddType("u").IntItem("a").Rows(1);
  DatabaseBuilder variable(DatabaseKind::Variable);
  variable.AddType("v").IntItem("a", 3).StringItem("b").IntItem("c", 4).Rows(6);
  variable.AddType("w");
  ASSERT_TRUE(WriteGameDatabases("Data/", user.Build(), variable.Build(), system.Build()));

  LoadAllDatabases(false);
  EXPECT_EQ(SystemDatabase.kind, DatabaseKind::System);
  EXPECT_EQ(UserDatabase.kind, DatabaseKind::User);
  EXPECT_EQ(VariableDatabase.kind, DatabaseKind::Variable);
  // Type 1 was written with 40 rows and reads back with 50. Row 45 exists only through this
  // padding and reads 100 in item 1.
  EXPECT_EQ(SystemDatabase.GetRowCount(1), 50);
  EXPECT_EQ(SystemDatabase.GetRowCount(2), 9);  // -1 + 10
  EXPECT_EQ(SystemDatabase.GetRowCount(3), 9);
  EXPECT_EQ(SystemDatabase.GetRowCount(14), 5);
  EXPECT_EQ(GetDatabaseInt(SystemDatabase, 1, 45, 1), 100);
  ASSERT_EQ(VariableDatabaseStartLayout.size(), 2u);
  EXPECT_EQ(VariableDatabaseStartLayout[0].startRowCount, 6);
  // Item kinds follow the builder's order: 1 for an int item and 2 for a string item. A string
  // item's initial value is 0.
  EXPECT_EQ(VariableDatabaseStartLayout[0].itemKinds, (std::vector<uint8_t>{1, 2, 1}));
  EXPECT_EQ(VariableDatabaseStartLayout[0].itemInitialValues, (std::vector<int32_t>{3, 0, 4}));
  // Type "w" has no rows written, and its start row count is -1.
  EXPECT_EQ(VariableDatabaseStartLayout[1].startRowCount, -1);

  // Keeping the variable database leaves it and its layout alone.
  VariableDatabase.tables[0].rows[0].intValues[0] = 77;
  // Passing true keeps the variable database, so the 77 written before the call survives the
  // reload.
  LoadAllDatabases(true);
  EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 0, 0), 77);
  EXPECT_TRUE(ExitCodes().empty());
}

TEST_F(DatabaseFiles, StartDatabasesLoadWithoutReports) {
  ASSERT_TRUE(WriteStartDatabases("Data/"));
  LoadAllDatabases(false);
  EXPECT_TRUE(recorder_.reports().empty());
  EXPECT_TRUE(recorder_.boxes().empty());
  EXPECT_TRUE(ExitCodes().empty());
  // The start databases give 24 system tables; tables 3, 14 and 23 hold 9, 100 and 10 rows.
  EXPECT_EQ(SystemDatabase.tables.size(), 24u);
  EXPECT_EQ(SystemDatabase.GetRowCount(3), 9);
  EXPECT_EQ(SystemDatabase.GetRowCount(14), 100);
  EXPECT_EQ(SystemDatabase.GetRowCount(23), 10);
  EXPECT_EQ(VariableDatabase.tables.size(), 1u);
}

TEST_F(DatabaseFiles, DumpListsTypesItemsAndRows) {
  ASSERT_TRUE(WriteDatabaseFiles("Data/", kUserDatabaseFileBase, SampleDatabase(), DatabaseFileSettings()));
  Game_Database database;
  bool checksumOk = false;
  std::string error;
  ASSERT_TRUE(ReadDatabaseFilesAt("Data/BasicData/DataBase", database, checksumOk, error)) << error;
  EXPECT_TRUE(checksumOk);
  const std::string dump = DumpDatabase(database);
  // The dump writes quotes as \" and control bytes as \xNN, so CR LF appears as \x0D\x0A. The int
  // item has code 1000 and the string item code 2000. Row 1 shows MP as 20 although the row gave
  // no value for it.
  for (const char* line : {"type 0 \"主人公\" name mode 0, marker -2, 3 items, 2 rows\n",
                           "  item 0 \"HP\" code 1000 int initial 100\n", "  item 1 \"名前\" code 2000 string\n",
                           "  row 1 \"ミネア\": 80 \"ミネア,\\\"占い師\\\"\\x0D\\x0A\" 20\n",
                           "type 1 \"敵\" name mode 0, marker -1, 1 items, 3 rows\n"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
  // A base name with no files returns 1.
  EXPECT_EQ(RunDumpDatabaseCommand("Data/BasicData/Nothing"), 1);

  // The same through the zarv-data command line.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZarvDataCommand({"dump-db", "Data/BasicData/DataBase"}), 0);
  // The command-line path must print exactly the text DumpDatabase returned, and exit with 0.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), dump);
}

}  // namespace
