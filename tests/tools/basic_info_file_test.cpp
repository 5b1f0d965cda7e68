// "Game.dat": written with the kit, read with LoadBasicInfoFile; defaults, character sets and languages, clamps,
// the version warning, and damaged files.
#include <gtest/gtest.h>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/character_set.h"
#include "tests/tools/loader_test_support.h"
#include "tools/zarv-data/kit/basic_info_writer.h"

using loader_test::Boxes;
using loader_test::LoaderGameFolder;
using loader_test::Reports;

namespace {

class BasicInfoFile : public LoaderGameFolder {
 protected:
  // The file is written under the data folder as "BasicData/Game.dat" and read back by its full
  // "Data/..." path. The return value is the loader's: 1 when the file was read, 0 when it was
  // not.
  int Load(const Game_BasicInfo& written, const BasicInfoFileSettings& settings, Game_BasicInfo& read,
           bool messages = true) {
    WriteData("BasicData/Game.dat", MakeBasicInfoFile(written, settings));
    return LoadBasicInfoFile(read, "Data/BasicData/Game.dat", messages);
  }
  // Loading a file sets the global CharacterSetIndex and MessageLanguage, so they are put back to
  // 1 and 0 for the next test.
  void TearDown() override {
    CharacterSetIndex = 1;
    MessageLanguage = 0;
    LoaderGameFolder::TearDown();
  }
};

TEST_F(BasicInfoFile, DefaultsAreThoseOfTheTables) {
  Game_BasicInfo info;
  // The table sizes are 35 bytes, 22 values and 13 texts. Shorter files are padded up to these
  // lengths, as a later test shows.
  EXPECT_EQ(info.settingBytes.size(), 35u);
  EXPECT_EQ(info.settingValues.size(), 22u);
  EXPECT_EQ(info.settingTexts.size(), 13u);
  EXPECT_EQ(info.settingBytes[BasicInfoBytes::TileSize], 32);
  EXPECT_EQ(info.settingBytes[BasicInfoBytes::FrameRate], 60);
  EXPECT_EQ(info.settingBytes[BasicInfoBytes::CharacterSet], 1);
  EXPECT_EQ(info.settingBytes[31], 1);
  EXPECT_EQ(info.settingBytes[34], 0);
  EXPECT_EQ(PlayerMoveSpeedValue(info, 6), 64);
  EXPECT_EQ(CharacterMoveSpeedValue(info, 0), 1);
  EXPECT_EQ(info.settingValues[BasicInfoValues::BehaviorVersion], 10000);
  EXPECT_EQ(info.settingValues[BasicInfoValues::DataVersion], 312);
  EXPECT_EQ(info.settingTexts[BasicInfoTexts::GameTitle], "新規ゲーム名");
  // -1 means no game file has been read yet; reading sets it to 1 or 0.
  EXPECT_EQ(info.gameDataIsUtf8, -1);
}

TEST_F(BasicInfoFile, RoundTripInUtf8AndCodePage932ScrambledOrPlain) {
  for (bool utf8 : {true, false}) {
    for (bool scrambled : {true, false}) {
      SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "932") + (scrambled ? " scrambled" : " plain"));
      Game_BasicInfo written;
      written.settingBytes[BasicInfoBytes::FreeScreenSize] = 1;
      written.settingBytes[BasicInfoBytes::TileSize] = 16;
      written.settingValues[BasicInfoValues::ScreenWidth] = 800;
      written.settingValues[BasicInfoValues::ScreenHeight] = 600;
      // BehaviorVersion is set to 312 rather than left at 10000, because a file not in UTF-8 turns
      // 10000 into 229. Leaving it at 10000 would break the comparison in the code page 932
      // rounds.
      written.settingValues[BasicInfoValues::BehaviorVersion] = 312;
      written.settingTexts[BasicInfoTexts::GameTitle] = "竜の試練～第二章～";
      written.settingTexts[BasicInfoTexts::PlayerGraphic] = "CharaChip/主人公.png";
      BasicInfoFileSettings settings;
      settings.envelope.utf8 = utf8;
      settings.envelope.scrambled = scrambled;
      Game_BasicInfo read;
      ASSERT_EQ(Load(written, settings, read), 1);
      // The loader records which encoding it read, so the expected record is updated before the
      // whole-record comparison.
      written.gameDataIsUtf8 = utf8 ? 1 : 0;
      EXPECT_EQ(read, written);
      EXPECT_TRUE(Boxes().empty());
    }
  }
}

