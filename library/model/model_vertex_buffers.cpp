/*
 * Builds a model base's shared Direct3D 9 or Direct3D 11 vertex and index buffers and fills them
 * from its triangle lists. Setup drops any old records, then places each drawable list at the tail
 * record of its format kind and starts a new record before either limit would be reached. It then
 * creates the device buffers for each record and writes each list's vertices and 16-bit indices,
 * repeated once per packed instance. Direct3D 9 writes into locked buffers, which are unlocked
 * afterwards. Direct3D 11 writes into CPU copies, which are uploaded and then freed. Records form
 * one doubly linked chain per kind, with counts kept in the base. Lists point into these records,
 * and dropping a record clears those pointers.
 */
#include "library/model/model_vertex_buffers.h"

#include "library/core/tracked_memory.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_device_steps.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The Direct3D 9 asynchronous calls take their flag as a pointer, so the int is widened through
// intptr_t.
void* AsyncArg(int async) { return reinterpret_cast<void*>(static_cast<intptr_t>(async)); }

bool D3D9() { return GraphicsApiKind == GRAPHICS_API_D3D9; }

// Direct3D 11 layouts always carry two texture sets. Under Direct3D 9 the count comes from the
// mesh, or 0 for a list without a mesh.
int ListUv(const MDL_TRIANGLE_LIST_BASE& list) {
  return D3D9() ? MDL_D3D9_KindUv(list.mesh ? list.mesh->texCoordSetCount : 0) : 2;
}

// A list the body places: types 0-2 everywhere, free-bone lists only under Direct3D 11.
bool Placed(const MDL_TRIANGLE_LIST_BASE& list) { return list.vertexType < (D3D9() ? 3 : 4); }

int KindOf(const MDL_MODEL_BASE& base, const MDL_TRIANGLE_LIST_BASE& list) {
  return MDL_VertexFormatKind(ListUv(list), MDL_MeshHasNormalMap(list.mesh), MDL_ListGroup(base, list));
}

// Under Direct3D 9, a non-null data pointer means the buffer is still locked, so it is unlocked
// before release. Under Direct3D 11, the data pointers are CPU copies and are freed. All pointers
// end up null.
void ReleaseRecordObjects(MDL_VERTEX_BUFFER* v, int async) {
  if (D3D9()) {
    if (v->d3d9VertexBuffer) {
      if (v->vertexData) D3D9Api_Buffer_Unlock_ASync(v->d3d9VertexBuffer, AsyncArg(async));
      D3D9Api_Release_ASync(v->d3d9VertexBuffer, AsyncArg(async));
    }
    if (v->d3d9IndexBuffer) {
      if (v->indexData) D3D9Api_Buffer_Unlock_ASync(v->d3d9IndexBuffer, AsyncArg(async));
      D3D9Api_Release_ASync(v->d3d9IndexBuffer, AsyncArg(async));
    }
  } else {
    TrackedFree(v->vertexData);
    TrackedFree(v->indexData);
    if (v->d3d11VertexBuffer) D3D11Api_ReleaseBuffer_ASync(v->d3d11VertexBuffer, async);
    if (v->d3d11IndexBuffer) D3D11Api_ReleaseBuffer_ASync(v->d3d11IndexBuffer, async);
  }
  v->vertexData = v->indexData = nullptr;
  v->d3d9VertexBuffer = nullptr;
  v->d3d9IndexBuffer = nullptr;
  v->d3d11VertexBuffer = v->d3d11IndexBuffer = nullptr;
}

// Unlinks one record from its kind's chain and frees it; lists that pointed at it lose their record.
void DropRecord(MDL_MODEL_BASE* b, int kind, MDL_VERTEX_BUFFER* v, int async) {
  // Head and tail are fixed when the record sits at either end of its kind's chain.
  if (v->previous) v->previous->next = v->next;
  else b->firstVertexBuffers[kind] = v->next;
  if (v->next) v->next->previous = v->previous;
  else b->lastVertexBuffers[kind] = v->previous;
  --b->vertexBufferCounts[kind];
  --b->vertexBufferTotal;
  for (int l = 0; l < b->triangleListCount; ++l) {
    if (b->triangleLists[l].vertexBuffer == v) b->triangleLists[l].vertexBuffer = nullptr;
  }
  ReleaseRecordObjects(v, async);
  TrackedFree(v);
}

