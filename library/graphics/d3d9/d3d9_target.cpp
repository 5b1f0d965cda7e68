/*
 * Clears, reads back and copies the current draw target on Direct3D 9, and picks the depth surface
 * to bind for it. Each entry point that touches the target first issues batched vertices and any
 * pending model draw and ends the scene, so the device has every earlier draw before the target is
 * read or changed. The draw target resolves to a shadow map's surface, the first texture record of
 * a graph, or the screen (the sub back buffer when one is set). Lock and Unlock share
 * D3D9TargetLock: Lock either locks the back buffer directly and records lockedSurface, or copies
 * the rectangle into a system-memory cache surface and records memorySurface and cacheIndex, and
 * Unlock must follow to unlock and give that entry back. ReadPixel and the non-drawable path of
 * CopyRect read through Graphics_LockDrawScreenBuffer and Graphics_UnlockDrawScreenBuffer.
 */
#include "library/graphics/d3d9/d3d9_target.h"

#include "library/core/log.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"

#include <cstring>

// Starts with no surface held and cacheIndex -1, the same state Unlock leaves behind.
D3D9_TARGET_LOCK D3D9TargetLock{nullptr, nullptr, -1};
// Stays null until installed, and while it is null CopyMovieFrame fails with -1.
IDirect3DSurface9* (*D3D9MovieFrameSurface)(MOVIE_HANDLE_DATA* movie) = nullptr;

namespace {

// Short alias of the module state, which holds the back buffer and the main depth buffer read
// below.
D3D9_MODULE_STATE& M = D3D9Module;

// Batched vertices and a pending model draw go to the device first, then the scene is ended, so a
// clear, lock or copy sees everything drawn so far.
void FlushAndEndScene() {
  Graphics_FlushPendingVertices();
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
  Graphics_D3D9_Device_EndSceneOnce();
}

// A set sub back buffer stands in for the back buffer everywhere the screen is meant.
IDirect3DSurface9* ScreenSurface() {
  return D3D9Scene.subBackBuffer != nullptr ? D3D9Scene.subBackBuffer : M.backBuffer;
}

// Null when the graph has no original image, is not a texture, or has no tiles; otherwise the
// record of tile 0, so a graph of several tiles is seen only through its first.
D3D9_TEXTURE_RECORD* FirstRecord(const GRAPH_HANDLE_DATA* graph) {
  if (graph == nullptr || graph->image == nullptr || !graph->image->format.texture || graph->image->tileCount < 1) {
    return nullptr;
  }
  return Graphics_D3D9_TextureRecord(&graph->image->tiles[0]);
}

// Where a graph's (0, 0) lies in its first texture.
POINT TextureOrigin(const GRAPH_HANDLE_DATA* graph) {
  // Example: a graph at imageX 40 in an image whose tile 0 starts at x 32 lies at x 8 of the
  // texture.
  return POINT{graph->imageX - graph->image->tiles[0].x, graph->imageY - graph->image->tiles[0].y};
}

// Null for a null or non-texture graph, and for a record that has no depth surface.
IDirect3DSurface9* DepthSurfaceOf(const GRAPH_HANDLE_DATA* graph) {
  const D3D9_TEXTURE_RECORD* r = FirstRecord(graph);
  return r != nullptr ? r->depthSurface : nullptr;
}

// Null unless the handle's type is a shadow map.
SHADOWMAP_HANDLE_DATA* ShadowMapTarget(int handle) {
  return HandleTypeOf(handle) == SHADOWMAP_HANDLE_TYPE ? GetShadowMapHandleData(handle) : nullptr;
}

// A null surface or a failed GetDesc answers false, so the size test never picks a missing main
// depth buffer.
bool SurfaceAtLeast(IDirect3DSurface9* surface, int width, int height) {
  D3DSURFACE_DESC desc{};
  if (surface == nullptr || DirectXApi_GetDesc(surface, &desc) != D3D_OK) return false;
  return static_cast<int>(desc.Width) >= width && static_cast<int>(desc.Height) >= height;
}

}  // namespace

