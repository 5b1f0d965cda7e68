/*
 * Draws one mesh on Direct3D 9: a mesh pass over its triangle lists (all, or the one selected),
 * then, when the mesh has one, a toon outline pass. Each list first tries the shader path, with
 * the frame's world matrix, its bone matrices or the packed instance matrices in vertex registers
 * 94 to 255, and falls back to the fixed-function path, which draws from the list's system-memory
 * copy. On that path the copy is skinned on the processor at most once per draw, and toon meshes
 * are lit by the processor. The DRAW record carries the pass state that every step shares.
 * MDL_D3D9_DrawMesh is the entry; it sets up the material before it reads the device's shader base
 * numbers.
 */
#include "library/model/model_d3d9_mesh_draw.h"

#include "library/core/log.h"
#include "library/graphics/camera.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_d3d9_renderer.h"
#include "library/model/model_outline_width.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_layout.h"
#include "platform/include/win_d3d9.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Vertex registers 94 to 255 hold the world matrix or the bone matrices, three registers per matrix.
constexpr int kMatrixRegister = 94;
// 54 matrices of three registers each fill registers 94 to 255 exactly (94 + 3 x 54 = 256).
constexpr int kMaxMatrices = 54;
// The digits of the shader-selection numbers that the draw and the material add.
constexpr int kNormalMapStep = 160;
// BindForShaders reads the skinning group back as vs / 320 % 3 and the normal map as vs / 160 % 2,
// so these steps must stay in step with the declaration choice.
constexpr int kGroupStep = 320;
// The matching steps of the second vertex number: normal map, then skinning group.
constexpr int kSecondNormalMapStep = 4;
constexpr int kSecondGroupStep = 8;
// Added to the vertex number when the device has lighting off and the mesh is not shaded as toon.
constexpr int kUnlitDigit = 1;
// Added to both pixel numbers when specular is enabled.
constexpr int kSpecularDigit = 1;
// The light class is the digit vs / 2 % 20; replacing it adds 2 x (new - old), e.g. vs 10 (class
// 5) becomes 14 for class 7.
constexpr int kLightClassStep = 2;
constexpr int kLightClasses = 20;
// Toon shading and the normal map each add a pixel digit.
constexpr int kToonDigit = 20;
constexpr int kNormalMapPixelDigit = 40;
// The outline vertex number is 40 x (192 + fog mode), so fog modes 0 to 3 give 7680 to 7800.
constexpr int kOutlineVertexBase = 192;
constexpr int kOutlineVertexStep = 40;
// Declaration variants: the mesh pass reads two coordinate sets, the outline pass one.
constexpr int kMeshVariant = 2;
// Passed to the declaration choice and to both shader draw helpers.
constexpr int kOutlineVariant = 1;
// A matrix row whose squared length leaves this band scales normals.
constexpr float kUnitLow = 0.999f, kUnitHigh = 1.001f;
// The byte size of one entry in the model's bone-matrix array; DrawPacked divides a bone pointer's
// offset by it to get the entry index.
constexpr int kBoneMatrixEntryBytes = 96;
// An outline vertex: 12 bytes of position, then a 4-byte colour.
constexpr int kOutlineStride = 16;
// The limit on fixed-function texture-coordinate sets.
constexpr int kMaxFixedTextureSets = 8;
// At most this many bone pointers are cached on the stack when skinning on the processor.
constexpr int kLocalBoneTable = 53;

// The state of one MDL_D3D9_DrawMesh call, shared by its mesh and outline passes.
struct DRAW {
  MDL_MESH* mesh = nullptr;
  MDL_FRAME* frame = nullptr;
  MDL_MODEL* model = nullptr;
  // Set from the model base's packedDraw flag; it sends skinned lists, and rigid lists too,
  // through DrawPacked.
  bool packed = false;
  // Filled by the draw and by the material, then passed to the texture and outline setups.
  D3D9_USER_BLEND_INFO blend{};
  // The shader-selection numbers: the device's base numbers plus the material digits.
  int vs = 0, ps = 0, vs2 = 0, ps2 = 0;
  // Read from the device; the texture setup may update it through its pointer.
  int specular = 0;
  int stageMode = -1;  // the stages in force in this pass: -1 none yet, 0 fixed function, 1 shaders
  // The outline pass sets this, and Stages then sets up the outline blend instead of the material
  // textures.
  bool outline = false;
  // The outline width; the fixed path pushes outline vertices out along their normals by it.
  float width = 0.0f;
  std::vector<uint8_t> skinned;  // per list: its copy was skinned on the processor in this draw
  // Toon materials (base types 1 and 2) are lit by the processor on the fixed path.
  bool toon = false;
};

// Kept for the whole process, so the oversized-list message is logged only the first time.
bool LoggedOversizedList = false;

