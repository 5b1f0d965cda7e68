/*
 * Makes a graph handle that shows a rectangle of another graph's image. DeriveGraphFromRect turns
 * its integers into floats and calls DeriveGraphFromRectF, which allocates the handle and deletes
 * it again if the setup fails. Graphics_DeriveGraphFromRect checks the rectangle's origin against
 * the source and clips its size. Graphics_SetupDerivedGraph then shares the source's image through
 * its reference count, records the source for restoring, and adds the source's own offsets so that
 * derivations can nest.
 */
#include "library/graphics/derived_graph.h"

#include "library/core/handle.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_restore.h"

#include <algorithm>

int DeriveGraphFromRect(int x, int y, int width, int height, int source) {
  // useFloat 0 and no async context; each float copy equals its integer.
  return DeriveGraphFromRectF(0, x, static_cast<float>(x), y, static_cast<float>(y), width,
                              static_cast<float>(width), height, static_cast<float>(height), source, nullptr);
}

int DeriveGraphFromRectF(int useFloat, int x, float xF, int y, float yF, int width, float widthF, int height,
                         float heightF, int source, void* asyncContext) {
  const int at = GraphCreateSettings.createAtHandle;
  const int handle = HandleNew(GRAPH_HANDLE_TYPE, 0, at > 0 ? at : -1);
  if (handle < 0) return -1;
  if (Graphics_DeriveGraphFromRect(handle, useFloat, x, xF, y, yF, width, widthF, height, heightF, source,
                                   asyncContext) < 0) {
    // The handle made above is deleted, so a failed setup leaves no handle behind.
    HandleDelete(handle);
    return -1;
  }
  return handle;
}

int Graphics_DeriveGraphFromRect(int newGraph, int useFloat, int x, float xF, int y, float yF, int width,
                                 float widthF, int height, float heightF, int source, void* asyncContext) {
  GRAPH_HANDLE_DATA* s = GetGraphHandleData(source);
  if (!s || !s->image) return -1;
  // The origin must lie inside the source in both the integer and the float sizes; only the extent
  // is clipped below.
  if (x < 0 || y < 0 || x >= s->width || y >= s->height) return -1;
  if (xF < 0 || yF < 0 || xF >= s->widthF || yF >= s->heightF) return -1;
  // A graph of no pixels would divide by its size when its draw information is built.
  if (width < 1 || height < 1 || !(widthF > 0) || !(heightF > 0)) return -1;
  // The size is clipped to what remains of the source: a source 100 wide with x 90 and width 20
  // gives width 10.
  width = std::min(width, s->width - x);
  height = std::min(height, s->height - y);
  widthF = std::min(widthF, s->widthF - xF);
  heightF = std::min(heightF, s->heightF - yF);
  return Graphics_SetupDerivedGraph(newGraph, useFloat, x, xF, y, yF, width, widthF, height, heightF, source,
                                    asyncContext);
}

int Graphics_SetupDerivedGraph(int newGraph, int useFloat, int x, float xF, int y, float yF, int width,
                               float widthF, int height, float heightF, int source, void* asyncContext) {
  GRAPH_HANDLE_DATA* s = GetGraphHandleData(source);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(newGraph);
  if (!s || !g) return -1;
  // The image is shared rather than copied, and its count is raised for the new holder.
  g->image = s->image;
  ++g->image->refCount;
  Graphics_SetGraphRestoreSource(newGraph, nullptr, nullptr, nullptr, 0, source, asyncContext);
  // The offsets are added to the source's own, so a graph derived from a derived graph still
  // addresses the shared image: a source at 10 with x 5 gives 15.
  g->sourceX = s->sourceX + x;
  g->sourceY = s->sourceY + y;
  g->sourceXF = s->sourceXF + xF;
  g->sourceYF = s->sourceYF + yF;
  g->imageX = s->imageX + x;
  g->imageY = s->imageY + y;
  g->imageXF = s->imageXF + xF;
  g->imageYF = s->imageYF + yF;
  g->width = width;
  g->height = height;
  g->widthF = widthF;
  g->heightF = heightF;
  g->systemGraph = s->systemGraph;
  g->keptByDeleteAll = s->keptByDeleteAll;
  // The draw information is built last, from the finished offsets and sizes.
  return Graphics_SetupGraphDrawInfo(newGraph, useFloat, asyncContext);
}
