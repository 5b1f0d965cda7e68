/*
 * Answers the integer and string queries that scripts make about characters, map positions and map
 * events, reading MapState, the live characters and the queried tile renderer. Each public entry
 * point reads the shared map state directly, and the helpers in the anonymous namespace fold the
 * per-query cases: tags by layer, passability, tile renderer data and on-screen tests. Wrapping
 * goes through Rem, so a zero map width or height gives 0 instead of a division by zero. Tile
 * numbers pass through OlderTileNumber so that older behaviour versions see their own numbering.
 * PlayerBetweenCells is the one query that writes state: it stores its answer in the player's
 * moving flag.
 */
#include "runtime/map/map_variable_queries.h"

#include "runtime/data/basic_info.h"
#include "runtime/map/character_sprite.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_interpreter_seam.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tile_renderer.h"

#include <algorithm>

namespace {

// Behaviour version from which tile numbers with UTF-8 game data come back unchanged, and from
// which a map event without an active page reports trigger -1.
constexpr int32_t kNewerNumberingVersion = 230;
// Above this behaviour version a half-cell tag query reads the map's combined tag instead of
// scanning the layers one by one.
constexpr int32_t kOldTagVersion = 202;

// A remainder that is 0 for a divisor of 0: positions on no map are 0, never a trap.
int64_t Rem(int64_t value, int64_t divisor) { return divisor == 0 ? 0 : value % divisor; }

// Only non-negative IDs are looked up as map events; for negative IDs no Game_Event is searched.
bool IsMapEvent(int32_t characterId) { return characterId >= 0; }

// Out-of-range or negative tile indices give tag 0, which the layer scan in QueryMapPosition
// treats as no tag.
uint8_t TagOfIndex(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= MapState.tagTable.size()) return 0;
  return MapState.tagTable[static_cast<size_t>(index)];
}

uint8_t TagAt(int32_t x, int32_t y, int32_t layer) { return TagOfIndex(MapState.GetTileAt(x, y, layer)); }

// Counting the two previous frames means a one-frame gap between steps still counts as moving.
bool CharacterMovingNow(const Game_Character& c) { return c.moving || c.movingPrev || c.movingPrev2; }

// Sheet kind 0 uses the pattern as is; kind 1 shows column 0 while standing and pattern + 1 while
// moving; kind 2 shifts moving characters past the standing columns by the pattern count from
// basic settings; other kinds give 0. For example, with pattern 1 and a count of 3, kind 2 gives
// column 4 while moving and 1 while standing.
int32_t AnimationColumn(const Game_Character& c) {
  switch (c.sheetKind) {
    case 0: return c.pattern;
    case 1: return CharacterMovingNow(c) ? c.pattern + 1 : 0;
    case 2: return CharacterMovingNow(c) ? c.pattern + BasicSettingByte(BasicInfoBytes::AnimationPatternCount) : c.pattern;
    default: return 0;
  }
}

// For ID -2 the pixel movement of the two previous frames also counts; every other character
// checks IsMoving and only the previous frame's movement. The result is 1 or 0.
int32_t MovingState(int32_t characterId, Game_Character& c) {
  if (characterId == -2) {
    return (CharacterMovingNow(c) || c.pixelsMovedXPrev != 0 || c.pixelsMovedYPrev != 0 || c.pixelsMovedXPrev2 != 0 ||
            c.pixelsMovedYPrev2 != 0) ? 1 : 0;
  }
  return (c.IsMoving() || c.pixelsMovedXPrev != 0 || c.pixelsMovedYPrev != 0) ? 1 : 0;
}

// The hit range byte (1 horizontal, 2 vertical) of the event's active page; 0 without one.
int32_t HitRange(const Game_Event* event, size_t which) {
  if (event == nullptr || event->pageIndex < 0) return 0;
  const auto& pages = event->definition.pages;
  if (static_cast<size_t>(event->pageIndex) >= pages.size()) return 0;
  const auto& bytes = pages[static_cast<size_t>(event->pageIndex)].extraBytes;
  // Pages with fewer than 3 extra bytes give 0, so index 1 or 2 is never read past the end.
  return bytes.size() < 3 ? 0 : bytes[which];
}

