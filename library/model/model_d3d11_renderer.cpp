#include "library/model/model_d3d11_renderer.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"

#include <cstring>

int Model_D3D11_ReserveCommonBuffer(int size) {
  if (size <= ModelSystem.d3d11ScratchSize) return 0;
  TrackedFree(ModelSystem.d3d11Scratch);
  ModelSystem.d3d11Scratch = nullptr;
  ModelSystem.d3d11ScratchSize = 0;
  // Room beyond the request, so that slightly larger lists do not allocate again.
  const int64_t bytes = (static_cast<int64_t>(size) + 16384 + 15) / 16 * 16;
  void* block = bytes <= INT32_MAX ? TrackedAlloc(static_cast<size_t>(bytes), __FILE__, __LINE__) : nullptr;
  if (!block) {
    LogWriteFormatUTF16LE(u"モデル処理用の汎用バッファの作成に失敗しました( サイズ %d byte )\n", size);
    return -1;
  }
  ModelSystem.d3d11Scratch = block;
  ModelSystem.d3d11ScratchSize = static_cast<int>(bytes);
  return 0;
}

int Model_D3D11_SetMeshWorldMatrix(const float matrix[3][4], int) {
  float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_VERTEX_BASE);
  if (!c) return -1;
  std::memcpy(c + D3D11_VERTEX_WORLD, matrix, 12 * sizeof(float));
  return 0;
}

int Model_D3D11_SetupSkinMatrices(const MDL_FRAME* frame, const MDL_TRIANGLE_LIST_BASE* list, int) {
  float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_MODEL);
  if (!c || !frame || !list || !frame->boneMatrices) return -1;
  const int count = list->boneCount < MDL_MAX_DRAW_BONE_MATRICES ? list->boneCount : MDL_MAX_DRAW_BONE_MATRICES;
  for (int b = 0; b < count; ++b) {
    const float* bone = frame->boneMatrices[list->bones[b]];
    if (bone) std::memcpy(c + 12 * b, bone, 12 * sizeof(float));
  }
  return 0;
}
