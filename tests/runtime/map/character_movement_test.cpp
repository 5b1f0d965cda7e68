// The collision test on small maps made with the data kit, the steps with their slides and pixel offsets, moves
// by pixels, turns toward a vector, and the graphic setters.
#include "map_test_world.h"

namespace map_test {
namespace {

class CharacterMovement : public MapWorld {};

// Stored base chips and their flag-table indexes (base chip v is index v + 32).
constexpr int32_t kWallChip = 1, kWall = 33;
constexpr int32_t kSpecialChip = 2, kSpecial = 34;
constexpr int32_t kLookThroughChip = 3, kLookThrough = 35;

// Positions are half cells and directions follow the numeric keypad (6 right, 8 up, 2 down). On
// the 6-tile-wide map, a character at column 10 cannot step right but one at 9 can. Loop 1 wraps
// only sideways and loop 2 only vertically.
TEST_F(CharacterMovement, CanMoveOnSmallKitMaps) {
  struct Case {
    const char* name;
    int32_t loop;
    bool wholeTiles;
    int32_t x, y, direction;
    bool expected;
  } cases[] = {
      {"last column of a 6-tile map", 0, false, 10, 2, 6, false},
      {"one before it", 0, false, 9, 2, 6, true},
      {"whole tiles reach 2W - 2", 0, true, 8, 2, 6, true},
      {"and no further", 0, true, 10, 2, 6, false},
      {"a looping map wraps", 1, false, 10, 2, 6, true},
      {"top edge", 0, false, 4, 0, 8, false},
      {"bottom edge", 0, false, 4, 6, 2, false},
      {"bottom edge of a vertical loop", 2, false, 4, 6, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapPlan plan;
    plan.loop = c.loop;
    EnterMap(plan);
    GameBasicInfo.settingBytes[BasicInfoBytes::WholeTileMovement] = c.wholeTiles ? 1 : 0;
    Game_Character character = CharacterAt(c.x, c.y);
    EXPECT_EQ(character.CanMove(c.x, c.y, c.direction), c.expected);
  }
}

TEST_F(CharacterMovement, InvisibleEventsBlockEventsButNotThePlayer) {
  MapPlan plan;
  // EventAt takes an id and a tile position, so event 0 sits at half cell (4, 2) without a
  // graphic, and event 1 at (8, 2) shows one.
  plan.events = {EventAt(0, 2, 1, ""), EventAt(1, 4, 1, "chara.png")};
  EnterMap(plan);
  ASSERT_EQ(MapState.events.size(), 2u);
  MapState.events[0].passThrough = false;  // a page without the pass-through flag
  MapState.events[1].passThrough = false;
  Game_Character player = CharacterAt(2, 2);
  player.isPlayer = true;
  Game_Character follower = CharacterAt(2, 2);
  follower.isFollower = true;
  Game_Character walker = CharacterAt(2, 2);
  walker.SetGraphicName("walker.png");
  // With pass-through cleared, the player and a follower walk past the invisible event, while a
  // walker that has a graphic is stopped by it.
  EXPECT_TRUE(player.CanMove(2, 2, 6));
  EXPECT_TRUE(follower.CanMove(2, 2, 6));
  EXPECT_FALSE(walker.CanMove(2, 2, 6));
  // An event that shows a graphic blocks the player as well.
  EXPECT_FALSE(player.CanMove(6, 2, 6));
  MapState.events[1].passThrough = true;
  EXPECT_TRUE(player.CanMove(6, 2, 6));
}

TEST_F(CharacterMovement, IsFreeOfMapEventsSeesSolidEventsAsThePlayerMeetsThem) {
  MapPlan plan;
  // Here event 0 at half cells (4, 2) shows a graphic and is tall, while event 1 at column 8 is
  // invisible.
  plan.events = {EventAt(0, 2, 1, "a.png"), EventAt(1, 4, 1, "")};
  EnterMap(plan);
  MapState.events[0].tallCollision = true;
  struct Case {
    int32_t x, y;
    bool expected;
  } cases[] = {
      {4, 2, false}, {5, 2, false},  // the event's column and the one right of it
      {3, 2, true},  {6, 2, true},
      {4, 3, false},                 // a tall event is met from the row below as well
      {4, 1, true},
      {8, 2, true},                  // an invisible event is not solid for the player
      {4, 18, false},                // rows are taken modulo the map's height
  };
  for (const Case& c : cases) EXPECT_EQ(IsFreeOfMapEvents(c.x, c.y), c.expected) << c.x << "," << c.y;
  MapState.events[0].passThrough = true;
  EXPECT_TRUE(IsFreeOfMapEvents(4, 2));
}

TEST_F(CharacterMovement, ThePlayerBlocksCharactersThatShowSomething) {
  MapPlan plan;
  EnterMap(plan);
  // LivePlayer makes this player the one the others test against. Characters with a graphic or a
  // tile chip are blocked by it, an invisible one is not, and the player's pass-through lets them
  // all through.
  Game_Character player = CharacterAt(4, 2);
  player.isPlayer = true;
  LivePlayer = &player;
  Game_Character shown = CharacterAt(2, 2);
  shown.SetGraphicName("a.png");
  Game_Character chip = CharacterAt(2, 2);
  chip.tileChip = 5;
  Game_Character invisible = CharacterAt(2, 2);
  EXPECT_FALSE(shown.CanMove(2, 2, 6));
  EXPECT_FALSE(chip.CanMove(2, 2, 6));
  EXPECT_TRUE(invisible.CanMove(2, 2, 6));
  player.passThrough = true;
  EXPECT_TRUE(shown.CanMove(2, 2, 6));
}

TEST_F(CharacterMovement, TallCollisionTestsTheHalfCellAboveAsWell) {
  MapPlan plan;
  // Cell entries read {layer, tile x, tile y, chip}: tile (3, 0) covers half cells 6..7, 0..1.
  // Only the tall character, which also tests the half cell above, runs into it.
  plan.cells.push_back({0, 3, 0, kWallChip});  // half cells (6..7, 0..1)
  plan.flags[kWall] = 0x0F;
  EnterMap(plan);
  Game_Character low = CharacterAt(4, 1);
  EXPECT_TRUE(low.CanMove(4, 1, 6));
  Game_Character tall = CharacterAt(4, 1);
  tall.tallCollision = true;
  EXPECT_FALSE(tall.CanMove(4, 1, 6));
}

TEST_F(CharacterMovement, QuarterModeLookThroughAndStepParity) {
  MapPlan plan;
  // Only the top-left quarter of tile (2, 1) blocks, so of half cells 4..5 × 2..3 only (4, 2) is
  // impassable.
  plan.cells.push_back({0, 2, 1, kWallChip});         // quarter tile, top-left quarter blocked: half cell (4, 2)
  plan.cells.push_back({0, 4, 1, kSpecialChip});      // blocks movement to the right: half cells (8..9, 2..3)
  plan.cells.push_back({0, 0, 0, kWallChip});
  plan.cells.push_back({2, 0, 0, kLookThroughChip});  // look-through over the quarter tile
  plan.flags[kWall] = 0x20 | 0x08;
  plan.flags[kSpecial] = 0x04;
  plan.flags[kLookThrough] = 0x200;
  EnterMap(plan);
  EXPECT_FALSE(MapState.IsPassableAt(4, 2));
  EXPECT_TRUE(MapState.IsPassableAt(5, 2));
  EXPECT_TRUE(MapState.IsPassableAt(4, 3));
  EXPECT_TRUE(MapState.IsPassableAt(5, 3));
  // The look-through tile on layer 2 leaves the decision to the quarter tile below it.
  EXPECT_FALSE(MapState.IsPassableAt(0, 0));
  EXPECT_TRUE(MapState.IsPassableAt(1, 0));
  struct Case {
    int32_t x, y, direction, step;
    bool expected;
  } cases[] = {
      {3, 1, 4, 1, false},  // the footprint's right half cell is the blocked quarter
      {1, 1, 6, 1, true},
      {8, 1, 6, 1, false},  // 0x04 from column 0, even x
      {9, 1, 6, 1, false},  // and odd x
      {7, 1, 6, 1, true},   // column 1 with half-tile steps
      {7, 1, 6, 2, false},  // whole-tile steps: the direction's own bit
      {8, 1, 4, 2, true},
  };
  // Rows with step 1 move by half tiles and those with step 2 by whole tiles. Column 7 passes on a
  // half step but is refused on a whole one, where the direction's own bit is tested.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " dir " << c.direction << " step " << c.step);
    EXPECT_EQ(MapState.CanMoveFrom(c.x, c.y, c.direction, c.step), c.expected);
  }
  // A look-through tile above passable ground keeps it passable; a stack of empty chips over a wall does not.
  MapState.mapData.layers[2][1][1] = kLookThroughChip;
  EXPECT_TRUE(MapState.IsPassableAt(2, 2));
  MapState.mapData.layers[0][1][1] = kWallChip;
  MapState.flagTable[kWall] = 0x0F;
  MapState.mapData.layers[2][1][1] = 100000;
  EXPECT_FALSE(MapState.IsPassableAt(2, 2));
}

TEST_F(CharacterMovement, ABlockedDiagonalSlidesVerticallyUnlessTheLastStepWasVertical) {
  MapPlan plan;
  // Going down-left from (4, 2) meets the wall at half cells 2..3, 4..5. A sliding player takes
  // the vertical part, down to y 3, unless its last step was vertical; then it takes the
  // horizontal part, left to x 3. A non-sliding character stays put.
  plan.cells.push_back({0, 1, 2, kWallChip});  // half cells (2..3, 4..5)
  plan.flags[kWall] = 0x0F;
  EnterMap(plan);
  struct Case {
    bool slides;
    int32_t lastStep;
    int32_t expectedX, expectedY;
  } cases[] = {
      {true, 0, 4, 3},
      {true, 2, 3, 2},
      {false, 0, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slides << " " << c.lastStep);
    Game_Character character = CharacterAt(4, 2);
    character.isPlayer = c.slides;
    character.slideAlongWalls = c.slides;
    character.lastStepDirection = c.lastStep;
    character.pixelOffsetX = 3;
    character.MoveDownLeft(false);
    EXPECT_EQ(character.x, c.expectedX);
    EXPECT_EQ(character.y, c.expectedY);
    // Facing stays diagonal (1) while the step history and lastStepDirection record the part
    // actually taken.
    if (c.slides) {
      EXPECT_EQ(character.direction, 1);
      EXPECT_EQ(character.stepHistory.front(), c.lastStep == 2 ? 4 : 2);
      EXPECT_EQ(character.lastStepDirection, c.lastStep == 2 ? 4 : 2);
    }
  }
}

TEST_F(CharacterMovement, MovesByPixelsCrossHalfCellsAndSnapBackWhenBlocked) {
  MapPlan plan;
  EnterMap(plan);
  Game_Character character = CharacterAt(2, 2);
  // Fine positions use 64 per half cell and 4 per pixel. Starting at 5 pixels, plus 20 gives 25 =
  // 16 + 9, so x goes from 2 to 3 with offset 9 and fineX = 3 * 64 + 36.
  character.pixelOffsetX = 5;
  character.fineX += 4 * 5;
  character.MoveByPixels(20, 0);
  EXPECT_EQ(character.x, 3);
  EXPECT_EQ(character.pixelOffsetX, 9);
  EXPECT_EQ(character.crossedCell, 1);
  EXPECT_EQ(character.pixelsMovedX, 20);
  EXPECT_EQ(character.fineX, 3 * 64 + 4 * 9);
  EXPECT_EQ(character.stepSize, 1);

  // At column 10 the move is blocked, so the offset and fineX snap back to the cell's own start.
  Game_Character edge = CharacterAt(10, 2);
  edge.pixelOffsetX = 5;
  edge.fineX += 20;
  edge.MoveByPixels(3, 0);
  EXPECT_EQ(edge.pixelOffsetX, 0);
  EXPECT_EQ(edge.fineX, 10 * 64);
  EXPECT_EQ(edge.x, 10);

  // Leftward: 4 * 16 - 20 = 44 pixels = 2 * 16 + 12, so x becomes 2 and the offset 12.
  Game_Character left = CharacterAt(4, 2);
  left.MoveByPixels(-20, 0);
  EXPECT_EQ(left.x, 2);
  EXPECT_EQ(left.pixelOffsetX, 12);
  EXPECT_EQ(left.pixelsMovedX, -20);
}

TEST_F(CharacterMovement, ThePlayersPixelMovesScrollTheView) {
  MapPlan plan;
  plan.width = 60;
  plan.height = 40;
  EnterMap(plan);
  Game_Character player = CharacterAt(40, 30);  // pixel (640, 480): right of the screen's middle
  player.isPlayer = true;
  player.MoveByPixels(8, 0);
  // Eight pixels right of the middle raise scrollX by 32.
  EXPECT_EQ(MapState.scrollX, 32);
  // locked is static so the captureless lambda can read it. While it returns true, a further move
  // leaves scrollX unchanged.
  static bool locked;
  locked = true;
  MapServices.scrollLocked = [] { return locked; };
  player.MoveByPixels(8, 0);
  EXPECT_EQ(MapState.scrollX, 32);
}

TEST_F(CharacterMovement, FaceVectorPicksTheNearestOfEightDirections) {
  struct Case {
    int32_t dx, dy, expected;
  } cases[] = {{0, -5, 8}, {5, 0, 6}, {3, 3, 3}, {-3, 3, 1}, {0, 5, 2}, {-5, 0, 4}, {-3, -3, 7}, {3, -3, 9}, {1, -10, 8}};
  for (const Case& c : cases) {
    Game_Character character;
    character.FaceVector(c.dx, c.dy);
    EXPECT_EQ(character.direction, c.expected) << c.dx << "," << c.dy;
  }
  Game_Character fourWay;
  fourWay.eightDirGraphic = false;
  fourWay.FaceVector(5, 0);
  EXPECT_EQ(fourWay.direction, 2);
}

TEST_F(CharacterMovement, TurnsFollowTheirCycles) {
  Game_Character eight;
  std::vector<int16_t> seen;
  // Clockwise turns from the default 2 run through the eight directions in a full circle and end
  // on 2 again.
  for (int i = 0; i < 8; ++i) {
    eight.TurnClockwise();
    seen.push_back(eight.direction);
  }
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 4, 7, 8, 9, 6, 3, 2}));
  Game_Character four;
  four.eightDirGraphic = false;
  four.TurnCounterclockwise();
  EXPECT_EQ(four.direction, 6);
  // With directionFixed set, the turn leaves the direction at 6.
  four.directionFixed = true;
  four.TurnCounterclockwise();
  EXPECT_EQ(four.direction, 6);
}