TEST_F(BasicInfoFile, ShorterListsKeepTheirDefaultsAndLongerListsGrow) {
  Game_BasicInfo written;
  // Only 5 bytes and 1 text are written, but the read lists keep all 35 and 13 entries with their
  // defaults. The 40 values grow the value list beyond its default 22.
  written.settingBytes.resize(5);
  written.settingBytes[0] = 24;
  written.settingTexts = {"短い"};
  written.settingValues.resize(40, 3);
  BasicInfoFileSettings settings;
  Game_BasicInfo read;
  ASSERT_EQ(Load(written, settings, read), 1);
  EXPECT_EQ(read.settingBytes.size(), 35u);
  EXPECT_EQ(read.settingBytes[0], 24);
  EXPECT_EQ(read.settingBytes[7], 3);  // default kept
  EXPECT_EQ(read.settingTexts.size(), 13u);
  EXPECT_EQ(read.settingTexts[0], "短い");
  EXPECT_EQ(read.settingValues.size(), 40u);
  EXPECT_EQ(read.settingValues[39], 3);
}

TEST_F(BasicInfoFile, CharacterSetChoosesTheRowAndTheMessageLanguage) {
  struct Case {
    int8_t characterSet;
    int8_t languageByte;
    int expectedIndex;
    int expectedLanguage;
  } cases[] = {{0, 1, 1, 1}, {-3, 0, 1, 0}, {1, 1, 1, 1}, {1, 0, 1, 0}, {5, 0, 5, 1}, {2, 0, 2, 1},
               {9, 0, 9, 1}, {10, 1, 1, 1}, {127, 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.characterSet));
    Game_BasicInfo written;
    // A negative set such as -3 is stored as byte 253.
    written.settingBytes[BasicInfoBytes::CharacterSet] = static_cast<uint8_t>(c.characterSet);
    written.settingBytes[BasicInfoBytes::MessageLanguageByte] = static_cast<uint8_t>(c.languageByte);
    BasicInfoFileSettings settings;
    Game_BasicInfo read;
    ASSERT_EQ(Load(written, settings, read), 1);
    EXPECT_EQ(CharacterSetIndex, c.expectedIndex);
    EXPECT_EQ(MessageLanguage, c.expectedLanguage);
  }
}

TEST_F(BasicInfoFile, TextsAreConvertedWithTheCharacterSetTheFileChooses) {
  Game_BasicInfo written;
  written.settingBytes[BasicInfoBytes::CharacterSet] = 2;  // Korean, code page 949
  written.settingTexts[0] = "한국어 게임";
  BasicInfoFileSettings settings;
  settings.envelope.utf8 = false;
  Game_BasicInfo read;
  // The index is reset to 1 before loading. The Korean text then survives only if the loader
  // switches to the file's own character set before it converts the texts.
  CharacterSetIndex = 1;
  ASSERT_EQ(Load(written, settings, read), 1);
  EXPECT_EQ(read.settingTexts[0], "한국어 게임");
}

TEST_F(BasicInfoFile, ScreenSizeAndSpeedsAreClampedAfterReading) {
  struct Case {
    uint8_t freeSize, tile;
    int16_t width, height;
    int16_t expectedWidth, expectedHeight;
  } cases[] = {{0, 16, 1000, 1000, 320, 240}, {0, 100, 0, 0, 2000, 1500}, {1, 32, 4000, 50, 1920, 100},
               {1, 32, 100, 1440, 100, 1440}, {1, 32, -5, 2000, 100, 1440}};
  for (const Case& c : cases) {
    Game_BasicInfo written;
    written.settingBytes[BasicInfoBytes::FreeScreenSize] = c.freeSize;
    written.settingBytes[BasicInfoBytes::TileSize] = c.tile;
    written.settingValues[BasicInfoValues::ScreenWidth] = c.width;
    written.settingValues[BasicInfoValues::ScreenHeight] = c.height;
    // Values 1 and 14 are written as 0 and -9 and both read back as 1, so the loader raises them
    // to at least 1.
    written.settingValues[1] = 0;
    written.settingValues[14] = -9;
    BasicInfoFileSettings settings;
    Game_BasicInfo read;
    ASSERT_EQ(Load(written, settings, read), 1);
    EXPECT_EQ(read.settingValues[BasicInfoValues::ScreenWidth], c.expectedWidth);
    EXPECT_EQ(read.settingValues[BasicInfoValues::ScreenHeight], c.expectedHeight);
    EXPECT_EQ(read.settingValues[1], 1);
    EXPECT_EQ(read.settingValues[14], 1);
  }
}

