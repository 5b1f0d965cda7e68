// Picture effects, the filter records and the filter copy in both drawing modes, and the picture watch line.
#include "picture_test_support.h"

#include "library/graphics/graph_handle.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_filter_call.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Reads one 8-bit channel of a packed colour; the tests pack colours as r * 65536 + g * 256 + b,
// so shift 16 reads red, 8 green and 0 blue.
int32_t Channel(int32_t packed, int shift) { return (packed >> shift) & 0xFF; }

// Sets the global FrameTimeUnit for one test and puts the saved value back in the destructor, so
// the unit is restored even when an ASSERT leaves the test early and later tests keep their own
// timing.
class FrameUnitScope {
 public:
  explicit FrameUnitScope(int unit) : saved_(FrameTimeUnit) { FrameTimeUnit = unit; }
  ~FrameUnitScope() { FrameTimeUnit = saved_; }

 private:
  int saved_;
};

// With a unit of 2 a duration of 60 is stored as 30, while a duration of 1 stays 1 rather than
// dropping to 0.
TEST(PictureEffects, FramesOfTwoOrMoreAreCountedInFrameUnits) {
  FrameUnitScope unit(2);  // 30 frames per second
  Game_PictureEntry p;
  p.ApplyEffect(13, 90, 0, 0, 60);
  EXPECT_EQ(p.effect13Duration, 30);
  p.ApplyEffect(13, 90, 0, 0, 1);
  EXPECT_EQ(p.effect13Duration, 1);
  // Kind 26 keeps n as its upper output level; kind 3 with n = 0 runs with period 1.
  p.ApplyEffect(3, 4, 5, 6, 0);
  EXPECT_EQ(p.effect3Period, 1);
  EXPECT_EQ(p.effect3Counter, 2);
}

// The tone target moves each channel from 100 by half the argument: 100, 0 and -100 give 150, 100
// and 50. Halfway through (5 of 10 frames left), a new tone starts from where the old one stands,
// so red starts at (150 + 100) / 2 = 125 and blue at (50 + 100) / 2 = 75.
TEST(PictureEffects, ToneStartsWhereTheRunningToneStands) {
  FrameUnitScope unit(1);
  Game_PictureEntry p;
  p.ApplyEffect(1, 100, 0, -100, 10);
  EXPECT_EQ(Channel(p.effect1ColorTarget, 16), 150);
  EXPECT_EQ(Channel(p.effect1ColorTarget, 8), 100);
  EXPECT_EQ(Channel(p.effect1ColorTarget, 0), 50);
  EXPECT_EQ(p.effect1ColorPrevious, 6579300);
  p.effect1FramesLeft = 5;  // halfway
  p.ApplyEffect(1, 0, 0, 0, 10);
  EXPECT_EQ(Channel(p.effect1ColorPrevious, 16), 125);
  EXPECT_EQ(Channel(p.effect1ColorPrevious, 8), 100);
  EXPECT_EQ(Channel(p.effect1ColorPrevious, 0), 75);
  // Arguments beyond full light stay inside 0..200 per channel.
  p.ApplyEffect(0, 1000, -1000, INT_MAX, 10);
  EXPECT_EQ(p.effect0Color, (200 << 16) | (0 << 8) | 200);
}

// At 100 % the new centre (40, 50) is taken at once as the start, since moving it would not show.
// Once the picture stands at 200 %, a new call keeps the old centre as its start and moves towards
// (80, 90).
TEST(PictureEffects, ZoomAboutAPointMovesItsCentreOnlyWhenZoomed) {
  FrameUnitScope unit(1);
  Game_PictureEntry atFull;
  atFull.ApplyEffect(4, 40, 50, 200, 10);
  EXPECT_EQ(atFull.effect4APrevious, 40);
  EXPECT_EQ(atFull.effect4BPrevious, 50);
  EXPECT_EQ(atFull.effect4CPrevious, 100);

  // The copy keeps the 200 % target, and framesLeft of 0 makes that target the standing value for
  // the next call.
  Game_PictureEntry zoomed = atFull;
  zoomed.effect4FramesLeft = 0;  // stands at 200 % about (40, 50)
  zoomed.ApplyEffect(4, 80, 90, 150, 10);
  EXPECT_EQ(zoomed.effect4CPrevious, 200);
  EXPECT_EQ(zoomed.effect4APrevious, 40);
  EXPECT_EQ(zoomed.effect4BPrevious, 50);
  EXPECT_EQ(zoomed.effect4ATarget, 80);
}

