// Copying a texture rectangle into a render target with one quad, bypassing the state cache and putting the
// device back as the cache's shadow describes it afterwards: the present, masks, filters, the sub back buffer
// and rectangle copies draw through it.
#pragma once

#include "platform/include/win_d3d11.h"

struct D3D11_STRETCH_RECT_OBJECTS {
  ID3D11BlendState* TransferBlendCopy;
  ID3D11BlendState* TransferBlendAlpha;
  ID3D11SamplerState* TransferSamplerPoint;
  ID3D11SamplerState* TransferSamplerLinear;
  ID3D11SamplerState* TransferSamplerPointWrap;
  ID3D11RasterizerState* TransferRasterizer;
  ID3D11DepthStencilState* TransferDepthStencil;
};
extern D3D11_STRETCH_RECT_OBJECTS D3D11StretchRectObjects;

// 0, or -1 when an object cannot be made (logged).
int Graphics_D3D11_Texture_StretchRectSetup();
int Graphics_D3D11_Texture_StretchRectRelease();

// The four free vertices' layout: x, y in destination pixels, three floats not read, then eight (u, v) pairs.
inline constexpr int D3D11_STRETCH_FREE_VERTEX_FLOATS = 21;

// Draws the source rectangle (null: the whole source) over the destination rectangle (null: the whole target)
// with point or linear filtering and blending off or alpha blending; the shaders default to the transfer ones.
// A second texture is bound to slot 1 with its own rectangle (coordinate set 1), a third to slot 2. With free
// vertices (4 x 21 floats) the quad is theirs. 0.
int Graphics_D3D11_Texture_StretchRect(ID3D11Texture2D* source, ID3D11ShaderResourceView* sourceView,
                                       const RECT* sourceRect, ID3D11Texture2D* destination,
                                       ID3D11RenderTargetView* destinationView, const RECT* destinationRect,
                                       int linearFilter, int alphaBlend, ID3D11VertexShader* vertexShader,
                                       ID3D11PixelShader* pixelShader, ID3D11Texture2D* second,
                                       ID3D11ShaderResourceView* secondView, const RECT* secondRect,
                                       const float* freeVertices, ID3D11Texture2D* third,
                                       ID3D11ShaderResourceView* thirdView, int thirdWrap);
