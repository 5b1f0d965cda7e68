#include "library/model/model_draw_state.h"

#include "library/graphics/camera.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/model/model_system.h"

namespace {

// The pixel register shared by the premultiplied-output switch (x) and the additive draw colour (y, z, w).
constexpr int kD3D9MulAlphaRegister = 22;
// Fill modes of both state caches.
constexpr int kFillWireframe = 2;
constexpr int kFillSolid = 3;

// The meshes put their own world matrices on the device: the next 3-D draw of the front end sends its own again.
void TakeOverTransforms() {
  if (!Camera.all3DInstalled && GraphicsModule.hardwareRenderingActive) Graphics_Setup3DTransform(0);
  Camera.worldInstalled = 0;
  Camera.all3DInstalled = 0;
}

void BeginD3D11(const MDL_MODEL& m) {
  Graphics_FlushPendingVertices();
  Graphics_ApplyLightsToDevice();
  ModelSystem.identityWorld = 0;
  Graphics_D3D11_StateCache_SetDepthEnable(m.depthTest);
  Graphics_D3D11_StateCache_SetDepthWrite(m.depthWrite);
  Graphics_D3D11_StateCache_SetDepthFunc(static_cast<D3D11_COMPARISON_FUNC>(m.depthFunc));
  Graphics_D3D11_StateCache_SetDepthBias(m.depthBias);
  Graphics_ApplyFogEnable();
  for (int slot = 0; slot < 3; ++slot) Graphics_D3D11_StateCache_SetMaxAnisotropy(m.maxAnisotropy, slot);
  Graphics_D3D11_StateCache_SetFillMode(static_cast<D3D11_FILL_MODE>(m.wireframe ? kFillWireframe : kFillSolid));
  TakeOverTransforms();
  // Values no draw setting produces, so that the next ordinary draw sends its own. A 2-D draw without an alpha
  // test asks for mode -1 here too, so the reference (0..255 in every draw) is what tells the cache apart.
  D3D11DeviceState.DrawMode = -1;
  D3D11DrawState.AlphaTestMode = -1;
  D3D11DrawState.AlphaTestRef = -1;
  D3D11DrawState.SettingsChanged = 1;
  D3D11DrawState.ShaderChanged = 1;
  Graphics_D3D11_StateCache_SetMulAlphaColour(m.multiplyColorByAlpha ? 1 : 0);
}

void BeginD3D9(const MDL_MODEL& m) {
  Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants,
                                      1 << D3D9_CONSTANT_SET_LIBRARY | 1 << D3D9_CONSTANT_SET_MODEL);
  if (MaskScreen.active && !MaskScreen.pendingEnd) {
    Mask_DrawBegin(&DrawSettings.drawArea);
    MaskScreen.pendingEnd = 1;
  }
  Graphics_FlushPendingVertices();
  Graphics_ApplyLightsToDevice();
  ModelSystem.identityWorld = 0;
  Graphics_D3D9_Device_BeginSceneOnce();
  Graphics_D3D9_StateCache_SetZEnable(m.depthTest);
  Graphics_D3D9_StateCache_SetZWriteEnable(m.depthWrite);
  Graphics_D3D9_StateCache_SetZFunc(m.depthFunc);
  Graphics_D3D9_StateCache_SetDepthBias(m.depthBias);
  Graphics_D3D9_StateCache_SetShadeMode(D3DSHADE_GOURAUD);
  Graphics_ApplyFogEnable();
  for (int slot = 0; slot < 3; ++slot) Graphics_D3D9_StateCache_SetMaxAnisotropy(m.maxAnisotropy, slot);
  Graphics_D3D9_StateCache_SetFillMode(m.wireframe ? kFillWireframe : kFillSolid);
  TakeOverTransforms();
  D3D9DeviceState.drawMode = D3D9_DRAW_MODE_MIXED;
  D3D9DrawSettings.alphaTestFunc = -1;
  D3D9DrawSettings.alphaTestRef = 0;
  D3D9DrawSettings.stateChanged = 1;
  const float value[4] = {m.multiplyColorByAlpha ? 1.0f : 0.0f, DrawSettings.additiveColorF[0],
                          DrawSettings.additiveColorF[1], DrawSettings.additiveColorF[2]};
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT, D3D9_CONSTANT_SET_LIBRARY,
                                  kD3D9MulAlphaRegister, value, 1, 1);
}

}  // namespace

int MDL_BeginModelDraw(const MDL_MODEL* model) {
  if (!model) return 0;
  if (GraphicsApiKind == GRAPHICS_API_D3D11) BeginD3D11(*model);
  else if (GraphicsApiKind == GRAPHICS_API_D3D9) BeginD3D9(*model);
  return 0;
}

int MDL_EndModelDraw() {
  // Ordinary 3-D drawing goes on with the front end's world matrix; Direct3D 9 leaves it to the transform flags.
  if (GraphicsApiKind == GRAPHICS_API_D3D11) Graphics_D3D11_StateCache_SetWorldMatrix(&Camera.worldF);
  return 0;
}
