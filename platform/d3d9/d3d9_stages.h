// The texture-stage cascade of the fixed-function pixel stage, and the shim's own vertex stage for pre-transformed
// vertices, written as GLSL for the GL layer (bodies after the "//zarv vs" / "//zarv ps" header line).
#pragma once

#include "platform/include/win_d3d9.h"

#include <array>
#include <cstdint>
#include <string>

namespace d3d9 {

inline constexpr int kStages = 8;

// What of a stage changes its program. textureKind: 0 no texture bound, 1 2-D, 2 cube, 3 volume. transform:
// D3DTSS_TEXTURETRANSFORMFLAGS (the count of coordinates the stage's matrix gives, D3DTTFF_PROJECTED), and
// coordinateSize the components of its coordinate set in the vertices (1..4), which the matrix extends.
struct STAGE_SETTING {
  DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, resultArg, texCoordIndex;
  uint8_t textureKind;
  DWORD transform = 0;
  uint8_t coordinateSize = 2;
};

struct STAGE_PROGRAM_KEY {
  std::array<STAGE_SETTING, kStages> stages{};
  int count = 0;          // the stages before the first whose colour operation is DISABLE
  DWORD alphaFunc = 0;    // 0: no alpha test, else the D3DCMP function against the reference uniform
  bool flat = false;      // colours from the first vertex of each primitive
  bool specular = false;  // the specular colour added after the last stage
};

// Appends the bytes the program cache hashes to a key being built: only what the program depends on (stages past
// count are left out). No allocation once the key's capacity suffices.
void AppendStageKeyBytes(const STAGE_PROGRAM_KEY& key, std::string* bytes);
// The pixel shader of the stages. Uniforms: vec4 zarv_tfactor (the texture factor as RGBA 0..1), int
// zarv_alpha_ref (0..255), mat4 zarv_texmat[8] (each stage's texture matrix, Direct3D's rows as GL's columns). False,
// with the reason, for an operation or argument the cascade does not provide.
bool StagePixelShader(const STAGE_PROGRAM_KEY& key, std::string* body, std::string* error);

// The vertex stage of pre-transformed vertices: inputs POSITIONT0 COLOR0 COLOR1 TEXCOORD0..7 (this order),
// uniform vec4 zarv_target = (2 / target width, 2 / target height, 0, 0). Pixel (x, y) is at x + 0.5, y + 0.5
// in GL, w = 1 / rhw.
extern const char kTransformedVertexHeader[];
extern const char kTransformedVertexBody[];

// Wraps a program's own vertex shader: its constant registers, its clip position moved by half a pixel as
// Direct3D 9 rasterises (uniform vec2 zarv_half_pixel), and its colours also written for flat shading.
std::string WrapVertexShader(const std::string& body);
// The constant registers of a stage (see win_d3d9.h).
std::string ConstantDeclarations(bool vertex);
// Prefixes a program's own pixel shader with its constant registers and follows it with the alpha test
// (uniforms int zarv_alpha_func, zarv_alpha_ref); when flat, its colours are the first vertex's.
std::string WrapPixelShader(const std::string& body, bool flat);

// The GLSL comparison of an 8-bit alpha a with the reference r for a D3DCMP function ("true" for ALWAYS).
std::string AlphaComparison(DWORD func, const char* a, const char* r);

}  // namespace d3d9
