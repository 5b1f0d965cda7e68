// The Direct3D 11 back end's own shaders: the base sets made at device set-up from the base pack, the 3-D
// shaders made from the 3-D pack on first use, and the choice of the pair that draws VERTEX3D vertices.
#pragma once

#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "platform/include/win_d3d11.h"

struct D3D11_SHADER_SETS {
  ID3D11VertexShader* BaseVertexShader[D3D11_BASE_VERTEX_SHADERS];  // by vertex format
  ID3D11PixelShader* UntexturedPixelShader[D3D11_UNTEXTURED_PIXEL_SHADERS];  // 2 x kind + compare
  // Set 0 texture only, 1-3 blend-graph modes 0-2; 8 x kind + 4 x ignore-colour + 2 x texture-alpha + compare.
  ID3D11PixelShader* TexturedPixelShader[D3D11_TEXTURED_PIXEL_SETS][D3D11_TEXTURED_PIXEL_SET_SIZE];
  ID3D11PixelShader* MaskPixelShader;
  ID3D11PixelShader* MaskInvertPixelShader;
  ID3D11PixelShader* MaskGraphPixelShader[D3D11_MASK_GRAPH_SHADERS];  // by mask-graph channel
  ID3D11PixelShader* MaskGraphInvertPixelShader[D3D11_MASK_GRAPH_SHADERS];
  ID3D11VertexShader* TransferVertexShader;
  ID3D11VertexShader* Transfer8VertexShader;
  ID3D11PixelShader* TransferPixelShader;
  // The 3-D caches, by 3-D pack entry (vertex or pixel shader as the entry's set is).
  void* Normal3D[D3D11_NORMAL3D_PACK_ENTRIES];
  // The model vertex shaders the model input layouts are made against, by skinning kind + 3 x bump flag.
  ID3D11VertexShader* ModelVertexShader[6];
};
extern D3D11_SHADER_SETS D3D11Shaders;

// 0, or -1 when the code cannot be expanded or the first shader of a set fails (logged). A later shader of a
// set that fails is logged with its number and stays null; a draw that would use it is refused.
int Graphics_D3D11_Shader_CreateBaseSet();
// 0, or -1 without a device.
int Graphics_D3D11_Shader_ReleaseAll();
// Makes the model vertex shader of (bump flag, skinning kind) when missing: 0, or -1 when it cannot be made.
int Graphics_D3D11_Shader_EnsureModelVertexShader(int bump, int kind);
// The base vertex shader of a vertex format (null when it was not made).
ID3D11VertexShader* Graphics_D3D11_Shader_BaseVertexShader(int format);
// Binds the 3-D shader pair for VERTEX3D under the current state: 1, or 0 on failure.
int Graphics_D3D11_Shader_Normal3DDraw_Setup();
// 1 when the alpha test is on and its comparison is not 5 (greater), else 0.
int Graphics_D3D11_UsesAlphaTestCompare(int alphaTestOn, int comparison);

// The 3-D pack entries Normal3DDraw_Setup chooses, for tests: (vertex entry, pixel entry) from the state.
struct D3D11_NORMAL3D_CHOICE {
  int vertexEntry;
  int pixelEntry;
};
// Light types t0..t5 (0 for disabled slots); kind = the pixel-shader kind of the blend row; compare, extra and
// fog as the set-up derives them; enabledLights = lights the front end has enabled on the device.
D3D11_NORMAL3D_CHOICE D3D11_ChooseNormal3DShaders(int shadowMapTarget, int lighting, const int lightTypes[6],
                                                  int kind, int compare, int extra, int fog, int enabledLights);
