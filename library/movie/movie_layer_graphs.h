// The Y and UV layer graphs of a movie frame, made and filled the same way by every player.
#pragma once

#include <cstdint>

// An empty graph of 8-bit channels for one layer, which the handle manager sets back to -1 when it is deleted;
// nothing when *graph is not -1.
void MovieMakeLayerGraph(int* graph, int channels, int width, int height, void* asyncContext);
// Writes pitch-spaced rows of 8-bit channels into the layer graph; nothing for graph -1.
void MovieTransferLayer(int graph, const uint8_t* pixels, int channels, int width, int height, int pitch,
                        void* asyncContext);
