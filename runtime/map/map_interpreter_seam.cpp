/*
 * Carries out the interpreter's map seam over the global `MapState`, `LivePlayer` and the follower
 * hook, and registers the dispatcher's map commands: chip flags, tile set, shake and the place
 * command, plus the map event commands. A single file-level seam object is handed to
 * `InstallMapSeam`, and most overrides read or write the map state at the moment of the call. An
 * event start goes through three calls in order: `RequestEventStart` raises `startRequest`,
 * `TakeNextEventStart` hands out the commands and turns the event toward the player, and
 * `ReleaseEvent` restores the saved facing. `FindCharacter` is the shared ID-to-character lookup
 * that both the seam and the commands use.
 */
#include "runtime/map/map_interpreter_seam.h"

#include <algorithm>

#include "runtime/data/basic_info.h"
#include "runtime/data/chip_number.h"
#include "runtime/data/database_model.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/map/map_event_commands.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_variable_queries.h"
#include "runtime/map/panorama_fog.h"

namespace {

// The literal chip numbers of command 240 end below the variable identifiers; this value restores every flag.
constexpr int32_t kRestoreAllFlags = -1000000;
// Follower slots 0 to 4, matching character IDs -3 to -7 in `FindCharacter`.
constexpr int32_t kMaxFollowers = 5;

// Covers the player (-2) and the five followers (-7 to -3). It selects the diagonal rule in
// `WriteAttribute`'s direction case.
bool IsPartyMember(int32_t characterId) { return characterId <= -2 && characterId >= -7; }

class MapInterpreterSeam : public Interpreter_MapSeam {
 public:
  int32_t CurrentMapNumber() override { return MapState.mapId; }
  void RefreshEventPages() override { MapState.RefreshEventPages(); }

  // Scans events in vector order and takes the first one that asked to start and is not being
  // erased (an `eraseLength` of -1 means no erase). A non-auto-run event consumes its request and
  // remembers its facing before it turns. `turnedForRun` keeps a second start from overwriting
  // `savedDirection` with the already-turned direction. The commands are copied out.
  bool TakeNextEventStart(int32_t& eventId, std::vector<Game_EventCommand>& commands) override {
    for (Game_Event& event : MapState.events) {
      if (!event.startRequest || event.eraseLength != -1) continue;
      // An auto-run page keeps asking, so that it starts again whenever the interpreter is idle.
      if (event.trigger != EventTrigger::AutoRun) {
        event.startRequest = false;
        if (!event.turnedForRun) {
          event.savedDirection = event.direction;
          event.TurnTowardPlayer();
          event.turnedForRun = true;
        }
      }
      eventId = event.id;
      commands = event.commands;
      return true;
    }
    return false;
  }

  // Undoes the turn made by `TakeNextEventStart`. A fixed direction, or a saved direction of 0,
  // keeps the current facing. The call returns false only when the event no longer exists.
  bool ReleaseEvent(int32_t eventId) override {
    Game_Event* event = MapState.FindEvent(eventId);
    if (!event) return false;
    if (event->turnedForRun) {
      event->turnedForRun = false;
      if (!event->directionFixed && event->savedDirection != 0) event->direction = static_cast<int16_t>(event->savedDirection);
    }
    return true;
  }

  // `page` is only range-checked against the definition's pages; the start then runs the event's
  // current commands. An event with no commands, or one being erased, ignores the request.
  void RequestEventStart(int32_t eventId, int32_t page) override {
    Game_Event* event = MapState.FindEvent(eventId);
    if (!event || page < 0 || static_cast<size_t>(page) >= event->definition.pages.size()) return;
    if (event->commands.empty() || event->eraseLength != -1) return;
    event->startRequest = true;
  }

  void RequestPageRefresh() override { MapState.refreshRequested = true; }

  // The start opacity is recorded so the fade can scale from it. A length of 0 hides the event at
  // once. Once `eraseLength` is no longer -1, `TakeNextEventStart` skips the event.
  bool EraseEvent(int32_t eventId, int32_t frames) override {
    Game_Event* event = MapState.FindEvent(eventId);
    if (!event) return false;
    event->eraseStartOpacity = event->opacity;
    event->eraseLength = frames;
    event->eraseFramesLeft = frames;
    if (frames == 0) event->opacity = 0;
    return true;
  }