void DropAll(MDL_MODEL_BASE* b, int async) {
  for (int kind = 0; kind < MDL_VERTEX_BUFFER_KINDS; ++kind) {
    while (b->firstVertexBuffers[kind]) DropRecord(b, kind, b->firstVertexBuffers[kind], async);
    b->vertexBufferCounts[kind] = 0;
    b->firstVertexBuffers[kind] = b->lastVertexBuffers[kind] = nullptr;
  }
  b->vertexBufferTotal = 0;
}

// A zeroed record appended at its kind's tail. Placement only ever fills the tail record.
MDL_VERTEX_BUFFER* NewRecord(MDL_MODEL_BASE* b, int kind) {
  auto* v = static_cast<MDL_VERTEX_BUFFER*>(TrackedAllocZero(sizeof(MDL_VERTEX_BUFFER), __FILE__, __LINE__));
  if (!v) return nullptr;
  v->previous = b->lastVertexBuffers[kind];
  if (v->previous) v->previous->next = v;
  else b->firstVertexBuffers[kind] = v;
  b->lastVertexBuffers[kind] = v;
  ++b->vertexBufferCounts[kind];
  ++b->vertexBufferTotal;
  return v;
}

// Step 4: a place for every list. False when a record cannot be allocated.
bool PlaceLists(MDL_MODEL_BASE* b) {
  // Every list's record is cleared first, so any list skipped below draws without shared buffers.
  for (int l = 0; l < b->triangleListCount; ++l) {
    MDL_TRIANGLE_LIST_BASE& list = b->triangleLists[l];
    list.vertexBuffer = nullptr;
    if (!Placed(list)) continue;
    const int instances = MDL_ListInstancesPerCall(*b, list);
    // Computed in 64 bits before the limit test. For example, 100 vertices at 4 instances take 400
    // vertex slots.
    const int64_t vertices = static_cast<int64_t>(list.vertexCount) * instances;
    const int64_t indices = static_cast<int64_t>(list.indexCount + list.outlineIndexCount) * instances;
    // A list that alone reaches a limit fits no record: it stays without shared buffers.
    if (vertices >= MDL_VERTEX_BUFFER_MAX_VERTICES || indices >= MDL_VERTEX_BUFFER_MAX_INDICES) continue;
    const int kind = KindOf(*b, list);
    MDL_VERTEX_BUFFER* v = b->lastVertexBuffers[kind];
    if (!v) v = NewRecord(b, kind);
    // An empty record is never split, so no record is left without contents.
    else if ((v->vertexCount > 0 || v->indexCount > 0) &&
             (v->indexCount + indices >= MDL_VERTEX_BUFFER_MAX_INDICES ||
              v->vertexCount + vertices >= MDL_VERTEX_BUFFER_MAX_VERTICES)) {
      v = NewRecord(b, kind);
    }
    if (!v) return false;
    list.vertexBuffer = v;
    // The list starts where the record's counts stood. Its outline indices follow the triangle
    // indices of every instance: 300 indices, 4 instances and firstIndex 0 put the outline at
    // 1200.
    list.baseVertex = v->vertexCount;
    list.firstIndex = v->indexCount;
    list.firstOutlineIndex = list.firstIndex + list.indexCount * instances;
    // The narrowing is within range, since the record stays below both limits checked above.
    v->vertexCount += static_cast<int>(vertices);
    v->indexCount += static_cast<int>(indices);
    // Stores back the clamped count, so drawing uses the value the buffers were laid out for.
    if (b->packedDraw) list.packedInstancesPerDraw = instances;
  }
  return true;
}

