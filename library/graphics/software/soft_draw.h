// The software renderer front: thin draws that turn the front end's arguments into the kernels' form, always
// into the software draw target and, for image draws, through the software blend image. The kernels apply the
// draw area, blend mode, parameter and draw-bright colour themselves. Colours are pixel values of the draw
// target's format (colour codes). Every draw gives 0 unless said; main thread only.
#pragma once

#include <cstdint>

struct GRAPH_HANDLE_DATA;

int SoftDraw_Circle(int x, int y, int radius, uint32_t color, int fillFlag, int halfX, int halfY);
// Outline of the given thickness from the span records; -1 when work buffer 1 cannot grow (nothing drawn).
int SoftDraw_CircleThick(int x, int y, int radius, uint32_t color, int thickness);
int SoftDraw_Oval(int x, int y, int radiusX, int radiusY, uint32_t color, int fillFlag, int halfX, int halfY);
// As the thick circle; also -1 when the span computation refuses the radii.
int SoftDraw_OvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
int SoftDraw_Line(int x1, int y1, int x2, int y2, uint32_t color);
int SoftDraw_FillBox(int x1, int y1, int x2, int y2, uint32_t color);
// Every pixel of the outline of x1..x2-1, y1..y2-1 exactly once.
int SoftDraw_BoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
int SoftDraw_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fillFlag);
// A quadrangle whose corners run around it in the order 1, 2, 3, 4.
int SoftDraw_ThickLine(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, uint32_t color, int fillFlag);

int SoftDraw_Graph(int x, int y, GRAPH_HANDLE_DATA* graph, int transFlag);
int SoftDraw_GraphStretched(int x1, int y1, int x2, int y2, GRAPH_HANDLE_DATA* graph, int transFlag);
// Corners: 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right of the source; graph null fills with nothing
// but the kernels' flat colour 0.
int SoftDraw_GraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_HANDLE_DATA* graph,
                       int transFlag);
// Each coordinate truncated toward zero.
int SoftDraw_GraphDeformed(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                           GRAPH_HANDLE_DATA* graph, int transFlag);
// angle in radians; the centre truncated toward zero.
int SoftDraw_GraphRotated(float x, float y, double scale, double angle, GRAPH_HANDLE_DATA* graph, int transFlag,
                          int reverseX, int reverseY);
int SoftDraw_GraphRotatedFast(float x, float y, float scale, float angle, GRAPH_HANDLE_DATA* graph, int transFlag,
                              int reverseX, int reverseY);
// A rotated, scaled grid of copies centred on the rectangle and shifted by the scroll (pixels); the draw area
// is the rectangle meanwhile and is restored. A scale of 0 or less draws nothing.
int SoftDraw_GraphTiledInRect(int x1, int y1, int x2, int y2, int scrollX, int scrollY, double scale, double angle,
                              GRAPH_HANDLE_DATA* graph, int transFlag);
