/*
 * Creates, releases and rebuilds the Direct3D 9 objects behind each tile of a graph, and offers
 * helpers for edge texels and float channels. Texture_Create walks the tiles that have a device
 * area and fills each record through CreateRecord: for a drawable 2D graph the multisample render
 * target and depth surface, then the texture, then the level-0 surface of every face, and finally
 * clears drawable surfaces. Texture_Release frees those same objects and nulls them.
 * Device_RecreateResources rebuilds the cache objects, every graph's textures, the handle objects
 * and any user shader whose device object is empty, in that order.
 */
#include "library/graphics/d3d9/d3d9_textures.h"

#include "library/core/log.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shader_handle.h"

#include <cstring>

namespace {

// Nulling after Release makes a second call harmless, and the null checks in CreateRecord then
// rebuild the object.
template <class T>
void ReleaseAndClear(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// An index of 2 picks the 32-bit choice and 1 the 24-bit one; any other value, including 0 or a
// negative one, picks 16-bit.
D3DFORMAT DepthFormat(int index) {
  return index == 2 ? D3D9FormatChoices.depth32 : index == 1 ? D3D9FormatChoices.depth24 : D3D9FormatChoices.depth16;
}

int Fail(const char16_t* text) {
  LogWriteTextUTF16LE(text);
  return -1;
}

// One texture record of a graph (Algorithm of texture creation, steps 1 to 5).
int CreateRecord(GRAPH_ORIG_DATA* image, GRAPH_TEXTURE_TILE& tile, D3DFORMAT format, void* async) {
  // The texture, its surfaces and the multisample surface are made only where the pointer is null,
  // so a call after Release rebuilds just what is missing.
  D3D9_TEXTURE_RECORD& r = *Graphics_D3D9_TextureRecord(&tile);
  const TEXTURE_FORMAT_DESC& f = image->format;
  const bool target = f.drawable != 0;
  const bool cube = f.cubeMap != 0;
  const UINT width = static_cast<UINT>(tile.textureWidth), height = static_cast<UINT>(tile.textureHeight);
  // A managed texture is placed in D3DPOOL_MANAGED only when it is not a render target (see the
  // pool below).
  r.managed = f.backEndFlagA && !D3D9Api_IsDirect3DExCreated() ? 1 : 0;
  if (target && !cube) {
    D3DMULTISAMPLE_TYPE samples = static_cast<D3DMULTISAMPLE_TYPE>(f.multiSampleCount);
    DWORD quality = f.multiSampleQuality;
    // The samples and quality written back by this check are the values stored in the record and
    // used for both surfaces below.
    if (samples > 0) D3D9Api_Direct3D_CheckMultiSampleParam_ASync(format, &samples, &quality, 0, async);
    r.multiSampleCount = samples;
    r.multiSampleQuality = static_cast<int>(quality);
    if (samples > 0 && r.multisampleSurface == nullptr) {
      if (D3D9Api_Device_CreateRenderTarget_ASync(width, height, format, samples, quality, 0,
                                                  &r.multisampleSurface, nullptr, async) != D3D_OK) {
        r.multisampleSurface = nullptr;
        return Fail(u"書き込み専用サーフェスの作成に失敗しました\n");
      }
    }
    // The screen is never multisampled here, so a multisampled target needs a depth surface of its own.
    if (image->hasDepthBuffer || samples > 0) {
      // Unlike the other objects, the depth surface is released and made again on every call.
      ReleaseAndClear(r.depthSurface);
      if (D3D9Api_Device_CreateDepthStencilSurface_ASync(width, height, DepthFormat(image->depthBufferFormat), samples,
                                                         quality, 0, &r.depthSurface, nullptr, async) != D3D_OK) {
        r.depthSurface = nullptr;
        return Fail(u"書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
      }
    } else {
      ReleaseAndClear(r.depthSurface);
    }
  }
  const DWORD usage = target ? D3DUSAGE_RENDERTARGET : 0;
  // Render targets must live in D3DPOOL_DEFAULT under Direct3D 9, so the managed flag only affects
  // textures that cannot be drawn to.
  const D3DPOOL pool = r.managed && !target ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
  // A mipCount of 0 means a single level; 4 gives four levels.
  const UINT levels = f.mipCount == 0 ? 1 : f.mipCount;
  if (r.texture == nullptr) {
    if (cube) {
      IDirect3DCubeTexture9* t = nullptr;
      if (D3D9Api_Device_CreateCubeTexture_ASync(width, levels, usage, format, pool, &t, nullptr, async) != D3D_OK) {
        return Fail(u"キューブマップテクスチャの作成に失敗しました\n");
      }
      r.texture = t;
    } else {
      IDirect3DTexture9* t = nullptr;
      if (D3D9Api_Device_CreateTexture_ASync(width, height, levels, usage, format, pool, &t, nullptr, async) !=
          D3D_OK) {
        return Fail(u"テクスチャの作成に失敗しました\n");
      }
      r.texture = t;
    }
  }
  if (cube) {
    // Faces 0 to 5 follow the D3DCUBEMAP_FACES order. Faces that already exist are skipped, and on
    // a failure the faces fetched earlier stay in the record for Release to free.
    for (int face = 0; face < 6; ++face) {
      if (r.surfaces[face] != nullptr) continue;
      if (D3D9Api_CubeTexture_GetCubeMapSurface_ASync(static_cast<IDirect3DCubeTexture9*>(r.texture),
                                                      static_cast<D3DCUBEMAP_FACES>(face), 0, &r.surfaces[face],
                                                      async) != D3D_OK) {
        r.surfaces[face] = nullptr;
        return Fail(u"キューブテクスチャのサーフェスアドレスの取得に失敗しました\n");
      }
    }
  } else if (r.surfaces[0] == nullptr) {
    if (D3D9Api_Texture_GetSurfaceLevel_ASync(static_cast<IDirect3DTexture9*>(r.texture), 0, &r.surfaces[0],
                                              async) != D3D_OK) {
      r.surfaces[0] = nullptr;
      return Fail(u"テクスチャのサーフェスアドレスの取得に失敗しました\n");
    }
  }
  // Each render target is filled with 0, which is every face for a cube and only surfaces[0] for a
  // 2D texture, because the other entries stay null.
  if (target) {
    for (IDirect3DSurface9* s : r.surfaces) {
      if (s != nullptr) D3D9Api_Device_ColorFill_ASync(s, nullptr, 0, async);
    }
  }
  return 0;
}

}  // namespace

// The cast relies on deviceArea holding a D3D9_TEXTURE_RECORD; callers skip tiles whose area is
// null.
D3D9_TEXTURE_RECORD* Graphics_D3D9_TextureRecord(const GRAPH_TEXTURE_TILE* tile) {
  return static_cast<D3D9_TEXTURE_RECORD*>(tile->deviceArea);
}

IDirect3DTexture9* Graphics_D3D9_GraphTexture(GRAPH_HANDLE_DATA* graph) {
  // This returns only for a plain 2D texture graph with a record on its first tile, and that
  // texture may still be null if it has not been created yet.
  if (graph == nullptr || graph->image == nullptr || !graph->image->format.texture || graph->image->format.cubeMap ||
      graph->image->tileCount < 1 || graph->image->tiles[0].deviceArea == nullptr) {
    return nullptr;
  }
  return static_cast<IDirect3DTexture9*>(Graphics_D3D9_TextureRecord(&graph->image->tiles[0])->texture);
}

D3DFORMAT Graphics_D3D9_TextureFormat(const GRAPH_ORIG_DATA* image) {
  const int index = image->colorFormat;
  // An out-of-range slot gives D3DFMT_UNKNOWN, which Texture_Create reports as a failure.
  if (index < 0 || index >= kD3D9ColourSlotCount) return D3DFMT_UNKNOWN;
  return D3D9FormatChoices.colour[index];
}

int Graphics_D3D9_Texture_Create(GRAPH_ORIG_DATA* image, void* asyncFlag) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // A graph that is not a texture needs no device objects here, so it counts as success.
  if (!image->format.texture) return 0;
  const D3DFORMAT format = Graphics_D3D9_TextureFormat(image);
  if (format == D3DFMT_UNKNOWN) {
    return Fail(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
  }
  // Clearing the flag on the graph itself keeps managed at 0 for this call and for every later
  // one.
  if (D3D9Api_IsDirect3DExCreated()) image->format.backEndFlagA = 0;
  for (int i = 0; i < image->tileCount; ++i) {
    // The first failing tile stops the loop, and tiles handled earlier keep their objects.
    if (image->tiles[i].deviceArea == nullptr) continue;
    if (CreateRecord(image, image->tiles[i], format, asyncFlag) < 0) return -1;
  }
  return 0;
}

int Graphics_D3D9_Texture_Release(GRAPH_ORIG_DATA* image) {
  if (image == nullptr || !image->format.texture) return 0;
  for (int i = 0; i < image->tileCount; ++i) {
    if (image->tiles[i].deviceArea == nullptr) continue;
    D3D9_TEXTURE_RECORD& r = *Graphics_D3D9_TextureRecord(&image->tiles[i]);
    // Only the device objects are freed; the record stays, so Texture_Create can fill it again.
    for (auto*& s : r.surfaces) ReleaseAndClear(s);
    ReleaseAndClear(r.multisampleSurface);
    ReleaseAndClear(r.depthSurface);
    ReleaseAndClear(r.texture);
  }
  return 0;
}

// The rows must have room for width+1 pixels when extraColumn is set and for height+1 rows when
// extraRow is set. For example, with width 3 and 4 bytes per pixel, bytes 8 to 11 of each row are
// copied to bytes 12 to 15.
void Graphics_D3D9_RepeatEdges(uint8_t* rows, int pitch, int width, int height, int pixelBytes, int extraColumn,
                               int extraRow) {
  if (width <= 0 || height <= 0 || pixelBytes <= 0) return;
  const size_t bytes = static_cast<size_t>(pixelBytes);
  if (extraColumn) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = rows + static_cast<ptrdiff_t>(y) * pitch;
      std::memcpy(row + static_cast<size_t>(width) * bytes, row + static_cast<size_t>(width - 1) * bytes, bytes);
    }
  }
  if (extraRow) {
    uint8_t* last = rows + static_cast<ptrdiff_t>(height - 1) * pitch;
    // Only width pixels are copied here; the corner pixel of the extra column is filled just
    // below.
    std::memcpy(last + pitch, last, static_cast<size_t>(width) * bytes);
    // The corner repeats the pixel diagonally inside.
    if (extraColumn) {
      std::memcpy(last + pitch + static_cast<size_t>(width) * bytes, last + static_cast<size_t>(width - 1) * bytes,
                  bytes);
    }
  }
}