TEST_F(CharacterMovement, GraphicNamesSetTheSheetKindAndOverlaysTrimTheirEnd) {
  struct Case {
    const char* name;
    int16_t kind;
  } cases[] = {{"a.png", 0}, {"heroT.png", 1}, {"heroTX.PNG", 2}, {"TX.png$.png", -1}, {"", 0}};
  for (const Case& c : cases) {
    Game_Character character;
    character.SetGraphicName(c.name);
    EXPECT_EQ(character.sheetKind, c.kind) << c.name;
  }
  Game_Character character;
  character.overlayNames = {"a", "b", "c"};
  // An empty name at index 3 of three names drops the end of the list and sets overlaysChanged. A
  // later index pads the gap with empty names.
  character.SetOverlayGraphicName("", 3);
  EXPECT_EQ(character.overlayNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(character.overlaysChanged, 1);
  character.SetOverlayGraphicName("x", 9);
  EXPECT_EQ(character.overlayNames, (std::vector<std::string>{"a", "b", "", "", "x"}));
}

TEST_F(CharacterMovement, StepsTowardAndAwayFromThePlayer) {
  MapPlan plan;
  plan.width = 10;
  plan.height = 10;
  EnterMap(plan);
  // The player is at half cell (10, 10), down-right of (4, 4). Approaching takes a diagonal step
  // to (5, 5) and sets slideOnce, fleeing steps to (3, 3), and turning toward the player faces 3.
  Game_Character player = CharacterAt(10, 10);
  player.isPlayer = true;
  LivePlayer = &player;
  Game_Character toward = CharacterAt(4, 4);
  toward.MoveTowardPlayer();
  EXPECT_EQ(toward.x, 5);
  EXPECT_EQ(toward.y, 5);
  EXPECT_TRUE(toward.slideOnce);
  Game_Character away = CharacterAt(4, 4);
  away.MoveAwayFromPlayer();
  EXPECT_EQ(away.x, 3);
  EXPECT_EQ(away.y, 3);
  away.TurnTowardPlayer();
  EXPECT_EQ(away.direction, 3);
  Game_Character byTile = CharacterAt(4, 4);
  byTile.MoveToward(false, 2, 6);
  EXPECT_EQ(byTile.x, 4 - 0);  // the target column 4 is reached: only the row changes
  EXPECT_EQ(byTile.y, 5);
}

}  // namespace
}  // namespace map_test
