// The graphic table on a started software screen: cutting, one entry per name, the failure reports, the lookup of
// names that failed, and the reload after a device reset.
#include "picture_test_support.h"

#include "library/graphics/graph_handle.h"
#include "runtime/data/game_folders.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/services/runtime_globals.h"

#include <filesystem>

namespace {

// Each test gets its own table; TearDown empties it first, which deletes the table's graph
// handles, before the base class tears down the screen.
class GraphicLoading : public PictureWorld {
 protected:
  void TearDown() override {
    table.ClearGraphicTable();
    PictureWorld::TearDown();
  }
  // Gives {-1, -1} when the size query fails, as it does for a deleted handle, so one pair
  // comparison covers both size and existence.
  static std::pair<int, int> Size(int graph) {
    int w = -1, h = -1;
    if (QueryGraphSize(graph, &w, &h) != 0) return {-1, -1};
    return {w, h};
  }
  Game_GraphicTable table;
};

TEST_F(GraphicLoading, CutsIntoCellsByCountOrBySize) {
  struct Case {
    const char* name;
    int width, height, a, b, mode;
    int across, down, cellWidth, cellHeight;
    size_t graphs;  // the whole image and its cells
  };
  // a and b are cell counts when mode is 0 and cell sizes when mode is 1; graphs is cells plus
  // one, e.g. 96 x 64 cut into 32 x 32 gives 3 x 2 = 6 cells and 7 graphs, while 20 / 40 rounds to
  // 0 so too_many keeps its counts but makes no cell.
  const Case cases[] = {
      {"size32.png", 96, 64, 32, 32, 1, 3, 2, 32, 32, 7},
      {"four.png", 100, 100, 4, 4, 0, 4, 4, 25, 25, 17},
      {"three.png", 100, 100, 3, 3, 0, 3, 3, 33, 33, 10},  // the last pixel column and row are in no cell
      {"big_cell.png", 20, 20, 32, 32, 1, 0, 0, 0, 0, 1},  // a cell larger than the image: no cells
      {"zero_count.png", 20, 20, 0, 2, 0, 0, 2, 0, 0, 1},  // counts and sizes of 0 cut nothing
      {"zero_size.png", 20, 20, 0, 0, 1, 0, 0, 0, 0, 1},
      {"too_many.png", 20, 20, 40, 1, 0, 40, 1, 0, 0, 1},  // cells below a pixel wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDataPng(c.name, c.width, c.height);
    ASSERT_TRUE(table.LoadGraphic(c.a, c.b, c.mode, c.name));
    const std::vector<int32_t>& entry = table.Lookup(c.name);
    ASSERT_EQ(entry.size(), c.graphs);
    EXPECT_EQ(Size(entry[0]), std::make_pair(c.width, c.height));
    // nameIndex gives the entry's position in the per-entry arrays, where the cut counts are kept
    // even when no cell was made.
    const int32_t index = table.nameIndex.at(c.name);
    EXPECT_EQ(table.cellsAcross[index], c.across);
    EXPECT_EQ(table.cellsDown[index], c.down);
    // Element 0 is the whole image; the cells follow from index 1.
    for (size_t i = 1; i < entry.size(); ++i) EXPECT_EQ(Size(entry[i]), std::make_pair(c.cellWidth, c.cellHeight));
  }
  EXPECT_TRUE(reports.empty());
  // Cells show their part of the image: the 96 x 64 picture's cells 0 and 2 of the top row are red and green.
  EXPECT_EQ(GraphPixel(table.Graph("size32.png", 1), 0, 0), kRed);
  // Graph counts the whole image as 0, so top-row cells 0 and 2 are graphs 1 and 3; pixel (31, 31)
  // of cell 2 is image pixel (95, 31).
  EXPECT_EQ(GraphPixel(table.Graph("size32.png", 3), 31, 31), kGreen);
}

TEST_F(GraphicLoading, OneEntryPerNameUntilCleared) {
  WriteDataPng("chip.png", 64, 64);
  ASSERT_TRUE(table.LoadGraphic(4, 4, 0, "chip.png"));
  ASSERT_TRUE(table.LoadGraphic(2, 2, 0, "chip.png"));  // the first cutting stays
  EXPECT_EQ(table.entries.size(), 1u);
  // 4 x 4 cells plus the whole image.
  EXPECT_EQ(table.Lookup("chip.png").size(), 17u);
  // An empty name succeeds without adding an entry.
  EXPECT_TRUE(table.LoadGraphic(1, 1, 0, ""));
  EXPECT_EQ(table.entries.size(), 1u);
  const int32_t old = table.Graph("chip.png", 0);
  // Clearing deletes every handle and forgets every name, so the same name can then be cut
  // differently and takes index 0 again.
  EXPECT_TRUE(table.ClearGraphicTable());
  EXPECT_EQ(Size(old).first, -1);  // deleted
  EXPECT_TRUE(table.nameIndex.empty());
  ASSERT_TRUE(table.LoadGraphic(2, 2, 0, "chip.png"));
  EXPECT_EQ(table.nameIndex.at("chip.png"), 0);
  EXPECT_EQ(table.Lookup("chip.png").size(), 5u);
}

// A missing file, a movie file, whose mixed-case extension is still refused, and a damaged image
// each give one report and add no entry.
TEST_F(GraphicLoading, FailuresAreReportedAndNamed) {
  EXPECT_FALSE(table.LoadGraphic(1, 1, 0, "none.png"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].line1, "■LoadGraphic error:以下のファイルが見つかりません");
  // This report gives the full path under the data folder and ends in a newline; the movie and
  // damaged-image reports name only the file.
  EXPECT_EQ(reports[0].line2, "■エラー:「" + DataFolderPath + "none.png」が見つかりません\n");
  EXPECT_EQ(reports[0].line3, "ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります");

  WriteDataBytes("clip.Mp4", "not an image, a movie");
  EXPECT_FALSE(table.LoadGraphic(1, 1, 0, "clip.Mp4"));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].line1, "■LoadGraphic error:動画ファイルは読み込めません");
  EXPECT_EQ(reports[1].line2, "clip.Mp4");

  WriteDataBytes("bad.png", "\x89PNG damaged");
  EXPECT_FALSE(table.LoadGraphic(1, 1, 0, "bad.png"));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].line1, "【アクセスエラー】ファイルにアクセスできませんでした。 ");
  EXPECT_EQ(reports[2].line2, "WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。");
  EXPECT_EQ(reports[2].line3, "bad.png");
  EXPECT_TRUE(table.entries.empty());
}

