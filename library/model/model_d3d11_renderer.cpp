/*
 * Prepares Direct3D 11 state for drawing model meshes. It writes world or bone matrices into the
 * library's constant buffers, optionally folding the camera view in at double precision. It also
 * sets material colours and blend state, and binds the sixteen pixel-shader texture views. The
 * mesh draw calls SetupMaterial, then SetupMeshTextures, then the world or skin matrices for each
 * list. Free-bone lists are skinned on the CPU into a scratch block held in ModelSystem and
 * uploaded into their slice of the shared vertex buffer. BuildVertexBuffers refills each list's
 * own buffer the same way, so any reservation may drop the scratch's earlier contents.
 */
#include "library/model/model_d3d11_renderer.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shader_handle.h"
#include "library/model/model_builtin_graphs.h"
#include "library/model/model_d3d9_renderer.h"
#include "library/model/model_material_maps.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"
#include "library/model/model_vertex_layout.h"

#include <algorithm>
#include <cmath>

#include <cstring>

// Only ever grows. A request that fits keeps the current block and its bytes. Example: size 1000
// gives (1000 + 16384 + 15) / 16 * 16 = 17392 bytes.
int Model_D3D11_ReserveCommonBuffer(int size) {
  if (size <= ModelSystem.d3d11ScratchSize) return 0;
  // The old block is released before the new one is sought, and its contents are not carried over.
  // If the allocation fails, the scratch is left null with size 0, so the next request tries
  // again.
  TrackedFree(ModelSystem.d3d11Scratch);
  ModelSystem.d3d11Scratch = nullptr;
  ModelSystem.d3d11ScratchSize = 0;
  // Room beyond the request, so that slightly larger lists do not allocate again.
  const int64_t bytes = (static_cast<int64_t>(size) + 16384 + 15) / 16 * 16;
  // The sum is formed in 64 bits, so a request near INT32_MAX cannot wrap around. A rounded size
  // beyond int range is refused like a failed allocation.
  void* block = bytes <= INT32_MAX ? TrackedAlloc(static_cast<size_t>(bytes), __FILE__, __LINE__) : nullptr;
  if (!block) {
    LogWriteFormatUTF16LE(u"モデル処理用の汎用バッファの作成に失敗しました( サイズ %d byte )\n", size);
    return -1;
  }
  ModelSystem.d3d11Scratch = block;
  // The rounded size is stored, not the request, so any later request up to 17392 in the example
  // reuses this block.
  ModelSystem.d3d11ScratchSize = static_cast<int>(bytes);
  return 0;
}

namespace {

// In double-precision mode the view is multiplied into every world or bone matrix in double precision (so that
// large world coordinates cancel before they reach floats) and the device's view matrix becomes the identity.
bool ViewFolded() { return DrawSettings.doublePrecisionModelMatrices != 0; }

// Each matrix is a row-major 3x4 affine block of 12 floats. The view is rebuilt in the same
// layout: its upper 3x3 is transposed and its fourth row becomes the translation column. The two
// are combined in double precision, and only the result is narrowed to float.
void FoldView(const float* rows, float* out) {
  double a[3][4], view[3][4], product[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = rows[4 * i + j];
      view[i][j] = j < 3 ? Camera.view.m[j][i] : Camera.view.m[3][i];
    }
  }
  MultiplyAffineMatrixD(product, a, view);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<float>(product[i][j]);
  }
}

// The shadow maps' matrices take world positions. With the view folded into the world rows the vertex stage has
// view-space positions instead, so for such a draw the matrices of the maps in use carry the inverse view first;
// otherwise they are the front end's again.
void SendShadowMatrices() {
  // The constants are touched only when at least one of the three shadow slots holds a handle
  // above zero.
  bool inUse = false;
  for (int handle : DrawSettings.shadowMapsInUse) inUse = inUse || handle > 0;
  float* c = inUse ? D3D11_LibraryConstants(D3D11_CONSTANTS_TEXTURE_TRANSFORM) : nullptr;
  if (!c) return;
  // Three 4x4 matrices, 48 floats, are copied from the front end first. Slots with no map, or a
  // view that cannot be inverted, keep exactly these values.
  std::copy_n(D3D11ShadowMapMatrixConstants, 48, c);
  DMATRIX4 inverse;
  // A negative result from the inversion means the view has no inverse, so the unfolded matrices
  // are left in place.
  if (!ViewFolded() || MatrixInverse4D(&inverse, &Camera.view) < 0) return;
  for (int slot = 0; slot < 3; ++slot) {
    const SHADOWMAP_HANDLE_DATA* map = GetShadowMapHandleData(DrawSettings.shadowMapsInUse[slot]);
    if (!map) continue;
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        double v = 0.0;
        // Each entry is row r of the inverse view times column k of the light's view-projection,
        // summed in double precision.
        for (int j = 0; j < 4; ++j) v += inverse.m[r][j] * map->lightViewProjection.m[j][k];
        // The product is stored transposed, element (r, k) at 4k + r. Example: slot 1, r 2, k 0
        // lands at c[18].
        c[16 * slot + 4 * k + r] = static_cast<float>(v);
      }
    }
  }
}

