// The untextured shapes and the vertex lists on Direct3D 9. Lines, box outlines, filled boxes and triangles join
// the vertex batch; filled quadrangles, circles and ovals are drawn at once from work buffer 0 in runs of at most
// 2000 vertices (a filled shape as one horizontal span per scanline, each scanline once); screen vertex lists and
// the filter code's vertex lists are drawn at once from the caller's memory.
//
// Every drawer returns 0, or -1 without a device (and in the cases named).
#pragma once

#include <cstdint>

struct GRAPH_HANDLE_DATA;
struct VERTEX2D;

inline constexpr int D3D9_PRIM_GROUP_VERTICES = 2000;

int Graphics_D3D9_Prim_DrawLine(int x1, int y1, int x2, int y2, unsigned colour);
// The ring of pixels x1..x2-1 by y1..y2-1 as four edge rectangles, each pixel once.
int Graphics_D3D9_Prim_DrawBoxOutline(int x1, int y1, int x2, int y2, unsigned colour);
int Graphics_D3D9_Prim_FillBox(int x1, int y1, int x2, int y2, unsigned colour);
int Graphics_D3D9_Prim_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, unsigned colour,
                                    int fill);
int Graphics_D3D9_Prim_FillQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                unsigned colour, int fill);
// Also -1 when a work buffer cannot be had (a filled shape logs it); the oval also for a zero radius. The two
// adjustment flags draw the right (bottom) half one pixel further in; the front end passes 0.
int Graphics_D3D9_Prim_DrawCircle(int x, int y, int r, unsigned colour, int fill, int rightIn, int bottomIn);
int Graphics_D3D9_Prim_DrawOval(int x, int y, int rx, int ry, unsigned colour, int fill, int rightIn, int bottomIn);
// From the front end's span records; also -1 for a thickness of 1 or less and when the spans cannot be made.
int Graphics_D3D9_Prim_DrawCircleThick(int x, int y, int r, unsigned colour, int thickness);
int Graphics_D3D9_Prim_DrawOvalThick(int x, int y, int rx, int ry, unsigned colour, int thickness);
// A list of 28-byte screen vertices of a D3DPRIMITIVETYPE, with a graph's texture (its tile) or untextured.
int Graphics_D3D9_Prim_DrawScreenVertexList(const VERTEX2D* vertices, int count, int primitiveType,
                                            GRAPH_HANDLE_DATA* graph, int transparent, int is3D, int tile);
// The filter code's list: flags are a draw flag word; texture-coordinate mode 1 replaces the coordinates of every
// quad (six vertices TL, TR, BL, BR, BL, TR) with the graph's first tile's, mirrored as asked. With the handle
// flag, graphOrHandle is a ShadowMap handle instead of a graph record.
int Graphics_D3D9_Prim_DrawVertexListImmediate(VERTEX2D* vertices, int count, int primitiveType, void* graphOrHandle,
                                               uint32_t flags, int texCoordMode, int is3D, int mirrorX, int mirrorY,
                                               int tile, int handleFlag);

// The vertex colour of a shape: the colour code's channels scaled by the batch colour word's, its alpha kept.
uint32_t Graphics_D3D9_ShapeColour(unsigned colourCode);