// Answers 1 when the wrapped screen position lies within one tile beyond the left, right and top
// edges and two tiles beyond the bottom edge. With 16-pixel tiles and a 320-pixel-wide screen, sx
// from -15 to 335 counts.
int32_t OnScreen(const Game_Character& c) {
  if (MapState.GetWidth() == 0 || MapState.GetHeight() == 0) return 0;  // no map: nothing is on it
  const int64_t t = CharacterTileSize();
  // Wrapping by the map's pixel span keeps looping positions within one span; the % in Rem keeps
  // the sign, so a negative position stays negative.
  const int64_t sx = Rem(c.GetScreenX(MapState.loopHorizontal), int64_t{MapState.GetWidth()} * t);
  const int64_t sy = Rem(c.GetScreenY(MapState.loopVertical), int64_t{MapState.GetHeight()} * t);
  return (-t < sx && sx < GameScreenWidth() + t && -t < sy && sy < GameScreenHeight() + 2 * t) ? 1 : 0;
}

// Passability in the position query's sense: 0 passable, 1 blocked.
int32_t Blocked(int32_t x, int32_t y, bool halfCells) {
  if (halfCells) return MapState.IsPassableAt(x, y) ? 0 : 1;
  // Doubling in 64 bits avoids a signed overflow before the result is narrowed back.
  const int32_t hx = static_cast<int32_t>(int64_t{2} * x), hy = static_cast<int32_t>(int64_t{2} * y);
  // The basic setting byte decides which half cells must be passable: 0 checks only (2x, 2y), 1
  // also (2x, 2y-1), and any other value reports blocked.
  switch (BasicSettingByte(BasicInfoBytes::HalfTileByte9)) {
    case 0: return MapState.CanMoveFrom(hx, hy, 0, 0) ? 0 : 1;
    case 1: return MapState.CanMoveFrom(hx, hy, 0, 0) && MapState.CanMoveFrom(hx, hy - 1, 0, 0) ? 0 : 1;
    default: return 1;
  }
}

// Repacks the flag bits into five: 0x10 to 1, 0x100 to 2, 0x200 to 4, 0x40 to 8 and 0x80 to 16.
// Flags 0x150 give 1|2|8 = 11. An out-of-range index gives -1.
int32_t PackedFlags(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= MapState.flagTable.size()) return -1;
  const int32_t f = MapState.flagTable[static_cast<size_t>(index)];
  return ((f & 0x10) ? 1 : 0) | ((f & 0x100) ? 2 : 0) | ((f & 0x200) ? 4 : 0) | ((f & 0x40) ? 8 : 0) |
         ((f & 0x80) ? 16 : 0);
}

// Takes the first layer from 2 down to 0 whose tile index lies in 1 to 31. It then asks the tile
// renderer, mapping queries 11 to 16 onto renderer queries 0 to 5, and renumbers only query 16's
// answer. It answers -1 when no layer holds such an index or no renderer is set.
int32_t AutotileQuery(int32_t query, int32_t x, int32_t y, bool halfCells) {
  int32_t layer = 2;
  int32_t index = MapState.GetTileAt(x, y, 2);
  if (index < 1 || index > 31) {
    layer = 1;
    index = MapState.GetTileAt(x, y, 1);
    if (index < 1 || index > 31) {
      layer = 0;
      index = MapState.GetTileAt(x, y, 0);
    }
  }
  if (QueriedTileRenderer == nullptr || index < 1 || index > 31) return -1;
  const int32_t value = QueriedTileRenderer->QueryTile(query - 11, index, x, y, layer, halfCells ? 1 : 0);
  return query == 16 ? OlderTileNumber(value) : value;
}

}  // namespace

// Below the version, or without UTF-8 data, indices of 32 and up drop by 16, indices 16 to 31
// become -1, and smaller ones stay. For example, 40 gives 24, 20 gives -1 and 5 gives 5.
int32_t OlderTileNumber(int32_t index) {
  if (GameBehaviorVersion() >= kNewerNumberingVersion && GameBasicInfo.gameDataIsUtf8 != 0) return index;
  if (index >= 32) return index - 16;
  if (index >= 16) return -1;
  return index;
}

