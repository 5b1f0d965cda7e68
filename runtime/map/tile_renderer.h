// Draws the current map's three tile layers with the tile set's base chips and animated autotiles, in three
// passes a frame so that characters stand between the tiles: the lower pass before the characters, one row pass
// per map row that the character order reaches, the upper pass after them. The progress grid remembers, per
// screen cell, the highest layer already drawn this frame, so each layer of a cell is drawn once over the passes.
//
// In the per-tile drawing mode (system variable 121 at 1, which a loaded save brings) every tile index is drawn
// from a picture of its own, listed in the system state's per-tile table that the system command fills: entry i
// (the tile index: autotile slot i, or 32 + p for plain chip p) names a file cut into a number of cells across
// and down, the first cell shown (from 0) and a number of frames that animate with the autotiles' step. A cell
// is drawn with its top-left corner on the tile's; tiles without a picture are not drawn.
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

  // One entry of the per-tile drawing mode, loaded from the system state's table.
  struct TilePicture {
    int32_t graphic = -1;   // graphic-table index; -1 none
    int32_t firstCell = 0;  // counted from 0, row by row
    int32_t frames = 1;     // at least 1
    int32_t width = 0;      // pixels of one cell
    int32_t height = 0;
  };
  std::vector<TilePicture> tilePictures;  // by tile index

  // Loads the map's tile graphics.
  Game_TileRenderer();

  void Refresh();
  void LoadTilesetGraphics();
  // The pictures of the per-tile drawing mode, from the system state's table.
  void LoadTilePictures();
  // The per-tile drawing mode is on.
  static bool PerTileMode();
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
  void DrawPiece(int32_t graph, int32_t x, int32_t y, int32_t width, int32_t height);
  // The loaded per-tile picture of a tile index, or null.
  const TilePicture* TilePictureOf(int32_t index) const;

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