// Step 6 for one Direct3D 9 record. False on a failed creation or lock; a kind that needs shaders while none
// are in use gets nothing (step 8 drops it).
bool CreateD3D9(MDL_VERTEX_BUFFER* v, int kind, int async) {
  // Reverses MDL_VertexFormatKind. For example, kind 29 gives uv 2, normal map 1 and group 1,
  // because 2 + (1 + 2*1)*9 = 29.
  const int uv = kind % 9;
  const int normalMap = kind / 9 % 2;
  const int group = kind / 18;
  v->stride = MDL_D3D9_VertexStride(group, normalMap, uv);
  v->d3d9Fvf = MDL_D3D9_VertexFvf(group, normalMap, uv);
  if ((group != 0 || normalMap) && !GraphicsShadersAvailable) return true;
  if (D3D9Api_Device_CreateVertexBuffer_ASync(static_cast<UINT>(v->vertexCount * v->stride), D3DUSAGE_WRITEONLY,
                                              v->d3d9Fvf, D3DPOOL_DEFAULT, &v->d3d9VertexBuffer, AsyncArg(async)) < 0)
    return false;
  // Locks the whole buffer. On failure the pointer is nulled so that the release does not try to
  // unlock it.
  if (D3D9Api_Buffer_Lock_ASync(v->d3d9VertexBuffer, 0, 0, &v->vertexData, 0, AsyncArg(async)) != D3D_OK) {
    v->vertexData = nullptr;
    return false;
  }
  // The index count is doubled for bytes because indices are 16 bits.
  if (D3D9Api_Device_CreateIndexBuffer_ASync(static_cast<UINT>(v->indexCount * 2), D3DUSAGE_WRITEONLY,
                                             D3DFMT_INDEX16, D3DPOOL_DEFAULT, &v->d3d9IndexBuffer,
                                             AsyncArg(async)) < 0)
    return false;
  if (D3D9Api_Buffer_Lock_ASync(v->d3d9IndexBuffer, 0, 0, &v->indexData, 0, AsyncArg(async)) != D3D_OK) {
    v->indexData = nullptr;
    return false;
  }
  return true;
}

// Creates a default-usage buffer with no initial data, plus a zeroed CPU copy of the same size to
// be filled and uploaded later. It fails when either allocation fails. A buffer already created
// stays in the record for DropAll to release.
bool CreateD3D11Buffer(UINT bytes, UINT bind, ID3D11Buffer** out, void** copy, int async) {
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = bytes;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = bind;
  if (D3D11Api_Device_CreateBuffer_ASync(&desc, nullptr, out, async) < 0 || !*out) return false;
  *copy = TrackedAllocZero(bytes, __FILE__, __LINE__);
  return *copy != nullptr;
}

bool CreateD3D11(MDL_VERTEX_BUFFER* v, int kind, int async) {
  // The Direct3D 11 size depends only on the normal map and the group, because every layout holds
  // two texture sets.
  v->stride = Model_D3D11_GetVertexSize(kind / 9 % 2, kind / 18);
  return CreateD3D11Buffer(static_cast<UINT>(v->vertexCount * v->stride), D3D11_BIND_VERTEX_BUFFER,
                           &v->d3d11VertexBuffer, &v->vertexData, async) &&
         CreateD3D11Buffer(static_cast<UINT>(v->indexCount * 2), D3D11_BIND_INDEX_BUFFER, &v->d3d11IndexBuffer,
                           &v->indexData, async);
}

// Raises every bone-number byte of `count` vertices (rigid: sets the first) for copy c.
void RaiseBones(uint8_t* vertices, int count, int stride, const MDL_TRIANGLE_LIST_BASE& list, int normalMap,
                int c) {
  // Bone numbers are stored tripled, so copy c shifts each byte by 3*c*boneCount. For example, 4
  // bones and copy 2 add 24 to each byte. A rigid list's first byte becomes 3*c, so copy 2 reads
  // matrix row 6.
  const int group = list.vertexType == 0 ? 0 : MDL_VertexGroup(list.vertexType);
  int at[2] = {D3D9() ? MDL_D3D9_BONE_OFFSET : MDL_D3D11_BoneOffset(normalMap), -1};
  if (group == 2) at[1] = D3D9() ? MDL_D3D9_BONE_OFFSET + 4 : MDL_D3D11_SecondBoneOffset(normalMap);
  for (int i = 0; i < count; ++i) {
    uint8_t* vertex = vertices + static_cast<size_t>(i) * stride;
    if (group == 0) {
      vertex[at[0]] = static_cast<uint8_t>(3 * c);
      continue;
    }
    for (int block = 0; block < 2 && at[block] >= 0; ++block) {
      for (int k = 0; k < 4; ++k) vertex[at[block] + k] = static_cast<uint8_t>(vertex[at[block] + k] + 3 * c * list.boneCount);
    }
  }
}

// The add offsets each instance's copy by the vertices of the copies before it, relative to the
// list's base vertex.
void CopyIndices(uint16_t* to, const uint16_t* from, int count, int add) {
  for (int i = 0; i < count; ++i) to[i] = static_cast<uint16_t>(from[i] + add);
}

