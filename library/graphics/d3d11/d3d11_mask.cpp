// The mask image, the mask screen and the masked draws on Direct3D 11.
#include "library/graphics/d3d11/d3d11_mask.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_stretch_rect.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"

#include <vector>

// The single mask state shared by every function below. It holds the mask image and its view, the
// mask screen with its view and render target, the previous-screen slots used across a resize, and
// the target that draw begin records for draw end.
D3D11_MASK_STATE D3D11Mask{};

namespace {

// An alias of D3D11Mask, so writes through M change the shared state.
D3D11_MASK_STATE& M = D3D11Mask;

// Entry 49 is the mask colour buffer, entry 50 the mask alpha-channel buffer of the format table.
constexpr int kMaskColourFormat = 49;
constexpr int kMaskAlphaFormat = 50;

// Releases the object only when it is non-null, and clears the pointer in every case, so a second
// call or an empty slot releases nothing.
template <typename T, typename R>
void Drop(T*& object, R (*release)(T*)) {
  if (object) release(object);
  object = nullptr;
}

// Releases the render-target view and the resource view before the texture they were made on; all
// three pointers end null.
void DropScreen(ID3D11Texture2D*& texture, ID3D11ShaderResourceView*& view, ID3D11RenderTargetView*& target) {
  Drop(target, D3D11Api_ReleaseRenderTargetView);
  Drop(view, D3D11Api_ReleaseShaderResourceView);
  Drop(texture, D3D11Api_ReleaseTexture2D);
}

// Describes a 2D texture with one mip, one array slice and one sample, in default usage; CPU
// access and misc flags stay zero from the value initialisation.
D3D11_TEXTURE2D_DESC TextureDesc(int width, int height, DXGI_FORMAT format, UINT bind) {
  D3D11_TEXTURE2D_DESC d{};
  d.Width = static_cast<UINT>(width);
  d.Height = static_cast<UINT>(height);
  d.MipLevels = 1;
  d.ArraySize = 1;
  d.Format = format;
  d.SampleDesc.Count = 1;
  d.SampleDesc.Quality = 0;
  d.Usage = D3D11_USAGE_DEFAULT;
  d.BindFlags = bind;
  return d;
}

// The view covers mip 0 only, which matches the single mip that TextureDesc gives.
D3D11_SHADER_RESOURCE_VIEW_DESC ViewDesc(DXGI_FORMAT format) {
  D3D11_SHADER_RESOURCE_VIEW_DESC d{};
  d.Format = format;
  d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  d.Texture2D.MostDetailedMip = 0;
  d.Texture2D.MipLevels = 1;
  return d;
}

// The front end's bytes of a rectangle into the mask image.
void Upload(LONG left, LONG top, LONG right, LONG bottom) {
  // Nothing is sent without a mask image or front-end bytes, or for a rectangle that is empty or
  // inverted. The source starts at row top and column left, so it lines up with the box. For
  // example, with rectangle (2, 3, 10, 8) and pitch 64, it starts 3 * 64 + 2 = 194 elements in.
  const MASK_SCREEN& m = MaskScreen;
  if (!M.image || !m.bytes || right <= left || bottom <= top) return;
  const D3D11_BOX box{static_cast<UINT>(left), static_cast<UINT>(top), 0, static_cast<UINT>(right),
                      static_cast<UINT>(bottom), 1};
  D3D11Api_Context_UpdateSubresource(M.image, 0, &box, m.bytes + static_cast<size_t>(top) * m.pitch + left,
                                     static_cast<UINT>(m.pitch), 0);
}

// Gives null unless the handle is of the shadow-map type, so other handle data is never read as a
// shadow map.
SHADOWMAP_HANDLE_DATA* ShadowMapOf(int handle) {
  return HandleTypeOf(handle) == HANDLE_TYPE_SHADOW_MAP ? GetShadowMapHandleData(handle) : nullptr;
}

}  // namespace

