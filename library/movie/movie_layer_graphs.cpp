/*
 * Creates single-layer graphs of 8-bit channels and copies raw plane rows into them, for any
 * player's Y and UV layers. The maker leaves an existing graph alone and ties the caller's
 * variable to the new graph. The handle manager can then reset that variable to -1 when the graph
 * is deleted.
 */
#include "library/movie/movie_layer_graphs.h"

#include "library/core/handle.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/image/pixel_format.h"

void MovieMakeLayerGraph(int* graph, int channels, int width, int height, void* asyncContext) {
  if (*graph != -1) return;
  GRAPH_CREATE_PARAM param;
  Graphics_InitGraphCreateParam(&param);
  Graphics_InitGraphCreateParamDefault(&param, 32, 1, 0);
  param.channelCount = channels;
  param.channelBits = 8;
  *graph = MakeEmptyGraphWithParam(&param, width, height, 0, 0, 0, 0, asyncContext);
  // Only a made graph gets the caller's variable registered, and a failed make leaves -1 in place.
  if (*graph != -1) HandleSetLostFlag(*graph, graph);
}

void MovieTransferLayer(int graph, const uint8_t* pixels, int channels, int width, int height, int pitch,
                        void* asyncContext) {
  if (graph == -1) return;
  BASEIMAGE layer{};
  // All masks are zero, so the format rests only on the channel count and 8 bits per channel: 1
  // for Y, 2 for interleaved UV.
  SetPixelFormatFromMasks(&layer.format, 0, 0, 0, 0, 0, channels, 8, 0);
  layer.width = width;
  layer.height = height;
  layer.pitch = pitch;
  layer.pixels = const_cast<uint8_t*>(pixels);
  // The whole layer lands at the graph's origin.
  const RECT whole{0, 0, width, height};
  Graphics_TransferBaseImageToGraph(&whole, 0, 0, graph, &layer, nullptr, 0, 0, 0, asyncContext);
}