TEST_F(BasicInfoFile, NewestBehaviourOfAFileNotInUtf8Becomes229) {
  for (bool utf8 : {true, false}) {
    Game_BasicInfo written;
    BasicInfoFileSettings settings;
    settings.envelope.utf8 = utf8;
    Game_BasicInfo read;
    ASSERT_EQ(Load(written, settings, read), 1);
    // Only the newest behaviour value 10000 is rewritten, and only for a file not in UTF-8, where
    // it becomes 229.
    EXPECT_EQ(read.settingValues[BasicInfoValues::BehaviorVersion], utf8 ? 10000 : 229);
    EXPECT_EQ(read.gameDataIsUtf8, utf8 ? 1 : 0);
  }
}

TEST_F(BasicInfoFile, NewerDataVersionWarnsOnlyWithMessagesAndLoadingGoesOn) {
  struct Case {
    int16_t version;
    bool messages;
    size_t boxes;
  } cases[] = {{312, true, 0}, {313, true, 1}, {313, false, 0}};
  for (const Case& c : cases) {
    Boxes().clear();
    Game_BasicInfo written;
    written.settingValues[BasicInfoValues::DataVersion] = c.version;
    BasicInfoFileSettings settings;
    Game_BasicInfo read;
    EXPECT_EQ(Load(written, settings, read, c.messages), 1);
    ASSERT_EQ(Boxes().size(), c.boxes);
    if (c.boxes == 1) {
      EXPECT_EQ(Boxes()[0].caption, "エラー");
      EXPECT_NE(Boxes()[0].text.find("ゲームデータのバージョン:3.13\r\nPlovar.exeのバージョン:3.12"), std::string::npos);
    }
  }
}

TEST_F(BasicInfoFile, MissingFileShowsItsMessageOnlyWhenAsked) {
  Game_BasicInfo read;
  // A missing file returns 0 in both calls. The read-error box with OK and Cancel appears only
  // when messages are asked for, and the record keeps all its defaults.
  EXPECT_EQ(LoadBasicInfoFile(read, "Data/BasicData/Game.dat", false), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(LoadBasicInfoFile(read, "Data/BasicData/Game.dat", true), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "読み込みエラー");
  EXPECT_EQ(Boxes()[0].type, kLoaderBoxOkCancel);
  EXPECT_EQ(Boxes()[0].text.rfind("基本情報データ Data/BasicData/Game.dat が見つかりません。", 0), 0u);
  EXPECT_EQ(read, Game_BasicInfo());
}

TEST_F(BasicInfoFile, WrongOrMisplacedCheckByteIsADamagedFileWithoutClamps) {
  struct Case {
    uint8_t checkByte;
    int32_t checkOffset;
    bool ok;
  } cases[] = {{0xC2, -1, true}, {0xC3, -1, true}, {0xC1, -1, false}, {0xC2, 1 << 30, false}, {0xC2, 0, false}};
  for (const Case& c : cases) {
    Reports().clear();
    Game_BasicInfo written;
    written.settingBytes[BasicInfoBytes::FreeScreenSize] = 1;
    written.settingValues[BasicInfoValues::ScreenWidth] = 5000;
    BasicInfoFileSettings settings;
    settings.checkByte = c.checkByte;
    settings.checkOffset = c.checkOffset;
    Game_BasicInfo read;
    EXPECT_EQ(Load(written, settings, read), c.ok ? 1 : 0);
    // A damaged file leaves width 5000 unclamped, while a valid one brings it down to 1920.
    // Clamping therefore happens only after the check passes, yet the values read before the
    // failure stay in the record.
    EXPECT_EQ(read.settingValues[BasicInfoValues::ScreenWidth], c.ok ? 1920 : 5000);
    ASSERT_EQ(Reports().size(), c.ok ? 0u : 1u);
    if (!c.ok) {
      EXPECT_EQ(Reports()[0].line1, "基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません");
    }
  }
}

TEST_F(BasicInfoFile, TruncatedAndCorruptedFilesFailCleanly) {
  Game_BasicInfo written;
  written.settingTexts[0] = "タイトル";
  BasicInfoFileSettings settings;
  settings.envelope = PlainGameFileSettings().envelope;
  const std::vector<uint8_t> file = MakeBasicInfoFile(written, settings);
  int failures = 0;
  loader_test::ForEachDamagedVariant(file, 10, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    WriteData("BasicData/Game.dat", bytes);
    Game_BasicInfo read;
    if (LoadBasicInfoFile(read, "Data/BasicData/Game.dat", false) == 0) ++failures;
    // However a variant is damaged, the byte list never grows past both its default 35 and the
    // number of bytes in the file. A stored count therefore cannot make the loader allocate beyond
    // the data present.
    EXPECT_LE(read.settingBytes.size(), std::max<size_t>(35, bytes.size()));
  });
  // At least one variant must be refused, or the damage went unnoticed.
  EXPECT_GT(failures, 0);
}

}  // namespace
