// The Direct3D 11 bodies of the front end's smaller operations: the device objects of the buffer, shader,
// constant-buffer and shadow-map handles, the shadow-map constants, the state forwards to the state cache, the
// projection and draw area, the additive and batch colours, and three draw-target steps.
#pragma once

#include "library/graphics/graphics_math.h"
#include "platform/include/win_d3d11.h"

struct BUFFER_HANDLE_DATA;
struct CONSTANT_BUFFER_HANDLE_DATA;
struct SHADER_HANDLE_DATA;
struct SHADOWMAP_HANDLE_DATA;
struct LIGHT_PARAM;

// A shadow map's objects in its device area, in this order.
struct D3D11_SHADOWMAP_OBJECTS {
  ID3D11Texture2D* colourTexture;
  ID3D11ShaderResourceView* colourView;
  ID3D11RenderTargetView* colourTarget;
  ID3D11Texture2D* depthTexture;
  ID3D11DepthStencilView* depthView;
};

// The device areas of the handles' records.
ID3D11Buffer** Graphics_D3D11_BufferDeviceObject(BUFFER_HANDLE_DATA* buffer);
void** Graphics_D3D11_ShaderDeviceObject(SHADER_HANDLE_DATA* shader);
D3D11_SHADOWMAP_OBJECTS* Graphics_D3D11_ShadowMapDeviceObjects(SHADOWMAP_HANDLE_DATA* shadowMap);
// The shader-resource view a shadow map is sampled through (its colour texture's), or null.
ID3D11ShaderResourceView* Graphics_D3D11_ShadowMapView(SHADOWMAP_HANDLE_DATA* shadowMap);

int Graphics_D3D11_Buffer_WriteData(BUFFER_HANDLE_DATA* buffer, int first, const void* data, int count);
int Graphics_D3D11_Buffer_Release(BUFFER_HANDLE_DATA* buffer);
int Graphics_D3D11_ConstantBuffer_Release(CONSTANT_BUFFER_HANDLE_DATA* buffer);
int Graphics_D3D11_Shader_CreateFromCode(int handle, int kind, void* code, int codeSize, int freeCode, int asyncFlag);
int Graphics_D3D11_Shader_Release(SHADER_HANDLE_DATA* shader);
struct D3D11_SHADER_CODE;
int Graphics_D3D11_Shader_CreateVertexShaders(const D3D11_SHADER_CODE* codes, ID3D11VertexShader** shaders, int count);

// The colour-format index and depth index of a shadow map of that bit depth (16: index 42, or 43 as float, depth
// index 0; otherwise 44 and 2).
void Graphics_D3D11_ShadowMapFormats(int bits, int floatFormat, int* formatIndex, int* depthIndex);
int Graphics_D3D11_ShadowMap_Create(SHADOWMAP_HANDLE_DATA* shadowMap, int asyncFlag);
// The depth texture made again after the device was made anew (the whole set is made when missing).
int Graphics_D3D11_ShadowMap_CreateDepthTexture(SHADOWMAP_HANDLE_DATA* shadowMap);
int Graphics_D3D11_ShadowMap_Release(SHADOWMAP_HANDLE_DATA* shadowMap);
// The constants of the three shadow-map slots: 8 parameters and 16 matrix values per slot. An empty slot has
// (1, 0, 1, 1, 1) and the rows (0, 0, 0, -1).
void Graphics_D3D11_ShadowMapParams(const SHADOWMAP_HANDLE_DATA* const maps[3], float out[24]);
void Graphics_D3D11_ShadowMapMatrices(const SHADOWMAP_HANDLE_DATA* const maps[3], float out[48]);
int Graphics_D3D11_ShadowMap_UpdateParamConstants();
int Graphics_D3D11_ShadowMap_UpdateMatrixConstants();
// A shadow map was put into or taken out of a slot: the next draw picks its shaders and settings again. 0.
int Graphics_D3D11_ShadowMap_SlotsChanged(int slot, int zero);
// The matrix constants' values; the library's constant-buffer set has no buffer for them, so they stay here.
extern float D3D11ShadowMapMatrixConstants[48];

int Graphics_D3D11_StateCache_SetLightEnable(int index, int on);
int Graphics_D3D11_StateCache_SetLightParam(int index, const LIGHT_PARAM* param);
int Graphics_D3D11_StateCache_SetFogColor(int colour);
int Graphics_D3D11_StateCache_SetFogRange(float start, float end);
int Graphics_D3D11_StateCache_SetFogEnable(int on);
int Graphics_D3D11_StateCache_SetFogMode(int mode);
int Graphics_D3D11_StateCache_SetDrawFilterMode(int mode);
int Graphics_D3D11_StateCache_SetTextureAddress(int u, int v, int stage);
int Graphics_D3D11_StateCache_SetTextureTransform(int on, const FMATRIX4* matrix);
// The indexed-matrix row of the dispatch table; Direct3D 11 has one texture transform, so the stage is not used.
int Graphics_D3D11_StateCache_SetTextureTransformAtStage(int on, const FMATRIX4* matrix, int stage);
int Graphics_D3D11_StateCache_ApplyViewMatrix(const FMATRIX4* matrix);
int Graphics_D3D11_StateCache_ApplyWorldMatrix(const FMATRIX4* matrix);
int Graphics_D3D11_StateCache_SetProjection();
int Graphics_D3D11_StateCache_SetDrawArea();
int Graphics_D3D11_StateCache_SetAddColor(int r, int g, int b);
int Graphics_D3D11_StateCache_ApplyBlendAndBright();
int Graphics_D3D11_Target_RefreshState();

// Shader model of the device by its feature level: 200 for 9_x, 400 for 10_x, 500 for 11_x, else 0.
int Graphics_D3D11_GetShaderModelVersion();
// A Direct3D 11 device is never lost the way a Direct3D 9 one is: nothing to check. 0.
int Graphics_D3D11_CheckDeviceLost();
// Sends every cached device state again (after a restore). 0.
int Graphics_D3D11_ReapplyDeviceState();
int Graphics_D3D11_Target_AfterSetDrawTarget(int target);