// Kind 25 is compared with a default-constructed entry: the tone goes back to its rest value, the
// zoom target to 100, the effect12 values to their defaults and the flags to 0.
TEST(PictureEffects, ResetPutsEveryEffectAtRest) {
  Game_PictureEntry p;
  p.ApplyEffect(1, 50, 50, 50, 10);
  p.ApplyEffect(12, 200, 300, 0, 10);
  p.ApplyEffect(4, 1, 2, 300, 10);
  p.effect11Active = p.effect12Active = p.effect13Active = 1;
  p.ApplyEffect(25, 0, 0, 0, 0);
  const Game_PictureEntry rest;
  EXPECT_EQ(p.effect1ColorTarget, 6579300);
  EXPECT_EQ(p.effect1ColorPrevious, 6579300);
  EXPECT_EQ(p.effect4CTarget, 100);
  EXPECT_EQ(std::vector<int32_t>(p.effect12, p.effect12 + 6), std::vector<int32_t>(rest.effect12, rest.effect12 + 6));
  EXPECT_EQ(p.effect12Active, 0);
}

TEST(PictureEffects, MovieVolumeOfAnyOperandIsAnInt32) {
  // Static so the captureless lambda below can reach it; cleared first because it outlives a
  // single run of the test.
  static std::vector<int> volumes;
  volumes.clear();
  PictureServices.setGraphMovieVolume = [](int volume, int) {
    volumes.push_back(volume);
    return 0;
  };
  SystemState.musicVolume = 100;
  Game_PictureEntry p;
  p.ApplyEffect(20, 100, 0, 0, 0);
  p.ApplyEffect(20, 50, 0, 0, 0);
  p.ApplyEffect(20, INT_MAX, 0, 0, 0);
  p.ApplyEffect(20, INT_MIN, 0, 0, 0);
  // The hook and SystemState are put back before any assertion can return early, so a failure here
  // does not leak into other tests.
  PictureServices.setGraphMovieVolume = nullptr;
  SystemState = Game_SystemState();
  ASSERT_EQ(volumes.size(), 4u);
  EXPECT_EQ(volumes[0], 10000);
  EXPECT_EQ(volumes[1], 8750);
  // With the music volume at 100, operands of 100 and 50 give 10000 and 8750, while the int32
  // extremes saturate at INT_MAX and INT_MIN instead of wrapping.
  EXPECT_EQ(volumes[2], INT_MAX);  // t is hugely negative: the volume saturates
  EXPECT_EQ(volumes[3], INT_MIN);
  EXPECT_EQ(p.movieVolume, INT_MIN);
}

TEST(PictureEffects, FilterRecordsBecomeLibraryFilters) {
  struct Case {
    std::vector<int32_t> record;
    PictureFilterCall::Filter filter;
    int32_t hue, pixelWidth, strength;
  };
  // The first value of a record picks the filter. For kind 0 a hue of 190 comes out as -170 while
  // -190 stays, and kind 1 passes 190 unchanged. Blur arguments of 7, 11 and 20 pick widths of 8,
  // 16 and 32, and a negative argument gives a strength of 0.
  const Case cases[] = {
      {{0, 190, 0, 0, 0}, PictureFilterCall::HueSatBright, -170, 0, 0},
      {{0, -190, 0, 0, 0}, PictureFilterCall::HueSatBright, -190, 0, 0},
      {{1, 190, 0, 0, 0}, PictureFilterCall::HueSatBright, 190, 0, 0},
      {{2, 7, 0, 0, 0}, PictureFilterCall::GaussBlur, 0, 8, 7 * 8 * 10},
      {{2, 11, 0, 0, 0}, PictureFilterCall::GaussBlur, 0, 16, 11 * 12 * 10},
      {{2, 20, 0, 0, 0}, PictureFilterCall::GaussBlur, 0, 32, 3360},
      {{2, -5, 0, 0, 0}, PictureFilterCall::GaussBlur, 0, 8, 0},
      {{2, INT_MAX, 0, 0, 0}, PictureFilterCall::GaussBlur, 0, 32, INT_MAX},  // 64-bit product, saturated
      {{3, 0, 0, 0, 0}, PictureFilterCall::Invert, 0, 0, 0},
      {{4, 0, 0, 0, 0}, PictureFilterCall::None, 0, 0, 0},
      {{5, -3, 300, 10, 200}, PictureFilterCall::Levels, 0, 0, 0},
      {{}, PictureFilterCall::HueSatBright, 0, 0, 0},  // a short saved record reads zeros
  };
  for (const Case& c : cases) {
    const PictureFilterCall call = DescribePictureFilter(c.record);
    EXPECT_EQ(call.filter, c.filter);
    EXPECT_EQ(call.hue, c.hue);
    EXPECT_EQ(call.blurPixelWidth, c.pixelWidth);
    EXPECT_EQ(call.blurStrength, c.strength);
  }
  // A Levels record clamps its input range to 0..255, so -3 becomes 0 and 300 becomes 255, while
  // the output bounds 10 and 200 pass through.
  const PictureFilterCall levels = DescribePictureFilter({5, -3, 300, 10, 200});
  EXPECT_EQ(levels.inputMin, 0);
  EXPECT_EQ(levels.inputMax, 255);
  EXPECT_EQ(levels.outputMin, 10);
  EXPECT_EQ(levels.outputMax, 200);
}

