// Map files: written with the kit, read with LoadMapFile; layers, event order, pages, messages and damage.
#include <gtest/gtest.h>

#include "runtime/data/character_set.h"
#include "runtime/data/map_file.h"
#include "tests/tools/loader_test_support.h"
#include "tools/zarv-data/kit/map_file_writer.h"

using loader_test::Boxes;
using loader_test::ExitCodes;
using loader_test::LoaderGameFolder;

namespace {

// Builds an event whose position comes from its id (id 4 gives x 5, y 8) and with `pages` pages;
// page p gets trigger p, the graphic name plus p plus ".png", and two commands: args {101, p} with
// the name as text, then {-1}. commandCount and pageCount are set to match what is stored.
Game_MapEventData Event(int32_t id, const std::string& name, size_t pages) {
  Game_MapEventData event;
  event.id = id;
  event.name = name;
  event.x = id + 1;
  event.y = 2 * id;
  // Emptied first so the event ends with exactly `pages` pages, whatever a new event starts with.
  event.pages.clear();
  for (size_t p = 0; p < pages; ++p) {
    Game_EventPage page;
    page.graphicName = name + std::to_string(p) + ".png";
    page.trigger = static_cast<uint8_t>(p);
    page.commands.resize(2);
    page.commands[0].args = {101, static_cast<int32_t>(p)};
    page.commands[0].texts = {name};
    page.commands[1].args = {-1};
    page.commandCount = 2;
    event.pages.push_back(page);
  }
  event.pageCount = static_cast<int32_t>(pages);
  return event;
}

// Each cell holds l * 1000000 + x * 100 + y, so layer 2, column 3, row 4 holds 2000304, and a read
// that swaps layers or axes shows up as a mismatch.
Game_MapData SampleMap(int32_t width, int32_t height) {
  Game_MapData map;
  map.header.name = "地下迷宮　Ｂ１";
  map.header.tileSetId = 3;
  map.header.width = width;
  map.header.height = height;
  // Width and height are set first, because the layers are sized from them and then indexed as
  // layers[l][x][y].
  map.ResizeLayers();
  for (size_t l = 0; l < 3; ++l) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t y = 0; y < height; ++y) {
        map.layers[l][static_cast<size_t>(x)][static_cast<size_t>(y)] = static_cast<int32_t>(l * 1000000 + x * 100 + y);
      }
    }
  }
  map.events = {Event(1, "宝箱", 1), Event(4, "兵士", 3)};
  // Only the second event carries extra bytes, so the round trip compares both an event with them
  // and one without.
  map.events[1].extraBytes = {9, 8, 7};
  // Kept equal to the number of events in the list.
  map.header.eventCount = 2;
  return map;
}

// Load writes the bytes to Data/MapData/Test.mps in the temporary folder and reads them back by
// their data-relative name.
class MapFile : public LoaderGameFolder {
 protected:
  bool Load(const std::vector<uint8_t>& file, Game_MapData& map) {
    WriteData("MapData/Test.mps", file);
    return LoadMapFile(map, "MapData/Test.mps");
  }
  // Puts the global CharacterSetIndex back to 1 before the folder goes, so the next test starts
  // from that value whatever a load set.
  void TearDown() override {
    CharacterSetIndex = 1;
    LoaderGameFolder::TearDown();
  }
};

// A new map is 20 x 15 with three layers of kEmptyTileValue and the name "なし".
TEST_F(MapFile, DefaultMapHasEmptyLayersAndNoEvents) {
  Game_MapData map;
  EXPECT_EQ(map.header.name, "なし");
  ASSERT_EQ(map.layers.size(), 3u);
  ASSERT_EQ(map.layers[2].size(), 20u);
  EXPECT_EQ(map.layers[2][19].size(), 15u);
  EXPECT_EQ(map.layers[1][4][7], kEmptyTileValue);
  EXPECT_TRUE(map.events.empty());
}

