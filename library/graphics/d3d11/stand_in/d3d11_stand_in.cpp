#include "library/graphics/d3d11/stand_in/d3d11_stand_in.h"

#include "library/graphics/d3d11/d3d11_api.h"

#include <string>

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

int Graphics_D3D11_Texture_FreeTransferMemory() { return 0; }

int Graphics_D3D11_Target_Clear(const RECT*) { return 0; }

int Graphics_D3D11_ShadowMap_Release(SHADOWMAP_HANDLE_DATA*) { return 0; }
ID3D11Buffer** Graphics_D3D11_BufferDeviceObject(BUFFER_HANDLE_DATA*) { return nullptr; }
void** Graphics_D3D11_ShaderDeviceObject(SHADER_HANDLE_DATA*) { return nullptr; }
int Graphics_D3D11_ShadowMap_CreateDepthTexture(SHADOWMAP_HANDLE_DATA*) { return 0; }
ID3D11ShaderResourceView* Graphics_D3D11_ShadowMapView(SHADOWMAP_HANDLE_DATA*) { return nullptr; }
int Graphics_D3D11_OutputWindow_SetPresentTarget(int) { return 0; }
int Graphics_D3D11_Device_HasSubBackBuffer() { return 0; }
void Graphics_D3D11_TileTexture(const GRAPH_TEXTURE_TILE*, ID3D11Texture2D** texture, ID3D11ShaderResourceView** view) {
  *texture = nullptr;
  *view = nullptr;
}
int Graphics_D3D11_Target_RebindRenderTargets() { return 0; }

void Graphics_D3D11_OutputWindow_BackBuffer(int, ID3D11Texture2D** texture, ID3D11RenderTargetView** view) {
  *texture = nullptr;
  *view = nullptr;
}

int Graphics_D3D11_Shader_EnsureModelVertexShader(int, int) { return 0; }

namespace {
// A vertex shader of the GL layer's text form that reads the inputs and places the first position's x, y
// through the screen matrix of vertex slot 1.
D3D11_SHADER_CODE Code(const std::string& inputs) {
  static std::string texts[32];
  static int used = 0;
  for (int i = 0; i < used; ++i) {
    if (texts[i].find(inputs + "\n") == 10) return {texts[i].data(), texts[i].size()};
  }
  std::string& t = texts[used++ % 32];
  t = "//zarv vs " + inputs + "\nCB1 { mat4 screen; };\nvoid main() {\n  gl_Position = vec4(POSITION0.xy, 0.0, 1.0) * screen;\n";
  if (inputs.find("COLOR0") != std::string::npos) t += "  zarv_color0 = COLOR0;\n";
  if (inputs.find("TEXCOORD0") != std::string::npos) t += "  zarv_tex0 = TEXCOORD0;\n";
  t += "}\n";
  return {t.data(), t.size()};
}
}  // namespace

D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_ModelVertex(int, int) {
  return Code("POSITION0 NORMAL0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1");
}
