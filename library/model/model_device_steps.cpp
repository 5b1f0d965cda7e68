/*
 * Creates and releases the device-side vertex storage of models for Direct3D 9 and Direct3D 11,
 * choosing the path by GraphicsApiKind. Per-instance storage lives on each model's triangle lists
 * and is made by walking frames, meshes and lists that carry shape data. Shared buffers hang off
 * the base in one chain per kind. Releasing a base's shared buffers resets every list's record
 * pointer and offsets, then releases the per-instance buffers of each of its models whose loads
 * are settled.
 */
#include "library/model/model_device_steps.h"

#include "library/core/tracked_memory.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_d3d11_shaders.h"
#include "library/model/model_system.h"

namespace {

// Frees through the tracked allocator and nulls the caller's field, so the field no longer points
// at the freed block.
template <typename T>
void FreeAndClear(T*& block) {
  TrackedFree(block);
  block = nullptr;
}

// Null-tolerant, so lists and records that never got a device object pass through without a call.
void ReleaseD3D9(IUnknown* object) {
  if (object) D3D9Api_Release_ASync(object, nullptr);
}

void ReleaseD3D11(ID3D11Buffer* buffer) {
  if (buffer) D3D11Api_ReleaseBuffer_ASync(buffer, 0);
}

}  // namespace

// 0 for other APIs and on success, -1 for a dead handle or a failed allocation or creation. Lists
// that already hold storage are skipped, so a repeated call only fills in what is missing.
int MDL_SetupModelVertexBuffer(int model, int asyncFlag) {
  if (GraphicsApiKind != GRAPHICS_API_D3D9 && GraphicsApiKind != GRAPHICS_API_D3D11) return 0;
  // A loader thread asks without waiting for the handle's own pending load.
  MDL_MODEL* m = MDL_GetModel(model, asyncFlag);
  if (!m || !m->base) return -1;
  const bool d3d9 = GraphicsApiKind == GRAPHICS_API_D3D9;
  const bool rigidQualifies = D3D9Module.mixedVertexProcessing != 0;
  const bool skinnedQualifies = ModelShaderCodeSetUp != 0;
  // Under Direct3D 9 a rigid list (vertex type 0) needs mixed vertex processing and any other type
  // needs the model shader code; with neither, no list could qualify.
  if (d3d9 && !rigidQualifies && !skinnedQualifies) return 0;
  const MDL_MODEL_BASE* base = m->base;
  for (int f = 0; f < base->frameCount; ++f) {
    const MDL_FRAME_BASE& frameBase = base->frames[f];
    // Only frames with shapes, and meshes with shape data, get per-instance storage.
    if (frameBase.shapeCount == 0) continue;
    MDL_FRAME& frame = m->frames[f];
    for (int k = 0; k < frameBase.meshCount; ++k) {
      const MDL_MESH_BASE& meshBase = frameBase.meshes[k];
      if (!meshBase.shapeData) continue;
      MDL_MESH& mesh = frame.meshes[k];
      for (int l = 0; l < meshBase.triangleListCount; ++l) {
        const MDL_TRIANGLE_LIST_BASE& listBase = meshBase.triangleLists[l];
        MDL_TRIANGLE_LIST& list = mesh.triangleLists[l];
        const MDL_VERTEX_BUFFER* record = listBase.vertexBuffer;
        if (d3d9) {
          const bool qualifies = listBase.vertexType == 0 ? rigidQualifies : skinnedQualifies;
          if (!qualifies || list.d3d9VertexBuffer || !record) continue;
          // Sized as vertex count x the shared record's stride, e.g. 300 vertices of a 32-byte
          // stride give 9600 bytes, dynamic and write-only in the default pool.
          D3D9Api_Device_CreateVertexBuffer_ASync(
              static_cast<UINT>(listBase.vertexCount * record->stride), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
              record->d3d9Fvf, D3DPOOL_DEFAULT, &list.d3d9VertexBuffer, reinterpret_cast<void*>(static_cast<intptr_t>(asyncFlag)));
        } else if (listBase.vertexType == 3) {
          if (list.d3d11Positions) continue;
          // Type 3 lists get a tracked system block of 12 bytes per vertex instead of a device
          // buffer, e.g. 100 vertices take 1200 bytes.
          list.d3d11Positions = TrackedAlloc(static_cast<size_t>(listBase.vertexCount) * 12, __FILE__, __LINE__);
          // Lists filled before the failure keep their storage; a later call skips them.
          if (!list.d3d11Positions) return -1;
        } else {
          if (list.d3d11VertexBuffer || !record) continue;
          D3D11_BUFFER_DESC desc{};
          desc.ByteWidth = static_cast<UINT>(listBase.vertexCount * record->stride);
          desc.Usage = D3D11_USAGE_DEFAULT;
          desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
          if (D3D11Api_Device_CreateBuffer_ASync(&desc, nullptr, &list.d3d11VertexBuffer, asyncFlag) < 0) return -1;
        }
        // Set only for a list that got new storage; lists skipped by continue leave both flags as
        // they are.
        m->shapeRefresh = 1;
        frame.shapeRefresh = 1;
      }
    }
  }
  return 0;
}

