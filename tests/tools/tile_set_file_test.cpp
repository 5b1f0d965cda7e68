// "TileSetData.dat": written with the kit at every level, read with LoadTileSetFile; widening of older levels,
// messages and damage.
#include <gtest/gtest.h>

#include <numeric>

#include "runtime/data/tile_set_file.h"
#include "tests/tools/loader_test_support.h"
#include "tools/zarv-data/kit/tile_set_writer.h"

using loader_test::Boxes;
using loader_test::ExitCodes;
using loader_test::LoaderGameFolder;

namespace {

// Builds a tile set whose image-file count matches the level (32 at 4, 16 at 3, 8 below); tags run
// 1, 2, 3 and wrap at 256 in uint8_t, and flags are i+1 kept under 256 at level 1 and 3·(i+1)
// otherwise, so a shifted or dropped entry shows in comparisons.
Game_TileSet SampleTileSet(size_t entries, int level) {
  Game_TileSet tileSet;
  tileSet.name = "城の内装";
  const size_t files = level == 4 ? 32 : level == 3 ? 16 : 8;
  for (size_t i = 0; i < files; ++i) tileSet.files[i] = "チップ" + std::to_string(i) + ".png";
  tileSet.tags.resize(entries);
  tileSet.flags.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    tileSet.tags[i] = static_cast<uint8_t>(i + 1);
    tileSet.flags[i] = static_cast<int32_t>(level == 1 ? (i + 1) % 256 : (i + 1) * 3);
  }
  return tileSet;
}

class TileSetFile : public LoaderGameFolder {
 protected:
  // Writes the bytes as BasicData/TileSetData.dat in the fixture's game folder and returns
  // LoadTileSetFile's result: 1 when it loaded, 0 when it failed.
  int Load(const std::vector<uint8_t>& file, std::vector<Game_TileSet>& list) {
    WriteData("BasicData/TileSetData.dat", file);
    return LoadTileSetFile(list);
  }
};

TEST_F(TileSetFile, DefaultTileSetAndList) {
  // The default list holds one tile set with 32 tags numbered 0 to 31 and 32 zero flags.
  const std::vector<Game_TileSet> list = CreateTileSetList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].tags.size(), 32u);
  EXPECT_EQ(list[0].tags[31], 31);
  EXPECT_EQ(list[0].flags, std::vector<int32_t>(32, 0));
}

TEST_F(TileSetFile, Level4RoundTripsWithoutWidening) {
  for (bool utf8 : {true, false}) {
    TileSetFileSettings settings;
    settings.envelope.utf8 = utf8;
    // A default tile set and one with no entries sit among filled ones, so empty entries must be
    // kept in place.
    const std::vector<Game_TileSet> written = {SampleTileSet(40, 4), Game_TileSet(), SampleTileSet(0, 4)};
    std::vector<Game_TileSet> read = CreateTileSetList();
    ASSERT_EQ(Load(MakeTileSetFile(written, settings), read), 1);
    EXPECT_EQ(read, written);
    // Loading also records the file's level in TileSetFormatLevel.
    EXPECT_EQ(TileSetFormatLevel, 4);
  }
}

TEST_F(TileSetFile, OlderLevelsAreWidenedToThirtyTwoAutotileSlots) {
  std::vector<int32_t> fileFlags(40);
  std::iota(fileFlags.begin(), fileFlags.end(), 1);
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    TileSetFileSettings settings;
    settings.level = level;
    Game_TileSet written = SampleTileSet(40, level);
    written.flags = fileFlags;
    std::vector<Game_TileSet> read;
    ASSERT_EQ(Load(MakeTileSetFile({written}, settings), read), 1);
    ASSERT_EQ(read.size(), 1u);
    const std::vector<int32_t>& flags = read[0].flags;
    // Worked numbers for 40 entries: level 3 keeps the first 16 flags, leaves slots 16 to 31 zero
    // and moves the other 24 to 32 to 55, 56 in all; levels 1 and 2 keep 8 and move 32 to 32 to
    // 63, 64 in all.
    const size_t kept = level == 3 ? 16 : 8;
    ASSERT_EQ(flags.size(), level == 3 ? 56u : 64u);
    // 0x200 is masked because the loader may add it at older levels, as the next test shows.
    for (size_t i = 0; i < kept; ++i) EXPECT_EQ(flags[i] & ~0x200, fileFlags[i]) << i;
    for (size_t i = kept; i < 32; ++i) EXPECT_EQ(flags[i], 0) << i;
    for (size_t i = 32; i < flags.size(); ++i) EXPECT_EQ(flags[i] & ~0x200, fileFlags[i - 32 + kept]) << i;
    EXPECT_EQ(read[0].tags.size(), flags.size());
    EXPECT_EQ(read[0].tags[0], 1);
    EXPECT_EQ(read[0].tags[31], 0);
    for (size_t i = (level == 3 ? 16 : 8); i < 32; ++i) EXPECT_TRUE(read[0].files[i].empty()) << i;
    EXPECT_EQ(read[0].files[7], "チップ7.png");
  }
}

