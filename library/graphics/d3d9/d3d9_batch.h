// The Direct3D 9 back end's one vertex batch and the draw preparation. Every 2-D drawer reserves room in a
// system-memory array, writes its vertices and leaves them; the batch reaches the device with one
// DrawPrimitiveUP when it has to be emptied (another format or primitive type, no room, any state change, an
// explicit flush). Before writing, a drawer runs the preparation with a flag word saying what it draws, which
// brings the state cache in line with the front end's draw settings. The setters here keep the back end's copy
// of the blend-related settings and, like the state cache's, draw what is pending before they change anything.
#pragma once

#include "library/graphics/graph_draw.h"
#include "platform/include/win_d3d9.h"

#include <cstdint>

// Each slot is geometry kind (0 2-D, 1 3-D) x 3 + texture kind (0 none, 1 texture, 2 texture and blend texture).
struct D3D9_BATCH_SLOT {
  int stride;       // bytes per vertex
  int capacity;     // vertices in the slot's array; a batch holds at most capacity - 1
  int vertexInput;  // index into D3D9_VERTEX_INPUT_FVF; -1 for the slot that does not exist
};
// Slot 0's array is 64 512 bytes, the others' 65 536; slots 3 and 4 share one array and no drawer fills them;
// 3-D geometry is never batched with a blend texture, so slot 5 is empty.
inline constexpr D3D9_BATCH_SLOT D3D9_BATCH_SLOTS[6] = {{20, 3225, 1}, {28, 2340, 2}, {40, 1638, 3},
                                                        {16, 4096, 5}, {24, 2730, 6}, {0, 0, -1}};
static_assert(D3D9_BATCH_SLOTS[0].stride == sizeof(VERTEX_NOTEX_2D) && D3D9_BATCH_SLOTS[1].stride == sizeof(VERTEX2D) &&
              D3D9_BATCH_SLOTS[2].stride == sizeof(VERTEX_BLENDTEX_2D) &&
              D3D9_BATCH_SLOTS[3].stride == sizeof(VERTEX_NOTEX_3D) && D3D9_BATCH_SLOTS[4].stride == sizeof(VERTEX_3D));

// The flexible vertex format of each vertex-input index (screen vertex lists use 0).
inline constexpr uint32_t D3D9_VERTEX_INPUT_FVF[10] = {
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
    D3DFVF_XYZ | D3DFVF_DIFFUSE,
    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX8,
};
static_assert(D3D9_VERTEX_INPUT_FVF[0] == 0x144 && D3D9_VERTEX_INPUT_FVF[1] == 0x44 &&
              D3D9_VERTEX_INPUT_FVF[3] == 0x2C4 && D3D9_VERTEX_INPUT_FVF[5] == 0x42 &&
              D3D9_VERTEX_INPUT_FVF[6] == 0x142 && D3D9_VERTEX_INPUT_FVF[7] == 0x2D2 &&
              D3D9_VERTEX_INPUT_FVF[9] == 0x844);

// The draw flag word a drawer hands to the preparation.
inline constexpr uint32_t D3D9_DRAW_TRANSPARENT = 0x1;
inline constexpr uint32_t D3D9_DRAW_INTEGER_POSITION = 0x2;  // texels may land on pixels one for one
inline constexpr uint32_t D3D9_DRAW_GOURAUD = 0x8;           // clear: flat shading
inline constexpr uint32_t D3D9_DRAW_VERTEX_COLOUR = 0x20;    // modulate even under a white draw bright
inline constexpr uint32_t D3D9_DRAW_VERTEX_ALPHA = 0x40;     // vertex alpha even without a blend mode
inline constexpr uint32_t D3D9_DRAW_FOG = 0x80;              // clear: fog off
inline constexpr uint32_t D3D9_DRAW_KEEP_BLEND = 0x100;      // only the shader/fixed-function choice is redone
inline constexpr uint32_t D3D9_DRAW_LIGHTING = 0x200;
inline constexpr uint32_t D3D9_DRAW_SPECULAR = 0x400;
inline constexpr uint32_t D3D9_DRAW_3D = 0x800;              // the front end's 2-D depth block; fixed stages under specular
inline constexpr uint32_t D3D9_DRAW_ADDRESS_MODES = 0x1000;  // clear: clamp on stages 0-3
inline constexpr uint32_t D3D9_DRAW_KEEP_SHADERS = 0x2000;
inline constexpr uint32_t D3D9_DRAW_CULLING = 0x4000;        // clear: no culling
inline constexpr uint32_t D3D9_DRAW_TEXTURED = 0x8000;
inline constexpr uint32_t D3D9_DRAW_ALPHA_CHANNEL = 0x10000;
inline constexpr uint32_t D3D9_DRAW_ALPHA_TEST = 0x20000;

