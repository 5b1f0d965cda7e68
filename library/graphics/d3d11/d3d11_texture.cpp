// The textures and views of graph tiles and the transfer of images into them.
#include "library/graphics/d3d11/d3d11_texture.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graph_transfer.h"
#include "library/image/base_image.h"
#include "library/image/base_image_copy.h"
#include "library/image/pixel_convert.h"

#include <algorithm>
#include <cstring>

// Holds the staging block shared by synchronous transfers; it only grows, through
// Graphics_D3D11_Texture_SetupCommonBuffer, and is emptied by
// Graphics_D3D11_Texture_FreeTransferMemory.
D3D11_TEXTURE_STATE D3D11Textures{};

namespace {

constexpr const char* kSource = "ZuDivirevoV3I11";

// A tile's device area must already be attached before textures are created; a null area makes
// creation fail with -1 and is skipped on release.
D3D11_GRAPH_TEXTURE* AreaOf(const GRAPH_TEXTURE_TILE& tile) { return static_cast<D3D11_GRAPH_TEXTURE*>(tile.deviceArea); }

// A mip count of zero or below counts as one level, so a plain image still gets a single-level
// texture.
int MipCountOf(const GRAPH_ORIG_DATA* image) { return std::max(1, image->mipCount); }
// A cube map has six faces, stored one after another both in the texture's array slices and in the
// image's pixel block.
int FaceCountOf(const GRAPH_ORIG_DATA* image) { return image->format.cubeMap ? 6 : 1; }

// A colour format outside the table gives DXGI_FORMAT_UNKNOWN, which creation refuses unless the
// image adopts an existing texture.
DXGI_FORMAT DxgiFormatOf(const GRAPH_ORIG_DATA* image) {
  if (image->colorFormat < 0 || image->colorFormat >= D3D11_FORMAT_TABLE_SIZE) return DXGI_FORMAT_UNKNOWN;
  return static_cast<DXGI_FORMAT>(D3D11FormatTable.format[image->colorFormat]);
}

// Queued batch draws and any pending model draw are sent first, so that they use the texture state
// they were queued with.
void FlushPending(int asyncFlag) {
  Graphics_D3D11_Batch_Flush(-1, asyncFlag);
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
}

// Image kinds whose blocks a texture takes as they are.
bool BlocksForTexture(int kind) { return kind == 1 || kind == 3 || kind == 5 || kind == 6 || kind == 7; }
// Kinds 1 to 7 all count as block-compressed for clipping and for choosing the mip upload path,
// but only the kinds listed above are copied straight into a texture.
bool BlockCompressed(int kind) { return kind >= 1 && kind <= 7; }

// Releases the depth texture, its per-mip stencil views and its shader view, setting each pointer
// to null; parts that are already null are skipped, so it can run before any depth buffer exists.
void ReleaseDepth(D3D11_GRAPH_TEXTURE* a, int mips, int asyncFlag) {
  if (a->DepthStencilViews) {
    for (int m = 0; m < mips; ++m) {
      if (a->DepthStencilViews[m]) D3D11Api_ReleaseDepthStencilView_ASync(a->DepthStencilViews[m], asyncFlag);
    }
    TrackedFree(a->DepthStencilViews);
    a->DepthStencilViews = nullptr;
  }
  if (a->DepthShaderResourceView) Graphics_D3D11_Texture_ReleaseShaderResourceView(a->DepthShaderResourceView);
  a->DepthShaderResourceView = nullptr;
  if (a->DepthTexture) D3D11Api_ReleaseTexture2D_ASync(a->DepthTexture, asyncFlag);
  a->DepthTexture = nullptr;
}

}  // namespace

// Gives 1 when the screen and the graph disagree on multisampling (one uses a single sample, the
// other several) or the image asks for its own depth buffer; for example screen 4 and graph 1
// gives 1, while screen 4, graph 4 and no own buffer gives 0.
int Graphics_D3D11_DepthBufferWanted(int screenSampleCount, int graphSampleCount, int ownDepthBuffer) {
  return (screenSampleCount <= 1 && graphSampleCount > 1) || (screenSampleCount > 1 && graphSampleCount == 1) ||
                 ownDepthBuffer
             ? 1
             : 0;
}

// Scales a texture rectangle down to a mip level by shifting, and widens any side that collapses
// to one texel; for example left 10 and right 30 at level 2 become 2 and 7, while at level 5 both
// become 0, so right is set to 1.
D3D11_BOX Graphics_D3D11_MipLevelBox(const RECT& r, int level) {
  D3D11_BOX box{static_cast<UINT>(r.left >> level), static_cast<UINT>(r.top >> level), 0,
                static_cast<UINT>(r.right >> level), static_cast<UINT>(r.bottom >> level), 1};
  if (box.right <= box.left) box.right = box.left + 1;
  if (box.bottom <= box.top) box.bottom = box.top + 1;
  return box;
}

