/*
 * Creates, fills, releases and re-creates the Direct3D 9 objects kept in the device areas of
 * shadow-map and buffer handle records. Each record's area is reached by casting its deviceArea.
 * The create functions make only the objects whose slots are still null, so the same call serves
 * both first creation and the rebuild after a release has nulled the slots. Buffers are made
 * write-only in the default pool and are filled from the record's system copy through one shared
 * lock-and-copy template. Graphics_D3D9_HandleObjects_Recreate walks the live settled handles of
 * each kind and calls the create functions again with no async flag.
 */
#include "library/graphics/d3d9/d3d9_handle_objects.h"

#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/shader_handle.h"

#include <cstring>

// The area accessors below reinterpret deviceArea as these structs, so neither struct may grow
// past that space.
static_assert(sizeof(D3D9_SHADOWMAP_AREA) <= 64 && sizeof(D3D9_BUFFER_AREA) <= 64,
              "the records' device areas hold 64 bytes");

namespace {

// The shadow maps' colour slots: a 16-bit map, float or not.
constexpr int kShadowMapSlot = 42;
// These are indices into D3D9FormatChoices.colour. A slot holding D3DFMT_UNKNOWN means no usable
// format, and Create reports that as a failure.
constexpr int kShadowMapFloatSlot = 43;
// The 3-D vertex of kind 0: position, normal, diffuse, specular and two coordinate pairs.
constexpr DWORD kVertex3DFvf = 0x2D2;

// The pointer is nulled even when it was already null, so a later Create sees the slot as missing
// and rebuilds it. A second call releases nothing.
void ReleaseAndClear(IUnknown*& object, void* async) {
  if (object != nullptr) D3D9Api_Release_ASync(object, async);
  object = nullptr;
}

// Index 2 gives depth32 and 1 gives depth24. Any other value, 0 included, gives depth16.
D3DFORMAT DepthFormat(int index) {
  return index == 2 ? D3D9FormatChoices.depth32 : index == 1 ? D3D9FormatChoices.depth24 : D3D9FormatChoices.depth16;
}

// The locked range starts at first*elementSize and is count*elementSize bytes long. For example,
// elementSize 32, first 10 and count 4 lock 128 bytes at offset 320.
template <class Buffer>
int WriteData(BUFFER_HANDLE_DATA* record, int first, const void* data, int count, const char16_t* failure) {
  D3D9_BUFFER_AREA* area = Graphics_D3D9_BufferArea(record);
  // A missing area, a missing device buffer or a count of zero or less returns 0 with nothing
  // written. This lets writes made while the device object is absent succeed.
  if (area == nullptr || area->buffer == nullptr || count <= 0) return 0;
  // Null data or a negative first only fails once there is a buffer to write into.
  if (data == nullptr || first < 0) return -1;
  auto* buffer = static_cast<Buffer*>(area->buffer);
  const UINT size = static_cast<UINT>(record->elementSize);
  void* bits = nullptr;
  // The lock uses flags 0. A failed lock, or one that returns no pointer, logs the message the
  // caller passed in.
  if (D3D9Api_Buffer_Lock(buffer, static_cast<UINT>(first) * size, static_cast<UINT>(count) * size, &bits, 0) !=
          D3D_OK ||
      bits == nullptr) {
    LogWriteTextUTF16LE(failure);
    return -1;
  }
  // The copy is exactly the size that was locked, and the buffer is unlocked straight after so the
  // device can use it.
  std::memcpy(bits, data, static_cast<size_t>(count) * size);
  D3D9Api_Buffer_Unlock(buffer);
  return 0;
}

}  // namespace

// A null record gives a null area, and every function below treats that as a failure or a no-op.
D3D9_SHADOWMAP_AREA* Graphics_D3D9_ShadowMapArea(SHADOWMAP_HANDLE_DATA* shadowMap) {
  return shadowMap != nullptr ? static_cast<D3D9_SHADOWMAP_AREA*>(shadowMap->deviceArea) : nullptr;
}

D3D9_BUFFER_AREA* Graphics_D3D9_BufferArea(BUFFER_HANDLE_DATA* buffer) {
  return buffer != nullptr ? static_cast<D3D9_BUFFER_AREA*>(buffer->deviceArea) : nullptr;
}

