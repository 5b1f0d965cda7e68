// Picture moves, the extended move, the erase and the property query (mouse-over polygons included).
#include "picture_test_support.h"

#include "runtime/input/input_state.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_steps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Passed for every argument a call must leave unchanged.
constexpr int32_t U = kPictureValueUnchanged;

class PictureMoveTest : public PictureFrameWorld {
 protected:
  // Restores the services the movie test replaces.
  void TearDown() override {
    PictureServices = PictureServiceTable();
    PictureFrameWorld::TearDown();
  }
};

// Only position, frames, relative and delay vary; every other argument is left unchanged and the
// colour is kept.
void Move(Game_PictureEntry& p, int32_t x, int32_t y, int32_t frames, int32_t relative = 0, int32_t delay = 0) {
  p.StartMove(x, y, U, U, 15, frames, U, U, U, kKeepColour, delay, relative);
}

TEST_F(PictureMoveTest, DurationZeroReportsTheTargetsAtOnce) {
  Game_PictureEntry p = ShownPicture(1, 10, 20, 40, 30);
  // Pattern 1, opacity 128, value 1 before the duration, duration 0, zoom 150 × 250, angle 450,
  // colour 150% red.
  p.StartMove(110, 220, 1, 128, 1, 0, 150, 250, 450, 150 * 65536 + 100 * 256 + 100, 0, 0);
  EXPECT_EQ(p.framesLeft, 0);
  // Width and height (kinds 2 and 3) are still the shown 40 × 30; the other kinds report the new
  // targets.
  const int32_t expected[8] = {110, 220, 40, 30, 1, 128, 450, 150};
  for (int kind = 0; kind < 8; ++kind) EXPECT_EQ(p.GetInfo(kind), expected[kind]) << "kind " << kind;
  EXPECT_EQ(p.blendMode, 1);
  // 150% red becomes an offset of 127, as in the next test.
  EXPECT_EQ(p.colorRTarget, 127);
}

TEST_F(PictureMoveTest, RelativeMoveMidwayAddsToTheShownPosition) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  Move(p, 100, 0, 10);
  for (int i = 0; i < 5; ++i) p.Update();
  // Moving 100 pixels over 10 frames covers 10 per frame, so 5 updates give 50.
  EXPECT_EQ(p.GetInfo(0), 50);
  Move(p, 10, 0, 10, 1);
  // The catch-up takes one more frame off: the picture shows 60 and moves on to 70, not to the old target + 10.
  EXPECT_EQ(p.xPrevious, 60);
  EXPECT_EQ(p.xTarget, 70);
}

TEST_F(PictureMoveTest, OneUnsetZoomKeepsBoth) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  // A zoom X of 150 with zoom Y unchanged leaves both at 100.
  p.StartMove(0, 0, U, U, 15, 0, 150, U, U, kKeepColour, 0, 0);
  EXPECT_EQ(p.zoomXTarget, 100);
  EXPECT_EQ(p.zoomYTarget, 100);
}

TEST_F(PictureMoveTest, ColourOperandsBecomeOffsets) {
  struct Case {
    int32_t percent;
    int32_t offset;
  };
  // All four cases fit (percent − 100) × 254 / 100, e.g. 150 gives 50 × 254 / 100 = 127.
  for (const Case c : {Case{100, 0}, Case{200, 254}, Case{0, -254}, Case{150, 127}}) {
    Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
    p.StartMove(0, 0, U, U, 15, 0, U, U, U, c.percent * 65536 + c.percent * 256 + c.percent, 0, 0);
    EXPECT_EQ(p.colorRTarget, c.offset) << c.percent;
    EXPECT_EQ(p.colorGTarget, c.offset) << c.percent;
    EXPECT_EQ(p.colorBTarget, c.offset) << c.percent;
  }
  Game_PictureEntry kept = ShownPicture(1, 0, 0, 10, 10);
  kept.colorRTarget = 33;
  // Red bits set next to the keep marker do not change the target: the marker wins.
  kept.StartMove(0, 0, U, U, 15, 0, U, U, U, kKeepColour | 200 * 65536, 0, 0);
  EXPECT_EQ(kept.colorRTarget, 33);
}

TEST_F(PictureMoveTest, CornerMoveWithoutRelativeShiftsTheBlockOntoItsCentre) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  p.fourCornerMode = 1;
  const double xs[4] = {100, 101, 100, 101.4}, ys[4] = {50, 50, 50.8, 50};  // average (100.6, 50.2)
  for (int k = 0; k < 4; ++k) p.cornerXTarget[k] = xs[k], p.cornerYTarget[k] = ys[k];
  // The average (100.6, 50.2) is truncated to (100, 50), so a move to (10, 10) shifts every corner
  // by (−90, −40).
  Move(p, 10, 10, 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(p.cornerXTarget[k], xs[k] - 90) << k;
    EXPECT_DOUBLE_EQ(p.cornerYTarget[k], ys[k] - 40) << k;
  }
}

