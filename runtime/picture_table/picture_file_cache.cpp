/*
 * Keeps the cache's parallel per-position lists and the graph handles they hold in step.
 * DeletePositionGraphs frees one position's cells and whole image (keeping a keyword's capture
 * graph). RemovePosition frees them and then drops that index from every list, and Clear frees
 * each position's graphs before emptying the lists. Graphs are always freed before a list shrinks,
 * because the lists are the only record of the handles.
 */
#include "runtime/picture_table/picture_file_cache.h"

#include "library/graphics/graph_handle.h"

Game_PictureFileCache PictureFileCache;

bool IsKeywordName(const std::string& name) { return !name.empty() && name[0] == '<'; }

void Game_PictureFileCache::DeletePositionGraphs(int32_t k) {
  // An index outside 0 to Count()-1 does nothing.
  if (k < 0 || k >= Count()) return;
  for (int32_t piece : cachedSplitHandles[k]) DeleteGraphHandle(piece);
  cachedSplitHandles[k].clear();
  // Deleting a capture's graph here would leave the system state holding a dead handle that it never retakes,
  // and every later "<MAP_SCREENSHOT>" picture would show nothing.
  if (!IsKeywordName(cachedFileNames[k])) DeleteGraphHandle(cachedGraphHandles[k]);
  // -1 marks the position as holding no whole-image graph, including for a keyword position whose
  // graph was kept.
  cachedGraphHandles[k] = -1;
}

void Game_PictureFileCache::RemovePosition(int32_t k) {
  if (k < 0 || k >= Count()) return;
  DeletePositionGraphs(k);
  // Each list loses the same index, so all lists stay equal in length and later positions shift
  // down by one.
  cachedFileNames.erase(cachedFileNames.begin() + k);
  cachedSplitX.erase(cachedSplitX.begin() + k);
  cachedSplitY.erase(cachedSplitY.begin() + k);
  cachedGraphHandles.erase(cachedGraphHandles.begin() + k);
  cachedSplitHandles.erase(cachedSplitHandles.begin() + k);
  cachedFlags.erase(cachedFlags.begin() + k);
  cachedPieceWidths.erase(cachedPieceWidths.begin() + k);
  cachedPieceHeights.erase(cachedPieceHeights.begin() + k);
}

void Game_PictureFileCache::Clear() {
  for (int32_t k = 0; k < Count(); ++k) DeletePositionGraphs(k);
  cachedFileNames.clear();
  cachedSplitX.clear();
  cachedSplitY.clear();
  cachedGraphHandles.clear();
  // Swapping with an empty vector also gives back the outer vector's capacity, which clear would
  // keep.
  std::vector<std::vector<int32_t>>().swap(cachedSplitHandles);
  cachedFlags.clear();
  cachedPieceWidths.clear();
  cachedPieceHeights.clear();
}