TEST_F(GraphicLoading, LookupOfAFailedNameGivesTheFirstEntryAndAnEmptyTableNone) {
  EXPECT_EQ(table.Graph("missing.png", 0), -1);
  EXPECT_TRUE(table.Lookup("missing.png").empty());
  EXPECT_TRUE(table.nameIndex.empty());  // nothing entered: the file may still load later

  // Once the table has an entry, a failed name is entered at index 0 and borrows that entry's
  // graphs.
  WriteDataPng("first.png", 8, 8);
  ASSERT_TRUE(table.LoadGraphic(2, 2, 0, "first.png"));
  EXPECT_FALSE(table.LoadGraphic(1, 1, 0, "missing.png"));
  EXPECT_EQ(table.Graph("missing.png", 0), table.Graph("first.png", 0));
  // first.png cut 2 x 2 has graphs 0 to 4, so 9 is out of range and gives -1.
  EXPECT_EQ(table.Graph("missing.png", 9), -1);
  EXPECT_EQ(table.nameIndex.at("missing.png"), 0);
  const size_t reported = reports.size();
  // The name is already in nameIndex, so the call succeeds without loading or reporting.
  EXPECT_TRUE(table.LoadGraphic(1, 1, 0, "missing.png"));  // not tried again
  EXPECT_EQ(reports.size(), reported);
}

