#include "library/model/live2d_system.h"

// The packs are expanded in place, so they are writable arrays.
#include "library/model/live2d_shader_packs.inc"

LIVE2D_SHADER_PACK& Live2D_ShaderPackD3D9() {
  static LIVE2D_SHADER_PACK pack{0, kLive2DShaderPackD3D9, sizeof(kLive2DShaderPackD3D9) - 1};
  return pack;
}

LIVE2D_SHADER_PACK& Live2D_ShaderPackD3D11() {
  static LIVE2D_SHADER_PACK pack{0, kLive2DShaderPackD3D11, sizeof(kLive2DShaderPackD3D11) - 1};
  return pack;
}