// Once the view sits inside the world or bone rows, the device view must be the identity, or the
// view would be applied twice.
void IdentityView() {
  FMATRIX4 identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  Graphics_D3D11_StateCache_SetViewMatrix(&identity);
}

}  // namespace

// The second argument is ignored. A missing constant buffer returns -1 before anything is written,
// including the shadow matrices.
int Model_D3D11_SetMeshWorldMatrix(const float matrix[3][4], int) {
  float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_VERTEX_BASE);
  if (!c) return -1;
  if (ViewFolded()) {
    FoldView(&matrix[0][0], c + D3D11_VERTEX_WORLD);
    IdentityView();
  } else {
    std::memcpy(c + D3D11_VERTEX_WORLD, matrix, 12 * sizeof(float));
  }
  // The shadow matrices are sent again after each world matrix, because whether they carry the
  // inverse view follows the current folding setting.
  SendShadowMatrices();
  return 0;
}

// The bone count is capped at MDL_MAX_DRAW_BONE_MATRICES. Bone b takes floats 12b to 12b + 11, so
// bone 3 fills 36 to 47. A null bone leaves its slot as it was.
int Model_D3D11_SetupSkinMatrices(const MDL_FRAME* frame, const MDL_TRIANGLE_LIST_BASE* list, int) {
  float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_MODEL);
  if (!c || !frame || !list || !frame->boneMatrices) return -1;
  const int count = list->boneCount < MDL_MAX_DRAW_BONE_MATRICES ? list->boneCount : MDL_MAX_DRAW_BONE_MATRICES;
  for (int b = 0; b < count; ++b) {
    const float* bone = frame->boneMatrices[list->bones[b]];
    if (!bone) continue;
    if (ViewFolded()) FoldView(bone, c + 12 * b);
    else std::memcpy(c + 12 * b, bone, 12 * sizeof(float));
  }
  // The identity view is set once after all bones have been folded, not once per bone.
  if (ViewFolded()) IdentityView();
  SendShadowMatrices();
  return 0;
}

namespace {

// A material whose scaled diffuse alpha is at or below this value makes SetupMaterial return 0,
// and the mesh draw then stops before any list.
constexpr float kMinDiffuseAlpha = 1e-7f;

// A null scale leaves the colour as it is. Otherwise each of the four components is multiplied by
// its own factor: rgb 0.5 with scale 2 gives 1.0.
void Scaled(float out[4], const float* rgb, float alpha, const float* scale) {
  for (int c = 0; c < 3; ++c) out[c] = rgb[c] * (scale ? scale[c] : 1.0f);
  out[3] = alpha * (scale ? scale[3] : 1.0f);
}

}  // namespace

// Only positive handles are looked up. The view lives in the device area of the first tile, so a
// graph with no tiles or no device area yields null.
ID3D11ShaderResourceView* Model_D3D11_GetGraphTextureView(int graph) {
  GRAPH_HANDLE_DATA* g = graph > 0 ? GetGraphHandleData(graph) : nullptr;
  if (!g || !g->image || g->image->tileCount < 1 || !g->image->tiles) return nullptr;
  const auto* area = static_cast<const D3D11_GRAPH_TEXTURE*>(g->image->tiles[0].deviceArea);
  return area ? area->ShaderResourceView : nullptr;
}

// White graph -1 means it was never made or has been deleted, so both no-texture graphs are made
// again. The result can still be null if that fails.
ID3D11ShaderResourceView* Model_D3D11_GetNoTextureView() {
  if (ModelSystem.whiteGraph == -1) MDL_CreateNoTextureGraphs();
  return Model_D3D11_GetGraphTextureView(ModelSystem.whiteGraph);
}

