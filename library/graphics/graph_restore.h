// Where a loaded graph's pixels came from, kept so that every graph can be reloaded after the device lost its
// textures, and the reload itself.
#pragma once

#include <cstdint>

struct BASEIMAGE;
struct PIXELFORMAT;

// Reference-counted; shared by the graphs of one divided load and by derived graphs. The name, the memory
// images or the base images (headers and pixels) live in the same allocation; exactly one source is set.
struct GRAPH_RESTORE_DATA {
  char16_t* fileName;
  BASEIMAGE* baseImage;
  BASEIMAGE* alphaBaseImage;
  void* memoryImage;
  int32_t memorySize;
  void* alphaMemoryImage;
  int32_t alphaMemorySize;
  int32_t mirror;
  int32_t premultiplied;
  int32_t transparentColorNotApplied;
  int32_t refCount;
};

// Replaces the graph's record: by none (noKeep, or nothing to keep and no graph to share from), by the record of
// shareFrom, or by a new one of the given source. Bitmaps are not available on this platform and are ignored.
// 0 or -1.
int Graphics_SetGraphRestoreData(int noKeep, int graph, const char16_t* name, const PIXELFORMAT* pixelFormat,
                                 void* bitmap, void* alphaBitmap, const void* image, int32_t size,
                                 const void* alphaImage, int32_t alphaSize, const BASEIMAGE* baseImage,
                                 const BASEIMAGE* alphaBaseImage, int mirror, int premultiplied,
                                 int transparentColorNotApplied, int shareFrom, void* asyncContext);
int Graphics_SetGraphRestoreSource(int graph, const char16_t* name, const BASEIMAGE* baseImage,
                                   const BASEIMAGE* alphaBaseImage, int mirror, int shareFrom, void* asyncContext);
// Drops one reference to a record; the last frees it.
void Graphics_ReleaseGraphRestoreData(GRAPH_RESTORE_DATA* data);

// Reloads the pixels of every graph that has a record; the same file or memory image is read once for graphs
// that follow one another. 0.
int Graphics_ReloadAllGraphs();
// Deletes every graph marked delete-on-lost. 0.
int DeleteUnrestorableGraphs();
// Marks a graph to be deleted, not restored, after device loss; 0 or -1.
int SetGraphDeleteOnLost(int graph, int flag);
