#include "library/graphics/d3d11/stand_in/d3d11_stand_in.h"

#include "library/graphics/d3d11/d3d11_api.h"

#include <string>

int D3D11StandInFailingStep = D3D11_STAND_IN_NONE;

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