// The order of preference is the user-set graph, then the texture's own loaded graph, then the
// graph of its base.
ID3D11ShaderResourceView* Model_D3D11_GetMaterialTextureView(const MDL_TEXTURE* texture) {
  if (!texture) return nullptr;
  if (texture->userGraphSet) return Model_D3D11_GetGraphTextureView(texture->userGraph);
  if (texture->ownGraphLoaded) return Model_D3D11_GetGraphTextureView(texture->ownGraph);
  return texture->base ? Model_D3D11_GetGraphTextureView(texture->base->graph) : nullptr;
}

namespace {

// The view of the model texture a material names by index; null for none (negative) or an index the base lacks.
ID3D11ShaderResourceView* MaterialMapView(const MDL_MESH* mesh, int index) {
  const MDL_MODEL* model = mesh && mesh->frame ? mesh->frame->model : nullptr;
  // Any index outside 0 to textureCount - 1, or a model without textures or base, yields null
  // rather than reading out of range.
  if (!model || !model->textures || !model->base || index < 0 || index >= model->base->textureCount) return nullptr;
  return Model_D3D11_GetMaterialTextureView(&model->textures[index]);
}

// A toon gradation: a texture of the model, else the built-in graph of a negative toon index, else the slot's own
// built-in graph.
ID3D11ShaderResourceView* GradationView(const MDL_MESH* mesh, int index, int builtIn) {
  // Example: index 5 with no view falls back to the built-in graph of `builtIn`. Index -1 asks for
  // the default toon graph directly. Any toon index other than -1 or -2 gets no graph and so a
  // null view.
  ID3D11ShaderResourceView* v = index >= 0 ? MaterialMapView(mesh, index) : nullptr;
  if (!v) v = Model_D3D11_GetGraphTextureView(MDL_GetBuiltInToonGraph(index < 0 ? index : builtIn));
  return v;
}

// The model pixel shaders' material-map words.
void PutMaterialMapWords(int sphere, int second) {
  float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_PIXEL_BASE);
  if (!c) return;
  // The words go out as floats into the pixel base constants, two consecutive entries.
  c[D3D11_PIXEL_MATERIAL_MAP_WORDS] = static_cast<float>(sphere);
  c[D3D11_PIXEL_MATERIAL_MAP_WORDS + 1] = static_cast<float>(second);
}

}  // namespace

