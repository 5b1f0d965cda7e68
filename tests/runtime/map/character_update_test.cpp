// The character's per-frame update: step timing with the speed tables and diagonal factors, the jump arc, the
// walking-pattern cycles, the shake, and placing characters on the map.
#include "map_test_world.h"

namespace map_test {
namespace {

class CharacterUpdate : public MapWorld {};

int UpdatesUntilStill(Game_Character& c) {
  int updates = 0;
  while (c.IsMoving() && updates < 1000) {
    c.Update();
    ++updates;
  }
  return updates;
}

TEST_F(CharacterUpdate, StepTimingBySpeedFrameUnitAndDiagonalFactors) {
  MapPlan plan;
  EnterMap(plan);
  struct Case {
    int32_t frameUnit;
    int32_t percentX, percentY;
    int32_t direction;
    int expectedUpdates;
  } cases[] = {
      {1, 100, 100, 2, 8},  // speed 3 moves 8 quarter pixels a frame: 64 for a half cell
      {2, 100, 100, 2, 4},  // 30 frames per second: twice as far per update
      {1, 100, 100, 3, 8},
      {1, 50, 100, 3, 12},  // x at 4 until y arrives after 8 updates, then x at the full 8 for 4 more
      {1, 50, 50, 3, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << c.frameUnit << " x% " << c.percentX << " dir " << c.direction);
    FrameTimeUnit = c.frameUnit;
    static int32_t px, py;
    px = c.percentX;
    py = c.percentY;
    MapServices.systemVariable = [](int32_t index) { return index == 129 ? px : index == 130 ? py : 0; };
    Game_Character character = CharacterAt(2, 2);
    character.MoveInDirection(c.direction, false);
    ASSERT_TRUE(character.IsMoving());
    int updates = 0;
    if (c.percentX == 50 && c.percentY == 100) {
      character.Update();
      ++updates;
      EXPECT_EQ(character.fineX, 2 * 64 + 4);
      EXPECT_EQ(character.fineY, 2 * 64 + 8);
    }
    EXPECT_EQ(updates + UpdatesUntilStill(character), c.expectedUpdates);
    EXPECT_EQ(character.fineX, character.x * 64);
    EXPECT_EQ(character.fineY, character.y * 64);
  }
}

TEST_F(CharacterUpdate, AJumpOfTwoTilesLastsSixteenFramesAndPeaksAt38Pixels) {
  MapPlan plan;
  EnterMap(plan);
  Game_Character character = CharacterAt(0, 2);
  const int32_t ground = character.GetScreenY(false);
  character.Jump(4, 0);
  EXPECT_EQ(character.x, 4);
  EXPECT_EQ(character.jumpHalf, 8);
  EXPECT_EQ(character.jumpFrames, 16);
  int updates = 0, highest = 0;
  while (character.jumpFrames > 0) {
    character.Update();
    ++updates;
    highest = std::max(highest, ground - character.GetScreenY(false));
  }
  EXPECT_EQ(updates, 16);
  EXPECT_EQ(highest, 38);
  EXPECT_EQ(character.fineX, 4 * 64);
  EXPECT_EQ(character.GetScreenY(false), ground);
}

TEST_F(CharacterUpdate, AWholeTileJumpTestsOnlyTheLandingCell) {
  MapPlan plan;
  // A wall between start and landing does not stop the jump.
  plan.cells.push_back({0, 1, 0, 1});
  plan.flags[33] = 0x0F;
  EnterMap(plan);
  GameBasicInfo.settingBytes[BasicInfoBytes::WholeTileMovement] = 1;
  Game_Character character = CharacterAt(0, 0);
  ASSERT_EQ(character.stepSize, 2);
  character.Jump(2, 0);
  EXPECT_EQ(character.x, 4);
  EXPECT_EQ(character.direction, 6);
}

std::vector<int16_t> PatternChanges(Game_Character& c, int count) {
  std::vector<int16_t> patterns;
  for (int frame = 0; frame < 1000 && static_cast<int>(patterns.size()) < count; ++frame) {
    c.Update();
    // The counter starts again at every pattern step.
    if (c.animCounter == 0.0) patterns.push_back(c.pattern);
  }
  return patterns;
}

TEST_F(CharacterUpdate, WalkingCyclesOfThreeAndFivePatterns) {
  struct Case {
    uint8_t patternCount;
    int16_t basePattern;
    int32_t interval;  // of animation speed 2
    std::vector<int16_t> cycle;
  } cases[] = {
      {3, 1, 10, {2, 1, 0, 1, 2, 1, 0, 1}},
      {5, 2, 5, {3, 4, 3, 2, 1, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.patternCount));
    GameBasicInfo.settingBytes[BasicInfoBytes::AnimationPatternCount] = c.patternCount;
    ResetAnimationIntervals();
    Game_Character character;
    EXPECT_EQ(character.basePattern, c.basePattern);
    EXPECT_EQ(character.pattern, c.basePattern);
    EXPECT_EQ(AnimationInterval(2), c.interval);
    character.animateStanding = 1;
    EXPECT_EQ(PatternChanges(character, 8), c.cycle);
  }
  EXPECT_EQ(AnimationInterval(5), 40);
  EXPECT_EQ(AnimationInterval(6), 63);
}

TEST_F(CharacterUpdate, AThreePatternWalkerReturnsToItsStandingPatternAfterStopping) {
  MapPlan plan;
  EnterMap(plan);
  Game_Character character = CharacterAt(2, 2);
  character.pattern = 0;
  character.animCounter = 10.0;
  character.standFrames = 5;
  character.Update();  // standing: the counter passes the interval of speed 2
  EXPECT_EQ(character.pattern, character.basePattern);
  EXPECT_EQ(character.animStep, 0);
}

TEST_F(CharacterUpdate, ShakesOfThreeSwingsStopAndOf100000NeverDo) {
  Game_Character character;
  character.shakeX = 6;
  character.shakeHalfPeriod = 2;
  character.shakeSwings = 3;
  int frames = 0;
  while (character.shakeSwings > 0 && frames < 100) {
    const int32_t swings = character.shakeSwings;
    character.Update();
    ++frames;
    if (character.shakeSwings == swings) {
      // Odd counts shake to the positive side, even ones to the negative.
      if (swings % 2) {
        EXPECT_GE(character.screenOffsetX, 0) << frames;
      } else {
        EXPECT_LE(character.screenOffsetX, 0) << frames;
      }
    }
  }
  EXPECT_EQ(frames, 1 + 4 + 4);
  EXPECT_EQ(character.screenOffsetX, 0);
  character.Update();
  EXPECT_EQ(character.screenOffsetX, 0);

  character.shakeSwings = 100000;
  for (int i = 0; i < 2000; ++i) {
    character.Update();
    ASSERT_TRUE(character.shakeSwings == 100000 || character.shakeSwings == 100001) << character.shakeSwings;
  }
}

TEST_F(CharacterUpdate, PlacesOutsideTheMapAreReportedAndClampedOnBothSides) {
  MapPlan plan;
  plan.width = 20;
  plan.height = 15;
  EnterMap(plan);
  struct Case {
    int32_t x, y;
    bool halfCells;
    bool reported;
    int32_t expectedX, expectedY;
  } cases[] = {
      {40, 3, false, true, 38, 6},
      {-3, -1, false, true, 0, 0},  // negative places are clamped to 0 as well
      {39, 29, true, false, 39, 29},
      {-1, 4, true, true, 0, 4},
      {19, 14, false, false, 38, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Messages().clear();
    Game_Character character;
    character.id = 5;
    character.pixelOffsetX = 3;
    character.savedDirection = 4;
    character.ClampToMap(c.x, c.y, c.halfCells);
    EXPECT_EQ(character.x, c.expectedX);
    EXPECT_EQ(character.y, c.expectedY);
    EXPECT_EQ(character.fineX, c.expectedX * 64);
    EXPECT_EQ(character.pixelOffsetX, 0);
    EXPECT_EQ(character.savedDirection, 0);
    ASSERT_EQ(Messages().size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NE(Messages()[0].line1.find("character [5]"), std::string::npos) << Messages()[0].line1;
      EXPECT_NE(Messages()[0].line2.find("[19,14]"), std::string::npos) << Messages()[0].line2;
    }
  }
}

TEST_F(CharacterUpdate, WithoutAMapPlacesAndScreenPositionsStayUnwrapped) {
  ASSERT_EQ(MapState.GetWidth(), 0);
  Game_Character character;
  character.ClampToMap(5, -7, false);
  EXPECT_EQ(character.x, 10);
  EXPECT_EQ(character.y, -14);
  EXPECT_TRUE(Messages().empty());
  MapState.loopHorizontal = MapState.loopVertical = true;
  EXPECT_EQ(character.GetScreenX(true), 10 * 16 + 16);
  EXPECT_EQ(character.GetGroundScreenY(true), -14 * 16 + 32);
  EXPECT_EQ(MapState.GetTileAt(3, 3, 0), 0);
  EXPECT_FALSE(character.CanMove(10, -14, 6));
}

TEST_F(CharacterUpdate, ScreenPositionsWrapOnLoopingMaps) {
  MapPlan plan;
  plan.width = 40;
  plan.height = 30;
  plan.loop = 3;
  EnterMap(plan);
  ASSERT_TRUE(MapState.loopHorizontal && MapState.loopVertical);
  Game_Character character = CharacterAt(78, 58);  // the last column and row
  MapState.scrollX = 0;
  // 40 tiles of 32 pixels are wider than the 640-pixel screen: the far column shows left of the screen.
  EXPECT_EQ(character.GetScreenX(false), 78 * 16 + 16 - 40 * 32);
  EXPECT_EQ(character.GetScreenY(false), 960);  // the map's height: not above it, so it stays
  Game_Character left = CharacterAt(-2, 0);
  EXPECT_EQ(left.GetScreenX(true), -16);  // wrapped up by the map's width, then back past the right edge
}

}  // namespace
}  // namespace map_test