TEST(PictureEffects, FiltersSkipTextShapesAndMovies) {
  Game_PictureEntry text, shape, movie;
  text.isTextPicture = 1;
  shape.shapeKind = 0;
  movie.isMovie = 1;
  // Kind 24 on a text, shape or movie entry leaves the entry with no filter record and no filter
  // graph, which stays -1.
  for (Game_PictureEntry* p : {&text, &shape, &movie}) {
    p->ApplyEffect(24, 0, 0, 0, 0);
    EXPECT_TRUE(p->filterList.empty());
    EXPECT_EQ(p->filterGraph, -1);
  }
}

// Reports the debug log as open; with this seam removed, MakeWatchLine returns an empty string
// even for a watched picture.
class WatchHost : public Interpreter_HostSeam {
 public:
  bool DebugLogOpen() override { return true; }
};

TEST(PictureEffects, WatchLineNamesTheCommonEventAndLine) {
  WatchHost host;
  InstallHostSeam(&host);
  PictureWatchSet = {5};
  RunningCommand = {-1, 3, 12};
  Game_PictureEntry p;
  p.pictureNumber = 5;
  const std::string operation = std::string(LocalizeText("Move")) + "/" + LocalizeText("D");
  const std::string expected = FormatText(LocalizeText("# PictureWatch=> %d <%s>"), 5, operation.c_str()) +
                               "\r\n     -->[" + FormatText(LocalizeText("ｺﾓﾝ%d/"), 3) +
                               FormatText(LocalizeText("%d行]"), 12);
  EXPECT_EQ(p.MakeWatchLine(1), expected);
  RunningCommand = {7, -1, 2};
  EXPECT_NE(p.MakeWatchLine(0).find("MapEv7/"), std::string::npos);
  p.pictureNumber = 6;
  EXPECT_EQ(p.MakeWatchLine(1), "");
  InstallHostSeam(nullptr);
  p.pictureNumber = 5;
  EXPECT_EQ(p.MakeWatchLine(1), "");
  PictureWatchSet.clear();
  RunningCommand = {};
}

class PictureFilterTest : public PictureGraphWorld {
 protected:
  // Clears the software-drawing hook so that later tests draw in the default mode.
  void TearDown() override {
    PictureServices.softwareDrawing = nullptr;
    PictureGraphWorld::TearDown();
  }
};

// Shows the quadrant image split 2 x 2 (red, green / blue, white cells of 8 x 8).
Game_PictureEntry ShownQuadrants() {
  Game_PictureEntry p;
  // The 2 x 2 split arguments cut the 16 x 16 file into four 8 x 8 cells; each test writes q.png
  // before calling this.
  p.Show(2, 2, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x1000000, 0, false, 0, "q.png");
  return p;
}

