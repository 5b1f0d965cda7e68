// Render targets and depth buffers of the draw target, clearing, filling, rectangle copies and read-back.
#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_mask.h"
#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_stretch_rect.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"

#include <algorithm>
#include <cstring>

namespace {

// The 2D batch is drawn first, then any pending model draw, so everything queued reaches the
// current target before it is changed, cleared or read.
void FlushPending() {
  Graphics_D3D11_Batch_Flush(-1, 0);
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
}

// A mip count of 0 is treated as one level.
int MipCountOf(const GRAPH_ORIG_DATA* image) { return std::max(1, image->mipCount); }

// An out-of-range format index gives DXGI_FORMAT_UNKNOWN instead of reading past the table.
DXGI_FORMAT DxgiFormatOf(const GRAPH_ORIG_DATA* image) {
  if (image->colorFormat < 0 || image->colorFormat >= D3D11_FORMAT_TABLE_SIZE) return DXGI_FORMAT_UNKNOWN;
  return static_cast<DXGI_FORMAT>(D3D11FormatTable.format[image->colorFormat]);
}

// Drops the batch's texture and flags texture and settings as changed, so the next batched draw
// binds its state again. The shader flag is raised only if a texture was actually bound.
void UnbindBatchTexture() {
  const bool hadTexture = D3D11DrawState.Texture != nullptr;
  D3D11DrawState.Texture = nullptr;
  D3D11DrawState.TextureView = nullptr;
  D3D11DrawState.TextureChanged = 1;
  D3D11DrawState.SettingsChanged = 1;
  if (hadTexture) D3D11DrawState.ShaderChanged = 1;
}

// Null unless the handle is a shadow map handle, so non-shadow handles fall through to the graph
// path in callers.
SHADOWMAP_HANDLE_DATA* ShadowMapOf(int handle) {
  return HandleTypeOf(handle) == HANDLE_TYPE_SHADOW_MAP ? GetShadowMapHandleData(handle) : nullptr;
}

}  // namespace

// Null for a missing handle, a non-texture image, or an image without tiles; otherwise the device
// data of tile 0.
D3D11_GRAPH_TEXTURE* Graphics_D3D11_GraphFirstArea(const GRAPH_HANDLE_DATA* g) {
  if (!g || !g->image || !g->image->format.texture || g->image->tileCount < 1) return nullptr;
  return static_cast<D3D11_GRAPH_TEXTURE*>(g->image->tiles[0].deviceArea);
}

// Views are stored face-major. In a cube with 3 mips, face 2 mip 1 is index 2*3 + 1 = 7. A face or
// mip outside the image gives null.
ID3D11RenderTargetView* Graphics_D3D11_GraphTargetView(const GRAPH_HANDLE_DATA* g, int face, int mip) {
  D3D11_GRAPH_TEXTURE* a = Graphics_D3D11_GraphFirstArea(g);
  if (!a || !a->RenderTargetViews) return nullptr;
  const int mips = MipCountOf(g->image);
  const int faces = g->image->format.cubeMap ? 6 : 1;
  if (face < 0 || face >= faces || mip < 0 || mip >= mips) return nullptr;
  return a->RenderTargetViews[face * mips + mip];
}

// Priority: a shadow map's colour target, then the graph's texture, then the sub back buffer, then
// the main window's back buffer. The sub back buffer reports its multisample texture when it has
// one, because that is what is drawn into.
void Graphics_D3D11_Target_DrawTargetObjects(SHADOWMAP_HANDLE_DATA* shadowMap, GRAPH_HANDLE_DATA* graph, int mip,
                                             ID3D11Texture2D** texture, ID3D11RenderTargetView** view) {
  if (D3D11_SHADOWMAP_OBJECTS* o = Graphics_D3D11_ShadowMapDeviceObjects(shadowMap)) {
    *texture = o->colourTexture;
    *view = o->colourTarget;
  } else if (D3D11_GRAPH_TEXTURE* a = Graphics_D3D11_GraphFirstArea(graph)) {
    *texture = a->Texture;
    *view = Graphics_D3D11_GraphTargetView(graph, DrawSettings.renderTargetSurface[0], mip);
  } else if (const D3D11_SUB_BACK_BUFFER& sub = D3D11SubBackBuffer; sub.texture) {
    *texture = sub.multisampleTexture ? sub.multisampleTexture : sub.texture;
    *view = sub.target;
  } else {
    *texture = D3D11OutputWindows.records[0].backBuffer;
    *view = D3D11OutputWindows.records[0].backBufferTarget;
  }
}

