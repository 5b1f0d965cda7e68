#include "library/graphics/d3d11/stand_in/d3d11_stand_in.h"

int D3D11StandInFailingStep = D3D11_STAND_IN_NONE;

namespace {
int Step(D3D11_STAND_IN_STEP step) { return D3D11StandInFailingStep == step ? -1 : 0; }
int mainFullscreenState = 0;
}  // namespace

int Graphics_D3D11_OutputWindow_Create(HWND, int) { return Step(D3D11_STAND_IN_OUTPUT_WINDOW); }
int Graphics_D3D11_OutputWindow_Release(HWND, int) { return 0; }
int Graphics_D3D11_OutputWindow_Resize(int, int, int) { return 0; }
int Graphics_D3D11_OutputWindow_RemakeSwapChain(int) { return 0; }
IDXGISwapChain* Graphics_D3D11_OutputWindow_SwapChain(int) { return nullptr; }
IDXGIOutput* Graphics_D3D11_OutputWindow_Output(int) { return nullptr; }
int* Graphics_D3D11_OutputWindow_FullscreenState(int) { return &mainFullscreenState; }
int Graphics_D3D11_Device_SetupSubBackBuffer() { return Step(D3D11_STAND_IN_SUB_BACK_BUFFER); }
int Graphics_D3D11_Device_ReleaseSubBackBuffer() { return 0; }

int Graphics_D3D11_Batch_CreateVertexBuffer() { return Step(D3D11_STAND_IN_BATCH_BUFFER); }
int Graphics_D3D11_Shader_CreateBaseSet() { return Step(D3D11_STAND_IN_SHADER_SET); }
int Graphics_D3D11_ConstantBuffer_CreateLibrarySet() { return Step(D3D11_STAND_IN_CONSTANT_BUFFERS); }
int Graphics_D3D11_InputLayout_Standard_Create() { return Step(D3D11_STAND_IN_INPUT_LAYOUTS); }
int Graphics_D3D11_Texture_StretchRectSetup() { return Step(D3D11_STAND_IN_STRETCH_RECT); }
int Graphics_D3D11_DepthBuffer_Create() { return Step(D3D11_STAND_IN_DEPTH_BUFFER); }

int Graphics_D3D11_Texture_StretchRectRelease() { return 0; }
int Graphics_D3D11_Texture_FreeTransferMemory() { return 0; }
int Graphics_D3D11_StateCache_ReleaseStateObjects() { return 0; }
int Graphics_D3D11_Batch_ReleaseBuffers() { return 0; }
int Graphics_D3D11_InputLayout_Standard_Release() { return 0; }
int Graphics_D3D11_InputLayout_Model_Release() { return 0; }
int Graphics_D3D11_Shader_ReleaseAll() { return 0; }
int Graphics_D3D11_ConstantBuffer_DeleteLibrarySet() { return 0; }
int Graphics_D3D11_DepthBuffer_Release() { return 0; }
int Graphics_D3D11_ShaderCode_Free() { return 0; }

int Graphics_D3D11_StateCache_SetSettingsChanged() { return 0; }
int Graphics_D3D11_StateCache_SetupDefaults() { return 0; }
int Graphics_D3D11_StateCache_ReapplyAll() { return 0; }
int Graphics_D3D11_StateCache_ForgetAll() { return 0; }
int Graphics_D3D11_StateCache_ForgetHandleObjects() { return 0; }
int Graphics_D3D11_Batch_Reset() { return 0; }
int Graphics_D3D11_Target_Clear(const RECT*) { return 0; }

int Graphics_D3D11_ShadowMap_Release(SHADOWMAP_HANDLE_DATA*) { return 0; }
ID3D11Buffer** Graphics_D3D11_BufferDeviceObject(BUFFER_HANDLE_DATA*) { return nullptr; }
void** Graphics_D3D11_ShaderDeviceObject(SHADER_HANDLE_DATA*) { return nullptr; }
int Graphics_D3D11_RecreateHandleObjects() { return 0; }
int Graphics_D3D11_OutputWindow_SetPresentTarget(int) { return 0; }
int Graphics_D3D11_Device_HasSubBackBuffer() { return 0; }
int Graphics_D3D11_StateCache_ReapplyFull() { return 0; }
int Graphics_D3D11_Target_RebindRenderTargets() { return 0; }
