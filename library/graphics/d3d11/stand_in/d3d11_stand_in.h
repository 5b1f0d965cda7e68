// Stand-ins for the Direct3D 11 back end's parts that are not built yet: the state cache, the constant and common
// buffers, the depth buffer, the vertex batch and input layouts, the shaders and stretch-rect objects, the output
// windows and the handles' device objects. Each creation succeeds without making anything and each release has
// nothing to release, so that the device comes up and goes down whole. The issue that builds a part deletes its
// stand-ins here.
#pragma once

#include "platform/include/win_dxgi.h"

struct BUFFER_HANDLE_DATA;
struct SHADER_HANDLE_DATA;
struct SHADOWMAP_HANDLE_DATA;
struct ID3D11Buffer;

// The initialisation steps, in the order the device initialisation runs them.
enum D3D11_STAND_IN_STEP : int {
  D3D11_STAND_IN_NONE,
  D3D11_STAND_IN_OUTPUT_WINDOW,
  D3D11_STAND_IN_BATCH_BUFFER,
  D3D11_STAND_IN_SHADER_SET,
  D3D11_STAND_IN_CONSTANT_BUFFERS,
  D3D11_STAND_IN_INPUT_LAYOUTS,
  D3D11_STAND_IN_STRETCH_RECT,
  D3D11_STAND_IN_DEPTH_BUFFER,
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

// Permanent device objects made at initialisation.
int Graphics_D3D11_Batch_CreateVertexBuffer();
int Graphics_D3D11_Shader_CreateBaseSet();
int Graphics_D3D11_ConstantBuffer_CreateLibrarySet();
int Graphics_D3D11_InputLayout_Standard_Create();
int Graphics_D3D11_Texture_StretchRectSetup();
int Graphics_D3D11_DepthBuffer_Create();

// Their release, in the device's release order.
int Graphics_D3D11_Texture_StretchRectRelease();
int Graphics_D3D11_Texture_FreeTransferMemory();
int Graphics_D3D11_StateCache_ReleaseStateObjects();
int Graphics_D3D11_Batch_ReleaseBuffers();
int Graphics_D3D11_InputLayout_Standard_Release();
int Graphics_D3D11_InputLayout_Model_Release();
int Graphics_D3D11_Shader_ReleaseAll();
int Graphics_D3D11_ConstantBuffer_DeleteLibrarySet();
int Graphics_D3D11_DepthBuffer_Release();
int Graphics_D3D11_ShaderCode_Free();

// The state cache: the flag that the draw settings must be sent again, the defaults of the device set-up, the
// re-send of every cached state, and forgetting bound objects without Release (all of them, or those a
// handle's objects may be: views, layout, shaders, buffers, targets and the depth buffer).
int Graphics_D3D11_StateCache_SetSettingsChanged();
int Graphics_D3D11_StateCache_SetupDefaults();
int Graphics_D3D11_StateCache_ReapplyAll();
// Every stored state sent again with its derived values (the device restore).
int Graphics_D3D11_StateCache_ReapplyFull();
// The draw target's render targets and depth buffer bound again.
int Graphics_D3D11_Target_RebindRenderTargets();
int Graphics_D3D11_StateCache_ForgetAll();
int Graphics_D3D11_StateCache_ForgetHandleObjects();
int Graphics_D3D11_Batch_Reset();
int Graphics_D3D11_Target_Clear(const RECT* rect);

// The handles' device objects.
int Graphics_D3D11_ShadowMap_Release(SHADOWMAP_HANDLE_DATA* shadowMap);
ID3D11Buffer** Graphics_D3D11_BufferDeviceObject(BUFFER_HANDLE_DATA* buffer);
void** Graphics_D3D11_ShaderDeviceObject(SHADER_HANDLE_DATA* shader);
int Graphics_D3D11_RecreateHandleObjects();
int Graphics_D3D11_OutputWindow_SetPresentTarget(int index);
// 1 while the sub back buffer of a scaled full screen exists.
int Graphics_D3D11_Device_HasSubBackBuffer();
