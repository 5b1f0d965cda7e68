// Picture layers over real graphs: pruning of released files, both reload modes, the reload of one file (ASCII
// case ignored) and the picture name lookup.
#include "picture_test_support.h"

#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/picture_table/picture_update.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pictures here use real graphs: two 8 × 8 images are written for every test, and TearDown
// restores the picture services that some tests replace.
class PictureLayersTest : public PictureGraphWorld {
 protected:
  void SetUp() override {
    PictureGraphWorld::SetUp();
    FrameTimeUnit = 1;
    WriteDataImage("a.png", 8, 8);
    WriteDataImage("b.png", 8, 8);
  }
  void TearDown() override {
    PictureServices = PictureServiceTable();
    PictureGraphWorld::TearDown();
  }
  // Shows `name` split sx x sy on picture `number` of the live table (inserted in order when new).
  static Game_PictureEntry& Show(int32_t number, const std::string& name, int32_t sx = 1, int32_t sy = 1) {
    Game_PictureEntry& picture = LivePicture(number);
    picture.Show(sx, sy, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kKeepColour, 0, false, 0, name);
    return picture;
  }
  // Assumes the number is already in the table; the lookup's result is not checked.
  static Game_PictureEntry& At(int32_t number) {
    int32_t index = 0;
    FindPictureIndex(number, index);
    return PictureTable.entries[index];
  }
  // Counts every cache entry with this name, so one file cached for two split forms counts as 2.
  static int Cached(const std::string& name) {
    int count = 0;
    for (const std::string& n : PictureFileCache.cachedFileNames) count += n == name;
    return count;
  }
};

TEST_F(PictureLayersTest, SharedFileStaysWhileAnyOtherPictureShowsIt) {
  Show(1, "a.png");
  Show(2, "a.png");
  const int32_t graph = At(1).graphHandle;
  // Picture 1 switches to b.png while picture 2 still shows a.png, so the update must keep a.png
  // cached and its graph valid.
  Show(1, "b.png");
  UpdatePictures();
  EXPECT_EQ(Cached("a.png"), 1);
  EXPECT_TRUE(IsValidGraphHandle(graph));
  At(2).Erase(1, 0, kKeepColour);
  // With no picture left showing a.png, the update prunes the cache entry and deletes its graph.
  UpdatePictures();
  EXPECT_EQ(Cached("a.png"), 0);
  EXPECT_FALSE(IsValidGraphHandle(graph));
  EXPECT_EQ(Cached("b.png"), 1);
}

// A picture kept in the table by a queued step still names a.png after its erase, yet its file is
// released.
TEST_F(PictureLayersTest, TheReleasingPictureDoesNotCountAsAUser) {
  Game_PictureEntry& p = Show(1, "a.png");
  p.delayQueue = {{100, 2}};  // keeps the erased picture in the table
  p.delayQueueStrings = {{""}};
  p.Erase(1, 0, kKeepColour);
  UpdatePictures();
  ASSERT_EQ(PictureTable.entries.size(), 1u);
  EXPECT_EQ(PictureTable.entries[0].fileName, "a.png");
  EXPECT_EQ(Cached("a.png"), 0);
}

TEST_F(PictureLayersTest, AFileCachedTwiceGoesTwice) {
  Show(1, "a.png");
  // The 2 × 2 split of the same file makes a second cache entry; erasing both pictures must leave
  // the table and the cache empty.
  Show(2, "a.png", 2, 2);
  EXPECT_EQ(Cached("a.png"), 2);
  At(1).Erase(1, 0, kKeepColour);
  At(2).Erase(1, 0, kKeepColour);
  UpdatePictures();
  EXPECT_TRUE(PictureTable.entries.empty());
  EXPECT_EQ(PictureFileCache.Count(), 0);
}

// Reload mode 0 keeps the split cells and the cached ones, while mode 1 deletes them and makes
// four new cells.
TEST_F(PictureLayersTest, ModeZeroKeepsTheCellsModeOneRenewsThem) {
  Game_PictureEntry& p = Show(1, "a.png", 2, 2);
  const std::vector<int32_t> cells = p.splitHandles;
  ReloadPictureGraphics(0);
  EXPECT_EQ(At(1).splitHandles, cells);
  EXPECT_EQ(PictureFileCache.cachedSplitHandles[0], cells);
  ReloadPictureGraphics(1);
  EXPECT_NE(At(1).splitHandles, cells);
  EXPECT_EQ(At(1).splitHandles, PictureFileCache.cachedSplitHandles[0]);
  EXPECT_EQ(At(1).splitHandles.size(), 4u);
  // The 8-pixel-wide image split in two gives cells 4 pixels wide.
  EXPECT_EQ(At(1).width, 4);
  for (int32_t cell : cells) EXPECT_FALSE(IsValidGraphHandle(cell));
}

