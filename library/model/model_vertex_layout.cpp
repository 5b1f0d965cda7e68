/*
 * Turns one vertex of a triangle list into the bytes of a device vertex layout. MDL_ReadListVertex
 * gathers the position record, the mesh vertex, the frame's normal entry, colours, texture sets,
 * bones and weights into an MDL_LIST_VERTEX. The Direct3D 9 writer or the Direct3D 11 writer then
 * lays these out at fixed offsets. The stride, size and FVF functions give the matching byte sizes
 * and fixed-function format. Bone numbers are stored tripled on write, and Direct3D 11 colours are
 * swapped from BGRA to RGBA.
 */
#include "library/model/model_vertex_layout.h"

#include "platform/include/win_d3d9.h"

#include <algorithm>
#include <cstring>

namespace {

const float kZeroUv[2] = {0.0f, 0.0f};
const float kOne[2] = {1.0f, 1.0f};

void Put(uint8_t* at, const void* from, size_t bytes) { std::memcpy(at, from, bytes); }

// A texture set as four floats (u, v, 1, 1).
void PutSet(uint8_t* at, const float* uv) {
  Put(at, uv, 8);
  Put(at + 8, kOne, 8);
}

void PutSwappedColour(uint8_t* at, const uint8_t* bgra) {
  const uint8_t rgba[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
  Put(at, rgba, 4);
}

// For example, bone 5 is stored as 15.
void PutBones(uint8_t* at, const uint8_t* bones) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bones[i] * 3);
}

}  // namespace

// Type 1 is group 1 and type 2 is group 2. Type 0, free-bone type 3 and any other type count as
// group 0.
int MDL_VertexGroup(int vertexType) { return vertexType == 1 ? 1 : vertexType == 2 ? 2 : 0; }

int MDL_MeshHasNormalMap(const MDL_MESH_BASE* mesh) {
  return mesh && mesh->material && mesh->material->normalMapTexture >= 0 ? 1 : 0;
}

// Rigid and skinned lists use fixed record arrays. Free-bone records vary in size and are stepped
// by freeBoneSourceSize, with the position at the start of each record.
const float* MDL_SourcePosition(const MDL_TRIANGLE_LIST_BASE& list, const void* records, int i) {
  const auto* bytes = static_cast<const uint8_t*>(records);
  switch (list.vertexType) {
    case 0:
      return reinterpret_cast<const MDL_POSITION_RIGID*>(bytes)[i].position;
    case 1:
      return reinterpret_cast<const MDL_POSITION_SKIN4*>(bytes)[i].position;
    case 2:
      return reinterpret_cast<const MDL_POSITION_SKIN8*>(bytes)[i].position;
    default:
      return reinterpret_cast<const float*>(bytes + static_cast<size_t>(i) * list.freeBoneSourceSize);
  }
}

int MDL_FreeBonePairCount(const MDL_TRIANGLE_LIST_BASE& list, const MDL_FREE_BONE_HEAD& record) {
  const size_t size = list.freeBoneSourceSize;
  const size_t head = sizeof(MDL_FREE_BONE_HEAD);
  // Counts the weight entries that fit after the head. A record claiming 5 bones with room for
  // only 3 pairs yields 3, and a negative count yields 0.
  const size_t room = size > head ? (size - head) / sizeof(MDL_FREE_BONE_WEIGHT) : 0;
  return std::clamp(record.boneCount, 0, static_cast<int>(room));
}

void MDL_ReadListVertex(const MDL_TRIANGLE_LIST_BASE& list, const void* records, int i, MDL_LIST_VERTEX* out) {
  *out = MDL_LIST_VERTEX{};
  const MDL_MESH_BASE* mesh = list.mesh;
  // vertexTable maps the list's vertex i to a mesh vertex, which is stepped by the mesh's
  // vertexSize.
  const auto* vertexBytes = static_cast<const uint8_t*>(mesh->vertices) +
                            static_cast<size_t>(list.vertexTable[i]) * static_cast<size_t>(mesh->vertexSize);
  const auto* mv = reinterpret_cast<const MDL_MESH_VERTEX*>(vertexBytes);
  std::memcpy(out->position, MDL_SourcePosition(list, records, i), 12);
  // Each normal entry holds nine floats. The writers read the normal at +0, the tangent at +3 and
  // the binormal at +6.
  out->normal = static_cast<const float*>(mesh->frame->normals) + static_cast<size_t>(mv->normalIndex) * 9;
  out->diffuse = mv->diffuse;
  out->specular = mv->specular;
  out->uvCount = mesh->texCoordSetCount;
  // The texture sets follow the fixed vertex header as two floats per set.
  out->uv = reinterpret_cast<const float*>(vertexBytes + sizeof(MDL_MESH_VERTEX));
  if (list.vertexType == 1) {
    const auto& r = static_cast<const MDL_POSITION_SKIN4*>(records)[i];
    std::memcpy(out->bones, r.bones, 4);
    std::memcpy(out->weights, r.weights, 16);
  } else if (list.vertexType == 2) {
    const auto& r = static_cast<const MDL_POSITION_SKIN8*>(records)[i];
    std::memcpy(out->bones, r.bones, 4);
    std::memcpy(out->bones + 4, r.bones2, 4);
    std::memcpy(out->weights, r.weights, 32);
  } else {
    // Rigid vertices drawn in packed mode carry the instance in their first bone, at full weight.
    out->weights[0] = 1.0f;
  }
}