int MDL_TerminateModelBaseDeviceData(MDL_MODEL_BASE*) { return 0; }

// Both system copies are freed under Direct3D 9, only the second under Direct3D 11, none for other
// APIs; always 0.
int MDL_ReleaseTriangleListMemory(MDL_TRIANGLE_LIST_BASE* list) {
  switch (GraphicsApiKind) {
    case GRAPHICS_API_D3D9:
      FreeAndClear(list->systemCopies[0]);
      FreeAndClear(list->systemCopies[1]);
      break;
    case GRAPHICS_API_D3D11:
      // Direct3D 11 makes no fixed-function copy in the first place.
      FreeAndClear(list->systemCopies[1]);
      break;
    default:
      break;
  }
  return 0;
}

int MDL_ReleaseModelBaseVertexBuffers(int base) {
  if (GraphicsApiKind != GRAPHICS_API_D3D9 && GraphicsApiKind != GRAPHICS_API_D3D11) return 0;
  MDL_MODEL_BASE* b = MDL_GetModelBase(base);
  if (!b) return -1;
  // Nothing built yet means nothing to release.
  if (!b->vertexBuffersReady) return 0;
  for (int kind = 0; kind < MDL_VERTEX_BUFFER_KINDS; ++kind) {
    for (MDL_VERTEX_BUFFER* v = b->firstVertexBuffers[kind]; v;) {
      // Read before the record is freed.
      MDL_VERTEX_BUFFER* next = v->next;
      if (GraphicsApiKind == GRAPHICS_API_D3D9) {
        ReleaseD3D9(v->d3d9VertexBuffer);
        ReleaseD3D9(v->d3d9IndexBuffer);
      } else {
        ReleaseD3D11(v->d3d11VertexBuffer);
        ReleaseD3D11(v->d3d11IndexBuffer);
      }
      TrackedFree(v);
      v = next;
    }
    b->vertexBufferCounts[kind] = 0;
    b->firstVertexBuffers[kind] = nullptr;
    b->lastVertexBuffers[kind] = nullptr;
  }
  b->vertexBufferTotal = 0;
  // Every list's record pointer, base vertex and first index referred to the freed records, so
  // they are reset.
  for (int l = 0; l < b->triangleListCount; ++l) {
    b->triangleLists[l].vertexBuffer = nullptr;
    b->triangleLists[l].baseVertex = 0;
    b->triangleLists[l].firstIndex = 0;
  }
  b->vertexBuffersReady = 0;
  // Models with loads still pending are skipped and keep their per-instance buffers.
  for (MDL_MODEL* m = b->firstModel; m; m = m->next) {
    if (m->head.pendingLoads == 0) MDL_ReleaseModelVertexBuffers(m->head.handle);
  }
  return 0;
}

int MDL_ReleaseModelVertexBuffers(int model) {
  if (GraphicsApiKind != GRAPHICS_API_D3D9 && GraphicsApiKind != GRAPHICS_API_D3D11) return 0;
  MDL_MODEL* m = MDL_GetModel(model);
  if (!m) return -1;
  if (!m->base || m->base->triangleListCount == 0) return 0;
  for (int l = 0; l < m->base->triangleListCount; ++l) {
    MDL_TRIANGLE_LIST& list = m->triangleLists[l];
    if (GraphicsApiKind == GRAPHICS_API_D3D9) {
      ReleaseD3D9(list.d3d9VertexBuffer);
      list.d3d9VertexBuffer = nullptr;
    } else {
      FreeAndClear(list.d3d11Positions);
      // The Direct3D 11 per-instance buffer is released with the synchronous call, unlike the
      // shared buffers.
      if (list.d3d11VertexBuffer) D3D11Api_ReleaseBuffer(list.d3d11VertexBuffer);
      list.d3d11VertexBuffer = nullptr;
    }
  }
  return 0;
}

int MDL_TerminateDeviceData() {
  // Only Direct3D 11 keeps system-wide device data here: the model shaders and the scratch block,
  // whose size is zeroed with it.
  if (GraphicsApiKind == GRAPHICS_API_D3D11) {
    MDL_D3D11_ReleaseShaders();
    FreeAndClear(ModelSystem.d3d11Scratch);
    ModelSystem.d3d11ScratchSize = 0;
  }
  return 0;
}
