#include "library/model/model_mesh_draw.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_builtin_graphs.h"
#include "library/model/model_d3d11_renderer.h"
#include "library/model/model_d3d11_shaders.h"
#include "library/model/model_outline_width.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"

#include <cstring>

namespace {

constexpr int kMeshPass = 0;
constexpr int kOutlinePass = 1;
// The shader variants of the outline pass follow the four vertex types of the mesh pass.
constexpr int kOutlineVariant = 4;
constexpr size_t kBoneMatrixEntryBytes = 96;  // a double-precision 3x4 matrix; its first half is the float one
constexpr int kMatrixFloats = 12;

struct MESH_DRAW {
  MDL_MESH* mesh;
  MDL_FRAME* frame;
  MDL_MODEL* model;
  const MDL_MODEL_BASE* base;
};

// A list whose bones cannot all be in the bone-matrix constant buffer at once would be drawn with the wrong
// matrices; it is left out, and said so once per list.
bool BonesFit(MDL_TRIANGLE_LIST_BASE& list) {
  if (list.vertexType != 1 && list.vertexType != 2) return true;
  if (list.boneCount <= MDL_MAX_DRAW_BONE_MATRICES) return true;
  if (!list.boneOverflowLogged) {
    list.boneOverflowLogged = 1;
    LogWriteFormatUTF16LE(u"ボーンの数が %d 個を超えるトライアングルリストは描画できません( ボーン数 %d )\n",
                          MDL_MAX_DRAW_BONE_MATRICES, list.boneCount);
  }
  return false;
}

void DrawIndexed(int indexCount, int firstIndex, int baseVertex) {
  Graphics_D3D11_StateCache_ApplyStateObjects();
  D3D11Api_Context_DrawIndexed(static_cast<UINT>(indexCount), static_cast<UINT>(firstIndex), baseVertex);
  ++D3D11FrameDrawCalls;
}

// Packed drawing: the instances' matrices go into the bone-matrix constant buffer, as many instances per call as
// the list holds copies of its vertices and the buffer has room for.
void DrawPacked(const MESH_DRAW& d, const MDL_TRIANGLE_LIST_BASE& list, int indexCount, int firstIndex,
                int baseVertex) {
  const auto* packed = static_cast<const float*>(d.model->packedMatrices);
  if (!packed || d.model->packedInstanceCount <= 0) return;
  const int perCall = MDL_ListInstancesPerCall(*d.base, list);
  const ptrdiff_t frameIndex = d.frame - d.model->frames;
  size_t start = list.vertexType == 0 ? static_cast<size_t>(frameIndex + d.base->packedMatrixSlotOfFrame0) : 0;
  for (int remaining = d.model->packedInstanceCount; remaining > 0;) {
    const int n = remaining < perCall ? remaining : perCall;
    float* slots = D3D11_LibraryConstants(D3D11_CONSTANTS_MODEL);
    if (!slots) return;
    int slot = 0;
    for (int i = 0; i < n; ++i) {
      if (list.vertexType == 0) {
        std::memcpy(slots + kMatrixFloats * slot++, packed + kMatrixFloats * start, kMatrixFloats * sizeof(float));
      } else {
        for (int b = 0; b < list.boneCount; ++b, ++slot) {
          const float* bone = d.frame->boneMatrices ? d.frame->boneMatrices[list.bones[b]] : nullptr;
          const auto* first = static_cast<const uint8_t*>(d.model->boneMatrices);
          const auto* at = reinterpret_cast<const uint8_t*>(bone);
          // A bone outside the model's array has no entry in the packed matrices.
          if (!bone || !first || at < first) continue;
          const size_t e = static_cast<size_t>(at - first) / kBoneMatrixEntryBytes;
          std::memcpy(slots + kMatrixFloats * slot, packed + kMatrixFloats * (start + e), kMatrixFloats * sizeof(float));
        }
      }
      start += static_cast<size_t>(d.base->packedMatrixCount);
    }
    DrawIndexed(indexCount * n, firstIndex, baseVertex);
    remaining -= n;
  }
}

// One triangle list in one pass: its shaders, its buffers and its draw calls by vertex type.
void DrawList(const MESH_DRAW& d, int l, int pass) {
  MDL_TRIANGLE_LIST_BASE& list = d.mesh->base->triangleLists[l];
  const MDL_TRIANGLE_LIST* instance = d.mesh->triangleLists ? &d.mesh->triangleLists[l] : nullptr;
  const MDL_VERTEX_BUFFER* record = list.vertexBuffer;
  // A list whose buffers could not be made has nothing to bind; the other lists still draw.
  if (list.vertexType > 3 || !record || !BonesFit(list)) return;
  const bool packed = d.base->packedDraw != 0;
  const int shaderType = list.vertexType == 0 && packed ? 1 : list.vertexType;
  if (MDL_D3D11_ShaderSetup(d.mesh, shaderType + (pass == kOutlinePass ? kOutlineVariant : 0), nullptr) <= 0) return;
  Graphics_D3D11_StateCache_SetIndexBuffer(record->d3d11IndexBuffer, DXGI_FORMAT_R16_UINT);
  ID3D11Buffer* own = instance ? instance->d3d11VertexBuffer : nullptr;
  Graphics_D3D11_StateCache_SetVertexBuffer(own ? own : record->d3d11VertexBuffer, static_cast<uint32_t>(record->stride));
  const int baseVertex = own ? 0 : list.baseVertex;
  const int indexCount = pass == kMeshPass ? list.indexCount : list.outlineIndexCount;
  const int firstIndex = pass == kMeshPass ? list.firstIndex : list.firstOutlineIndex;
  if (list.vertexType == 3) {
    FMATRIX4 identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    Graphics_D3D11_StateCache_SetWorldMatrix(&identity);
    // Unskinned, the buffer still holds another list's or an older pose's vertices: nothing is drawn.
    if (Model_D3D11_SkinVerticesOnCpu(d.frame, &list, instance) < 0) return;
    DrawIndexed(indexCount, firstIndex, baseVertex);
    return;
  }
  if (packed) {
    DrawPacked(d, list, indexCount, firstIndex, baseVertex);
    return;
  }
  if (list.vertexType == 0) Model_D3D11_SetMeshWorldMatrix(d.frame->localWorldMatrix, 0);
  else Model_D3D11_SetupSkinMatrices(d.frame, &list, 0);
  DrawIndexed(indexCount, firstIndex, baseVertex);
}

}  // namespace

