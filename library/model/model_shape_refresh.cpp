/*
 * Recomputes a model's shaped (morphed) mesh vertices and writes them into the per-instance
 * buffers the renderers draw from. MDL_RefreshShapeVertices first resets every shaped mesh of a
 * flagged frame to its unshaped positions and normals. It then adds each shape's offsets scaled by
 * its rate. Last, it rewrites every triangle list of those meshes: the Direct3D 11 buffer or
 * free-bone copy, or the Direct3D 9 buffer or software source copy. The model's and each frame's
 * shapeRefresh flags gate the work and are cleared as it is done.
 */
#include "library/model/model_shape_refresh.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_d3d11_renderer.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"
#include "library/model/model_vertex_layout.h"

#include <cstring>

namespace {

// Rates below this leave a shape out.
constexpr float kMinShapeRate = 1e-7f;

// Records are vertexSize bytes apart because texture-coordinate sets follow each head. For
// example, with vertexSize 32, vertex 3 starts at byte 96.
const MDL_MESH_VERTEX& MeshVertex(const MDL_MESH_BASE& mesh, int v) {
  return *reinterpret_cast<const MDL_MESH_VERTEX*>(static_cast<const uint8_t*>(mesh.vertices) +
                                                   static_cast<size_t>(v) * static_cast<size_t>(mesh.vertexSize));
}

// Starting from the unshaped values on each refresh keeps shape offsets from piling up across
// refreshes.
void BaseShape(const MDL_MESH_BASE& meshBase, MDL_MESH& mesh) {
  if (!mesh.shapeVertices) return;
  const MDL_FRAME_BASE& frame = *meshBase.frame;
  for (int v = 0; v < meshBase.vertexCount; ++v) {
    const MDL_MESH_VERTEX& mv = MeshVertex(meshBase, v);
    const auto* position = static_cast<const uint8_t*>(frame.positions) +
                           static_cast<size_t>(mv.positionIndex) * static_cast<size_t>(frame.positionRecordSize);
    // Only the first 12 bytes of each position record are taken, as x, y, z.
    std::memcpy(mesh.shapeVertices[v].position, position, 12);
    // Normal entries are 9 floats (normal, tangent, binormal) and only the first three are copied.
    // For example, normal index 2 reads from float 18.
    std::memcpy(mesh.shapeVertices[v].normal, static_cast<const float*>(frame.normals) + mv.normalIndex * 9, 12);
  }
}

// The rate of shape j of frame f, or a negative value when its mode applies none.
float ShapeRate(const MDL_MODEL& m, int f, int j) {
  const MDL_SHAPE_STATE& state = m.frames[f].shapeStates[j];
  // Any mode other than 0 or 1 gives -1, which the caller's 1e-7 threshold drops.
  if (state.mode == 1) return state.rate;
  if (state.mode != 0) return -1.0f;
  float rate = state.rate;
  // Each active link adds its shape rate times its blend rate. For example, an own rate of 0.2 and
  // one link at 0.5 with blend 0.6 give 0.2 + 0.3 = 0.5.
  for (int k = 0; k < m.animationSlotCount; ++k) {
    // Links are stored frame by frame, with animationSlotCount entries per frame.
    const MDL_ANIM_LINK& link = m.animationLinks[f * m.animationSlotCount + k];
    if (!link.active || m.animationSlots[k].excludeFromShapes || !link.shapeRates) continue;
    rate += link.shapeRates[j] * link.blendRate;
  }
  return rate;
}

// Finds each listed mesh by its position in the base's mesh array; a mesh pointer outside that
// array is skipped.
void ApplyShape(MDL_MODEL& m, const MDL_SHAPE_BASE& shape, float rate) {
  const MDL_MODEL_BASE& base = *m.base;
  for (int s = 0; s < shape.meshCount; ++s) {
    const MDL_SHAPE_MESH& shapeMesh = shape.meshes[s];
    const ptrdiff_t meshIndex = shapeMesh.mesh - base.meshes;
    if (meshIndex < 0 || meshIndex >= base.meshCount) continue;
    MDL_MESH& mesh = m.meshes[meshIndex];
    if (!mesh.shapeVertices) continue;
    for (int o = 0; o < shapeMesh.offsetCount; ++o) {
      const MDL_SHAPE_OFFSET& offset = shapeMesh.offsets[o];
      // A record naming a vertex outside its mesh moves nothing.
      if (offset.meshVertex < 0 || offset.meshVertex >= shapeMesh.mesh->vertexCount) continue;
      MDL_SHAPE_VERTEX& vertex = mesh.shapeVertices[offset.meshVertex];
      for (int a = 0; a < 3; ++a) {
        // For example, rate 0.5 and offset (2, 0, 0) move the position by (1, 0, 0). The normal
        // gets its scaled offset the same way and is not renormalised here.
        vertex.position[a] += offset.position[a] * rate;
        vertex.normal[a] += offset.normal[a] * rate;
      }
    }
  }
}

// The list vertex with the shaped position of its mesh vertex.
void ShapedListVertex(const MDL_TRIANGLE_LIST_BASE& listBase, const MDL_MESH& mesh, int i, MDL_LIST_VERTEX* out) {
  // Everything else in the vertex comes from the base's source records; only the position is
  // replaced, through the list-to-mesh vertex table.
  MDL_ReadListVertex(listBase, listBase.sourcePositions, i, out);
  std::memcpy(out->position, mesh.shapeVertices[listBase.vertexTable[i]].position, 12);
}

void RewriteD3D11(const MDL_MODEL_BASE& base, const MDL_TRIANGLE_LIST_BASE& listBase, const MDL_MESH& mesh,
                  MDL_TRIANGLE_LIST& list) {
  // Free-bone lists get only packed positions in their system-memory copy, 12 bytes per list
  // vertex.
  if (listBase.vertexType == 3) {
    if (!list.d3d11Positions) return;
    auto* out = static_cast<float*>(list.d3d11Positions);
    for (int i = 0; i < listBase.vertexCount; ++i)
      std::memcpy(out + 3 * i, mesh.shapeVertices[listBase.vertexTable[i]].position, 12);
    return;
  }
  const MDL_VERTEX_BUFFER* record = listBase.vertexBuffer;
  if (!list.d3d11VertexBuffer || !record) return;
  // The whole list is rebuilt in the shared scratch buffer. For example, 100 vertices at stride 32
  // need 3200 bytes, and a failed reserve leaves the GPU buffer unchanged.
  const int bytes = listBase.vertexCount * record->stride;
  if (Model_D3D11_ReserveCommonBuffer(bytes) < 0) return;
  auto* cursor = static_cast<uint8_t*>(ModelSystem.d3d11Scratch);
  const int group = MDL_ListGroup(base, listBase);
  const int normalMap = MDL_MeshHasNormalMap(listBase.mesh);
  MDL_LIST_VERTEX vertex;
  for (int i = 0; i < listBase.vertexCount; ++i) {
    ShapedListVertex(listBase, mesh, i, &vertex);
    MDL_D3D11_WriteListVertex(&cursor, vertex, group, normalMap);
  }
  // The box spans bytes 0 to bytes of the buffer, so only this list's vertices are replaced.
  const D3D11_BOX box{0, 0, 0, static_cast<UINT>(bytes), 1, 1};
  D3D11Api_Context_UpdateSubresource_ASync(list.d3d11VertexBuffer, 0, &box, ModelSystem.d3d11Scratch, 0, 0, 0);
}

void RewriteD3D9(const MDL_MODEL_BASE& base, const MDL_TRIANGLE_LIST_BASE& listBase, const MDL_MESH& mesh,
                 MDL_TRIANGLE_LIST& list) {
  // A list that has a buffer it is not drawn from under the current settings gets no rewrite.
  // Rigid lists need hardware vertex buffers; skinned lists need shaders.
  const bool buffered = listBase.vertexType == 0 ? MDL_D3D9_HardwareVertexBuffers() != 0 : GraphicsShadersAvailable != 0;
  if (list.d3d9VertexBuffer) {
    if (!buffered || !listBase.vertexBuffer) return;
    void* data = nullptr;
    // Under DISCARD the lock returns fresh memory, so every vertex is written before the unlock. A
    // failed lock leaves the buffer as it was.
    if (D3D9Api_Buffer_Lock_ASync(list.d3d9VertexBuffer, 0, 0, &data, D3DLOCK_DISCARD, nullptr) != D3D_OK || !data)
      return;
    const int stride = listBase.vertexBuffer->stride;
    const int group = MDL_ListGroup(base, listBase);
    const int normalMap = MDL_MeshHasNormalMap(listBase.mesh);
    const int uv = MDL_D3D9_KindUv(listBase.mesh->texCoordSetCount);
    MDL_LIST_VERTEX vertex;
    for (int i = 0; i < listBase.vertexCount; ++i) {
      ShapedListVertex(listBase, mesh, i, &vertex);
      MDL_D3D9_WriteListVertex(static_cast<uint8_t*>(data) + static_cast<size_t>(i) * stride, vertex, group,
                               normalMap, uv);
    }
    D3D9Api_Buffer_Unlock(list.d3d9VertexBuffer);
    return;
  }
  // The software paths draw from the instance's copy of the source records.
  if (!list.positions) return;
  // Only the instance's copy is overwritten, so the base's source records stay unshaped.
  for (int i = 0; i < listBase.vertexCount; ++i) {
    auto* position = const_cast<float*>(MDL_SourcePosition(listBase, list.positions, i));
    std::memcpy(position, mesh.shapeVertices[listBase.vertexTable[i]].position, 12);
  }
}

}  // namespace

