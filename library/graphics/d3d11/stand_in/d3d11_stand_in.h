// Stand-ins for the Direct3D 11 back end's parts that are not built yet: the model shaders. The code the model
// input layouts are made against is the GL layer's text form. The issue that builds a part deletes its
// stand-ins here.
#pragma once

#include "platform/include/win_d3d11.h"
#include "platform/include/win_dxgi.h"

// The initialisation steps that are still stand-ins, in the order the device initialisation runs them: none is
// left, the hook stays for the world of the tests.
enum D3D11_STAND_IN_STEP : int {
  D3D11_STAND_IN_NONE,
};
// Test hook: the step that fails (-1) instead of succeeding; D3D11_STAND_IN_NONE for none.
extern int D3D11StandInFailingStep;

// Model shaders: the model vertex shader of (bump, skinning kind) made when missing (0 or -1), and the code the
// model input layouts are made against, the GL layer's text form reading the layout's inputs.
int Graphics_D3D11_Shader_EnsureModelVertexShader(int bump, int kind);
struct D3D11_SHADER_CODE;
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_ModelVertex(int bump, int kind);