// Returns false only when no character has this ID; otherwise it always writes value and returns
// true. noActivePage holds only for a map event whose page index is negative, and it zeroes the
// animation and moving answers.
bool QueryCharacterAttribute(int32_t characterId, int32_t attribute, int32_t& value) {
  Game_Character* c = FindCharacter(characterId);
  if (c == nullptr) return false;
  Game_Event* event = IsMapEvent(characterId) ? MapState.FindEvent(characterId) : nullptr;
  const bool noActivePage = event != nullptr && event->pageIndex < 0;
  const int64_t w = MapState.GetWidth(), h = MapState.GetHeight();
  switch (attribute) {
    // Positions are kept in half cells. Cases 0 and 1 halve to tiles and add one map span before
    // wrapping, so half-cell x = -2 on a looping map reports w-1. Cases 2 and 3 wrap the half
    // cells into [0, 2w).
    case 0: value = static_cast<int32_t>(Rem(c->x / 2 + w, w)); break;
    case 1: value = static_cast<int32_t>(Rem(c->y / 2 + h, h)); break;
    case 2: value = static_cast<int32_t>(Rem(c->x + 2 * w, 2 * w)); break;
    case 3: value = static_cast<int32_t>(Rem(c->y + 2 * h, 2 * h)); break;
    case 4: value = c->lift; break;
    case 5: value = c->direction; break;
    case 6: value = c->GetScreenX(MapState.loopHorizontal); break;
    case 7: value = c->GetScreenY(MapState.loopVertical); break;
    case 8: value = c->extraBytes.empty() ? -1 : c->extraBytes[0]; break;
    case 9: value = MapState.GetTileTagAt(c->x, c->y); break;
    case 10: value = c->id; break;
    case 11: value = OnScreen(*c); break;
    // The page number counts from 1; 0 means no active page, or a character that is not a map
    // event.
    case 12: value = event != nullptr ? event->pageIndex + 1 : 0; break;
    case 13:
      if (event == nullptr) {
        value = 0;
      } else if (event->pageIndex >= 0 || GameBehaviorVersion() < kNewerNumberingVersion) {
        value = event->trigger;
      } else {
        value = -1;
      }
      break;
    case 14: value = HitRange(event, 1); break;
    case 15: value = HitRange(event, 2); break;
    case 16: value = noActivePage ? 0 : AnimationColumn(*c); break;
    case 17: value = noActivePage ? 0 : MovingState(characterId, *c); break;
    // A sprite using a tile graphic reports 1 for both queries 18 and 19; otherwise 18 is the
    // sprite's column count and 19 is 4. Without a sprite, queries 18 to 22 give 0.
    case 18: value = c->sprite == nullptr ? 0 : (c->sprite->tileGraphic >= 0 ? 1 : c->sprite->columns); break;
    case 19: value = c->sprite == nullptr ? 0 : (c->sprite->tileGraphic >= 0 ? 1 : 4); break;
    case 20: value = c->sprite == nullptr ? 0 : c->sprite->frame; break;
    case 21: value = c->sprite == nullptr ? 0 : c->pixelOffsetX; break;
    case 22: value = c->sprite == nullptr ? 0 : c->pixelOffsetY; break;
    default: value = 0; break;
  }
  return true;
}

int32_t QueryMapPosition(int32_t x, int32_t y, bool halfCells, int32_t query) {
  // The position in half cells, where a query doubles a tile position.
  const int32_t hx = halfCells ? x : static_cast<int32_t>(int64_t{2} * x);
  const int32_t hy = halfCells ? y : static_cast<int32_t>(int64_t{2} * y);
  switch (query) {
    case 0:
      // Older versions in half cells return the first nonzero tag from layer 2 downward, ending
      // with layer 0's tag even when it is 0.
      if (!halfCells || GameBehaviorVersion() > kOldTagVersion) return MapState.GetTileTagAt(hx, hy);
      for (int32_t layer = 2; layer >= 0; --layer) {
        const uint8_t tag = TagAt(x, y, layer);
        if (tag != 0 || layer == 0) return tag;
      }
      return 0;
    case 1:
      // Only events whose eraseLength is -1 count, and the first match in list order wins rather
      // than the smallest ID. In tile mode the event's half-cell position is halved before
      // comparing.
      for (const Game_Event& event : MapState.events) {
        if (event.eraseLength != -1) continue;
        if (halfCells ? (event.x == x && event.y == y) : (event.x / 2 == x && event.y / 2 == y)) return event.id;
      }
      return -1;
    case 2: return Blocked(x, y, halfCells);
    // Blocked when the terrain blocks or any map event occupies the half cell.
    case 3: return Blocked(x, y, halfCells) != 0 || !IsFreeOfMapEvents(hx, hy) ? 1 : 0;
    case 4: {
      // Takes the topmost nonzero tile over layers 2, 1 and 0, then renumbers it.
      int32_t index = MapState.GetTileAt(hx, hy, 2);
      if (index == 0) index = MapState.GetTileAt(hx, hy, 1);
      if (index == 0) index = MapState.GetTileAt(hx, hy, 0);
      return OlderTileNumber(index);
    }
    // Queries 5, 6 and 7 read layers 0, 1 and 2.
    case 5: case 6: case 7: return OlderTileNumber(MapState.GetTileAt(hx, hy, query - 5));
    case 8: case 9: case 10:
      if (halfCells) return TagAt(x, y, query - 8);
      // In tile mode the tag is the larger of the tile's two lower half cells: tile (3, 4) reads
      // half cells (6, 9) and (7, 9).
      return std::max(TagAt(hx, hy + 1, query - 8), TagAt(hx + 1, hy + 1, query - 8));
    case 11: case 12: case 13: case 14: case 15: case 16: return AutotileQuery(query, hx, hy, halfCells);
    case 17: case 18: case 19: return PackedFlags(MapState.GetTileAt(hx, hy, query - 17));
    default: return 0;
  }
}

