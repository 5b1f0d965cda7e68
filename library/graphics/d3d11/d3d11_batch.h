// The Direct3D 11 input layouts made for the shared vertex formats (graph_draw.h), and the one 64 KB vertex
// batch that all 2-D drawing appends to: it stays mapped, and is drawn with a single Draw
// when the texture, the topology, the format or any device state changes, or when it is full.
#pragma once

#include "library/graphics/graph_draw.h"
#include "platform/include/win_d3d11.h"

#include <cstddef>
#include <cstdint>

enum D3D11_VERTEX_FORMAT : int {
  D3D11_VERTEX_FORMAT_NOTEX_2D,
  D3D11_VERTEX_FORMAT_2D,
  D3D11_VERTEX_FORMAT_BLENDTEX_2D,
  D3D11_VERTEX_FORMAT_NOTEX_3D,
  D3D11_VERTEX_FORMAT_3D,
  D3D11_VERTEX_FORMAT_3D_LIT,     // VERTEX3D
  D3D11_VERTEX_FORMAT_3D_SHADER,  // VERTEX3DSHADER
  D3D11_VERTEX_FORMAT_COUNT
};
inline constexpr int D3D11_BATCH_BYTES = 65536;
inline constexpr int D3D11_VERTEX_STRIDES[D3D11_VERTEX_FORMAT_COUNT] = {20, 28, 40, 16, 24, 48, 88};
inline constexpr int D3D11_BATCH_CAPACITIES[D3D11_VERTEX_FORMAT_COUNT] = {3276, 2340, 1638, 4096, 2730, 1365, 744};

// One row of the format table: base vertex shader name, stride, elements ended by a null semantic name.
struct D3D11_VERTEX_FORMAT_INFO {
  const char16_t* baseShaderName;
  int stride;
  D3D11_INPUT_ELEMENT_DESC elements[12];
};
// Writable: the input-layout creation rewrites the colour formats for the colour order in use.
extern D3D11_VERTEX_FORMAT_INFO D3D11VertexFormats[D3D11_VERTEX_FORMAT_COUNT];

struct D3D11_VERTEX_BATCH {
  uint8_t* Mapped;
  uint8_t* Cursor;
  ID3D11Buffer* Buffer;
  int Count;
  int Is3D;
  int TextureKind;  // 0 untextured, 1 textured, 2 with blend texture
  int Topology;
  uint32_t Colour;
  int Discard;
};
extern D3D11_VERTEX_BATCH D3D11Batch;

struct D3D11_INPUT_LAYOUTS {
  ID3D11InputLayout* StandardInputLayout[D3D11_VERTEX_FORMAT_COUNT];
  ID3D11InputLayout* TransferInputLayout;
  ID3D11InputLayout* Transfer8InputLayout;
  ID3D11InputLayout* ModelInputLayout[6];  // skinning kind + 3 x bump
};
extern D3D11_INPUT_LAYOUTS D3D11InputLayouts;

// Draws the batch has sent since the screen flip last read the count.
extern int D3D11FrameDrawCalls;

// The batch format of a texture kind (0, 1, 2) in 2-D or 3-D.
int D3D11_BatchFormat(int textureKind, int is3D);
// The most elements a model layout has: the bump group with two bone blocks.
inline constexpr int D3D11_MODEL_LAYOUT_MAX_ELEMENTS = 12;
// The model layout's element list for (bump, skinning kind); the count of elements. The list has no end mark
// (the count goes to the device), so that the largest group fills `out` exactly and writes nothing past it.
int D3D11_ModelLayoutElements(int bump, int kind, D3D11_INPUT_ELEMENT_DESC out[D3D11_MODEL_LAYOUT_MAX_ELEMENTS]);

int Graphics_D3D11_Batch_CreateVertexBuffer();
int Graphics_D3D11_Batch_ReleaseBuffers();
// The initial mapping and fields of the device set-up.
int Graphics_D3D11_Batch_Reset();
int Graphics_D3D11_Batch_Flush(int dimension, int asyncFlag);
// The main thread's side of an asynchronous flush.
int Graphics_D3D11_Batch_FlushRequest(int dimension);
// Room for n vertices of the topology at the cursor: flushes first when the batch is 3-D, of another topology or
// would reach its capacity. The place to write them, or null (-1 for the drawer) when the buffer is not mapped.
uint8_t* Graphics_D3D11_Batch_Reserve(int vertexCount, int topology);
uint32_t Graphics_D3D11_PackDrawColour();

int Graphics_D3D11_InputLayout_Standard_Create();
int Graphics_D3D11_InputLayout_Standard_Release();
int Graphics_D3D11_InputLayout_Model_Create(int bump, int kind);
int Graphics_D3D11_InputLayout_Model_Release();
