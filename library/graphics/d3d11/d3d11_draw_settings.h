// Bringing the Direct3D 11 state cache in line with the front end's draw settings before a batched draw: the draw
// flag word, the blend table that says what each blend mode becomes, and the batch setters of texture, blend
// texture, blend-graph parameters, alpha test, blend mode and the pixel-shader switches.
#pragma once

#include "platform/include/win_d3d11.h"

#include <cstdint>

struct GRAPH_HANDLE_DATA;

// The draw flag word.
inline constexpr uint32_t D3D11_DRAW_TRANSPARENT = 0x1;        // the draw uses transparency
inline constexpr uint32_t D3D11_DRAW_TEXEL_EXACT = 0x2;        // texel for pixel: alpha test survives bilinear
inline constexpr uint32_t D3D11_DRAW_UNTEXTURED = 0x20;        // untextured primitive
inline constexpr uint32_t D3D11_DRAW_FOG = 0x80;               // fog follows the front end; clear: fog off
inline constexpr uint32_t D3D11_DRAW_KEEP_BLEND = 0x100;       // blend, alpha test and shader left alone
inline constexpr uint32_t D3D11_DRAW_LIGHTING = 0x200;         // lighting follows the front end; clear: off
inline constexpr uint32_t D3D11_DRAW_VERTEX_SWITCH3 = 0x400;   // the third vertex-shader switch
inline constexpr uint32_t D3D11_DRAW_DEPTH_2D = 0x800;         // the 2-D depth settings; clear: the 3-D ones
inline constexpr uint32_t D3D11_DRAW_ADDRESS_MODES = 0x1000;   // sampler addressing follows the front end
inline constexpr uint32_t D3D11_DRAW_CULLING = 0x4000;         // culling follows the front end; clear: off
inline constexpr uint32_t D3D11_DRAW_TEXTURED = 0x8000;        // textured image draw
inline constexpr uint32_t D3D11_DRAW_ALPHA_CHANNEL = 0x10000;  // the texture has an alpha channel
inline constexpr uint32_t D3D11_DRAW_ALPHA_TEST = 0x20000;     // the texture uses the transparent-colour test

// The blend table: per row (blend mode, with the replacements of the blend-and-shader step) the pixel-shader
// kind, the eight fields of a D3D11_RENDER_TARGET_BLEND_DESC and the discard-transparent switch.
inline constexpr int D3D11_BLEND_TABLE_ROWS = 33;
extern const int D3D11BlendTable[D3D11_BLEND_TABLE_ROWS][10];

struct D3D11_TRANSPARENCY_PAIR {
  int alphaBlendImage;
  int alphaTestImage;
};
// The image flags of a flag word under a blend mode and the front end's filter mode (1 bilinear).
D3D11_TRANSPARENCY_PAIR D3D11_TransparencyPair(uint32_t flags, int blendMode, int drawMode);

void Graphics_D3D11_Batch_ApplyDrawSettings(uint32_t flags);

// The setters: 0, or -1 without a device.
int Graphics_D3D11_Batch_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view);
int Graphics_D3D11_Batch_SetBlendTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view, int width,
                                         int height);
// Mode 0: params[0] the ratio; mode 1: params[0] the border, params[1] the range; mode 2: none.
int Graphics_D3D11_Batch_SetBlendGraphParam(int mode, const int* params);
// The blend graph of the following draws (null or a software graph: none), with its mode and parameters.
int Graphics_D3D11_Batch_SetBlendGraph(GRAPH_HANDLE_DATA* blendGraph, int mode, const int* params);
int Graphics_D3D11_Batch_SetAlphaTest(int mode, int ref);
int Graphics_D3D11_Batch_SetBlendMode(int mode, const int customBlend[7], int alphaTestImage, int alphaBlendImage);
int Graphics_D3D11_Batch_SetPixelOption1(int flag);
int Graphics_D3D11_Batch_SetIgnoreTextureColour(int flag);
int Graphics_D3D11_Batch_SetPixelOption2(int flag);
int Graphics_D3D11_Batch_SetKeepDestAlpha(int flag);
// The re-send of the blend-graph parameters, pixel options and keep-dest-alpha switch under Force.
int Graphics_D3D11_Batch_ReapplyBlendAndPixelOptions();