void LogOversizedListOnce() {
  if (LoggedOversizedList) return;
  LoggedOversizedList = true;
  LogWriteTextUTF16LE(u"ボーン行列が 54 個に収まらないトライアングルリストをソフトウエアスキニングで描画します\n");
}

// The shader path and DrawIndexed need the shared vertex buffer to hold both its D3D9 vertex and
// index buffers.
bool UsableBuffer(const MDL_TRIANGLE_LIST_BASE& list) {
  return list.vertexBuffer && list.vertexBuffer->d3d9VertexBuffer && list.vertexBuffer->d3d9IndexBuffer;
}

// Sets texture stages only when the mode changes, so lists drawn one after another in the same
// mode set them once per pass.
void Stages(DRAW& d, int mode) {
  if (d.stageMode == mode) return;
  d.stageMode = mode;
  if (d.outline) {
    MDL_D3D9_SetupOutlineBlend(&d.blend, d.mesh, mode);
  } else {
    MDL_D3D9_SetupMaterialTextures(&d.blend, d.mesh, mode, &d.specular);
  }
}

// Counts one device draw call.
void CountDraw() { ++D3D9DrawCalls; }

// ---- Matrices ----

const float* BoneMatrix(const MDL_FRAME* frame, const MDL_TRIANGLE_LIST_BASE& list, int bone) {
  // Maps the list's bone number through its bone table into the frame's matrices; null for a
  // missing table or a number outside 0 to boneCount - 1.
  if (!frame->boneMatrices || !list.bones || bone < 0 || bone >= list.boneCount) return nullptr;
  return frame->boneMatrices[list.bones[bone]];
}

// True when any of the three rows has a squared length outside 0.999 to 1.001; a uniform scale of
// 2 gives 4, so normals must be renormalised.
bool RowsScaled(const float* m) {
  for (int r = 0; r < 3; ++r) {
    const float s = m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2];
    if (s < kUnitLow || s > kUnitHigh) return true;
  }
  return false;
}

// Turns the frame's 3x4 row-major matrix into the device's 4x4 transpose, caches it in the frame
// until matrixCopyValid is cleared, and pushes it.
void PushFrameWorld(DRAW& d) {
  MDL_FRAME& f = *d.frame;
  if (!f.matrixCopyValid) {
    // Row vectors: column r of the 4x4 is row r of the 3x4.
    std::memset(f.matrixCopy, 0, sizeof(f.matrixCopy));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) f.matrixCopy[c][r] = f.localWorldMatrix[r][c];
    }
    // Identity bottom-right term, which makes the cached copy a full affine matrix.
    f.matrixCopy[3][3] = 1.0f;
    f.matrixCopyValid = 1;
  }
  FMATRIX4 m;
  std::memcpy(m.m, f.matrixCopy, sizeof(m.m));
  Graphics_PushWorldMatrixToDevice(&m);
  // The device no longer holds the identity, so the next PushIdentityWorld has to push it again.
  ModelSystem.identityWorld = 0;
}

// Skinned fixed-function vertices are already in world space; the flag avoids pushing the identity
// again while it is still in force.
void PushIdentityWorld() {
  if (ModelSystem.identityWorld) return;
  ModelSystem.identityWorld = 1;
  FMATRIX4 identity;
  InitIdentityMatrix(&identity);
  Graphics_PushWorldMatrixToDevice(&identity);
}

// Each matrix takes three float4 registers (12 floats), starting at register 94.
void WriteMatrices(const float* rows, int matrices) {
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY,
                                  kMatrixRegister, rows, 3 * matrices, 1);
}

// ---- Shader path ----

int BaseVertex(const MDL_TRIANGLE_LIST_BASE& list, const MDL_TRIANGLE_LIST* instance) {
  // A per-instance vertex buffer starts at this list's vertices; the shared buffer needs the
  // list's base vertex.
  return instance && instance->d3d9VertexBuffer ? 0 : list.baseVertex;
}

void BindForShaders(DRAW& d, const MDL_TRIANGLE_LIST_BASE& list, const MDL_TRIANGLE_LIST* instance, int vs,
                    int variant) {
  // The declaration follows the normal-map and group digits of the number passed in, which already
  // includes the group step for skinned lists.
  Graphics_D3D9_StateCache_SelectVertexDeclaration(vs / kNormalMapStep % 2, vs / kGroupStep % 3, variant);
  IDirect3DVertexBuffer9* buffer = instance && instance->d3d9VertexBuffer ? instance->d3d9VertexBuffer
                                                                          : list.vertexBuffer->d3d9VertexBuffer;
  Graphics_D3D9_StateCache_SetVertexBuffer(buffer, list.vertexBuffer->stride);
  Stages(d, 1);
  Graphics_D3D9_StateCache_SetIndexBuffer(list.vertexBuffer->d3d9IndexBuffer);
}

