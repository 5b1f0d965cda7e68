#include "runtime/picture_table/picture_layers.h"

#include "runtime/data/game_folders.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/picture_table/picture_draw_calls.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_source.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/text_helpers.h"

#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/soft_image.h"

namespace {

bool InBand(int32_t band, int32_t n) {
  switch (band) {
    case -2: return n <= -100000;
    case -1: return n >= -99999 && n <= -1;
    case 0: return n >= 0 && n <= 99999;
    case 1: return n >= 100000;
    default: return false;
  }
}

// The picture's source taken again through the cache: a window keeps its size (its split counts) across the
// skin's 3 x 3 load.
void ReloadSource(Game_PictureEntry& p) {
  if (p.isWindowPicture) {
    const int32_t sizeX = p.splitX, sizeY = p.splitY;
    LoadPictureSourceCached(p, 3, 3, p.fileName);
    p.splitX = sizeX;
    p.splitY = sizeY;
  } else {
    LoadPictureSourceCached(p, p.splitX, p.splitY, p.fileName);
  }
}

// A capture's graph made again from its soft image; the cache positions of its keyword take the new graph and
// are cut again, so that no position holds the old one.
void RemakeCapture(int32_t image, int32_t& graph, const char* keyword) {
  if (image == -1) return;
  const int32_t old = graph;
  graph = MakeGraphFromSoftImage(image);
  Game_PictureFileCache& cache = PictureFileCache;
  for (int32_t k = 0; k < cache.Count(); ++k) {
    if (cache.cachedFileNames[k] != keyword) continue;
    for (int32_t piece : cache.cachedSplitHandles[k]) DeleteGraphHandle(piece);
    cache.cachedGraphHandles[k] = graph;
    const int32_t sx = cache.cachedSplitX[k], sy = cache.cachedSplitY[k];
    int w = 0, h = 0;
    QueryGraphSize(graph, &w, &h);
    const bool split = sx >= 1 && sy >= 1 && sx <= w && sy <= h;
    cache.cachedSplitHandles[k] = CutGraphGrid(graph, split ? sx : 1, split ? sy : 1, cache.cachedPieceWidths[k],
                                               cache.cachedPieceHeights[k]);
  }
  if (old != -1 && old != graph) DeleteGraphHandle(old);
}

}  // namespace

void DrawPictureLayer(int32_t band) {
  for (Game_PictureEntry& picture : PictureTable.entries) {
    if (InBand(band, picture.pictureNumber)) picture.Draw(1);
  }
  if (MaskCache.maskScreenCreated) PictureDraw.switchMaskDrawing(0);
}

void ReloadPictureGraphics(int32_t mode) {
  Game_PictureFileCache& cache = PictureFileCache;
  for (int32_t k = 0; k < cache.Count(); ++k) {
    const std::string path = DataFolderPath + cache.cachedFileNames[k];
    const bool capture = IsKeywordName(cache.cachedFileNames[k]);
    if (mode == 0) {
      // The pieces are cut from the graph and keep their handles.
      if (!capture) RefillGraphFromFile(path.c_str(), cache.cachedGraphHandles[k], 0);
      continue;
    }
    // Only the pieces of a capture position are the cache's; its graph is the system state's (taken again below).
    cache.DeletePositionGraphs(k);
    if (capture) continue;
    cache.cachedGraphHandles[k] = LoadGraphFromFile(path.c_str(), 0);
    int w = 0, h = 0;
    QueryGraphSize(cache.cachedGraphHandles[k], &w, &h);
    const int32_t sx = cache.cachedSplitX[k], sy = cache.cachedSplitY[k];
    if (sx > 0 && sy > 0) {
      cache.cachedSplitHandles[k] = CutGraphGrid(cache.cachedGraphHandles[k], sx, sy, w / sx, h / sy);
    }
  }
  for (Game_PictureEntry& picture : PictureTable.entries) {
    if (picture.movieTimeMs >= 0) picture.movieStateDirty = 1;
  }
  RemakeCapture(SystemState.mapCaptureImage, SystemState.mapCaptureGraph, "<MAP_SCREENSHOT>");
  RemakeCapture(SystemState.screenCaptureImage, SystemState.screenCaptureGraph, "<SCREENSHOT>");
  for (Game_PictureEntry& picture : PictureTable.entries) {
    const bool fromFile = !picture.fileName.empty() && !IsKeywordName(picture.fileName);
    // A picture of a capture follows the capture's new graph in both modes: the old one is gone.
    const bool fromCapture =
        !picture.isWindowPicture && (picture.fileName == "<SCREENSHOT>" || picture.fileName == "<MAP_SCREENSHOT>");
    const bool filtered = picture.filterGraph != -1;
    // A filter copy is drawn, not loaded: a restored device gives it back empty, so it is made again after a
    // restore as well, from the sources refilled above.
    if (mode != 1 && !fromCapture && !filtered) continue;
    // The filter copy is the picture's own: deleted before the source comes back, made again after it.
    DiscardFilterCopy(picture, true);
    if ((mode == 1 && fromFile) || fromCapture) ReloadSource(picture);
    if (filtered) ReapplyFilters(picture);
  }
  MaskCache.Rebuild();
}

void ReleaseDroppedPictureFiles() {
  Game_PictureFileCache& cache = PictureFileCache;
  for (const auto& released : cache.releasedFiles) {
    const std::string& name = released.first;
    const auto owner = cache.releasedFileOwners.find(name);
    bool inUse = false;
    for (const Game_PictureEntry& picture : PictureTable.entries) {
      if (owner != cache.releasedFileOwners.end() && picture.pictureNumber == owner->second) continue;
      if (picture.fileName == name) {
        inUse = true;
        break;
      }
    }
    if (inUse) continue;
    for (int32_t k = 0; k < cache.Count();) {
      if (cache.cachedFileNames[k] == name) cache.RemovePosition(k);
      else ++k;
    }
  }
  cache.releasedFiles.clear();
  cache.releasedFileOwners.clear();
}

void ReloadPicturesUsingFile(std::string name) {
  const std::string key = UpperAscii(name);
  Game_PictureFileCache& cache = PictureFileCache;
  for (int32_t k = 0; k < cache.Count();) {
    if (UpperAscii(cache.cachedFileNames[k]) == key) cache.RemovePosition(k);
    else ++k;
  }
  for (Game_PictureEntry& picture : PictureTable.entries) {
    if (UpperAscii(picture.fileName) != key) continue;
    const bool filtered = picture.filterGraph != -1;
    DiscardFilterCopy(picture, true);
    ReloadSource(picture);
    if (filtered) ReapplyFilters(picture);
  }
}

std::string GetPictureFileName(int32_t number) {
  const Game_PictureEntry* picture = FindLivePicture(number);
  if (picture == nullptr) return "<<NotFound>>";
  const std::string& text = picture->isTextPicture ? picture->textSprite.sourceText : picture->fileName;
  return text.substr(0, text.find('\0'));
}
