// Drawing calls of the graphics front end that the shell needs and the library does not offer yet (graph
// loading for blend draws, graph draws, draw-target copies, blend modes) and the cursor clip of the window
// side. Each does nothing and returns the library's failure value; the areas that build them delete this file.
#pragma once

#include "platform/include/windows_types.h"

int LoadGraphForBlendDraw(const char* path);
int SetDrawBlendMode(int mode, int parameter);
int DrawGraphAt(int x, int y, int graph, int transparent);
int DrawGraphThroughBlendGraph(int x, int y, int graph, int transparent, int blendGraph, int borderParameter,
                               int borderRange);
int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph, int useClientFlag);
int ClipCursorToRect(const RECT* rect);