// Covers both format bytes 0x65 and 0x66, both encodings, scrambled or not, zero columns or rows,
// and a 200 x 150 map. Each must read back equal without a message box or an exit.
TEST_F(MapFile, RoundTripOfATableOfMaps) {
  struct Case {
    const char* name;
    int32_t width, height;
    bool utf8, scrambled;
    uint8_t format;
  } cases[] = {{"utf8 scrambled", 7, 5, true, true, 0x66},  {"932 plain", 7, 5, false, false, 0x65},
               {"932 scrambled", 1, 1, false, true, 0x66},  {"no columns", 0, 5, true, true, 0x66},
               {"no rows", 6, 0, true, false, 0x66},        {"large", 200, 150, true, true, 0x65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game_MapData written = SampleMap(c.width, c.height);
    MapFileSettings settings;
    settings.envelope.utf8 = c.utf8;
    settings.envelope.scrambled = c.scrambled;
    settings.format = c.format;
    Game_MapData read;
    ASSERT_TRUE(Load(MakeMapFile(written, settings), read));
    EXPECT_EQ(read, written);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(ExitCodes().empty());
  }
}

// Without stored layers, the layers still come back sized from the header (4 x 3), every cell
// empty, and the events are still read.
TEST_F(MapFile, NoLayerDataKeepsEveryCellEmpty) {
  Game_MapData written = SampleMap(4, 3);
  MapFileSettings settings;
  settings.storeLayers = false;
  Game_MapData read;
  ASSERT_TRUE(Load(MakeMapFile(written, settings), read));
  ASSERT_EQ(read.layers.size(), 3u);
  for (const auto& layer : read.layers) {
    ASSERT_EQ(layer.size(), 4u);
    for (const auto& column : layer) EXPECT_EQ(column, std::vector<int32_t>(3, kEmptyTileValue));
  }
  EXPECT_EQ(read.events, written.events);
}

// Ids 5, 2, 9, 2 come back as b, d, a, c. FindMapEventIndex gives the position in that sorted
// list, or -1 for an id that is not there.
TEST_F(MapFile, EventsAreSortedByIdKeepingFileOrderForEqualIds) {
  Game_MapData written = SampleMap(2, 2);
  written.events = {Event(5, "a", 1), Event(2, "b", 1), Event(9, "c", 1), Event(2, "d", 1)};
  Game_MapData read;
  ASSERT_TRUE(Load(MakeMapFile(written), read));
  std::vector<std::string> names;
  for (const auto& event : read.events) names.push_back(event.name);
  EXPECT_EQ(names, std::vector<std::string>({"b", "d", "a", "c"}));
  EXPECT_EQ(FindMapEventIndex(read, 2), 0);
  EXPECT_EQ(FindMapEventIndex(read, 9), 3);
  EXPECT_EQ(FindMapEventIndex(read, 7), -1);
}

// pageCount stays 0, yet the event holds one default page.
TEST_F(MapFile, EventWithoutStoredPagesKeepsItsDefaultPage) {
  Game_MapData written = SampleMap(2, 2);
  written.events = {Event(0, "空", 0)};
  Game_MapData read;
  ASSERT_TRUE(Load(MakeMapFile(written), read));
  ASSERT_EQ(read.events.size(), 1u);
  EXPECT_EQ(read.events[0].pageCount, 0);
  ASSERT_EQ(read.events[0].pages.size(), 1u);
  EXPECT_EQ(read.events[0].pages[0], Game_EventPage());
}

// A missing file's box names it with the "Data/" prefix and offers OK and Cancel. An empty name
// gets its own text instead.
TEST_F(MapFile, MissingFileNamesTheFullPathOrTheMissingName) {
  Game_MapData map;
  EXPECT_FALSE(LoadMapFile(map, "MapData/None.mps"));
  EXPECT_FALSE(LoadMapFile(map, ""));
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].caption, "読み込みエラー");
  EXPECT_EQ(Boxes()[0].text, "マップファイル Data/MapData/None.mps がありません");
  EXPECT_EQ(Boxes()[0].type, kLoaderBoxOkCancel);
  EXPECT_EQ(Boxes()[1].text, "マップファイル名が設定されていないマップに移動しようとしました。");
}

// The map passed in starts filled, and format 0x64 leaves it reset: a default header, no layers,
// no events.
TEST_F(MapFile, WrongFormatByteLeavesTheMapResetAfterItsMessage) {
  MapFileSettings settings;
  settings.format = 0x64;
  Game_MapData read = SampleMap(3, 3);
  EXPECT_FALSE(Load(MakeMapFile(SampleMap(3, 3), settings), read));
  EXPECT_EQ(read.header, Game_MapHeader());
  EXPECT_TRUE(read.layers.empty());
  EXPECT_TRUE(read.events.empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "マップ移動エラー");
  EXPECT_EQ(Boxes()[0].text, "エラー：マップデータ MapData/Test.mps が破損しているか、\r\nマップファイル形式ではありません。");
}

// Flipping one bit of byte 2 ends the program with code 1 (recorded by the exit hook) and renames
// the file with ".broken".
TEST_F(MapFile, ChecksumMismatchRenamesTheFileAndEnds) {
  std::vector<uint8_t> file = MakeMapFile(SampleMap(3, 3));
  file[2] ^= 0x01;
  Game_MapData read;
  EXPECT_FALSE(Load(file, read));
  EXPECT_EQ(ExitCodes(), std::vector<int>({1}));
  EXPECT_TRUE(DataExists("MapData/Test.mps.broken"));
}

// Each body is written by hand: 0, format 0x66, name "x", 0, then width, height and event count.
// Two layer values or -1 follow, then a 0 byte. Every case must fail with exactly one box and no
// events.
TEST_F(MapFile, OversizedHeadersAreDamagedFiles) {
  struct Case {
    const char* name;
    int32_t width, height, events;
    bool layers;
  } cases[] = {{"negative width", -1, 5, 0, true},           {"negative height", 5, -1, 0, true},
               {"layers beyond the file", 50000, 50000, 0, true}, {"huge size without layers", 50000, 50000, 0, false},
               {"huge width, no rows", 2000000000, 0, 0, true},   {"events beyond the file", 1, 1, 100000, true},
               {"negative event count", 1, 1, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, because the box count is checked per case.
    Boxes().clear();
    StoredFormWriter body;
    body.Int32(0).Byte(0x66).Text("x").Int32(0).Int32(c.width).Int32(c.height).Int32(c.events);
    if (c.layers) {
      body.Int32(1).Int32(2);
    } else {
      body.Int32(-1);
    }
    body.Byte(0);
    Game_MapData read;
    EXPECT_FALSE(Load(WrapDataEnvelope(MapFileEnvelope, body.Data(), PlainGameFileSettings().envelope), read));
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(read.events.empty());
  }
}

TEST_F(MapFile, TruncatedAndCorruptedFilesFailCleanly) {
  MapFileSettings settings;
  static_cast<GameFileSettings&>(settings) = PlainGameFileSettings();
  const std::vector<uint8_t> file = MakeMapFile(SampleMap(3, 2), settings);
  int failures = 0;
  // The first 20 bytes are only ever cut, never changed. A failed load must leave no events. At
  // least one variant must fail, and none may end the program.
  loader_test::ForEachDamagedVariant(file, 20, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    Game_MapData read;
    if (!Load(bytes, read)) {
      ++failures;
      EXPECT_TRUE(read.events.empty());
    }
  });
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(ExitCodes().empty());
}

}  // namespace
