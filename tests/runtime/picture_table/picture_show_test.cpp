// The picture shows: delayed commands, split and sprite limits, the continuation from the shown state, origin
// compensation, shape keywords and the cut prefix, the pattern check, the extended and string forms, and the
// show commands over number ranges.
#include "picture_test_support.h"

#include "library/graphics/graph_handle.h"
#include "runtime/data/basic_info.h"
#include "runtime/map/map_state.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_show_commands.h"
#include "runtime/picture_table/picture_show_names.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Shows an image picture with the given split, position, frames, zoom and origin; the rest neutral.
void ShowImage(Game_PictureEntry& p, const std::string& name, int32_t splitX, int32_t splitY, int32_t x, int32_t y,
               int32_t frames = 0, int32_t zoom = 100, int32_t origin = 0, int32_t pattern = 1) {
  // Opacity 255, blend 0, angle 0, no colour change and delay 0, so the show takes effect at once.
  p.Show(splitX, splitY, x, y, pattern, 255, 0, frames, zoom, zoom, 0, origin, kKeepColour, 0, false, 0, name);
}

void ShowShape(Game_PictureEntry& p, const std::string& name) {
  // A 40 by 30 split with 4 in the argument before the name, where ShowImage passes 0.
  p.Show(40, 30, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kKeepColour, 0, false, 4, name);
}

class PictureShowTest : public PictureGraphWorld {
 protected:
  void SetUp() override {
    PictureGraphWorld::SetUp();
    // One frame unit per step, so continued moves below use whole frames; scroll at 0 keeps
    // earlier scroll out of the targets.
    FrameTimeUnit = 1;
    MapState.scrollX = MapState.scrollY = 0;
  }
  void TearDown() override {
    // Cleared so the behaviour version set by the extended-show test does not reach later tests.
    GameBasicInfo.settingValues.clear();
    PictureGraphWorld::TearDown();
  }
};

class PictureShowReportTest : public PictureReportWorld {};

TEST_F(PictureShowReportTest, DelayQueuesTheCommandAndChangesNothing) {
  Game_PictureEntry p;
  p.pictureNumber = 5;
  // A delay of 3 only queues the command.
  p.Show(2, 3, 10, 20, 4, 128, 0x105, 30, 150, 160, 900, 1, kKeepColour, 3, true, 4, "<SQUARE>");
  const int32_t extendedX[4] = {1, 2, 3, 4}, extendedY[4] = {5, 6, 7, 8};
  p.ShowExtended(1, 1, extendedX, extendedY, 1, 255, 0, 10, 100, 100, 0, 0, kKeepColour, 2, false, 5, "a.png");
  p.ShowString(7, 8, 1, 255, 0, 10, 100, 100, 0, 0, kKeepColour, 1, false, "text");

  ASSERT_EQ(p.delayQueue.size(), 3u);
  // The delay first, then the argument before the name, then the remaining numbers in call order,
  // with the flag true stored as 1.
  EXPECT_EQ(p.delayQueue[0], (std::vector<int32_t>{3, 4, 2, 3, 10, 20, 4, 128, 0x105, 30, 150, 160, 900, 1,
                                                    kKeepColour, 1}));
  // The extended form queues 22 numbers, with its two four-corner arrays inline.
  EXPECT_EQ(p.delayQueue[1].size(), 22u);
  EXPECT_EQ(p.delayQueue[1][0], 2);
  EXPECT_EQ(p.delayQueue[1][1], 5);
  EXPECT_EQ(p.delayQueue[2].size(), 14u);
  EXPECT_EQ(p.delayQueue[2][1], 1);
  // Names are kept in a parallel list, one per queued entry, in queue order.
  EXPECT_EQ(p.delayQueueStrings, (std::vector<std::vector<std::string>>{{"<SQUARE>"}, {"a.png"}, {"text"}}));
  // Nothing else moved: the record is still a fresh one.
  Game_PictureEntry fresh;
  EXPECT_EQ(p.graphicsMissing, fresh.graphicsMissing);
  EXPECT_EQ(p.isWindowPicture, 0);
  EXPECT_EQ(p.isTextPicture, 0);
  EXPECT_EQ(p.followsMap, 0);
  EXPECT_EQ(p.fileName, "");
  EXPECT_EQ(p.xTarget, 0);
  EXPECT_EQ(p.framesLeft, 0);
  EXPECT_EQ(p.shapeKind, -1);
  EXPECT_TRUE(CaughtReports().empty());
}