// With resolve set, a multisampled sub back buffer is first resolved into its single-sample
// texture, so the returned texture and view hold the latest drawing. View and target are optional
// outputs.
void Graphics_D3D11_Target_ScreenObjects(bool resolve, ID3D11Texture2D** texture, ID3D11ShaderResourceView** view,
                                         ID3D11RenderTargetView** target) {
  const D3D11_SUB_BACK_BUFFER& sub = D3D11SubBackBuffer;
  if (sub.texture) {
    if (resolve && sub.multisampleTexture) {
      D3D11Api_Context_ResolveSubresource(sub.texture, 0, sub.multisampleTexture, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    }
    *texture = sub.texture;
    if (view) *view = sub.view;
    if (target) *target = sub.target;
    return;
  }
  const D3D11_OUTPUT_WINDOW& main = D3D11OutputWindows.records[0];
  *texture = main.backBuffer;
  if (view) *view = main.backBufferView;
  if (target) *target = main.backBufferTarget;
}

// Every pixel-shader resource slot is cleared first, so the new target is not still bound as an
// input while it becomes an output. The previous target's multisample data is resolved before it
// is left.
int Graphics_D3D11_Target_SetRenderTarget(GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* previous,
                                          SHADOWMAP_HANDLE_DATA* shadowMap) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  FlushPending();
  UnbindBatchTexture();
  ID3D11ShaderResourceView* none[D3D11_PS_RESOURCE_SLOTS] = {};
  Graphics_D3D11_StateCache_SetPSShaderResources(0, D3D11_PS_RESOURCE_SLOTS, none);
  if (D3D11_GRAPH_TEXTURE* old = Graphics_D3D11_GraphFirstArea(previous); old && old->MultisampleTexture) {
    Graphics_D3D11_Texture_ResolveMultisample(old, static_cast<UINT>(DrawSettings.renderTargetSurface[0]),
                                              DxgiFormatOf(previous->image));
  }
  ID3D11Texture2D* texture = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  // While a screen mask is active, drawing goes into the mask's screen texture instead of the
  // requested target.
  if (MaskScreen.active && D3D11Mask.screen && D3D11Mask.screenTarget) {
    texture = D3D11Mask.screen;
    view = D3D11Mask.screenTarget;
  } else {
    Graphics_D3D11_Target_DrawTargetObjects(shadowMap, graph, DrawSettings.renderTargetMip[0], &texture, &view);
  }
  Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
  // The depth buffer is re-chosen each time, because which one fits depends on the new target's
  // size.
  Graphics_D3D11_Target_ApplyDepthBuffer();
  return 0;
}

