// The system state's defaults on each screen layout, the frame-skip setting, and the screen effects' arithmetic
// (tone steps, filter hue wrapping and blur operands).
#include "runtime/data/basic_info.h"
#include "runtime/picture/screen_filter.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

namespace {

// Saves the screen, tile, frame-skip and frame-time globals and the basic info before each test,
// and puts them back afterwards, so a case that changes them cannot affect the next test.
class SystemStateDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // The index of each value here must match the slot TearDown reads it back from.
    saved_ = {ScreenWidth, ScreenHeight, ScreenScale, TileSize, FrameSkipSetting, FrameTimeUnit};
    savedInfo_ = GameBasicInfo;
  }
  void TearDown() override {
    ScreenWidth = saved_[0];
    ScreenHeight = saved_[1];
    ScreenScale = saved_[2];
    TileSize = saved_[3];
    FrameSkipSetting = saved_[4];
    FrameTimeUnit = saved_[5];
    GameBasicInfo = savedInfo_;
    // Runs after the globals are restored. Building a record reads them, and, as the frame-skip
    // test shows, also writes FrameSkipSetting and the live SystemState.
    SystemState = Game_SystemState();
  }
  std::array<int, 6> saved_{};
  Game_BasicInfo savedInfo_;
};

// Each case sets the four screen globals and the behaviour version, then builds a fresh record and
// checks it. Read against the first row, a scale of 2 changes only the font size, systemValue23
// and the choice layout. 800 x 600 changes only the font size. Tile 16 with version 229 halves the
// message and input layouts (320 to 160, 137 to 68, 400 to 200) and gives -999 for the choice
// layout. The pad buttons, five party slots, five font names and -1 tone and capture fields are
// the same in every case.
TEST_F(SystemStateDefaults, LayoutFollowsTheScreenAndTileSize) {
  struct Case {
    int width, height, scale, tile, version;
    int32_t fontSize, value23;
    int16_t messageA, messageB, inputA, inputB;
    int32_t choiceLayout;
  };
  const Case cases[] = {
      {640, 480, 1, 32, 230, 22, 10, 320, 137, 150, 400, 14},
      {640, 480, 2, 32, 230, 12, 5, 320, 137, 150, 400, 7},  // a 320 x 240 game shown doubled
      {800, 600, 1, 32, 312, 28, 10, 320, 137, 150, 400, 14},
      {640, 480, 1, 16, 229, 22, 10, 160, 68, 75, 200, -999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " /" << c.scale << " tile " << c.tile);
    ScreenWidth = c.width;
    ScreenHeight = c.height;
    ScreenScale = c.scale;
    TileSize = c.tile;
    // The behaviour version is read from the basic info's setting values rather than from a screen
    // global.
    GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = static_cast<int16_t>(c.version);
    // A const local, so only the constructor's own work is checked.
    const Game_SystemState state;
    EXPECT_EQ(state.messageFontSize, c.fontSize);
    EXPECT_EQ(state.systemValue23, c.value23);
    EXPECT_EQ(state.messageLayoutA, c.messageA);
    EXPECT_EQ(state.messageLayoutB, c.messageB);
    EXPECT_EQ(state.stringInputLayoutA, c.inputA);
    EXPECT_EQ(state.stringInputLayoutB, c.inputB);
    EXPECT_EQ(state.choiceLayoutA, c.choiceLayout);
    EXPECT_EQ(state.choiceLayoutB, c.choiceLayout);
    EXPECT_EQ(state.padButtons, (std::array<int32_t, 6>{144, 145, 146, 16, 32, 64}));
    EXPECT_EQ(state.partySlots, std::vector<int32_t>(5, -1));
    EXPECT_EQ(state.fontNames.size(), 5u);
    EXPECT_EQ(state.toneFramesLeft, -1);
    EXPECT_EQ(state.mapCaptureGraph, -1);
  }
}

// The record being built keeps the raw setting and a draw step of 1. The constructor clamps the
// setting into 0..2 and writes that level back into FrameSkipSetting and into the live
// SystemState, whose draw step halves per level: 1, 0.5, 0.25.
TEST_F(SystemStateDefaults, FrameSkipSettingIsClampedIntoTheLiveRecord) {
  for (auto [setting, level, step] : {std::tuple{5, 2, 0.25f}, {1, 1, 0.5f}, {-3, 0, 1.0f}}) {
    FrameSkipSetting = setting;
    const Game_SystemState other;
    EXPECT_EQ(other.frameSkipLevel, setting);  // this record: the setting as it was
    EXPECT_EQ(other.drawStep, 1.0f);
    EXPECT_EQ(FrameSkipSetting, level);
    EXPECT_EQ(SystemState.frameSkipLevel, level);
    EXPECT_EQ(SystemState.drawStep, step);
  }
}

