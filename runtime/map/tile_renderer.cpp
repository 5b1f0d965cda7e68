/*
 * Draws the map's three tile layers, either from the tileset's base chips and autotiles or, in
 * tile mode 1, from per-tile pictures. Refresh loads the graphics and each chip's priority.
 * DrawPass then works in passes: pass 0 clears a progress grid and draws every view row, pass 1
 * draws one given row, and other passes draw every row again. The grid records the highest layer
 * drawn in each screen cell, so a layer whose priority is above the current pass, and every layer
 * over it, waits for a later pass. DrawPiece applies screen scale and zoom, and QueryTile reports
 * on one quarter of a stored autotile.
 */
#include "runtime/map/tile_renderer.h"

#include <algorithm>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tile_value.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"

// Set by DrawPass to the renderer that last drew, so its QueryTile can be reached from outside.
Game_TileRenderer* QueriedTileRenderer = nullptr;

namespace {

int32_t TableIndex(const std::string& name) {
  // Index of a loaded graphic by file name, or -1 when the graphic table has no entry of that
  // name.
  auto found = GraphicTable.nameIndex.find(name);
  return found == GraphicTable.nameIndex.end() ? -1 : found->second;
}

const std::vector<int32_t>* Entry(int32_t index) {
  // Element 0 of an entry is the whole image, as passed to the size query, and cell k of the cut
  // image is element k + 1, which is why every draw adds one.
  if (index < 0 || static_cast<size_t>(index) >= GraphicTable.entries.size()) return nullptr;
  return &GraphicTable.entries[static_cast<size_t>(index)];
}

void WholeImageSize(int32_t index, int& width, int& height) {
  // Both sizes stay 0 for a missing or empty entry.
  width = height = 0;
  const std::vector<int32_t>* entry = Entry(index);
  if (entry && !entry->empty()) MapDraw.queryGraphSize((*entry)[0], &width, &height);
}

// The value of `layer` at map cell (column, row), both already inside the map.
int32_t StoredValue(int32_t layer, int32_t column, int32_t row) {
  const auto& layers = MapState.mapData.layers;
  // Any layer, column or row past the stored data reads as 0.
  if (static_cast<size_t>(layer) >= layers.size()) return 0;
  const auto& columns = layers[static_cast<size_t>(layer)];
  if (static_cast<size_t>(column) >= columns.size()) return 0;
  const auto& cells = columns[static_cast<size_t>(column)];
  return static_cast<size_t>(row) < cells.size() ? cells[static_cast<size_t>(row)] : 0;
}

// Division and remainder with the sign of the dividend, as the map's integer arithmetic has it.
int32_t Wrap(int32_t value, int32_t size) { return size > 0 ? value % size : 0; }

void EndGameOnBadTile(int32_t value, int32_t layer, int32_t column, int32_t row) {
  // Reports the negative value with its one-based layer and its cell, then ends the game with code
  // 1.
  ShowErrorMessage(LocalizeText("【エラー】"),
                   LocalizeText("存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                   FormatText(LocalizeText("　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"), value, layer + 1, column, row));
  GameExit(1);
}

}  // namespace

Game_TileRenderer::Game_TileRenderer() {
  // The autotile arrays start empty and priorities is sized to the flag table before Refresh fills
  // them.
  autotileGraphics.fill(-1);
  autotileFrames.fill(0);
  autotileLoaded.fill(false);
  priorities.assign(MapState.flagTable.size(), 0);
  Refresh();
  viewX = viewY = 0;
  animationStep = 0;
}

bool Game_TileRenderer::PerTileMode() { return MapSystemVariable(kTileModeVariable) == 1; }

void Game_TileRenderer::Refresh() {
  // Per-tile pictures are loaded only in tile mode 1 and are dropped otherwise.
  LoadTilesetGraphics();
  if (PerTileMode()) {
    LoadTilePictures();
  } else {
    tilePictures.clear();
  }
  priorities.resize(MapState.flagTable.size(), 0);
  for (size_t i = 0; i < priorities.size(); ++i) {
    const int32_t flags = MapState.flagTable[i];
    // A chip with Above is priority 2, one with CharacterDepth 1, any other 0; DrawRow draws a
    // chip only in a pass at least its priority.
    priorities[i] = (flags & TileFlags::Above) ? 2 : ((flags & TileFlags::CharacterDepth) ? 1 : 0);
  }
}

void Game_TileRenderer::LoadTilesetGraphics() {
  const int32_t tile = TileSize;
  baseGraphicName = MapState.baseChipGraphic;
  for (int i = 0; i < kAutotiles; ++i) autotileNames[static_cast<size_t>(i)] = MapState.autotileGraphics[i];
  baseGraphic = -1;
  // Base chips are cut into tile-sized cells; autotiles below are cut into half-tile cells.
  if (!baseGraphicName.empty() && GraphicTable.LoadGraphic(tile, tile, 1, baseGraphicName)) {
    baseGraphic = TableIndex(baseGraphicName);
    int width = 0, height = 0;
    WholeImageSize(baseGraphic, width, height);
    // Only a width other than exactly eight tiles is reported, and drawing goes on with that
    // image.
    if (baseGraphic >= 0 && width != 8 * tile) {
      ShowErrorMessage(FormatText(LocalizeText("基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                                  8 * tile, width),
                       LocalizeText("このままでは強制終了の可能性があります。"),
                       LocalizeText("「タイルセット設定」で適切なタイル用ファイルを選択してください"));
    }
  }
  for (size_t i = 0; i < kAutotiles; ++i) {
    autotileGraphics[i] = -1;
    autotileFrames[i] = 0;
    autotileLoaded[i] = false;
    const std::string& name = autotileNames[i];
    if (name.empty()) continue;
    if (!GraphicTable.LoadGraphic(tile / 2, tile / 2, 1, name)) continue;
    autotileGraphics[i] = TableIndex(name);
    autotileLoaded[i] = autotileGraphics[i] >= 0;
    int width = 0, height = 0;
    WholeImageSize(autotileGraphics[i], width, height);
    // The frame count is the width in whole tiles: 96 pixels with 16-pixel tiles gives 6 frames,
    // and a partial tile at the right is no frame.
    autotileFrames[i] = tile > 0 ? width / tile : 0;
    // Five tiles high because DrawRow reads shape digits 0 to 4 from bands one tile, or two
    // half-tile rows, high.
    if (width < tile || height < 5 * tile) {
      ShowErrorMessage(FormatText(LocalizeText("オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
                                  name.c_str(), width, height, tile, 5 * tile),
                       LocalizeText("このままでは強制終了の可能性があります。"),
                       LocalizeText("「タイルセット設定」で適切なタイル用ファイルを選択してください"));
    }
  }
}

void Game_TileRenderer::LoadTilePictures() {
  const Game_SystemState& state = SystemState;
  // Entries past the end of a list read as 0; lists D and E give the cell width and height to cut
  // (at least 1), A the first cell and B the frame count (at least 1).
  auto value = [](const std::vector<int32_t>& list, size_t i) { return i < list.size() ? list[i] : 0; };
  tilePictures.assign(state.tileNames.size(), TilePicture{});
  for (size_t i = 0; i < state.tileNames.size(); ++i) {
    const std::string& name = state.tileNames[i];
    if (name.empty()) continue;
    // A file already in the graphic table keeps the cells it was cut into first.
    if (!GraphicTable.LoadGraphic(std::max(1, value(state.tileListD, i)), std::max(1, value(state.tileListE, i)), 0,
                                  name)) {
      continue;
    }
    TilePicture& picture = tilePictures[i];
    picture.graphic = TableIndex(name);
    // A name that fails to load or has no table index leaves its picture without a graphic, so
    // TilePictureOf skips it.
    if (picture.graphic < 0) continue;
    int width = 0, height = 0;
    WholeImageSize(picture.graphic, width, height);
    const size_t at = static_cast<size_t>(picture.graphic);
    // A piece is one cell, so its size is the image size divided by the cell count: 128 pixels in
    // 4 cells across gives 32.
    picture.width = width / std::max(1, GraphicTable.cellsAcross[at]);
    picture.height = height / std::max(1, GraphicTable.cellsDown[at]);
    picture.firstCell = value(state.tileListA, i);
    picture.frames = std::max(1, value(state.tileListB, i));
  }
}

const Game_TileRenderer::TilePicture* Game_TileRenderer::TilePictureOf(int32_t index) const {
  // Index 0 is the empty chip, never drawn.
  if (index <= 0 || static_cast<size_t>(index) >= tilePictures.size()) return nullptr;
  const TilePicture& picture = tilePictures[static_cast<size_t>(index)];
  return picture.graphic >= 0 ? &picture : nullptr;
}

int32_t Game_TileRenderer::Priority(int32_t index) const {
  // Chips outside the flag table count as priority 0 and are drawn in every pass.
  return index >= 0 && static_cast<size_t>(index) < priorities.size() ? priorities[static_cast<size_t>(index)] : 0;
}

void Game_TileRenderer::ComputeVisibleRange() {
  const int32_t tile = std::max(1, TileSize);
  // The rounded-up tile count plus one, plus one more when the last tile ends less than 32 pixels
  // past the edge. With 640 pixels, 16-pixel tiles give 41, and 640 − 656 + 32 = 16 > 0 makes 42;
  // 32-pixel tiles give 21, and 640 − 672 + 32 = 0 adds none.
  auto count = [tile](int32_t size) {
    int32_t n = size / tile + (size % tile > 0 ? 1 : 0) + 1;
    if (size - n * tile + 32 > 0) ++n;
    return n;
  };
  columns_ = count(GameScreenWidth());
  rows_ = count(GameScreenHeight());
  // Cells (c + 1, r + 2) for c from -1 to columns - 1 and r from -1 to rows (the row pass may reach r = rows).
  gridColumns_ = columns_ + 1;
  gridRows_ = rows_ + 3;
  // The grid holds each cell's highest layer drawn this frame, with -1 for none.
  progress_.assign(static_cast<size_t>(gridColumns_) * static_cast<size_t>(gridRows_), -1);
  rangeStale_ = false;
}

int32_t Game_TileRenderer::ProgressAt(int32_t column, int32_t row) const {
  const int32_t gc = column + 1, gr = row + 2;
  // -2 marks a cell outside the grid, apart from -1 for a cell with no layer drawn yet.
  if (gc < 0 || gc >= gridColumns_ || gr < 0 || gr >= gridRows_) return -2;
  return progress_[static_cast<size_t>(gr) * static_cast<size_t>(gridColumns_) + static_cast<size_t>(gc)];
}

void Game_TileRenderer::DrawPass(int32_t pass, int32_t row) {
  QueriedTileRenderer = this;
  // The effect command's map-layer mask flag decides whether the mask screen limits the tiles.
  if (MapDrawing.maskModeOn && MapDrawing.maskModeOn()) MapDraw.switchMaskDrawing(SystemState.effectValue == 1 ? 1 : 0);
  // A changed base chip graphic name reloads every graphic and the priorities before drawing.
  if (baseGraphicName != MapState.baseChipGraphic) Refresh();
  // A zoom of 0 or less draws nothing, and so does a map with no cells.
  if (MapState.zoomCurrent <= 0) return;
  const int32_t tile = std::max(1, TileSize);
  const int32_t mapWidth = MapState.GetWidth();
  const int32_t mapHeight = MapState.GetHeight();
  if (mapWidth <= 0 || mapHeight <= 0) return;
  const int32_t mapPixelsY = mapHeight * tile;
  // Pass 0 moves the frame's view by the shake; the later passes of the frame keep that view.
  if (pass == 0) {
    // A negative view first gets one map height added so the sign-keeping Wrap lands inside the
    // map: height 320 and view -16 become 304. The shake is subtracted only after the wrap.
    if (viewY < 0) viewY += mapPixelsY;
    viewY = Wrap(viewY, mapPixelsY);
    viewX -= MapState.shakeOffsetX;
    viewY -= MapState.shakeOffsetY;
  } else {
    viewY = Wrap(viewY, mapPixelsY);
  }
  const int32_t vx = viewX, vy = viewY;
  // Each animation frame lasts 20 frame counts, which is why QueryTile's kind 4 multiplies the
  // frame count by 20.
  animationStep = MapState.frameCounter / 20;
  MapDraw.selectDrawBlendMode(0, 255);
  if (rangeStale_) ComputeVisibleRange();
  // Only pass 0 clears the grid, so later passes resume each cell at the layer after the last one
  // drawn.
  if (pass == 0) std::fill(progress_.begin(), progress_.end(), -1);

  if (pass == 1) {
    // The given map row is turned into a view row: row 12 with a 64-pixel view and 16-pixel tiles
    // is view row 12 − 4 = 8.
    int32_t rowView = vy;
    if (rowView < 0) rowView += mapPixelsY;
    const int32_t r = row - rowView / tile;
    if (r > rows_) return;
    DrawRow(pass, r, vx, rowView);
    return;
  }
  // Every pass other than 1 draws the view rows from -1 to rows - 1.
  for (int32_t r = -1; r <= rows_ - 1; ++r) {
    if (r + 2 < 0 || r + 2 >= gridRows_) return;
    DrawRow(pass, r, vx, vy);
  }
}

// For each column of view row r, draws the layers still due, starting one above the cell's
// progress and stopping at the first layer whose priority is above the pass, which leaves it and
// the layers over it for a later pass.
void Game_TileRenderer::DrawRow(int32_t pass, int32_t r, int32_t vx, int32_t vy) {
  const int32_t tile = std::max(1, TileSize);
  const int32_t mapWidth = MapState.GetWidth();
  const int32_t mapHeight = MapState.GetHeight();
  if (r + 2 < 0 || r + 2 >= gridRows_) return;
  const int32_t mapRowInView = vy / tile + r;
  if (!MapState.loopVertical && (mapRowInView < 0 || mapRowInView >= mapHeight)) return;
  // Without vertical looping, rows beyond the map are not drawn; with it, adding 100 map heights
  // keeps Wrap's dividend positive, so height 20 and row -1 give 1999 % 20 = 19.
  const int32_t mapRow = Wrap(mapHeight * 100 + mapRowInView, mapHeight);
  // The view's offset within a tile moves each row up: view 70 with 16-pixel tiles draws row 0 at
  // -6.
  const int32_t screenY = r * tile - vy % tile;
  const bool perTile = PerTileMode();
  for (int32_t c = -1; c <= columns_ - 1; ++c) {
    const int32_t mapColumnInView = vx / tile + c;
    if (!MapState.loopHorizontal && (mapColumnInView < 0 || mapColumnInView >= mapWidth)) continue;
    const int32_t mapColumn = Wrap(mapWidth * 100 + mapColumnInView, mapWidth);
    if (mapColumn < 0 || mapRow < 0) continue;
    int32_t& progress =
        progress_[static_cast<size_t>(r + 2) * static_cast<size_t>(gridColumns_) + static_cast<size_t>(c + 1)];
    const int32_t screenX = c * tile - vx % tile;
    for (int32_t layer = progress + 1; layer <= 2; ++layer) {
      const int32_t value = StoredValue(layer, mapColumn, mapRow);
      // A negative stored value ends the game at once, and nothing more in this row is drawn.
      if (value < 0) {
        EndGameOnBadTile(value, layer, mapColumn, mapRow);
        return;
      }
      if (perTile) {
        // In per-tile mode the value's tile index picks a picture, whose frame cycles from
        // firstCell by the animation step.
        const int32_t index = TileIndexOf(value);
        const TilePicture* picture = TilePictureOf(index);
        const std::vector<int32_t>* entry = picture ? Entry(picture->graphic) : nullptr;
        if (!entry) continue;
        const int64_t cell = int64_t{picture->firstCell} + animationStep % picture->frames;
        // A cell past the entry skips the layer without recording progress.
        if (cell < 0 || cell + 1 >= static_cast<int64_t>(entry->size())) continue;
        if (pass < Priority(index)) break;
        progress = layer;
        DrawPiece((*entry)[static_cast<size_t>(cell) + 1], screenX, screenY, picture->width, picture->height);
        continue;
      }
      // Values below kAutotileBase are base chips, drawn from that cell of the base graphic.
      if (value < kAutotileBase) {
        const std::vector<int32_t>* entry = Entry(baseGraphic);
        if (!entry || static_cast<size_t>(value) + 1 >= entry->size()) continue;
        if (pass < Priority(TileIndexOf(value))) break;
        progress = layer;
        DrawPiece((*entry)[static_cast<size_t>(value) + 1], screenX, screenY, tile, tile);
        continue;
      }
      const int32_t kind = value / kAutotileBase;
      // The priority check comes before the kind check, so an unknown kind with a high priority
      // still holds back the cell's later layers in an early pass.
      if (pass < Priority(TileIndexOf(value))) break;
      if (kind < 2 || kind > 32) continue;
      // Kinds 2 to 32 use autotile slots 0 to 30.
      const size_t slot = static_cast<size_t>(kind - 2);
      const std::vector<int32_t>* entry = Entry(autotileGraphics[slot]);
      const int32_t frames = autotileFrames[slot];
      // An image narrower than a tile has no frame to animate; its size message has told the author.
      if (!autotileLoaded[slot] || !entry || frames <= 0) continue;
      progress = layer;
      const int32_t across = GraphicTable.cellsAcross[static_cast<size_t>(autotileGraphics[slot])];
      const int32_t frame = animationStep % frames;
      const int32_t quarters = value % kAutotileBase;
      // The shape digits, thousands to ones, are the top-left, top-right, bottom-left and
      // bottom-right quarters, in ComputeAutotileShape's order.
      const int32_t digits[4] = {quarters / 1000 % 10, quarters / 100 % 10, quarters / 10 % 10, quarters % 10};
      const int32_t half = tile / 2;
      for (int q = 0; q < 4; ++q) {
        // Digit d uses half-tile row 2d for top quarters and 2d + 1 for bottom ones, and frame f
        // uses half-tile columns 2f and 2f + 1: bottom-right with digit 3, frame 1 and 12 cells
        // across is element 7 × 12 + 3 + 1 = 88.
        const int32_t quarterRow = 2 * digits[q] + (q >= 2 ? 1 : 0);
        const int32_t quarterColumn = 2 * frame + (q % 2);
        const int64_t cell = int64_t{quarterRow} * across + quarterColumn + 1;
        // A quarter beyond the image's columns or cells is left undrawn.
        if (quarterColumn >= across || cell >= static_cast<int64_t>(entry->size())) continue;
        DrawPiece((*entry)[static_cast<size_t>(cell)], screenX + (q % 2) * half, screenY + (q / 2) * half, half, half);
      }
    }
  }
}

void Game_TileRenderer::DrawPiece(int32_t graph, int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t zoom = MapState.zoomCurrent;
  // At screen scale 1 and zoom 100 the piece is drawn unscaled. Otherwise each corner is scaled
  // and then moved away from the zoom centre by (zoom − 100) percent of its distance: zoom 200,
  // scale 1, centre 320 and corner 330 give 330 + 10 = 340.
  if (ScreenScale == 1 && zoom == 100) {
    MapDraw.drawGraphAt(x, y, graph, 1);
    return;
  }
  const double scale = ScreenScale;
  const double factor = (zoom - 100) / 100.0;
  auto move = [&](double corner, double centre) { return corner + (corner - centre * scale) * factor; };
  const double x1 = move(x * scale, MapState.zoomCurrentX), y1 = move(y * scale, MapState.zoomCurrentY);
  const double x2 = move((x + width) * scale, MapState.zoomCurrentX);
  const double y2 = move((y + height) * scale, MapState.zoomCurrentY);
  // Map system variable 122 at 1 selects the float stretch, which keeps fractional corners;
  // otherwise the corners are truncated to int.
  if (MapSystemVariable(122) == 1) {
    MapDraw.drawGraphStretchedF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                static_cast<float>(y2), graph, 1);
  } else {
    MapDraw.drawGraphStretched(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                               static_cast<int>(y2), graph, 1);
  }
}

int32_t Game_TileRenderer::QueryTile(int32_t kind, int32_t passValue, int32_t x, int32_t y, int32_t layer,
                                     int32_t quarterFlag) const {
  // x and y count half tiles, so cell (x / 2, y / 2) holds the value, and (y % 2) * 2 + x % 2
  // picks quarter 0 to 3 in digit order. Kind 0 gives the shape plus 1111 (each digit plus one)
  // or, with a quarter flag, that quarter's digit plus one; 1 gives the frame from 1, 2 the frame
  // count, 4 the cycle length in frame counts, and 5 echoes passValue.
  if (layer < 0 || layer > 2) return 0;
  const int32_t value = StoredValue(layer, x / 2, y / 2);
  const int32_t autotile = value / kAutotileBase;
  const bool hasGraphic = autotile >= 2 && autotile <= 32;
  const int32_t frames = hasGraphic ? autotileFrames[static_cast<size_t>(autotile - 2)] : 0;
  // Without an autotile graphic, frames is 0 and the max keeps the modulo from dividing by zero.
  const int32_t frame = animationStep % std::max(1, frames);
  const int32_t quarters = value % 10000;
  const int32_t quarter = (y % 2) * 2 + (x % 2);
  const int32_t digit = (quarters / (quarter == 0 ? 1000 : quarter == 1 ? 100 : quarter == 2 ? 10 : 1)) % 10;
  switch (kind) {
    case 0:
      return quarterFlag == 0 ? quarters + 1111 : digit + 1;
    case 1:
      return frame + 1;
    case 2:
      return frames;
    case 3:
      if (quarterFlag == 0) return -1;
      // Kind 3 is the element DrawRow draws for this quarter when the image is cut two half-tile
      // cells per frame across: top-right, digit 1, frame 0 and 3 frames give 2 × (0 + 6) + 1 + 1
      // = 14. Without a quarter flag it is -1.
      if (quarter < 2) return 2 * (frame + 2 * frames * digit) + 1 + quarter;
      return 2 * (frame + frames * (2 * digit + 1)) + 1 + (quarter - 2);
    case 4:
      return frames * 20;
    case 5:
      return passValue;
    default:
      // Any other kind is returned unchanged.
      return kind;
  }
}