// For packed drawing the vertex range and triangle count scale with copies: 4 copies of 300
// indices draw 400 triangles.
void DrawIndexed(const MDL_TRIANGLE_LIST_BASE& list, const MDL_TRIANGLE_LIST* instance, int copies, int firstIndex,
                 int indexCount) {
  D3D9Api_Device_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, BaseVertex(list, instance), 0,
                                      static_cast<UINT>(copies * list.vertexCount), static_cast<UINT>(firstIndex),
                                      static_cast<UINT>(copies * indexCount / 3));
  CountDraw();
}

// The matrices one instance of the list takes in packed drawing: one for a rigid list, one per bone otherwise.
int MatricesPerInstance(const MDL_TRIANGLE_LIST_BASE& list) { return list.vertexType == 0 ? 1 : list.boneCount; }

// Whether the list's matrices fit the registers: its bones, or in packed drawing one instance's matrices.
bool MatricesFit(const DRAW& d, const MDL_TRIANGLE_LIST_BASE& list) {
  // One matrix for a rigid list, one per bone otherwise; a skinned list with no bones, or with
  // more than 54, does not fit.
  const int matrices = d.packed ? MatricesPerInstance(list) : list.vertexType == 0 ? 1 : list.boneCount;
  return matrices >= 1 && matrices <= kMaxMatrices;
}

void DrawPacked(const DRAW& d, const MDL_TRIANGLE_LIST_BASE& list, const MDL_TRIANGLE_LIST* instance, int firstIndex,
                int indexCount) {
  const MDL_MODEL& model = *d.model;
  const auto* packedMatrices = static_cast<const float*>(model.packedMatrices);
  if (!packedMatrices) return;
  const int perInstance = MatricesPerInstance(list);
  // Never more instances per call than the registers hold.
  const int perCall = std::max(1, std::min(list.packedInstancesPerDraw, kMaxMatrices / perInstance));
  // The packed matrix array holds this many matrices per instance, so each instance's block begins
  // this far after the one before.
  const int stride = model.base->packedMatrixCount;
  // A rigid instance reads its own frame's slot in each block; a skinned instance starts at its
  // block's head and adds each bone's entry.
  int start = list.vertexType == 0
                  ? static_cast<int>(d.frame - model.frames) + model.base->packedMatrixSlotOfFrame0
                  : 0;
  float rows[kMaxMatrices * 12];
  const auto* boneArray = static_cast<const uint8_t*>(model.boneMatrices);
  for (int remaining = model.packedInstanceCount; remaining > 0;) {
    const int n = std::min(remaining, perCall);
    int slot = 0;
    for (int c = 0; c < n; ++c, start += stride) {
      if (list.vertexType == 0) {
        std::memcpy(rows + 12 * slot++, packedMatrices + 12 * start, 48);
        continue;
      }
      for (int b = 0; b < list.boneCount; ++b) {
        const auto* bone = reinterpret_cast<const uint8_t*>(BoneMatrix(d.frame, list, b));
        // The entry index is the bone pointer's offset from the model's bone array over 96 bytes,
        // e.g. byte 192 gives entry 2; 0 when that cannot be worked out.
        const int entry = bone && boneArray && bone >= boneArray
                              ? static_cast<int>((bone - boneArray) / kBoneMatrixEntryBytes)
                              : 0;
        std::memcpy(rows + 12 * slot++, packedMatrices + 12 * (start + entry), 48);
      }
    }
    // slot counts every matrix gathered for the n instances of this call.
    WriteMatrices(rows, slot);
    DrawIndexed(list, instance, n, firstIndex, indexCount);
    remaining -= n;
  }
}

// MatricesFit has already held boneCount to 54; the rows start zeroed, so a missing bone becomes a
// zero matrix.
void DrawBones(const DRAW& d, const MDL_TRIANGLE_LIST_BASE& list, const MDL_TRIANGLE_LIST* instance, int firstIndex,
               int indexCount) {
  float rows[kMaxMatrices * 12] = {};
  for (int b = 0; b < list.boneCount; ++b) {
    const float* m = BoneMatrix(d.frame, list, b);
    if (m) std::memcpy(rows + 12 * b, m, 48);
  }
  WriteMatrices(rows, list.boneCount);
  DrawIndexed(list, instance, 1, firstIndex, indexCount);
}

// A rigid list, not packed: the frame's matrix in registers 94 to 96. False when the shaders cannot be used.
bool DrawRigidWithShaders(DRAW& d, const MDL_TRIANGLE_LIST_BASE& list, const MDL_TRIANGLE_LIST* instance, int vs,
                          int vs2, int ps, int ps2, int variant, int firstIndex, int indexCount) {
  // False without a usable buffer or model shader, and the caller then falls back to the
  // fixed-function path.
  if (!UsableBuffer(list) || !Graphics_D3D9_Shader_SetupModelShader(vs, vs2, ps, ps2)) return false;
  BindForShaders(d, list, instance, vs, variant);
  // The 3x4 rows go straight into the three registers, with no transpose, unlike the fixed path's
  // world matrix.
  WriteMatrices(&d.frame->localWorldMatrix[0][0], 1);
  DrawIndexed(list, instance, 1, firstIndex, indexCount);
  return true;
}