// Kind 24 makes a private filtered copy and points graphHandle at it, keeping the own image in
// unfilteredGraphHandle. Inverting turns the red cell into its complement and the white cell into
// 0. Kind 27 restores the own handle and cells and frees every copy, so the handle count returns
// to its earlier value.
TEST_F(PictureFilterTest, SoftwareDrawingFiltersAFreshLoadOfTheFile) {
  WriteDataImage("q.png", 16, 16);
  PictureServices.softwareDrawing = [] { return true; };
  Game_PictureEntry p = ShownQuadrants();
  ASSERT_EQ(p.isErased, 0);
  const int32_t ownGraph = p.graphHandle;
  const std::vector<int32_t> ownCells = p.splitHandles;
  const int graphs = GetGraphHandleCount();

  p.ApplyEffect(24, 0, 0, 0, 0);
  ASSERT_NE(p.filterGraph, -1);
  EXPECT_EQ(p.graphHandle, p.filterGraph);
  EXPECT_NE(p.graphHandle, ownGraph);
  EXPECT_EQ(p.unfilteredGraphHandle, ownGraph);
  ASSERT_EQ(p.splitHandles.size(), 4u);
  EXPECT_EQ(p.filterList, (std::vector<std::vector<int32_t>>{{3, 0, 0, 0, 0}}));
  EXPECT_EQ(GraphPixel(p.splitHandles[0], 2, 2) & 0xFFFFFF, kRed ^ 0xFFFFFF);
  EXPECT_EQ(GraphPixel(p.splitHandles[3], 2, 2) & 0xFFFFFF, 0u);
  // The cached image the other pictures share is untouched.
  EXPECT_EQ(GraphPixel(ownCells[0], 2, 2) & 0xFFFFFF, kRed);

  p.ApplyEffect(27, 0, 0, 0, 0);
  EXPECT_EQ(p.filterGraph, -1);
  EXPECT_EQ(p.unfilteredGraphHandle, -1);
  EXPECT_EQ(p.graphHandle, ownGraph);
  EXPECT_EQ(p.splitHandles, ownCells);
  EXPECT_TRUE(p.filterList.empty());
  EXPECT_EQ(GetGraphHandleCount(), graphs);
  EXPECT_TRUE(CaughtReports().empty());
}

TEST_F(PictureFilterTest, SoftwareFilterCopyKeepsTheCut) {
  WriteDataImage("q.png", 16, 16);
  PictureServices.softwareDrawing = [] { return true; };
  Game_PictureEntry p;
  // The cut marker makes the picture 4 x 3 (x 2 to 6, y 1 to 4), and the filter copy must keep
  // that size rather than the whole file's 16 x 16.
  p.Show(2, 2, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x1000000, 0, false, 0, "<CUT/X2-6/Y1-4>q.png");
  ASSERT_EQ(p.width, 4);
  ASSERT_EQ(p.height, 3);
  p.ApplyEffect(21, 90, 0, 0, 0);
  ASSERT_NE(p.filterGraph, -1);
  EXPECT_EQ(p.width, 4);
  EXPECT_EQ(p.height, 3);
}

TEST_F(PictureFilterTest, SoftwareDrawingCopiesACaptureByDrawingIt) {
  WriteDataImage("q.png", 16, 16);
  PictureServices.softwareDrawing = [] { return true; };
  Game_PictureEntry p = ShownQuadrants();
  // A captured picture cannot be reloaded from a file, so the filter copy is drawn from it and no
  // unfiltered cells are kept.
  p.captureKind = 1;  // not a file to load again: the copy is drawn
  const int32_t ownGraph = p.graphHandle;

  p.ApplyEffect(24, 0, 0, 0, 0);
  ASSERT_NE(p.filterGraph, -1);
  EXPECT_NE(p.graphHandle, ownGraph);
  ASSERT_EQ(p.splitHandles.size(), 4u);
  EXPECT_EQ(GraphPixel(p.splitHandles[1], 2, 2) & 0xFFFFFF, kGreen ^ 0xFFFFFF);
  EXPECT_TRUE(p.unfilteredSplitHandles.empty());

  // The release keeps no cells of the copy; removing the filters cuts the own image again.
  p.ApplyEffect(27, 0, 0, 0, 0);
  EXPECT_EQ(p.graphHandle, ownGraph);
  ASSERT_EQ(p.splitHandles.size(), 4u);
  EXPECT_EQ(GraphPixel(p.splitHandles[2], 2, 2) & 0xFFFFFF, kBlue);
}

// Without a filter copy, and with software drawing left unset, kind 27 changes no handle, no cell
// and the handle count.
TEST_F(PictureFilterTest, RemovingFiltersWithoutACopyChangesNothing) {
  WriteDataImage("q.png", 16, 16);
  Game_PictureEntry p = ShownQuadrants();
  const int32_t ownGraph = p.graphHandle;
  const std::vector<int32_t> ownCells = p.splitHandles;
  const int graphs = GetGraphHandleCount();
  p.ApplyEffect(27, 0, 0, 0, 0);
  EXPECT_EQ(p.graphHandle, ownGraph);
  EXPECT_EQ(p.splitHandles, ownCells);
  EXPECT_EQ(GetGraphHandleCount(), graphs);
}

}  // namespace