// Step 7 for one list.
void FillList(const MDL_MODEL_BASE& b, const MDL_TRIANGLE_LIST_BASE& list) {
  MDL_VERTEX_BUFFER* v = list.vertexBuffer;
  const int instances = MDL_ListInstancesPerCall(b, list);
  const int group = MDL_ListGroup(b, list);
  const int normalMap = MDL_MeshHasNormalMap(list.mesh);
  const int uv = ListUv(list);
  auto* vertices = static_cast<uint8_t*>(v->vertexData) + static_cast<size_t>(list.baseVertex) * v->stride;
  const bool writeVertices = !(list.vertexType == 3 && b.packedDraw);
  if (writeVertices) {
    uint8_t* cursor = vertices;
    MDL_LIST_VERTEX vertex;
    for (int i = 0; i < list.vertexCount; ++i) {
      MDL_ReadListVertex(list, list.sourcePositions, i, &vertex);
      if (D3D9()) {
        MDL_D3D9_WriteListVertex(cursor, vertex, group, normalMap, uv);
        cursor += v->stride;
      } else {
        // The Direct3D 11 writer advances the cursor itself; Direct3D 9 moves by the stride above.
        MDL_D3D11_WriteListVertex(&cursor, vertex, group, normalMap);
      }
    }
  }
  auto* indices = static_cast<uint16_t*>(v->indexData);
  CopyIndices(indices + list.firstIndex, list.indices, list.indexCount, 0);
  if (list.outlineIndexCount > 0 && list.outlineIndices)
    CopyIndices(indices + list.firstOutlineIndex, list.outlineIndices, list.outlineIndexCount, 0);
  const size_t copyBytes = static_cast<size_t>(list.vertexCount) * v->stride;
  // Copy c duplicates copy 0's vertices, then raises their bone numbers. Its indices go after c
  // copies and are offset by c*vertexCount. For example, with 100 vertices and 300 indices, copy 2
  // writes at firstIndex+600 with each index raised by 200.
  for (int c = 1; c < instances; ++c) {
    if (writeVertices) {
      uint8_t* copy = vertices + copyBytes * c;
      std::memcpy(copy, vertices, copyBytes);
      RaiseBones(copy, list.vertexCount, v->stride, list, normalMap, c);
    }
    CopyIndices(indices + list.firstIndex + c * list.indexCount, list.indices, list.indexCount, c * list.vertexCount);
    if (list.outlineIndexCount > 0 && list.outlineIndices)
      CopyIndices(indices + list.firstOutlineIndex + c * list.outlineIndexCount, list.outlineIndices,
                  list.outlineIndexCount, c * list.vertexCount);
  }
}

// Step 8 for one Direct3D 11 record: uploads the whole vertex and index data.
void UploadD3D11(MDL_VERTEX_BUFFER* v, int async) {
  const auto upload = [&](ID3D11Buffer* buffer, const void* data, UINT bytes) {
    // The box spans bytes 0 to the size in x, on row 0 and slice 0, so the whole buffer is
    // replaced.
    D3D11_BOX box{0, 0, 0, bytes, 1, 1};
    D3D11Api_Context_UpdateSubresource_ASync(buffer, 0, &box, data, 0, 0, async);
  };
  upload(v->d3d11VertexBuffer, v->vertexData, static_cast<UINT>(v->vertexCount * v->stride));
  upload(v->d3d11IndexBuffer, v->indexData, static_cast<UINT>(v->indexCount * 2));
}

}  // namespace

// For example, 0 sets stay 0, 1 becomes 2, 3 stays 3 and 12 becomes 8. Each set adds 16 bytes to
// the Direct3D 9 stride.
int MDL_D3D9_KindUv(int texCoordSets) {
  if (texCoordSets == 1) return 2;
  return std::clamp(texCoordSets, 0, 8);
}

int MDL_ListGroup(const MDL_MODEL_BASE& base, const MDL_TRIANGLE_LIST_BASE& list) {
  if (list.vertexType == 0 && base.packedDraw) return 1;
  return MDL_VertexGroup(list.vertexType);
}

int MDL_ListInstancesPerCall(const MDL_MODEL_BASE& base, const MDL_TRIANGLE_LIST_BASE& list) {
  // Without packed drawing, every list draws one instance per call.
  if (!base.packedDraw) return 1;
  // Each instance takes the list's bones (a rigid list one matrix) of the matrices one call holds, which also
  // keeps the raised bone numbers within a byte.
  const int cap = MDL_MAX_DRAW_BONE_MATRICES / std::max(1, list.boneCount);
  return std::clamp(list.packedInstancesPerDraw, 1, std::max(1, cap));
}

int MDL_D3D9_HardwareVertexBuffers() {
  // Requires hardware rendering together with either mixed vertex processing or reported 2.0
  // vertex shader support.
  return GraphicsModule.hardwareRenderingActive && (D3D9Module.mixedVertexProcessing || D3D9Caps.vertexShader20)
             ? 1
             : 0;
}

