#include "library/model/model_d3d9_renderer.h"

#include "library/core/tracked_memory.h"
#include "library/model/model_vertex_layout.h"
#include "platform/include/win_d3d9.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Below this a colour counts as black, or as grey when its components differ by less.
constexpr float kBrightnessEpsilon = 1e-5f;

int SystemStride(const MDL_TRIANGLE_LIST_BASE& list) {
  return (list.mesh->texCoordSetCount + 4) * 16;
}

}  // namespace

bool MDL_D3D9_BlendFactors(int blendMode, bool material, bool oneSource, MDL_D3D9_BLEND* out) {
  *out = MDL_D3D9_BLEND{1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};
  switch (blendMode) {
    case 0:
      out->enable = 0;
      return true;
    case 1:
    case 10:
      break;
    case 2:
      out->destination = D3DBLEND_ONE;
      break;
    case 3:
      if (!material) return false;
      out->destination = D3DBLEND_ONE;
      out->operation = D3DBLENDOP_REVSUBTRACT;
      break;
    case 4:
    case 11:
      out->source = D3DBLEND_ZERO;
      out->destination = D3DBLEND_SRCCOLOR;
      return true;
    case 14:
      if (!material) return false;
      out->source = D3DBLEND_ONE;
      out->destination = D3DBLEND_ZERO;
      return true;
    default:
      return false;
  }
  if (material && oneSource && blendMode <= 3) out->source = D3DBLEND_ONE;
  return true;
}

bool MDL_D3D9_SetupSystemMemoryVertices(MDL_TRIANGLE_LIST_BASE* list) {
  if (list->systemCopies[0]) return true;
  const int stride = SystemStride(*list);
  auto* block = static_cast<uint8_t*>(
      TrackedAllocZero(static_cast<size_t>(list->vertexCount) * static_cast<size_t>(stride), __FILE__, __LINE__));
  if (!block) return false;
  MDL_LIST_VERTEX v;
  for (int i = 0; i < list->vertexCount; ++i) {
    uint8_t* at = block + static_cast<size_t>(i) * stride;
    MDL_ReadListVertex(*list, list->sourcePositions, i, &v);
    if (list->vertexType == 0) {
      std::memcpy(at, v.position, 12);
      std::memcpy(at + 12, v.normal, 12);
    }
    std::memcpy(at + 24, v.diffuse, 4);
    std::memcpy(at + 28, v.specular, 4);
    const float one[2] = {1.0f, 1.0f};
    for (int s = 0; s < v.uvCount; ++s) {
      std::memcpy(at + 32 + 16 * s, v.uv + 2 * s, 8);
      std::memcpy(at + 40 + 16 * s, one, 8);
    }
  }
  list->systemCopies[0] = block;
  return true;
}

float* MDL_D3D9_OutlineVertices(const MDL_TRIANGLE_LIST_BASE* list) {
  if (!list->systemCopies[1]) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(list->systemCopies[1]);
  return reinterpret_cast<float*>((at + 15) & ~static_cast<uintptr_t>(15));
}

bool MDL_D3D9_SetupOutlineVertices(MDL_TRIANGLE_LIST_BASE* list, float outlineWidth) {
  if (list->systemCopies[1]) return true;
  list->systemCopies[1] =
      TrackedAllocZero((static_cast<size_t>(list->vertexCount) + 1) * 16, __FILE__, __LINE__);
  if (!list->systemCopies[1]) return false;
  if (list->vertexType != 0) return true;
  float* out = MDL_D3D9_OutlineVertices(list);
  MDL_LIST_VERTEX v;
  for (int i = 0; i < list->vertexCount; ++i) {
    MDL_ReadListVertex(*list, list->sourcePositions, i, &v);
    for (int a = 0; a < 3; ++a) out[3 * i + a] = v.position[a] + v.normal[a] * outlineWidth;
  }
  return true;
}

void RgbToMaxBrightnessRgbF(float r, float g, float b, float* outR, float* outG, float* outB) {
  const float high = std::max({r, g, b});
  const float low = std::min({r, g, b});
  if (r + g + b < kBrightnessEpsilon || high - low < kBrightnessEpsilon) {
    *outR = *outG = *outB = 1.0f;
    return;
  }
  *outR = r / high;
  *outG = g / high;
  *outB = b / high;
}

void MultiplyAffineMatrixD(double out[3][4], const double a[3][4], const double b[3][4]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      out[i][j] = b[i][0] * a[0][j] + b[i][1] * a[1][j] + b[i][2] * a[2][j] + (j == 3 ? b[i][3] : 0.0);
    }
  }
}
