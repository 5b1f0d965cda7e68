// Draws the current map's three tile layers with the tile set's base chips and animated autotiles, in three
// passes a frame so that characters stand between the tiles: the lower pass before the characters, one row pass
// per map row that the character order reaches, the upper pass after them. The progress grid remembers, per
// screen cell, the highest layer already drawn this frame, so each layer of a cell is drawn once over the passes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Game_TileRenderer {
 public:
  static constexpr int kAutotiles = 31;  // autotiles 2 to 32

  std::string baseGraphicName;
  std::array<std::string, kAutotiles> autotileNames;
  int32_t baseGraphic = -1;  // graphic-table index
  std::array<int32_t, kAutotiles> autotileGraphics;
  std::array<int32_t, kAutotiles> autotileFrames;
  std::vector<uint8_t> priorities;  // per tile index: 0 below, 1 with the characters' row, 2 above
  std::array<bool, kAutotiles> autotileLoaded;
  int32_t animationStep = 0;
  int32_t viewX = 0;  // the view's top-left corner in map pixels
  int32_t viewY = 0;

  // Loads the map's tile graphics.
  Game_TileRenderer();

  void Refresh();
  void LoadTilesetGraphics();
  // The next pass is the first of a new frame: the visible range is computed again.
  void MarkFrameStart() { rangeStale_ = true; }
  // Pass 0 lower, 1 one map row (`row`), 2 upper.
  void DrawPass(int32_t pass, int32_t row = 0);
  int32_t QueryTile(int32_t kind, int32_t passValue, int32_t x, int32_t y, int32_t layer, int32_t quarterFlag) const;

  // The visible range of the last pass: columns -1 to VisibleColumns() - 1, rows -1 to VisibleRows() - 1.
  int32_t VisibleColumns() const { return columns_; }
  int32_t VisibleRows() const { return rows_; }
  // The progress of screen cell (c, r), -1 none drawn; -2 outside the grid.
  int32_t ProgressAt(int32_t column, int32_t row) const;

 private:
  void ComputeVisibleRange();
  int32_t Priority(int32_t index) const;
  void DrawRow(int32_t pass, int32_t r, int32_t viewX, int32_t viewY);
  void DrawPiece(int32_t graph, int32_t x, int32_t y, int32_t size);

  bool rangeStale_ = true;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  // Sized from the visible range, never from a fixed screen, so that any width and tile size stays inside.
  int32_t gridColumns_ = 0;
  int32_t gridRows_ = 0;
  std::vector<int32_t> progress_;
};

// The renderer that the variable operation+ command queries: the one that drew last, or null.
extern Game_TileRenderer* QueriedTileRenderer;
