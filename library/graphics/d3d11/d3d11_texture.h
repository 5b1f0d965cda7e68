// A graph's pixels on Direct3D 11: the textures and views of each texture tile (plain, multisampled, cube faces,
// render-target views, a private depth buffer), the transfer of images into them with or without mip levels,
// the render-target and depth-buffer binding of the draw target, clearing and filling, the copy of a draw-target
// rectangle into a graph and the read-back of a draw target through a staging texture.
#pragma once

#include "platform/include/win_d3d11.h"

struct BASEIMAGE;
struct GRAPH_TEXTURE_TILE;
struct GRAPH_HANDLE_DATA;
struct GRAPH_ORIG_DATA;
struct PIXELFORMAT;
struct SHADOWMAP_HANDLE_DATA;

// The device area of one texture tile.
struct D3D11_GRAPH_TEXTURE {
  ID3D11Texture2D* MultisampleTexture;
  ID3D11Texture2D* Texture;
  ID3D11ShaderResourceView* ShaderResourceView;
  ID3D11RenderTargetView** RenderTargetViews;  // faces x mip levels, index face x mip count + mip
  ID3D11Texture2D* DepthTexture;
  ID3D11DepthStencilView** DepthStencilViews;  // one per mip level
  ID3D11ShaderResourceView* DepthShaderResourceView;
};

// The shared staging memory of synchronous transfers (grow-only) and the lock's staging texture.
struct D3D11_TEXTURE_STATE {
  void* commonBuffer;
  size_t commonBufferSize;
  ID3D11Texture2D* lockStaging;
  UINT lockSubresource;  // the subresource of lockStaging that is mapped
};
extern D3D11_TEXTURE_STATE D3D11Textures;

// The private depth buffer of a render-target graph is wanted: the default depth buffer cannot serve a target of
// another sample count, or the graph asked for its own.
int Graphics_D3D11_DepthBufferWanted(int screenSampleCount, int graphSampleCount, int ownDepthBuffer);
// The mip level box a generated level of a transfer rectangle lands in: every edge shifted right by the level,
// at least one texel wide and high.
D3D11_BOX Graphics_D3D11_MipLevelBox(const RECT& textureRect, int level);
// The side of the buffer levels are generated in: the next power of two at or above the size.
int Graphics_D3D11_MipBufferSide(int size);

// The texture and shader-resource view of a texture tile (null when it has none).
void Graphics_D3D11_TileTexture(const GRAPH_TEXTURE_TILE* tile, ID3D11Texture2D** texture,
                                ID3D11ShaderResourceView** view);

int Graphics_D3D11_Texture_Create(GRAPH_ORIG_DATA* image, int asyncFlag);
int Graphics_D3D11_Texture_Release(GRAPH_ORIG_DATA* image);
int Graphics_D3D11_Texture_ReleaseShaderResourceView(ID3D11ShaderResourceView* view);
int Graphics_D3D11_Texture_BltImage(const RECT* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                    const BASEIMAGE* alphaImage, int option1, int option2, int perTexture,
                                    int asyncFlag);
int Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(GRAPH_ORIG_DATA* orig, const RECT* sourceRect,
                                                        const RECT* textureRect, ID3D11Texture2D* texture,
                                                        int textureWidth, int textureHeight, int usedWidth,
                                                        int usedHeight, const BASEIMAGE* image,
                                                        const BASEIMAGE* alphaImage, const PIXELFORMAT* format,
                                                        int option1, int option2, int asyncFlag);
int Graphics_D3D11_Texture_BltImageMip(GRAPH_ORIG_DATA* orig, const RECT* sourceRect, const RECT* textureRect,
                                       ID3D11Texture2D* texture, int textureWidth, int textureHeight,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, const PIXELFORMAT* format,
                                       int option1, int option2, int asyncFlag);
int Graphics_D3D11_Texture_SetupCommonBuffer(size_t size);
int Graphics_D3D11_Texture_FreeTransferMemory();
int Graphics_D3D11_Texture_ResolveMultisample(D3D11_GRAPH_TEXTURE* area, UINT subresource, DXGI_FORMAT format);

// The first tile's textures and views of a device graph (null for a graph without a device texture), and its
// render-target view at a cube face and mip level (null outside the graph's faces and levels).
D3D11_GRAPH_TEXTURE* Graphics_D3D11_GraphFirstArea(const GRAPH_HANDLE_DATA* graph);
ID3D11RenderTargetView* Graphics_D3D11_GraphTargetView(const GRAPH_HANDLE_DATA* graph, int face, int mip);
// The objects of the draw target behind render target 0 when the mask screen is not in the way: the shadow map's,
// the graph's (`mip` of the front end's face), else the sub back buffer or the window's back buffer.
void Graphics_D3D11_Target_DrawTargetObjects(SHADOWMAP_HANDLE_DATA* shadowMap, GRAPH_HANDLE_DATA* graph, int mip,
                                             ID3D11Texture2D** texture, ID3D11RenderTargetView** view);
// The screen's texture and views: the sub back buffer's (its single-sampled texture brought up to date from the
// multisampled one first with resolve) when it exists, else the main output window's back buffer's.
void Graphics_D3D11_Target_ScreenObjects(bool resolve, ID3D11Texture2D** texture, ID3D11ShaderResourceView** view,
                                         ID3D11RenderTargetView** target);
// Slot 0 becomes the mask screen while masked drawing is active and the mask screen exists, else the shadow map,
// the graph or the screen.
int Graphics_D3D11_Target_SetRenderTarget(GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* previous,
                                          SHADOWMAP_HANDLE_DATA* shadowMap);
int Graphics_D3D11_Target_SetRenderTargetIndex(int slot, int graph, int face, int mip);
int Graphics_D3D11_Target_ApplyDepthBuffer();
// The draw target's render target and depth buffer bound again (after the device came back).
int Graphics_D3D11_Target_RebindRenderTargets();
int Graphics_D3D11_Target_Clear();
int Graphics_D3D11_Texture_Fill(GRAPH_HANDLE_DATA* graph, int r, int g, int b, int a);
int Graphics_D3D11_Texture_CopyRect(GRAPH_HANDLE_DATA* destination, GRAPH_HANDLE_DATA* sourceGraph, int source,
                                    int surface, int mip, const RECT* sourceRect, int destX, int destY);
int Graphics_D3D11_Target_Lock(const RECT* rect, BASEIMAGE* image, GRAPH_HANDLE_DATA* graph, int slice, int mip,
                               int tile);
int Graphics_D3D11_Target_Unlock();
int Graphics_D3D11_Texture_ReadBack(ID3D11Texture2D* texture, int slice, int mip, const RECT* rect, BASEIMAGE* image,
                                    ID3D11Texture2D** staging);
int Graphics_D3D11_Target_ReadPixel(int x, int y);