int MDL_RefreshShapeVertices(int modelHandle) {
  // Other interfaces succeed with nothing done. An unknown handle or a model without a base gives
  // -1.
  if (GraphicsApiKind != GRAPHICS_API_D3D9 && GraphicsApiKind != GRAPHICS_API_D3D11) return 0;
  MDL_MODEL* m = MDL_GetModel(modelHandle);
  if (!m || !m->base) return -1;
  // The model flag is cleared up front, so later calls do nothing until something sets it again.
  if (!m->shapeRefresh) return 0;
  m->shapeRefresh = 0;
  const MDL_MODEL_BASE& base = *m->base;
  // This reset pass must run before the frame loop below, because that loop clears the frame flags
  // this pass reads.
  for (int k = 0; k < base.meshCount; ++k) {
    const MDL_MESH_BASE& meshBase = base.meshes[k];
    if (!meshBase.shapeData || !meshBase.frame) continue;
    const ptrdiff_t f = meshBase.frame - base.frames;
    if (f < 0 || f >= base.frameCount || !m->frames[f].shapeRefresh) continue;
    BaseShape(meshBase, m->meshes[k]);
  }
  for (int f = 0; f < base.frameCount; ++f) {
    const MDL_FRAME_BASE& frameBase = base.frames[f];
    MDL_FRAME& frame = m->frames[f];
    if (frameBase.shapeCount == 0 || !frame.shapeRefresh) continue;
    frame.shapeRefresh = 0;
    // With shapes off, flagged meshes are still rewritten, from the reset unshaped positions
    // alone.
    if (!m->shapesOff && frame.shapeStates) {
      for (int j = 0; j < frameBase.shapeCount; ++j) {
        const float rate = ShapeRate(*m, f, j);
        // Rates below 1e-7, including the -1 of an unknown mode and negative sums, apply nothing.
        // A state without a shape base is skipped.
        if (rate >= kMinShapeRate && frame.shapeStates[j].base) ApplyShape(*m, *frame.shapeStates[j].base, rate);
      }
    }
    for (int k = 0; k < frameBase.meshCount; ++k) {
      const MDL_MESH_BASE& meshBase = frameBase.meshes[k];
      MDL_MESH& mesh = frame.meshes[k];
      if (!meshBase.shapeData || !mesh.shapeVertices) continue;
      for (int l = 0; l < meshBase.triangleListCount; ++l) {
        // Any interface other than Direct3D 11 takes the Direct3D 9 path, since only those two get
        // this far.
        if (GraphicsApiKind == GRAPHICS_API_D3D11)
          RewriteD3D11(base, meshBase.triangleLists[l], mesh, mesh.triangleLists[l]);
        else
          RewriteD3D9(base, meshBase.triangleLists[l], mesh, mesh.triangleLists[l]);
      }
    }
  }
  return 0;
}
