// Graphs drawn on the Direct3D 9 device: each tile of a graph becomes a textured quad of two triangles in the
// vertex batch, at a position, stretched, rotated and scaled about its centre, deformed onto four free corners,
// or as the caller's list of quads. Direct3D 9 samples pixel centres at whole coordinates, so positions move by
// half a pixel where texels should land on pixels one for one. All return 0, or -1 without a device (and in the
// cases named).
#pragma once

#include "library/graphics/graph_draw.h"

struct GRAPH_HANDLE_DATA;
struct GRAPH_TILE_DRAW_INFO;
struct GRAPH_QUAD_LIST;

int Graphics_D3D9_Image_Draw(int x, int y, float xf, float yf, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph,
                             int transparent, int integerPosition);
// Nothing drawn (0) for a rectangle without width or height; x2 < x1 or y2 < y1 mirror the image.
int Graphics_D3D9_Image_DrawStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                      int integerPosition);
// The graph's centre at the position; scale 0: -1.
int Graphics_D3D9_Image_DrawRotated(int x, int y, float xf, float yf, double scale, double angle,
                                    GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                    int mirrorX, int mirrorY, int integerPosition);
// The same with table trigonometry and no snapping (the int position and the integer flag are not used).
int Graphics_D3D9_Image_DrawRotatedFast(int x, int y, float xf, float yf, float scale, float angle,
                                        GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                        int mirrorX, int mirrorY, int integerPosition);
// Corners top-left, top-right, bottom-left, bottom-right.
int Graphics_D3D9_Image_DrawDeformed(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                     GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                     int integerPosition);
int Graphics_D3D9_Image_DrawDeformedInt(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                        GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int transparent,
                                        int integerPosition);
// One tile onto four points: a parallelogram (or forceQuad) as one quad a sixteenth of a texel inside the tile,
// anything else as an 8 x 8 grid so that the texture bends smoothly instead of along the diagonal.
void Graphics_D3D9_Image_DrawOnFourPoints(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                          float y4, const GRAPH_TILE_DRAW_INFO* tile, int forceQuad);
// A grid of columns x rows vertices as indexed triangle strips. Nothing for fewer than 2 either way, or for a
// grid whose pair of rows would not fit the 1000-index list (more than 499 columns).
void Graphics_D3D9_Image_DrawGrid(const VERTEX2D* vertices, int columns, int rows);
// The graph must have exactly one tile; else -1.
int Graphics_D3D9_Image_DrawQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE_DATA* graph,
                                     GRAPH_HANDLE_DATA* blendGraph);