// At levels 1 and 2 a stored flag with 0x10 or 0x100 reads back with 0x200 added, while 0x1 alone
// and level 3's 0x10 stay as stored.
TEST_F(TileSetFile, LevelTwoFlagsGainTheCounterBit) {
  struct Case {
    int level;
    int32_t stored, read;
  } cases[] = {{2, 0x10, 0x210}, {2, 0x100, 0x300}, {2, 0x1, 0x1}, {3, 0x10, 0x10}, {1, 0x10, 0x210}};
  for (const Case& c : cases) {
    TileSetFileSettings settings;
    settings.level = c.level;
    Game_TileSet written = SampleTileSet(1, c.level);
    written.flags = {c.stored};
    std::vector<Game_TileSet> read;
    ASSERT_EQ(Load(MakeTileSetFile({written}, settings), read), 1);
    EXPECT_EQ(read[0].flags[0], c.read);
  }
}

TEST_F(TileSetFile, ShortListsAreWidenedWithoutReadingPastThem) {
  TileSetFileSettings settings;
  settings.level = 1;
  Game_TileSet written = SampleTileSet(3, 1);
  std::vector<Game_TileSet> read;
  // Level 1 with three entries: tags and flags still come out 32 long, and the written entries
  // keep their values.
  ASSERT_EQ(Load(MakeTileSetFile({written}, settings), read), 1);
  EXPECT_EQ(read[0].tags.size(), 32u);
  EXPECT_EQ(read[0].flags.size(), 32u);
  EXPECT_EQ(read[0].tags[2], 3);
}

TEST_F(TileSetFile, MissingFileAndUnknownFormatLeaveTheListWithoutMessage) {
  std::vector<Game_TileSet> list = {SampleTileSet(2, 4), SampleTileSet(3, 4)};
  const std::vector<Game_TileSet> before = list;
  // No file has been written yet, so this is the missing-file case.
  EXPECT_EQ(LoadTileSetFile(list), 0);
  std::vector<uint8_t> body = MakeTileSetFileBody({Game_TileSet()}, TileSetFileSettings());
  // Changing the body's first byte gives a format the loader does not know.
  body[0] = 0xD3;
  EXPECT_EQ(Load(WrapDataEnvelope(TileSetEnvelope, body, TileSetFileSettings().envelope), list), 0);
  EXPECT_EQ(list, before);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(TileSetFile, WrongLastByteFailsWithTheMessageAndWrongMarkOnlyWarns) {
  TileSetFileSettings settings;
  settings.lastByte = 0xD2;
  std::vector<Game_TileSet> list;
  EXPECT_EQ(Load(MakeTileSetFile({SampleTileSet(2, 4)}, settings), list), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "ファイル読み込みエラー");
  EXPECT_EQ(Boxes()[0].text, "タイルセットデータの読み込みに失敗しました");
  EXPECT_EQ(list.size(), 1u);  // what was read stays

  Boxes().clear();
  TileSetFileSettings marked;
  marked.mark = 0xFE;
  EXPECT_EQ(Load(MakeTileSetFile({SampleTileSet(2, 4)}, marked), list), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "");
  EXPECT_EQ(Boxes()[0].text, "タイルセットのロードに失敗しました、ファイル破損の可能性があります");
}

TEST_F(TileSetFile, TruncatedAndCorruptedFilesFailCleanly) {
  for (int level : {1, 4}) {
    TileSetFileSettings settings;
    // Assigns only the GameFileSettings base part, switching to the plain file settings while the
    // tile-set fields such as level stay.
    static_cast<GameFileSettings&>(settings) = PlainGameFileSettings();
    settings.level = level;
    const std::vector<uint8_t> file = MakeTileSetFile({SampleTileSet(12, level), SampleTileSet(3, level)}, settings);
    int failures = 0;
    // Each damaged variant loads into a fresh list; only the count of failed loads is checked,
    // since some damage may still parse.
    loader_test::ForEachDamagedVariant(file, 10, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
      SCOPED_TRACE(what);
      std::vector<Game_TileSet> list;
      if (Load(bytes, list) == 0) ++failures;
    });
    EXPECT_GT(failures, 0);
  }
  // ExitCodes stays empty: no damaged file led the loader to an exit.
  EXPECT_TRUE(ExitCodes().empty());
}

}  // namespace