// These return the slots themselves rather than their contents, so the loss release can release
// the objects and null them in place.
IUnknown** Graphics_D3D9_ShadowMapObjects(SHADOWMAP_HANDLE_DATA* shadowMap) {
  D3D9_SHADOWMAP_AREA* area = Graphics_D3D9_ShadowMapArea(shadowMap);
  return area != nullptr ? area->objects : nullptr;
}

IUnknown** Graphics_D3D9_BufferDeviceObject(BUFFER_HANDLE_DATA* buffer) {
  D3D9_BUFFER_AREA* area = Graphics_D3D9_BufferArea(buffer);
  return area != nullptr ? &area->buffer : nullptr;
}

IDirect3DTexture9* Graphics_D3D9_ShadowMapTexture(SHADOWMAP_HANDLE_DATA* shadowMap) {
  D3D9_SHADOWMAP_AREA* area = Graphics_D3D9_ShadowMapArea(shadowMap);
  return area != nullptr ? area->Texture() : nullptr;
}

// The device must exist. Any failure partway leaves the objects already made in place, and a later
// call makes only the rest.
int Graphics_D3D9_ShadowMap_Create(SHADOWMAP_HANDLE_DATA* shadowMap, void* asyncFlag) {
  D3D9_SHADOWMAP_AREA* area = Graphics_D3D9_ShadowMapArea(shadowMap);
  if (area == nullptr || !D3D9Api_IsDeviceCreated()) return -1;
  // Every shadow map is a 16-bit render target with a 16-bit depth surface.
  area->formatIndex = shadowMap->floatFormat ? kShadowMapFloatSlot : kShadowMapSlot;
  area->depthIndex = 0;
  const D3DFORMAT format = D3D9FormatChoices.colour[area->formatIndex];
  // A slot with no chosen format fails before any object is made.
  if (format == D3DFMT_UNKNOWN) {
    LogWriteTextUTF16LE(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const UINT w = static_cast<UINT>(shadowMap->width), h = static_cast<UINT>(shadowMap->height);
  if (area->objects[2] == nullptr) {
    IDirect3DSurface9* depth = nullptr;
    // The depth surface matches the texture's size, has no multisampling and uses the 16-bit depth
    // choice, because depthIndex is 0.
    if (D3D9Api_Device_CreateDepthStencilSurface_ASync(w, h, DepthFormat(area->depthIndex), D3DMULTISAMPLE_NONE, 0,
                                                       0, &depth, nullptr, asyncFlag) != D3D_OK) {
      LogWriteTextUTF16LE(u"シャドウマップ用深度サーフェスの作成に失敗しました\n");
      return -1;
    }
    area->objects[2] = depth;
  }
  if (area->objects[0] == nullptr) {
    IDirect3DTexture9* texture = nullptr;
    // Render-target textures must live in D3DPOOL_DEFAULT. That is why they are lost with the
    // device and remade by Recreate.
    if (D3D9Api_Device_CreateTexture_ASync(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture, nullptr,
                                           asyncFlag) != D3D_OK) {
      LogWriteTextUTF16LE(u"シャドウマップ用テクスチャの作成に失敗しました\n");
      return -1;
    }
    area->objects[0] = texture;
  }
  if (area->objects[1] == nullptr) {
    IDirect3DSurface9* surface = nullptr;
    // The level-0 surface is taken from objects[0], so this step must come after the texture
    // exists.
    if (D3D9Api_Texture_GetSurfaceLevel_ASync(area->Texture(), 0, &surface, asyncFlag) != D3D_OK) {
      LogWriteTextUTF16LE(u"シャドウマップ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
      return -1;
    }
    area->objects[1] = surface;
  }
  return 0;
}

int Graphics_D3D9_ShadowMap_Release(SHADOWMAP_HANDLE_DATA* shadowMap) {
  D3D9_SHADOWMAP_AREA* area = Graphics_D3D9_ShadowMapArea(shadowMap);
  if (area == nullptr) return 0;
  // Objects are released in reverse order of creation: depth surface, then surface, then texture,
  // so the surface goes before the texture it came from. The function returns 0 even when there is
  // no area.
  for (int i = 2; i >= 0; --i) ReleaseAndClear(area->objects[i], nullptr);
  return 0;
}

int Graphics_D3D9_Buffer_Create(BUFFER_HANDLE_DATA* buffer, int vertex, int kind, void* asyncFlag) {
  D3D9_BUFFER_AREA* area = Graphics_D3D9_BufferArea(buffer);
  if (area == nullptr || !D3D9Api_IsDeviceCreated()) return -1;
  // The kind is stored before the check for an existing buffer, so it is recorded even when
  // nothing new is made. An existing buffer is left untouched and 0 is returned.
  area->kind = kind;
  if (area->buffer != nullptr) return 0;
  if (buffer->elementCount <= 0 || buffer->elementSize <= 0) return -1;
  const UINT length = static_cast<UINT>(buffer->elementCount) * static_cast<UINT>(buffer->elementSize);
  if (vertex) {
    // Vertex kinds other than 0 and 1 create nothing and return 0.
    if (kind != 0 && kind != 1) return 0;
    IDirect3DVertexBuffer9* made = nullptr;
    // Kind 0 gets the 3-D vertex FVF and kind 1 gets none. Any negative HRESULT counts as a
    // failure.
    if (D3D9Api_Device_CreateVertexBuffer_ASync(length, D3DUSAGE_WRITEONLY, kind == 0 ? kVertex3DFvf : 0,
                                                D3DPOOL_DEFAULT, &made, asyncFlag) < 0) {
      LogWriteTextUTF16LE(u"頂点バッファの作成に失敗しました\n");
      return -1;
    }
    area->buffer = made;
    // When the record keeps a system copy, all elementCount elements are written from it. Without
    // one the new buffer is left unfilled and 0 is returned.
    return buffer->systemCopy != nullptr
               ? Graphics_D3D9_Buffer_WriteVertexData(buffer, 0, buffer->systemCopy, buffer->elementCount)
               : 0;
  }
  IDirect3DIndexBuffer9* made = nullptr;
  // Kind 1 gives 32-bit indices, and every other kind gives 16-bit.
  if (D3D9Api_Device_CreateIndexBuffer_ASync(length, D3DUSAGE_WRITEONLY, kind == 1 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                             D3DPOOL_DEFAULT, &made, asyncFlag) < 0) {
    LogWriteTextUTF16LE(u"インデックスバッファの作成に失敗しました\n");
    return -1;
  }
  area->buffer = made;
  return buffer->systemCopy != nullptr
             ? Graphics_D3D9_Buffer_WriteIndexData(buffer, 0, buffer->systemCopy, buffer->elementCount)
             : 0;
}

int Graphics_D3D9_Buffer_WriteVertexData(BUFFER_HANDLE_DATA* buffer, int first, const void* data, int count) {
  return WriteData<IDirect3DVertexBuffer9>(buffer, first, data, count, u"頂点バッファのロックに失敗しました\n");
}

int Graphics_D3D9_Buffer_WriteIndexData(BUFFER_HANDLE_DATA* buffer, int first, const void* data, int count) {
  return WriteData<IDirect3DIndexBuffer9>(buffer, first, data, count, u"インデックスバッファのロックに失敗しました\n");
}

int Graphics_D3D9_Buffer_Release(BUFFER_HANDLE_DATA* buffer) {
  D3D9_BUFFER_AREA* area = Graphics_D3D9_BufferArea(buffer);
  if (area != nullptr) ReleaseAndClear(area->buffer, nullptr);
  return 0;
}

// Return values are ignored here, so a handle whose create fails keeps its null slots until the
// next call.
void Graphics_D3D9_HandleObjects_Recreate() {
  if (!D3D9Api_IsDeviceCreated()) return;
  HandleForEachLiveSettled(HANDLE_TYPE_SHADOW_MAP, [](HANDLE_COMMON_HEAD* head) {
    Graphics_D3D9_ShadowMap_Create(reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(head), nullptr);
  });
  if (!D3D9Module.mixedVertexProcessing && !D3D9Caps.vertexShader20) return;
  HandleForEachLiveSettled(HANDLE_TYPE_VERTEX_BUFFER, [](HANDLE_COMMON_HEAD* head) {
    auto* buffer = reinterpret_cast<BUFFER_HANDLE_DATA*>(head);
    // The kind stored at first creation is passed back, so each buffer is rebuilt with its
    // original layout.
    Graphics_D3D9_Buffer_Create(buffer, 1, Graphics_D3D9_BufferArea(buffer)->kind, nullptr);
  });
  HandleForEachLiveSettled(HANDLE_TYPE_INDEX_BUFFER, [](HANDLE_COMMON_HEAD* head) {
    auto* buffer = reinterpret_cast<BUFFER_HANDLE_DATA*>(head);
    Graphics_D3D9_Buffer_Create(buffer, 0, Graphics_D3D9_BufferArea(buffer)->kind, nullptr);
  });
}