int Graphics_D3D9_Target_Clear(const RECT* rect) {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  const int target = DrawSettings.renderTargetGraph[0];
  // A pending load of the draw target completes inside the look-up.
  GRAPH_HANDLE_DATA* graph = GetGraphHandleData(target);
  // The shadow-map look-up only runs when the handle is not a graph.
  SHADOWMAP_HANDLE_DATA* shadowMap = graph == nullptr ? ShadowMapTarget(target) : nullptr;
  FlushAndEndScene();
  IDirect3DSurface9* surface = nullptr;
  if (shadowMap != nullptr) {
    surface = Graphics_D3D9_ShadowMapArea(shadowMap)->Surface();
  } else if (graph != nullptr) {
    const D3D9_TEXTURE_RECORD* r = FirstRecord(graph);
    const int face = DrawSettings.renderTargetSurface[0];
    // A face outside 0..5 or a graph without a record leaves surface null; the clear then goes to
    // whatever render target 0 already is, and the masked swap is skipped.
    surface = r != nullptr && face >= 0 && face < 6 ? r->surfaces[face] : nullptr;
  } else {
    surface = ScreenSurface();
  }
  // While masked drawing is on, render target 0 is the mask's work screen: the clear goes to the real target.
  const bool masked = IsMaskDrawingActive() != 0;
  if (masked && surface != nullptr) D3D9Api_Device_SetRenderTarget(0, surface);
  // The viewport spans the whole draw target so the clear is not cut to the draw area; it is
  // narrowed back at the end.
  D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(DrawSettings.drawTargetWidth),
                        static_cast<DWORD>(DrawSettings.drawTargetHeight), 0.0f, 1.0f};
  Graphics_D3D9_StateCache_SetViewport(&viewport);
  // Background RGBA packed as D3DCOLOR ARGB: red 255, green 128, blue 0, alpha 255 give
  // 0xFFFF8000.
  const D3DCOLOR colour = static_cast<D3DCOLOR>(
      (BackgroundColorRGBA[3] & 0xFF) << 24 | (BackgroundColorRGBA[0] & 0xFF) << 16 |
      (BackgroundColorRGBA[1] & 0xFF) << 8 | (BackgroundColorRGBA[2] & 0xFF));
  D3DRECT area{};
  if (rect != nullptr) area = D3DRECT{rect->left, rect->top, rect->right, rect->bottom};
  // With a null rect the count is 0 and the whole viewport is cleared.
  D3D9Api_Device_Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &area : nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
  // The Z clear is only issued when a main depth buffer exists, and sets every depth to 1.0.
  if (M.depthBuffer != nullptr) {
    D3D9Api_Device_Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &area : nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  }
  if (masked && surface != nullptr) {
    // The mask's work screen is taken from the device state cache, which the direct
    // SetRenderTarget above did not change.
    IDirect3DSurface9* maskScreen = D3D9DeviceState.renderTargets[0];
    if (maskScreen != nullptr) D3D9Api_Device_SetRenderTarget(0, maskScreen);
  }
  const RECT& clip = DrawSettings.drawArea;
  // Restores the draw-area viewport that the full-target clear viewport replaced.
  Graphics_D3D9_StateCache_SetViewportRect(clip.left, clip.top, clip.right, clip.bottom);
  return 0;
}