TEST_F(PictureMoveTest, DelayedMoveWaitsInTheQueue) {
  Game_PictureEntry p = ShownPicture(1, 5, 6, 10, 10);
  // A delay of 30 queues the whole move instead of starting it.
  p.StartMove(100, 200, 1, 50, 2, 20, 150, 150, 900, kKeepColour, 30, 1);
  ASSERT_EQ(p.delayQueue.size(), 1u);
  // The queue entry holds the delay, then 2, then the move's arguments in call order ending with
  // relative.
  EXPECT_EQ(p.delayQueue[0], (std::vector<int32_t>{30, 2, 100, 200, 1, 50, 2, 20, 150, 150, 900, kKeepColour, 1}));
  EXPECT_EQ(p.delayQueueStrings[0], std::vector<std::string>{""});
  // Until the delay runs out the picture keeps its shown position and full opacity.
  EXPECT_EQ(p.GetInfo(0), 5);
  EXPECT_EQ(p.GetInfo(1), 6);
  EXPECT_EQ(p.GetInfo(5), 255);
}

TEST_F(PictureMoveTest, EraseNowAndEraseOverSixtyFramesReadByKindNine) {
  Game_PictureEntry now = ShownPicture(1, 0, 0, 10, 10);
  // A zero-frame erase takes effect at once, and kind 9 reads 0 afterwards.
  now.Erase(0, 0, 0);
  EXPECT_EQ(now.GetInfo(9), 0);
  EXPECT_TRUE(now.isErased);

  Game_PictureEntry fading = ShownPicture(2, 0, 0, 10, 10);
  fading.Erase(60, 0, kKeepColour);
  // Kind 9 stays 1 for the first 59 of 60 frames; the 60th update completes the erase.
  for (int i = 0; i < 59; ++i) fading.Update();
  EXPECT_EQ(fading.GetInfo(9), 1);
  fading.Update();
  EXPECT_EQ(fading.GetInfo(9), 0);
  EXPECT_TRUE(fading.isErased);

  // An erase during an erase is ignored.
  Game_PictureEntry twice = ShownPicture(3, 0, 0, 10, 10);
  twice.Erase(30, 0, kKeepColour);
  // The second erase leaves the first one's 30 frames in place.
  twice.Erase(5, 0, kKeepColour);
  EXPECT_EQ(twice.duration, 30);
}

TEST_F(PictureMoveTest, ZoomKindsSevenElevenTwelve) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  p.zoomXTarget = p.zoomXPrevious = 100, p.zoomYTarget = p.zoomYPrevious = 250;
  // With zoom X at 100, kind 7 reports zoom Y (250); once X differs (120), kind 7 reports X. Kinds
  // 11 and 12 always give X and Y.
  EXPECT_EQ(p.GetInfo(7), 250);
  p.zoomXTarget = p.zoomXPrevious = 120;
  EXPECT_EQ(p.GetInfo(7), 120);
  EXPECT_EQ(p.GetInfo(11), 120);
  EXPECT_EQ(p.GetInfo(12), 250);
  EXPECT_EQ(p.GetInfo(13), -1);  // corners only in four-corner form
  EXPECT_EQ(p.GetInfo(10), -1);  // text only
  EXPECT_EQ(p.GetInfo(23), -1);
}

TEST_F(PictureMoveTest, MoviePositionNearItsEndReadsAsFinished) {
  // Static so the captureless service lambdas can read it.
  static int time = 0;
  PictureServices.getGraphMovieTime = [](int) { return time; };
  PictureServices.getGraphMovieFrameCount = [](int) { return 250; };
  // 250 frames × 40,000 µs = 10,000,000 µs, which kind 22 reports as 10,000 ms.
  PictureServices.getGraphMovieFrameTime = [](int) { return 40000; };  // 25 frames a second: 10 s
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  p.movieState = 0;
  EXPECT_EQ(p.GetInfo(22), 10000);
  time = 9980;
  // With movie state 0, a position 20 ms before the end reads as the end, while 30 ms before reads
  // as itself.
  EXPECT_EQ(p.GetInfo(21), 10000);
  time = 9970;
  EXPECT_EQ(p.GetInfo(21), 9970);
  p.movieState = 1;
  time = 9990;
  // With movie state 1 the same closeness to the end is reported as it stands.
  EXPECT_EQ(p.GetInfo(21), 9990);
  PictureServices.getGraphMovieFrameTime = [](int) { return 0; };  // taken as 1 microsecond
  // 250 frames × 1 µs is 250 µs, which is 0 ms.
  EXPECT_EQ(p.GetInfo(22), 0);
}

// One case: behaviour version, mouse position and the expected kind 8 result.
struct MouseCase {
  int32_t version;
  int32_t mouseX, mouseY;
  int32_t over;
};

