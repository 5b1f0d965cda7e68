#include "library/graphics/d3d9/stand_in/d3d9_stand_in.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"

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

int Graphics_D3D9_Batch_SetBlendTexture(IDirect3DTexture9* texture, int width, int height) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  D3D9_DRAW_SETTINGS& d = D3D9DrawSettings;
  if (!d.force) {
    if (d.blendTexture == texture) return 0;
    Graphics_FlushPendingVertices();
  }
  if ((d.blendTexture == nullptr) != (texture == nullptr)) d.blendStateDirty = 1;
  d.blendTexture = texture;
  if (texture != nullptr) {
    d.blendTextureWidth = static_cast<float>(width);
    d.blendTextureHeight = static_cast<float>(height);
    d.blendTextureInvWidth = width != 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    d.blendTextureInvHeight = height != 0 ? 1.0f / static_cast<float>(height) : 0.0f;
  }
  d.texturesDirty = 1;
  d.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_Batch_SetBlendTextureParam(int type, const int* params) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  D3D9_DRAW_SETTINGS& d = D3D9DrawSettings;
  const int first = params != nullptr && type <= 1 ? params[0] : 0;
  const int second = params != nullptr && type == 1 ? params[1] : 0;
  const bool known = type >= 0 && type <= 2;
  if (!d.force && known) {
    const bool same = d.blendTextureType == type && (type == 2 || (type == 0 && d.crossFadeAlpha == first) ||
                                                     (type == 1 && d.ruleBorder == first && d.ruleRange == second));
    if (same) return 0;
    Graphics_FlushPendingVertices();
  }
  d.blendTextureType = type;
  if (type == 0) d.crossFadeAlpha = first;
  if (type == 1) {
    d.ruleBorder = first;
    d.ruleRange = second;
  }
  d.blendStateDirty = 1;
  d.stateChanged = 1;
  return 0;
}

IDirect3DSurface9* Graphics_D3D9_MaskScreenSurface() { return nullptr; }
