// The screen tone, filter stages and captures on a started software screen.
#include "picture_test_support.h"

#include "golden_png.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/soft_image.h"
#include "library/image/color_code.h"
#include "runtime/picture/screen_filter.h"
#include "runtime/picture/system_state.h"

namespace {

using ScreenEffects = PictureWorld;

// The map as the tone passes see it: grey with a white band.
void DrawMap(int width, int height) {
  PaintBox(0, 0, width, height, GetColorCode(128, 128, 128), 1);
  PaintBox(0, height / 2, width, height / 2 + 20, GetColorCode(255, 255, 255), 1);
}

TEST_F(ScreenEffects, ToneDarkensThroughBrightnessAndAddsABox) {
  Game_SystemState state;
  state.toneCurrent = {-100, 0, 50};
  int32_t brightness[3] = {};
  state.ApplyScreenTone(false, false, brightness);
  EXPECT_EQ(brightness[0], 155);
  EXPECT_EQ(brightness[1], 255);
  EXPECT_EQ(brightness[2], 255);
  DrawMap(width_, height_);
  state.ApplyScreenTone(true, false);
  SelectDrawBlendMode(0, 255);
  // The software renderer multiplies by the brightness in 1/256 steps.
  EXPECT_EQ(ScreenPixel(0, 0), (128u * 155 >> 8) << 16 | (128u * 255 >> 8) << 8 | ((128u * 255 >> 8) + 50));
  EXPECT_EQ(ScreenPixel(0, height_ / 2), (255u * 155 >> 8) << 16 | 255u << 8 | 255u);
  EXPECT_TRUE(MatchesGoldenPng("screen_tone_minus100_0_50", width_, height_, ScreenPixels()));
}

TEST_F(ScreenEffects, NeutralToneChangesNothing) {
  Game_SystemState state;
  int32_t brightness[3] = {1, 1, 1};
  state.ApplyScreenTone(false, false, brightness);
  EXPECT_EQ(brightness[0], 255);
  DrawMap(width_, height_);
  state.ApplyScreenTone(true, false);
  SelectDrawBlendMode(0, 255);
  EXPECT_EQ(ScreenPixel(0, 0), 0x808080u);
  // All channels above 0: the brightness pass leaves the draw brightness alone.
  state.toneCurrent = {10, 20, 30};
  brightness[0] = 7;
  state.ApplyScreenTone(false, false, brightness);
  EXPECT_EQ(brightness[0], 7);
}

TEST_F(ScreenEffects, CapturesAreTakenOncePerUpdate) {
  DrawMap(width_, height_);
  Game_SystemState state;
  EXPECT_EQ(state.CaptureScreen(2), 1);
  const int first = state.screenCaptureGraph;
  EXPECT_EQ(GraphPixel(first, 0, 0), 0x808080u);
  state.screenCaptureRequested = 1;
  EXPECT_EQ(state.CaptureScreen(2), 0);  // already taken since the last update
  state.UpdateEffects();
  EXPECT_EQ(state.CaptureScreen(2), 1);
  EXPECT_NE(state.screenCaptureGraph, first);
  int w = 0, h = 0;
  EXPECT_EQ(QueryGraphSize(first, &w, &h), -1);  // the old graph was deleted
  EXPECT_EQ(state.CaptureScreen(1), 1);
  state.UpdateEffects();
  EXPECT_EQ(state.CaptureScreen(1), 0);  // kept until requested
  EXPECT_EQ(state.CaptureScreen(3), 0);
}

TEST_F(ScreenEffects, DroppedCopiesLeaveTheLiveCapturesWorking) {
  DrawMap(width_, height_);
  Game_SystemState live;
  ASSERT_EQ(live.CaptureScreen(1), 1);
  ASSERT_EQ(live.CaptureScreen(2), 1);
  const int graph = live.mapCaptureGraph, image = live.mapCaptureImage;
  {
    Game_SystemState saved(live);  // a save state built from the live record
    Game_SystemState other;
    other = live;
  }
  int w = 0, h = 0;
  EXPECT_EQ(QueryGraphSize(graph, &w, &h), 0);
  EXPECT_NE(GetSoftImageHandleData(image), nullptr);
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_EQ(GraphPixel(graph, 0, 0), 0x808080u);

  // A title restart: the fresh record's copy replaces the live one's captures, which are deleted.
  live = Game_SystemState();
  EXPECT_EQ(QueryGraphSize(graph, &w, &h), -1);
  EXPECT_EQ(GetSoftImageHandleData(image), nullptr);
  EXPECT_EQ(live.mapCaptureGraph, -1);
  EXPECT_EQ(live.CaptureScreen(1), 1);
}

struct FilterCall {
  int graph, kind, a, b, c, d;
};
std::vector<FilterCall> filterCalls;

TEST_F(ScreenEffects, FilterStagesRunOnTheFilterScreenAndEndOnTheBackScreen) {
  filterCalls.clear();
  ScreenFilterLibrary.hueSaturationBrightness = [](int g, int t, int h, int s, int b) {
    filterCalls.push_back({g, 5, t, h, s, b});
    return 0;
  };
  ScreenFilterLibrary.gaussianBlur = [](int g, int width, int strength) {
    filterCalls.push_back({g, 1, width, strength, 0, 0});
    return 0;
  };
  Game_SystemState state;
  state.filterActive = 1;
  state.filterHueTypeA = 0;
  state.filterAHueTarget = 190;
  state.filterBBlurTarget = 12;
  state.ApplyScreenFilter(0);
  ASSERT_NE(state.filterScreen, -1);
  EXPECT_EQ(GetDrawTargetHandle(), state.filterScreen);
  DrawMap(width_, height_);
  state.ApplyScreenFilter(1);
  state.ApplyScreenFilter(2);
  EXPECT_EQ(GetDrawTargetHandle(), -2);
  ASSERT_EQ(filterCalls.size(), 2u);
  EXPECT_EQ(filterCalls[0].graph, state.filterScreen);
  EXPECT_EQ(filterCalls[0].kind, 5);
  EXPECT_EQ(filterCalls[0].b, -170);
  EXPECT_EQ(filterCalls[1].kind, 1);
  EXPECT_EQ(filterCalls[1].a, 16);
  EXPECT_EQ(filterCalls[1].b, 1200);
  EXPECT_EQ(ScreenPixel(0, 0), 0x808080u);  // the frame was copied to the back screen

  // A value other than 0 or 1 from a save never sends the frame where nothing copies it back.
  Game_SystemState odd;
  odd.filterActive = 2;
  odd.ApplyScreenFilter(0);
  EXPECT_EQ(GetDrawTargetHandle(), -2);
  ScreenFilterLibrary = ScreenFilterCalls();
}

TEST_F(ScreenEffects, FilterStagesThroughTheLibrarysFilters) {
  Game_SystemState state;
  state.filterActive = 1;
  state.filterAHueTarget = 120;  // relative: red turns green
  state.filterBBlurTarget = 2;   // settled: width 8, strength 200
  state.ApplyScreenFilter(0);
  ASSERT_NE(state.filterScreen, -1);
  DrawMap(width_, height_);
  PaintBox(20, 10, 60, 40, GetColorCode(255, 0, 0), 1);
  state.ApplyScreenFilter(1);
  state.ApplyScreenFilter(2);
  const uint32_t inside = ScreenPixel(40, 25);
  EXPECT_GT((inside >> 8) & 0xFF, 200u);  // green now
  EXPECT_LT((inside >> 16) & 0xFF, 60u);
  EXPECT_TRUE(MatchesGoldenPng("screen_filter_hue120_blur2", width_, height_, ScreenPixels()));
}

}  // namespace
