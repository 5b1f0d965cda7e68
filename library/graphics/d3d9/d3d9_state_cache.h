// The Direct3D 9 back end's shadow of the device state. Every state change of the back end goes through these
// setters: a value equal to the shadow costs one comparison and no device call; a real change first draws the
// pending vertex batch (and a pending model draw), so that recorded vertices are drawn with the state they were
// recorded under, then goes to the device and into the shadow. The fixed-function values that the library's own
// shaders need (lights, material, matrices, fog) are mirrored into constant set 0. While the force flag of the
// draw settings is up (everything is being sent again after a device was made), setters send every value and
// never flush.
//
// Setters return 0, or -1 when the device refused the value (the shadow keeps it all the same); without a
// device each returns at once, with 0 or -1 as its comment says, and changes nothing.
#pragma once

#include "library/graphics/graphics_math.h"
#include "platform/include/win_d3d9.h"

#include <cstdint>

inline constexpr int D3D9_TEXTURE_STAGES = 16;
inline constexpr int D3D9_SAMPLERS = 16;
inline constexpr int D3D9_RENDER_TARGETS = 8;
inline constexpr int D3D9_LIGHTS = 256;
// Lights with shader constants: vertex blocks for the first four, pixel blocks for the first six.
inline constexpr int D3D9_VERTEX_LIGHTS = 4;
inline constexpr int D3D9_PIXEL_LIGHTS = 6;

// The draw modes: 3 means the filters were set per sampler (or not sent yet), so that any real mode is sent.
inline constexpr int D3D9_DRAW_MODE_MIXED = 3;

// Set-0 registers (c: float4, b: bool) written by the cache.
inline constexpr int D3D9_VC_BASE = 0;
inline constexpr int D3D9_VC_AMBIENT = 1;
inline constexpr int D3D9_VC_VIEW = 6;
inline constexpr int D3D9_VC_FOG = 10;
inline constexpr int D3D9_VC_MATERIAL = 11;  // diffuse, specular, power and parameter words
inline constexpr int D3D9_VC_LIGHT = 14;     // + 7i
inline constexpr int D3D9_VC_MATERIAL_SOURCE = 43;
inline constexpr int D3D9_VC_WORLD = 94;
inline constexpr int D3D9_VB_FOG = 0;    // linear, exp, exp2, fog on
inline constexpr int D3D9_VB_LIGHT = 4;  // + 3i: enabled, point or spot, spot
inline constexpr int D3D9_PC_BASE = 0;
inline constexpr int D3D9_PC_AMBIENT = 1;
inline constexpr int D3D9_PC_MATERIAL = 2;  // diffuse, specular, power and parameter words
inline constexpr int D3D9_PC_FACTOR = 5;
inline constexpr int D3D9_PC_FOG_COLOUR = 8;
inline constexpr int D3D9_PC_LIGHT_COLOURS = 9;  // + 3i: diffuse, specular, ambient
inline constexpr int D3D9_PC_LIGHT = 32;         // + 7i
inline constexpr int D3D9_LIGHT_BLOCK_REGISTERS = 7;

struct D3D9_TEXTURE_STAGE_STATE {
  IDirect3DBaseTexture9* texture;
  int texCoordIndex;
  int resultToTemp;  // 1: D3DTSS_RESULTARG is D3DTA_TEMP
  uint16_t alphaArg1, alphaArg2, alphaOp, colourArg1, colourArg2, colourOp;
};

