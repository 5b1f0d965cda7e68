// Stand-ins for the Direct3D 11 back end's parts that are not built yet: the state cache, the constant and common
// buffers, the depth buffer, the vertex batch and input layouts, the shaders and stretch-rect objects, the output
// windows and the handles' device objects. Each creation succeeds without making anything and each release has
// nothing to release, so that the device comes up and goes down whole. The issue that builds a part deletes its
// stand-ins here.
#pragma once

#include "platform/include/win_d3d11.h"
#include "platform/include/win_dxgi.h"

struct BUFFER_HANDLE_DATA;
struct SHADER_HANDLE_DATA;
struct SHADOWMAP_HANDLE_DATA;
struct ID3D11Buffer;

// The initialisation steps, in the order the device initialisation runs them.
enum D3D11_STAND_IN_STEP : int {
  D3D11_STAND_IN_NONE,
  D3D11_STAND_IN_SHADER_SET,
  D3D11_STAND_IN_STRETCH_RECT,
};
// Test hook: the step that fails (-1) instead of succeeding; D3D11_STAND_IN_NONE for none.
extern int D3D11StandInFailingStep;

// Permanent device objects made at initialisation, and their release.
int Graphics_D3D11_Shader_CreateBaseSet();
int Graphics_D3D11_Texture_StretchRectSetup();
int Graphics_D3D11_Texture_StretchRectRelease();
int Graphics_D3D11_Shader_ReleaseAll();
int Graphics_D3D11_ShaderCode_Free();

// Blend, alpha test and pixel-shader choice: the blend description of a blend kind (0..31 table rows, 32 the
// custom parameters); here every kind is "no blending" with all channels written (alpha kept when asked).
void Graphics_D3D11_BlendDescOfKind(int kind, const int params[7], int keepDestAlpha, D3D11_BLEND_DESC* desc);
int Graphics_D3D11_StateCache_ApplyBlendAndShaders();
// The batch texture setter and the re-send of the blend-graph parameters, pixel options and the keep-dest-
// alpha switch of the draw-settings application.
int Graphics_D3D11_Batch_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view);
int Graphics_D3D11_Batch_ReapplyBlendAndPixelOptions();

// Shaders: the base vertex shader of a vertex format (null here), the set-up of VERTEX3D drawing (1 success),
// the model vertex shader of (bump, skinning kind) made when missing (0 or -1), and the code the input layouts
// are made against: the base vertex shaders', the transfer shaders' and the model shaders'. The code here is
// the GL layer's text form, reading the layout's inputs, so that layouts can be made on every device.
ID3D11VertexShader* Graphics_D3D11_Shader_BaseVertexShader(int format);
int Graphics_D3D11_Shader_Normal3DDraw_Setup();
int Graphics_D3D11_Shader_EnsureModelVertexShader(int bump, int kind);
struct D3D11_SHADER_CODE;
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_BaseVertex(int format);
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_TransferVertex();
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_Transfer8Vertex();
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_ModelVertex(int bump, int kind);


// Draws the source rectangle of a texture (null: all of it) into the destination rectangle of a render target
// (null: all of it) with a quad: linear or point sampling, alpha blending or a copy, optional shaders, a second
// and a third texture and four free vertices of 21 floats. 0. Here: a point-sampled copy through system memory
// of four-byte pixels, without blending, shaders or extra textures.
int Graphics_D3D11_Texture_StretchRect(ID3D11Texture2D* source, ID3D11ShaderResourceView* sourceView,
                                       const RECT* sourceRect, ID3D11Texture2D* destination,
                                       ID3D11RenderTargetView* destinationView, const RECT* destinationRect,
                                       int linear, int alphaBlend, ID3D11VertexShader* vertexShader,
                                       ID3D11PixelShader* pixelShader, ID3D11Texture2D* second,
                                       ID3D11ShaderResourceView* secondView, const RECT* secondRect,
                                       const float* freeVertices, ID3D11Texture2D* third,
                                       ID3D11ShaderResourceView* thirdView, int thirdWrap);