// A 4- or 8-bone list, or a rigid list of a packed model. False when the shaders cannot be used.
bool DrawSkinnedWithShaders(DRAW& d, const MDL_TRIANGLE_LIST_BASE& list, const MDL_TRIANGLE_LIST* instance, int vs,
                            int vs2, int ps, int ps2, int variant, int firstIndex, int indexCount) {
  if (!UsableBuffer(list)) return false;
  // A list that cannot fit in the registers is drawn on the processor instead, and logged once.
  if (!MatricesFit(d, list)) {
    LogOversizedListOnce();
    return false;
  }
  // The 8-bone group is 2; the 4-bone lists and the rigid lists of packed models use group 1.
  const int group = list.vertexType == 2 ? 2 : 1;
  if (!Graphics_D3D9_Shader_SetupModelShader(vs + group * kGroupStep, vs2 + group * kSecondGroupStep, ps, ps2))
    return false;
  BindForShaders(d, list, instance, vs + group * kGroupStep, variant);
  if (d.packed) {
    DrawPacked(d, list, instance, firstIndex, indexCount);
  } else {
    DrawBones(d, list, instance, firstIndex, indexCount);
  }
  return true;
}

// ---- Fixed-function path ----

int FixedStride(const MDL_TRIANGLE_LIST_BASE& list) { return (list.mesh->texCoordSetCount + 4) * 16; }

// Position, normal, two colours, and texCoordSetCount + 2 sets of four floats, capped at 8; with
// one set this is 32 + 3 x 16 = 80 bytes, matching FixedStride.
uint32_t FixedFvf(const MDL_TRIANGLE_LIST_BASE& list) {
  const int sets = std::min(list.mesh->texCoordSetCount + 2, kMaxFixedTextureSets);
  uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                 static_cast<uint32_t>(sets) << D3DFVF_TEXCOUNT_SHIFT;
  for (int s = 0; s < sets; ++s) fvf |= D3DFVF_TEXCOORDSIZE4(s);
  return fvf;
}

// Clears both shaders so the device falls back to fixed function.
void ResetShaders() {
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
}

// Unbinds the buffers and draws straight from memory with 16-bit indices over the list's
// vertexCount vertices.
void DrawUserPointer(uint32_t fvf, const MDL_TRIANGLE_LIST_BASE& list, const uint16_t* indices, int indexCount,
                     const void* vertices, int stride) {
  ResetShaders();
  Graphics_D3D9_StateCache_SetIndexBuffer(nullptr);
  Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
  Graphics_D3D9_StateCache_SetFVF(fvf);
  D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(list.vertexCount),
                                        static_cast<UINT>(indexCount / 3), indices, D3DFMT_INDEX16, vertices,
                                        static_cast<UINT>(stride));
  CountDraw();
}

// The lights in force, as the processor lights with them.
int CurrentLights(MDL_D3D9_VERTEX_LIGHT* out, int capacity) {
  // Walks lights up to the highest used, skips the disabled ones and stops at capacity.
  const D3D9_DEVICE_STATE& S = D3D9DeviceState;
  int n = 0;
  for (int i = 0; i <= S.highestLight && i < D3D9_LIGHTS && n < capacity; ++i) {
    if (!S.lightEnabled[i]) continue;
    const D3DLIGHT9& l = S.lights[i];
    MDL_D3D9_VERTEX_LIGHT& v = out[n++];
    v = MDL_D3D9_VERTEX_LIGHT{};
    v.type = static_cast<int>(l.Type);
    const D3DCOLORVALUE* colours[3] = {&l.Diffuse, &l.Specular, &l.Ambient};
    float* into[3] = {v.diffuse, v.specular, v.ambient};
    for (int k = 0; k < 3; ++k) into[k][0] = colours[k]->r, into[k][1] = colours[k]->g, into[k][2] = colours[k]->b;
    v.position[0] = l.Position.x, v.position[1] = l.Position.y, v.position[2] = l.Position.z;
    v.direction[0] = l.Direction.x, v.direction[1] = l.Direction.y, v.direction[2] = l.Direction.z;
    v.range = l.Range;
    v.falloff = l.Falloff;
    v.attenuation[0] = l.Attenuation0, v.attenuation[1] = l.Attenuation1, v.attenuation[2] = l.Attenuation2;
    v.theta = l.Theta;
    v.phi = l.Phi;
  }
  return n;
}