// Slot layout: 0 diffuse, 1 normal, 2 specular, 3 and 4 the toon gradations, 5 sphere, 6 lookup
// volume, 7 second texture, 8 to 10 shadow maps. User stages may then override any of the 16.
int Model_D3D11_SetupMeshTextures(const MDL_MESH* mesh) {
  ID3D11ShaderResourceView* none = Model_D3D11_GetNoTextureView();
  ID3D11ShaderResourceView* views[16] = {};
  const MDL_MATERIAL* m = mesh ? mesh->material : nullptr;
  const MDL_MATERIAL_BASE* maps = m && m->base ? m->base : nullptr;
  // The diffuse texture index is used only when the material's flag is set. Otherwise slot 0 takes
  // the white no-texture view.
  if (m && m->diffuseTextureFlag) views[0] = MaterialMapView(mesh, m->diffuseTextureIndex);
  if (!views[0]) views[0] = none;
  if (maps) {
    views[1] = MaterialMapView(mesh, maps->normalMapTexture);
    views[2] = MaterialMapView(mesh, maps->specularMapTexture);
    views[5] = MaterialMapView(mesh, maps->sphereMapTexture);
    views[7] = MaterialMapView(mesh, maps->secondTexture);
  }
  // The words are computed from slots 5 and 7 before any fallback is applied, so the shaders learn
  // whether a sphere map or second layer really exists.
  PutMaterialMapWords(MDL_SphereMapWord(maps, views[5] != nullptr), MDL_SecondLayerWord(maps, views[7] != nullptr));
  // Without a specular map the highlight is multiplied by white.
  if (!views[2]) views[2] = none;
  // With no material base, the diffuse gradation uses toon index -1 and the specular one uses -2.
  views[3] = GradationView(mesh, maps ? maps->toonDiffuseGradation : -1, -1);
  views[4] = GradationView(mesh, maps ? maps->toonSpecularGradation : -2, -2);
  if (!views[3]) views[3] = none;
  if (!views[4]) views[4] = none;
  // The toon shaders find a colour's full-brightness twin in the back end's lookup volume.
  views[6] = D3D11Module.lookupVolumeView;
  // The shadow maps in use sample from slots 8 to 10, clamped and filtered linearly.
  for (int slot = 0; slot < 3; ++slot) {
    // A slot that holds no shadow map yields null here and keeps its earlier view and sampler.
    SHADOWMAP_HANDLE_DATA* map = GetShadowMapHandleData(DrawSettings.shadowMapsInUse[slot]);
    if (!map) continue;
    views[8 + slot] = Graphics_D3D11_ShadowMapView(map);
    Graphics_D3D11_StateCache_SetSamplerAddressSame(D3D11_TEXTURE_ADDRESS_CLAMP, 8 + slot);
    Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER_MIN_MAG_MIP_LINEAR, 8 + slot);
  }
  // A user stage that holds a graph or a shadow map takes its slot.
  for (int stage = 0; stage < 16; ++stage) {
    const int handle = UserShaders.textureStage[stage];
    // A user stage handle is first tried as a graph and, failing that, as a shadow map. Stages
    // holding neither leave the slot as the steps above set it.
    ID3D11ShaderResourceView* v = Model_D3D11_GetGraphTextureView(handle);
    if (!v) {
      if (SHADOWMAP_HANDLE_DATA* map = handle > 0 ? GetShadowMapHandleData(handle) : nullptr)
        v = Graphics_D3D11_ShadowMapView(map);
    }
    if (!v) continue;
    views[stage] = v;
    // The stage samples with its own address modes and the draw filter.
    Graphics_D3D11_StateCache_SetSamplerAddress(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(DrawSettings.addressModeU[stage]),
                                                static_cast<D3D11_TEXTURE_ADDRESS_MODE>(DrawSettings.addressModeV[stage]),
                                                static_cast<D3D11_TEXTURE_ADDRESS_MODE>(DrawSettings.addressModeW[stage]),
                                                stage);
    const int filter = Graphics_D3D11_DrawModeFilter(DrawSettings.drawMode);
    // A negative filter from the draw mode leaves the stage's filter unchanged.
    if (filter >= 0) Graphics_D3D11_StateCache_SetSamplerFilter(static_cast<D3D11_FILTER>(filter), stage);
  }
  // All 16 slots are sent in one call, null ones included.
  return Graphics_D3D11_StateCache_SetPSShaderResources(0, 16, views);
}

// Returns 0 when there is no material or the diffuse alpha is nearly zero, and the caller then
// draws nothing for the mesh. Otherwise it returns 1.
int Model_D3D11_SetupMaterial(const MDL_MESH* mesh) {
  const MDL_MATERIAL* m = mesh ? mesh->material : nullptr;
  if (!m) return 0;
  const MDL_DRAW_STATE* frameState = mesh->frame ? &mesh->frame->effectiveDrawState : nullptr;
  // The frame's colour scale is 16 floats in groups of four: diffuse, ambient, specular and
  // emissive at offsets 0, 4, 8 and 12.
  const float* scale = frameState && frameState->colorScaleSet ? frameState->colorScale : nullptr;
  D3D11_MATERIAL d{};
  Scaled(d.diffuse, m->diffuse, m->diffuseAlpha, scale);
  // The test comes after scaling, so a frame scale with zero alpha also hides the mesh.
  if (d.diffuse[3] <= kMinDiffuseAlpha) return 0;
  Scaled(d.ambient, m->ambient, m->ambient[3], scale ? scale + 4 : nullptr);
  Scaled(d.specular, m->specular, m->specular[3], scale ? scale + 8 : nullptr);
  Scaled(d.emissive, m->emissive, m->emissive[3], scale ? scale + 12 : nullptr);
  d.power = m->power;
  Graphics_D3D11_StateCache_SetMaterial(&d);
  Graphics_D3D11_StateCache_SetCullMode(m->cullMode);
  // The mesh opacity is clamped to 0 to 1 and carried in the alpha of the factor colour.
  const float factor[4] = {1.0f, 1.0f, 1.0f, std::clamp(mesh->effectiveDrawState.opacity, 0.0f, 1.0f)};
  Graphics_D3D11_StateCache_SetFactorColour(factor);
  int r, g, b;
  GetDrawAdditiveColor(&r, &g, &b);
  // The draw's additive colour is changed only when it differs from the material's.
  if (r != m->additiveColor[0] || g != m->additiveColor[1] || b != m->additiveColor[2])
    SetDrawAdditiveColor(m->additiveColor[0], m->additiveColor[1], m->additiveColor[2]);
  Graphics_D3D11_StateCache_SetBlendMode(m->blendMode, nullptr, 0);
  Graphics_D3D11_StateCache_SetVertexSwitch1(mesh->base && mesh->base->vertexColor ? 1 : 0);
  // The mesh pass sends 0. The outline pass sends its width through the same value.
  Graphics_D3D11_StateCache_SetModelValue(0.0f);
  return 1;
}