  bool EventPageCommands(int32_t eventId, int32_t page, std::vector<Game_EventCommand>& commands) override {
    Game_Event* event = MapState.FindEvent(eventId);
    if (!event) return false;
    // A negative page gives the event's active commands; any other page gives the stored
    // definition page.
    if (page < 0) {
      commands = event->commands;
      return true;
    }
    if (static_cast<size_t>(page) >= event->definition.pages.size()) return false;
    commands = event->definition.pages[static_cast<size_t>(page)].commands;
    return true;
  }

  bool CharacterExists(int32_t characterId) override { return FindCharacter(characterId) != nullptr; }

  bool CharacterRouteRunning(int32_t characterId) override {
    const Game_Character* character = FindCharacter(characterId);
    return character && character->forcedRoute;
  }

  bool AnyRouteRunning() override {
    // Checks the player and the five followers (IDs -2 to -7) before the map events.
    for (int32_t id = -2; id >= -7; --id) {
      if (CharacterRouteRunning(id)) return true;
    }
    return std::any_of(MapState.events.begin(), MapState.events.end(),
                       [](const Game_Event& event) { return event.forcedRoute; });
  }

  bool ScrollRunning() override { return MapState.scrollRemainingX > 0 || MapState.scrollRemainingY > 0; }

  // Counts follower slots 0-4 for which the hook returns a character. With no hook the count is 0.
  int32_t ShownFollowerCount() override {
    int32_t count = 0;
    for (int32_t i = 0; i < kMaxFollowers; ++i) {
      if (MapServices.follower && MapServices.follower(i)) ++count;
    }
    return count;
  }

  // Attributes: 0 and 1 are the cell x and y (half cells divided by 2, so half cell 7 gives 3), 2
  // and 3 the half cells, 4 the lift, 5 the first extra byte (0 when there is none), 6 the
  // direction, 7 and 8 the pixel offsets. An unknown attribute reads as 0 and still returns true.
  bool ReadAttribute(int32_t characterId, int32_t attribute, int32_t& value) override {
    const Game_Character* c = FindCharacter(characterId);
    if (!c) return false;
    switch (attribute) {
      case 0: value = c->x / 2; break;
      case 1: value = c->y / 2; break;
      case 2: value = c->x; break;
      case 3: value = c->y; break;
      case 4: value = c->lift; break;
      case 5: value = c->extraBytes.empty() ? 0 : c->extraBytes[0]; break;
      case 6: value = c->direction; break;
      case 7: value = c->pixelOffsetX; break;
      case 8: value = c->pixelOffsetY; break;
      default: value = 0; break;
    }
    return true;
  }

  // Mirrors `ReadAttribute`. Cell values are doubled in 64 bits before narrowing. Pixel offsets
  // are applied as a difference through `MoveByPixels`, not written directly.
  void WriteAttribute(int32_t characterId, int32_t attribute, int32_t value) override {
    Game_Character* c = FindCharacter(characterId);
    if (!c) return;
    switch (attribute) {
      case 0: c->x = static_cast<int32_t>(int64_t{2} * value); break;
      case 1: c->y = static_cast<int32_t>(int64_t{2} * value); break;
      case 2: c->x = value; break;
      case 3: c->y = value; break;
      case 4: c->lift = value; break;
      case 5:
        if (c->extraBytes.empty()) c->extraBytes.resize(1);
        c->extraBytes[0] = static_cast<uint8_t>(value);
        break;
      // The value is clamped to 1-9. Without eight-direction graphics, any odd value is replaced:
      // a party member facing 7 or 9 faces up (8), and 1, 3 or 5 faces down (2); any other
      // character faces down. For example, 9 on a follower gives 8 but on an event gives 2, and 12
      // clamps to 9 first. With eight-direction graphics, only 5 becomes 2.
      case 6: {
        int32_t d = std::clamp(value, 1, 9);
        if (!c->eightDirGraphic && d % 2 == 1) {
          d = IsPartyMember(characterId) ? (d >= 7 ? 8 : 2) : 2;
        } else if (d == 5) {
          d = 2;
        }
        c->direction = static_cast<int16_t>(d);
        break;
      }
      case 7: c->MoveByPixels(static_cast<int32_t>(int64_t{value} - c->pixelOffsetX), 0); break;
      case 8: c->MoveByPixels(0, static_cast<int32_t>(int64_t{value} - c->pixelOffsetY)); break;
      default: break;
    }
  }