// Fails when the device or shaders are missing, or when the slot is outside the available
// render-target slots.
int Graphics_D3D11_Target_SetRenderTargetIndex(int slot, int graph, int face, int mip) {
  if (!D3D11Api_IsDeviceCreated() || !GraphicsShadersAvailable) return -1;
  if (slot < 0 || slot >= D3D11_RENDER_TARGET_SLOTS) return -1;
  FlushPending();
  UnbindBatchTexture();
  GRAPH_HANDLE_DATA* current = GetGraphHandleData(DrawSettings.renderTargetGraph[slot]);
  // The graph currently in this slot is resolved before it is replaced, in the same way as with
  // slot 0.
  if (D3D11_GRAPH_TEXTURE* old = Graphics_D3D11_GraphFirstArea(current); old && old->MultisampleTexture) {
    Graphics_D3D11_Texture_ResolveMultisample(old, static_cast<UINT>(DrawSettings.renderTargetSurface[slot]),
                                              DxgiFormatOf(current->image));
  }
  if (GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph)) {
    // A graph that is not drawable is refused with -1, and the slot is left unchanged.
    if (!g->image || !g->image->format.drawable) return -1;
    Graphics_D3D11_StateCache_SetRenderTarget(Graphics_D3D11_GraphFirstArea(g) ? Graphics_D3D11_GraphFirstArea(g)->Texture : nullptr, Graphics_D3D11_GraphTargetView(g, face, mip),
                                              slot);
    // Only slot 0 decides the depth buffer.
    if (slot == 0) Graphics_ApplyDrawTargetDepthBuffer();
    return 0;
  }
  // An unknown handle empties the slot and resets its recorded surface and mip.
  DrawSettings.renderTargetGraph[slot] = 0;
  DrawSettings.renderTargetSurface[slot] = 0;
  DrawSettings.renderTargetMip[slot] = 0;
  Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
  return 0;
}

// A shadow map target uses its own depth. For other targets, the depth graph is used when it is
// big enough, then the target's own depth texture, then the shared depth buffer if sizes match.
// Otherwise no depth view is bound.
int Graphics_D3D11_Target_ApplyDepthBuffer() {
  ID3D11Texture2D* texture = nullptr;
  ID3D11DepthStencilView* view = nullptr;
  const D3D11_BUFFER_STATE& b = D3D11Buffers;
  if (D3D11_SHADOWMAP_OBJECTS* o = Graphics_D3D11_ShadowMapDeviceObjects(ShadowMapOf(DrawSettings.renderTargetGraph[0]))) {
    texture = o->depthTexture;
    view = o->depthView;
  } else {
    GRAPH_HANDLE_DATA* t = GetGraphHandleData(DrawSettings.renderTargetGraph[0]);
    GRAPH_HANDLE_DATA* z = GetGraphHandleData(DrawSettings.depthBufferGraph);
    D3D11_GRAPH_TEXTURE* za = Graphics_D3D11_GraphFirstArea(z);
    const int mip = std::max(0, DrawSettings.renderTargetMip[0]);
    auto depthOf = [&](D3D11_GRAPH_TEXTURE* a, const GRAPH_HANDLE_DATA* g) {
      texture = a->DepthTexture;
      // A mip past the depth image's levels gives a null view, but the texture is still reported.
      view = a->DepthStencilViews && mip < MipCountOf(g->image) ? a->DepthStencilViews[mip] : nullptr;
    };
    if (!t) {
      // When drawing to the screen, the depth graph must match the draw-target size exactly;
      // otherwise the shared depth buffer is used.
      if (za && za->DepthTexture && z->width == DrawSettings.drawTargetWidth && z->height == DrawSettings.drawTargetHeight) {
        depthOf(za, z);
      } else {
        texture = b.DepthBufferTexture;
        view = b.DepthBufferView;
      }
    } else if (za && za->DepthTexture && z->width >= t->width && z->height >= t->height) {
      depthOf(za, z);
    } else if (D3D11_GRAPH_TEXTURE* ta = Graphics_D3D11_GraphFirstArea(t); ta && ta->DepthTexture) {
      depthOf(ta, t);
    } else if (t->width == b.DepthBufferWidth && t->height == b.DepthBufferHeight) {
      texture = b.DepthBufferTexture;
      view = b.DepthBufferView;
    }
  }
  return Graphics_D3D11_StateCache_SetDepthStencil(texture, view);
}