TEST_F(PictureLayersTest, ModeOneDeletesTheOldFilterCopy) {
  PictureServices.softwareDrawing = [] { return true; };  // the copy is a fresh load of the file
  Game_PictureEntry& p = Show(1, "a.png");
  p.ApplyEffect(24, 0, 0, 0, 1);  // invert: a filter copy of its own
  ASSERT_NE(At(1).filterGraph, -1);
  // The first mode-1 reload creates the copy; the handle count is taken after it, so the second
  // reload must free the old copy as it makes the new one.
  ReloadPictureGraphics(1);
  ASSERT_NE(At(1).filterGraph, -1);
  const int handles = GetGraphHandleCount();
  const int32_t copy = At(1).filterGraph;
  ReloadPictureGraphics(1);
  EXPECT_EQ(GetGraphHandleCount(), handles);  // nothing leaks per reload
  EXPECT_FALSE(IsValidGraphHandle(copy));
  EXPECT_NE(At(1).filterGraph, -1);
  // The unfiltered handle points at the fresh cached graph, and the single filter is kept for
  // reapplying.
  EXPECT_EQ(At(1).unfilteredGraphHandle, PictureFileCache.cachedGraphHandles[0]);
  EXPECT_EQ(At(1).filterList.size(), 1u);
}

// A device restore gives drawn graphs back empty: the filter copy is drawn and filtered again from the refilled
// source, and the old copy does not stay behind.
TEST_F(PictureLayersTest, ModeZeroDrawsTheFilterCopyAgain) {
  // On a device the copy is a drawable graph; this screen makes none with alpha, so the copy is the software
  // one, which the reload treats alike.
  PictureServices.softwareDrawing = [] { return true; };
  WriteDataImage("q.png", 16, 16);
  Show(1, "q.png", 2, 2);
  At(1).ApplyEffect(24, 0, 0, 0, 0);  // invert
  ASSERT_NE(At(1).filterGraph, -1);
  const int32_t copy = At(1).filterGraph;
  // Cell 1 at (2, 2) shows the inverted green of the source.
  ASSERT_EQ(GraphPixel(At(1).splitHandles[1], 2, 2) & 0xFFFFFF, kGreen ^ 0xFFFFFF);
  ASSERT_EQ(FillGraphWithColor(copy, 0, 0, 0, 0), 0);  // what the lost device leaves in it
  const int graphs = GetGraphHandleCount();
  ReloadPictureGraphics(0);
  ASSERT_NE(At(1).filterGraph, -1);
  EXPECT_FALSE(IsValidGraphHandle(copy));
  EXPECT_EQ(GetGraphHandleCount(), graphs);
  EXPECT_EQ(At(1).unfilteredGraphHandle, PictureFileCache.cachedGraphHandles[0]);
  EXPECT_EQ(At(1).filterList.size(), 1u);
  ASSERT_EQ(At(1).splitHandles.size(), 4u);
  // A copy left empty would read 0 everywhere; inverted red and green in cells 0 and 1 show the
  // copy was filtered again from the refilled source.
  EXPECT_EQ(GraphPixel(At(1).splitHandles[0], 2, 2) & 0xFFFFFF, kRed ^ 0xFFFFFF);
  EXPECT_EQ(GraphPixel(At(1).splitHandles[1], 2, 2) & 0xFFFFFF, kGreen ^ 0xFFFFFF);
  EXPECT_EQ(GraphPixel(At(1).splitHandles[3], 2, 2) & 0xFFFFFF, 0u);
}

// "A.PNG" matches "a.png" by ASCII case, so only picture 1 gets new cells, the cache stays at one
// entry and picture 2 is untouched.
TEST_F(PictureLayersTest, ReloadOfOneFileIgnoresAsciiCase) {
  Show(1, "a.png", 2, 1);
  Show(2, "b.png");
  const std::vector<int32_t> cells = At(1).splitHandles, other = At(2).splitHandles;
  ReloadPicturesUsingFile("A.PNG");
  EXPECT_NE(At(1).splitHandles, cells);
  EXPECT_EQ(At(1).splitHandles.size(), 2u);
  EXPECT_EQ(At(2).splitHandles, other);
  EXPECT_EQ(Cached("a.png"), 1);
  for (int32_t cell : cells) EXPECT_FALSE(IsValidGraphHandle(cell));
}

