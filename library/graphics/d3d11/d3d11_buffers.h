// The Direct3D 11 back end's device buffers that are not the vertex batch: shader constant buffers with their
// system copies (the library's seven and those of user shaders), the two grow-only "common" buffers through
// which a caller's whole vertex and index array is drawn at once, and the screen's depth buffer.
#pragma once

#include "platform/include/win_d3d11.h"

#include <cstdint>

// One constant buffer; its system copy follows the record in the same block.
struct D3D11_CONSTANT_BUFFER {
  uint32_t Size;  // a multiple of 16
  ID3D11Buffer* Buffer;
  uint8_t* SystemCopy;
  int Dirty;
  D3D11_CONSTANT_BUFFER* Next;
  D3D11_CONSTANT_BUFFER* Prev;
};

// The library's buffers, in the order they are made and uploaded.
enum D3D11_LIBRARY_CONSTANTS : int {
  D3D11_CONSTANTS_COMMON,            // CommonConstants, vertex and pixel slot 0: lights, material, fog
  D3D11_CONSTANTS_VERTEX_BASE,       // VertexBaseConstants, vertex slot 1: matrices, switches, model value
  D3D11_CONSTANTS_TEXTURE_TRANSFORM, // TextureTransformConstants, vertex slot 2
  D3D11_CONSTANTS_MODEL,             // ModelConstants, vertex slot 3
  D3D11_CONSTANTS_PIXEL_BASE,        // PixelBaseConstants, pixel slot 1: factor colour, alpha test, options
  D3D11_CONSTANTS_SHADOW_MAP,        // ShadowMapConstants, pixel slot 2
  D3D11_CONSTANTS_FILTER,            // FilterConstants, pixel slot 3
  D3D11_CONSTANTS_COUNT
};
inline constexpr uint32_t D3D11_LIBRARY_CONSTANT_SIZES[D3D11_CONSTANTS_COUNT] = {768, 256, 288, 2592, 80, 96, 1280};

struct D3D11_BUFFER_STATE {
  D3D11_CONSTANT_BUFFER* library[D3D11_CONSTANTS_COUNT];
  D3D11_CONSTANT_BUFFER* listHead;
  int listCount;
  ID3D11Buffer* CommonVertexBuffer;
  uint32_t CommonVertexBufferSize;
  ID3D11Buffer* CommonIndexBuffer;
  uint32_t CommonIndexBufferSize;
  ID3D11Texture2D* DepthBufferTexture;
  ID3D11DepthStencilView* DepthBufferView;
  int DepthBufferWidth, DepthBufferHeight;
  int DepthBufferBits;  // 16, 24 or 32
  int depthBitsChosen;  // the program chose a depth (no setter in this system: stays 0)
};
extern D3D11_BUFFER_STATE D3D11Buffers;

// The float (or integer word) n of a library buffer's system copy, which becomes dirty; null when the buffer
// does not exist.
float* D3D11_LibraryConstants(int which);
// The byte size of a common buffer that holds need bytes: need + 16 KB, rounded up to a multiple of 16.
uint32_t D3D11_CommonBufferSize(uint32_t need);
// Bytes per index of a DXGI index format: 4 for R32_UINT, 2 for R16_UINT, else 0.
int D3D11_IndexSize(DXGI_FORMAT format);

D3D11_CONSTANT_BUFFER* Graphics_D3D11_ConstantBuffer_Create(uint32_t size, int asyncFlag);
int Graphics_D3D11_ConstantBuffer_Delete(D3D11_CONSTANT_BUFFER* buffer);
int Graphics_D3D11_ConstantBuffer_Upload(D3D11_CONSTANT_BUFFER* buffer);
int Graphics_D3D11_ConstantBuffer_CreateLibrarySet();
int Graphics_D3D11_ConstantBuffer_DeleteLibrarySet();

int Graphics_D3D11_CommonVB_Reserve(uint32_t bytes);
int Graphics_D3D11_CommonIB_Reserve(uint32_t bytes);
int Graphics_D3D11_CommonVB_Release();
int Graphics_D3D11_CommonIB_Release();
// Draws the vertices (and indices) through the common buffers; -1 when a buffer cannot hold them, or the
// 3-D set-up fails.
int Graphics_D3D11_CommonVB_Draw(int vertexFormat, int topology, const void* vertices, int vertexCount,
                                 int baseShader);
int Graphics_D3D11_CommonVB_DrawIndexed(int vertexFormat, int topology, const void* vertices, int vertexCount,
                                        const void* indices, int indexCount, DXGI_FORMAT indexFormat,
                                        int baseShader);

int Graphics_D3D11_DepthBuffer_Create();
int Graphics_D3D11_DepthBuffer_Release();

// After the device was made anew: the textures of graphs with images, the shadow maps' depth textures, the
// device buffers of VertexBuffer and IndexBuffer handles (filled again from their system copies) and the
// shaders of Shader handles, walking each kind from its lowest used slot to its highest. 0.
int Graphics_D3D11_RecreateHandleObjects();
