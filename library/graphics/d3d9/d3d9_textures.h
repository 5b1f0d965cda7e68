// The device objects behind graphs and the other handle kinds, and the moves of pixels between memory and them:
// creation and release of a graph's textures (plain, cube, render target with its multisample and depth
// surfaces), uploads through the system-memory caches, fills, copies, read-backs and the pixel read.
#pragma once

#include "platform/include/win_d3d9.h"

#include <cstdint>

struct BASEIMAGE;
struct GRAPH_ORIG_DATA;
struct GRAPH_TEXTURE_TILE;
struct PIXELFORMAT;

// What the back end keeps for each texture (tile) of a graph, in the tile's device area.
struct D3D9_TEXTURE_RECORD {
  IDirect3DBaseTexture9* texture;        // IDirect3DTexture9, or IDirect3DCubeTexture9 for a cube map
  IDirect3DSurface9* surfaces[6];        // level 0; one per cube face, else only the first
  IDirect3DSurface9* multisampleSurface; // the render surface of a multisampled render target
  IDirect3DSurface9* depthSurface;       // a render target's own depth
  int managed;                           // in the managed pool
  int multiSampleCount, multiSampleQuality;
};

D3D9_TEXTURE_RECORD* Graphics_D3D9_TextureRecord(const GRAPH_TEXTURE_TILE* tile);
struct GRAPH_HANDLE_DATA;
// The texture a graph draws with: its first texture, or null (no device texture, or a cube map).
IDirect3DTexture9* Graphics_D3D9_GraphTexture(GRAPH_HANDLE_DATA* graph);
// The graph's texture format as a Direct3D format; D3DFMT_UNKNOWN when there is none.
D3DFORMAT Graphics_D3D9_TextureFormat(const GRAPH_ORIG_DATA* image);

// 0, or -1 (objects made so far stay in the records for Graphics_D3D9_Texture_Release).
int Graphics_D3D9_Texture_Create(GRAPH_ORIG_DATA* image, void* asyncFlag);
int Graphics_D3D9_Texture_Release(GRAPH_ORIG_DATA* image);

// The spare column and row of a texture larger than the image: after the rows of a rectangle of width x height
// pixels of pixelBytes each were written, column width - 1 is repeated into column width when extraColumn, row
// height - 1 into row height when extraRow, and the corner takes the pixel diagonally inside. rows points at
// the rectangle's first pixel; the extra column and row lie inside the locked memory.
void Graphics_D3D9_RepeatEdges(uint8_t* rows, int pitch, int width, int height, int pixelBytes, int extraColumn,
                               int extraRow);
// A float channel read as a byte: 0 up to 0, 255 from 1 up, else value x 255 truncated.
int Graphics_D3D9_FloatChannelToByte(float value);

// The system-memory texture of the cache that matches a texture record of the graph (cube flag, size, mip levels,
// format): an entry index, or -1.
int Graphics_D3D9_SysMemTexture_GetForOrig(GRAPH_ORIG_DATA* image, const GRAPH_TEXTURE_TILE* tile, void* asyncFlag);

// The device resources of every valid cache entry, graph, shadow map, vertex and index buffer and user shader,
// after a re-creation. 0.
int Graphics_D3D9_Device_RecreateResources();
