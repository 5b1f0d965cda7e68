#include "runtime/picture_table/picture_entry.h"

#include "library/graphics/graph_handle.h"
#include "runtime/picture_table/picture_file_cache.h"

void Game_PictureEntry::FinishErase() {
  if (!fileName.empty()) {
    PictureFileCache.releasedFiles[fileName] = 1;
    PictureFileCache.releasedFileOwners[fileName] = pictureNumber;
  }
  ReleaseFilterCopy();
  isErased = 1;
  graphicsMissing = 1;
  graphHandle = 0;
  previousGraphHandle = 0;
}

void Game_PictureEntry::ReleaseFilterCopy() {
  if (filterGraph != -1) {
    // The filter copy and its cells are the picture's own, unlike the cached graphs it shows otherwise.
    for (int32_t cell : splitHandles) DeleteGraphHandle(cell);
    DeleteGraphHandle(filterGraph);
    graphHandle = unfilteredGraphHandle;
    splitHandles = unfilteredSplitHandles;
  }
  filterGraph = -1;
  unfilteredGraphHandle = -1;
  filterList.clear();
}
