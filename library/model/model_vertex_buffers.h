// The shared vertex and index buffers of a model base: triangle lists of one vertex layout (format kind) share a
// chain of MDL_VERTEX_BUFFER records, each list learning its record, base vertex and first indices in it.
#pragma once

#include "library/model/model_records.h"

// A record is split before it would reach either count; 16-bit indices stay relative to each list's base vertex.
inline constexpr int MDL_VERTEX_BUFFER_MAX_VERTICES = 0x60000;
inline constexpr int MDL_VERTEX_BUFFER_MAX_INDICES = 0xC0000;
// The bone matrices one draw call can hold; packed drawing fits its instances' bones into them.
inline constexpr int MDL_MAX_DRAW_BONE_MATRICES = 54;

// The format kind of a list: uv + (normalMap + 2 x group) x 9.
inline int MDL_VertexFormatKind(int uv, int normalMap, int group) { return uv + (normalMap + 2 * group) * 9; }
// The Direct3D 9 uv of a mesh: its set count with 1 raised to 2, at most 8.
int MDL_D3D9_KindUv(int texCoordSets);
// The group of a list in this base: packed rigid lists store their instance in a bone, so they are group 1.
int MDL_ListGroup(const MDL_MODEL_BASE& base, const MDL_TRIANGLE_LIST_BASE& list);
// The instances a list draws per call in packed mode, kept within the matrices a call holds; 1 otherwise.
int MDL_ListInstancesPerCall(const MDL_MODEL_BASE& base, const MDL_TRIANGLE_LIST_BASE& list);
// Direct3D 9 draws from hardware vertex buffers: hardware drawing with version 2.0 shaders reported.
int MDL_D3D9_HardwareVertexBuffers();

// Builds the base's shared buffers (once; again after MDL_ReleaseModelBaseVertexBuffers) and then the
// per-instance buffers of its models. `value` is stored in the base; `async` goes to every device call. The
// result is 0, or -1 for an invalid handle; a failed device call leaves the base without shared buffers.
int MDL_SetupModelBaseVertexBuffers(int modelBaseHandle, int value, int async);