// The outline colour is opaque whatever the material alpha. Vertex colours are switched off, and
// the blend mode matches the mesh pass.
int Model_D3D11_SetupOutlineMaterial(const MDL_MESH* mesh, float outlineWidth) {
  const MDL_MATERIAL* m = mesh ? mesh->material : nullptr;
  if (!m) return 0;
  D3D11_MATERIAL d{};
  d.diffuse[0] = m->outlineColor[0];
  d.diffuse[1] = m->outlineColor[1];
  d.diffuse[2] = m->outlineColor[2];
  d.diffuse[3] = 1.0f;
  Graphics_D3D11_StateCache_SetMaterial(&d);
  // The outline is flat: no material map reaches it.
  PutMaterialMapWords(MDL_SPHERE_MAP_NONE, MDL_SECOND_LAYER_NONE);
  Graphics_D3D11_StateCache_SetModelValue(outlineWidth);
  Graphics_D3D11_StateCache_SetCullMode(2);
  Graphics_D3D11_StateCache_SetVertexSwitch1(0);
  Graphics_D3D11_StateCache_SetBlendMode(m->blendMode, nullptr, 0);
  return 1;
}

// Returns 0 both when the list is not a CPU-skinned one and when it was already skinned in this
// draw. Returns -1 only when the scratch cannot be reserved, before the flag is set.
int Model_D3D11_SkinVerticesOnCpu(const MDL_FRAME* frame, MDL_TRIANGLE_LIST_BASE* list,
                                  const MDL_TRIANGLE_LIST* instance) {
  if (!frame || !list || list->vertexType != 3 || !list->vertexBuffer || !list->vertexBuffer->d3d11VertexBuffer)
    return 0;
  if (list->skinnedThisDraw) return 0;
  const int stride = list->vertexBuffer->stride;
  // Example: 100 vertices with a stride of 48 need 4800 bytes.
  const int bytes = list->vertexCount * stride;
  if (Model_D3D11_ReserveCommonBuffer(bytes) < 0) return -1;
  // The flag is set before writing, so the outline pass reuses this upload instead of skinning
  // again.
  list->skinnedThisDraw = 1;
  auto* cursor = static_cast<uint8_t*>(ModelSystem.d3d11Scratch);
  const int normalMap = MDL_MeshHasNormalMap(list->mesh);
  // Shape positions, three floats per vertex, replace the source positions when the instance has
  // them.
  const auto* shaped = instance ? static_cast<const float*>(instance->d3d11Positions) : nullptr;
  MDL_LIST_VERTEX v;
  for (int i = 0; i < list->vertexCount; ++i) {
    MDL_ReadListVertex(*list, list->sourcePositions, i, &v);
    // Each source vertex is freeBoneSourceSize bytes: a head holding position and normal, followed
    // by its bone weights.
    const auto* head = reinterpret_cast<const MDL_FREE_BONE_HEAD*>(static_cast<const uint8_t*>(list->sourcePositions) +
                                                                    static_cast<size_t>(i) * list->freeBoneSourceSize);
    const auto* weights = reinterpret_cast<const MDL_FREE_BONE_WEIGHT*>(head + 1);
    const float* p = shaped ? shaped + 3 * i : head->position;
    double position[3] = {}, normal[3] = {};
    const int pairs = MDL_FreeBonePairCount(*list, *head);
    for (int k = 0; k < pairs; ++k) {
      // A weight whose bone index is out of range, or whose matrix is missing, contributes
      // nothing, and the other weights are not rescaled.
      if (weights[k].bone < 0 || weights[k].bone >= list->boneCount || !frame->boneMatrices) continue;
      const float* m = frame->boneMatrices[list->bones[weights[k].bone]];
      if (!m) continue;
      const double w = weights[k].weight;
      // Row r of the bone's 3x4 matrix maps the position with its translation m[4r + 3], and the
      // normal without it.
      for (int r = 0; r < 3; ++r) {
        position[r] += w * (double{m[4 * r]} * p[0] + double{m[4 * r + 1]} * p[1] + double{m[4 * r + 2]} * p[2] +
                            m[4 * r + 3]);
        normal[r] += w * (double{m[4 * r]} * head->normal[0] + double{m[4 * r + 1]} * head->normal[1] +
                          double{m[4 * r + 2]} * head->normal[2]);
      }
    }
    float skinnedNormal[9];
    // The blended normal is normalised. A zero-length sum gives a zero normal rather than a
    // division by zero.
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (int r = 0; r < 3; ++r) {
      v.position[r] = static_cast<float>(position[r]);
      skinnedNormal[r] = static_cast<float>(length > 0.0 ? normal[r] / length : 0.0);
    }
    // The six floats after the normal are carried over unchanged. v.normal then points into this
    // per-vertex array, so it is used at once.
    std::memcpy(skinnedNormal + 3, v.normal + 3, 6 * sizeof(float));
    v.normal = skinnedNormal;
    MDL_D3D11_WriteListVertex(&cursor, v, 0, normalMap);
  }
  // The list writes its own slice of the shared buffer. Example: baseVertex 200 with stride 48
  // writes bytes 9600 to 14400.
  const UINT first = static_cast<UINT>(list->baseVertex * stride);
  const D3D11_BOX box{first, 0, 0, first + static_cast<UINT>(bytes), 1, 1};
  D3D11Api_Context_UpdateSubresource_ASync(list->vertexBuffer->d3d11VertexBuffer, 0, &box, ModelSystem.d3d11Scratch,
                                           0, 0, 0);
  return 0;
}