// A 100 x 50 picture at (100, 100) turned by 90 degrees covers x 125..175, y 75..175 on the screen.
TEST_F(PictureMoveTest, MouseOverARotatedPictureFollowsTheVersion) {
  const MouseCase cases[] = {
      {230, 150, 80, 1},   // inside the turned picture only
      {229, 150, 80, 0},   // the older data test the unturned rectangle
      {230, 110, 110, 0},  // inside the unturned rectangle only
      {229, 110, 110, 1},
      {230, 150, 125, 1},
  };
  for (const MouseCase& c : cases) {
    SetBehaviorVersion(c.version);
    Game_PictureEntry p = ShownPicture(1, 100, 100, 100, 50);
    // 900 is the 90 degrees described above.
    p.angleTarget = p.anglePrevious = 900;
    InputState.mouseX = c.mouseX;
    InputState.mouseY = c.mouseY;
    EXPECT_EQ(p.GetInfo(8), c.over) << c.version << " at " << c.mouseX << "," << c.mouseY;
  }
}

// A diamond of corners: top-left (100, 50), top-right (150, 100), bottom-left (50, 100), bottom-right (100, 150).
TEST_F(PictureMoveTest, MouseOverFourCornersUsesTrianglesFromVersion230) {
  const MouseCase cases[] = {
      {230, 100, 100, 1},
      {230, 60, 60, 0},   // in the bounding box, outside the diamond
      {229, 60, 60, 1},   // the older data test the bounding box
      {229, 160, 100, 0},
      {230, 100, 50, 0},  // exactly on a vertex: a length of 0 fails the polygon without dividing
  };
  for (const MouseCase& c : cases) {
    SetBehaviorVersion(c.version);
    Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
    p.fourCornerMode = 1;
    const double xs[4] = {100, 150, 50, 100}, ys[4] = {50, 100, 100, 150};
    for (int k = 0; k < 4; ++k) {
      p.cornerXTarget[k] = p.cornerXPrevious[k] = xs[k];
      p.cornerYTarget[k] = p.cornerYPrevious[k] = ys[k];
    }
    InputState.mouseX = c.mouseX;
    InputState.mouseY = c.mouseY;
    EXPECT_EQ(p.GetInfo(8), c.over) << c.version << " at " << c.mouseX << "," << c.mouseY;
    // Kinds 13 and 20 read corner values, which do not depend on the version or the mouse.
    EXPECT_EQ(p.GetInfo(13), 100);
    EXPECT_EQ(p.GetInfo(20), 150);
  }
  Game_PictureEntry erased = ShownPicture(1, 0, 0, 10, 10);
  erased.isErased = 1;
  InputState.mouseX = InputState.mouseY = 5;
  // An erased picture never reports the mouse over it.
  EXPECT_EQ(erased.GetInfo(8), 0);
}

TEST_F(PictureMoveTest, ExtendedMoveTurnsTheShownRectangleIntoCorners) {
  Game_PictureEntry p = ShownPicture(1, 100, 100, 40, 20);
  p.originKind = p.previousOriginKind = 1;  // centre: the rectangle is 80..120 x 90..110
  const int32_t xs[4] = {0, 10, 0, 10}, ys[4] = {0, 0, 10, 10};
  // The move is relative, so each offset is added to the corners of the shown rectangle; corner 3
  // at (120, 110) plus (10, 10) gives (130, 120).
  p.StartMoveExtended(xs, ys, U, U, 15, 10, U, U, U, kKeepColour, 0, 1);
  EXPECT_TRUE(p.fourCornerMode);
  EXPECT_DOUBLE_EQ(p.cornerXPrevious[0], 80);
  EXPECT_DOUBLE_EQ(p.cornerYPrevious[3], 110);
  EXPECT_DOUBLE_EQ(p.cornerXTarget[3], 130);
  EXPECT_DOUBLE_EQ(p.cornerYTarget[3], 120);
  EXPECT_EQ(p.duration, 10);

  // A window picture takes the move by its first corner.
  Game_PictureEntry window = ShownPicture(2, 0, 0, 10, 10);
  window.isWindowPicture = 1;
  // A window picture stays out of four-corner mode; its x target comes from the first corner,
  // xs[0] = 0.
  window.StartMoveExtended(xs, ys, U, U, 15, 0, U, U, U, kKeepColour, 0, 0);
  EXPECT_FALSE(window.fourCornerMode);
  EXPECT_EQ(window.xTarget, 0);
}

TEST_F(PictureMoveTest, PatternBeyondTheCellsIsReportedAndLeavesTheFrames) {
  Game_PictureEntry p = ShownPicture(7, 0, 0, 10, 10);
  p.splitHandles = {11, 12, 13, 14};
  // Pattern 5 exceeds the four cells, so one report names the picture ID and the cell maximum.
  p.StartMove(50, 0, 5, U, 15, 30, U, U, U, kKeepColour, 0, 0);
  ASSERT_EQ(CaughtReports().size(), 1u);
  EXPECT_NE(CaughtReports()[0][0].find("ID7"), std::string::npos);
  EXPECT_NE(CaughtReports()[0][0].find("(Max4)"), std::string::npos);
  EXPECT_EQ(p.xTarget, 50);  // the targets are set, the frames are not
  EXPECT_EQ(p.duration, 0);
}

}  // namespace
