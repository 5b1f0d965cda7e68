// The Direct3D 11 bodies of the image draws: a graph at a position, stretched into a rectangle, deformed onto four
// free corners, rotated and scaled about its centre, and a list of textured quads. Each binds the graph's tile
// textures, brings the draw settings in, and appends two triangles per texture tile to the vertex batch; unrotated
// draws are clipped to the draw area by clamping their corners and correcting the texture coordinates.
#pragma once

struct GRAPH_HANDLE_DATA;
struct GRAPH_QUAD_LIST;
struct GRAPH_TILE_DRAW_INFO;
struct VERTEX2D;

// Each gives 0 (also when nothing of the graph is visible), or -1 without a device.
int Graphics_D3D11_Image_Draw(int x, int y, float xf, float yf, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph,
                              int trans, int integerPosition);
// Also -1 for a rectangle of no width or no height; x2 < x1 (y2 < y1) mirrors the image.
int Graphics_D3D11_Image_DrawStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                       GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans,
                                       int integerFlag);
// Corners top-left, top-right, bottom-left, bottom-right. With a blend graph the corners are truncated and the
// affine member draws.
int Graphics_D3D11_Image_DrawDeformed(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                      GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans, int ignored);
int Graphics_D3D11_Image_DrawDeformedAffine(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                            GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans,
                                            int ignored);
// One tile onto four corners (x, y pairs): a parallelogram (or simple) as one quad, else an 8 x 8 grid.
void Graphics_D3D11_Image_DrawTileDeformed(const float corners[4][2], const GRAPH_TILE_DRAW_INFO* tile, int simple);
// The grid of columns x rows vertices as indexed triangle strips through the common buffers: 0, -1 for fewer
// than 2 columns or rows or a grid whose strips or indices cannot be held (500 columns or more, more than 65536
// vertices); 0 without a device.
int Graphics_D3D11_Image_DrawGridStrips(const VERTEX2D* grid, int columns, int rows);
// Also -1 for a scale of 0.
int Graphics_D3D11_Image_DrawRotated(int x, int y, float xf, float yf, double scale, double angle,
                                     GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans, int reverseX,
                                     int reverseY, int integerFlag);
int Graphics_D3D11_Image_DrawRotatedFast(int x, int y, float xf, float yf, float scale, float angle,
                                         GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph, int trans,
                                         int reverseX, int reverseY, int integerFlag);
// Also -1 when the graph has more than one texture tile.
int Graphics_D3D11_Image_DrawQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE_DATA* graph,
                                      GRAPH_HANDLE_DATA* blendGraph);
