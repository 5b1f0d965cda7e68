// Derived graphs: a new graph that shows a rectangle of another graph's image without copying it.
#pragma once

// A new handle, or -1 (also for a width or height below 1).
int DeriveGraphFromRect(int x, int y, int width, int height, int source);
int DeriveGraphFromRectF(int useFloat, int x, float xF, int y, float yF, int width, float widthF, int height,
                         float heightF, int source, void* asyncContext);
// Sets up newGraph; 0 or -1.
int Graphics_DeriveGraphFromRect(int newGraph, int useFloat, int x, float xF, int y, float yF, int width,
                                 float widthF, int height, float heightF, int source, void* asyncContext);
// The same on an already clipped rectangle. 0.
int Graphics_SetupDerivedGraph(int newGraph, int useFloat, int x, float xF, int y, float yF, int width,
                               float widthF, int height, float heightF, int source, void* asyncContext);
