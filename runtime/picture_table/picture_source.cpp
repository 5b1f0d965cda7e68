#include "runtime/picture_table/picture_source.h"

#include "library/file/file_handle.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/mask.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/game_folders.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_system_values.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/text_code_services.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The reports format their texts to any length: a long path is shown whole, never cut or overrun.
void ReportFileNotFound(const std::string& path) {
  ShowErrorMessage(LocalizeText("【ピクチャ表示】ファイル読み込みエラー"), FormatText(LocalizeText("%s が見つかりません"), path.c_str()),
                   TextServiceEventLocation());
}

void ReportNotAnImage(const std::string& path) {
  ShowErrorMessage(LocalizeText("【ピクチャ表示】ファイル読み込みエラー"),
                   FormatText(LocalizeText("%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"),
                              path.c_str()),
                   TextServiceEventLocation());
}

void ReportSplitTooLarge(int32_t sx, int32_t sy, int32_t w, int32_t h) {
  ShowErrorMessage(
      FormatText(LocalizeText("分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"), sx, sy, w, h),
      TextServiceEventLocation(), "");
}

bool EndsWith(const std::string& text, const char* tail) {
  const std::string t(tail);
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Test play reads images itself and makes the graph from memory; movies and normal play load by name.
int32_t LoadGraphOfOpenFile(const std::string& path, int fileHandle) {
  const std::string upper = UpperAscii(path);
  const bool movieName = EndsWith(upper, ".MP4") || EndsWith(upper, ".OGV") || EndsWith(upper, ".MPG") ||
                         EndsWith(upper, ".AVI");
  if (!TestPlay || movieName) return LoadGraphFromFile(path.c_str(), 0);
  const int64_t size = GetFileSizeByName(path.c_str());
  // A size the file layer cannot give, or one no image buffer can have, is no image.
  if (size <= 0 || size > 0x7FFFFFFF) return -1;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const int64_t read = ReadFileHandle(bytes.data(), size, fileHandle);
  if (read <= 0) return -1;
  return MakeGraphFromMemoryImage(bytes.data(), static_cast<int32_t>(read), nullptr, 0, 1, 0);
}

// Opens and loads a file below the data folder; -1 after a report.
int32_t LoadFileGraph(const std::string& path) {
  const int fileHandle = OpenFileHandle(path.c_str(), 0);
  if (fileHandle <= 0) {
    ReportFileNotFound(path);
    return -1;
  }
  const int32_t g = LoadGraphOfOpenFile(path, fileHandle);
  DeleteMaskHandle(fileHandle);  // the handle manager's delete, for a handle of any type
  if (g == -1) ReportNotAnImage(path);
  return g;
}

struct PieceCut {
  int32_t splitX = 1;  // the counts in effect (1 x 1 after a refused split)
  int32_t splitY = 1;
  int32_t pieceWidth = 0;
  int32_t pieceHeight = 0;
  std::vector<int32_t> pieces;
};

// Cuts g into sx x sy equal pieces, row by row. A graph whose size cannot be queried (a capture not taken yet)
// gets no split check and no pieces: the reload after the next capture gives it both.
PieceCut CutPieces(int32_t g, int32_t sx, int32_t sy) {
  PieceCut cut;
  cut.splitX = sx;
  cut.splitY = sy;
  int w = 0, h = 0;
  if (QueryGraphSize(g, &w, &h) != 0) return cut;
  if (cut.splitX > w || cut.splitY > h) {
    ReportSplitTooLarge(cut.splitX, cut.splitY, w, h);
    cut.splitX = 1;
    cut.splitY = 1;
  }
  cut.pieceWidth = w / std::max(cut.splitX, 1);
  cut.pieceHeight = h / std::max(cut.splitY, 1);
  cut.pieces = CutGraphGrid(g, cut.splitX, cut.splitY, cut.pieceWidth, cut.pieceHeight);
  return cut;
}

// The volume of a fresh movie picture (100 %) under the music volume: 10000 - (100 - v)^3 / 100.
int32_t MovieVolumeFor(int32_t musicVolumePercent) {
  const int32_t v = musicVolumePercent * 100 / 100;
  const int64_t cube = static_cast<int64_t>(std::pow(static_cast<double>(100 - v), 3.0));
  return static_cast<int32_t>(10000 - cube / 100);
}

}  // namespace

