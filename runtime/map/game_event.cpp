/*
 * Makes a map event from its definition and keeps its current page in step with the page
 * conditions. ChoosePage picks the last page whose conditions hold, and Refresh copies that page's
 * graphic, route settings, flags and commands in only when the choice changes. Update runs the
 * erase fade, the shared character update, the autorun start request and the parallel interpreter,
 * then clears the frame's pixel-move fields. Conditions are tested through a replaceable function
 * pointer, whose default accepts only pages with no condition in use.
 */
#include "runtime/map/game_event.h"

#include "runtime/data/basic_info.h"
#include "runtime/map/map_services.h"
#include "runtime/services/runtime_globals.h"

namespace {

// Route flag bits of a page.
constexpr uint8_t kStepAnimationFlag = 0x01;
constexpr uint8_t kWalkAnimationFlag = 0x02;
constexpr uint8_t kDirectionFixedFlag = 0x04;
constexpr uint8_t kPassThroughFlag = 0x08;
constexpr uint8_t kDrawOnTopFlag = 0x10;
constexpr uint8_t kTallCollisionFlag = 0x20;
// Only the constructor reads the half-tile flags, shifting the event half a tile up or left.
constexpr uint8_t kHalfTileUpFlag = 0x40;
constexpr uint8_t kHalfTileLeftFlag = 0x80;

// A condition is in use when bit 0 of its operator byte is set.
bool NoConditionInUse(const Game_EventPage& page, int32_t) {
  for (uint8_t op : page.conditionOps) {
    if (op & 1) return false;
  }
  return true;
}

}  // namespace

// Can be replaced at start-up; it receives the page and the event's id.
bool (*EventPageConditionsHold)(const Game_EventPage& page, int32_t eventId) = NoConditionInUse;

Game_Event::Game_Event(int32_t mapNumber, const Game_MapEventData& eventDefinition)
    : mapId(mapNumber), definition(eventDefinition) {
  id = definition.id;
  erased = false;
  startRequest = false;
  // The event passes through until Refresh applies a page that says otherwise.
  passThrough = true;
  // The tile place is set first, so an out-of-map definition is reported and clamped before any
  // half-tile shift.
  ClampToMap(definition.x, definition.y, false);
  if (!definition.pages.empty()) {
    const int32_t choice = ChoosePage();
    // Even with no page chosen, the first page's flags still decide the half-tile shift.
    const Game_EventPage& placed = definition.pages[static_cast<size_t>(choice < 0 ? 0 : choice)];
    const int32_t cell = 2 * CharacterTileSize();
    if (placed.route.flags & kHalfTileUpFlag) {
      // E.g. tile row 5 becomes half-cell row 9.
      y = 2 * definition.y - 1;
      fineY = y * cell;
    }
    if (placed.route.flags & kHalfTileLeftFlag) {
      x = 2 * definition.x - 1;
      fineX = x * cell;
    }
  }
  Refresh();
}

int32_t Game_Event::ChoosePage() const {
  if (erased) return -1;
  // The search runs from the last page down, so later pages win.
  for (size_t i = definition.pages.size(); i-- > 0;) {
    if (EventPageConditionsHold(definition.pages[i], id)) return static_cast<int32_t>(i);
  }
  return -1;
}

void Game_Event::Refresh() {
  const int32_t choice = ChoosePage();
  // An unchanged choice leaves the route, the animation and the interpreter untouched.
  if (choice == pageIndex) return;
  startRequest = false;
  // With no page the event is blanked: no graphic, no commands and no interpreter.
  if (choice == -1) {
    pageIndex = -1;
    tileChip = -1;
    SetGraphicName("");
    SetOverlayGraphicName("", 0);
    passThrough = true;
    moveType = 0;
    trigger = 0;
    commands.clear();
    interpreters.clear();
    return;
  }
  page = definition.pages[static_cast<size_t>(choice)];
  pageIndex = choice;
  tileChip = page.tileChip;
  const uint8_t flags = page.route.flags;
  SetGraphicName(page.graphicName);
  walkAnimation = (flags & kWalkAnimationFlag) != 0;
  stepAnimation = (flags & kStepAnimationFlag) != 0;
  opacity = page.opacity;
  blendMode = page.blendMode;
  moveType = page.route.moveType;
  moveSpeed = page.route.moveSpeed;
  moveFrequency = page.route.moveFrequency;
  animSpeed = page.route.animSpeed;
  // Direction and pattern change only when the new page's values differ from the last applied
  // ones, so a turned event keeps its facing through a refresh to an equal page.
  if (page.direction != pageDirection) {
    direction = pageDirection = page.direction;
    savedDirection = 0;
  }
  if (page.pattern != basePattern) pattern = basePattern = page.pattern;
  // A forced route keeps running, and the page route is stored as the one to return to.
  if (forcedRoute) {
    savedRoute = page.route;
    savedRouteIndex = 0;
  } else {
    route = page.route;
    routeIndex = 0;
    forcedRoute = false;
  }
  // Applying a page ends any erase fade.
  eraseFramesLeft = eraseLength = -1;
  tallCollision = (flags & kTallCollisionFlag) != 0;
  directionFixed = (flags & kDirectionFixedFlag) != 0;
  passThrough = (flags & kPassThroughFlag) != 0;
  drawOnTop = (flags & kDrawOnTopFlag) != 0;
  trigger = page.trigger;
  commands = page.commands;
  extraBytes = page.extraBytes;
  stepSize = BasicSettingByte(BasicInfoBytes::WholeTileMovement) == 1 ? 2 : 1;
  interpreters.clear();
  if (trigger == EventTrigger::Parallel) {
    // Idle until the next update starts it.
    Game_EventInterpreter& interpreter = interpreters.emplace_back();
    interpreter.Reset(false);
    interpreter.parallelFlag = 1;
  }
  if (trigger == EventTrigger::AutoRun && !commands.empty() && eraseLength == -1) startRequest = true;
}

void Game_Event::Update() {
  // While erasing, the event is marked erased and refreshed to no page once the frames are used
  // up; until then the countdown drives the fade.
  if (eraseLength != -1 && !erased) {
    if (eraseFramesLeft < 1) {
      erased = true;
      Refresh();
    }
    eraseFramesLeft -= FrameTimeUnit > 0 ? FrameTimeUnit : 1;
    // The last frame of the fade would give a negative opacity.
    const int32_t faded = eraseFramesLeft * eraseStartOpacity / (eraseLength > 0 ? eraseLength : 1);
    opacity = static_cast<int16_t>(faded < 0 ? 0 : faded);
  }
  Game_Character::Update();
  // Raised again every frame, so an autorun page keeps requesting its start.
  if (trigger == EventTrigger::AutoRun && !commands.empty() && eraseLength == -1) startRequest = true;
  if (!interpreters.empty() && eraseLength == -1) {
    // A parallel page starts again from its first command whenever it has ended.
    if (!interpreters.front().IsRunning()) interpreters.front().StartOwnList(commands, definition.id, -1);
    interpreters.front().Update();
  }
  // The frame's pixel-move requests and results are cleared once both updates have read them.
  pixelMoved = crossedCell = 0;
  pixelRequestX = pixelRequestY = 0;
  pixelsMovedX = pixelsMovedY = 0;
}
