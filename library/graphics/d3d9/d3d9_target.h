// The draw target on Direct3D 9 seen from outside the draw calls: clearing it, reading it back (a pixel or a locked
// rectangle), binding its depth buffer, copying its rectangles into graphs and a movie's frame into a graph.
#pragma once

#include "platform/include/win_d3d9.h"

struct BASEIMAGE;
struct GRAPH_HANDLE_DATA;
struct MOVIE_HANDLE_DATA;

// What a read-back lock holds until the unlock: the directly locked back buffer, or a system-memory copy of the
// rectangle with its cache entry.
struct D3D9_TARGET_LOCK {
  IDirect3DSurface9* lockedSurface;
  IDirect3DSurface9* memorySurface;
  int cacheIndex;  // -1 without a copy
};
extern D3D9_TARGET_LOCK D3D9TargetLock;

// The rectangle (null: all) of the draw target cleared to the background colour, and the Z buffer to 1.0. 0.
int Graphics_D3D9_Target_Clear(const RECT* rect);
// 0xFFRRGGBB of the draw target's pixel, or -1.
int Graphics_D3D9_Target_ReadPixel(int x, int y);
// A readable view of a rectangle of the graph's texture tile (at the cube face and mip level) or of the screen
// (graph null). The back buffer is locked directly when the device's lock test chose that; else the rectangle is
// copied through a render target into a system-memory surface. 0, or -1.
int Graphics_D3D9_Target_Lock(const RECT* rect, BASEIMAGE* image, GRAPH_HANDLE_DATA* graph, int face, int mip,
                              int readOnly, int tile);
int Graphics_D3D9_Target_Unlock();
// SetDepthStencilSurface for the current draw target. 0.
int Graphics_D3D9_Target_ApplyDepthBuffer();
// The source rectangle of a graph (its cube face) or of the screen (sourceGraph null) to (destX, destY) of the
// destination graph. 0, or -1.
int Graphics_D3D9_Texture_CopyRect(GRAPH_HANDLE_DATA* destination, GRAPH_HANDLE_DATA* sourceGraph, int readOnly,
                                   int face, const RECT* sourceRect, int destX, int destY);
// The movie decoder's current frame surface stretched onto the graph's texture. 0, or -1.
int Graphics_D3D9_Texture_CopyMovieFrame(MOVIE_HANDLE_DATA* movie, GRAPH_HANDLE_DATA* graph);
// The movie's frame surface, as the movie area answers it (installed at start-up; null: no surface).
extern IDirect3DSurface9* (*D3D9MovieFrameSurface)(MOVIE_HANDLE_DATA* movie);