int Graphics_D3D9_Target_Lock(const RECT* rect, BASEIMAGE* image, GRAPH_HANDLE_DATA* graph, int face, int mip,
                              int readOnly, int tile) {
  if (!D3D9Api_IsDeviceCreated() || rect == nullptr || image == nullptr) return -1;
  FlushAndEndScene();
  IDirect3DSurface9* source = nullptr;
  // A level below the top is fetched for the lock and let go at its end; the top level's surface is the record's.
  IDirect3DSurface9* level = nullptr;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  RECT area = *rect;
  if (graph != nullptr) {
    GRAPH_ORIG_DATA* orig = graph->image;
    // An out-of-range tile, a tile without a device area, a bad face or a missing texture fail
    // before any surface is fetched, so nothing needs releasing.
    if (orig == nullptr || tile < 0 || tile >= orig->tileCount || orig->tiles[tile].deviceArea == nullptr) return -1;
    const D3D9_TEXTURE_RECORD* r = Graphics_D3D9_TextureRecord(&orig->tiles[tile]);
    if (face < 0 || face >= 6 || r->texture == nullptr) return -1;
    // A level below the top is fetched with a reference that releaseLevel drops on every path
    // after this point.
    if (mip > 0) {
      const HRESULT hr =
          orig->format.cubeMap
              ? D3D9Api_CubeTexture_GetCubeMapSurface_ASync(static_cast<IDirect3DCubeTexture9*>(r->texture),
                                                            static_cast<D3DCUBEMAP_FACES>(face),
                                                            static_cast<UINT>(mip), &level, nullptr)
              : D3D9Api_Texture_GetSurfaceLevel(static_cast<IDirect3DTexture9*>(r->texture), static_cast<UINT>(mip),
                                                &level);
      if (hr != D3D_OK || level == nullptr) return -1;
      source = level;
    } else {
      // At the top level the record's multisample surface, when it has one, is read instead of the
      // face surface.
      source = r->multisampleSurface != nullptr ? r->multisampleSurface : r->surfaces[face];
    }
    format = Graphics_D3D9_TextureFormat(orig);
    // The rectangle is the graph's; a graph made from part of an image starts inside the texture.
    if (mip == 0) {
      // Only the top level is offset; a lower level's rectangle is used as the caller gave it.
      const int dx = graph->imageX - orig->tiles[tile].x, dy = graph->imageY - orig->tiles[tile].y;
      area = RECT{rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
    }
  } else {
    source = ScreenSurface();
    format = D3D9FormatChoices.screenFormat;
  }
  const auto releaseLevel = [&] {
    if (level != nullptr) level->Release();
    level = nullptr;
  };
  const PIXELFORMAT* pixelFormat = Graphics_D3D9_Format_GetPixelFormat(format);
  // The size comes from the caller's rectangle, which the offset area shares.
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  // An empty rectangle, an unknown pixel format or no source fails, dropping any fetched level.
  if (source == nullptr || pixelFormat == nullptr || width <= 0 || height <= 0) {
    releaseLevel();
    return -1;
  }
  // The image points straight into locked memory, so its pixels stay readable only until Unlock.
  const auto describe = [&](const D3DLOCKED_RECT& locked) {
    *image = BASEIMAGE{};
    image->format = *pixelFormat;
    image->width = width;
    image->height = height;
    image->pitch = locked.Pitch;
    image->pixels = locked.pBits;
  };
  D3DLOCKED_RECT locked{};
  // The direct lock is tried only for the screen and only when the device caps allow it; a failed
  // LockRect falls through to the copy path.
  if (graph == nullptr && D3D9Caps.useBackBufferLock &&
      D3D9Api_Surface_LockRect(source, &locked, &area, readOnly ? D3DLOCK_READONLY : 0) == D3D_OK) {
    D3D9TargetLock.lockedSurface = source;
    describe(locked);
    return 0;
  }
  IDirect3DSurface9* copy = nullptr;
  // A temporary non-multisampled render target of the rectangle's size takes the rectangle by
  // StretchRect, and GetRenderTargetData then moves it into system memory.
  if (D3D9Api_Device_CreateRenderTarget(static_cast<UINT>(width), static_cast<UINT>(height), format,
                                        D3DMULTISAMPLE_NONE, 0, 0, &copy, nullptr) != D3D_OK) {
    LogWriteTextUTF16LE(u"バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
    releaseLevel();
    return -1;
  }
  // With a null asyncFlag the wait runs on the calling thread; a negative index is a creation
  // failure or the end of the program.
  const int index = Graphics_D3D9_SysMemSurface_Wait(width, height, format, nullptr);
  if (index < 0) {
    copy->Release();
    releaseLevel();
    LogWriteTextUTF16LE(u"バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
    return -1;
  }
  IDirect3DSurface9* memory = D3D9SysMemCaches.surfaces[index].surface;
  // The steps stop at the first failure; the copy is locked read-only whatever readOnly says,
  // since Unlock never writes it back to the target.
  const bool ok = D3D9Api_Device_StretchRect(source, &area, copy, nullptr, D3DTEXF_NONE) == D3D_OK &&
                  D3D9Api_Device_GetRenderTargetData(copy, memory) == D3D_OK &&
                  D3D9Api_Surface_LockRect(memory, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK;
  // The render target and any fetched level go on success too; the pixels now live in the cache
  // surface.
  copy->Release();
  releaseLevel();
  if (!ok) {
    // On failure the cache entry goes back at once, since Unlock will not see it.
    Graphics_D3D9_SysMemSurface_Release(index, nullptr);
    return -1;
  }
  D3D9TargetLock.memorySurface = memory;
  D3D9TargetLock.cacheIndex = index;
  describe(locked);
  return 0;
}

// The copy path is checked first; with nothing locked the call does nothing and still answers 0.
int Graphics_D3D9_Target_Unlock() {
  D3D9_TARGET_LOCK& l = D3D9TargetLock;
  if (l.memorySurface != nullptr) {
    D3D9Api_Surface_UnlockRect(l.memorySurface);
    // Giving the entry back marks it free and starts its idle time.
    Graphics_D3D9_SysMemSurface_Release(l.cacheIndex, nullptr);
    l.memorySurface = nullptr;
    l.cacheIndex = -1;
  } else if (l.lockedSurface != nullptr) {
    D3D9Api_Surface_UnlockRect(l.lockedSurface);
    l.lockedSurface = nullptr;
  }
  return 0;
}

int Graphics_D3D9_Target_ReadPixel(int x, int y) {
  FlushAndEndScene();
  const RECT r{x, y, x + 1, y + 1};
  BASEIMAGE image{};
  // A 1x1 rectangle at (x, y) is locked through the draw-screen lock, with graph, face and mip
  // passed as -1.
  if (Graphics_LockDrawScreenBuffer(&r, &image, -1, -1, -1, 0, 0) < 0) return -1;
  const PIXELFORMAT& f = image.format;
  int red = 0, green = 0, blue = 0;
  const auto* bytes = static_cast<const uint8_t*>(image.pixels);
  if (f.isFloat) {
    // Channels the format lacks read as 1.0.
    float c[3] = {1.0f, 1.0f, 1.0f};
    // Up to three channels are read: a one-channel float format leaves green and blue at 1.0
    // before they are turned into bytes.
    for (int i = 0; i < f.channelCount && i < 3; ++i) {
      if (f.channelBits == 16) {
        uint16_t h;
        std::memcpy(&h, bytes + i * 2, 2);
        c[i] = HalfToFloat(h);
      } else {
        std::memcpy(&c[i], bytes + i * 4, 4);
      }
    }
    red = Graphics_D3D9_FloatChannelToByte(c[0]);
    green = Graphics_D3D9_FloatChannelToByte(c[1]);
    blue = Graphics_D3D9_FloatChannelToByte(c[2]);
  } else if (f.bytesPerPixel == 2 || f.bytesPerPixel == 4) {
    uint32_t value = 0;
    if (f.bytesPerPixel == 2) {
      uint16_t v;
      std::memcpy(&v, bytes, 2);
      value = v;
    } else {
      std::memcpy(&value, bytes, 4);
    }
    UnpackColorByFormat(&f, value, &red, &green, &blue, nullptr);
  }
  Graphics_UnlockDrawScreenBuffer();
  // Alpha is forced to 0xFF: red 255, green 0, blue 128 give 0xFFFF0080, which is a negative int.
  return static_cast<int>(0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                          static_cast<uint32_t>(blue));
}

// Order of choice: a shadow map's own depth; under masked drawing the main depth buffer; for a
// graph target the set depth graph when it is at least the target's size, then the graph's own
// depth surface, then the main buffer when it is large enough, else none; for the screen the depth
// graph when it covers the graph-mode size, else the main buffer.
int Graphics_D3D9_Target_ApplyDepthBuffer() {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  const int target = DrawSettings.renderTargetGraph[0];
  // Only a handle above 0 is looked up as the depth graph.
  GRAPH_HANDLE_DATA* depthGraph =
      DrawSettings.depthBufferGraph > 0 ? GetGraphHandleData(DrawSettings.depthBufferGraph) : nullptr;
  IDirect3DSurface9* depthOfGraph = DepthSurfaceOf(depthGraph);
  IDirect3DSurface9* depth = nullptr;
  if (SHADOWMAP_HANDLE_DATA* shadowMap = ShadowMapTarget(target)) {
    depth = Graphics_D3D9_ShadowMapArea(shadowMap)->DepthSurface();
  } else if (IsMaskDrawingActive()) {
    depth = M.depthBuffer;
  } else if (GRAPH_HANDLE_DATA* graph = GetGraphHandleData(target)) {
    if (depthOfGraph != nullptr && depthGraph->width >= graph->width && depthGraph->height >= graph->height) {
      depth = depthOfGraph;
    } else if (IDirect3DSurface9* own = DepthSurfaceOf(graph)) {
      depth = own;
    } else if (SurfaceAtLeast(M.depthBuffer, graph->width, graph->height)) {
      depth = M.depthBuffer;
    }
  } else {
    int width = 0, height = 0;
    GetGraphModeSize(&width, &height);
    depth = depthOfGraph != nullptr && depthGraph->width >= width && depthGraph->height >= height ? depthOfGraph
                                                                                                  : M.depthBuffer;
  }
  D3D9Api_Device_SetDepthStencilSurface(depth);
  return 0;
}

int Graphics_D3D9_Texture_CopyRect(GRAPH_HANDLE_DATA* destination, GRAPH_HANDLE_DATA* sourceGraph, int readOnly,
                                   int face, const RECT* sourceRect, int destX, int destY) {
  if (!D3D9Api_IsDeviceCreated() || destination == nullptr || destination->image == nullptr || sourceRect == nullptr) {
    return -1;
  }
  FlushAndEndScene();
  GRAPH_ORIG_DATA* orig = destination->image;
  // A drawable destination is copied on the device with StretchRect; any other graph goes through
  // a read-back and an upload.
  if (orig->format.drawable) {
    const D3D9_TEXTURE_RECORD* into = FirstRecord(destination);
    IDirect3DSurface9* source = nullptr;
    if (sourceGraph != nullptr) {
      const D3D9_TEXTURE_RECORD* from = FirstRecord(sourceGraph);
      if (from != nullptr) {
        // The multisample surface is preferred; otherwise the face must lie in 0..5.
        source = from->multisampleSurface != nullptr ? from->multisampleSurface
                                                     : (face >= 0 && face < 6 ? from->surfaces[face] : nullptr);
      }
    } else {
      source = ScreenSurface();
    }
    if (into == nullptr || into->surfaces[0] == nullptr || source == nullptr) return -1;
    // Rectangles and points are the graphs'; a graph made from part of an image starts inside its texture.
    const POINT at = TextureOrigin(destination);
    const POINT sourceAt = sourceGraph != nullptr ? TextureOrigin(sourceGraph) : POINT{0, 0};
    const RECT from{sourceRect->left + sourceAt.x, sourceRect->top + sourceAt.y, sourceRect->right + sourceAt.x,
                    sourceRect->bottom + sourceAt.y};
    // The destination keeps the source's size, so nothing is scaled: source (10, 10)-(50, 30) to
    // (5, 5) with both origins 0 gives (5, 5)-(45, 25).
    const RECT to{destX + at.x, destY + at.y, destX + at.x + sourceRect->right - sourceRect->left,
                  destY + at.y + sourceRect->bottom - sourceRect->top};
    return D3D9Api_Device_StretchRect(source, &from, into->surfaces[0], &to, D3DTEXF_NONE) == D3D_OK ? 0 : -1;
  }
  // A plain graph cannot be drawn into: the rectangle is read back and uploaded.
  const int source = sourceGraph != nullptr ? sourceGraph->head.handle : DrawSettings.renderTargetGraph[0];
  BASEIMAGE image{};
  if (Graphics_LockDrawScreenBuffer(sourceRect, &image, source, face, 0, readOnly, 0) < 0) return -1;
  // The locked image begins at the rectangle's top-left, so all of it is the transfer source.
  const RECT whole{0, 0, image.width, image.height};
  const int result =
      Graphics_TransferBaseImageToGraph(&whole, destX, destY, destination->head.handle, &image, nullptr, 0, 0, 0,
                                        nullptr);
  // The unlock follows the transfer, because the image points into the locked memory.
  Graphics_UnlockDrawScreenBuffer();
  return result < 0 ? -1 : 0;
}

int Graphics_D3D9_Texture_CopyMovieFrame(MOVIE_HANDLE_DATA* movie, GRAPH_HANDLE_DATA* graph) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  IDirect3DSurface9* frame = D3D9MovieFrameSurface != nullptr ? D3D9MovieFrameSurface(movie) : nullptr;
  const D3D9_TEXTURE_RECORD* r = FirstRecord(graph);
  // A missing frame surface, record or top surface fails before anything is copied.
  if (frame == nullptr || r == nullptr || r->surfaces[0] == nullptr) return -1;
  const GRAPH_TEXTURE_TILE& tile = graph->image->tiles[0];
  // One rectangle of the tile's texture size serves as both source and destination, so the frame
  // is copied unscaled; the StretchRect result is not checked.
  const RECT rect{0, 0, tile.textureWidth, tile.textureHeight};
  D3D9Api_Device_StretchRect(frame, &rect, r->surfaces[0], &rect, D3DTEXF_NONE);
  return 0;
}
