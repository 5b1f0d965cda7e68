// Plain shapes in one colour on the current draw target: clearing it, boxes, lines, circles, ovals, triangles,
// and a colour fill of a graph's rectangle. Colours are colour codes of the screen format (GetColorCode);
// rectangles are right and bottom exclusive. Each returns 0, or -1 where said. Main thread only.
#pragma once

#include "platform/include/windows_types.h"

struct GRAPH_HANDLE_DATA;

// Clears the draw target, or the rectangle of it (clipped to the target), to the background colour; a rectangle
// whose left or top is negative counts as the whole target.
int EraseDrawTargetRect(const RECT* rect);
int EraseDrawTarget();

int PaintBox(int x1, int y1, int x2, int y2, unsigned color, int fill);
int PaintBoxFilled(int x1, int y1, int x2, int y2, unsigned color);
int PaintBoxOutline(int x1, int y1, int x2, int y2, unsigned color);
// A thickness above 1 is PaintThickLine.
int PaintLine(int x1, int y1, int x2, int y2, unsigned color, int thickness);
int PaintThickLine(int x1, int y1, int x2, int y2, unsigned color, int thickness);
// Thickness 1: outlined or filled; any other thickness: an outline of that thickness (fill not used). A negative
// radius draws nothing.
int PaintCircle(int cx, int cy, int radius, unsigned color, int fill, int thickness);
// As the circle; a radius of 0 or less draws nothing.
int PaintOval(int cx, int cy, int radiusX, int radiusY, unsigned color, int fill, int thickness);
int PaintTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned color, int fill);
// Fills a rectangle of a software graph with an opaque colour (components clamped to 0..255; alpha is not
// written). -1 for an invalid graph, a rectangle that leaves the graph, or a graph with no software image.
// Fills a rectangle of a software graph's image, clipped to that image instead of the draw target's area. -1
// without a software image.
int Graphics_FillSoftGraphBox(GRAPH_HANDLE_DATA* graph, const RECT* rect, unsigned color);
int FillGraphRectWithColor(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha);
