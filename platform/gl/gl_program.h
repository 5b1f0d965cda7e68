// Shader code as the device takes it: GLSL 3.30 text whose first line is the header
//   //zarv vs POSITION0 COLOR0 TEXCOORD0     (a vertex shader and the inputs it reads, in this order)
//   //zarv ps                                (a pixel shader)
// The prelude put in front of the text gives, so that the code itself has no #version line:
// - vertex shader: each input as "in vec4 <SEMANTIC><index>" at location = its place in the header (float and
//   normalised formats arrive as floats, missing components as 0, 0, 1); "SV_Position" stands for gl_Position.
// - both: the varyings "vec4 zarv_color0, zarv_color1, zarv_tex0 .. zarv_tex7, zarv_extra0 .. zarv_extra3"
//   (out in the vertex shader, in in the pixel shader; only what the pixel shader reads need be written).
// - pixel shader: the outputs "SV_Target0" .. "SV_Target7" (render-target slots 0..7).
// - constant slot n is the std140 uniform block "vs_cb<n>" or "ps_cb<n>" (macros CB0 .. CB13 declare it for the
//   stage: "CB0 { mat4 screen; };"); shader-resource and sampler slot n is texture unit n, named "tex<n>"
//   ("uniform sampler2D tex0;").
// The vertex shader's main is wrapped so that its Direct3D clip space (depth 0..1, memory row 0 at the top)
// becomes GL's: the picture is drawn upside down in GL terms, which the window blit turns back.
#pragma once

#include "platform/gl/gl_api.h"

#include <cstddef>
#include <string>
#include <vector>

namespace gl {

inline constexpr int kConstantSlots = 14;
inline constexpr int kTextureUnits = 16;
inline constexpr int kPixelBlockBase = kConstantSlots;  // PS block n uses binding kPixelBlockBase + n

enum class ShaderStage { kVertex, kPixel };

struct SHADER_SOURCE {
  ShaderStage stage;
  std::vector<std::string> inputs;  // vertex inputs, "POSITION0" ...
  std::string body;                 // the GLSL after the header line
};

// Reads the header; false (and why, in error) for code without a valid header.
bool ParseShader(const void* code, size_t size, SHADER_SOURCE* source, std::string* error);
// Compiles a stage with the prelude; 0 (and the compiler's log in error) on failure.
GLuint CompileShader(const SHADER_SOURCE& source, std::string* error);
// Links a vertex and a pixel shader and binds its blocks and samplers to their slots; 0 on failure.
GLuint LinkProgram(GLuint vertexShader, GLuint pixelShader, std::string* error);

}  // namespace gl