int MDL_SetupModelBaseVertexBuffers(int modelBaseHandle, int value, int async) {
  // Other renderers, and Direct3D 9 without hardware vertex buffers, return 0 and build nothing.
  if (GraphicsApiKind != GRAPHICS_API_D3D9 && GraphicsApiKind != GRAPHICS_API_D3D11) return 0;
  if (D3D9() && !MDL_D3D9_HardwareVertexBuffers()) return 0;
  MDL_MODEL_BASE* b = MDL_GetModelBase(modelBaseHandle);
  if (!b) return -1;
  // A built base is never rebuilt here. Every failure path below returns without setting this
  // flag, so a later call tries again.
  if (b->vertexBuffersReady) return 0;
  b->lastSetupArgument = value;
  // Any records left from an earlier build go before placement starts again.
  DropAll(b, async);
  if (!PlaceLists(b)) {
    DropAll(b, async);
    return 0;
  }
  // A kind's last record that received no indices holds nothing to draw: it goes, and its lists with it.
  for (int kind = 0; kind < MDL_VERTEX_BUFFER_KINDS; ++kind) {
    MDL_VERTEX_BUFFER* last = b->lastVertexBuffers[kind];
    if (last && last->indexCount == 0) DropRecord(b, kind, last, async);
  }
  for (int kind = 0; kind < MDL_VERTEX_BUFFER_KINDS; ++kind) {
    for (MDL_VERTEX_BUFFER* v = b->firstVertexBuffers[kind]; v; v = v->next) {
      // Any failed creation drops every record of every kind, so the base draws with no shared
      // buffers at all.
      if (!(D3D9() ? CreateD3D9(v, kind, async) : CreateD3D11(v, kind, async))) {
        DropAll(b, async);
        return 0;
      }
    }
  }
  for (int l = 0; l < b->triangleListCount; ++l) {
    const MDL_TRIANGLE_LIST_BASE& list = b->triangleLists[l];
    // Kinds that Direct3D 9 skips for lack of shaders have no data pointers, so their lists are
    // not filled.
    if (list.vertexBuffer && list.vertexBuffer->vertexData && list.vertexBuffer->indexData) FillList(*b, list);
  }
  for (int kind = 0; kind < MDL_VERTEX_BUFFER_KINDS; ++kind) {
    for (MDL_VERTEX_BUFFER* v = b->firstVertexBuffers[kind]; v;) {
      // Next is read first because the record may be dropped.
      MDL_VERTEX_BUFFER* next = v->next;
      const bool complete = D3D9() ? v->d3d9VertexBuffer && v->d3d9IndexBuffer
                                   : v->d3d11VertexBuffer && v->d3d11IndexBuffer;
      if (!complete) {
        DropRecord(b, kind, v, async);
      } else if (D3D9()) {
        D3D9Api_Buffer_Unlock_ASync(v->d3d9VertexBuffer, AsyncArg(async));
        D3D9Api_Buffer_Unlock_ASync(v->d3d9IndexBuffer, AsyncArg(async));
        // Nulled after the unlock, so that a later release does not unlock again.
        v->vertexData = v->indexData = nullptr;
      } else {
        UploadD3D11(v, async);
      }
      v = next;
    }
  }
  // The Direct3D 11 CPU copies are freed only after every upload of every kind has been issued.
  if (!D3D9()) {
    for (int kind = 0; kind < MDL_VERTEX_BUFFER_KINDS; ++kind) {
      for (MDL_VERTEX_BUFFER* v = b->firstVertexBuffers[kind]; v; v = v->next) {
        TrackedFree(v->vertexData);
        TrackedFree(v->indexData);
        v->vertexData = v->indexData = nullptr;
      }
    }
  }
  b->vertexBuffersReady = 1;
  const HANDLE_TYPE_TABLE& models = HandleTypeTables[HANDLE_TYPE_MODEL];
  // Scans the used range of the model table, skipping empty slots, models of other bases and
  // models still loading. Each remaining model gets its own buffers built.
  for (int s = models.lowestUsedSlot; models.liveCount > 0 && s <= models.highestUsedSlot; ++s) {
    const auto* m = reinterpret_cast<const MDL_MODEL*>(models.slots[s]);
    if (!m || m->base != b || m->head.pendingLoads != 0) continue;
    MDL_SetupModelVertexBuffer(m->head.handle, async);
  }
  return 0;
}
