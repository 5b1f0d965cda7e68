// The Direct3D 11 bodies of the untextured shapes: boxes, outlines, lines and triangles append a few vertices to
// the batch; circles and ovals are rasterised here into one span per row (or single points) and drawn through
// the common vertex buffer, 2000 vertices at a time.
#pragma once

#include <cstdint>

struct GRAPH_HANDLE_DATA;
struct VERTEX2D;

// Each gives 0, or -1 without a device.
int Graphics_D3D11_Prim_FillBox(int x1, int y1, int x2, int y2, unsigned colour);
// The ring of pixels x1..x2-1 by y1..y2-1, each pixel once.
int Graphics_D3D11_Prim_DrawBoxOutline(int x1, int y1, int x2, int y2, unsigned colour);
int Graphics_D3D11_Prim_DrawLine(int x1, int y1, int x2, int y2, unsigned colour);
int Graphics_D3D11_Prim_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, unsigned colour,
                                     int fill);
// Also -1 when a work buffer cannot be had (a filled shape logs it); the oval also for a zero radius and for one
// so long and thin that its walk would take more than 2^26 steps.
int Graphics_D3D11_Prim_DrawCircle(int cx, int cy, int r, unsigned colour, int fill, int rightOffset,
                                   int lowerOffset);
int Graphics_D3D11_Prim_DrawOval(int cx, int cy, int rx, int ry, unsigned colour, int fill, int rightOffset,
                                 int lowerOffset);
// Also -1 for a thickness below 2 and when the spans cannot be made.
int Graphics_D3D11_Prim_DrawCircleThick(int cx, int cy, int r, unsigned colour, int thickness);
int Graphics_D3D11_Prim_DrawOvalThick(int cx, int cy, int rx, int ry, unsigned colour, int thickness);

// The quadrangle of four points in perimeter order, untextured: filled as two triangles, else its four edges as
// lines. 0, or -1 without a device.
int Graphics_D3D11_Prim_FillQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 unsigned colour, int fill);
// The caller's vertices drawn whole with the topology (1 points to 5 triangle strip), textured with the graph's
// tile when a graph is given: the flag word gains the screen-vertex bits (more with the shader flag), the
// transparency flag and the graph's image bits. 0; -1 without a device, for another topology or a tile the graph
// does not have.
int Graphics_D3D11_Prim_DrawScreenVertexList(const VERTEX2D* vertices, int count, int topology,
                                             GRAPH_HANDLE_DATA* graph, uint32_t flagWord, int trans, int shaderFlag,
                                             int tileIndex);

// The vertex colour of a shape: the colour code's channels scaled by the batch colour's, in the device's order,
// with the batch colour's alpha.
uint32_t Graphics_D3D11_ShapeColour(unsigned colourCode);
