// Stand-ins for the Direct3D 11 back end's parts that are not built yet: the state cache, the constant and common
// buffers, the depth buffer, the vertex batch and input layouts, the model shaders, the output
// windows and the handles' device objects. Each creation succeeds without making anything and each release has
// nothing to release, so that the device comes up and goes down whole. The issue that builds a part deletes its
// stand-ins here.
#pragma once

#include "platform/include/win_d3d11.h"
#include "platform/include/win_dxgi.h"

struct BUFFER_HANDLE_DATA;
struct SHADER_HANDLE_DATA;
struct SHADOWMAP_HANDLE_DATA;
struct ID3D11Buffer;

// The initialisation steps, in the order the device initialisation runs them.
enum D3D11_STAND_IN_STEP : int {
  D3D11_STAND_IN_NONE,
  D3D11_STAND_IN_OUTPUT_WINDOW,
  D3D11_STAND_IN_SUB_BACK_BUFFER,
};
// Test hook: the step that fails (-1) instead of succeeding; D3D11_STAND_IN_NONE for none.
extern int D3D11StandInFailingStep;

// Output windows (window handle, flag) and the main one's swap chain and full-screen state.
int Graphics_D3D11_OutputWindow_Create(HWND window, int isMain);
int Graphics_D3D11_OutputWindow_Release(HWND window, int index);
int Graphics_D3D11_OutputWindow_Resize(int index, int width, int height);
int Graphics_D3D11_OutputWindow_RemakeSwapChain(int index);
IDXGISwapChain* Graphics_D3D11_OutputWindow_SwapChain(int index);
IDXGIOutput* Graphics_D3D11_OutputWindow_Output(int index);
int* Graphics_D3D11_OutputWindow_FullscreenState(int index);
int Graphics_D3D11_Device_SetupSubBackBuffer();
int Graphics_D3D11_Device_ReleaseSubBackBuffer();

// The transfer memory of texture updates, released with the device.
int Graphics_D3D11_Texture_FreeTransferMemory();

// The draw target's render targets and depth buffer bound again.
int Graphics_D3D11_Target_RebindRenderTargets();
int Graphics_D3D11_Target_Clear(const RECT* rect);

// The back buffer of an output window and its view (both null here).
void Graphics_D3D11_OutputWindow_BackBuffer(int index, ID3D11Texture2D** texture, ID3D11RenderTargetView** view);

// Model shaders: the model vertex shader of (bump, skinning kind) made when missing (0 or -1), and the code the
// model input layouts are made against, the GL layer's text form reading the layout's inputs.
int Graphics_D3D11_Shader_EnsureModelVertexShader(int bump, int kind);
struct D3D11_SHADER_CODE;
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_ModelVertex(int bump, int kind);
// The texture and shader-resource view of a graph's texture tile (both null here).
struct GRAPH_TEXTURE_TILE;
void Graphics_D3D11_TileTexture(const GRAPH_TEXTURE_TILE* tile, ID3D11Texture2D** texture,
                                ID3D11ShaderResourceView** view);

// The handles' device objects.
int Graphics_D3D11_ShadowMap_Release(SHADOWMAP_HANDLE_DATA* shadowMap);
ID3D11Buffer** Graphics_D3D11_BufferDeviceObject(BUFFER_HANDLE_DATA* buffer);
void** Graphics_D3D11_ShaderDeviceObject(SHADER_HANDLE_DATA* shader);
// The shader-resource view of a shadow map's depth texture (null here).
ID3D11ShaderResourceView* Graphics_D3D11_ShadowMapView(SHADOWMAP_HANDLE_DATA* shadowMap);
// A shadow map's depth texture made again after the device was made anew.
int Graphics_D3D11_ShadowMap_CreateDepthTexture(SHADOWMAP_HANDLE_DATA* shadowMap);
int Graphics_D3D11_OutputWindow_SetPresentTarget(int index);
// 1 while the sub back buffer of a scaled full screen exists.
int Graphics_D3D11_Device_HasSubBackBuffer();