// Adds the map scroll, divided by 4, to the screen pixel and wraps the sum into the map's pixel
// span. It then tests each event's one-tile box at its fine position divided by 4. Events without
// tallCollision are hit only in the lower half of that box. With t = 16 and fineX = 128, the box
// starts at x = 32, so a point at 40 gives dx = 8, which is inside.
int32_t MapEventUnderPoint(int32_t x, int32_t y) {
  const int64_t t = CharacterTileSize();
  const int64_t spanX = int64_t{MapState.GetWidth()} * t, spanY = int64_t{MapState.GetHeight()} * t;
  if (spanX == 0 || spanY == 0) return -1;
  const int64_t px = Rem(MapState.scrollX / 4 + x + spanX, spanX);
  const int64_t py = Rem(MapState.scrollY / 4 + y + spanY, spanY);
  int32_t found = -1;
  for (const Game_Event& event : MapState.events) {
    const int64_t dx = px - event.fineX / 4, dy = py - event.fineY / 4;
    const int64_t top = event.tallCollision ? 0 : t / 2;
    if (dx >= 0 && dx < t && dy >= top && dy < t && (found == -1 || event.id < found)) found = event.id;
  }
  return found;
}

int32_t MapEventIdByName(const std::string& name) {
  const auto found = MapState.eventNames.find(name);
  return found == MapState.eventNames.end() ? -1 : found->second;
}

// Every event is scanned, so when several share the ID the last one's name is kept; name is left
// untouched when none matches.
bool MapEventName(int32_t eventId, std::string& name) {
  bool found = false;
  for (const Game_Event& event : MapState.events) {
    if (event.id != eventId) continue;
    name = event.definition.name;
    found = true;
  }
  return found;
}

// index is a position in the event list, not an event ID. A tile chip of 5 gives "<TILE>37", and
// the 64-bit sum keeps the addition from overflowing.
bool MapEventGraphicText(int32_t index, std::string& text) {
  if (index < 0 || static_cast<size_t>(index) >= MapState.events.size()) return false;
  const Game_Event& event = MapState.events[static_cast<size_t>(index)];
  if (event.tileChip >= 0) {
    text = "<TILE>" + std::to_string(int64_t{event.tileChip} + 32);
    return true;
  }
  text = event.graphicName;
  for (const std::string& overlay : event.overlayNames) text += "\n" + overlay;
  return true;
}

bool PlayerBetweenCells() {
  if (LivePlayer == nullptr) return false;
  Game_Character& p = *LivePlayer;
  const int64_t t = CharacterTileSize();
  // Between cells means the fine position minus four times the pixel offset differs from the cell
  // times two tile sizes. With t = 16 and x = 3 the expected value is 96, so fineX = 100 and
  // offset 0 count as between.
  const bool between = int64_t{p.fineX} - 4 * int64_t{p.pixelOffsetX} != int64_t{p.x} * 2 * t ||
                       int64_t{p.fineY} - 4 * int64_t{p.pixelOffsetY} != int64_t{p.y} * 2 * t;
  // The write changes what CharacterMovingNow and the route runner later see for the player.
  p.moving = between;
  return between;
}
