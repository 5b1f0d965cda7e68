// The vertex layouts of model triangle lists on both Direct3D back ends: reading one list vertex from the base's
// records (source position record, mesh vertex, frame normal table) and writing it in a device layout.
#pragma once

#include "library/model/model_records.h"

#include <cstdint>

inline constexpr int MDL_MAX_TEXCOORD_SETS = 8;

// One list vertex gathered from the base's records.
struct MDL_LIST_VERTEX {
  float position[3];
  const float* normal;    // normal, tangent and binormal: nine floats of the frame base's normal table
  const uint8_t* diffuse;  // blue, green, red, alpha as stored
  const uint8_t* specular;
  int uvCount;
  const float* uv;  // uvCount pairs (u, v)
  uint8_t bones[8];
  float weights[8];
};

// The group of a vertex type: 0 rigid (and free bones), 1 up to 4 bones, 2 up to 8 bones.
int MDL_VertexGroup(int vertexType);
// 1 when the mesh's material base names a normal-map texture.
int MDL_MeshHasNormalMap(const MDL_MESH_BASE* mesh);
// The position of the list's vertex i in a source position record array of the list's vertex type.
const float* MDL_SourcePosition(const MDL_TRIANGLE_LIST_BASE& list, const void* records, int i);
// The (bone, weight) pairs of a free-bone record that lie inside it: its bone count, at most what the list's
// record size holds, so that a count larger than its record reads nothing of the next.
int MDL_FreeBonePairCount(const MDL_TRIANGLE_LIST_BASE& list, const MDL_FREE_BONE_HEAD& record);
// Gathers list vertex i; the position comes from `records` (the base's or an instance's copy).
void MDL_ReadListVertex(const MDL_TRIANGLE_LIST_BASE& list, const void* records, int i, MDL_LIST_VERTEX* out);

// Direct3D 9: the stride and flexible vertex format of a kind (0 for the kinds drawn through declarations).
int MDL_D3D9_VertexStride(int group, int normalMap, int uvSets);
uint32_t MDL_D3D9_VertexFvf(int group, int normalMap, int uvSets);
// Writes the vertex at `at` in the layout of (group, normalMap) with uvSets four-float sets; rigid vertices in
// group 1 (packed drawing) get bones (0, 0, 0, 0) and weights (1, 0, 0, 0). Bone numbers are stored times 3.
void MDL_D3D9_WriteListVertex(uint8_t* at, const MDL_LIST_VERTEX& v, int group, int normalMap, int uvSets);
// The byte offset of the first bone number in a Direct3D 9 vertex of the group (1 or 2).
inline constexpr int MDL_D3D9_BONE_OFFSET = 12;

// (MDL_D3D11_GetVertexStride) Direct3D 11, by tangent flag and skinning kind: 64 or 88, 84 or 108, 104 or 128 bytes for groups 0, 1, 2 without or with a normal map.
int Model_D3D11_GetVertexSize(int normalMap, int group);
// (MDL_D3D11_WriteVertex) Writes one model vertex at *cursor and advances it: position, normal, diffuse and specular with bytes 0 and 2
// exchanged, texture sets 0 and 1 as (u, v, 1, 1) (set 1 falls back to set 0, both to (0, 0)), tangent and
// binormal when given, then bone numbers times 3 and four weights per block given.
void Model_D3D11_WriteVertex(uint8_t** cursor, const float* position, const float* normal, const uint8_t* diffuse,
                           const uint8_t* specular, const float* uv0, const float* uv1, const float* tangent,
                           const float* binormal, const uint8_t* bones0, const float* weights0,
                           const uint8_t* bones1, const float* weights1);
// Writes a gathered vertex in the Direct3D 11 layout of (group, normalMap); rigid vertices in group 1 as above.
void MDL_D3D11_WriteListVertex(uint8_t** cursor, const MDL_LIST_VERTEX& v, int group, int normalMap);
// The byte offset of the first bone number in a Direct3D 11 vertex (groups 1 and 2), and of the second block.
inline int MDL_D3D11_BoneOffset(int normalMap) { return normalMap ? 88 : 64; }
inline int MDL_D3D11_SecondBoneOffset(int normalMap) { return normalMap ? 108 : 84; }