int MDL_D3D9_VertexStride(int group, int normalMap, int uvSets) {
  static const int kBase[3][2] = {{64, 56}, {52, 76}, {72, 96}};
  // For example, group 1 with a normal map and 2 sets gives 76 + 32 = 108: weights end at 32, the
  // three vectors at 68, the colours at 76.
  return kBase[group][normalMap ? 1 : 0] + 16 * uvSets;
}

uint32_t MDL_D3D9_VertexFvf(int group, int normalMap, int uvSets) {
  // Any layout with bones or a normal map has no fixed-function format and returns 0. CreateD3D9
  // leaves such kinds without buffers when shaders are off.
  if (group != 0 || normalMap) return 0;
  uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                 static_cast<uint32_t>(uvSets) << D3DFVF_TEXCOUNT_SHIFT;
  for (int i = 0; i < uvSets; ++i) fvf |= D3DFVF_TEXCOORDSIZE4(i);
  return fvf;
}

void MDL_D3D9_WriteListVertex(uint8_t* at, const MDL_LIST_VERTEX& v, int group, int normalMap, int uvSets) {
  // Offsets of (tangent-space block or normal, diffuse) and the first set, by group and normal map.
  Put(at, v.position, 12);
  int colours;
  if (group == 0) {
    if (normalMap) {
      // With a normal map the tangent and binormal come before the normal.
      Put(at + 12, v.normal + 3, 12);
      Put(at + 24, v.normal + 6, 12);
      Put(at + 36, v.normal, 12);
      colours = 48;
    } else {
      Put(at + 12, v.normal, 12);
      colours = 24;
    }
  } else {
    // Tripled bone bytes go at 12, plus a second four at 16 for group 2. They are followed by 4 or
    // 8 float weights.
    const int weights = group == 1 ? 4 : 8;
    PutBones(at + 12, v.bones);
    if (group == 2) PutBones(at + 16, v.bones + 4);
    const int weightsAt = group == 1 ? 16 : 20;
    Put(at + weightsAt, v.weights, 4 * static_cast<size_t>(weights));
    const int after = weightsAt + 4 * weights;
    if (normalMap) {
      Put(at + after, v.normal + 3, 12);
      Put(at + after + 12, v.normal + 6, 12);
      Put(at + after + 24, v.normal, 12);
      colours = after + 36;
    } else {
      Put(at + after, v.normal, 12);
      colours = after + 12;
    }
  }
  Put(at + colours, v.diffuse, 4);
  Put(at + colours + 4, v.specular, 4);
  const int sets = colours + 8;
  for (int i = 0; i < uvSets; ++i) {
    // A mesh with exactly one set repeats it as set 1; sets the mesh lacks read as (0, 0).
    const int source = v.uvCount == 1 && i == 1 ? 0 : i;
    PutSet(at + sets + 16 * i, source < v.uvCount ? v.uv + 2 * source : kZeroUv);
  }
}

int Model_D3D11_GetVertexSize(int normalMap, int group) {
  // 64 bytes hold the position, the normal, two colours and two four-float sets. A normal map adds
  // 24 for the tangent and binormal, and each bone block adds 20 (four bytes plus four weights). A
  // group outside 0 to 2 is treated as group 0.
  static const int kStride[3] = {64, 84, 104};
  if (group < 0 || group > 2) group = 0;
  return kStride[group] + (normalMap ? 24 : 0);
}

void Model_D3D11_WriteVertex(uint8_t** cursor, const float* position, const float* normal, const uint8_t* diffuse,
                           const uint8_t* specular, const float* uv0, const float* uv1, const float* tangent,
                           const float* binormal, const uint8_t* bones0, const float* weights0,
                           const uint8_t* bones1, const float* weights1) {
  uint8_t* at = *cursor;
  Put(at, position, 12);
  Put(at + 12, normal, 12);
  PutSwappedColour(at + 24, diffuse);
  PutSwappedColour(at + 28, specular);
  // A missing first set writes zeros, and a missing second set repeats the first.
  const float* set0 = uv0 ? uv0 : kZeroUv;
  PutSet(at + 32, set0);
  PutSet(at + 48, uv1 ? uv1 : set0);
  at += 64;
  if (tangent && binormal) {
    Put(at, tangent, 12);
    Put(at + 12, binormal, 12);
    at += 24;
  }
  const uint8_t* bones[2] = {bones0, bones1};
  const float* weights[2] = {weights0, weights1};
  for (int b = 0; b < 2; ++b) {
    // A bone block is written only when both its bones and its weights are given. The cursor moves
    // by exactly the bytes written.
    if (!bones[b] || !weights[b]) continue;
    PutBones(at, bones[b]);
    Put(at + 4, weights[b], 16);
    at += 20;
  }
  *cursor = at;
}

void MDL_D3D11_WriteListVertex(uint8_t** cursor, const MDL_LIST_VERTEX& v, int group, int normalMap) {
  // Only the first two texture sets reach Direct3D 11. Group 1 passes the first four bones and
  // weights, and group 2 also passes the next four.
  const float* uv0 = v.uvCount > 0 ? v.uv : nullptr;
  const float* uv1 = v.uvCount > 1 ? v.uv + 2 : nullptr;
  const float* tangent = normalMap ? v.normal + 3 : nullptr;
  const float* binormal = normalMap ? v.normal + 6 : nullptr;
  Model_D3D11_WriteVertex(cursor, v.position, v.normal, v.diffuse, v.specular, uv0, uv1, tangent, binormal,
                        group >= 1 ? v.bones : nullptr, group >= 1 ? v.weights : nullptr,
                        group == 2 ? v.bones + 4 : nullptr, group == 2 ? v.weights + 4 : nullptr);
}