TEST_F(PictureShowReportTest, ShapeKeywordsSetKindDirectionAndFill) {
  struct Case {
    const char* name;
    bool shown;
    int32_t kind, direction, fill;
    bool report;
  };
  const Case cases[] = {
      {"<SQUARE>", true, 0, 9, 1, false},
      {"<SQUARE>FRAME", true, 0, 9, 0, false},
      {"<LINE>FRAME", true, 1, 9, 1, false},  // a line has no outline form
      {"<CIRCLE>FRAME", true, 2, 9, 0, false},
      {"<TRI-DOWN>", true, 3, 1, 1, false},
      {"<TRI-LEFT>", true, 3, 2, 1, false},
      {"<TRI-RIGHT>FRAME", true, 3, 3, 0, false},
      {"<TRI-UP>", true, 3, 4, 1, false},
      {"<TRI-SIDE>", true, 3, 9, 1, true},  // reported, the old direction kept
      {"<GRADX-999-000>", true, 4, 999000, 1, false},
      {"<GRADY-911-119>", true, 5, 911119, 1, false},
      {"<GRADX-99-000>", false, -1, 9, 1, true},  // 14 characters: no keyword
      {"<square>", false, -1, 9, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, because each case checks its own reports.
    CaughtReports().clear();
    Game_PictureEntry p;
    p.pictureNumber = 2;
    // Preset to 9, so a case that leaves the direction alone shows 9.
    p.shapeDirection = 9;
    ShowShape(p, c.name);
    EXPECT_EQ(p.isErased, c.shown ? 0 : 1);
    // Set even when the name is refused and the picture erased.
    EXPECT_EQ(p.isWindowPicture, 1);
    if (c.shown) {
      EXPECT_EQ(p.shapeKind, c.kind);
      EXPECT_EQ(p.fileName, c.name);
      EXPECT_EQ(p.framesLeft, 0);
    }
    EXPECT_EQ(p.shapeDirection, c.direction);
    EXPECT_EQ(p.shapeFillOrThickness, c.fill);
    EXPECT_EQ(!CaughtReports().empty(), c.report);
  }
}

TEST_F(PictureShowReportTest, NoSuchShapeNamesTheShapeAskedFor) {
  Game_PictureEntry p;
  ShowShape(p, "<STAR>");
  ASSERT_EQ(CaughtReports().size(), 1u);
  EXPECT_NE(CaughtReports()[0][0].find("<STAR>"), std::string::npos);
  // The message names the shape text, not the FileName field.
  EXPECT_EQ(CaughtReports()[0][0].find("FileName"), std::string::npos);
  EXPECT_EQ(p.isErased, 1);
}

TEST(PictureShowNames, CutPrefixReadsWhatItCanAndNeverPassesTheName) {
  struct Case {
    const char* name;
    int32_t x, width, y, height;
    bool closed;
    const char* file;
  };
  const Case cases[] = {
      {"<CUT/X10-50/Y0-20>face.png", 10, 40, 0, 20, true, "face.png"},
      {"<CUT/X0-32/Y0-32>icons.png", 0, 32, 0, 32, true, "icons.png"},
      // A missing delimiter makes every number after it 0.
      {"<CUT/X10-50/Y0-20face.png", 10, 40, 0, 20, false, ""},
      {"<CUT/X10-50/0-20>face.png", 10, 40, 0, 0, false, ""},
      {"<CUT/X1050Y020>face.png", 1050, -1050, 0, 0, false, ""},
      {"<CUT/X-/Y->abcd", 0, 0, 0, 0, true, "abcd"},
      {"<CUT/X99999999999-1/Y-", 2147483647, 1 - 2147483647, 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(HasCutPrefix(c.name));
    const PictureCutPrefix cut = ReadCutPrefix(c.name);
    EXPECT_EQ(cut.cutX, c.x);
    EXPECT_EQ(cut.cutWidth, c.width);
    EXPECT_EQ(cut.cutY, c.y);
    EXPECT_EQ(cut.cutHeight, c.height);
    EXPECT_EQ(cut.closed, c.closed);
    EXPECT_EQ(cut.file, c.file);
  }
  // One character short of the 14 that a prefix needs.
  EXPECT_FALSE(HasCutPrefix("<CUT/X0-1/Y0-"));  // 13 characters
}

TEST_F(PictureShowTest, SplitLimitsRefuseTenThousandCellsAndAcceptOneLess) {
  WriteDataImage("big.png", 99, 101);
  Game_PictureEntry refused;
  refused.pictureNumber = 1;
  // 100 by 100 is 10000 cells and is refused; 99 by 101 below is 9999 cells, one handle each.
  ShowImage(refused, "big.png", 100, 100, 0, 0);
  EXPECT_EQ(refused.isErased, 1);
  // A refused show leaves no graph handle.
  EXPECT_EQ(refused.graphHandle, 0);
  ASSERT_EQ(CaughtReports().size(), 1u);

  CaughtReports().clear();
  Game_PictureEntry shown;
  shown.pictureNumber = 2;
  ShowImage(shown, "big.png", 99, 101, 0, 0);
  EXPECT_EQ(shown.isErased, 0);
  EXPECT_EQ(shown.splitHandles.size(), 9999u);
  EXPECT_TRUE(CaughtReports().empty());
}

TEST_F(PictureShowTest, SpriteLimitCountsTheHandlesInUse) {
  WriteDataImage("a.png", 16, 16);
  std::vector<int> filler;
  while (GetGraphHandleCount() < 31990) filler.push_back(MakeEmptyGraph(1, 1, 0));
  ASSERT_EQ(GetGraphHandleCount(), 31990);
  Game_PictureEntry refused;
  ShowImage(refused, "a.png", 10, 1, 0, 0);
  EXPECT_EQ(refused.isErased, 1);
  EXPECT_EQ(CaughtReports().size(), 1u);
  Game_PictureEntry shown;
  ShowImage(shown, "a.png", 9, 1, 0, 0);
  EXPECT_EQ(shown.isErased, 0);
  EXPECT_EQ(shown.splitHandles.size(), 9u);
  // Frees the fillers, so later tests start from the earlier handle count.
  for (int g : filler) DeleteGraphHandle(g);
}

TEST_F(PictureShowTest, SplitBelowOneIsRaisedAndReportedOnlyInTestPlay) {
  WriteDataImage("a.png", 16, 16);
  for (int testPlay : {1, 0}) {
    SCOPED_TRACE(testPlay);
    TestPlay = testPlay;
    CaughtReports().clear();
    Game_PictureEntry p;
    p.pictureNumber = 7;
    // A split X of 0 is raised to 1, giving 1 by 3 = 3 cells.
    ShowImage(p, "a.png", 0, 3, 0, 0);
    EXPECT_EQ(p.isErased, 0);
    EXPECT_EQ(p.splitX, 1);
    EXPECT_EQ(p.splitY, 3);
    EXPECT_EQ(p.splitHandles.size(), 3u);
    EXPECT_EQ(CaughtReports().size(), testPlay ? 1u : 0u);
  }
}

TEST_F(PictureShowTest, FirstShowFadesInAtItsTargets) {
  WriteDataImage("a.png", 32, 32);
  Game_PictureEntry p;
  // The packed colour channels 150 and 50 come out below as 127 and -127.
  p.Show(1, 1, 40, 50, 1, 200, 0, 30, 150, 120, 450, 0, (150 << 16) | (100 << 8) | 50, 0, false, 0, "a.png");
  // A first show fades in from opacity 0, while position, zoom and angle start at their targets.
  EXPECT_EQ(p.opacityPrevious, 0);
  EXPECT_EQ(p.opacityTarget, 200);
  EXPECT_EQ(p.framesLeft, 30);
  EXPECT_EQ(p.duration, 30);
  EXPECT_EQ(p.xPrevious, 40);
  EXPECT_EQ(p.yPrevious, 50);
  EXPECT_EQ(p.zoomXPrevious, 150);
  EXPECT_EQ(p.anglePrevious, 450);
  EXPECT_EQ(p.colorRTarget, 127);
  EXPECT_EQ(p.colorBTarget, -127);
  EXPECT_EQ(p.colorRPrevious, 127);
  EXPECT_EQ(p.fileName, "a.png");
  // The shown file is also held.
  EXPECT_EQ(p.heldFileName, "a.png");
}

TEST_F(PictureShowTest, ShowMidMoveContinuesFromTheShownValues) {
  WriteDataImage("a.png", 32, 32);
  Game_PictureEntry p;
  ShowImage(p, "a.png", 2, 2, 0, 0);
  // A move half done: 11 frames left of 20; the continuation takes one frame unit first.
  p.xTarget = 100;
  p.xPrevious = 0;
  p.zoomXTarget = 200;
  p.zoomXPrevious = 100;
  p.opacityTarget = 255;
  p.opacityPrevious = 55;
  p.pattern = 3;
  p.previousPattern = 1;
  p.framesLeft = 11;
  p.duration = 20;
  ShowImage(p, "a.png", 2, 2, 300, 0, 10, 100, 0, 4);
  // After one frame unit, 10 of 20 frames are left, so half the move is done: x 0 + 100 * 0.5 =
  // 50, zoom 100 + 100 * 0.5 = 150 and opacity 55 + 200 * 0.5 = 155.
  EXPECT_EQ(p.xPrevious, 50);
  EXPECT_EQ(p.zoomXPrevious, 150);
  EXPECT_EQ(p.opacityPrevious, 155);
  EXPECT_EQ(p.previousPattern, 1);  // pattern and blend keep their values
  EXPECT_EQ(p.xTarget, 300);
  EXPECT_EQ(p.pattern, 4);
  // The new show's 10 frames replace the old count.
  EXPECT_EQ(p.framesLeft, 10);
}

TEST_F(PictureShowTest, SavedDurationZeroDividesByOne) {
  WriteDataImage("a.png", 32, 32);
  WriteDataImage("b.png", 32, 32);
  Game_PictureEntry p;
  ShowImage(p, "a.png", 1, 1, 0, 0);
  p.fourCornerMode = 1;
  for (int k = 0; k < 4; ++k) {
    p.cornerXTarget[k] = 10 * k;
    p.cornerXPrevious[k] = 20;
  }
  p.framesLeft = 8;
  p.duration = 0;  // as a damaged save carries it
  ShowImage(p, "b.png", 1, 1, 0, 0);
  // Showing another file ends the four-corner mode.
  EXPECT_EQ(p.fourCornerMode, 0);
  EXPECT_TRUE(std::isfinite(p.xPrevious));
  // With the saved duration 0 the continuation still gives finite values.
  EXPECT_TRUE(std::isfinite(p.zoomXPrevious));
}

TEST_F(PictureShowTest, OriginChangeKeepsTheShownPlaceAtTheShownZoom) {
  WriteDataImage("a.png", 100, 60);
  Game_PictureEntry p;
  ShowImage(p, "a.png", 1, 1, 10, 20, 0, 200, 0);
  // At zoom 200, the 100 by 60 image is 200 by 120, so the new origin keeps the place by adding
  // half of that: x 10 + 100 = 110 and y 20 + 60 = 80.
  ShowImage(p, "a.png", 1, 1, 10, 20, 30, 200, 1);
  EXPECT_EQ(p.xPrevious, 110);
  EXPECT_EQ(p.yPrevious, 80);
  EXPECT_EQ(p.originKind, 1);
}

TEST_F(PictureShowTest, CutIsFittedIntoTheCell) {
  WriteDataImage("icons.png", 32, 32);
  Game_PictureEntry p;
  ShowImage(p, "<CUT/X0-32/Y0-32>icons.png", 2, 2, 0, 0);
  EXPECT_EQ(p.isErased, 0);
  EXPECT_EQ(p.isCut, 1);
  EXPECT_EQ(p.cutX, 0);
  EXPECT_EQ(p.cutY, 0);
  // 32 pixels over 2 cells gives a 16-pixel cut in each direction.
  EXPECT_EQ(p.cutWidth, 16);
  EXPECT_EQ(p.cutHeight, 16);
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.height, 16);
  // The stored name is the file after the prefix.
  EXPECT_EQ(p.fileName, "icons.png");
}

TEST_F(PictureShowTest, PatternBeyondTheCellsIsReportedAndTheFramesStay) {
  WriteDataImage("a.png", 32, 32);
  Game_PictureEntry p;
  p.pictureNumber = 3;
  ShowImage(p, "a.png", 2, 2, 0, 0, 40);
  // Pattern 5 is past the 2 by 2 = 4 cells.
  ShowImage(p, "a.png", 2, 2, 0, 0, 90, 100, 0, 5);
  ASSERT_EQ(CaughtReports().size(), 1u);
  EXPECT_NE(CaughtReports()[0][0].find("Max4"), std::string::npos) << CaughtReports()[0][0];
  EXPECT_EQ(p.pattern, 5);
  // 40 minus the one frame unit gives 39, and the new show's 90 frames are not taken.
  EXPECT_EQ(p.framesLeft, 39);  // continued, not restarted
  EXPECT_EQ(p.duration, 40);
}

TEST_F(PictureShowTest, ExtendedShowFromVersion312EndsUnturnedAtFullSize) {
  WriteDataImage("a.png", 32, 32);
  const int32_t xs[4] = {0, 100, 0, 100}, ys[4] = {0, 0, 50, 50};
  for (int32_t version : {311, 312}) {
    SCOPED_TRACE(version);
    // Every setting is 0 except the behaviour version under test.
    GameBasicInfo.settingValues.assign(BasicInfoValues::Count, 0);
    GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = version;
    Game_PictureEntry p;
    p.ShowExtended(1, 1, xs, ys, 1, 255, 0, 20, 150, 150, 300, 0, kKeepColour, 0, false, 5, "a.png");
    EXPECT_EQ(p.fourCornerMode, 1);
    EXPECT_EQ(p.cornerXTarget[1], 100);
    EXPECT_EQ(p.cornerYPrevious[3], 50);
    EXPECT_EQ(p.opacityPrevious, 0);
    // From 312 the targets drop the asked angle 300 and zoom 150.
    EXPECT_EQ(p.angleTarget, version >= 312 ? 0 : 300);
    EXPECT_EQ(p.zoomXTarget, version >= 312 ? 100 : 150);
  }
}

TEST_F(PictureShowTest, MapFollowingPositionIsKeptInMapPixels) {
  WriteDataImage("a.png", 16, 16);
  // 403 quarter pixels give 100 whole; -81 gives -20, so the targets are 10 + 100 = 110 and 10 -
  // 20 = -10.
  MapState.scrollX = 403;  // quarter pixels: 100 whole pixels
  MapState.scrollY = -81;
  Game_PictureEntry p;
  // Blend 0x100 makes the picture follow the map.
  p.Show(1, 1, 10, 10, 1, 255, 0x100, 0, 100, 100, 0, 0, kKeepColour, 0, false, 0, "a.png");
  EXPECT_EQ(p.followsMap, 1);
  EXPECT_EQ(p.xTarget, 110);
  EXPECT_EQ(p.yTarget, -10);
  MapState.scrollX = MapState.scrollY = 0;
}

// A save keeps the file name but not the held one: after a load, showing the same file again holds it, so that a
// later switch to another file releases the first one's cached graphs.
TEST_F(PictureShowTest, ShowLoadShowSwitchReleasesTheFirstFile) {
  WriteDataImage("a.png", 16, 16);
  WriteDataImage("b.png", 16, 16);
  Game_PictureEntry p;
  p.pictureNumber = 7;
  ShowImage(p, "a.png", 1, 1, 0, 0);
  p.heldFileName.clear();  // as the save reader leaves it
  ShowImage(p, "a.png", 1, 1, 0, 0);
  EXPECT_EQ(p.heldFileName, "a.png");
  ShowImage(p, "b.png", 1, 1, 0, 0);
  // The release is recorded against picture 7.
  EXPECT_EQ(PictureFileCache.releasedFiles.count("a.png"), 1u);
  EXPECT_EQ(PictureFileCache.releasedFileOwners["a.png"], 7);
  // The file now shown stays held.
  EXPECT_EQ(PictureFileCache.releasedFiles.count("b.png"), 0u);
}

TEST_F(PictureShowTest, StringShowDropsTheHeldFileAndRevealsFromOpacityZero) {
  WriteDataImage("a.png", 16, 16);
  Game_PictureEntry p;
  p.pictureNumber = 4;
  ShowImage(p, "a.png", 1, 1, 0, 0);
  p.ShowString(30, 40, 1, 255, 0, 20, 100, 100, 90, 0, kKeepColour, 0, false, "hello");
  EXPECT_EQ(p.isTextPicture, 1);
  EXPECT_EQ(p.textSprite.sourceText, "hello");
  EXPECT_EQ(p.textSprite.showAll, 0);
  EXPECT_EQ(p.graphHandle, 0);
  EXPECT_EQ(p.fileName, "");
  EXPECT_EQ(PictureFileCache.releasedFiles.count("a.png"), 1u);
  // The string show releases a.png with no owner recorded, unlike a switch to another file.
  EXPECT_EQ(PictureFileCache.releasedFileOwners.count("a.png"), 0u);
  EXPECT_EQ(p.opacityPrevious, 0);
  EXPECT_EQ(p.anglePrevious, 90);
  // The string's base position is the show's x, as a float.
  EXPECT_EQ(p.textSprite.baseX, 30.0f);
  EXPECT_EQ(p.framesLeft, 20);
}

std::vector<int32_t> TableNumbers() {
  std::vector<int32_t> numbers;
  // Picture numbers in the table's stored order.
  for (const Game_PictureEntry& e : PictureTable.entries) numbers.push_back(e.pictureNumber);
  return numbers;
}

PictureStringOperands QueuedString() {
  PictureStringOperands o;
  o.delay = 1;  // queued only: the range logic without any drawing
  return o;
}

TEST_F(PictureShowReportTest, RangeFillsInSortedPlaceAndKeepsExistingRecords) {
  for (int32_t n : {1, 4, 9}) {
    PictureTable.entries.emplace_back();
    PictureTable.entries.back().pictureNumber = n;
  }
  PictureTable.entries[1].effect3A = 77;  // marks the record of 4
  // Rebuilt after the direct edits of entries, before the range show reads the table.
  PictureTable.RebuildSampleIndex();
  RunningCommand = {2, -1, 14};
  ShowStringPicture(3, 6, "x", QueuedString(), false);
  // 3, 5 and 6 are made and put in sorted place around the existing 4; 1 and 9 lie outside the
  // range.
  EXPECT_EQ(TableNumbers(), (std::vector<int32_t>{1, 3, 4, 5, 6, 9}));
  // The record of 4, now at index 2, is the same one and keeps its mark.
  EXPECT_EQ(PictureTable.entries[2].effect3A, 77);
  for (int i : {1, 2, 3, 4}) {
    // Indices 1 to 4 hold numbers 3 to 6, each with one queued command.
    EXPECT_EQ(PictureTable.entries[i].delayQueue.size(), 1u);
    EXPECT_EQ(PictureTable.entries[i].shownMapEventId, 2);
    EXPECT_EQ(PictureTable.entries[i].shownLine, 14);
  }
  EXPECT_TRUE(PictureTable.entries[0].delayQueue.empty());
  EXPECT_TRUE(CaughtReports().empty());
  RunningCommand = {};
}

TEST_F(PictureShowReportTest, RangeReportsAndRefusesWhatItCannotShow) {
  struct Case {
    int32_t first, last;
    bool report;
    size_t shown;
    const char* line;
  };
  const Case cases[] = {
      {1, 10000, false, 10000, ""},
      {5, 20005, true, 20001, "5 - 20005"},
      {10, 5, false, 0, ""},
      // More than 100,000 numbers: reported, nothing shown; the count cannot overflow.
      {0, 2147483647, true, 0, "0 - 2147483647"},
      {-2147483647 - 1, 2147483647, true, 0, "-2147483648 - 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Empties the table between cases, so each size counts only its own range.
    ResetLivePictures();
    CaughtReports().clear();
    ShowStringPicture(c.first, c.last, "x", QueuedString(), false);
    EXPECT_EQ(PictureTable.entries.size(), c.shown);
    ASSERT_EQ(CaughtReports().size(), c.report ? 1u : 0u);
    if (c.report) {
      // The report's second line gives the range as "first - last".
      EXPECT_EQ(CaughtReports()[0][1], c.line);
    }
  }
}

}  // namespace
