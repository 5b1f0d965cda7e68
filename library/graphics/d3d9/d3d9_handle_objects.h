// The Direct3D 9 objects of the handle kinds beside graphs: a shadow map's texture, surface and depth surface, and
// the device buffer of a "VertexBuffer" or "IndexBuffer" handle. They live in each record's device area, so that
// the release and re-creation around a lost device find them by walking the handle tables.
#pragma once

#include "platform/include/win_d3d9.h"

struct SHADOWMAP_HANDLE_DATA;
struct BUFFER_HANDLE_DATA;

struct D3D9_SHADOWMAP_AREA {
  IUnknown* objects[3];  // the texture (IDirect3DTexture9), its level-0 surface, the depth surface
  int formatIndex;       // colour slot of the texture
  int depthIndex;        // 0: 16 bits, 1: 24, 2: 32
  IDirect3DTexture9* Texture() const { return static_cast<IDirect3DTexture9*>(objects[0]); }
  IDirect3DSurface9* Surface() const { return static_cast<IDirect3DSurface9*>(objects[1]); }
  IDirect3DSurface9* DepthSurface() const { return static_cast<IDirect3DSurface9*>(objects[2]); }
};

// Vertex buffers: kind 0 holds 3-D vertices (FVF 0x2D2), kind 1 anything (no FVF). Index buffers: kind 0 16-bit,
// kind 1 32-bit indices.
struct D3D9_BUFFER_AREA {
  IUnknown* buffer;  // IDirect3DVertexBuffer9 or IDirect3DIndexBuffer9
  int kind;
};

D3D9_SHADOWMAP_AREA* Graphics_D3D9_ShadowMapArea(SHADOWMAP_HANDLE_DATA* shadowMap);
D3D9_BUFFER_AREA* Graphics_D3D9_BufferArea(BUFFER_HANDLE_DATA* buffer);
// The device objects the loss release walks: the shadow map's three (texture, surface, depth) and the buffer.
IUnknown** Graphics_D3D9_ShadowMapObjects(SHADOWMAP_HANDLE_DATA* shadowMap);
IUnknown** Graphics_D3D9_BufferDeviceObject(BUFFER_HANDLE_DATA* buffer);
// The texture a shader stage samples for a shadow map, or null.
IDirect3DTexture9* Graphics_D3D9_ShadowMapTexture(SHADOWMAP_HANDLE_DATA* shadowMap);

// The shadow map's depth surface, texture and level-0 surface (those it lacks). 0, or -1.
int Graphics_D3D9_ShadowMap_Create(SHADOWMAP_HANDLE_DATA* shadowMap, void* asyncFlag);
int Graphics_D3D9_ShadowMap_Release(SHADOWMAP_HANDLE_DATA* shadowMap);

// The device buffer of a vertex (vertex 1) or index buffer handle of the kind, filled from the record's copy.
// 0, or -1.
int Graphics_D3D9_Buffer_Create(BUFFER_HANDLE_DATA* buffer, int vertex, int kind, void* asyncFlag);
// count elements from first written into the device buffer; 0 also for a buffer without one. 0, or -1.
int Graphics_D3D9_Buffer_WriteVertexData(BUFFER_HANDLE_DATA* buffer, int first, const void* data, int count);
int Graphics_D3D9_Buffer_WriteIndexData(BUFFER_HANDLE_DATA* buffer, int first, const void* data, int count);
int Graphics_D3D9_Buffer_Release(BUFFER_HANDLE_DATA* buffer);

// After a re-creation: every shadow map's objects and, while the device processes vertices in hardware or has
// vertex shader 2.0, every vertex and index buffer refilled from its kept data.
void Graphics_D3D9_HandleObjects_Recreate();