TEST_F(PictureLayersTest, ScreenshotReloadInSmallLetters) {
  ScreenWidth = 160;
  ScreenHeight = 120;
  Game_PictureEntry& p = Show(1, "<SCREENSHOT>");
  ASSERT_FALSE(p.isErased);
  ASSERT_EQ(p.splitHandles.size(), 1u);
  const int32_t cell = p.splitHandles[0];
  // The lower-case name must still renew the split cell of the screenshot picture.
  ReloadPicturesUsingFile("<screenshot>");
  EXPECT_NE(At(1).splitHandles[0], cell);
  EXPECT_FALSE(IsValidGraphHandle(cell));
  EXPECT_TRUE(IsValidGraphHandle(At(1).graphHandle));  // the capture's graph is the system state's and stays
}

TEST_F(PictureLayersTest, ADeviceResetGivesCapturePicturesTheNewCaptureGraph) {
  ScreenWidth = 160;
  ScreenHeight = 120;
  // CaptureScreen(1) returns 1 and leaves the map capture in mapCaptureGraph, which the picture
  // shows split 2 × 1.
  ASSERT_EQ(SystemState.CaptureScreen(1), 1);
  const int32_t oldGraph = SystemState.mapCaptureGraph;
  Show(1, "<MAP_SCREENSHOT>", 2, 1);
  ASSERT_EQ(At(1).graphHandle, oldGraph);
  const std::vector<int32_t> cells = At(1).splitHandles;
  // The reload replaces the capture graph; the picture, the cache entry and two new cells must all
  // follow the new graph.
  ReloadPictureGraphics(0);
  EXPECT_NE(SystemState.mapCaptureGraph, oldGraph);
  EXPECT_FALSE(IsValidGraphHandle(oldGraph));
  EXPECT_EQ(At(1).graphHandle, SystemState.mapCaptureGraph);  // no picture keeps the deleted graph
  EXPECT_EQ(PictureFileCache.cachedGraphHandles[0], SystemState.mapCaptureGraph);
  ASSERT_EQ(At(1).splitHandles.size(), 2u);
  for (int32_t cell : At(1).splitHandles) EXPECT_TRUE(IsValidGraphHandle(cell));
  for (int32_t cell : cells) EXPECT_FALSE(IsValidGraphHandle(cell));
}

TEST_F(PictureLayersTest, AReloadBuildsTheMaskScreenAgain) {
  const MaskScreenCalls saved = MaskCalls;
  // Static so the captureless lambda can record into it.
  static std::vector<int> fills;
  fills.clear();
  MaskCalls.clearMaskScreenTo = [](int value) {
    fills.push_back(value);
    return 0;
  };
  // The cache is reset before and after, and the original mask calls are restored, so no other
  // test sees this state.
  MaskCache = Game_MaskCache();
  MaskCache.Fill(1);
  ReloadPictureGraphics(0);
  // Two clears to 1 are expected across the Fill and the reload.
  EXPECT_EQ(fills, (std::vector<int>{1, 1}));
  EXPECT_EQ(MaskCache.maskScreenCreated, 1);
  MaskCache.Clear();
  MaskCalls = saved;
  MaskCache = Game_MaskCache();
}

TEST_F(PictureLayersTest, PictureNameLookup) {
  Show(3, "a.png");
  EXPECT_EQ(GetPictureFileName(3), "a.png");
  // An unknown number yields the text "<<NotFound>>", not an empty string.
  EXPECT_EQ(GetPictureFileName(4), "<<NotFound>>");
  Game_PictureEntry text;
  text.pictureNumber = 9;
  text.isTextPicture = 1;
  // The text holds an embedded NUL; the lookup returns only the part before it.
  text.textSprite.sourceText = std::string("hello\0rest", 10);
  PictureTable.entries.push_back(text);
  // The entry is appended by hand rather than shown, so the index is rebuilt before the lookup.
  PictureTable.RebuildSampleIndex();
  EXPECT_EQ(GetPictureFileName(9), "hello");
}

}  // namespace