// Lights the copy with up to 8 of the lights in force, from the camera's position; a null world
// means the vertices are already in world space.
void ToonVertexLighting(const DRAW& d, MDL_TRIANGLE_LIST_BASE* list, bool renormalise, const float world[3][4]) {
  MDL_D3D9_VERTEX_LIGHT lights[8];
  const int count = CurrentLights(lights, 8);
  const float* ambient = D3D9DeviceState.ambient;
  const float eye[3] = {static_cast<float>(Camera.position.x), static_cast<float>(Camera.position.y),
                        static_cast<float>(Camera.position.z)};
  MDL_D3D9_ComputeVertexLighting(list, d.mesh->material, lights, count, ambient, world, eye, renormalise);
}

// Shaped positions of a rigid list (the instance's 32-byte records) into its copy.
void CopyShapedPositions(const DRAW& d, MDL_TRIANGLE_LIST_BASE* list, const MDL_TRIANGLE_LIST* instance) {
  // Nothing happens unless the mesh base has shape data and the instance has positions; only the
  // first 12 bytes (the position) of each vertex are overwritten.
  if (!d.mesh->base->shapeData || !instance || !instance->positions) return;
  const auto* records = static_cast<const MDL_POSITION_RIGID*>(instance->positions);
  auto* copy = static_cast<uint8_t*>(list->systemCopies[0]);
  const int stride = FixedStride(*list);
  for (int v = 0; v < list->vertexCount; ++v) std::memcpy(copy + v * stride, records[v].position, 12);
}

// The system copy must exist before the shaped positions and lighting are written into it.
bool DrawRigidFixed(DRAW& d, MDL_TRIANGLE_LIST_BASE* list, const MDL_TRIANGLE_LIST* instance) {
  PushFrameWorld(d);
  Stages(d, 0);
  ResetShaders();
  if (!MDL_D3D9_SetupSystemMemoryVertices(list)) return false;
  CopyShapedPositions(d, list, instance);
  // Normals are renormalised only when the frame's matrix scales them.
  if (d.toon) ToonVertexLighting(d, list, RowsScaled(&d.frame->localWorldMatrix[0][0]), d.frame->localWorldMatrix);
  DrawUserPointer(FixedFvf(*list), *list, list->indices, list->indexCount, list->systemCopies[0], FixedStride(*list));
  return true;
}

// A free-bone list checks every matrix the frame's base counts; the other types check only the
// list's own bones.
bool AnyBoneScaled(const DRAW& d, const MDL_TRIANGLE_LIST_BASE& list) {
  if (!d.frame->boneMatrices) return false;
  if (list.vertexType == 3) {
    const int count = d.frame->base ? d.frame->base->boneMatrixCount : 0;
    for (int b = 0; b < count; ++b) {
      if (d.frame->boneMatrices[b] && RowsScaled(d.frame->boneMatrices[b])) return true;
    }
    return false;
  }
  for (int b = 0; b < list.boneCount; ++b) {
    const float* m = BoneMatrix(d.frame, list, b);
    if (m && RowsScaled(m)) return true;
  }
  return false;
}

// The flag keeps the mesh and outline passes from skinning the same list twice in one draw.
void SkinOnce(DRAW& d, MDL_TRIANGLE_LIST_BASE* list, const MDL_TRIANGLE_LIST* instance, int index) {
  if (d.skinned[static_cast<size_t>(index)]) return;
  d.skinned[static_cast<size_t>(index)] = 1;
  const void* records = d.mesh->base->shapeData && instance && instance->positions ? instance->positions
                                                                                   : list->sourcePositions;
  MDL_D3D9_SkinFixedFunctionVertices(d.frame, list, records);
}

bool DrawSkinnedFixed(DRAW& d, MDL_TRIANGLE_LIST_BASE* list, const MDL_TRIANGLE_LIST* instance, int index) {
  Stages(d, 0);
  ResetShaders();
  // The copy is skinned into world space, so the device's world matrix must be the identity.
  PushIdentityWorld();
  if (!MDL_D3D9_SetupSystemMemoryVertices(list)) return false;
  SkinOnce(d, list, instance, index);
  if (d.toon) ToonVertexLighting(d, list, AnyBoneScaled(d, *list), nullptr);
  DrawUserPointer(FixedFvf(*list), *list, list->indices, list->indexCount, list->systemCopies[0], FixedStride(*list));
  return true;
}

