// "CommonEvent.dat" and ".common" files: written with the kit, read with the runtime's loaders; record blocks
// and marks, imports, messages and damage.
#include <gtest/gtest.h>

#include "runtime/data/character_set.h"
#include "runtime/data/common_event_file.h"
#include "tests/tools/loader_test_support.h"
#include "tools/zarv-data/kit/common_event_writer.h"

using loader_test::Boxes;
using loader_test::ExitCodes;
using loader_test::LoaderGameFolder;

namespace {

// Every block's fields get a value other than the default, so a record cut short at any block
// level differs from this one. The last command has code -1, and block91Text is 300 characters
// long.
Game_CommonEvent SampleCommonEvent(int32_t id) {
  Game_CommonEvent ce;
  ce.id = id;
  ce.name = "共通処理" + std::to_string(id);
  ce.conditionFlags = 0x21;
  ce.conditionVariable = 2000005;
  ce.conditionValue = -3;
  ce.headBytes[0] = 1;
  ce.headBytes[1] = 2;
  ce.commands.resize(3);
  ce.commands[0].args = {121, 0, 1600000, 1};
  ce.commands[1].args = {101};
  ce.commands[1].texts = {"「やあ」"};
  ce.commands[1].indent = 1;
  ce.commands[2].args = {-1};
  ce.optionBytes = {1, 2, 3};
  ce.optionText = "オプション";
  ce.texts.assign(12, "");
  ce.texts[11] = "十二";
  ce.bytes = {5, 6};
  ce.textLists.assign(10, {});
  ce.textLists[2] = {"一", "二"};
  ce.intLists.assign(11, {});
  ce.intLists[10] = {7, -8};
  ce.ints = {1, 2, 3, 4, 5, 6};
  ce.block90Int = 90;
  ce.block90Texts[99] = "最後";
  ce.block91Text = std::string(300, 'a');
  ce.block92Text = "九二";
  ce.returnSlot = 3;
  return ce;
}

// What a record written up to `blocks` reads back as: the fields of the blocks not stored keep their defaults.
Game_CommonEvent ExpectedAfterBlocks(Game_CommonEvent ce, int blocks) {
  const Game_CommonEvent defaults;
  // The thresholds add up. For example, with blocks = 3 the texts through ints and block 90
  // survive, while block91Text, block92Text and returnSlot fall back to their defaults.
  if (blocks < 2) {
    ce.texts = defaults.texts;
    ce.bytes = defaults.bytes;
    ce.textLists = defaults.textLists;
    ce.intLists = defaults.intLists;
    ce.ints = defaults.ints;
  }
  if (blocks < 3) {
    ce.block90Int = defaults.block90Int;
    ce.block90Texts = defaults.block90Texts;
  }
  if (blocks < 4) ce.block91Text = defaults.block91Text;
  if (blocks < 5) {
    ce.block92Text = defaults.block92Text;
    ce.returnSlot = defaults.returnSlot;
  }
  return ce;
}

class CommonEventFile : public LoaderGameFolder {
 protected:
  void SetUp() override {
    LoaderGameFolder::SetUp();
    // The loader fills the global CommonEventTable, so it starts empty in every test and is
    // cleared again afterwards.
    CommonEventTable.clear();
  }
  void TearDown() override {
    CommonEventTable.clear();
    CharacterSetIndex = 1;
    LoaderGameFolder::TearDown();
  }
  int Load(const std::vector<uint8_t>& file) {
    WriteData("BasicData/CommonEvent.dat", file);
    // The path is given without "Data/", yet the damaged-file message names
    // "Data/BasicData/CommonEvent.dat". The loader adds the data folder itself.
    return LoadCommonEventFile("BasicData/CommonEvent.dat");
  }
};

TEST_F(CommonEventFile, RoundTripAtEveryBlockLevelInUtf8AndCodePage932) {
  for (bool utf8 : {true, false}) {
    // Both encodings are tried at every block level from 1 to 5, which makes ten round trips.
    for (int blocks = 1; blocks <= 5; ++blocks) {
      SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "932") + " blocks " + std::to_string(blocks));
      CommonEventFileSettings settings;
      settings.envelope.utf8 = utf8;
      settings.blocks = blocks;
      const std::vector<Game_CommonEvent> table = {SampleCommonEvent(0), SampleCommonEvent(1)};
      ASSERT_EQ(Load(MakeCommonEventFile(table, settings)), 1);
      ASSERT_EQ(CommonEventTable.size(), 2u);
      for (size_t i = 0; i < 2; ++i) EXPECT_EQ(CommonEventTable[i], ExpectedAfterBlocks(table[i], blocks));
      EXPECT_TRUE(Boxes().empty());
    }
  }
}