// Lists without their own buffer or record, and CPU-skinned lists, are skipped. The first failure
// returns -1, leaving later lists untouched.
int Model_D3D11_BuildVertexBuffers(MDL_MODEL* model) {
  if (!model || !model->base) return -1;
  const MDL_MODEL_BASE& base = *model->base;
  for (int l = 0; l < base.triangleListCount; ++l) {
    const MDL_TRIANGLE_LIST_BASE& listBase = base.triangleLists[l];
    MDL_TRIANGLE_LIST& list = model->triangleLists[l];
    if (!list.d3d11VertexBuffer || !listBase.vertexBuffer || listBase.vertexType == 3) continue;
    const int bytes = listBase.vertexCount * listBase.vertexBuffer->stride;
    // A buffer made for another layout of the list (its record made again with another stride) cannot take
    // the vertices: it is made again at their size, so the upload never writes past its end.
    D3D11_BUFFER_DESC held{};
    D3D11Api_Buffer_GetDesc(list.d3d11VertexBuffer, &held);
    // Any width mismatch, larger or smaller, makes the buffer again at exactly the vertex bytes.
    if (held.ByteWidth != static_cast<UINT>(bytes)) {
      D3D11Api_ReleaseBuffer_ASync(list.d3d11VertexBuffer, 0);
      list.d3d11VertexBuffer = nullptr;
      D3D11_BUFFER_DESC desc{};
      desc.ByteWidth = static_cast<UINT>(bytes);
      desc.Usage = D3D11_USAGE_DEFAULT;
      desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
      if (D3D11Api_Device_CreateBuffer_ASync(&desc, nullptr, &list.d3d11VertexBuffer, 0) < 0) return -1;
    }
    if (Model_D3D11_ReserveCommonBuffer(bytes) < 0) return -1;
    auto* cursor = static_cast<uint8_t*>(ModelSystem.d3d11Scratch);
    const MDL_SHAPE_VERTEX* shaped = list.mesh ? list.mesh->shapeVertices : nullptr;
    MDL_LIST_VERTEX v;
    for (int i = 0; i < listBase.vertexCount; ++i) {
      MDL_ReadListVertex(listBase, listBase.sourcePositions, i, &v);
      // Shape vertices are indexed through vertexTable, and 12 bytes are the three position
      // floats.
      if (shaped) std::memcpy(v.position, shaped[listBase.vertexTable[i]].position, 12);
      MDL_D3D11_WriteListVertex(&cursor, v, MDL_ListGroup(base, listBase), MDL_MeshHasNormalMap(listBase.mesh));
    }
    // The box starts at 0 because the buffer belongs to this list alone, unlike the shared-buffer
    // slice used in CPU skinning.
    const D3D11_BOX box{0, 0, 0, static_cast<UINT>(bytes), 1, 1};
    D3D11Api_Context_UpdateSubresource_ASync(list.d3d11VertexBuffer, 0, &box, ModelSystem.d3d11Scratch, 0, 0, 0);
  }
  return 0;
}