// Copy construction and copy assignment carry the data fields over, but set all five capture and
// filter handles to -1 in the new record.
TEST_F(SystemStateDefaults, CopiesCarryNoCaptureOrFilterHandles) {
  Game_SystemState state;
  state.musicFile = "Music/a.ogg";
  state.partyNames = {"x"};
  state.toneCurrent = {1, 2, 3};
  // Values that are no live handles: only the copy rule is looked at here.
  state.mapCaptureImage = 0x7000001;
  state.screenCaptureImage = 0x7000002;
  state.mapCaptureGraph = 0x7000003;
  state.screenCaptureGraph = 0x7000004;
  state.filterScreen = 0x7000005;
  const Game_SystemState copy(state);
  Game_SystemState assigned;
  assigned = state;
  for (const Game_SystemState* c : std::initializer_list<const Game_SystemState*>{&copy, &assigned}) {
    EXPECT_EQ(c->musicFile, "Music/a.ogg");
    EXPECT_EQ(c->partyNames, std::vector<std::string>{"x"});
    EXPECT_EQ(c->toneCurrent, (std::array<int16_t, 3>{1, 2, 3}));
    EXPECT_EQ(c->mapCaptureImage, -1);
    EXPECT_EQ(c->screenCaptureImage, -1);
    EXPECT_EQ(c->mapCaptureGraph, -1);
    EXPECT_EQ(c->screenCaptureGraph, -1);
    EXPECT_EQ(c->filterScreen, -1);
  }
  // Self-assignment is the exception: the record keeps its handles.
  state = state;  // keeps its own
  EXPECT_EQ(state.mapCaptureGraph, 0x7000003);
  // Leaves the record with -1 handles, like its copies, before it goes out of scope.
  state.mapCaptureImage = state.screenCaptureImage = state.mapCaptureGraph = state.screenCaptureGraph = -1;
  state.filterScreen = -1;
}

// With FrameTimeUnit 1, each update counts one frame. The tone is target + (previous - target) x
// framesLeft / duration, taken before the count drops. For example, the first update gives -100 +
// 100 x 10 / 10 = 0.
TEST_F(SystemStateDefaults, ToneChangeEndsExactlyOnTheTarget) {
  FrameTimeUnit = 1;
  Game_SystemState state;
  state.tonePrevious = {0, 0, 0};
  state.toneTarget = {-100, 50, 10};
  state.toneFramesLeft = state.toneDuration = 10;
  std::vector<int16_t> reds;
  // Eleven updates cover frames left 10 down to 0, so the last value lands exactly on the target
  // and the count ends at -1.
  for (int frame = 0; frame < 11; ++frame) {
    state.UpdateEffects();
    reds.push_back(state.toneCurrent[0]);
  }
  EXPECT_EQ(reds, (std::vector<int16_t>{0, -10, -20, -30, -40, -50, -60, -70, -80, -90, -100}));
  EXPECT_EQ(state.toneCurrent, state.toneTarget);
  EXPECT_EQ(state.toneFramesLeft, -1);
  // Once the count is below 0, the tone is left at the target.
  state.UpdateEffects();
  EXPECT_EQ(state.toneCurrent, state.toneTarget);
}

// With FrameTimeUnit 2, the tone and flash counts drop by 2 per update. Filter A stops at 0
// instead of going below it. The filter B blur count drops by only 1 (5 to 4). Both capture flags
// are cleared on every update.
TEST_F(SystemStateDefaults, UpdateCountsDownFlashAndFilterAndClearsCaptureFlags) {
  FrameTimeUnit = 2;
  Game_SystemState state;
  // A duration of 0 or below comes only from a save; it divides as 1.
  state.toneTarget = {30, 30, 30};
  state.toneFramesLeft = 3;
  state.toneDuration = 0;
  state.flashFramesLeft = 3;
  state.filterActive = 1;
  state.filterAFramesLeft = 1;
  state.filterBBlurFramesLeft = 5;
  state.screenCapturedThisFrame = state.mapCapturedThisFrame = 1;
  state.UpdateEffects();
  // The tone uses frames left (3) before the drop, with the zero duration read as 1. That gives
  // -60, outside the span from the previous tone to the target.
  EXPECT_EQ(state.toneCurrent[0], 30 + (0 - 30) * 3);
  EXPECT_EQ(state.toneFramesLeft, 1);
  EXPECT_EQ(state.flashFramesLeft, 1);
  EXPECT_EQ(state.filterAFramesLeft, 0);
  EXPECT_EQ(state.filterBBlurFramesLeft, 4);
  EXPECT_EQ(state.screenCapturedThisFrame, 0);
  EXPECT_EQ(state.mapCapturedThisFrame, 0);
  state.UpdateEffects();
  EXPECT_EQ(state.flashFramesLeft, -1);  // may end below 0
  EXPECT_EQ(state.filterAFramesLeft, 0);
}