  bool ReadGraphicName(int32_t characterId, std::string& name) override {
    const Game_Character* c = FindCharacter(characterId);
    if (!c) return false;
    name = c->graphicName;
    return true;
  }

  void WriteGraphicName(int32_t characterId, std::string name) override {
    if (Game_Character* c = FindCharacter(characterId)) c->SetGraphicName(name);
  }

  Interpreter_MapGeometry Geometry() override {
    Interpreter_MapGeometry g;
    g.width = MapState.GetWidth();
    g.height = MapState.GetHeight();
    g.loopsHorizontally = MapState.loopHorizontal;
    g.loopsVertically = MapState.loopVertical;
    g.scrollX = MapState.scrollX;
    g.scrollY = MapState.scrollY;
    return g;
  }
  // Writes one axis's raw scroll value in quarter pixels; no clamping to the map.
  void SetScrollQuarterPixels(bool vertical, int32_t value) override {
    (vertical ? MapState.scrollY : MapState.scrollX) = value;
  }
  bool PlayerBetweenCells() override { return ::PlayerBetweenCells(); }
  void ChangeLayerGraphic(bool fog) override {
    // Nothing happens while no layer is bound, that is, while no scene drawing has installed one.
    if (Game_ScrollLayer* layer = fog ? FogLayer : PanoramaLayer) layer->ChangeByNumber();
  }
  std::string LayerText(bool fog) override { return fog ? FogText : PanoramaText; }
  // Raising the flag makes the layer apply the new text.
  void SetLayerText(bool fog, std::string text) override {
    (fog ? FogText : PanoramaText) = std::move(text);
    (fog ? FogTextFlag : PanoramaTextFlag) = true;
  }
  bool QueryCharacter(int32_t characterId, int32_t attribute, int32_t& value) override {
    return QueryCharacterAttribute(characterId, attribute, value);
  }
  int32_t QueryPosition(int32_t x, int32_t y, bool halfCells, int32_t query) override {
    return QueryMapPosition(x, y, halfCells, query);
  }
  // Width is the first layer's outer size and height that layer's first column; both are 0 when
  // there are no layers.
  void LayerSize(int32_t& width, int32_t& height) override {
    const auto& layers = MapState.mapData.layers;
    width = layers.empty() ? 0 : static_cast<int32_t>(layers[0].size());
    height = layers.empty() || layers[0].empty() ? 0 : static_cast<int32_t>(layers[0][0].size());
  }
  int32_t EventUnderPoint(int32_t x, int32_t y) override { return MapEventUnderPoint(x, y); }
  int32_t TileSetNumber() override { return MapState.mapData.header.tileSetId; }
  int32_t EventCount() override { return static_cast<int32_t>(MapState.events.size()); }
  int32_t EventIdByName(const std::string& name) override { return MapEventIdByName(name); }
  bool EventName(int32_t eventId, std::string& name) override { return MapEventName(eventId, name); }
  // Out-of-range indexes return false and leave `name` unchanged.
  bool TileFileName(int32_t index, std::string& name) override {
    if (index < 0 || index >= static_cast<int32_t>(MapState.tileSet.files.size())) return false;
    name = MapState.tileSet.files[static_cast<size_t>(index)];
    return true;
  }
  bool EventGraphicText(int32_t index, std::string& text) override { return MapEventGraphicText(index, text); }
};

// The one seam instance. It lives for the whole program, so the address given to `InstallMapSeam`
// stays valid.
MapInterpreterSeam Seam;

// 240: one chip's flags, or every flag back to the tile set's.
CommandResult CommandChangeChipFlags(Game_EventInterpreter& interpreter) {
  // The chip operand is read through `ReadOperand` and turned into a flag-table index. In per-tile
  // picture mode (variable 121 = 1) the index moves up by one. An out-of-range index writes
  // nothing, but the tile-graphics hook is still called.
  const int32_t chip = interpreter.Arg(1);
  if (chip == kRestoreAllFlags) {
    MapState.flagTable = MapState.baseFlagTable;
  } else {
    int32_t index = ChipIndexFromOperand(chip, interpreter.ReadOperand(chip));
    if (MapSystemVariable(kTileModeVariable) == 1) ++index;
    if (index >= 0 && static_cast<size_t>(index) < MapState.flagTable.size()) {
      MapState.flagTable[static_cast<size_t>(index)] = interpreter.Arg(2);
    }
  }
  if (MapServices.tileGraphicsChanged) MapServices.tileGraphicsChanged();
  return CommandResult::YieldTrue;
}

// 241: another tile set for the map.
CommandResult CommandChangeTileSet(Game_EventInterpreter& interpreter) {
  // An out-of-range tile set number leaves the map and its graphics untouched.
  const int32_t index = interpreter.ArgOperand(1);
  if (index >= 0 && static_cast<size_t>(index) < MapState.tileSets.size()) {
    MapState.ApplyTileSet(index);
    if (MapServices.tileGraphicsChanged) MapServices.tileGraphicsChanged();
  }
  return CommandResult::YieldTrue;
}

// 280: the map's shake on one axis, or both stopped.
CommandResult CommandShakeScreen(Game_EventInterpreter& interpreter) {
  // Bits 8-11 hold the mode: 0 shakes on y, 1 on x, 2 stops both, and any other value does
  // nothing. Bits 0-3 and 4-7 are powers of two for amplitude and speed. For example, flags 0x0123
  // give mode 1, amplitude 1 << 3 = 8 and speed 1 << 2 = 4.
  const int32_t flags = interpreter.Arg(1);
  const int32_t mode = (flags >> 8) & 0x0F;
  if (mode == 0 || mode == 1) {
    const int32_t frames = interpreter.ArgOperand(2);
    const int32_t amplitude = 1 << (flags & 0x0F);
    const int32_t speed = 1 << ((flags >> 4) & 0x0F);
    // One frame is added to the given count, except at `INT32_MAX`, where adding would overflow.
    const int32_t framesLeft = frames == INT32_MAX ? frames : frames + 1;
    if (mode == 0) {
      MapState.shakeAmplitudeY = amplitude;
      MapState.shakeSpeedY = speed;
      MapState.shakeDirectionY = 1;
      MapState.shakeFramesY = framesLeft;
    } else {
      MapState.shakeAmplitudeX = amplitude;
      MapState.shakeSpeedX = speed;
      MapState.shakeDirectionX = 1;
      MapState.shakeFramesX = framesLeft;
    }
  } else if (mode == 2) {
    MapState.shakeFramesX = MapState.shakeFramesY = 0;
  }
  return CommandResult::YieldTrue;
}

// The system database's saved locations: map number, tile x and tile y in items 0, 1 and 2 of a row.
constexpr int32_t kSavedLocationType = 7;
// This character operand selects a saved-location row rather than a character.
constexpr int32_t kSavedLocationCharacter = -10001;
// Operands at or below this name no character.
constexpr int32_t kNoCharacterOperand = -1000;

// 130: places a character on the current map, or asks the frame loop to take the player to a place of any map.
CommandResult CommandMoveToPlace(Game_EventInterpreter& interpreter) {
  // Character operand -1 or -10001 always changes maps. -2 places the running interpreter's own
  // character, found through `ResolveCharacter(-1)`. Any other value is read as an operand. Option
  // bit 0 marks coordinates as half cells, and bits 4-7 hold the transition kind.
  const int32_t c = interpreter.Arg(1);
  const bool hasOptions = interpreter.ArgCount() > 5;
  const int32_t options = hasOptions ? interpreter.Arg(5) : 0;
  bool mapChange = c == -1 || c == kSavedLocationCharacter;
  bool fromVariable = false;
  int32_t characterId = kNoCharacter;
  if (c == -2) {
    characterId = interpreter.ResolveCharacter(-1);
  } else if (!mapChange) {
    const int32_t v = interpreter.ReadOperand(c);
    // An operand at or below -1000 names no character, so the command does nothing and moves on.
    if (v <= kNoCharacterOperand) return CommandResult::YieldTrue;
    // An operand that reads -2 becomes a map change to the current map rather than a placement.
    if (v == -2) {
      mapChange = fromVariable = true;
    } else {
      characterId = interpreter.ResolveCharacter(v);
    }
  }
  if (!mapChange) {
    Game_Character* character = FindCharacter(characterId);
    if (!character) return CommandResult::YieldTrue;
    character->ClampToMap(interpreter.ArgOperand(2), interpreter.ArgOperand(3),
                          (options & 1) != 0);
  } else {
    // The waiting command reads its place only once it can go: a random operand is drawn once.
    if (MapServices.mapChangePending && MapServices.mapChangePending()) return CommandResult::YieldFalse;
    int32_t map, x, y;
    if (c == kSavedLocationCharacter) {
      const int32_t row = interpreter.ArgOperand(2);
      // The saved row's items are themselves operands. Its tile coordinates are doubled into half
      // cells in 64 bits before narrowing.
      map = interpreter.ReadOperand(GetDatabaseInt(SystemDatabase, kSavedLocationType, row, 0));
      x = static_cast<int32_t>(int64_t{interpreter.ReadOperand(GetDatabaseInt(SystemDatabase, kSavedLocationType, row, 1))} * 2);
      y = static_cast<int32_t>(int64_t{interpreter.ReadOperand(GetDatabaseInt(SystemDatabase, kSavedLocationType, row, 2))} * 2);
    } else {
      map = (interpreter.Arg(4) == -1 || fromVariable) ? MapState.mapId : interpreter.ArgOperand(4);
      // With option bit 0 clear the operands are cells and are doubled: x 5 becomes half cell 10.
      // With the bit set they are already half cells.
      const int64_t m = 2 - (options & 1);
      x = static_cast<int32_t>(interpreter.ArgOperand(2) * m);
      y = static_cast<int32_t>(interpreter.ArgOperand(3) * m);
    }
    // The player keeps its facing across the change; with no player the facing is down (2).
    const int32_t facing = LivePlayer ? LivePlayer->direction : 2;
    // A change already asked for, or a running transition: the command waits for it.
    if (!MapServices.requestMapChange || !MapServices.requestMapChange(map, x, y, facing)) {
      return CommandResult::YieldFalse;
    }
    // After an accepted request the interpreter waits one frame before its next command.
    interpreter.waitFrames = 1;
  }
  // Only a command with a sixth argument passes its transition kind, for both placements and map
  // changes.
  if (hasOptions && MapServices.placeTransition) MapServices.placeTransition((options >> 4) & 15);
  return CommandResult::YieldTrue;
}

}  // namespace

// -3 maps to follower 0 through -7 to follower 4, so -5 gives follower 2. -1, -8 and lower give
// null.
Game_Character* FindCharacter(int32_t characterId) {
  if (characterId == -2) return LivePlayer;
  if (characterId <= -3 && characterId >= -7) {
    return MapServices.follower ? MapServices.follower(-3 - characterId) : nullptr;
  }
  if (characterId >= 0) return MapState.FindEvent(characterId);
  return nullptr;
}

// Registers commands 130, 240, 241 and 280, then the four map event commands.
void InstallMapInterpreterSeam() {
  InstallMapSeam(&Seam);
  SetCommandHandler(240, CommandChangeChipFlags);
  SetCommandHandler(241, CommandChangeTileSet);
  SetCommandHandler(280, CommandShakeScreen);
  SetCommandHandler(130, CommandMoveToPlace);
  InstallMapEventCommands();
}
