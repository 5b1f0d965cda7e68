#include "runtime/game/screen_size.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenSize, ScalesAndSnapsToTheNearestStandardSize) {
  struct Case {
    int width, height;
    bool snap;
    int wantWidth, wantHeight, wantScale;
  };
  const Case cases[] = {
      {320, 240, false, 640, 480, 2},  {321, 240, false, 321, 240, 1},   {800, 450, true, 848, 480, 1},
      {900, 500, true, 854, 480, 1},   {1000, 650, true, 1024, 576, 1}, {1920, 1080, true, 1280, 960, 1},
      {330, 250, true, 640, 480, 2},   {1920, 1080, false, 1920, 1080, 1},
      // 960x540 lies 60 away, every size listed before it farther: the nearest wins, not the first.
      {900, 540, true, 960, 540, 1},
  };
  for (const Case& c : cases) {
    ScreenSize s = ChooseScreenSize(c.width, c.height, c.snap);
    EXPECT_EQ(s.width, c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(s.height, c.wantHeight) << c.width << "x" << c.height;
    EXPECT_EQ(s.scale, c.wantScale) << c.width << "x" << c.height;
  }
}

TEST(ScreenSize, FrameTimeUnitIsNeverZero) {
  struct Case {
    int fps, unit;
  };
  // 61 to 127 frames per second would give 0, a later divisor: at least 1.
  const Case cases[] = {{60, 1}, {30, 2}, {20, 3}, {0, 60}, {-5, 60}, {61, 1}, {127, 1}, {1, 60}};
  for (const Case& c : cases) EXPECT_EQ(ComputeFrameTimeUnit(c.fps), c.unit) << c.fps;
}

}  // namespace
