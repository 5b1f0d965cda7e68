// The variable database's section of saves: written and read back through the save stream, and saves made with
// an older variable database upgraded to the game's current one.
#include <gtest/gtest.h>

#include "runtime/data/data_stream.h"
#include "runtime/data/database_files.h"
#include "tests/tools/database_game_folder.h"
#include "tools/zarv-data/kit/stored_form_writer.h"

using database_test::DatabaseGameFolder;
using database_test::ExitCodes;

namespace {

// The section as the save writer makes it: a measuring pass, then the writing pass into a buffer of that size.
std::vector<uint8_t> WriteSection(Game_Database& database) {
  GameSaveStream.BeginWrite(true);
  WriteDatabaseSaveSection(database);
  const int32_t size = GameSaveStream.position;
  GameSaveStream.BeginWrite(false, size);
  WriteDatabaseSaveSection(database);
  EXPECT_EQ(GameSaveStream.position, size);
  EXPECT_FALSE(GameSaveStream.overflow);
  EXPECT_FALSE(GameSaveStream.databaseToSaveStream);
  std::vector<uint8_t> bytes = GameSaveStream.buffer;
  GameSaveStream.Release();
  return bytes;
}

bool ReadSection(const std::vector<uint8_t>& bytes, Game_Database& database, bool utf8 = true,
                 int16_t version = 139) {
  GameSaveStream.Fill(bytes);
  GameSaveStream.isUtf8 = utf8;
  GameSaveStream.saveFormatVersion = version;
  const bool ok = ReadVariableDatabaseFromSave(database);
  EXPECT_FALSE(GameSaveStream.databaseToSaveStream);
  return ok;
}

class DatabaseSave : public DatabaseGameFolder {
 protected:
  // The game's variable database now: type 0 with items a, b (initial 40), c; type 1 with x (initial 5) and a
  // name; type 2 without items.
  void WriteCurrentGame() {
    DatabaseBuilder variable(DatabaseKind::Variable);
    variable.AddType("v").IntItem("a", 1).IntItem("b", 40).StringItem("c").Rows(3, "row");
    variable.AddType("w").IntItem("x", 5).StringItem("name");
    variable.AddType("empty");
    DatabaseBuilder user(DatabaseKind::User);
    ASSERT_TRUE(WriteGameDatabases("Data/", user.Build(), variable.Build(), StartSystemDatabase().Build()));
    LoadAllDatabases(false);
    ASSERT_TRUE(ExitCodes().empty());
  }
};

TEST_F(DatabaseSave, SectionReadsBackEqual) {
  WriteCurrentGame();
  Game_Database saved = VariableDatabase;
  saved.tables[0].rows[1].intValues = {-7, 123456};
  saved.tables[0].rows[1].stringValues = {"日本語,\"引用\"\r\n改行"};
  saved.tables[1].nameMode = 30000;
  saved.tables[1].formatMarker = -1;
  const std::vector<uint8_t> bytes = WriteSection(saved);
  EXPECT_EQ(bytes[0], kDatabaseSaveSectionMarker);
  for (const Game_DatabaseTable& table : saved.tables) EXPECT_EQ(table.formatMarker, -2);

  Game_Database loaded;
  ASSERT_TRUE(ReadSection(bytes, loaded));
  EXPECT_FALSE(GameSaveStream.overflow);
  EXPECT_EQ(GameSaveStream.position, static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(loaded.tables == saved.tables);
  EXPECT_TRUE(loaded.types == VariableDatabase.types);  // definitions come from the game's ".project"
}

TEST_F(DatabaseSave, RowsWithFewerSlotsAreWrittenInStep) {
  WriteCurrentGame();
  Game_Database saved = VariableDatabase;
  saved.tables[0].rows[0].intValues.clear();
  saved.tables[0].rows[0].stringValues.clear();
  Game_Database loaded;
  ASSERT_TRUE(ReadSection(WriteSection(saved), loaded));
  EXPECT_EQ(loaded.tables[0].rows[0].intValues, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(loaded.tables[0].rows[0].stringValues, std::vector<std::string>{""});
}

TEST_F(DatabaseSave, OlderSavesGainTheNewTypesAndItems) {
  WriteCurrentGame();
  // The save of an older game: one type with one integer item and two rows.
  DatabaseBuilder old(DatabaseKind::Variable);
  old.AddType("v").IntItem("a").Row("", {11}).Row("", {22});
  Game_Database saved = old.Build();

  Game_Database loaded;
  ASSERT_TRUE(ReadSection(WriteSection(saved), loaded));
  ASSERT_EQ(loaded.tables.size(), 3u);
  // Type 0 gained an integer item (initial 40) and a string item; the saved values stay.
  EXPECT_EQ(loaded.tables[0].itemCodes, (std::vector<int32_t>{1000, 1001, 2000}));
  ASSERT_EQ(loaded.tables[0].rows.size(), 2u);
  EXPECT_EQ(loaded.tables[0].rows[1].intValues, (std::vector<int32_t>{22, 40}));
  EXPECT_EQ(loaded.tables[0].rows[1].stringValues, std::vector<std::string>{""});
  EXPECT_EQ(GetDatabaseInt(loaded, 0, 0, 1), 40);
  // Types 1 and 2 are new: one row each, with the type's initial values in the current layout.
  EXPECT_EQ(loaded.GetRowCount(1), 1);
  EXPECT_EQ(loaded.tables[1].itemCodes, (std::vector<int32_t>{1000, 2000}));
  EXPECT_EQ(GetDatabaseInt(loaded, 1, 0, 0), 5);
  EXPECT_EQ(GetDatabaseString(loaded, 1, 0, 1), "");
  EXPECT_EQ(loaded.GetRowCount(2), 1);
  EXPECT_TRUE(loaded.tables[2].itemCodes.empty());
  EXPECT_TRUE(recorder_.reports().empty());
}

TEST_F(DatabaseSave, SavesInTheGamesCodePageAreConverted) {
  WriteCurrentGame();
  // One table, one string item, one row whose text is Shift-JIS with a marker run in the middle.
  const std::string text = InCodePage("剣", "jpn_jpn.932") + "\x01\x03\x09X" + InCodePage("盾", "jpn_jpn.932");
  StoredFormWriter section;
  section.Byte(kDatabaseSaveSectionMarker).Int32(1);
  section.Int32(-2).Int32(0).Int32(1).Int32(2000).Int32(1).Text(text);
  Game_Database loaded;
  ASSERT_TRUE(ReadSection(section.Data(), loaded, false));
  // (The upgrade then gives the row the game's newer items; the saved text stays in string slot 0.)
  EXPECT_EQ(loaded.tables[0].rows[0].stringValues[0], "剣\x01\x03\x09X盾");
}

TEST_F(DatabaseSave, ShortOrDamagedSectionsSetTheOverflowFlag) {
  WriteCurrentGame();
  Game_Database saved = VariableDatabase;
  const std::vector<uint8_t> bytes = WriteSection(saved);
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    Game_Database loaded;
    const bool ok = ReadSection(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length), loaded);
    EXPECT_EQ(ok, length >= 5);  // false only when the marker byte or the table count is missing
    EXPECT_TRUE(GameSaveStream.overflow);
  }
  // Counts beyond the bytes present.
  for (const std::vector<int32_t>& words : {std::vector<int32_t>{0x7FFFFFFF}, std::vector<int32_t>{1, -2, 0, 1, 1000, 0x7FFFFFF0},
                                            std::vector<int32_t>{1, -2, 0, 0x7FFFFFF0}, std::vector<int32_t>{1, -2, 0, 0, 0x7FFFFFF0}}) {
    StoredFormWriter section;
    section.Byte(kDatabaseSaveSectionMarker);
    for (int32_t word : words) section.Int32(word);
    Game_Database loaded;
    EXPECT_TRUE(ReadSection(section.Data(), loaded));
    EXPECT_TRUE(GameSaveStream.overflow) << words.size();
  }
}

TEST_F(DatabaseSave, MissingDefinitionsEndTheProgram) {
  WriteCurrentGame();
  Game_Database saved = VariableDatabase;
  const std::vector<uint8_t> bytes = WriteSection(saved);
  std::filesystem::remove(FilePath(kVariableDatabaseFileBase, ".project"));
  Game_Database loaded;
  EXPECT_FALSE(ReadSection(bytes, loaded));
  EXPECT_EQ(ExitCodes(), std::vector<int>{1});
  ASSERT_EQ(recorder_.boxes().size(), 1u);
  EXPECT_NE(recorder_.boxes()[0].line2.find("Data/BasicData/CDataBase.project"), std::string::npos);
}

}  // namespace