std::vector<int32_t> CutGraphGrid(int32_t graph, int32_t columns, int32_t rows, int32_t w, int32_t h) {
  std::vector<int32_t> cells;
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < columns; ++column) {
      cells.push_back(DeriveGraphFromRect(column * w, row * h, w, h, graph));
    }
  }
  return cells;
}

bool LoadPictureSourceCached(Game_PictureEntry& picture, int32_t splitX, int32_t splitY, std::string name) {
  Game_PictureFileCache& cache = PictureFileCache;
  const std::string path = DataFolderPath + name;
  int32_t i = -1;
  for (int32_t k = 0; k < cache.Count(); ++k) {
    if (cache.cachedFileNames[k] == name && cache.cachedSplitX[k] == splitX && cache.cachedSplitY[k] == splitY) {
      i = k;
      break;
    }
  }
  int32_t sx = splitX, sy = splitY;
  if (i < 0) {
    int32_t g;
    if (IsKeywordName(name)) {
      if (name == "<SCREENSHOT>") {
        g = CaptureGraphOf(2);
      } else if (name == "<MAP_SCREENSHOT>") {
        g = CaptureGraphOf(1);
      } else {
        // No graph stands behind an unknown keyword; the picture must not show a stale one.
        ReportFileNotFound(path);
        return false;
      }
    } else {
      g = LoadFileGraph(path);
      if (g == -1) return false;
    }
    picture.isMovie = IsMovieFileName(path) ? 1 : 0;
    picture.movieLoop = -1;
    if (PictureServicePlayMovie(g) != -1) {
      PictureServiceSeekMovie(g, 0);
      PictureServicePlayMovie(g);
      PictureServiceSetMovieVolume(MovieVolumeFor(MusicVolumePercent()), g);
      const bool loopMarker = path.find("_loop.") != std::string::npos || path.find("_LOOP.") != std::string::npos;
      picture.movieLoop = loopMarker ? 1 : 0;
      picture.movieTimeMs = 0;
      picture.movieState = 1;
      picture.movieVolume = 100;
      picture.movieSpeed = 100;
    }
    // The position joins all eight lists at once, before the split report can run anything else.
    cache.cachedFileNames.push_back(name);
    cache.cachedSplitX.push_back(splitX);
    cache.cachedSplitY.push_back(splitY);
    cache.cachedGraphHandles.push_back(g);
    cache.cachedSplitHandles.emplace_back();
    cache.cachedFlags.push_back((picture.movieLoop == 1 ? 2 : 0) + (picture.isMovie ? 1 : 0));
    cache.cachedPieceWidths.push_back(0);
    cache.cachedPieceHeights.push_back(0);
    i = cache.Count() - 1;
    PieceCut cut = CutPieces(g, splitX, splitY);
    sx = cut.splitX;
    sy = cut.splitY;
    cache.cachedPieceWidths[i] = cut.pieceWidth;
    cache.cachedPieceHeights[i] = cut.pieceHeight;
    cache.cachedSplitHandles[i] = std::move(cut.pieces);
  }
  picture.graphHandle = cache.cachedGraphHandles[i];
  picture.previousSplitHandles = picture.splitHandles;
  picture.splitHandles = cache.cachedSplitHandles[i];
  picture.previousWidth = picture.width;
  picture.previousHeight = picture.height;
  picture.width = cache.cachedPieceWidths[i];
  picture.height = cache.cachedPieceHeights[i];
  picture.isMovie = cache.cachedFlags[i] & 1;
  picture.movieLoop = (cache.cachedFlags[i] >> 1) & 1;
  picture.shapeKind = -1;
  picture.shapeFillOrThickness = 1;
  picture.splitX = sx;
  picture.splitY = sy;
  return true;
}

bool LoadPictureSourceUncached(Game_PictureEntry& picture, int32_t splitX, int32_t splitY, std::string name) {
  const std::string path = DataFolderPath + name;
  const int32_t g = LoadFileGraph(path);
  if (g == -1) return false;
  PieceCut cut = CutPieces(g, splitX, splitY);
  picture.graphHandle = g;
  picture.previousSplitHandles = std::move(picture.splitHandles);
  picture.splitHandles = std::move(cut.pieces);
  picture.previousWidth = picture.width;
  picture.previousHeight = picture.height;
  picture.width = cut.pieceWidth;
  picture.height = cut.pieceHeight;
  picture.isMovie = IsMovieFileName(path) ? 1 : 0;
  picture.shapeKind = -1;
  picture.shapeFillOrThickness = 1;
  picture.splitX = cut.splitX;
  picture.splitY = cut.splitY;
  return true;
}