// Re-applies slot 0 from the recorded settings without resolving any previous target, since the
// target itself is not changing.
int Graphics_D3D11_Target_RebindRenderTargets() {
  GRAPH_HANDLE_DATA* graph = GetGraphHandleData(DrawSettings.renderTargetGraph[0]);
  return Graphics_D3D11_Target_SetRenderTarget(graph, nullptr, ShadowMapOf(DrawSettings.renderTargetGraph[0]));
}

int Graphics_D3D11_Target_Clear() {
  if (!D3D11Api_IsDeviceCreated()) return 0;
  float colour[4];
  // Background colour bytes become 0..1 floats, so 128 gives about 0.502.
  for (int i = 0; i < 4; ++i) colour[i] = static_cast<float>(BackgroundColorRGBA[i] / 255.0);
  const int count = std::min(GraphicsDeviceCaps.renderTargetCount, D3D11_RENDER_TARGET_SLOTS);
  // Slot 0 is always visited, even if the device reports no render-target count.
  for (int slot = 0; slot < std::max(count, 1); ++slot) {
    const int target = DrawSettings.renderTargetGraph[slot];
    if (target == 0) continue;
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(target);
    // Slots above 0 need a valid graph. Slot 0 may hold a non-graph target such as the screen.
    if (slot > 0 && !g) continue;
    FlushPending();
    ID3D11RenderTargetView* view = nullptr;
    if (D3D11_SHADOWMAP_OBJECTS* o = Graphics_D3D11_ShadowMapDeviceObjects(ShadowMapOf(target))) {
      view = o->colourTarget;
    } else if (g) {
      view = Graphics_D3D11_GraphTargetView(g, DrawSettings.renderTargetSurface[slot], DrawSettings.renderTargetMip[slot]);
    } else if (target == -6) {
      view = D3D11DeviceState.RenderTargetView[slot];
    } else {
      ID3D11Texture2D* texture = nullptr;
      // The screen is cleared without resolving, since its contents are about to be overwritten.
      Graphics_D3D11_Target_ScreenObjects(false, &texture, nullptr, &view);
    }
    if (view) D3D11Api_Context_ClearRenderTargetView(view, colour);
  }
  // Only depth is cleared, to the far value 1.0; stencil is left as it is.
  if (D3D11DeviceState.DepthView) D3D11Api_Context_ClearDepthStencilView(D3D11DeviceState.DepthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
  return 0;
}

// Returns 2 rather than -1 when the graph cannot be drawn to, so callers can tell a bad image from
// a missing device.
int Graphics_D3D11_Texture_Fill(GRAPH_HANDLE_DATA* graph, int r, int g, int b, int a) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  if (!graph || !graph->image || !graph->image->format.drawable) return 2;
  FlushPending();
  const float colour[4] = {static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                           static_cast<float>(b / 255.0), static_cast<float>(a / 255.0)};
  // Every draw tile is filled through its first render-target view, so a graph split into tiles is
  // cleared whole.
  for (int i = 0; i < graph->drawInfoCount; ++i) {
    const GRAPH_TEXTURE_TILE* tile = graph->drawInfo[i].tile;
    auto* area = tile ? static_cast<D3D11_GRAPH_TEXTURE*>(tile->deviceArea) : nullptr;
    if (area && area->RenderTargetViews && area->RenderTargetViews[0]) {
      D3D11Api_Context_ClearRenderTargetView(area->RenderTargetViews[0], colour);
    }
  }
  return 0;
}

