// Drawing graphs onto the current draw target: at a position, stretched, reversed, rotated about the centre or
// about a point, onto four corners, a rectangle of a graph, through a blend graph, a base image through a
// temporary graph, vertex and quad lists, and a rotated tile pattern. Each draw checks the state, waits for the
// window, opens a masked draw when masks are on and hands the draw to the device dispatcher or to the software
// renderer front. Results: the draw's result (0), 0 while drawing is suppressed, -1 on failure. Angles are
// radians, clockwise on the screen; scales are factors.
#pragma once

#include "platform/include/windows_types.h"

#include <cstdint>

struct BASEIMAGE;
struct GRAPH_HANDLE_DATA;

// 28 bytes, as the back ends take it: screen position, reciprocal w, colour bytes blue, green, red, alpha, and
// normalised texture coordinates.
struct VERTEX2D {
  float x, y, z, rhw;
  uint8_t b, g, r, a;
  float u, v;
};
static_assert(sizeof(VERTEX2D) == 28);

struct GRAPH_QUAD_VERTEX {
  float x, y, u, v;
};

// Four vertices per quad: top-left, top-right, bottom-left, bottom-right of the texture.
struct GRAPH_QUAD_LIST {
  int quadCount;
  const GRAPH_QUAD_VERTEX* vertices;
  int graph;
  int transFlag;
};

int DrawGraphAt(int x, int y, int graph, int transFlag);
int DrawGraphAtF(float x, float y, int graph, int transFlag);
int DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int transFlag);
int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int transFlag);
int DrawGraphReversible(int x, int y, int graph, int transFlag, int reverseX, int reverseY);
int DrawGraphReversibleF(float x, float y, int graph, int transFlag, int reverseX, int reverseY);
int DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int transFlag, int reverseX,
                      int reverseY);
int DrawGraphRotatedFastF(float x, float y, float scale, float angle, int graph, int transFlag, int reverseX,
                          int reverseY);
// (cx, cy) of the graph lands on (x, y).
int DrawGraphRotatedAboutPoint(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle, int graph,
                               int transFlag, int reverseX, int reverseY);
int DrawGraphRotatedAboutPointFast(int x, int y, int cx, int cy, float scaleX, float scaleY, float angle, int graph,
                                   int transFlag, int reverseX, int reverseY);
int Graphics_DrawGraphRotatedAboutPointF(float x, float y, float cx, float cy, float scaleX, float scaleY,
                                         float angle, int graph, int transFlag, int reverseX, int reverseY,
                                         int halfPixel);
int Graphics_DrawGraphRotatedAboutPointFastF(float x, float y, float cx, float cy, float scaleX, float scaleY,
                                             float angle, int graph, int transFlag, int reverseX, int reverseY,
                                             int halfPixel);
// Corners top-left, top-right, bottom-right, bottom-left of the graph.
int DrawGraphDeformedF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                       int transFlag);
// The same with the corners in the order top-left, top-right, bottom-left, bottom-right.
int Graphics_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            int graph, int transFlag, int integerPosition);
int DrawGraphRect(int x, int y, int sourceX, int sourceY, int width, int height, int graph, int transFlag,
                  int reverseX, int reverseY);
int DrawGraphRectF(float x, float y, int sourceX, int sourceY, int width, int height, int graph, int transFlag,
                   int reverseX, int reverseY);
int DrawGraphRectStretchedF(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width, int height,
                            int graph, int transFlag);
int DrawGraphThroughBlendGraph(int x, int y, int graph, int transFlag, int blendGraph, int border, int range);
int DrawBaseImageViaTempGraph(int x, int y, const BASEIMAGE* image);
// graph -5: no texture. Software graphs draw nothing.
int DrawScreenVertexList(const VERTEX2D* vertices, int count, int primitiveType, int graph, int transFlag);
int DrawGraphQuadList(const GRAPH_QUAD_LIST* list);
// A scale of 0 or less draws nothing.
int DrawGraphTiledInRect(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                         int graph, int transFlag);
int Graphics_DrawGraphTiledDevice(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale,
                                  double angle, GRAPH_HANDLE_DATA* graph,
                                  GRAPH_HANDLE_DATA* blendGraph, int transFlag);
int Graphics_Setup2DTransform();
// Subtraction on a device without the subtract operation: invert the rectangle, draw additively, invert again.
int BlendMode3Emulation_Begin(const RECT* rect);
int BlendMode3Emulation_End(const RECT* rect);
// Frees the tint copies of DrawScreenVertexList (graphics shut-down).
void Graphics_ReleaseVertexWorkBuffer();