struct D3D9_BATCH {
  int geometryKind;   // 0 2-D, 1 3-D
  int textureKind;    // settled by the state application
  int primitiveType;  // D3DPRIMITIVETYPE
  int vertexCount;
  uint8_t* writePosition;
  int discard;            // a rule blend at border 255 draws nothing: emptying throws the vertices away
  D3DCOLOR vertexColour;  // draw bright and blend alpha
  unsigned preparedFlags; // 0 after a scene opens, so the first draw of a scene prepares
};
extern D3D9_BATCH D3D9Batch;
// Device draw calls made by the batch and the grid drawer.
extern int D3D9DrawCalls;

// The start of a slot's array (null for slot 5).
uint8_t* Graphics_D3D9_Batch_SlotArray(int slot);
// The slot the batch writes now.
int Graphics_D3D9_Batch_CurrentSlot();
// The state reset's part: z 0 and rhw 1 in every 2-D vertex, the blend format's specular white.
void Graphics_D3D9_Batch_Prefill();
// The state reset's empty batch: colour word white, no discard, texture kind 1, nothing written.
void Graphics_D3D9_Batch_Clear();
// After the reset's preparation: one point at the origin, so the next emptying has a harmless draw.
void Graphics_D3D9_Batch_Prime();

// Primitives drawn from n vertices of a D3DPRIMITIVETYPE; 0 for any other type.
int Graphics_D3D9_Batch_PrimitiveCount(int primitiveType, int vertexCount);
// Room for count vertices of that geometry kind and primitive type: what is pending is drawn first when the
// kind or type differs or the slot would not stay below its capacity. The vertices are counted as written.
// Null for a count the slot can never hold.
uint8_t* Graphics_D3D9_Batch_Reserve(int geometryKind, int primitiveType, int count);
// Draws and empties the batch; with asyncFlag the main thread does it and its result comes back. 0, or -1
// without a device.
int Graphics_D3D9_Batch_Flush(int asyncFlag);
int Graphics_D3D9_Batch_FlushCallback();
int Graphics_D3D9_Batch_SelectVertexInput(int index);
// The vertex colour word from the blend mode, blend parameter and draw bright. Always 0.
int Graphics_D3D9_Batch_UpdateDrawColor();

// Texture-alpha test and blend flags for a draw flag word, blend mode and draw mode.
struct D3D9_TEXTURE_ALPHA_FLAGS {
  int test, blend;
};
D3D9_TEXTURE_ALPHA_FLAGS Graphics_D3D9_TextureAlphaFlags(uint32_t flags, int blendMode, int drawMode);
// Whether a drawer must run the preparation for the flag word: settings changed, or another word than last.
bool Graphics_D3D9_Batch_PreparationDue(uint32_t flags);
void Graphics_D3D9_Batch_ApplyDrawSettings(uint32_t flags);
// The preparation for the user's shaders (filters): the user blend record built from the draw settings, the
// user's texture stages, vertex input and shaders. The pixel shader binding's result.
int Graphics_D3D9_Batch_ApplyDrawSettingsForShader(uint32_t flags, int vertexType, int is2D, int useSet1);

// Setters of the draw settings: 0, or -1 without a device.
int Graphics_D3D9_Batch_SetTexture(IDirect3DTexture9* texture);
int Graphics_D3D9_Batch_SetBlendTexture(IDirect3DTexture9* texture, int width, int height);
// Type 0 cross-fade (params[0] alpha), 1 rule (border, range), 2 alpha mask.
int Graphics_D3D9_Batch_SetBlendTextureParam(int type, const int* params);
int Graphics_D3D9_Batch_SetAlphaTest(int func, int ref);
int Graphics_D3D9_Batch_SetBlendMode(int mode, int customEnable, const int custom[6], int textureAlphaTest,
                                     int textureAlphaBlend);
int Graphics_D3D9_Batch_SetUseVertexColor(int on);
int Graphics_D3D9_Batch_SetUseVertexAlpha(int on);
int Graphics_D3D9_Batch_SetIgnoreTextureColor(int on);
int Graphics_D3D9_Batch_SetKeepDestAlpha(int on);

// The front end's draw-state re-send (Graphics_Api_ReapplyDeviceState, also called ReapplyDrawState), after a
// present and a filter run: every cached state sent again, then the
// stored blend settings and the preparation under the force flag. 0, or -1 without a device.
int Graphics_D3D9_ReapplyDeviceState();