TEST_F(GraphicLoading, ReloadGoesPastAMissingFileAndReadsEachEntryFromItsOwnFile) {
  WriteDataPng("a.png", 16, 16);
  WriteDataPng("b.png", 16, 16);
  WriteDataPng("c.png", 32, 16);
  for (const char* name : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(table.LoadGraphic(2, 1, 0, name));
  // A name that failed points at entry 0 (a.png): it must not be read into that entry.
  table.Lookup("gone.png");
  std::filesystem::remove("Data/b.png");
  const std::vector<int32_t> oldB = table.Lookup("b.png");

  // b.png's file is gone, so the reload returns false with one report yet still reloads a.png and
  // c.png.
  EXPECT_FALSE(table.ReLoadGraphic(1));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].line1, "■ReLoadGraphic error:ファイル " + DataFolderPath + "b.png が見つかりません\nb.png");
  EXPECT_EQ(reports[0].line2, "ファイル読み込みエラー");
  EXPECT_EQ(table.Lookup("b.png"), oldB);  // kept as it was
  for (auto [name, width] : {std::pair{"a.png", 16}, {"c.png", 32}}) {
    SCOPED_TRACE(name);
    const std::vector<int32_t>& entry = table.Lookup(name);
    ASSERT_EQ(entry.size(), 3u);
    EXPECT_EQ(Size(entry[0]), std::make_pair(width, 16));
    // Each file is cut 2 x 1, so its graphs are the whole image and two half-width cells, 16 / 2 =
    // 8 and 32 / 2 = 16 wide.
    EXPECT_EQ(Size(entry[2]), std::make_pair(width / 2, 16));
  }

  // Refilling keeps the handles.
  reports.clear();
  const std::vector<int32_t> a = table.Lookup("a.png");
  // With b.png still missing this fails again with one report, but a.png is refilled into its
  // existing handles: the handle values are unchanged and the cell still shows the image's pixels.
  EXPECT_FALSE(table.ReLoadGraphic(0));
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(table.Lookup("a.png"), a);
  EXPECT_EQ(GraphPixel(a[1], 0, 0), kRed);
  WriteDataPng("b.png", 16, 16);
  reports.clear();
  // With b.png written back every entry reloads and nothing is reported.
  EXPECT_TRUE(table.ReLoadGraphic(0));
  EXPECT_TRUE(reports.empty());
}

// LoadDividedGraphic works outside the table: the caller owns every handle it returns, so the test
// deletes them itself.
TEST_F(GraphicLoading, DividedLoadsFillTheCallersList) {
  WriteDataPng("skin.png", 30, 10);
  std::vector<int32_t> cells{7, 8};
  // A single cell returns the whole image and leaves the list alone; with more cells the list
  // becomes the whole image followed by the cells, 30 / 3 = 10 pixels wide each.
  const int32_t whole = LoadDividedGraphic(1, 1, &cells, false, "skin.png");
  ASSERT_GE(whole, 0);
  EXPECT_EQ(cells, (std::vector<int32_t>{7, 8}));  // one cell: the list stays as it was
  const int32_t divided = LoadDividedGraphic(3, 1, &cells, false, "skin.png");
  ASSERT_GE(divided, 0);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0], divided);
  EXPECT_EQ(Size(cells[3]), std::make_pair(10, 10));
  EXPECT_TRUE(reports.empty());
  for (int32_t g : cells) DeleteGraphHandle(g);
  DeleteGraphHandle(whole);

  // A true flag suppresses the missing-file report; with false the report gives the path and the
  // 3,1 cut.
  EXPECT_EQ(LoadDividedGraphic(3, 1, nullptr, true, "none.png"), -1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(LoadDividedGraphic(3, 1, nullptr, false, "none.png"), -1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].line1, "■ファイル " + DataFolderPath + "none.png (分割 3,1)が見つかりません\n");
  WriteDataBytes("broken.png", "no image");
  // Data that is not an image gives a different message, naming only the file.
  EXPECT_EQ(LoadDividedGraphic(1, 1, nullptr, false, "broken.png"), -1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].line1, "【ERROR】 ファイル[ broken.png ]が正常に読み込めませんでした。");
  // An empty name fails with -1.
  EXPECT_EQ(LoadDividedGraphic(1, 1, nullptr, false, ""), -1);
}

}  // namespace
