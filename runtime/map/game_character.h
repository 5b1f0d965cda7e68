// The record of everything that stands and moves on a map (the player, the party's followers and every map
// event): its fields and defaults, the per-frame update that carries the drawn position toward the grid
// position, jumps, walking patterns, flashes and shakes, the moves and turns, the collision test, the screen
// position it is drawn at, and its save record.
//
// Units: positions are half cells (a tile is 2 x 2); the drawn ("fine") position is in quarter pixels; T is the
// tile size in pixels; counters count frame units (60 / frames per second).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/event_records.h"

struct Game_CharacterSprite;  // drawn by the map scene; only remembered here

class Game_Character {
 public:
  std::string graphicName;  // set only through SetGraphicName, which also sets sheetKind
  int32_t id = -2;          // -2 the player, -3 to -7 followers 0 to 4, 0 and above a map event
  int32_t x = 0;
  int32_t y = 0;
  int32_t fineX = 0;
  int32_t fineY = 0;
  int32_t tileChip = -1;  // 0 or more: drawn as this map chip
  int16_t opacity = 255;
  int16_t blendMode = 0;
  int16_t direction = 2;
  int16_t pattern = 1;
  int16_t basePattern = 0;
  int16_t pageDirection = 2;
  int16_t sheetKind = 0;  // 0 plain, 1 "T.png", 2 "TX.png", -1 "$.png"
  bool forcedRoute = false;
  bool passThrough = false;
  bool isPlayer = false;
  bool eightDirGraphic = false;
  int16_t moveType = 0;
  int16_t moveSpeed = 3;
  int16_t animSpeed = 2;
  int16_t moveFrequency = 6;
  int16_t animStep = 0;
  int16_t patternOffset = 0;
  int32_t standFrames = 0;
  int32_t jumpFrames = 0;
  int32_t jumpHalf = 0;
  int32_t routeWait = 0;
  int32_t savedDirection = 0;
  Game_MoveRoute route;
  Game_MoveRoute savedRoute;
  int16_t routeIndex = 0;
  int16_t savedRouteIndex = 0;
  bool walkAnimation = true;
  bool stepAnimation = false;
  bool directionFixed = false;
  bool drawOnTop = false;
  bool turnedForRun = false;
  int32_t stepSize = 1;
  bool tallCollision = false;
  bool slideAlongWalls = false;
  bool slideOnce = false;
  int16_t cachedShadowNumber = -1;
  bool erased = false;
  bool isFollower = false;
  bool stepped = false;
  bool moving = false;
  bool movingPrev = false;
  int32_t lift = 0;
  std::vector<int32_t> reservedList;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t flashColor = 0;
  int32_t flashLength = 1;
  int32_t flashFrames = 0;
  int32_t shakeX = 0;
  int32_t shakeY = 0;
  int32_t shakeSwings = 0;  // half swings to go; 100,000 and above never end
  int32_t shakeHalfPeriod = 1;
  int32_t shakeTimer = 0;
  int32_t screenOffsetX = 0;
  int32_t screenOffsetY = 0;
  int32_t flash2Color = 0;
  int32_t flash2Length = 0;
  int32_t flash2Position = 0;
  int32_t flash2Mode = 0;
  int32_t lastStepDirection = 0;
  bool movingPrev2 = false;
  std::vector<uint8_t> extraBytes = std::vector<uint8_t>(1, 0);  // shadow number, hit ranges
  std::vector<int32_t> stepHistory;                              // newest first
  int32_t opacityTarget = 0;
  int32_t opacityStart = 0;
  int32_t opacityFramesLeft = 0;
  int32_t opacityLength = 0;
  std::vector<std::string> overlayNames;  // never an empty name at the end
  int32_t fixedFrame = 0;
  int32_t animateStanding = 0;
  int32_t overlaysChanged = 0;
  uint8_t maskFlag = 0;
  Game_CharacterSprite* sprite = nullptr;  // not owned
  int32_t pixelOffsetX = 0;  // pixels, 0 up to a half cell
  int32_t pixelOffsetY = 0;
  int32_t pixelMoved = 0;
  int32_t crossedCell = 0;
  int32_t pixelRequestX = 0;
  int32_t pixelRequestY = 0;
  int32_t pixelsMovedX = 0;
  int32_t pixelsMovedY = 0;
  int32_t pixelsMovedXPrev = 0;
  int32_t pixelsMovedXPrev2 = 0;
  int32_t pixelsMovedYPrev = 0;
  int32_t pixelsMovedYPrev2 = 0;
  std::vector<int32_t> pixelHistoryX;
  std::vector<int32_t> pixelHistoryY;
  bool pixelHistoryPushed = false;
  double animCounter = 0.0;