// Rounds up to the next power of two: 100 gives 128, 64 stays 64, and zero or negative sizes give
// 1.
int Graphics_D3D11_MipBufferSide(int size) {
  int side = 1;
  while (side < size) side *= 2;
  return side;
}

void Graphics_D3D11_TileTexture(const GRAPH_TEXTURE_TILE* tile, ID3D11Texture2D** texture,
                                ID3D11ShaderResourceView** view) {
  // A null tile or a tile without a device area yields null for both the texture and the view.
  const D3D11_GRAPH_TEXTURE* a = tile ? AreaOf(*tile) : nullptr;
  *texture = a ? a->Texture : nullptr;
  *view = a ? a->ShaderResourceView : nullptr;
}

// ---- Creation and release ----

int Graphics_D3D11_Texture_Create(GRAPH_ORIG_DATA* image, int asyncFlag) {
  // Without a device this fails; an image that is not a texture counts as success and gets
  // nothing.
  if (!D3D11Api_IsDeviceCreated()) return -1;
  if (!image || !image->format.texture) return 0;
  const DXGI_FORMAT format = DxgiFormatOf(image);
  if (!image->adoptedTexture && format == DXGI_FORMAT_UNKNOWN) {
    LogWriteTextUTF16LE(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  // Per tile, creation fills in whatever is still null: the multisample texture, the plain
  // texture, the render target views, the depth buffer, the shader views, and then clears the
  // drawable targets. Objects that already exist are kept, so calling it again only fills gaps.
  const int mips = MipCountOf(image), faces = FaceCountOf(image);
  const bool cube = image->format.cubeMap != 0, drawable = image->format.drawable != 0;
  UINT samples = 1, quality = 0;
  // Multisampling is used only for non-adopted, non-cube textures on feature level 10_0 or above,
  // and the requested count and quality are clamped by the device before use.
  if (!image->adoptedTexture && image->format.multiSampleCount != 0 && !cube &&
      D3D11Module.featureLevel >= D3D_FEATURE_LEVEL_10_0) {
    samples = image->format.multiSampleCount;
    quality = image->format.multiSampleQuality;
    D3D11Api_Device_ClampMultisample_ASync(format, &samples, &quality, 0, asyncFlag);
  }
  for (int t = 0; t < image->tileCount; ++t) {
    GRAPH_TEXTURE_TILE& tile = image->tiles[t];
    image->format.backEndFlagA = 0;
    D3D11_GRAPH_TEXTURE* a = AreaOf(tile);
    if (!a) return -1;
    // An adopted texture is taken as it is: no views are made for it here, and release leaves it
    // alive.
    if (image->adoptedTexture) {
      a->Texture = static_cast<ID3D11Texture2D*>(image->adoptedTexture);
      continue;
    }
    const UINT w = static_cast<UINT>(tile.textureWidth), h = static_cast<UINT>(tile.textureHeight);
    D3D11_TEXTURE2D_DESC d{w, h, static_cast<UINT>(mips), cube ? 6u : 1u, format, {samples, quality},
                           D3D11_USAGE_DEFAULT,
                           D3D11_BIND_SHADER_RESOURCE | (drawable ? static_cast<UINT>(D3D11_BIND_RENDER_TARGET) : 0u),
                           0, cube ? static_cast<UINT>(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u};
    // The multisample texture receives the drawing, while the plain texture created next always
    // has a single sample and is the one shaders read, after
    // Graphics_D3D11_Texture_ResolveMultisample copies into it.
    if (samples > 1 && !a->MultisampleTexture) {
      if (D3D11Api_Device_CreateTexture2D_ASync(&d, nullptr, &a->MultisampleTexture, asyncFlag) != S_OK) {
        a->MultisampleTexture = nullptr;
        LogWriteTextUTF16LE(u"マルチサンプルテクスチャの作成に失敗しました\n");
        return -1;
      }
    }
    if (!a->Texture) {
      D3D11_TEXTURE2D_DESC plain = d;
      plain.SampleDesc = {1, 0};
      if (D3D11Api_Device_CreateTexture2D_ASync(&plain, nullptr, &a->Texture, asyncFlag) != S_OK) {
        a->Texture = nullptr;
        LogWriteTextUTF16LE(u"テクスチャの作成に失敗しました\n");
        return -1;
      }
    }
    if (drawable) {
      // The view array holds faces times mips entries, zero-filled so that the loop below can tell
      // which views are still missing.
      if (!a->RenderTargetViews) {
        a->RenderTargetViews = static_cast<ID3D11RenderTargetView**>(
            TrackedAllocZero(sizeof(ID3D11RenderTargetView*) * static_cast<size_t>(faces * mips), kSource, __LINE__));
        if (!a->RenderTargetViews) {
          LogWriteTextUTF16LE(u"テクスチャ用レンダーターゲットビューのアドレスを保存するためのメモリの確保に失敗しました\n");
          return -1;
        }
      }
      // Render targets point at the multisample texture when there is one, otherwise at the plain
      // texture.
      ID3D11Texture2D* drawn = a->MultisampleTexture ? a->MultisampleTexture : a->Texture;
      for (int face = 0; face < faces; ++face) {
        for (int mip = 0; mip < mips; ++mip) {
          // Views are indexed face by face, each face holding all its mips; with 6 faces and 3
          // mips, face 2 mip 1 sits at index 7.
          ID3D11RenderTargetView*& view = a->RenderTargetViews[face * mips + mip];
          if (view) continue;
          D3D11_RENDER_TARGET_VIEW_DESC v{};
          v.Format = format;
          if (cube) {
            v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
            v.Texture2DArray.MipSlice = static_cast<UINT>(mip);
            v.Texture2DArray.FirstArraySlice = static_cast<UINT>(face);
            v.Texture2DArray.ArraySize = 1;
          } else if (samples > 1) {
            v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
          } else {
            v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
            v.Texture2D.MipSlice = static_cast<UINT>(mip);
          }
          if (D3D11Api_Device_CreateRenderTargetView_ASync(drawn, &v, &view, asyncFlag) != S_OK) {
            view = nullptr;
            LogWriteFormatUTF16LE(
                u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                static_cast<int>(format), tile.textureWidth, tile.textureHeight);
            return -1;
          }
        }
      }
      // The depth format index is clamped to the table's three entries 0 to 2.
      const int depthIndex = std::clamp(image->depthBufferFormat, 0, 2);
      // Any previous depth buffer is dropped in both branches, so a depth buffer is always rebuilt
      // from scratch at the current size and sample count.
      if (!Graphics_D3D11_DepthBufferWanted(D3D11ScreenSamples.count, static_cast<int>(samples), image->hasDepthBuffer)) {
        ReleaseDepth(a, mips, asyncFlag);
      } else {
        ReleaseDepth(a, mips, asyncFlag);
        const DXGI_FORMAT depthFormat = D3D11FormatTable.depthTexture[depthIndex];
        D3D11_TEXTURE2D_DESC dd{w, h, static_cast<UINT>(mips), 1, depthFormat, {samples, quality}, D3D11_USAGE_DEFAULT,
                                D3D11_BIND_DEPTH_STENCIL, 0, 0};
        // A D16 depth texture is never bound as a shader resource; other formats try for one.
        if (depthFormat != DXGI_FORMAT_D16_UNORM) dd.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
        if (D3D11Api_Device_CreateTexture2D_ASync(&dd, nullptr, &a->DepthTexture, asyncFlag) != S_OK) {
          a->DepthTexture = nullptr;
          // If a sampleable depth texture cannot be made, a depth-only one is tried before giving
          // up.
          dd.BindFlags = D3D11_BIND_DEPTH_STENCIL;
          if (D3D11Api_Device_CreateTexture2D_ASync(&dd, nullptr, &a->DepthTexture, asyncFlag) != S_OK) {
            a->DepthTexture = nullptr;
            LogWriteTextUTF16LE(u"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました\n");
            return -1;
          }
        }
        a->DepthStencilViews = static_cast<ID3D11DepthStencilView**>(
            TrackedAllocZero(sizeof(ID3D11DepthStencilView*) * static_cast<size_t>(mips), kSource, __LINE__));
        if (!a->DepthStencilViews) {
          LogWriteTextUTF16LE(u"深度バッファ用深度ステンシルビューのアドレスを保存するためのメモリの確保に失敗しました\n");
          return -1;
        }
        for (int mip = 0; mip < mips; ++mip) {
          D3D11_DEPTH_STENCIL_VIEW_DESC v{};
          v.Format = D3D11FormatTable.depthStencilView[depthIndex];
          if (samples > 1) {
            v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
          } else {
            v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
            v.Texture2D.MipSlice = static_cast<UINT>(mip);
          }
          if (D3D11Api_Device_CreateDepthStencilView_ASync(a->DepthTexture, &v, &a->DepthStencilViews[mip],
                                                           asyncFlag) != S_OK) {
            a->DepthStencilViews[mip] = nullptr;
            LogWriteTextUTF16LE(u"深度バッファ用深度ステンシルビューの作成に失敗しました\n");
            return -1;
          }
        }
      }
    }
    // The shader view covers every mip of the plain texture, as a cube view for cube maps.
    if (!a->ShaderResourceView) {
      D3D11_SHADER_RESOURCE_VIEW_DESC v{};
      v.Format = format;
      v.ViewDimension = cube ? D3D11_SRV_DIMENSION_TEXTURECUBE : D3D11_SRV_DIMENSION_TEXTURE2D;
      v.Texture2D.MostDetailedMip = 0;
      v.Texture2D.MipLevels = static_cast<UINT>(mips);
      if (D3D11Api_Device_CreateShaderResourceView_ASync(a->Texture, &v, &a->ShaderResourceView, asyncFlag) != S_OK) {
        a->ShaderResourceView = nullptr;
        LogWriteFormatUTF16LE(u"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                              static_cast<int>(format), tile.textureWidth, tile.textureHeight);
        return -1;
      }
    }
    // The depth shader view is made only for a depth texture that actually has a format other than
    // D16, read back from the texture itself.
    if (a->DepthTexture && !a->DepthShaderResourceView) {
      const int depthIndex = std::clamp(image->depthBufferFormat, 0, 2);
      D3D11_TEXTURE2D_DESC dd{};
      D3D11Api_Texture2D_GetDesc(a->DepthTexture, &dd);
      if (dd.Format != DXGI_FORMAT_D16_UNORM) {
        D3D11_SHADER_RESOURCE_VIEW_DESC v{};
        v.Format = D3D11FormatTable.depthShaderView[depthIndex];
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        v.Texture2D.MipLevels = static_cast<UINT>(mips);
        // A depth buffer that cannot be sampled still serves as one.
        if (D3D11Api_Device_CreateShaderResourceView_ASync(a->DepthTexture, &v, &a->DepthShaderResourceView,
                                                           asyncFlag) != S_OK) {
          a->DepthShaderResourceView = nullptr;
        }
      }
    }
    // New drawable textures start cleared: colour to all zeros and depth to 1.0.
    if (drawable) {
      const float clear[4] = {0, 0, 0, 0};
      for (int i = 0; i < faces * mips; ++i) {
        if (a->RenderTargetViews[i]) D3D11Api_Context_ClearRenderTargetView_ASync(a->RenderTargetViews[i], clear, asyncFlag);
      }
      if (a->DepthStencilViews) {
        for (int m = 0; m < mips; ++m) {
          if (a->DepthStencilViews[m]) {
            D3D11Api_Context_ClearDepthStencilView_ASync(a->DepthStencilViews[m], D3D11_CLEAR_DEPTH, 1.0f, 0, asyncFlag);
          }
        }
      }
    }
  }
  return 0;
}

int Graphics_D3D11_Texture_Release(GRAPH_ORIG_DATA* image) {
  if (!image || !image->format.texture) return 0;
  // Release must be given the same mip and face counts that creation used, since they size the
  // loop over the view array.
  const int mips = MipCountOf(image), faces = FaceCountOf(image);
  for (int t = 0; t < image->tileCount; ++t) {
    D3D11_GRAPH_TEXTURE* a = AreaOf(image->tiles[t]);
    if (!a) continue;
    if (a->RenderTargetViews) {
      for (int i = 0; i < faces * mips; ++i) {
        if (a->RenderTargetViews[i]) D3D11Api_ReleaseRenderTargetView(a->RenderTargetViews[i]);
      }
      TrackedFree(a->RenderTargetViews);
      a->RenderTargetViews = nullptr;
    }
    if (a->ShaderResourceView) Graphics_D3D11_Texture_ReleaseShaderResourceView(a->ShaderResourceView);
    a->ShaderResourceView = nullptr;
    if (a->MultisampleTexture) D3D11Api_ReleaseTexture2D(a->MultisampleTexture);
    a->MultisampleTexture = nullptr;
    // An adopted texture is not released here, only forgotten.
    if (a->Texture && !image->adoptedTexture) D3D11Api_ReleaseTexture2D(a->Texture);
    a->Texture = nullptr;
    // Depth objects are released without the asynchronous flag.
    ReleaseDepth(a, mips, 0);
  }
  return 0;
}

int Graphics_D3D11_Texture_ReleaseShaderResourceView(ID3D11ShaderResourceView* view) {
  if (!view) return 0;
  // Any pixel shader slot holding the view is emptied through the state cache; pending draws are
  // flushed once, before the first slot is emptied, so queued draws that still use the view go out
  // first.
  bool held = false;
  for (int slot = 0; slot < D3D11_PS_RESOURCE_SLOTS; ++slot) {
    if (D3D11DeviceState.PSResource[slot] != view) continue;
    if (!held) FlushPending(0);
    held = true;
    ID3D11ShaderResourceView* none = nullptr;
    Graphics_D3D11_StateCache_SetPSShaderResources(slot, 1, &none);
  }
  // The batch must not keep a view that is about to go, even one not yet sent to the device.
  if (held || D3D11DrawState.TextureView == view) {
    // Clearing the draw state's texture and setting the changed flags makes the next draw bind its
    // texture again; ShaderChanged is set only when a texture had been set.
    const bool hadTexture = D3D11DrawState.Texture != nullptr;
    // The flush is skipped when one already ran above or when the draw state is marked Force.
    if (!held && !D3D11DrawState.Force) FlushPending(0);
    D3D11DrawState.Texture = nullptr;
    D3D11DrawState.TextureView = nullptr;
    D3D11DrawState.TextureChanged = 1;
    D3D11DrawState.SettingsChanged = 1;
    if (hadTexture) D3D11DrawState.ShaderChanged = 1;
  }
  D3D11Api_ReleaseShaderResourceView(view);
  return 0;
}

// ---- Staging memory ----

int Graphics_D3D11_Texture_SetupCommonBuffer(size_t size) {
  // The buffer only grows: a request for 4096 bytes with 8192 held returns at once, and a larger
  // request drops the old contents before allocating.
  D3D11_TEXTURE_STATE& s = D3D11Textures;
  if (s.commonBufferSize >= size) return 0;
  TrackedFree(s.commonBuffer);
  s.commonBuffer = nullptr;
  s.commonBufferSize = 0;
  s.commonBuffer = TrackedAlloc(size, kSource, __LINE__);
  // On failure the buffer is left null with size 0, so the next call tries again.
  if (!s.commonBuffer) {
    LogWriteTextUTF16LE(u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_Texture_SetupCommonBuffer]\n");
    return -1;
  }
  s.commonBufferSize = size;
  return 0;
}

int Graphics_D3D11_Texture_FreeTransferMemory() {
  TrackedFree(D3D11Textures.commonBuffer);
  D3D11Textures.commonBuffer = nullptr;
  D3D11Textures.commonBufferSize = 0;
  return 0;
}

int Graphics_D3D11_Texture_ResolveMultisample(D3D11_GRAPH_TEXTURE* area, UINT subresource, DXGI_FORMAT format) {
  // Nothing happens without both a multisample and a plain texture; the same subresource index is
  // used on both sides.
  if (area && area->MultisampleTexture && area->Texture) {
    D3D11Api_Context_ResolveSubresource(area->Texture, subresource, area->MultisampleTexture, subresource, format);
  }
  return 0;
}

// ---- Transfers ----

namespace {

// Staging memory of size bytes: the shared block for synchronous transfers, a private one otherwise (freed by the
// caller when private).
void* TakeStaging(size_t size, int asyncFlag, const char16_t* failure) {
  // An asynchronous transfer gets its own block, which GiveBackStaging frees; a synchronous one
  // reuses the shared block, which GiveBackStaging leaves alone.
  if (asyncFlag) {
    void* block = TrackedAlloc(size, kSource, __LINE__);
    if (!block) LogWriteTextUTF16LE(failure);
    return block;
  }
  if (Graphics_D3D11_Texture_SetupCommonBuffer(size) < 0) return nullptr;
  return D3D11Textures.commonBuffer;
}

void GiveBackStaging(void* block, int asyncFlag) {
  if (asyncFlag) TrackedFree(block);
}

// The image's face k: its pixels start k image-heights of rows further on.
BASEIMAGE Face(const BASEIMAGE& image, int k) {
  // Faces are stacked vertically in one pixel block; with height 256 and pitch 1024, face 2 starts
  // 524288 bytes in. An image without pixels is returned unchanged.
  BASEIMAGE f = image;
  if (image.pixels) {
    f.pixels = static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(k) * image.height * image.pitch;
  }
  return f;
}

// The image's texels can be copied into a texture of that format byte for byte.
bool SameTexelLayout(const PIXELFORMAT& image, const PIXELFORMAT& texture) {
  // Every field that decides byte layout must match: kind, channel count and bits, float flag,
  // bytes per pixel, colour bits and all four masks.
  return image.kind == texture.kind && image.channelCount == texture.channelCount &&
         image.channelBits == texture.channelBits && image.isFloat == texture.isFloat &&
         image.bytesPerPixel == texture.bytesPerPixel && image.colorBits == texture.colorBits &&
         image.redMask == texture.redMask && image.greenMask == texture.greenMask &&
         image.blueMask == texture.blueMask && image.alphaMask == texture.alphaMask;
}

int ConvertInto(void* staging, int pitch, const PIXELFORMAT* format, const BASEIMAGE& image, const BASEIMAGE* alpha,
                const RECT& sourceRect, const GRAPH_ORIG_DATA* orig, int option1, int option2) {
  // The first option keys the transparent colour into alpha where the texture has alpha and no alpha image
  // gives it; the second (a blend image) takes its alpha from the colour image's red.
  const bool keyToAlpha = option1 && format->alphaWidth != 0 && !alpha;
  // A missing alpha image passes null pixels, zero pitch and no format.
  return ConvertPixelFormatBlt(staging, pitch, format, image.pixels, image.pitch, &image.format,
                               alpha ? alpha->pixels : nullptr, alpha ? alpha->pitch : 0,
                               alpha ? &alpha->format : nullptr, 0, 0, &sourceRect, 0, keyToAlpha ? 1 : 0,
                               orig->transparentColor, 0, 0, option2 ? 1 : 0, 0, 0);
}

}  // namespace

int Graphics_D3D11_Texture_BltImage(const RECT* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                    const BASEIMAGE* alphaImage, int option1, int option2, int perTexture,
                                    int asyncFlag) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  // Pending draws go out before any texel changes, even when the arguments turn out to be invalid.
  FlushPending(asyncFlag);
  if (!sourceRect || !image) return -1;
  // Block-compressed sources are passed to the clipping helpers, which may then align rectangles
  // differently.
  const int compressed = BlockCompressed(image->format.kind) ? 1 : 0;
  const int width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
  // An empty or inverted source rectangle is a successful no-op.
  if (width <= 0 || height <= 0) return 0;
  int noWait = asyncFlag;
  // When asynchronous, the handle lookup gets a flag it may use instead of waiting.
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph, asyncFlag ? &noWait : nullptr);
  if (!g || !g->image) return -1;
  GRAPH_ORIG_DATA* orig = g->image;
  const PIXELFORMAT* format = Graphics_D3D11_FormatPixelFormat(DxgiFormatOf(orig));
  const POINT origin{sourceRect->left, sourceRect->top};
  auto transfer = [&](const GRAPH_TEXTURE_TILE& tile, const RECT& textureRect, const RECT& source) {
    D3D11_GRAPH_TEXTURE* a = AreaOf(tile);
    if (!a || !a->Texture) return -1;
    // Images with fewer than two mips take the single-level path; the rest go through the mip
    // path.
    if (orig->mipCount < 2) {
      return Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(orig, &source, &textureRect, a->Texture,
                                                                  tile.textureWidth, tile.textureHeight, tile.usedWidth,
                                                                  tile.usedHeight, image, alphaImage, format, option1,
                                                                  option2, asyncFlag);
    }
    return Graphics_D3D11_Texture_BltImageMip(orig, &source, &textureRect, a->Texture, tile.textureWidth,
                                              tile.textureHeight, image, alphaImage, format, option1, option2,
                                              asyncFlag);
  };
  // The per-texture mode clips the transfer against every tile of the image, the other mode
  // against each draw entry of the handle; a negative clip result means the tile is not touched
  // and is skipped. The first failed transfer stops the loop, leaving earlier tiles already
  // updated.
  if (perTexture) {
    for (int t = 0; t < orig->tileCount; ++t) {
      RECT textureRect{}, source{};
      if (Graphics_ClipTransferRectToTile(&orig->tiles[t], origin, width, height, destX, destY, &textureRect, &source,
                                          compressed) < 0) {
        continue;
      }
      if (transfer(orig->tiles[t], textureRect, source) < 0) return -1;
    }
  } else {
    for (int i = 0; i < g->drawInfoCount; ++i) {
      const GRAPH_TILE_DRAW_INFO& info = g->drawInfo[i];
      RECT textureRect{}, source{};
      if (!info.tile || Graphics_ClipTransferRectToImage(&info, origin, width, height, destX, destY, &textureRect,
                                                         &source, compressed) < 0) {
        continue;
      }
      if (transfer(*info.tile, textureRect, source) < 0) return -1;
    }
  }
  return 0;
}

int Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(GRAPH_ORIG_DATA* orig, const RECT* sourceRect,
                                                        const RECT* textureRect, ID3D11Texture2D* texture,
                                                        int textureWidth, int textureHeight, int usedWidth,
                                                        int usedHeight, const BASEIMAGE* image,
                                                        const BASEIMAGE* alphaImage, const PIXELFORMAT* format,
                                                        int option1, int option2, int asyncFlag) {
  // Texture-ready block data is uploaded as it is, per face, and must cover the whole texture;
  // everything else is converted into staging memory first.
  const bool blocks = BlocksForTexture(image->format.kind);
  const int faces = FaceCountOf(orig);
  const RECT& t = *textureRect;
  // e and f add one extra column or row when the tile's used area is smaller than the texture and
  // the transfer reaches the used edge; with used width 100, texture width 128 and a right edge of
  // 100, e is 1 and the upload box ends at 101.
  const int e = usedWidth < textureWidth && t.right == usedWidth ? 1 : 0;
  const int f = usedHeight < textureHeight && t.bottom == usedHeight ? 1 : 0;
  void* staging = nullptr;
  int pitch = 0;
  if (!blocks) {
    if (!format) return -1;
    const int bpp = format->bytesPerPixel;
    // The staging area is sized for the whole used area plus the extra column and row, and each
    // row is (used width plus e) times bytes per pixel long.
    pitch = (usedWidth + e) * bpp;
    staging = TakeStaging(static_cast<size_t>(usedHeight + f) * static_cast<size_t>(pitch), asyncFlag,
                          u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt]\n");
    if (!staging) return -1;
  }
  const bool whole = t.left == 0 && t.top == 0 && t.right == textureWidth && t.bottom == textureHeight;
  for (int k = 0; k < faces; ++k) {
    const BASEIMAGE face = Face(*image, k);
    if (blocks) {
      // Block data that would cover only part of the texture is reported and that face is skipped.
      if (!whole) {
        LogWriteTextUTF16LE(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        continue;
      }
      const int bits = image->format.colorBits;
      // Face k of block data starts k times width times height times bits over 8 bytes into the
      // pixels.
      const uint8_t* pixels = static_cast<const uint8_t*>(image->pixels) +
                              static_cast<size_t>(k) * image->width * image->height * bits / 8;
      const D3D11_BOX box{0, 0, 0, static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight), 1};
      D3D11Api_Context_UpdateSubresource_ASync(texture, static_cast<UINT>(k), &box, pixels,
                                               static_cast<UINT>(bits * 4 / 8 * textureWidth), 0, asyncFlag);
      continue;
    }
    const BASEIMAGE* alpha = alphaImage;
    BASEIMAGE alphaFace{};
    if (alphaImage) {
      alphaFace = Face(*alphaImage, k);
      alpha = &alphaFace;
    }
    // A face that fails to convert is skipped without failing the call.
    if (ConvertInto(staging, pitch, format, face, alpha, *sourceRect, orig, option1, option2) < 0) continue;
    const int w = t.right - t.left, h = t.bottom - t.top, bpp = format->bytesPerPixel;
    auto* bytes = static_cast<uint8_t*>(staging);
    // The texel beyond the image's last column and row repeats them, so that filtering at the edge reads no
    // stale texels.
    if (e && (bpp == 2 || bpp == 4)) {
      // The extra column is copied only for 2- and 4-byte texels; the extra row is always copied
      // when f is set and includes the extra column.
      for (int y = 0; y < h; ++y) std::memcpy(bytes + y * pitch + w * bpp, bytes + y * pitch + (w - 1) * bpp, bpp);
    }
    if (f) std::memcpy(bytes + h * pitch, bytes + (h - 1) * pitch, static_cast<size_t>(w + e) * bpp);
    // Each face is written to array slice k with a box grown by e and f.
    const D3D11_BOX box{static_cast<UINT>(t.left), static_cast<UINT>(t.top), 0, static_cast<UINT>(t.right + e),
                        static_cast<UINT>(t.bottom + f), 1};
    D3D11Api_Context_UpdateSubresource_ASync(texture, static_cast<UINT>(k), &box, staging, static_cast<UINT>(pitch), 0,
                                             asyncFlag);
  }
  // The staging block goes back whatever happened to each face.
  GiveBackStaging(staging, asyncFlag);
  return 0;
}

int Graphics_D3D11_Texture_BltImageMip(GRAPH_ORIG_DATA* orig, const RECT* sourceRect, const RECT* textureRect,
                                       ID3D11Texture2D* texture, int textureWidth, int textureHeight,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, const PIXELFORMAT* format,
                                       int option1, int option2, int asyncFlag) {
  // Subresources are numbered mips times face plus level; with 4 mips, face 1 level 2 is
  // subresource 6.
  const int mips = MipCountOf(orig), faces = FaceCountOf(orig);
  const RECT& t = *textureRect;
  const bool whole = t.left == 0 && t.top == 0 && t.right == textureWidth && t.bottom == textureHeight;
  const bool compressed = BlockCompressed(image->format.kind);
  // When the transfer covers the whole texture and the image carries at least as many levels, its
  // own levels are uploaded; otherwise level 0 is built from the source and the lower levels are
  // made by halving.
  if (whole && image->mipCount >= mips) {
    // The image's own levels go up as they are only when its texels are laid out as the texture's; an ARGB8
    // file into an RGBA8 texture would otherwise show red and blue swapped, so such levels are converted one by
    // one.
    if (!compressed && !format) return -1;
    // Compressed levels are always sent as they are; uncompressed levels are converted one at a
    // time into a staging area the size of level 0, which holds every smaller level too.
    const bool asTheyAre = compressed || SameTexelLayout(image->format, *format);
    void* converted = nullptr;
    if (!asTheyAre) {
      converted = TakeStaging(static_cast<size_t>(textureWidth) * textureHeight * format->bytesPerPixel, asyncFlag,
                              u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
      if (!converted) return -1;
    }
    const int bits = image->format.colorBits;
    const uint8_t* pixels = static_cast<const uint8_t*>(image->pixels);
    int result = 0;
    for (int face = 0; face < faces && result == 0; ++face) {
      int w = textureWidth, h = textureHeight;
      for (int level = 0; level < mips; ++level) {
        // Compressed levels are padded up to whole 4 by 4 blocks, so a 2 by 2 level uploads as a 4
        // by 4 box.
        const int bw = compressed ? (w + 3) / 4 * 4 : w, bh = compressed ? (h + 3) / 4 * 4 : h;
        // For compressed data each block row is (w plus 3) over 4 blocks of bits times 2 bytes; 64
        // texels at 4 bits gives 16 blocks and 128 bytes per row.
        UINT rowPitch = compressed ? static_cast<UINT>((w + 3) / 4 * (bits * 4 / 8) * 4)
                                   : static_cast<UINT>(w * image->format.bytesPerPixel);
        const void* data = pixels;
        if (!asTheyAre) {
          BASEIMAGE levelImage = *image;
          levelImage.width = w;
          levelImage.height = h;
          levelImage.pitch = static_cast<int32_t>(rowPitch);
          levelImage.pixels = const_cast<uint8_t*>(pixels);
          levelImage.mipCount = 0;
          levelImage.cubeFaceCount = 0;
          // After conversion the data's row pitch is the texture format's, not the image's.
          rowPitch = static_cast<UINT>(w * format->bytesPerPixel);
          if (ConvertInto(converted, static_cast<int>(rowPitch), format, levelImage, nullptr, RECT{0, 0, w, h}, orig,
                          option1, option2) < 0) {
            result = -1;
            break;
          }
          data = converted;
        }
        const D3D11_BOX box{0, 0, 0, static_cast<UINT>(bw), static_cast<UINT>(bh), 1};
        D3D11Api_Context_UpdateSubresource_ASync(texture, static_cast<UINT>(mips * face + level), &box, data,
                                                 rowPitch, 0, asyncFlag);
        // Moves on to the next level in the packed source; for the 64 by 64, 4-bit example that is
        // 4 times 16 times 16 times 2, or 2048 bytes. Levels follow each other across faces, so
        // the pointer is not reset per face.
        pixels += compressed ? static_cast<size_t>(bits) * ((h + 3) / 4) * ((w + 3) / 4) * 2
                             : static_cast<size_t>(w) * h * image->format.bytesPerPixel;
        // Sizes halve down to 1: 64, 32, 16 and so on.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
      }
    }
    if (converted) GiveBackStaging(converted, asyncFlag);
    return result;
  }
  // Compressed sources cannot be converted and mipped here; this is reported and counts as
  // success.
  if (compressed) {
    LogWriteTextUTF16LE(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
    return 0;
  }
  if (!format) return -1;
  // Working buffers use power-of-two sides, so a 100 by 60 rectangle gets 128 by 64 and halving
  // stays exact.
  const int sideW = Graphics_D3D11_MipBufferSide(t.right - t.left);
  const int sideH = Graphics_D3D11_MipBufferSide(t.bottom - t.top);
  const int bpp = format->bytesPerPixel, pitch = sideW * bpp;
  const size_t half = static_cast<size_t>(pitch) * static_cast<size_t>(sideH);
  void* block = TakeStaging(half * 2, asyncFlag, u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
  if (!block) return -1;
  // Two equal halves alternate by level parity: level 0 is in the first, level 1 is halved from it
  // into the second, level 2 goes back into the first, and so on.
  uint8_t* halves[2] = {static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + half};
  int result = 0;
  for (int face = 0; face < faces && result == 0; ++face) {
    const BASEIMAGE faceImage = Face(*image, face);
    BASEIMAGE alphaFace{};
    if (alphaImage) alphaFace = Face(*alphaImage, face);
    // The half is zeroed before conversion so that texels outside the source rectangle upload as
    // zero.
    std::memset(halves[0], 0, half);
    if (ConvertInto(halves[0], pitch, format, faceImage, alphaImage ? &alphaFace : nullptr, *sourceRect, orig, option1,
                    option2) < 0) {
      // A face that fails to convert is skipped; a failed shrink ends the whole transfer with -1.
      continue;
    }
    int w = sideW, h = sideH;
    for (int level = 0; level < mips; ++level) {
      uint8_t* current = halves[level & 1];
      if (level > 0) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        if (ShrinkImageHalf(format, current, pitch, halves[(level - 1) & 1], pitch, 0, 0, 0, 0, w, h) < 0) {
          result = -1;
          break;
        }
        w = nw;
        h = nh;
      }
      // Each level writes only the texture rectangle scaled to that level, at least one texel wide
      // and tall.
      const D3D11_BOX box = Graphics_D3D11_MipLevelBox(t, level);
      D3D11Api_Context_UpdateSubresource_ASync(texture, static_cast<UINT>(mips * face + level), &box, current,
                                               static_cast<UINT>(pitch), 0, asyncFlag);
    }
  }
  // The block is returned even when a shrink failed.
  GiveBackStaging(block, asyncFlag);
  return result;
}
