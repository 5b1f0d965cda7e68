/*
 * Draws one map character per call and keeps its graphics in step with that character. Draw calls
 * LoadChipGraphics, which refreshes the chip, then LoadShadow, then LoadOverlays. Reloads happen
 * only when the cached tile chip, name, sheet kind, shadow number or overlay names differ from the
 * character's, or when the drawing layer reports changed graphics. ChooseFrame then picks the
 * frame number. Draw places the sprite by shake and map zoom and draws the shadow, the body with
 * its overlays and any colour flash. Graphic-table entries hold the whole image in cell 0 and the
 * frames from cell 1.
 */
#include "runtime/map/character_sprite.h"

#include <algorithm>
#include <cmath>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_model.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"

namespace {

// The system-database type whose rows name shadow graphics; the row comes from the character's
// first extra byte.
constexpr int32_t kShadowType = 9;
// Tile-flag bit tested by InBush.
constexpr int32_t kBushFlag = 0x40;

// -1 when the name was never loaded into the table.
int32_t TableIndex(const std::string& name) {
  auto found = GraphicTable.nameIndex.find(name);
  return found == GraphicTable.nameIndex.end() ? -1 : found->second;
}

// Null for any out-of-range index, including -1 from a failed lookup.
const std::vector<int32_t>* Entry(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= GraphicTable.entries.size()) return nullptr;
  return &GraphicTable.entries[static_cast<size_t>(index)];
}

// -1 when the index or the cell is out of range, so an unloaded graphic yields handle -1 rather
// than a read out of bounds.
int32_t Handle(int32_t index, int32_t cell) {
  const std::vector<int32_t>* entry = Entry(index);
  return entry && cell >= 0 && static_cast<size_t>(cell) < entry->size() ? (*entry)[static_cast<size_t>(cell)] : -1;
}

// 0 for an invalid index; this makes the fixedFrame check in ChooseFrame reject every value.
int32_t CellCount(int32_t index) {
  const std::vector<int32_t>* entry = Entry(index);
  return entry ? static_cast<int32_t>(entry->size()) : 0;
}

// Loads `name` cut into across x down cells; the table index and the whole image's size, or -1.
int32_t LoadCells(const std::string& name, int32_t across, int32_t down, int& width, int& height) {
  // Zeroed first so that a failed load, or an entry without cell 0, reports a 0 x 0 image.
  width = height = 0;
  if (!GraphicTable.LoadGraphic(across, down, 0, name)) return -1;
  const int32_t index = TableIndex(name);
  const int32_t whole = Handle(index, 0);
  if (whole != -1) MapDraw.queryGraphSize(whole, &width, &height);
  return index;
}

// The callback may be unset, which counts as no change.
bool GraphicsChanged() { return MapDrawing.graphicsChanged && MapDrawing.graphicsChanged(); }

// Shadows are drawn only when the setting byte is exactly 1.
bool ShadowsOn() { return BasicSettingByte(BasicInfoBytes::DrawShadows) == 1; }

// Scales a size by the map zoom.
int32_t Zoomed(int32_t size, int32_t zoom) { return size * zoom / 100; }