// Type 0 wraps into -180..180 (190 to -170, 900 to 180). Type 1 wraps into 0..360, where a
// positive multiple of 360 stays 360 but 0 stays 0 (720 to 360, 361 to 1). Other types pass
// through unchanged.
TEST(ScreenFilterPlan, HueWrapsByType) {
  struct Case {
    int32_t type, hue, applied;
  };
  const Case cases[] = {{0, 190, -170}, {0, -190, 170}, {0, 180, 180}, {0, -180, -180}, {0, 900, 180},
                        {1, -10, 350},  {1, 720, 360},  {1, 360, 360}, {1, 0, 0},       {1, 361, 1},
                        {2, 999, 999},  {0, INT32_MIN, WrapFilterHue(0, INT32_MIN)}};
  for (const Case& c : cases) {
    EXPECT_EQ(WrapFilterHue(c.type, c.hue), c.applied) << c.type << " " << c.hue;
    const int32_t h = WrapFilterHue(c.type, c.hue);
    if (c.type == 0) {
      EXPECT_TRUE(h >= -180 && h <= 180) << c.hue;
    } else if (c.type == 1) {
      EXPECT_TRUE(h >= 0 && h <= 360) << c.hue;
    }
  }
}

// A settled stage with defaults has no hue or saturation change. Its blur strength is target x
// 100, and its width is 16 for targets 12 and 20 but 8 for target 8.
TEST(ScreenFilterPlan, ColourAndBlurOperands) {
  ScreenFilterStage settled;
  settled.blurTarget = 12;
  ScreenFilterPlan p = PlanScreenFilterStage(settled);
  EXPECT_FALSE(p.colour);  // a relative change of nothing is not applied
  EXPECT_TRUE(p.blur);
  EXPECT_EQ(p.blurWidth, 16);
  EXPECT_EQ(p.blurStrength, 1200);
  settled.blurTarget = 20;  // the cap applies only while interpolating
  EXPECT_EQ(PlanScreenFilterStage(settled).blurStrength, 2000);
  settled.blurTarget = 8;
  EXPECT_EQ(PlanScreenFilterStage(settled).blurWidth, 8);

  // While frames left differ from the duration, strength is 100 x (target + (previous - target) x
  // framesLeft / duration), capped at 1600. At 3 of 4 frames left, 2000 - 1500 = 500, and the
  // width drops to 8.
  ScreenFilterStage moving;
  moving.blurTarget = 20;
  moving.blurPrevious = 0;
  moving.blurFramesLeft = 1;
  moving.blurDuration = 4;
  p = PlanScreenFilterStage(moving);
  EXPECT_EQ(p.blurStrength, 1500);  // 2000 - 20 x 1/4 x 100
  EXPECT_EQ(p.blurWidth, 16);
  moving.blurFramesLeft = 0;  // run down but not settled (frames left differ from the duration): capped
  EXPECT_EQ(PlanScreenFilterStage(moving).blurStrength, 1600);
  moving.blurFramesLeft = 3;
  EXPECT_EQ(PlanScreenFilterStage(moving).blurStrength, 500);
  EXPECT_EQ(PlanScreenFilterStage(moving).blurWidth, 8);

  // Relative hues (type 0) are wrapped, so 190 is applied as -170 once frames left and the
  // duration are both 0.
  ScreenFilterStage hue;
  hue.hueTarget = 190;
  hue.saturationTarget = 10;
  hue.framesLeft = hue.duration = 0;
  p = PlanScreenFilterStage(hue);
  EXPECT_TRUE(p.colour);
  EXPECT_EQ(p.hue, -170);
  EXPECT_EQ(p.saturation, 10);
  hue.hueType = 1;
  hue.hueTarget = -10;
  hue.framesLeft = hue.duration = 6;  // settled but not run down: absolute hues are applied anyway
  EXPECT_EQ(PlanScreenFilterStage(hue).hue, 350);
  hue.hueType = 0;
  // The same settled but not run-down stage with a relative hue yields no colour change.
  EXPECT_FALSE(PlanScreenFilterStage(hue).colour);
  hue.framesLeft = 3;
  hue.huePrevious = 90;
  // Interpolates the same way as the tone: -10 + (90 - -10) x 3 / 6 = 40.
  EXPECT_EQ(PlanScreenFilterStage(hue).hue, -10 + 100 * 3 / 6);

  // Values from a damaged save neither overflow nor divide by zero.
  ScreenFilterStage wild;
  wild.blurTarget = INT32_MIN;
  wild.blurPrevious = INT32_MAX;
  wild.blurFramesLeft = INT32_MAX;
  wild.blurDuration = 0;
  wild.hueTarget = INT32_MIN;
  wild.huePrevious = INT32_MAX;
  wild.framesLeft = INT32_MAX;
  wild.duration = -5;
  p = PlanScreenFilterStage(wild);
  // The capped value survives even with a zero duration and extreme operands.
  EXPECT_EQ(p.blurStrength, 1600);
  EXPECT_TRUE(p.hue >= -180 && p.hue <= 180);
}

}  // namespace
