/*
 * Wraps graphics front-end calls in the signatures the font module's table expects, mostly passing
 * arguments straight through. The two creating calls turn the graphs' delete-all flag off around
 * creation and then restore the caller's value, so the new graphs are not removed by a delete-all.
 * The div-graph loader also swaps in a fixed transparent colour for the duration and puts the old
 * one back.
 */
#include "library/graphics/font_graph_calls.h"

#include "library/graphics/derived_graph.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/image/pixel_format.h"

int FontGraphs_GetMaxTextureSize() {
  // A device reporting no positive size falls back to 2048.
  return GraphicsDeviceCaps.maxTextureSize > 0 ? GraphicsDeviceCaps.maxTextureSize : 2048;
}

int FontGraphs_GetScreenSize(int* width, int* height) { return GetGraphModeSize(width, height); }

int FontGraphs_GetTextureColorFormat(int alphaChannel, int alphaTest, int colorBits, PIXELFORMAT* format) {
  // Only colorBits 32 passes 1 as the third argument; 16, 24 or any other depth passes 0.
  const PIXELFORMAT* found = GetTextureColorFormat(alphaChannel, alphaTest, colorBits == 32 ? 1 : 0, 0);
  // A missing format, a null output or a format with zero colour bits gives -1 and leaves *format
  // untouched.
  if (!found || !format || found->colorBits == 0) return -1;
  *format = *found;
  return 0;
}

// The last parameter is ignored.
int FontGraphs_MakeCacheGraph(int width, int height, int colorBits, int alphaChannel, int alphaTest, int) {
  GRAPH_CREATE_PARAM param;
  Graphics_InitGraphCreateParamDefault(&param, colorBits, alphaChannel, alphaTest);
  // The cache texture belongs to its font: the graphs' delete-all must leave it alone.
  const int deletable = GetGraphDeletableByDeleteAll();
  SetGraphDeletableByDeleteAll(0);
  const int graph = MakeEmptyGraphWithParam(&param, width, height, 0, 0, 0, 0, nullptr);
  SetGraphDeletableByDeleteAll(deletable);
  return graph;
}

int FontGraphs_DeriveGraph(int source, int x, int y, int width, int height) {
  return DeriveGraphFromRectF(0, x, 0.0f, y, 0.0f, width, 0.0f, height, 0.0f, source, nullptr);
}

int FontGraphs_SetGraphLostNotifier(int graph, int* flag) { return RegisterGraphLostNotifier(graph, flag); }

int FontGraphs_QueryGraphTextureSize(int graph, int* width, int* height) {
  return QueryGraphTextureSize(graph, width, height);
}

int FontGraphs_TransferBaseImageToGraph(const BASEIMAGE* image, const RECT* rect, int graph) {
  // rect must be non-null; its left and top are also the destination position in the graph.
  return Graphics_TransferBaseImageToGraphSimple(image, nullptr, rect, rect->left, rect->top, graph, 0, nullptr);
}

int FontGraphs_MakeDivGraphsFromMemoryImage(const void* image, int size, int count, int columns, int rows,
                                            int cellWidth, int cellHeight, int* handles) {
  const int deletable = GetGraphDeletableByDeleteAll();
  const unsigned transparent = GraphCreateSettings.transparentColor;
  GraphCreateSettings.transparentColor = 0xFF00FF;
  SetGraphDeletableByDeleteAll(0);
  const int result = MakeDivGraphsFromMemoryImage(image, size, count, columns, rows, cellWidth, cellHeight, handles,
                                                  1, 0, nullptr, 0);
  GraphCreateSettings.transparentColor = transparent;
  SetGraphDeletableByDeleteAll(deletable);
  return result;
}