// First of three resize steps. The current screen moves into the previous slots instead of being
// released, so that step 2 can copy it and rebind it. The mask image is released outright, and
// step 1 makes it again.
int Mask_D3D11_BuildSurfaces_Step0() {
  // A previous screen still held (a growth whose step 1 failed was put back) is not lost.
  DropScreen(M.previousScreen, M.previousScreenView, M.previousScreenTarget);
  M.previousScreen = M.screen;
  M.previousScreenView = M.screenView;
  M.previousScreenTarget = M.screenTarget;
  M.screen = nullptr;
  M.screenView = nullptr;
  M.screenTarget = nullptr;
  Drop(M.imageView, D3D11Api_ReleaseShaderResourceView);
  Drop(M.image, D3D11Api_ReleaseTexture2D);
  return 0;
}

// Records the size, then creates only what is missing: the mask image with its view, and the
// screen with its view and render target. Each failure logs and returns -1 through fail.
int Mask_D3D11_BuildSurfaces_Step1(int width, int height) {
  const auto fail = [](const char16_t* message) {
    LogWriteTextUTF16LE(message);
    // A growth that cannot be made keeps the old mask: its screen comes back from the previous slots.
    if (!M.screen && M.previousScreen) {
      M.screen = M.previousScreen;
      M.screenView = M.previousScreenView;
      M.screenTarget = M.previousScreenTarget;
      M.previousScreen = nullptr;
      M.previousScreenView = nullptr;
      M.previousScreenTarget = nullptr;
    }
    return -1;
  };
  // Both format entries are checked before the size is recorded or anything is created.
  if (D3D11FormatTable.format[kMaskColourFormat] == 0) {
    return fail(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
  }
  if (D3D11FormatTable.format[kMaskAlphaFormat] == 0) {
    return fail(u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
  }
  // The size is kept even when a creation below then fails.
  M.width = width;
  M.height = height;
  if (!M.image) {
    const DXGI_FORMAT format = static_cast<DXGI_FORMAT>(D3D11FormatTable.format[kMaskAlphaFormat]);
    const D3D11_TEXTURE2D_DESC desc = TextureDesc(width, height, format, D3D11_BIND_SHADER_RESOURCE);
    if (D3D11Api_Device_CreateTexture2D(&desc, nullptr, &M.image) != S_OK || !M.image) {
      M.image = nullptr;
      return fail(u"マスクイメージ用テクスチャの作成に失敗しました");
    }
    const D3D11_SHADER_RESOURCE_VIEW_DESC view = ViewDesc(format);
    if (D3D11Api_Device_CreateShaderResourceView(M.image, &view, &M.imageView) != S_OK || !M.imageView) {
      M.imageView = nullptr;
      return fail(u"マスクイメージテクスチャ用シェーダーリソースビューの作成に失敗しました");
    }
    // The front end makes its bytes after this step, zeroed: when they are not yet of this size, zeros are what
    // they will hold.
    const MASK_SCREEN& m = MaskScreen;
    const D3D11_BOX box{0, 0, 0, static_cast<UINT>(width), static_cast<UINT>(height), 1};
    // Existing bytes are copied at their own pitch, and only when they cover the whole new size.
    if (m.bytes && m.width >= width && m.height >= height) {
      D3D11Api_Context_UpdateSubresource(M.image, 0, &box, m.bytes, static_cast<UINT>(m.pitch), 0);
    } else {
      // Rows are padded to a multiple of four. For example, width 10 gives pitch 12, so a height
      // of 5 uploads 60 zero bytes.
      const int pitch = (width + 3) / 4 * 4;
      const std::vector<uint8_t> zeros(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
      D3D11Api_Context_UpdateSubresource(M.image, 0, &box, zeros.data(), static_cast<UINT>(pitch), 0);
    }
  }
  // The screen uses the table's screen format. It is bound both as a render target and as a shader
  // resource, because masked draws render into it and draw end samples it.
  if (!M.screen) {
    const DXGI_FORMAT format = D3D11FormatTable.screenFormat;
    const D3D11_TEXTURE2D_DESC desc =
        TextureDesc(width, height, format, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    if (D3D11Api_Device_CreateTexture2D(&desc, nullptr, &M.screen) != S_OK || !M.screen) {
      M.screen = nullptr;
      return fail(u"マスク用スクリーンテクスチャの作成に失敗しました\n");
    }
    const D3D11_SHADER_RESOURCE_VIEW_DESC view = ViewDesc(format);
    if (D3D11Api_Device_CreateShaderResourceView(M.screen, &view, &M.screenView) != S_OK || !M.screenView) {
      M.screenView = nullptr;
      return fail(u"マスクスクリーンテクスチャ用シェーダーリソースビューの作成に失敗しました");
    }
    D3D11_RENDER_TARGET_VIEW_DESC target{};
    target.Format = format;
    target.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    target.Texture2D.MipSlice = 0;
    if (D3D11Api_Device_CreateRenderTargetView(M.screen, &target, &M.screenTarget) != S_OK || !M.screenTarget) {
      M.screenTarget = nullptr;
      return fail(u"マスクスクリーンテクスチャ用レンダーターゲットビューの作成に失敗しました");
    }
  }
  return 0;
}

// Last resize step. It uploads the front end's bytes for the old area, copies the old screen's old
// area into the new screen, and moves render-target slots off the old screen. Only then does it
// release the old screen, since both the copy and the rebinding need it alive.
int Mask_D3D11_BuildSurfaces_Step2(int oldWidth, int oldHeight) {
  Upload(0, 0, oldWidth, oldHeight);
  // Without a mask screen before the growth there is nothing to carry over.
  if (M.previousScreen && M.screen) {
    const RECT r{0, 0, oldWidth, oldHeight};
    Graphics_D3D11_Texture_StretchRect(M.previousScreen, M.previousScreenView, &r, M.screen, M.screenTarget, &r, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  }
  if (M.previousScreen) {
    // Every slot still bound to the previous screen is moved to the new one. Otherwise a slot
    // would keep pointing at the texture released just below.
    for (int slot = 0; slot < D3D11_RENDER_TARGET_SLOTS; ++slot) {
      if (D3D11DeviceState.RenderTarget[slot] == M.previousScreen) {
        Graphics_D3D11_StateCache_SetRenderTarget(M.screen, M.screenTarget, slot);
      }
    }
  }
  DropScreen(M.previousScreen, M.previousScreenView, M.previousScreenTarget);
  return 0;
}

// Works only while a mask is active and a screen exists. It records the current target: the first
// area of the render-target graph, or else the screen objects. It then copies the rectangle from
// that target into the mask screen, so masked drawing starts from the current picture. It returns
// 0 in every case.
int Mask_D3D11_DrawBegin(const RECT* rect) {
  if (!MaskScreen.active || !M.screen || !rect) return 0;
  ID3D11Texture2D* texture = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  ID3D11RenderTargetView* target = nullptr;
  if (GRAPH_HANDLE_DATA* g = GetGraphHandleData(DrawSettings.renderTargetGraph[0])) {
    if (D3D11_GRAPH_TEXTURE* a = Graphics_D3D11_GraphFirstArea(g)) {
      texture = a->Texture;
      view = a->ShaderResourceView;
      target = Graphics_D3D11_GraphTargetView(g, DrawSettings.renderTargetSurface[0], 0);
    }
  } else {
    Graphics_D3D11_Target_ScreenObjects(true, &texture, &view, &target);
  }
  // The target is recorded even when it is null, so a draw end after a failed begin finds no
  // target and does nothing.
  M.target = texture;
  M.targetView = view;
  M.targetTarget = target;
  if (!texture || !view) return 0;
  Graphics_D3D11_Texture_StretchRect(texture, view, rect, M.screen, M.screenTarget, rect, 0, 0, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}

// Copies the mask screen's rectangle back to the recorded target through a mask pixel shader. The
// shader reads the mask image, or the mask graph's first area when one is set; reverse picks the
// inverting variant. It returns 0 in every case.
int Mask_D3D11_DrawEnd(const RECT* rect) {
  if (!MaskScreen.active || !M.screen || !rect || !M.target || !M.targetTarget) return 0;
  ID3D11Texture2D* source = M.image;
  ID3D11ShaderResourceView* sourceView = M.imageView;
  ID3D11PixelShader* shader = MaskScreen.reverse ? D3D11Shaders.MaskInvertPixelShader : D3D11Shaders.MaskPixelShader;
  int blend = 0;
  if (MaskScreen.maskGraph != 0) {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(MaskScreen.maskGraph);
    D3D11_GRAPH_TEXTURE* a = Graphics_D3D11_GraphFirstArea(g);
    const int channel = MaskScreen.maskGraphChannel;
    // A mask graph with no area, or with a channel outside the shader tables, is cleared for good
    // by setting maskGraph to 0. The mask image is then used instead.
    if (!a || channel < 0 || channel >= D3D11_MASK_GRAPH_SHADERS) {
      MaskScreen.maskGraph = 0;
    } else {
      source = a->Texture;
      sourceView = a->ShaderResourceView;
      shader = MaskScreen.reverse ? D3D11Shaders.MaskGraphInvertPixelShader[channel]
                                  : D3D11Shaders.MaskGraphPixelShader[channel];
      blend = 1;
    }
  }
  // When the chosen shader is missing, the write-back is skipped.
  if (!shader) return 0;
  Graphics_D3D11_Texture_StretchRect(M.screen, M.screenView, rect, M.target, M.targetTarget, rect, 0, blend, nullptr,
                                     shader, source, sourceView, rect, nullptr, nullptr, nullptr, 0);
  return 0;
}

// The argument is unused. The whole front-end mask is sent again, at the front end's own width and
// height.
int Mask_D3D11_FillScreen(int) {
  Upload(0, 0, MaskScreen.width, MaskScreen.height);
  return 0;
}

// Without a device, returns 0 and does nothing. Batched and pending model draws are flushed first,
// so that they land in the target they were issued for. Slot 0 is then pointed at the mask screen
// while a mask is active. Otherwise it goes to the draw target: the shadow map when shadow-map
// drawing is on and the handle is one, else the graph or the screen.
int Mask_D3D11_SwitchMaskDrawing() {
  if (!D3D11Api_IsDeviceCreated()) return 0;
  const int handle = DrawSettings.renderTargetGraph[0];
  SHADOWMAP_HANDLE_DATA* shadowMap = DrawSettings.shadowMapDrawing ? ShadowMapOf(handle) : nullptr;
  GRAPH_HANDLE_DATA* graph = shadowMap ? nullptr : GetGraphHandleData(handle);
  Graphics_D3D11_Batch_Flush(-1, 0);
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
  ID3D11Texture2D* texture = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  if (MaskScreen.active && M.screen) {
    texture = M.screen;
    view = M.screenTarget;
  } else {
    Graphics_D3D11_Target_DrawTargetObjects(shadowMap, graph, 0, &texture, &view);
  }
  Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
  Graphics_ApplyDrawTargetDepthBuffer();
  // Force is set only around the viewport call and is then put back to its earlier value, so the
  // draw-area viewport is applied with the flag on.
  const int force = D3D11DrawState.Force;
  D3D11DrawState.Force = 1;
  const RECT& a = DrawSettings.drawArea;
  Graphics_D3D11_StateCache_SetViewportEasy(static_cast<float>(a.left), static_cast<float>(a.top),
                                           static_cast<float>(a.right), static_cast<float>(a.bottom));
  D3D11DrawState.Force = force;
  return 0;
}

int Mask_D3D11_UploadMaskPattern(const RECT* rect) {
  if (rect) Upload(rect->left, rect->top, rect->right, rect->bottom);
  return 0;
}

// Releases both screens and the mask image. The recorded target pointers are only cleared, not
// released.
int Mask_D3D11_ReleaseScreen() {
  DropScreen(M.screen, M.screenView, M.screenTarget);
  DropScreen(M.previousScreen, M.previousScreenView, M.previousScreenTarget);
  Drop(M.imageView, D3D11Api_ReleaseShaderResourceView);
  Drop(M.image, D3D11Api_ReleaseTexture2D);
  M.target = nullptr;
  M.targetView = nullptr;
  M.targetTarget = nullptr;
  return 0;
}