// NaN also gives 0, because !(value > 0) holds for it. Other values are truncated, not rounded:
// 0.5 gives 127.
int Graphics_D3D9_FloatChannelToByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<int>(value * 255.0f);
}

int Graphics_D3D9_SysMemTexture_GetForOrig(GRAPH_ORIG_DATA* image, const GRAPH_TEXTURE_TILE* tile, void* asyncFlag) {
  if (image == nullptr || tile == nullptr) return -1;
  // Levels follow the same rule as CreateRecord, so the cache texture matches the graph's texture
  // in size, level count and format.
  const int levels = image->format.mipCount == 0 ? 1 : image->format.mipCount;
  const int index = Graphics_D3D9_SysMemTexture_Get(image->format.cubeMap, tile->textureWidth, tile->textureHeight,
                                                    levels, Graphics_D3D9_TextureFormat(image), asyncFlag);
  return index < 0 ? -1 : index;
}

int Graphics_D3D9_Device_RecreateResources() {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  // Cache objects are rebuilt before the graph textures, so later uploads find them ready.
  Graphics_D3D9_SysMemCache_RecreateObjects();
  const HANDLE_TYPE_TABLE& graphs = HandleTypeTables[HANDLE_TYPE_GRAPH];
  if (graphs.initialised && graphs.liveCount > 0) {
    // Only the range of used slots is walked, and empty slots are skipped. The result of
    // Texture_Create is ignored, so one failing graph does not stop the rest.
    for (int slot = graphs.lowestUsedSlot; slot <= graphs.highestUsedSlot; ++slot) {
      auto* graph = reinterpret_cast<GRAPH_HANDLE_DATA*>(graphs.slots[slot]);
      if (graph != nullptr && graph->image != nullptr) Graphics_D3D9_Texture_Create(graph->image, nullptr);
    }
  }
  Graphics_D3D9_HandleObjects_Recreate();
  // User shaders from their kept code.
  const HANDLE_TYPE_TABLE& shaders = HandleTypeTables[HANDLE_TYPE_SHADER];
  if (shaders.initialised && shaders.liveCount > 0) {
    for (int slot = shaders.lowestUsedSlot; slot <= shaders.highestUsedSlot; ++slot) {
      auto* shader = reinterpret_cast<SHADER_HANDLE_DATA*>(shaders.slots[slot]);
      if (shader == nullptr || shader->code == nullptr) continue;
      void** object = Graphics_D3D9_ShaderDeviceObject(shader);
      // A shader that already has a device object is left alone. Kinds other than pixel and vertex
      // are skipped, and creation results are ignored.
      if (object == nullptr || *object != nullptr) continue;
      const auto* code = static_cast<const DWORD*>(shader->code);
      if (shader->kind == SHADER_KIND_PIXEL) {
        D3D9Api_Device_CreatePixelShader(code, reinterpret_cast<IDirect3DPixelShader9**>(object));
      } else if (shader->kind == SHADER_KIND_VERTEX) {
        D3D9Api_Device_CreateVertexShader(code, reinterpret_cast<IDirect3DVertexShader9**>(object));
      }
    }
  }
  return 0;
}