int Graphics_D3D11_Texture_CopyRect(GRAPH_HANDLE_DATA* destination, GRAPH_HANDLE_DATA* sourceGraph, int source,
                                    int surface, int mip, const RECT* sourceRect, int destX, int destY) {
  FlushPending();
  if (!destination || !destination->image || !sourceRect) return -1;
  // A destination that cannot be rendered to is filled on the CPU: the source rectangle is locked
  // into memory and transferred as an image.
  if (!destination->image->format.drawable) {
    BASEIMAGE image{};
    if (Graphics_LockDrawScreenBuffer(sourceRect, &image, source, surface, mip, 0, 0) < 0) return -1;
    const RECT whole{0, 0, image.width, image.height};
    Graphics_TransferBaseImageToGraph(&whole, destX, destY, destination->head.handle, &image, nullptr, 0, 0, 0,
                                      nullptr);
    Graphics_UnlockDrawScreenBuffer();
    return 0;
  }
  ID3D11Texture2D* texture = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  if (D3D11_GRAPH_TEXTURE* a = Graphics_D3D11_GraphFirstArea(sourceGraph)) {
    texture = a->Texture;
    view = a->ShaderResourceView;
  } else {
    // A source that is not a graph reads the screen, resolved first so multisampled drawing is
    // included.
    Graphics_D3D11_Target_ScreenObjects(true, &texture, &view, nullptr);
  }
  D3D11_GRAPH_TEXTURE* d = Graphics_D3D11_GraphFirstArea(destination);
  ID3D11RenderTargetView* target = d && d->RenderTargetViews ? d->RenderTargetViews[0] : nullptr;
  if (texture && view && d && d->Texture && target) {
    // The destination keeps the source's size. Source (10,20)-(110,70) placed at (5,5) becomes
    // (5,5)-(105,55), so there is no scaling.
    const RECT to{destX, destY, destX + (sourceRect->right - sourceRect->left),
                  destY + (sourceRect->bottom - sourceRect->top)};
    // Point filtering and no blending, so texels are copied unchanged.
    Graphics_D3D11_Texture_StretchRect(texture, view, sourceRect, d->Texture, target, &to, 0, 0, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  }
  return 0;
}

int Graphics_D3D11_Target_Lock(const RECT* rect, BASEIMAGE* image, GRAPH_HANDLE_DATA* graph, int slice, int mip,
                               int tile) {
  FlushPending();
  ID3D11Texture2D* texture = nullptr;
  if (graph && graph->image && graph->image->format.texture) {
    // An out-of-range tile index falls back to tile 0.
    if (tile < 0 || tile >= graph->image->tileCount) tile = 0;
    auto* area = static_cast<D3D11_GRAPH_TEXTURE*>(graph->image->tiles[tile].deviceArea);
    texture = area ? area->Texture : nullptr;
  } else {
    Graphics_D3D11_Target_ScreenObjects(true, &texture, nullptr, nullptr);
  }
  if (!texture ||
      Graphics_D3D11_Texture_ReadBack(texture, slice, mip, rect, image, &D3D11Textures.lockStaging) < 0) {
    LogWriteTextUTF16LE(u"描画対象バッファのロックに失敗しました\n");
    return -1;
  }
  return 0;
}

int Graphics_D3D11_Target_Unlock() {
  if (D3D11Textures.lockStaging) {
    // Unmaps the subresource that ReadBack recorded, then releases the staging texture.
    D3D11Api_Context_Unmap_ASync(D3D11Textures.lockStaging, D3D11Textures.lockSubresource, 0);
    D3D11Api_ReleaseTexture2D(D3D11Textures.lockStaging);
  }
  D3D11Textures.lockStaging = nullptr;
  return 0;
}

// On success, *staging is left mapped and owned by the caller, who must unmap and release it. On
// failure it is null, and any temporary texture is released.
int Graphics_D3D11_Texture_ReadBack(ID3D11Texture2D* texture, int slice, int mip, const RECT* rect, BASEIMAGE* image,
                                    ID3D11Texture2D** staging) {
  FlushPending();
  *staging = nullptr;
  if (!texture || !image) return -1;
  D3D11_TEXTURE2D_DESC desc{};
  D3D11Api_Texture2D_GetDesc(texture, &desc);
  const PIXELFORMAT* format = Graphics_D3D11_FormatPixelFormat(desc.Format);
  if (!format || mip < 0 || static_cast<UINT>(mip) >= desc.MipLevels || slice < 0 ||
      static_cast<UINT>(slice) >= desc.ArraySize) {
    return -1;
  }
  int width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
  // The read size is that of the chosen level, not the top level.
  if (mip > 0) Graphics_GetMipLevelSize(width, height, mip, &width, &height);
  RECT r = rect ? *rect : RECT{0, 0, width, height};
  // The rectangle is clipped to the level, and one that leaves nothing of it is refused: the pixel pointer must
  // stay inside the mapping.
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, width);
  r.bottom = std::min<LONG>(r.bottom, height);
  if (r.right <= r.left || r.bottom <= r.top) return -1;

  ID3D11Texture2D* downSampled = nullptr;
  ID3D11Texture2D* copySource = texture;
  const UINT mapped = 0;
  D3D11_TEXTURE2D_DESC s = desc;
  // An uncompressed single-sampled texture gives only the rectangle of its chosen level of its chosen slice, into
  // a staging texture of the rectangle's size: a pixel read then moves one pixel, not the whole target.
  const bool region = desc.SampleDesc.Count <= 1 && !IsBlockCompressed(*format);
  // Otherwise a multisampled, mip-mapped or arrayed texture (a cube) has its chosen level of its chosen slice
  // brought into a plain texture of one level first: a staging copy of the whole would have to be an array, which
  // a cube's readable copy cannot be made as.
  if (!region && (desc.SampleDesc.Count > 1 || desc.MipLevels > 1 || desc.ArraySize > 1)) {
    // The single-level copy has the chosen level's size and default usage, so it can receive a
    // resolve.
    D3D11_TEXTURE2D_DESC d{static_cast<UINT>(width), static_cast<UINT>(height), 1, 1, desc.Format, {1, 0},
                           D3D11_USAGE_DEFAULT, 0, 0, 0};
    if (D3D11Api_Device_CreateTexture2D(&d, nullptr, &downSampled) != S_OK) {
      LogWriteTextUTF16LE(u"ダウンサンプリング用テクスチャの作成に失敗しました\n");
      return -1;
    }
    // Subresource index is mip + slice * MipLevels. With 4 levels, slice 2 mip 1 is index 9.
    D3D11Api_Context_ResolveSubresource(downSampled, 0, texture, desc.MipLevels * static_cast<UINT>(slice) + mip,
                                        desc.Format);
    copySource = downSampled;
    s = d;
  } else if (region) {
    s.Width = static_cast<UINT>(r.right - r.left);
    s.Height = static_cast<UINT>(r.bottom - r.top);
    s.MipLevels = 1;
    s.ArraySize = 1;
  }
  // The staging copy is readable by the CPU and bound to nothing.
  s.Usage = D3D11_USAGE_STAGING;
  s.BindFlags = 0;
  s.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  s.MiscFlags = 0;
  // Releases the staging texture and the temporary single-level texture, whichever exist, so no
  // failure path leaks them.
  auto fail = [&] {
    if (*staging) D3D11Api_ReleaseTexture2D(*staging);
    *staging = nullptr;
    if (downSampled) D3D11Api_ReleaseTexture2D(downSampled);
    return -1;
  };
  if (D3D11Api_Device_CreateTexture2D(&s, nullptr, staging) != S_OK || !*staging) {
    *staging = nullptr;
    LogWriteTextUTF16LE(u"描画対象バッファ読み取り用のテクスチャの作成に失敗しました\n");
    return fail();
  }
  if (region) {
    // The box selects the clipped rectangle of the chosen level, and it lands at the staging
    // texture's origin.
    const D3D11_BOX box{static_cast<UINT>(r.left), static_cast<UINT>(r.top), 0, static_cast<UINT>(r.right),
                        static_cast<UINT>(r.bottom), 1};
    D3D11Api_Context_CopySubresourceRegion(*staging, 0, 0, 0, 0, copySource,
                                           desc.MipLevels * static_cast<UINT>(slice) + static_cast<UINT>(mip), &box);
  } else {
    // A whole copy needs matching sizes, which holds because the staging description was made from
    // the source or from the single-level copy.
    D3D11Api_Context_CopyResource(*staging, copySource);
  }
  D3D11_MAPPED_SUBRESOURCE m{};
  // Every staging texture here has one level and one slice, so subresource 0 is the only one to
  // map.
  if (D3D11Api_Context_Map(*staging, mapped, D3D11_MAP_READ, 0, &m) != S_OK || !m.pData) {
    LogWriteTextUTF16LE(u"描画対象バッファ読み取り用のテクスチャのマッピングに失敗しました\n");
    return fail();
  }
  // The single-level copy is no longer needed once its data is in the staging texture.
  if (downSampled) D3D11Api_ReleaseTexture2D(downSampled);
  // Recorded so that Unlock unmaps the same subresource.
  if (staging == &D3D11Textures.lockStaging) D3D11Textures.lockSubresource = mapped;
  image->format = *format;
  image->width = r.right - r.left;
  image->height = r.bottom - r.top;
  image->pitch = static_cast<int32_t>(m.RowPitch);
  // The staging texture of a region starts at the rectangle's corner.
  image->pixels = static_cast<uint8_t*>(m.pData) + static_cast<size_t>(m.RowPitch) * (region ? 0 : r.top) +
                  static_cast<size_t>(format->bytesPerPixel) * (region ? 0 : r.left);
  // The result is a single plain image, with no mip levels and no cube faces.
  image->mipCount = 0;
  image->cubeFaceCount = 0;
  return 0;
}

