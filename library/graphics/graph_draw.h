// Drawing graphs onto the current draw target: at a position, stretched, reversed, rotated about the centre or
// about a point, onto four corners, a rectangle of a graph, through a blend graph, a base image through a
// temporary graph, vertex and quad lists, and a rotated tile pattern. Each draw checks the state, waits for the
// window, opens a masked draw when masks are on and hands the draw to the device dispatcher or to the software
// renderer front. Results: the draw's result (0), 0 while drawing is suppressed, -1 on failure. Angles are
// radians, clockwise on the screen; scales are factors.
#pragma once

#include "platform/include/windows_types.h"

#include <cstddef>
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
static_assert(sizeof(VERTEX2D) == 28 && offsetof(VERTEX2D, b) == 16 && offsetof(VERTEX2D, u) == 20);

// The other vertex formats the back ends batch: colours are 0xAARRGGBB words; the blend format's first
// coordinate pair is the blend texture's, the second the drawn texture's.
struct VERTEX_NOTEX_2D {
  float x, y, z, rhw;
  uint32_t colour;
};
struct VERTEX_BLENDTEX_2D {
  float x, y, z, rhw;
  uint32_t colour, specular;
  float blendU, blendV;
  float u, v;
};
struct VERTEX_NOTEX_3D {
  float x, y, z;
  uint32_t colour;
};
struct VERTEX_3D {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct VERTEX3D {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour, specular;
  float u, v, su, sv;
};
struct VERTEX3DSHADER {
  float x, y, z;
  float x2, y2, z2, w2;
  float nx, ny, nz;
  float tx, ty, tz;
  float bx, by, bz;
  uint32_t colour, specular;
  float u, v, su, sv;
};
static_assert(sizeof(VERTEX_NOTEX_2D) == 20 && offsetof(VERTEX_NOTEX_2D, colour) == 16);
static_assert(sizeof(VERTEX_BLENDTEX_2D) == 40 && offsetof(VERTEX_BLENDTEX_2D, specular) == 20 &&
              offsetof(VERTEX_BLENDTEX_2D, blendU) == 24 && offsetof(VERTEX_BLENDTEX_2D, u) == 32);
static_assert(sizeof(VERTEX_NOTEX_3D) == 16 && offsetof(VERTEX_NOTEX_3D, colour) == 12);
static_assert(sizeof(VERTEX_3D) == 24 && offsetof(VERTEX_3D, colour) == 12 && offsetof(VERTEX_3D, u) == 16);
static_assert(sizeof(VERTEX3D) == 48 && offsetof(VERTEX3D, nx) == 12 && offsetof(VERTEX3D, colour) == 24 &&
              offsetof(VERTEX3D, specular) == 28 && offsetof(VERTEX3D, u) == 32 && offsetof(VERTEX3D, su) == 40);
static_assert(sizeof(VERTEX3DSHADER) == 88 && offsetof(VERTEX3DSHADER, x2) == 12 &&
              offsetof(VERTEX3DSHADER, nx) == 28 && offsetof(VERTEX3DSHADER, tx) == 40 &&
              offsetof(VERTEX3DSHADER, bx) == 52 && offsetof(VERTEX3DSHADER, colour) == 64 &&
              offsetof(VERTEX3DSHADER, specular) == 68 && offsetof(VERTEX3DSHADER, u) == 72 &&
              offsetof(VERTEX3DSHADER, su) == 80);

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