// What the device was last given.
struct D3D9_DEVICE_STATE {
  int alphaTestEnable, alphaRef, alphaFunc;
  int alphaBlendEnable, separateAlphaBlendEnable;
  uint32_t textureFactor;
  int srcBlend, destBlend, blendOp;
  int srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  int stagesInUse;
  D3D9_TEXTURE_STAGE_STATE stages[D3D9_TEXTURE_STAGES];
  int cullMode;   // 0 none, 1 counter-clockwise, 2 clockwise
  int depthBias;
  int drawMode;   // 0 nearest, 1 bilinear, 2 anisotropic, 3 mixed
  float factorColour[4];
  int fillMode;
  int fogEnable;
  int fogVertexMode;
  uint32_t fogColour;
  float fogStart, fogEnd, fogDensity;
  float ambient[4];
  int highestLight;
  int lightEnabled[D3D9_LIGHTS];
  D3DLIGHT9 lights[D3D9_LIGHTS];
  int lighting;
  D3DMATERIAL9 material;
  int materialParams[4];
  int useVertexDiffuse, useVertexSpecular;
  int maxAnisotropyAll;  // -1 after a per-sampler set
  int maxAnisotropy[D3D9_SAMPLERS];
  int magFilter[D3D9_SAMPLERS], minFilter[D3D9_SAMPLERS], mipFilter[D3D9_SAMPLERS];
  RECT scissor;
  uint32_t fvf;  // 0 while a declaration is bound
  IDirect3DIndexBuffer9* indexBuffer;
  int vertexShaderByDrawPath, pixelShaderByDrawPath;  // 0: a user shader
  IDirect3DPixelShader9* pixelShader;
  IDirect3DVertexDeclaration9* vertexDeclaration;
  IDirect3DVertexShader9* vertexShader;
  IDirect3DVertexBuffer9* streamBuffer;
  int streamStride;
  int shadeMode;
  IDirect3DSurface9* renderTargets[D3D9_RENDER_TARGETS];
  int addressU[D3D9_SAMPLERS], addressV[D3D9_SAMPLERS], addressW[D3D9_SAMPLERS];
  int textureTransformOn[D3D9_TEXTURE_STAGES];
  FMATRIX4 textureTransform[D3D9_TEXTURE_STAGES];
  int specularEnable;
  D3DVIEWPORT9 viewport;
  int zEnable;  // 1 on
  int zFunc;
  int zWriteEnable;
};

// The back end's copy of the blend-related draw settings.
struct D3D9_DRAW_SETTINGS {
  int stateChanged;  // set by every setter that changes device state
  int textureAlphaBlend, textureAlphaTest;
  int alphaTestFunc, alphaTestRef;  // -1: none
  int blendMode;                    // 0..32
  int customBlendEnable;
  int customBlend[6];
  int blendStateDirty, texturesDirty;
  int keepDestAlpha, ignoreTextureColour;
  int modulateByVertexColour, vertexAlphaUsed;
  int blendTextureType;  // 0 cross-fade, 1 rule, 2 alpha mask
  int crossFadeAlpha;
  int ruleBorder, ruleRange;
  float blendTextureWidth, blendTextureHeight, blendTextureInvWidth, blendTextureInvHeight;
  IDirect3DTexture9* texture;
  IDirect3DTexture9* blendTexture;
  int force;
};

extern D3D9_DEVICE_STATE D3D9DeviceState;
extern D3D9_DRAW_SETTINGS D3D9DrawSettings;

// The seven registers of light i's block, its position and direction already in view space.
void Graphics_D3D9_LightBlock(const D3DLIGHT9& light, const FVECTOR3& viewPosition, const FVECTOR3& viewDirection,
                              float out[D3D9_LIGHT_BLOCK_REGISTERS][4]);

// ---- Whole state ----
// Fills the shadow on a new device and sends all of it (front end's graphics start-up). 0, or -1 without device.
int Graphics_D3D9_StateCache_Reset();
// Sends the whole shadow again under the force flag, the constant registers last. Nothing without a device.
void Graphics_D3D9_StateCache_ReapplyAll();
// Forgets every texture the cache remembers as wanted or bound: they went with the device's objects, and the
// next draw binds its own anew.
void Graphics_D3D9_StateCache_ForgetTextures();
// The fixed stage, sampler and shader state every draw path relies on; -1 without a device.
int Graphics_D3D9_StateCache_SendBaseState();
// Forgets what a new device cannot have bound: render targets, declaration, FVF, index buffer, shaders, stream
// source.
void Graphics_D3D9_StateCache_ForgetBindings();
// Makes the material sources unknown, so that their next setting is always sent.
void Graphics_D3D9_StateCache_ForgetMaterialSources();

// ---- Render states (no device: the value after the name) ----
int Graphics_D3D9_StateCache_SetCullMode(int mode);          // 0
int Graphics_D3D9_StateCache_SetDepthBias(int bias);         // -1
int Graphics_D3D9_StateCache_SetFillMode(int mode);          // -1
int Graphics_D3D9_StateCache_SetShadeMode(int mode);         // 0
int Graphics_D3D9_StateCache_SetSpecularEnable(int on);      // 0
int Graphics_D3D9_StateCache_SetZEnable(int on);             // -1
int Graphics_D3D9_StateCache_SetZFunc(int func);             // -1
int Graphics_D3D9_StateCache_SetZWriteEnable(int on);        // -1
int Graphics_D3D9_StateCache_SetLighting(int on);            // 0; never flushes
int Graphics_D3D9_StateCache_SetUseVertexDiffuse(int on);    // 0
int Graphics_D3D9_StateCache_SetUseVertexSpecular(int on);   // 0
int Graphics_D3D9_StateCache_SetFogEnable(int on);           // 0
int Graphics_D3D9_StateCache_ApplyFogEnable();               // 0; the front end's fog switch when it differs
int Graphics_D3D9_StateCache_SetFogVertexMode(int mode);     // 0
int Graphics_D3D9_StateCache_SetFogColor(uint32_t colour);   // 0
int Graphics_D3D9_StateCache_SetFogDensity(float density);   // 0
int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end);  // 0; always 0
int Graphics_D3D9_StateCache_SetAmbient(uint32_t colour);    // 0; no equality test