// Rigid lists use the frame's world matrix with their local copy; skinned lists use world-space
// vertices under the identity.
bool DrawOutlineFixed(DRAW& d, MDL_TRIANGLE_LIST_BASE* list, const MDL_TRIANGLE_LIST* instance, int index) {
  const bool rigid = list->vertexType == 0;
  if (rigid) {
    PushFrameWorld(d);
  } else {
    PushIdentityWorld();
  }
  Stages(d, 0);
  ResetShaders();
  if (!MDL_D3D9_SetupSystemMemoryVertices(list) || !MDL_D3D9_SetupOutlineVertices(list, d.width)) return false;
  if (rigid) {
    CopyShapedPositions(d, list, instance);
  } else {
    SkinOnce(d, list, instance, index);
  }
  const MDL_MATERIAL& m = *d.mesh->material;
  // Truncates, so 0.5 becomes 127.
  const auto channel = [](float c) { return static_cast<uint8_t>(static_cast<int>(c * 255.0f)); };
  // Stored as a D3DCOLOR: blue, green, red, alpha.
  const uint8_t colour[4] = {channel(m.outlineColor[2]), channel(m.outlineColor[1]), channel(m.outlineColor[0]), 255};
  const auto* copy = static_cast<const uint8_t*>(list->systemCopies[0]);
  auto* out = reinterpret_cast<uint8_t*>(MDL_D3D9_OutlineVertices(list));
  const int stride = FixedStride(*list);
  for (int v = 0; v < list->vertexCount; ++v) {
    float p[3], n[3];
    std::memcpy(p, copy + v * stride, 12);
    std::memcpy(n, copy + v * stride + 12, 12);
    // The normals are used as they stand, so a normal's length scales the outline width.
    for (int a = 0; a < 3; ++a) p[a] += n[a] * d.width;
    std::memcpy(out + v * kOutlineStride, p, 12);
    std::memcpy(out + v * kOutlineStride + 12, colour, 4);
  }
  // The outline has its own index list, drawn over the outline vertices.
  DrawUserPointer(D3DFVF_XYZ | D3DFVF_DIFFUSE, *list, list->outlineIndices, list->outlineIndexCount, out,
                  kOutlineStride);
  return true;
}

// ---- Passes ----

bool Selected(int listIndex, int i) { return listIndex < 0 || listIndex == i; }

// The three-light class of lights 0 to 2 as they are enabled, whether or not the device lights.
int ToonLightClass() {
  // Light types outside 0 to 3 count as 0; types 1, 3, 0 index 16 + 12 + 0 = 28.
  const D3D9_DEVICE_STATE& S = D3D9DeviceState;
  int types[3] = {};
  for (int i = 0; i < 3; ++i) {
    const int t = S.lightEnabled[i] ? static_cast<int>(S.lights[i].Type) : 0;
    types[i] = t >= 0 && t <= 3 ? t : 0;
  }
  return D3D9Combinations.three[16 * types[0] + 4 * types[1] + types[2]];
}

// Free-bone lists always skin on the processor, and types above 3 are skipped. Rigid lists of
// unpacked models use the rigid shader path; every other list uses the skinned one, with
// fixed-function fallbacks.
void MeshPass(DRAW& d, int listIndex) {
  const MDL_MESH_BASE& mb = *d.mesh->base;
  for (int i = 0; i < mb.triangleListCount; ++i) {
    if (!Selected(listIndex, i)) continue;
    MDL_TRIANGLE_LIST_BASE* list = &mb.triangleLists[i];
    const MDL_TRIANGLE_LIST* instance = d.mesh->triangleLists ? &d.mesh->triangleLists[i] : nullptr;
    const int type = list->vertexType;
    if (type > 3) continue;
    if (type == 3) {
      DrawSkinnedFixed(d, list, instance, i);
    } else if (type == 0 && !d.packed) {
      if (!DrawRigidWithShaders(d, *list, instance, d.vs, d.vs2, d.ps, d.ps2, kMeshVariant, list->firstIndex,
                                list->indexCount))
        DrawRigidFixed(d, list, instance);
    } else if (!DrawSkinnedWithShaders(d, *list, instance, d.vs, d.vs2, d.ps, d.ps2, kMeshVariant, list->firstIndex,
                                       list->indexCount)) {
      // A rigid list of a packed model has no bones to skin by: it is drawn once where its frame stands.
      if (type == 0) {
        DrawRigidFixed(d, list, instance);
      } else {
        DrawSkinnedFixed(d, list, instance, i);
      }
    }
  }
}

// Resetting the stage mode makes the first list set up the outline blend, even if the mesh pass
// left the same mode in force.
void OutlinePass(DRAW& d, int listIndex) {
  d.outline = true;
  d.stageMode = -1;
  d.width = MDL_MeshOutlineWidth(d.mesh);
  MDL_D3D9_SetupOutlineMaterial(&d.blend, d.mesh, d.width);
  // The outline uses only a vertex number; a second vertex number and the pixel numbers of 0 go
  // with it.
  const int vs = MDL_D3D9_OutlineVertexShaderNumber();
  const MDL_MESH_BASE& mb = *d.mesh->base;
  for (int i = 0; i < mb.triangleListCount; ++i) {
    if (!Selected(listIndex, i)) continue;
    MDL_TRIANGLE_LIST_BASE* list = &mb.triangleLists[i];
    const MDL_TRIANGLE_LIST* instance = d.mesh->triangleLists ? &d.mesh->triangleLists[i] : nullptr;
    const int type = list->vertexType;
    // Free-bone lists get no outline here.
    if (type > 2 || list->outlineIndexCount == 0) continue;
    bool drawn;
    if (type == 0 && !d.packed) {
      drawn = DrawRigidWithShaders(d, *list, instance, vs, 0, 0, 0, kOutlineVariant, list->firstOutlineIndex,
                                   list->outlineIndexCount);
    } else {
      drawn = DrawSkinnedWithShaders(d, *list, instance, vs, 0, 0, 0, kOutlineVariant, list->firstOutlineIndex,
                                     list->outlineIndexCount);
    }
    if (!drawn) DrawOutlineFixed(d, list, instance, i);
  }
}

}  // namespace

