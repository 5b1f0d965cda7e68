#include "library/model/live2d_system.h"

// Written at build time by zarv-shader-pack: the Live2D shader code of each API as an archive, LZ-packed Base64
// text in writable arrays, since the packs are expanded in place.
extern char Live2DShaderPackD3D9[];
extern const std::size_t Live2DShaderPackD3D9Length;
extern char Live2DShaderPackD3D11[];
extern const std::size_t Live2DShaderPackD3D11Length;

LIVE2D_SHADER_PACK& Live2D_ShaderPackD3D9() {
  static LIVE2D_SHADER_PACK pack{0, Live2DShaderPackD3D9, Live2DShaderPackD3D9Length};
  return pack;
}

LIVE2D_SHADER_PACK& Live2D_ShaderPackD3D11() {
  static LIVE2D_SHADER_PACK pack{0, Live2DShaderPackD3D11, Live2DShaderPackD3D11Length};
  return pack;
}