// ---- Lights and material (no device: 0) ----
int Graphics_D3D9_StateCache_SetMaterial(const D3DMATERIAL9* material);
int Graphics_D3D9_StateCache_EnableLight(int index, int on);
int Graphics_D3D9_StateCache_SetLight(int index, const D3DLIGHT9* light);
int Graphics_D3D9_StateCache_UpdateLightAmbientConstants();

// ---- Samplers and stages ----
int Graphics_D3D9_StateCache_SetDrawMode(int mode);  // -1 without a device or for a mode other than 0..2
// Filter code 16 MAG, 17 MIN, 18 MIP; sampler above 15: nothing. Always 0.
int Graphics_D3D9_StateCache_SetSamplerFilter(int sampler, int filterCode, int filter);
// One sampler filtered as draw mode `mode` (0..2) filters every sampler; nothing for another mode. 0.
int Graphics_D3D9_StateCache_SetSamplerDrawModeFilter(int sampler, int mode);
// Sampler 0..15, or negative for all. 0 without a device.
int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler);
// Sampler 0..15, or -1 for all; above 15: -1. 0 without a device.
int Graphics_D3D9_StateCache_SetSamplerAddress(int mode, int sampler);
int Graphics_D3D9_StateCache_SetSamplerAddressU(int mode, int sampler);
int Graphics_D3D9_StateCache_SetSamplerAddressV(int mode, int sampler);
int Graphics_D3D9_StateCache_SetSamplerAddressW(int mode, int sampler);
int Graphics_D3D9_StateCache_SetSamplerAddressUVW(int u, int v, int w, int sampler);
// on 1: the matrix transforms the coordinates of the stage (or of stages 0-3 for -1). Always 0.
int Graphics_D3D9_StateCache_SetTexCoordTransform(int on, const FMATRIX4* matrix, int stage);
int Graphics_D3D9_StateCache_ResetTexCoordIndex();

// ---- Targets, viewport, matrices ----
int Graphics_D3D9_StateCache_SetRenderTarget(IDirect3DSurface9* surface, int slot);  // -1 without a device
// -1 without a device; a refused viewport is logged and the write's result returned.
int Graphics_D3D9_StateCache_SetViewport(const D3DVIEWPORT9* viewport);
int Graphics_D3D9_StateCache_SetViewportRect(int x1, int y1, int x2, int y2);
int Graphics_D3D9_StateCache_SetScissorRect(const RECT* rect);  // -1 without a device
int Graphics_D3D9_StateCache_SetViewMatrix(const FMATRIX4* matrix);   // 0 without a device
int Graphics_D3D9_StateCache_SetWorldMatrix(const FMATRIX4* matrix);  // 0 without a device

// ---- Vertex input and shaders (no device: -1) ----
int Graphics_D3D9_StateCache_SetFVF(uint32_t fvf);
int Graphics_D3D9_StateCache_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
// The model declaration a x 27 + b x 9 + c.
// (Graphics_D3D9_StateCache_SetModelVertexDeclaration)
int Graphics_D3D9_StateCache_SelectVertexDeclaration(int a, int b, int c);
int Graphics_D3D9_StateCache_SetVertexShader(IDirect3DVertexShader9* shader, int byDrawPath);
int Graphics_D3D9_StateCache_SetPixelShader(IDirect3DPixelShader9* shader, int byDrawPath);
// A valid "Shader" handle of the kind; else -1 and the binding stays.
int Graphics_D3D9_StateCache_SetVertexShaderHandle(int handle);
int Graphics_D3D9_StateCache_SetPixelShaderHandle(int handle);
// keep 1 leaves a shader of the back end's own draw path bound.
int Graphics_D3D9_StateCache_ResetVertexShader(int keep);
int Graphics_D3D9_StateCache_ResetPixelShader(int keep);
int Graphics_D3D9_StateCache_SetVertexBuffer(IDirect3DVertexBuffer9* buffer, int stride);
int Graphics_D3D9_StateCache_SetIndexBuffer(IDirect3DIndexBuffer9* buffer);