// Adds the normal-map, toon or unlit, and specular digits to the four selection numbers already
// set up.
void MDL_D3D9_AddMaterialShaderDigits(const MDL_MESH* mesh, int specular, int* vs, int* ps, int* vs2, int* ps2) {
  const int normalMap = mesh ? MDL_MeshHasNormalMap(mesh->base) : 0;
  *vs += normalMap * kNormalMapStep;
  *vs2 += normalMap * kSecondNormalMapStep;
  *ps += normalMap * kNormalMapPixelDigit;
  const MDL_MATERIAL* m = mesh ? mesh->material : nullptr;
  const bool toon = m && m->base && (m->base->type == 1 || m->base->type == 2);
  if (toon && !Camera.lightingOff) {
    // The material turned the device's lighting off, so the base numbers name no light: toon meshes are lit by
    // the lights in force, as the processor lights them without shaders, and shaded at full brightness.
    const int lightClass = ToonLightClass();
    *vs += kLightClassStep * (lightClass - *vs / kLightClassStep % kLightClasses);
    *ps += kToonDigit;
  } else if (!D3D9DeviceState.lighting) {
    *vs += kUnlitDigit;
  }
  // Specular adds its pixel digit to both pixel numbers.
  if (specular) {
    *ps += kSpecularDigit;
    *ps2 += kSpecularDigit;
  }
}

// Uses the device's vertex fog mode when fog is on, and mode 0 otherwise or when the mode is out
// of range.
int MDL_D3D9_OutlineVertexShaderNumber() {
  const D3D9_DEVICE_STATE& S = D3D9DeviceState;
  const int fog = S.fogEnable && S.fogVertexMode >= 0 && S.fogVertexMode <= 3 ? S.fogVertexMode : 0;
  return kOutlineVertexStep * (kOutlineVertexBase + fog);
}

// False, with the copy untouched, when the copy, records, frame or bone table is missing, or when
// the list is rigid or of an unknown type.
bool MDL_D3D9_SkinFixedFunctionVertices(const MDL_FRAME* frame, MDL_TRIANGLE_LIST_BASE* list, const void* records) {
  auto* copy = static_cast<uint8_t*>(list->systemCopies[0]);
  if (!copy || !records || !frame || !frame->boneMatrices || list->vertexType < 1 || list->vertexType > 3)
    return false;
  const int stride = FixedStride(*list);
  const auto* bytes = static_cast<const uint8_t*>(records);
  // A list of few bones reads its matrices through a local table of their pointers; a larger one reads the
  // frame's table in place.
  const float* local[kLocalBoneTable] = {};
  // For up to 53 bones the pointers are looked up once rather than once per vertex.
  const bool useLocal = list->boneCount <= kLocalBoneTable;
  if (useLocal) {
    for (int b = 0; b < list->boneCount; ++b) local[b] = BoneMatrix(frame, *list, b);
  }
  // Null for a bone outside the list's range, in both lookups.
  const auto bone = [&](int b) -> const float* {
    if (!useLocal) return BoneMatrix(frame, *list, b);
    return b >= 0 && b < list->boneCount ? local[b] : nullptr;
  };
  for (int v = 0; v < list->vertexCount; ++v) {
    const float* position = nullptr;
    const float* normal = nullptr;
    int bones[8];
    float weights[8];
    int count = 0;
    // 4-bone records; the 8-bone records keep their second four bone numbers apart.
    if (list->vertexType == 1) {
      const auto& r = static_cast<const MDL_POSITION_SKIN4*>(records)[v];
      position = r.position, normal = r.normal, count = 4;
      for (int k = 0; k < 4; ++k) bones[k] = r.bones[k], weights[k] = r.weights[k];
    } else if (list->vertexType == 2) {
      const auto& r = static_cast<const MDL_POSITION_SKIN8*>(records)[v];
      position = r.position, normal = r.normal, count = 8;
      for (int k = 0; k < 4; ++k) bones[k] = r.bones[k], bones[4 + k] = r.bones2[k];
      for (int k = 0; k < 8; ++k) weights[k] = r.weights[k];
    } else {
      // Free-bone records are freeBoneSourceSize bytes each: a head with position and normal,
      // followed by bone and weight pairs.
      const auto* head =
          reinterpret_cast<const MDL_FREE_BONE_HEAD*>(bytes + static_cast<size_t>(v) * list->freeBoneSourceSize);
      const auto* pairs = reinterpret_cast<const MDL_FREE_BONE_WEIGHT*>(head + 1);
      position = head->position, normal = head->normal;
      // At most the record's pair count, the list's per-vertex limit (8 when none is set), and 8.
      const int limit =
          std::min({MDL_FreeBonePairCount(*list, *head), list->maxBonesPerVertex > 0 ? list->maxBonesPerVertex : 8, 8});
      // A bone number of -1 ends the pairs early.
      while (count < limit && pairs[count].bone != -1) {
        bones[count] = pairs[count].bone;
        weights[count] = pairs[count].weight;
        ++count;
      }
    }
    float m[12] = {};
    const float* first = count > 0 ? bone(bones[0]) : nullptr;
    // A vertex fully bound to its first bone copies that matrix and skips the blend.
    if (first && weights[0] == 1.0f) {
      std::memcpy(m, first, sizeof(m));
    } else {
      // A weighted sum of matrices, e.g. 0.25 of bone A plus 0.75 of bone B; zero weights after
      // the first and missing bones add nothing, and the sum is not normalised.
      for (int k = 0; k < count; ++k) {
        if (k > 0 && weights[k] == 0.0f) continue;
        const float* b = bone(bones[k]);
        if (!b) continue;
        for (int e = 0; e < 12; ++e) m[e] += weights[k] * b[e];
      }
    }
    float p[3], n[3];
    for (int r = 0; r < 3; ++r) {
      // Positions take the translation column, normals do not; normals are not renormalised here.
      p[r] = m[4 * r] * position[0] + m[4 * r + 1] * position[1] + m[4 * r + 2] * position[2] + m[4 * r + 3];
      n[r] = m[4 * r] * normal[0] + m[4 * r + 1] * normal[1] + m[4 * r + 2] * normal[2];
    }
    // The skinned position and normal overwrite the first 24 bytes of each vertex in the copy.
    std::memcpy(copy + v * stride, p, 12);
    std::memcpy(copy + v * stride + 12, n, 12);
  }
  return true;
}