// The brightness that the screen tone leaves for drawing: darkening channels lower it, others keep 255.
void RestoreBaseBrightness() {
  // For example, a tone component of -40 gives 215, while 0 or 30 gives 255.
  int32_t rgb[3];
  for (int i = 0; i < 3; ++i) {
    const int32_t component = SystemState.toneCurrent[static_cast<size_t>(i)];
    rgb[i] = component < 1 ? 255 + component : 255;
  }
  MapDraw.setDrawBrightness(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

// Any setting other than 5 falls back to 3 patterns.
int32_t WalkingPatterns() { return BasicSettingByte(BasicInfoBytes::AnimationPatternCount) == 5 ? 5 : 3; }

// Drawing once here loads the graphics immediately, because Draw starts with LoadChipGraphics.
Game_CharacterSprite::Game_CharacterSprite(Game_Character* bound) : character(bound) {
  columns = 6;
  sheetKind = 0;
  Draw();
}

void Game_CharacterSprite::LoadChipGraphics() {
  if (!character) return;
  Game_Character& c = *character;
  const int32_t tile = TileSize;
  const int32_t p = WalkingPatterns();
  const bool changed = GraphicsChanged();
  bool reloaded = false;
  // Also true on the first call, because chipCached_ starts false.
  if (changed || !chipCached_ || c.tileChip != tileGraphic || c.graphicName != graphicName || c.sheetKind != sheetKind) {
    reloaded = true;
    chipCached_ = true;
    tileGraphic = c.tileChip;
    graphicName = c.graphicName;
    // Tile chips are cut from the map's base chip graphic into tile-sized cells; frame is tileChip
    // + 1 because cell 0 is the whole image.
    if (c.tileChip >= 0) {
      graphic = -1;
      if (GraphicTable.LoadGraphic(tile, tile, 1, MapState.baseChipGraphic)) graphic = TableIndex(MapState.baseChipGraphic);
      frame = c.tileChip + 1;
      frameWidth = frameHeight = tile;
      halfWidth = tile / 2;
      height = tile;
      columns = 8;
    } else {
      sheetKind = c.sheetKind;
      // With 3 patterns, kinds 0, 1 and other give 6, 8 and 12 columns; a four-direction sheet
      // halves these to 3, 4 and 6.
      columns = sheetKind == 0 ? 2 * p : sheetKind == 1 ? 2 * p + 2 : 4 * p;
      if (!c.eightDirGraphic) columns /= 2;
      if (graphicName.empty()) {
        graphic = -1;
        shadowGraphic = -1;
      } else {
        int width = 0, imageHeight = 0;
        // A negative sheet kind is a single image, held as one cell.
        if (sheetKind >= 0) {
          graphic = LoadCells(graphicName, columns, 4, width, imageHeight);
          frameWidth = columns > 0 ? width / columns : 0;
          frameHeight = imageHeight / 4;
        } else {
          columns = 1;
          graphic = LoadCells(graphicName, 1, 1, width, imageHeight);
          frameWidth = width;
          frameHeight = imageHeight;
        }
        // On failure this returns before LoadShadow and LoadOverlays, and Draw then stops at its
        // loadFailed check.
        if (graphic == -1) {
          loadFailed = true;
          return;
        }
        halfWidth = frameWidth / 2;
        height = frameHeight;
      }
      // With an empty name the previous frame size is kept and still copied to the character.
      c.frameWidth = frameWidth;
      c.frameHeight = frameHeight;
    }
  }
  // Forced after any chip reload, so the shadow's column count follows the chip's eight-direction
  // setting.
  LoadShadow(reloaded);
  if (loadFailed) return;
  LoadOverlays();
}

void Game_CharacterSprite::LoadShadow(bool force) {
  Game_Character& c = *character;
  // Shadow row 0 when the character has no extra bytes.
  const int32_t number = c.extraBytes.empty() ? 0 : c.extraBytes[0];
  // Skips when nothing changed or when the character has no graphic; shadowGraphic then keeps its
  // current value.
  if (!(force || number != cachedShadowNumber) || c.graphicName.empty()) return;
  cachedShadowNumber = number;
  // Shadow sheets ignore the sheet kind: 2 × patterns columns, or half that for four directions,
  // e.g. 6 or 3.
  shadowColumns = 2 * WalkingPatterns();
  if (!c.eightDirGraphic) shadowColumns /= 2;
  // A game without the shadow type (or without that row) has no shadows: nothing to report every frame.
  const bool listed = number < SystemDatabase.GetRowCount(kShadowType) && SystemDatabase.GetItemCount(kShadowType) > 0;
  // Row 255 means no shadow, as do shadows being turned off and a row outside the table.
  const std::string name = number == 255 || !ShadowsOn() || !listed
                               ? std::string()
                               : GetDatabaseString(SystemDatabase, kShadowType, number, 0);
  if (name.empty()) {
    shadowGraphic = -1;
    return;
  }
  int width = 0, imageHeight = 0;
  shadowGraphic = LoadCells(name, shadowColumns, 4, width, imageHeight);
  if (shadowGraphic == -1) {
    loadFailed = true;
    return;
  }
  // For example, a 288-pixel-wide sheet with 6 columns gives 48-pixel frames and a half width of
  // 24.
  shadowHalfWidth = (width / std::max(1, shadowColumns)) / 2;
  shadowHeight = imageHeight / 4;
}

void Game_CharacterSprite::LoadOverlays() {
  Game_Character& c = *character;
  // The flag is cleared first, so overlays reload only after the character marks them changed
  // again.
  if (!c.overlaysChanged) return;
  c.overlaysChanged = 0;
  const size_t count = c.overlayNames.size();
  // When graphics changed or either cache's count differs, every name reloads; otherwise only
  // names that differ from the cache reload.
  const bool all = GraphicsChanged() || overlayNames.size() != count || overlayGraphics.size() != count;
  // Resizing keeps existing entries; new slots start unloaded and empty.
  overlayGraphics.resize(count, -1);
  overlayNames.resize(count);
  overlayHalfWidths.resize(count, 0);
  overlayHeights.resize(count, 0);
  overlayWidths.resize(count, 0);
  overlayRowHeights.resize(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = c.overlayNames[i];
    if (!all && name == overlayNames[i]) continue;
    overlayNames[i] = name;
    overlayGraphics[i] = -1;
    if (name.empty()) continue;
    int width = 0, imageHeight = 0;
    const bool sheet = sheetKind >= 0;
    // Overlays are cut like the base chip: columns × 4 for sheets, one cell otherwise.
    const int32_t index = LoadCells(name, sheet ? columns : 1, sheet ? 4 : 1, width, imageHeight);
    if (index == -1) {
      loadFailed = true;
      return;
    }
    const int32_t rows = sheet ? 4 : 1;
    // For example, 48 x 64 base frames on 6 columns require a 288 x 256 overlay image.
    const int32_t baseWidth = frameWidth * (sheet ? columns : 1);
    const int32_t baseHeight = frameHeight * rows;
    if (width != baseWidth || imageHeight != baseHeight) {
      ShowErrorMessage(FormatText(LocalizeText("重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)"),
                                  width, imageHeight, baseWidth, baseHeight),
                       name, GetEventLocationText());
      // Both lists are cleared so that they agree, and the overlay stays undrawn until the
      // character is given a new name.
      c.overlayNames[i].clear();
      overlayNames[i].clear();
      continue;
    }
    overlayGraphics[i] = index;
    // The width of one overlay cell, which matches the base frame width after the size check.
    overlayWidths[i] = sheet ? width / std::max(1, columns) : width;
    overlayHalfWidths[i] = overlayWidths[i] / 2;
    overlayHeights[i] = imageHeight / rows;
    overlayRowHeights[i] = overlayHeights[i];
  }
}

void Game_CharacterSprite::ChooseFrame() {
  const Game_Character& c = *character;
  // Tile chips keep the frame set when they were loaded.
  if (c.tileChip >= 0) return;
  if (sheetKind < 0) {
    frame = 1;
    return;
  }
  // Sheet kinds above 2 keep their previous frame; only fixedFrame can change it.
  if (sheetKind <= 2) {
    const int32_t p = WalkingPatterns();
    const int32_t d = c.direction;
    const int32_t q = c.pattern;
    const int32_t cols = columns;
    const int32_t s = shadowColumns;
    // Any of the three moving flags, or a non-zero animateStanding, selects the moving cells.
    const bool moving = c.moving || c.movingPrev || c.movingPrev2 || c.animateStanding != 0;
    // Odd directions on an eight-direction sheet use the right half of a row: 1 and 3 map to rows
    // 0 and 1, 7 and 9 to rows 2 and 3. For example, d=3, pattern 1 and kind 0 with 6 columns give
    // 6 + 3 + 2 = frame 11.
    if (d % 2 == 1 && c.eightDirGraphic) {
      const int32_t r = (d + (d < 5 ? -1 : -3)) / 2;
      shadowFrame = r * s + s / 2 + q + 1;
      if (sheetKind == 0) frame = r * cols + cols / 2 + q + 1;
      // Kind 1 has one standing cell per half-row, and walking cells start at the second cell.
      if (sheetKind == 1) frame = r * cols + cols / 2 + (moving ? q + 2 : 1);
      if (sheetKind == 2) frame = r * cols + cols / 2 + (moving ? cols / 4 : 0) + q + 1;
    } else {
      // Even directions 2, 4, 6 and 8 map to rows 0 to 3.
      const int32_t r = (d - 2) / 2;
      shadowFrame = r * s + q + 1;
      if (sheetKind == 0) frame = r * cols + q + 1;
      if (sheetKind == 1) frame = r * cols + (moving ? q + 2 : 1);
      if (sheetKind == 2) {
        // Kind 2 puts the moving cells after the standing ones; on 12 eight-direction columns with
        // 3 patterns, both the offset p and cols/4 equal 3.
        const int32_t extra = moving ? (c.eightDirGraphic ? p : cols / 2) : 0;
        frame = r * cols + extra + q + 1;
      }
    }
  }
  // CellCount includes cell 0, so the last valid frame is CellCount - 1.
  if (c.fixedFrame >= 1 && c.fixedFrame < CellCount(graphic)) frame = c.fixedFrame;
}

bool Game_CharacterSprite::InBush() const {
  const Game_Character& c = *character;
  // False when no map is loaded or the map has no layers.
  if (MapState.mapId < 0 || MapState.mapData.layers.empty()) return false;
  // A jumping or lifted character is never in a bush.
  if (c.jumpFrames > 0 || c.lift > 0) return false;
  auto flags = [](int32_t index) {
    if (MapState.flagTable.empty()) return 0;
    // Out-of-range tile numbers are clamped to the first or last flag entry.
    index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(MapState.flagTable.size()) - 1);
    return MapState.flagTable[static_cast<size_t>(index)];
  };
  // Bush only when, on the same layer, the tiles at (x, y+1) and (x+1, y+1) both carry the flag;
  // the top layer is checked first.
  for (int32_t layer = 2; layer >= 0; --layer) {
    const bool left = flags(MapState.GetTileAt(c.x, c.y + 1, layer)) & kBushFlag;
    const bool right = flags(MapState.GetTileAt(c.x + 1, c.y + 1, layer)) & kBushFlag;
    if (left && right) return true;
  }
  return false;
}

void Game_CharacterSprite::Draw() {
  if (!character) return;
  Game_Character& c = *character;
  if (MapDrawing.maskModeOn && MapDrawing.maskModeOn()) MapDraw.switchMaskDrawing(c.maskFlag ? 1 : 0);
  LoadChipGraphics();
  // Returns when loading failed or there is no chip graphic; the tile-chip path loads no overlays
  // at all.
  if (loadFailed || graphic == -1) return;
  ChooseFrame();

  screenX = c.GetScreenX(true) + MapState.shakeOffsetX;
  screenY = c.GetScreenY(true) + MapState.shakeOffsetY;
  groundY = c.GetGroundScreenY(true) + MapState.shakeOffsetY;
  const int32_t ceiling = 255 - SoftwareDrawingFlag();
  // The timed opacity change is an offset on the character's own opacity: it is added over its frames and stays
  // added once it has ended, so a fade-out to -255 leaves the character invisible.
  const int64_t change =
      c.opacityTarget - int64_t{c.opacityTarget - c.opacityStart} * c.opacityFramesLeft / std::max(1, c.opacityLength);
  opacity = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(c.opacity, ceiling) + change, 0, 255));
  // A fully transparent sprite draws nothing, not even its shadow.
  if (opacity == 0) return;
  blend = c.blendMode;

  const bool bush = InBush();
  // In a bush, the lower part and the shadow use a third of the opacity.
  const int32_t divisor = bush ? 3 : 1;
  auto selectBlend = [&](int32_t alpha) {
    // Mode 0 uses draw mode 0 only at full opacity outside a bush; modes 1 to 3 map to draw modes
    // 2, 3 and 11; any other value leaves the current mode selected.
    switch (blend) {
      case 0:
        if (alpha == 255 && !bush) MapDraw.selectDrawBlendMode(0, 255);
        else MapDraw.selectDrawBlendMode(1, alpha);
        break;
      case 1: MapDraw.selectDrawBlendMode(2, alpha); break;
      case 2: MapDraw.selectDrawBlendMode(3, alpha); break;
      case 3: MapDraw.selectDrawBlendMode(11, alpha); break;
      default: break;
    }
  };

  const int32_t tile = TileSize;
  const int32_t zoom = MapState.zoomCurrent;
  // Scales the distance from the zoom centre, e.g. zoom 200, centre 320 and value 400 give 480.
  auto place = [zoom](int32_t value, int32_t centre) { return value + (value - centre) * (zoom - 100) / 100; };
  const int32_t x = place(screenX, MapState.zoomCurrentX);
  const int32_t y = place(screenY, MapState.zoomCurrentY);
  const int32_t ground = place(groundY, MapState.zoomCurrentY);
  const int32_t fw = Zoomed(frameWidth, zoom), fh = Zoomed(frameHeight, zoom);
  // Skips sprites more than a tile outside the screen, or whose ground lies more than four tiles
  // above it.
  if (x + fw < -tile || x - fw > GameScreenWidth() + tile || ground < -4 * tile || y - fh > GameScreenHeight() + tile) {
    return;
  }
  const int32_t scale = std::max(1, ScreenScale);
  // The stretched path is needed whenever the output is scaled or zoomed.
  const bool stretched = scale != 1 || zoom != 100;

  // Shadow under the feet, shrinking while the character is lifted.
  if (ShadowsOn() && shadowGraphic != -1) {
    const int32_t shw = Zoomed(shadowHalfWidth, zoom), sh = Zoomed(shadowHeight, zoom);
    const int32_t lift = std::max(0, c.lift);
    // The shadow narrows by g and flattens by e as the lift grows, e.g. half width 24 and lift 40
    // give e=5 and g=10.
    const int32_t e = std::min(shw / 2, lift / 8), g = std::min(4 * shw / 5, lift / 4);
    const int32_t cells = CellCount(shadowGraphic);
    // Clamped to a real frame cell, never cell 0.
    const int32_t cell = std::clamp(shadowFrame, 1, std::max(1, cells - 1));
    selectBlend(opacity / divisor);
    MapDraw.drawGraphStretched((x - shw + g) * scale, (ground - sh + e) * scale, (x + shw - g) * scale,
                               (ground - e) * scale, Handle(shadowGraphic, cell), 1);
  }

  // Colour flash offsets per channel.
  bool flash = false;
  int32_t offset[3] = {0, 0, 0};
  if (c.flashFrames > 0 || c.flash2Length > 0) {
    flash = true;
    // a is the remaining share of the first flash in thousandths. The second flash's b falls from
    // 1000 to 0 over its length; in mode 0 it rises again past the length.
    const int32_t a = c.flashFrames * 1000 / std::max(1, c.flashLength);
    const int32_t length = std::max(1, c.flash2Length);
    int32_t b = a;
    if (c.flash2Mode == 0) b = std::abs(c.flash2Position - c.flash2Length) * 1000 / length;
    if (c.flash2Mode == 1) b = (c.flash2Length - c.flash2Position) * 1000 / length;
    for (int i = 0; i < 3; ++i) {
      // The packed colour holds red in its third byte and blue in its lowest.
      const int shift = 8 * (2 - i);
      if (c.flashFrames > 0) {
        const int32_t byte = (c.flashColor >> shift) & 0xFF;
        // A byte of 100 is neutral; 200 at a=500 adds 50 × 2.55, which truncates to 127, and bytes
        // below 100 subtract.
        offset[i] += static_cast<int32_t>(((byte - 100) * a / 1000) * 2.55);
      }
      if (c.flash2Length > 0) {
        const int32_t byte2 = (c.flash2Color >> shift) & 0xFF;
        offset[i] += static_cast<int32_t>(((byte2 - 100) * b / 1000) * 2.55);
      }
    }
  }

  // Frame 11 on 6 columns is cell 10, which is column 4, row 1.
  const int32_t cell = frame - 1;
  const int32_t across = std::max(1, columns);
  const int32_t column = cell % across, row = cell / across;
  struct Layer {
    int32_t graphic, halfWidth, height, frameWidth, frameHeight;
  };
  // Kept from one sprite's frame to the next, so that a frame's sprites take no room from the heap.
  static thread_local std::vector<Layer> layers;
  // The base chip goes first and the loaded overlays follow in order, so overlays draw over it.
  layers.assign(1, Layer{graphic, halfWidth, height, frameWidth, frameHeight});
  for (size_t i = 0; i < overlayGraphics.size(); ++i) {
    if (overlayGraphics[i] != -1) {
      layers.push_back({overlayGraphics[i], overlayHalfWidths[i], overlayHeights[i], overlayWidths[i], overlayRowHeights[i]});
    }
  }

  auto drawWhole = [&](const Layer& layer) {
    // Drawn with its bottom centre at (x, y).
    const int32_t handle = Handle(layer.graphic, frame);
    const int32_t lhw = Zoomed(layer.halfWidth, zoom), lh = Zoomed(layer.height, zoom);
    if (stretched) {
      MapDraw.drawGraphStretched((x - lhw) * scale, (y - lh) * scale, (x + lhw) * scale, y * scale, handle, 1);
    } else {
      MapDraw.drawGraphAt(x - lhw, y - lh, handle, 1);
    }
  };
  // The part of a frame from source row `top` (frame pixels), `rows` high, drawn with its top at screen y `at`.
  auto drawPart = [&](const Layer& layer, int32_t top, int32_t rows, int32_t at, int32_t shownRows) {
    // Parts are cut from the whole image (cell 0); the stretched path makes a temporary handle and
    // deletes it after drawing.
    const int32_t whole = Handle(layer.graphic, 0);
    const int32_t lhw = Zoomed(layer.halfWidth, zoom);
    const int32_t sx = column * layer.frameWidth, sy = row * layer.frameHeight + top;
    if (stretched) {
      const int32_t part = MapDraw.deriveGraphFromRect(sx, sy, layer.frameWidth, rows, whole);
      MapDraw.drawGraphStretched((x - lhw) * scale, at * scale, (x + lhw) * scale, (at + shownRows) * scale, part, 1);
      MapDraw.deleteGraphHandle(part);
    } else {
      MapDraw.drawGraphRect(x - lhw, at, sx, sy, layer.frameWidth, rows, whole, 1, 0, 0);
    }
  };
  auto drawBody = [&](int32_t lowerAlpha, int32_t upperAlpha, bool setBlend) {
    for (const Layer& layer : layers) {
      if (!bush) {
        drawWhole(layer);
        continue;
      }
      // With 32-pixel tiles and a 64-pixel frame, the lower 16 rows draw at lowerAlpha and the
      // upper 48 at upperAlpha.
      const int32_t half = std::min(tile / 2, layer.frameHeight);
      const int32_t shownHalf = Zoomed(half, zoom);
      const int32_t shownHeight = Zoomed(layer.frameHeight, zoom);
      if (setBlend) selectBlend(lowerAlpha);
      drawPart(layer, layer.frameHeight - half, half, y - shownHalf, shownHalf);
      if (setBlend) selectBlend(upperAlpha);
      drawPart(layer, 0, layer.frameHeight - half, y - shownHeight, shownHeight - shownHalf);
    }
  };

  // Negative offsets darken the normal pass through brightness; positive ones are added in a
  // second pass that uses draw mode 2.
  if (flash) {
    MapDraw.setDrawBrightness(std::min(255, 255 + offset[0]), std::min(255, 255 + offset[1]),
                              std::min(255, 255 + offset[2]));
  }
  // Outside a bush, one blend selection covers every layer; in a bush, drawBody selects it per
  // part.
  if (!bush) selectBlend(opacity / divisor);
  drawBody(opacity / divisor, opacity, true);
  if (flash) {
    MapDraw.selectDrawBlendMode(2, 255);
    MapDraw.setDrawBrightness(std::clamp(offset[0], 0, 255), std::clamp(offset[1], 0, 255),
                              std::clamp(offset[2], 0, 255));
    if (!bush) {
      // setBlend is false, so the mode-2 selection just above stays in force for every layer.
      drawBody(255, opacity, false);
    } else {
      for (const Layer& layer : layers) {
        const int32_t half = std::min(tile / 2, layer.frameHeight);
        const int32_t shownHalf = Zoomed(half, zoom);
        const int32_t shownHeight = Zoomed(layer.frameHeight, zoom);
        MapDraw.selectDrawBlendMode(2, 255);
        drawPart(layer, layer.frameHeight - half, half, y - shownHalf, shownHalf);
        MapDraw.selectDrawBlendMode(2, opacity);
        drawPart(layer, 0, layer.frameHeight - half, y - shownHeight, shownHeight - shownHalf);
      }
    }
  }
  // Resets the brightness, which a flash may have changed, to the level the screen tone leaves.
  RestoreBaseBrightness();
}