int Graphics_D3D11_Target_ReadPixel(int x, int y) {
  FlushPending();
  const RECT r{x, y, x + 1, y + 1};
  BASEIMAGE image{};
  // Locks a 1x1 rectangle of the current draw screen.
  if (Graphics_LockDrawScreenBuffer(&r, &image, -1, -1, -1, 0, 0) < 0) return -1;
  const PIXELFORMAT& f = image.format;
  int red = 0, green = 0, blue = 0, alpha = 0;
  // Integer formats of 2 or 4 bytes are unpacked. Any other size leaves the colour at 0, giving
  // black.
  if (!f.isFloat) {
    uint32_t value = 0;
    if (f.bytesPerPixel == 2) {
      uint16_t v;
      std::memcpy(&v, image.pixels, 2);
      value = v;
      UnpackColorByFormat(&f, value, &red, &green, &blue, &alpha);
    } else if (f.bytesPerPixel == 4) {
      std::memcpy(&value, image.pixels, 4);
      UnpackColorByFormat(&f, value, &red, &green, &blue, &alpha);
    }
  } else {
    // Missing float channels default to 1, so a one-channel value of 0.5 reads as red 127 with
    // green and blue 255.
    float c[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    const auto* bytes = static_cast<const uint8_t*>(image.pixels);
    for (int i = 0; i < f.channelCount && i < 4; ++i) {
      if (f.channelBits == 16) {
        uint16_t h;
        std::memcpy(&h, bytes + i * 2, 2);
        c[i] = HalfToFloat(h);
      } else {
        std::memcpy(&c[i], bytes + i * 4, 4);
      }
    }
    // Values are clamped to 0..1 and truncated: 0.5 becomes 127.
    auto to255 = [](float v) { return v <= 0.0f ? 0 : v >= 1.0f ? 255 : static_cast<int>(v * 255.0f); };
    red = to255(c[0]);
    green = to255(c[1]);
    blue = to255(c[2]);
  }
  Graphics_UnlockDrawScreenBuffer();
  // Alpha is always reported as 0xFF. Red 255, green 128, blue 0 gives 0xFFFF8000, which is
  // negative as an int.
  return static_cast<int>(0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                          static_cast<uint32_t>(blue));
}