// 0 when the device is not ready, a needed part of the mesh is missing, material setup fails, or
// there is no outline pass. After an outline it returns the result of turning lighting back on, or
// 0 when the camera has lighting off.
int MDL_D3D9_DrawMesh(MDL_MESH* mesh, int listIndex) {
  if (!Graphics_Api_IsDeviceReady()) return 0;
  if (!mesh || !mesh->base || !mesh->frame || !mesh->material) return 0;
  DRAW d;
  d.mesh = mesh;
  d.frame = mesh->frame;
  d.model = mesh->frame->model;
  d.packed = d.model && d.model->base && d.model->base->packedDraw;
  d.toon = mesh->material->base && (mesh->material->base->type == 1 || mesh->material->base->type == 2);
  // One flag per list, all cleared, for SkinOnce.
  d.skinned.assign(static_cast<size_t>(std::max(0, mesh->base->triangleListCount)), 0);
  // Blend factors the material leaves alone stay as they are; no texture factor is in use.
  d.blend.srcBlend = d.blend.destBlend = d.blend.blendOp = -1;
  d.blend.srcBlendAlpha = d.blend.destBlendAlpha = d.blend.blendOpAlpha = -1;
  d.blend.textureFactor = -1;
  const MDL_MATERIAL& m = *mesh->material;
  // Functions 1 to 8 turn the alpha test on; anything else leaves it off.
  if (m.alphaTestFunc >= 1 && m.alphaTestFunc <= 8) {
    d.blend.alphaTestEnable = 1;
    d.blend.alphaFunc = m.alphaTestFunc;
    d.blend.alphaRef = m.alphaTestRef;
  }
  if (!MDL_D3D9_SetupMaterial(mesh, &d.blend)) return 0;
  // The base numbers are taken once the material has set lighting, which refreshes them: taken before, a mesh
  // drawn after a toon mesh (lighting off) would be shaded as if no light were on.
  const int* base = D3D9ShaderUseIndex.v;
  d.vs = base[0], d.ps = base[1], d.vs2 = base[2], d.ps2 = base[3];
  d.specular = D3D9DeviceState.specularEnable;
  MDL_D3D9_AddMaterialShaderDigits(mesh, d.specular, &d.vs, &d.ps, &d.vs2, &d.ps2);
  // A suppressed mesh pass still lets the outline be drawn.
  if (!d.model || !d.model->meshPassSuppressed) MeshPass(d, listIndex);
  if (!MDL_MeshHasOutlinePass(mesh)) return 0;
  OutlinePass(d, listIndex);
  // Lighting goes back on after the outline pass unless the camera keeps it off.
  return Camera.lightingOff ? 0 : Graphics_D3D9_StateCache_SetLighting(1);
}