int MDL_D3D11_DrawMesh(MDL_MESH* mesh, int listIndex) {
  if (!Graphics_Api_IsDeviceReady()) return 0;
  if (!mesh->base || !mesh->frame || !mesh->frame->model || !mesh->frame->model->base) return 0;
  const MESH_DRAW d{mesh, mesh->frame, mesh->frame->model, mesh->frame->model->base};
  Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  if (!Model_D3D11_SetupMaterial(mesh)) return 0;
  Model_D3D11_SetupMeshTextures(mesh);
  const MDL_MESH_BASE& meshBase = *mesh->base;
  // A free-bone list is skinned once per mesh draw; the outline pass draws from the same result.
  for (int l = 0; l < meshBase.triangleListCount; ++l) meshBase.triangleLists[l].skinnedThisDraw = 0;
  const auto selected = [listIndex](int l) { return listIndex < 0 || listIndex == l; };
  if (!d.model->meshPassSuppressed) {
    for (int l = 0; l < meshBase.triangleListCount; ++l) {
      if (selected(l)) DrawList(d, l, kMeshPass);
    }
  }
  if (!MDL_MeshHasOutlinePass(mesh)) return 0;
  const float width = MDL_MeshOutlineWidth(mesh);
  Model_D3D11_SetupOutlineMaterial(mesh, width);
  if (ModelSystem.whiteGraph < 0) MDL_CreateNoTextureGraphs();
  if (ModelSystem.whiteGraph < 0) MDL_CreateNoTextureGraphs();
  ID3D11ShaderResourceView* none = Model_D3D11_GetGraphTextureView(ModelSystem.whiteGraph);
  Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &none);
  for (int l = 0; l < meshBase.triangleListCount; ++l) {
    if (selected(l) && meshBase.triangleLists[l].outlineIndexCount != 0) DrawList(d, l, kOutlinePass);
  }
  return 0;
}