  // Every field at its default, no graphic, then the settings of the basic game information.
  Game_Character();
  // Member by member; the sprite reference is copied as it is. Characters are never destroyed through a base
  // reference; the destructor is virtual all the same, so that compilers need not warn about every vector of
  // characters.
  Game_Character(const Game_Character&) = default;
  Game_Character(Game_Character&&) noexcept = default;
  Game_Character& operator=(const Game_Character&) = default;
  Game_Character& operator=(Game_Character&&) noexcept = default;
  virtual ~Game_Character() = default;

  // The character's one overridable operation: the player and map events re-read their settings here.
  virtual void Refresh() {}

  void ApplyBasicSettings();
  // The shadow number from the game's shadow setting (system variable 36): the player's at the start and after a
  // save is applied, its followers' when the party changes.
  void TakeShadowSetting();
  void Update();
  void UpdateMovement();
  bool IsMoving();
  // Places the character at (x, y): tiles, or half cells when `halfCells` is set. A place outside the map is
  // reported and clamped into it.
  void ClampToMap(int32_t newX, int32_t newY, bool halfCells);
  int32_t GetScreenX(bool wrap) const;
  int32_t GetScreenY(bool wrap) const;
  int32_t GetGroundScreenY(bool wrap) const;

  // --- moves (character_movement.cpp)
  bool CanMove(int32_t fromX, int32_t fromY, int32_t dir) const;
  void MoveDown(bool turn);
  void MoveLeft(bool turn);
  void MoveRight(bool turn);
  void MoveUp(bool turn);
  void MoveDownLeft(bool turn);
  void MoveDownRight(bool turn);
  void MoveUpLeft(bool turn);
  void MoveUpRight(bool turn);
  void MoveRandom();
  void MoveTowardPlayer();
  void MoveToward(bool byCharacter, int32_t characterOrColumn, int32_t row);
  void MoveAwayFromPlayer();
  void StepBackward();
  void Jump(int32_t dx, int32_t dy);
  void TurnClockwise();
  void TurnCounterclockwise();
  void TurnTowardPlayer();
  void TurnAwayFromPlayer();
  void FaceVector(int32_t dx, int32_t dy);
  void MoveByPixels(int32_t dx, int32_t dy);
  // The camera's follow of the player by a fine movement of (movedX, movedY) quarter pixels, unless the scroll
  // is locked.
  void MoveCameraBy(int32_t movedX, int32_t movedY);
  void SetGraphicName(const std::string& name);
  void SetOverlayGraphicName(const std::string& name, int32_t slot);
  void RecordStep(int32_t dir);
  // Faces `dir` unless the direction is fixed (a diagonal becomes a straight facing without eight-direction
  // graphics); restarts the standing time.
  void Face(int32_t dir);
  // One step in any of the eight directions (1-9 without 5); other values do nothing.
  void MoveInDirection(int32_t dir, bool turn);

  // --- routes (move_route.cpp)
  // One frame of the running route: instant commands run on, a turn or step ends the call.
  void ExecuteMoveCommand();
  // The move-route command's route: the page route is put aside (unless one already is), the new route starts
  // and runs its first commands at once (twice when system variable 50 is set).
  void GiveForcedRoute(const Game_MoveRoute& newRoute);

  // --- save record (character_state.cpp)
  void WriteState() const;
  // From the save stream; false when the record is cut short or a stored count is impossible (the stream's
  // overflow flag is then set).
  bool ReadState();

 private:
  void MoveStraight(int32_t dir, bool turn);
  void MoveDiagonal(int32_t dir, bool turn);
  void TakeStep(int32_t dir);
  void AfterStraightStep(int32_t dir);
  void MoveTowardTarget(int32_t targetX, int32_t targetY, bool skipWhenOnTarget);
  void FaceTowardOrAway(bool away);
  void UpdateShake();
  void UpdateAnimation();
};

// Called before every single step a character makes (null: nothing); a map event's own moves set it so that
// their composite moves check contact with the player at each target cell.
extern void (*BeforeCharacterStep)(Game_Character& character, int32_t dir);

// Animation interval table by animation speed 0-6, in frame units; halved for five walking patterns at the first
// character update of the run.
int32_t AnimationInterval(int32_t animSpeed);
// Forgets the interval check, so the next update checks the pattern count again (a new game's data).
void ResetAnimationIntervals();