TEST_F(CommonEventFile, FormatAndLastBytesAndAnEmptyTable) {
  struct Case {
    uint8_t format, last;
    int result;
  } cases[] = {{0x8F, 0x8F, 1}, {0x90, 0x90, 1}, {0xC9, 0x8F, 1}, {0x8E, 0x8F, 0}, {0x90, 0x91, 0}, {0x90, 0xC9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.last));
    CommonEventFileSettings settings;
    settings.format = c.format;
    settings.lastByte = c.last;
    EXPECT_EQ(Load(MakeCommonEventFile({SampleCommonEvent(0)}, settings)), c.result);
    // Refused format or last bytes fail without any message box.
    EXPECT_TRUE(Boxes().empty());
  }
  // A file with no records still loads and leaves the table empty.
  EXPECT_EQ(Load(MakeCommonEventFile({})), 1);
  EXPECT_TRUE(CommonEventTable.empty());
}

TEST_F(CommonEventFile, StoredIdsAreReplacedByTheIndex) {
  std::vector<Game_CommonEvent> table = {SampleCommonEvent(40), SampleCommonEvent(7)};
  // The stored ids 40 and 7 are ignored; each record takes its position in the file as its id.
  ASSERT_EQ(Load(MakeCommonEventFile(table)), 1);
  EXPECT_EQ(CommonEventTable[0].id, 0);
  EXPECT_EQ(CommonEventTable[1].id, 1);
}

TEST_F(CommonEventFile, UnknownMarkShowsTheVersionMessageAndStillLoads) {
  CommonEventFileSettings settings;
  std::vector<uint8_t> body = MakeCommonEventFileBody({SampleCommonEvent(0)}, settings);
  ASSERT_EQ(body[body.size() - 2], 0x92);  // mark 5 of the only record, then the last byte
  // Mark 0x93 follows 0x92 and the loader does not know it. It shows the load-failure box and
  // still returns 1. returnSlot, read under the earlier mark, keeps its value 3.
  body[body.size() - 2] = 0x93;
  ASSERT_EQ(Load(WrapDataEnvelope(CommonEventEnvelope, body, settings.envelope)), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "読み込み失敗");
  EXPECT_EQ(CommonEventTable[0].returnSlot, 3);
}

