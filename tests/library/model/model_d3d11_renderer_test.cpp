// The Direct3D 11 model renderer's material, outline, texture slots, processor skinning and instance buffers
// on the recording fake.
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shader_handle.h"
#include "library/model/model_builtin_graphs.h"
#include "library/model/model_d3d11_renderer.h"
#include "library/model/model_vertex_buffers.h"
#include "model_device_fixtures.h"

#include <vector>

namespace {

TEST_F(ModelD3D11, MaterialAndOutlinePassState) {
  MDL_MATERIAL m{};
  m.diffuse[0] = 0.8f;
  m.diffuse[1] = 0.6f;
  m.emissive[2] = 0.4f;
  m.cullMode = 1;
  m.blendMode = 1;
  m.outlineColor[1] = 0.5f;
  MDL_MESH_BASE meshBase{};
  meshBase.vertexColor = 1;
  MDL_FRAME frame{};
  frame.effectiveDrawState.colorScaleSet = 1;
  for (float& s : frame.effectiveDrawState.colorScale) s = 0.5f;
  MDL_MESH mesh{};
  mesh.material = &m;
  mesh.base = &meshBase;
  mesh.frame = &frame;
  mesh.effectiveDrawState.opacity = 0.25f;
  EXPECT_EQ(Model_D3D11_SetupMaterial(&mesh), 0);  // diffuse alpha 0: skipped
  m.diffuseAlpha = 1.0f;
  ASSERT_EQ(Model_D3D11_SetupMaterial(&mesh), 1);
  const D3D11_DEVICE_STATE& S = D3D11DeviceState;
  EXPECT_FLOAT_EQ(S.MaterialDiffuse[0], 0.4f);
  EXPECT_FLOAT_EQ(S.MaterialDiffuse[3], 0.5f);
  EXPECT_FLOAT_EQ(S.MaterialEmissive[2], 0.2f);
  EXPECT_EQ(S.RasterizerDesc.CullMode, D3D11_CULL_BACK);
  EXPECT_EQ(S.BlendKind, 1);
  EXPECT_EQ(S.VertexSwitch1, 1);
  const float* pixel = D3D11_LibraryConstants(D3D11_CONSTANTS_PIXEL_BASE);
  EXPECT_FLOAT_EQ(pixel[D3D11_PIXEL_FACTOR + 3], 0.25f);

  ASSERT_EQ(Model_D3D11_SetupOutlineMaterial(&mesh, 0.125f), 1);
  EXPECT_FLOAT_EQ(S.MaterialDiffuse[1], 0.5f);
  EXPECT_FLOAT_EQ(S.MaterialDiffuse[3], 1.0f);
  EXPECT_EQ(S.RasterizerDesc.CullMode, D3D11_CULL_FRONT);
  EXPECT_FLOAT_EQ(D3D11_LibraryConstants(D3D11_CONSTANTS_VERTEX_BASE)[D3D11_VERTEX_MODEL_VALUE], 0.125f);
  // The mesh pass puts the width back to 0.
  ASSERT_EQ(Model_D3D11_SetupMaterial(&mesh), 1);
  EXPECT_FLOAT_EQ(D3D11_LibraryConstants(D3D11_CONSTANTS_VERTEX_BASE)[D3D11_VERTEX_MODEL_VALUE], 0.0f);
}

TEST_F(ModelD3D11, TextureSlotsFallBackToTheNoTextureGraph) {
  ID3D11ShaderResourceView* none = Model_D3D11_GetNoTextureView();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(Model_D3D11_GetGraphTextureView(-1), nullptr);
  MDL_MATERIAL m{};
  MDL_MESH mesh{};
  mesh.material = &m;
  ASSERT_EQ(Model_D3D11_SetupMeshTextures(&mesh), 0);
  EXPECT_EQ(D3D11DeviceState.PSResource[0], none);
  EXPECT_EQ(D3D11DeviceState.PSResource[2], none);
  EXPECT_NE(D3D11DeviceState.PSResource[3], nullptr);
  EXPECT_EQ(D3D11DeviceState.PSResource[1], nullptr);
  // A user stage holding a graph takes its slot, sampled with that stage's address modes and the draw filter.
  const DRAW_SETTINGS saved = DrawSettings;
  DrawSettings.addressModeU[1] = 1;
  DrawSettings.addressModeV[1] = 2;
  DrawSettings.addressModeW[1] = 4;
  DrawSettings.drawMode = 1;
  UserShaders.textureStage[1] = ModelSystem.whiteGraph;
  ASSERT_EQ(Model_D3D11_SetupMeshTextures(&mesh), 0);
  EXPECT_EQ(D3D11DeviceState.PSResource[1], none);
  const D3D11_SAMPLER_DESC& sampler = D3D11DeviceState.SamplerDesc[1];
  EXPECT_EQ(sampler.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(sampler.AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
  EXPECT_EQ(sampler.AddressW, D3D11_TEXTURE_ADDRESS_BORDER);
  EXPECT_EQ(sampler.Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  UserShaders.textureStage[1] = 0;
  DrawSettings = saved;
}

// Every map of a material goes to its own slot: the textures of the kit's base are six distinct graphs, named by
// index, and the slots that a material without maps leaves take their fall-backs or stay empty.
TEST_F(ModelD3D11, MaterialMapsTakeTheirSlots) {
  enum { kDiffuse, kNormal, kSpecular, kSphere, kSecond, kToon, kTextures };
  for (int t = 0; t < kTextures; ++t) kit_.textureGraphs.push_back(MakeEmptyGraph(4, 4, 0));
  MODEL_KIT_MESH withMaps{};
  withMaps.specularMap = kSpecular;
  withMaps.sphereMap = kSphere;
  withMaps.secondTexture = kSecond;
  ASSERT_GE(kit_.Build({withMaps, MODEL_KIT_MESH{}}, {}), 0);
  kit_.materials[0].normalMapTexture = kNormal;
  kit_.materials[0].toonSpecularGradation = kToon;
  const MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
  ASSERT_NE(model, nullptr);
  MDL_MATERIAL materials[2] = {};
  materials[0].base = &kit_.materials[0];
  materials[0].diffuseTextureFlag = 1;
  materials[0].diffuseTextureIndex = kDiffuse;
  materials[1].base = &kit_.materials[1];
  model->meshes[0].material = &materials[0];
  model->meshes[1].material = &materials[1];
  auto view = [](int graph) { return Model_D3D11_GetGraphTextureView(graph); };
  ID3D11ShaderResourceView* none = Model_D3D11_GetNoTextureView();
  ID3D11ShaderResourceView* defaultToon = view(MDL_GetBuiltInToonGraph(-1));
  ID3D11ShaderResourceView* gradation = view(MDL_GetBuiltInToonGraph(-2));
  ASSERT_NE(D3D11Module.lookupVolumeView, nullptr);
  // The sphere map adds, the second layer multiplies: the pixel base words 10 and 11 say so while they are bound.
  kit_.materials[0].sphereMapMode = 1;
  kit_.materials[0].secondTextureBlend = 1;
  const float* pixelBase = D3D11_LibraryConstants(D3D11_CONSTANTS_PIXEL_BASE);
  ASSERT_NE(pixelBase, nullptr);
  struct Case {
    int mesh;
    ID3D11ShaderResourceView* slots[8];
    float words[2];
  } cases[] = {
      {0, {view(kit_.textureGraphs[kDiffuse]), view(kit_.textureGraphs[kNormal]), view(kit_.textureGraphs[kSpecular]),
           defaultToon, view(kit_.textureGraphs[kToon]), view(kit_.textureGraphs[kSphere]),
           D3D11Module.lookupVolumeView, view(kit_.textureGraphs[kSecond])}, {2, 2}},
      {1, {none, nullptr, none, defaultToon, gradation, nullptr, D3D11Module.lookupVolumeView, nullptr}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh);
    ASSERT_EQ(Model_D3D11_SetupMeshTextures(&model->meshes[c.mesh]), 0);
    for (int slot = 0; slot < 8; ++slot) {
      EXPECT_EQ(D3D11DeviceState.PSResource[slot], c.slots[slot]) << "slot " << slot;
    }
    EXPECT_FLOAT_EQ(pixelBase[D3D11_PIXEL_MATERIAL_MAP_WORDS], c.words[0]);
    EXPECT_FLOAT_EQ(pixelBase[D3D11_PIXEL_MATERIAL_MAP_WORDS + 1], c.words[1]);
  }
  // The outline pass reads no map.
  ASSERT_EQ(Model_D3D11_SetupMeshTextures(&model->meshes[0]), 0);
  ASSERT_EQ(Model_D3D11_SetupOutlineMaterial(&model->meshes[0], 0.1f), 1);
  EXPECT_EQ(pixelBase[D3D11_PIXEL_MATERIAL_MAP_WORDS], 0.0f);
  EXPECT_EQ(pixelBase[D3D11_PIXEL_MATERIAL_MAP_WORDS + 1], 0.0f);
  for (int t = 0; t < kTextures; ++t) EXPECT_NE(view(kit_.textureGraphs[t]), nullptr);
  // A map index past the base's textures binds nothing rather than reading past the array.
  kit_.materials[0].sphereMapTexture = kTextures;
  ASSERT_EQ(Model_D3D11_SetupMeshTextures(&model->meshes[0]), 0);
  EXPECT_EQ(D3D11DeviceState.PSResource[5], nullptr);
}

TEST_F(ModelD3D11, FreeBoneListsAreSkinnedOnTheProcessor) {
  // Two vertices moved half by a bone that adds (2, 0, 0) and half by one that adds (0, 4, 0).
  const int base = kit_.Build({{1, false, 2}}, {{0, 0, 3, 3}, {0, 3, 2, 3, 0, 2}});
  MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[1];
  struct RECORD {
    MDL_FREE_BONE_HEAD head;
    MDL_FREE_BONE_WEIGHT weights[2];
  } records[3] = {};  // a third, empty record follows the list's two
  for (int i = 0; i < 2; ++i) {
    records[i].head.position[0] = static_cast<float>(i);
    records[i].head.normal[2] = -1.0f;
    records[i].head.boneCount = 2;
    records[i].weights[0] = MDL_FREE_BONE_WEIGHT{0, 0.5f};
    records[i].weights[1] = MDL_FREE_BONE_WEIGHT{1, 0.5f};
  }
  list.sourcePositions = records;
  list.freeBoneSourceSize = sizeof(RECORD);
  int boneList[2] = {1, 0};
  list.bones = boneList;
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  float addX[12] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0};
  float addY[12] = {1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1, 0};
  float* matrices[2] = {addY, addX};  // the bone list maps bone 0 to matrix 1
  MDL_FRAME frame{};
  frame.boneMatrices = matrices;
  const size_t updates = d3d11fake::Record().updates.size();
  ASSERT_EQ(Model_D3D11_SkinVerticesOnCpu(&frame, &list, nullptr), 0);
  const auto* scratch = static_cast<const uint8_t*>(ModelSystem.d3d11Scratch);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(At<float>(scratch, 64 * i), static_cast<float>(i) + 1.0f);
    EXPECT_FLOAT_EQ(At<float>(scratch, 64 * i + 4), 2.0f);
    EXPECT_FLOAT_EQ(At<float>(scratch, 64 * i + 20), -1.0f);
  }
  ASSERT_EQ(d3d11fake::Record().updates.size(), updates + 1);
  EXPECT_EQ(d3d11fake::Record().updates.back().box.left, 3u * 64);
  EXPECT_EQ(d3d11fake::Record().updates.back().box.right, 5u * 64);

  // A bone count beyond the pairs its record holds takes only those: the next record's head read as pairs
  // would move vertex 0 by -1 x bone 0 (its normal's last two floats).
  for (int i = 0; i < 2; ++i) records[i].head.boneCount = 6;
  list.skinnedThisDraw = 0;
  ASSERT_EQ(Model_D3D11_SkinVerticesOnCpu(&frame, &list, nullptr), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(At<float>(scratch, 64 * i), static_cast<float>(i) + 1.0f);
    EXPECT_FLOAT_EQ(At<float>(scratch, 64 * i + 4), 2.0f);
  }
}

}  // namespace

namespace {

TEST_F(ModelD3D11, DoublePrecisionModeFoldsTheViewIntoTheWorldRows) {
  const float world[3][4] = {{2, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 2, 0}};
  const DMATRIX4 savedView = Camera.view;
  Camera.view = DMATRIX4{};
  for (int i = 0; i < 4; ++i) Camera.view.m[i][i] = 1.0;
  Camera.view.m[3][2] = 10.0;  // the view moves everything 10 along z
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  const float* rows = D3D11_LibraryConstants(D3D11_CONSTANTS_VERTEX_BASE) + D3D11_VERTEX_WORLD;
  EXPECT_FLOAT_EQ(rows[3], 1.0f);
  EXPECT_FLOAT_EQ(rows[11], 0.0f);
  DrawSettings.doublePrecisionModelMatrices = 1;
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  EXPECT_FLOAT_EQ(rows[0], 2.0f);
  EXPECT_FLOAT_EQ(rows[3], 1.0f);
  EXPECT_FLOAT_EQ(rows[11], 10.0f);
  // The device's view is the identity then.
  const float* view = D3D11_LibraryConstants(D3D11_CONSTANTS_VERTEX_BASE) + D3D11_VERTEX_VIEW;
  EXPECT_FLOAT_EQ(view[0], 1.0f);
  EXPECT_FLOAT_EQ(view[3], 0.0f);
  EXPECT_FLOAT_EQ(view[11], 0.0f);
  DrawSettings.doublePrecisionModelMatrices = 0;
  Camera.view = savedView;
}

}  // namespace
