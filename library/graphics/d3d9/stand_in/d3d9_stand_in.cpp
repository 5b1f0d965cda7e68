/*
 * The vertex batch's record and system-memory vertex arrays, with the setters the state cache
 * calls. The texture setter stores into the shared draw settings only when a device exists, and
 * the draw preparation does nothing. The three blend setters copy their arguments into
 * D3D9DrawSettings and set blendStateDirty so that the blend state is rebuilt from those fields.
 */
#include "library/graphics/d3d9/stand_in/d3d9_stand_in.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"

D3D9_BATCH D3D9Batch{};
uint8_t D3D9BatchVertices2D[3][65536];
uint8_t D3D9BatchVertices3D[65536];

int Graphics_D3D9_Batch_SetTexture(IDirect3DTexture9* texture) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  D3D9DrawSettings.texture = texture;
  return 0;
}

int Graphics_D3D9_Batch_ApplyDrawSettings(unsigned) { return 0; }

int Graphics_D3D9_Batch_SetBlendMode(int mode, int customEnable, const int custom[6], int textureAlphaTest,
                                     int textureAlphaBlend) {
  D3D9_DRAW_SETTINGS& d = D3D9DrawSettings;
  d.blendMode = mode;
  d.customBlendEnable = customEnable;
  // custom must point at six ints; each of the six is copied.
  for (int i = 0; i < 6; ++i) d.customBlend[i] = custom[i];
  d.textureAlphaTest = textureAlphaTest;
  d.textureAlphaBlend = textureAlphaBlend;
  d.blendStateDirty = 1;
  return 0;
}

int Graphics_D3D9_Batch_SetIgnoreTextureColor(int on) {
  D3D9DrawSettings.ignoreTextureColour = on;
  D3D9DrawSettings.blendStateDirty = 1;
  return 0;
}

int Graphics_D3D9_Batch_SetKeepDestAlpha(int on) {
  D3D9DrawSettings.keepDestAlpha = on;
  D3D9DrawSettings.blendStateDirty = 1;
  return 0;
}