TEST_F(CommonEventFile, DamagedRecordsShowTheDamagedMessage) {
  struct Case {
    const char* name;
    void (*damage)(Game_CommonEvent&);
  } cases[] = {
      {"no commands", [](Game_CommonEvent& ce) { ce.commands.clear(); }},
      {"last command without code", [](Game_CommonEvent& ce) { ce.commands.back().args.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes().clear();
    Game_CommonEvent ce = SampleCommonEvent(1);
    c.damage(ce);
    CommonEventFileSettings settings;
    settings.envelope = PlainGameFileSettings().envelope;
    // The first record is read before the damage is found. The damaged second record still takes
    // its place, so the table holds two entries.
    EXPECT_EQ(Load(MakeCommonEventFile({SampleCommonEvent(0), ce}, settings)), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Error");
    EXPECT_EQ(Boxes()[0].text, "コモンイベントファイル \"Data/BasicData/CommonEvent.dat\"が破損しています。");
    EXPECT_EQ(Boxes()[0].type, kLoaderBoxOk | kLoaderBoxSystemModal);
    ASSERT_EQ(CommonEventTable.size(), 2u);
    EXPECT_EQ(CommonEventTable[0], SampleCommonEvent(0));  // read before the damage
  }
  // A lead byte of 0.
  Boxes().clear();
  CommonEventFileSettings settings;
  settings.envelope = PlainGameFileSettings().envelope;
  std::vector<uint8_t> body = MakeCommonEventFileBody({SampleCommonEvent(0)}, settings);
  body[5] = 0;
  EXPECT_EQ(Load(WrapDataEnvelope(CommonEventEnvelope, body, settings.envelope)), 0);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(CommonEventFile, MissingFileShowsItsMessage) {
  EXPECT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "読み込みエラー");
  EXPECT_EQ(Boxes()[0].text, "コモンイベントデータの読み込みに失敗しました");
}

TEST_F(CommonEventFile, ChecksumMismatchEndsTheProgram) {
  std::vector<uint8_t> file = MakeCommonEventFile({SampleCommonEvent(0)});
  // Byte 2 is flipped, where the envelope keeps its checksum. The mismatch records exit code 1 and
  // leaves a ".broken" file beside the data.
  file[2] ^= 0x10;
  EXPECT_EQ(Load(file), 0);
  EXPECT_EQ(ExitCodes(), std::vector<int>({1}));
  EXPECT_TRUE(DataExists("BasicData/CommonEvent.dat.broken"));
}

TEST_F(CommonEventFile, ImportGrowsTheTableAndReadsItsOwnEncoding) {
  // The table holds 8 records before the import at slot 10. Slots 8 and 9 are filled with default
  // records numbered 8 and 9, and the three imported records take slots 10 to 12.
  ResizeCommonEventList(8);
  CommonEventFileSettings settings;
  settings.envelope.utf8 = false;  // code page texts, whatever the game's character set is
  CommonEventFileSettings utf8 = settings;
  utf8.envelope.utf8 = true;
  WriteData("one.common", MakeCommonFile({SampleCommonEvent(0), SampleCommonEvent(1), SampleCommonEvent(2)}, settings));
  // The second file is in UTF-8 while the first is in the code page. Each import decodes its texts
  // by its own file's flag, not by CharacterSetIndex.
  WriteData("two.common", MakeCommonFile({SampleCommonEvent(5)}, utf8));
  CharacterSetIndex = 1;
  EXPECT_EQ(ImportCommonEventFile("Data/one.common", 10), 3);
  ASSERT_EQ(CommonEventTable.size(), 13u);
  Game_CommonEvent defaultEight;
  defaultEight.id = 8;
  EXPECT_EQ(CommonEventTable[8], defaultEight);
  EXPECT_EQ(CommonEventTable[9].id, 9);
  Game_CommonEvent expected = SampleCommonEvent(0);
  expected.id = 10;
  EXPECT_EQ(CommonEventTable[10], expected);
  // Importing at slot 2 of a 13-entry table overwrites that slot in place, renumbers the record as
  // 2 and does not grow the table.
  EXPECT_EQ(ImportCommonEventFile("Data/two.common", 2), 1);
  EXPECT_EQ(CommonEventTable.size(), 13u);
  EXPECT_EQ(CommonEventTable[2].name, "共通処理5");
  EXPECT_EQ(CommonEventTable[2].id, 2);
}

TEST_F(CommonEventFile, ImportRefusesMissingWrongAndDamagedFiles) {
  EXPECT_EQ(ImportCommonEventFile("Data/none.common", 0), -1);
  std::vector<uint8_t> file = MakeCommonFile({SampleCommonEvent(0)});
  file[0] ^= 0x10;  // (the lowest bit only switches between the two valid magics)
  WriteData("bad.common", file);
  EXPECT_EQ(ImportCommonEventFile("Data/bad.common", 0), -1);
  file = MakeCommonFile({SampleCommonEvent(0), SampleCommonEvent(1)});
  file.resize(file.size() - 10);
  WriteData("short.common", file);
  EXPECT_EQ(ImportCommonEventFile("Data/short.common", 0), -1);
  WriteData("good.common", MakeCommonFile({SampleCommonEvent(0)}));
  // Start slots -1, 2000000000 and 10001 are refused with -1. 10001 is refused even into an empty
  // table, so the limit does not depend on the table's current size.
  EXPECT_EQ(ImportCommonEventFile("Data/good.common", -1), -1);
  EXPECT_EQ(ImportCommonEventFile("Data/good.common", 2000000000), -1);
  CommonEventTable.clear();
  EXPECT_EQ(ImportCommonEventFile("Data/good.common", 10001), -1);
  EXPECT_EQ(ImportCommonEventFile("Data/good.common", 3), 1);  // a gap the table fills with defaults
  EXPECT_EQ(CommonEventTable.size(), 4u);
  // None of the refusals, nor the successful import, shows a message box.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CommonEventFile, TruncatedAndCorruptedFilesFailCleanly) {
  CommonEventFileSettings settings;
  settings.envelope = PlainGameFileSettings().envelope;
  Game_CommonEvent ce = SampleCommonEvent(0);
  ce.block91Text = "短い";
  // The short block91Text keeps the file small, so the damaged variants stay few.
  const std::vector<uint8_t> file = MakeCommonEventFile({ce, SampleCommonEvent(1)}, settings);
  int failures = 0;
  loader_test::ForEachDamagedVariant(file, 10, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    if (Load(bytes) == 0) ++failures;
  });
  EXPECT_GT(failures, 0);
  // With the plain envelope, no damaged variant reaches the path that ends the program.
  EXPECT_TRUE(ExitCodes().empty());
}

}  // namespace
