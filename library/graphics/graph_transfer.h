// Moving pixels into graphs: the core transfer of a base image rectangle into a graph's textures or software
// image, the position forms the loaders use, the refill of divided graphs, the copy from the draw target, the
// colour fill, and the clipping of a transfer to one draw-info area or one texture tile.
#pragma once

#include "platform/include/windows_types.h"

struct BASEIMAGE;
struct GRAPH_TILE_DRAW_INFO;
struct GRAPH_TEXTURE_TILE;
struct PIXELFORMAT;

// wholeImage 0: (destX, destY) is inside the graph; 1: inside the whole image the graph shows. 0 or -1.
int Graphics_TransferBaseImageToGraph(const RECT* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                      const BASEIMAGE* alphaImage, int blendImage, int applyTransparentColor,
                                      int wholeImage, void* asyncContext);
int Graphics_TransferBaseImageToGraphSimple(const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                            const RECT* sourceRect, int destX, int destY, int graph,
                                            int applyTransparentColor, void* asyncContext);
int Graphics_TransferImageToGraphPos(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y, int graph,
                                     int applyTransparentColor, void* asyncContext);
// bitmapMode 0 takes the base images; bitmaps are not available on this platform and are refused (-1).
int TransferImageIntoGraph(const PIXELFORMAT* pixelFormat, void* bitmap, void* alphaBitmap, int bitmapMode,
                           const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y, int graph);
int TransferImageRectIntoGraph(const PIXELFORMAT* pixelFormat, void* bitmap, void* alphaBitmap, int bitmapMode,
                               const BASEIMAGE* image, const BASEIMAGE* alphaImage, const RECT* sourceRect,
                               int destX, int destY, int graph);
int Graphics_TransferImageToDivGraphs(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int count, int columns,
                                      int rows, int xStep, float xStepF, int yStep, float yStepF,
                                      const int* handles, int mirror, int applyTransparentColor, void* asyncContext);

// The graph must be (x2 - x1) x (y2 - y1).
int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph);
// source: a graph, or anything else for the screen.
int Graphics_CopyDrawTargetToGraph(int source, int surface, int mip, int x1, int y1, int x2, int y2, int destX,
                                   int destY, int graph);
int FillGraphWithColor(int graph, int red, int green, int blue, int alpha);

// The part of a width x height transfer at (x, y) (graph coordinates) that falls in one area: the texture
// rectangle in the area's texture, the source rectangle moved by sourceOrigin. -1 when they do not meet.
int Graphics_ClipTransferRectToImage(const GRAPH_TILE_DRAW_INFO* drawInfo, POINT sourceOrigin, int width,
                                     int height, int x, int y, RECT* textureRect, RECT* sourceRect, int compressed);
int Graphics_ClipTransferRectToTile(const GRAPH_TEXTURE_TILE* tile, POINT sourceOrigin, int width, int height,
                                    int x, int y, RECT* textureRect, RECT* sourceRect, int compressed);
