// Stand-ins for the Direct3D 9 back end's parts that are not built yet: the vertex batch (its record, its
// system-memory arrays, the texture setter and the draw preparation).
// Each does what the state cache needs of it and no more: the batch keeps its arrays and fields so that the
// state reset can prefill and prime them.
// The issue that builds a part deletes its stand-ins here.
#pragma once

#include "platform/include/win_d3d9.h"

#include <cstdint>


// One slot per geometry kind (0 2-D, 1 3-D) x 3 + texture kind (0 none, 1 texture, 2 with blend texture).
struct D3D9_BATCH_SLOT {
  int stride;    // bytes per vertex
  int capacity;  // vertices in the slot's array
};
inline constexpr D3D9_BATCH_SLOT D3D9_BATCH_SLOTS[6] = {{20, 3225}, {28, 2340}, {40, 1638},
                                                        {16, 4096}, {24, 2730}, {0, 0}};

struct D3D9_BATCH {
  int geometryKind;
  int textureKind;
  int primitiveType;
  int vertexCount;
  uint8_t* writePosition;
  uint8_t* slotArrays[6];
  int discard;
  D3DCOLOR vertexColour;
  unsigned preparedFlags;
};
extern D3D9_BATCH D3D9Batch;
// The system-memory arrays behind the slots: one per 2-D slot, one shared by the two 3-D slots.
extern uint8_t D3D9BatchVertices2D[3][65536];
extern uint8_t D3D9BatchVertices3D[65536];

// The drawn texture of the draw settings; stores it. 0, or -1 without a device.
int Graphics_D3D9_Batch_SetTexture(IDirect3DTexture9* texture);
// The draw preparation for a draw flag word: nothing.
int Graphics_D3D9_Batch_ApplyDrawSettings(unsigned flags);


// The batch's blend setters (the vertex batch's issue replaces them): they store the values and mark the blend
// state for rebuilding.
int Graphics_D3D9_Batch_SetBlendMode(int mode, int customEnable, const int custom[6], int textureAlphaTest,
                                     int textureAlphaBlend);
int Graphics_D3D9_Batch_SetIgnoreTextureColor(int on);
int Graphics_D3D9_Batch_SetKeepDestAlpha(int on);
