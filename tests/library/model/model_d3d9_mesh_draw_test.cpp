// The Direct3D 9 mesh draw on the recording fake: which lists go through the model shaders and which through the
// fixed-function pipeline from system memory, what reaches the vertex registers, packed drawing in batches, the
// processor skinning and toon lighting of the fixed-function copies, and the outline pass.
#include "library/graphics/camera.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/model/model_d3d9_mesh_draw.h"
#include "library/model/model_d3d9_renderer.h"
#include "library/model/model_mesh_draw.h"
#include "library/model/model_vertex_buffers.h"
#include "model_device_fixtures.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kBones = 60;

class ModelD3D9Draw : public ModelD3D9 {
 protected:
  void SetUp() override {
    ModelD3D9::SetUp();
    savedCamera_ = Camera;
    Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 5);
    D3D9ShaderUseIndex = D3D9_SHADER_USE_INDEX{};
    Graphics_D3D9_Shader_RefreshUseIndex();
  }
  void TearDown() override {
    Graphics_D3D9_Shader_ReleaseAll();
    Graphics_D3D9_ShaderCode_Terminate();
    Camera = savedCamera_;
    ModelD3D9::TearDown();
  }
  // A model of one frame and one mesh with these lists, its material plain (or toon), its buffers made, and a
  // bone table of kBones matrices: bone b scales by 1 + b / 4 and moves by (b, 2b, 0).
  MDL_MESH* Build(const std::vector<MODEL_KIT_LIST>& lists, bool toon = false, bool packed = false) {
    kit_.Build({{1, false, 4}}, lists, packed);
    kit_.materials[0].type = toon ? 1 : 0;
    for (MDL_TRIANGLE_LIST_BASE& list : kit_.listBases) list.bones = boneList_;
    for (int b = 0; b < kBones; ++b) boneList_[b] = b;
    if (GraphicsShadersAvailable) {
      EXPECT_EQ(MDL_SetupModelBaseVertexBuffers(kit_.baseHandle, 1, 0), 0);
    }
    model_ = MDL_GetModel(kit_.AddModel());
    MDL_FRAME& frame = model_->frames[0];
    for (int r = 0; r < 3; ++r) frame.localWorldMatrix[r][r] = 1.0f;
    frame.localWorldMatrix[0][3] = 5.0f;
    model_->boneMatrices = boneStore_;
    for (int b = 0; b < kBones; ++b) {
      float* m = reinterpret_cast<float*>(boneStore_ + 96 * b);
      const float s = 1.0f + 0.25f * static_cast<float>(b);
      m[0] = m[5] = m[10] = s;
      m[3] = static_cast<float>(b);
      m[7] = 2.0f * static_cast<float>(b);
      bonePointers_[b] = m;
    }
    frame.boneMatrices = bonePointers_;
    material_ = MDL_MATERIAL{};
    material_.base = &kit_.materials[0];
    material_.diffuseAlpha = 1.0f;
    material_.diffuse[0] = 0.6f, material_.diffuse[1] = 0.3f, material_.diffuse[2] = 0.15f;
    material_.ambient[0] = material_.ambient[1] = material_.ambient[2] = 1.0f;
    material_.emissive[2] = 0.1f;
    material_.power = 8.0f;
    MDL_MESH* mesh = &model_->meshes[0];
    mesh->material = &material_;
    mesh->effectiveDrawState.opacity = 1.0f;
    return mesh;
  }
  // The trace lines of the method since `from` (a trace position).
  std::vector<std::string> Lines(const std::string& method, size_t from = 0) const {
    std::vector<std::string> out;
    const auto& trace = d3d9fake::Record().trace;
    for (size_t i = from; i < trace.size(); ++i) {
      const std::string& line = trace[i];
      if (line.rfind(method + " ", 0) == 0) out.push_back(line);
    }
    return out;
  }
  static const float* Copy(const MDL_TRIANGLE_LIST_BASE& list, int vertex) {
    const int stride = (list.mesh->texCoordSetCount + 4) * 16;
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(list.systemCopies[0]) + vertex * stride);
  }
  // A directional light along -z (towards the viewer's +z normals), white diffuse.
  static void DirectionalLight() {
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{0.8f, 0.8f, 0.8f, 1.0f};
    light.Direction = D3DVECTOR{0.0f, 0.0f, -1.0f};
    light.Range = 1000.0f;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLight(0, &light), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_EnableLight(0, 1), 0);
  }

  MDL_MODEL* model_ = nullptr;
  MDL_MATERIAL material_{};
  alignas(16) uint8_t boneStore_[96 * kBones] = {};
  float* bonePointers_[kBones] = {};
  int boneList_[kBones] = {};
  CAMERA_STATE savedCamera_{};
};

// The blend of the vertex's bones as the processor skinning must give it: the first bone alone when its weight is
// exactly 1, else the weighted sum over the non-zero weights.
void ExpectedSkinned(const MDL_POSITION_SKIN4& r, const float* const* bones, float out[3]) {
  float m[12] = {};
  if (r.weights[0] == 1.0f) {
    std::copy(bones[r.bones[0]], bones[r.bones[0]] + 12, m);
  } else {
    for (int k = 0; k < 4; ++k) {
      for (int e = 0; e < 12; ++e) m[e] += r.weights[k] * bones[r.bones[k]][e];
    }
  }
  for (int row = 0; row < 3; ++row)
    out[row] = m[4 * row] * r.position[0] + m[4 * row + 1] * r.position[1] + m[4 * row + 2] * r.position[2] + m[4 * row + 3];
}

TEST_F(ModelD3D9Draw, WithoutShadersRigidListsKeepTheirWorldAndSkinnedListsAreSkinnedOnTheProcessor) {
  GraphicsShadersAvailable = 0;
  MDL_MESH* mesh = Build({{0, 0, 4, 6}, {0, 1, 4, 6, 0, 4}});
  auto* records = static_cast<MDL_POSITION_SKIN4*>(kit_.listBases[1].sourcePositions);
  // Vertex 0's first weight is exactly 1: its later weights, not zero, are not read.
  records[0].weights[0] = 1.0f;
  ModelSystem.identityWorld = 0;
  ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, -1), 0);

  EXPECT_EQ(Calls("DrawIndexedPrimitive"), 0);
  const std::vector<std::string> draws = Lines("DrawIndexedPrimitiveUP");
  ASSERT_EQ(draws.size(), 2u);
  // (type, min index, vertices, primitives, index format, stride): 3 coordinate sets of 16 bytes after 4 x 16.
  EXPECT_EQ(draws[0], "DrawIndexedPrimitiveUP 4 0 4 2 101 80 -> 0x00000000");
  const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | 3u << D3DFVF_TEXCOUNT_SHIFT |
                    D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE4(1) | D3DFVF_TEXCOORDSIZE4(2);
  const std::vector<std::string> formats = Lines("SetFVF");
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.back(), "SetFVF " + std::to_string(fvf) + " -> 0x00000000");
  // The rigid list's frame matrix went to the device, then the identity for the skinned list, which left the flag.
  EXPECT_EQ(Lines("SetTransform 256").size(), 2u);
  EXPECT_EQ(ModelSystem.identityWorld, 1);
  const MDL_FRAME& frame = model_->frames[0];
  EXPECT_EQ(frame.matrixCopyValid, 1);
  EXPECT_FLOAT_EQ(frame.matrixCopy[3][0], 5.0f);
  // The rigid copy stays in the list's own space.
  EXPECT_FLOAT_EQ(Copy(kit_.listBases[0], 2)[0], ModelKit::Position(0, 2, 0));
  for (int v = 0; v < 4; ++v) {
    float expected[3];
    ExpectedSkinned(records[v], bonePointers_, expected);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(Copy(kit_.listBases[1], v)[a], expected[a], 1e-3f) << v << " " << a;
  }
  // Bone 0 alone for vertex 0: scale 1, no move.
  EXPECT_FLOAT_EQ(Copy(kit_.listBases[1], 0)[0], records[0].position[0]);

  // A second mesh draw pushes no identity again while the flag stays.
  ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, 1), 0);
  EXPECT_EQ(Lines("SetTransform 256").size(), 2u);
}

TEST_F(ModelD3D9Draw, AToonListWithoutShadersIsLitOnTheProcessor) {
  GraphicsShadersAvailable = 0;
  MDL_MESH* mesh = Build({{0, 0, 4, 6}}, true);
  // Normals along +z, two of them tilted towards +x; the frame scales by 2, so they are made unit length again.
  for (int v = 0; v < 4; ++v) {
    float* n = &kit_.normals[9 * v];
    n[0] = v < 2 ? 0.0f : 0.6f;
    n[1] = 0.0f;
    n[2] = v < 2 ? 1.0f : 0.8f;
  }
  for (int r = 0; r < 3; ++r) model_->frames[0].localWorldMatrix[r][r] = 2.0f;
  DirectionalLight();
  const float globalAmbient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  std::copy(globalAmbient, globalAmbient + 4, D3D9DeviceState.ambient);
  ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, -1), 0);
  EXPECT_EQ(ModelSystem.identityWorld, 0);
  const auto* copy = static_cast<const uint8_t*>(kit_.listBases[0].systemCopies[0]);
  ASSERT_NE(copy, nullptr);
  for (int v = 0; v < 4; ++v) {
    const float nl = v < 2 ? 1.0f : 0.8f;  // n . l with l = (0, 0, 1)
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = material_.diffuse[k] * 0.8f * nl + 0.1f + material_.emissive[k];
    // Toon colours at full brightness: the largest channel becomes 1.
    const float high = std::max({c[0], c[1], c[2]});
    const uint8_t* bgra = copy + v * 80 + 24;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(bgra[2 - k], std::lround(c[k] / high * 255.0f), 1) << v << " " << k;
    EXPECT_EQ(bgra[3], 255);
  }
}

TEST_F(ModelD3D9Draw, ListsWithBuffersDrawThroughShadersAndTheOthersFromSystemMemory) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  MDL_MESH* mesh = Build({{0, 0, 4, 6}, {0, 0, 4, 6}, {0, 1, 4, 6, 0, 4}});
  // The first list lost its buffer record in a failed set-up: it still draws, from system memory (its world
  // matrix goes to the device, and so into registers 94 to 97, before the shaded lists write theirs).
  kit_.listBases[0].vertexBuffer = nullptr;
  ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, -1), 0);
  const std::vector<std::string> shaded = Lines("DrawIndexedPrimitive");
  ASSERT_EQ(shaded.size(), 2u);
  // (type, base vertex, min index, vertices, first index, primitives): the second rigid list follows the first
  // in the shared record.
  EXPECT_EQ(shaded[0], "DrawIndexedPrimitive 4 4 0 4 6 2 -> 0x00000000");
  EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), 1);
  EXPECT_GE(Calls("CreateVertexShader"), 2);
  // The 4-bone list's matrices, in bone-list order, three registers each from 94.
  const auto& c = d3d9fake::Record().vertexConstantsF;
  for (int b = 0; b < 4; ++b) {
    EXPECT_FLOAT_EQ(c[94 + 3 * b][0], 1.0f + 0.25f * static_cast<float>(b)) << b;
    EXPECT_FLOAT_EQ(c[94 + 3 * b][3], static_cast<float>(b)) << b;
    EXPECT_FLOAT_EQ(c[95 + 3 * b][3], 2.0f * static_cast<float>(b)) << b;
  }
  // listIndex 1 draws that rigid list only, its frame matrix in registers 94 to 96.
  ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, 1), 0);
  EXPECT_EQ(Lines("DrawIndexedPrimitive").size(), 3u);
  EXPECT_FLOAT_EQ(c[94][3], 5.0f);
  EXPECT_FLOAT_EQ(c[94][0], 1.0f);
}

TEST_F(ModelD3D9Draw, PackedDrawingBatchesInstancesWithinTheRegisters) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  struct CASE {
    int vertexType, bones, perDraw;
    std::vector<int> batches;
  };
  // 10 instances: 4 a call; 20 bones allow only 2 instances a call (40 of the 54 matrices).
  const CASE cases[] = {{0, 0, 4, {4, 4, 2}}, {1, 20, 4, {2, 2, 2, 2, 2}}};
  for (const CASE& k : cases) {
    const size_t from = d3d9fake::Record().trace.size();
    MDL_MESH* mesh = Build({{0, k.vertexType, 4, 6, 0, k.bones}}, false, true);
    kit_.listBases[0].packedInstancesPerDraw = k.perDraw;
    kit_.base->packedMatrixCount = 1 + k.bones;
    model_->packedInstanceCount = 10;
    std::vector<float> packed(static_cast<size_t>(12 * 10 * (1 + k.bones) + 12 * 60));
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<float>(i);
    model_->packedMatrices = packed.data();
    ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, -1), 0);
    const std::vector<std::string> draws = Lines("DrawIndexedPrimitive", from);
    ASSERT_EQ(draws.size(), k.batches.size()) << k.vertexType;
    for (size_t b = 0; b < draws.size(); ++b) {
      const int n = k.batches[b];
      EXPECT_EQ(draws[b], "DrawIndexedPrimitive 4 0 0 " + std::to_string(4 * n) + " 0 " + std::to_string(2 * n) +
                              " -> 0x00000000")
          << k.vertexType << " " << b;
    }
    // The last batch's first matrix: a rigid list takes its frame's slot of instance 8; a skinned list bone 0
    // (entry 0) of instance 8.
    const int entry = 8 * kit_.base->packedMatrixCount;
    EXPECT_FLOAT_EQ(d3d9fake::Record().vertexConstantsF[94][0], static_cast<float>(12 * entry)) << k.vertexType;
    model_->packedMatrices = nullptr;
  }
}

TEST_F(ModelD3D9Draw, AListWithMoreBonesThanTheRegistersHoldIsSkinnedOnTheProcessorAndLoggedOnce) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  MDL_MESH* mesh = Build({{0, 1, 4, 6, 0, kBones}});
  ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, -1), 0);
  ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, -1), 0);
  EXPECT_EQ(Calls("DrawIndexedPrimitive"), 0);
  EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), 2);
  const std::string message = "ボーン行列が 54 個に収まらない";
  const int first = FindLine(message);
  EXPECT_GE(first, 0);
  EXPECT_LT(FindLine(message, first + 1), 0);
}

TEST_F(ModelD3D9Draw, ToonOutlinesWithoutShadersArePushedOutAlongTheNormals) {
  GraphicsShadersAvailable = 0;
  MDL_MESH* mesh = Build({{0, 0, 4, 6, 3}}, true);
  material_.outlineWidth = 0.01f;
  material_.outlineColor[0] = 1.0f, material_.outlineColor[1] = 0.5f, material_.outlineColor[2] = 0.25f;
  // A screen 100 units to one world unit across x: the width of 0.01 covers 1 pixel, less than the 1.125
  // pixels of no minimum, so it is drawn 0.01 x 1.125.
  for (DMATRIX4* m : {&Camera.world, &Camera.view, &Camera.projection, &Camera.postProjection}) InitIdentityMatrixD(m);
  Camera.projection.m[0][0] = 100.0;
  Camera.combinedValid = 0;
  ASSERT_EQ(MDL_D3D9_DrawMesh(mesh, -1), 0);
  const std::vector<std::string> draws = Lines("DrawIndexedPrimitiveUP");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1], "DrawIndexedPrimitiveUP 4 0 4 1 101 16 -> 0x00000000");
  EXPECT_EQ(Lines("SetFVF").back(), "SetFVF " + std::to_string(D3DFVF_XYZ | D3DFVF_DIFFUSE) + " -> 0x00000000");
  const auto* outline = reinterpret_cast<const uint8_t*>(MDL_D3D9_OutlineVertices(&kit_.listBases[0]));
  ASSERT_NE(outline, nullptr);
  const float width = 0.01f * 1.125f;
  for (int v = 0; v < 4; ++v) {
    const float* p = reinterpret_cast<const float*>(outline + 16 * v);
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(p[a], ModelKit::Position(0, v, a) + ModelKit::Normal(v, a) * width, 1e-5f) << v << " " << a;
    const uint8_t bgra[4] = {63, 127, 255, 255};
    EXPECT_TRUE(std::equal(bgra, bgra + 4, outline + 16 * v + 12)) << v;
  }
  // Lighting is on again after the outline pass.
  EXPECT_EQ(d3d9fake::Record().renderStates.at(D3DRS_LIGHTING), 1u);
}

TEST_F(ModelD3D9Draw, ShaderNumbersNameTheirTableEntries) {
  // Outline numbers: fog off 7680, linear fog 7800.
  EXPECT_EQ(MDL_D3D9_OutlineVertexShaderNumber(), 7680);
  D3D9DeviceState.fogEnable = 1;
  D3D9DeviceState.fogVertexMode = 3;
  EXPECT_EQ(MDL_D3D9_OutlineVertexShaderNumber(), 7800);
  D3D9DeviceState.fogEnable = 0;
  struct CASE {
    int number, entry;
  };
  const CASE cases[] = {
      {0, 0},                                  // no lights, rigid
      {2 * 19 + 40 * 3 + 320 * 2, 19 + 20 * (3 + 4 * 2)},  // last class, linear fog, 8 bones
      {160 + 2 * 5, 468},                       // one normal-mapped program serves every light class
      {160 + 2 * 5 + 40 * 3 + 320 * 2, 468 + 3 + 4 * 2},  // ... by fog and group
      {1 + 160 + 40 * 2, 240 + 2},              // unlit, the normal map is not read
      {960 * 1 + 160 + 2 * 5 + 40 * 2, 484 + 2},  // the normal map with shadow maps in use
      {960 * 1 + 2 * 5, 452},                   // shadow maps in use: the shadowed program of every class
      {960 * 1 + 2 * 19 + 40 * 3 + 320 * 2, 452 + 3 + 4 * 2},
      {960 * 1 + 1 + 40 * 2, 240 + 2},          // unlit: nothing to shadow
      {960 * 5 + 2 * 5 + 640, 448 + 2},         // drawing into a shadow map, 8 bones
      {1 + 40 * 2 + 320, 240 + 2 + 4},          // unlit, 4 bones
      {7800 + 320, 252 + 3 + 4},                // the outline of 4-bone lists with linear fog
      {960 * 6, -1},
      {-1, -1},
  };
  for (const CASE& c : cases) EXPECT_EQ(Graphics_D3D9_ModelVertexShaderEntry(c.number), c.entry) << c.number;
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(2 * 7 + 1), 265);
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(0), 264);
  // With shadow maps in use: [464 + specular + 2 x toon], whatever the light kinds.
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(19200 + 2 * 7 + 1), 465);
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(19200 + 20), 466);
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(19200 * 5 + 1), 451);
  // Lit through a normal map (material digit 2), toon or not, without and with shadow maps in use.
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(40 + 1), 480 + 1);
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(40 + 20), 480 + 2);
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(19200 + 40 + 20 + 1), 496 + 3);
  // The combined pair: (fog, normal map, group, shadow maps) and (specular, six-light class, material, shadow maps).
  EXPECT_EQ(Graphics_D3D9_ModelCombinedVertexShaderEntry(3 + 4 + 16 + 24), 266 + 3 + 8);
  EXPECT_EQ(Graphics_D3D9_ModelCombinedVertexShaderEntry(48), -1);
  EXPECT_EQ(Graphics_D3D9_ModelCombinedPixelShaderEntry(1 + 2 * 83 + 80640), 278 + 83 + 84);
  EXPECT_EQ(Graphics_D3D9_ModelCombinedPixelShaderEntry(2 * 80640), -1);
  // Every entry a number can name holds code.
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  for (int entry = 0; entry < D3D9_MODEL_CODE_USED; ++entry)
    EXPECT_NE(Graphics_D3D9_ShaderCode_ModelTableEntry(entry, nullptr), nullptr) << entry;
  // And the code of an entry is the program its digits ask for.
  const auto text = [](int entry) {
    int size = 0;
    const auto* code = static_cast<const char*>(Graphics_D3D9_ShaderCode_ModelTableEntry(entry, &size));
    return code ? std::string(code, static_cast<size_t>(size)) : std::string();
  };
  struct PROGRAM {
    int entry;
    std::vector<std::string> defines;
  };
  const PROGRAM programs[] = {
      // Class 10 is (directional, none, none); 4 bones, no fog.
      {10 + 20 * 4, {"#define SKIN 1\n", "#define LIT 1\n", "#define LIGHT0 3\n", "#define LIGHT1 0\n", "#define FOG 0\n"}},
      {240 + 2 + 8, {"#define SKIN 2\n", "#define LIT 0\n", "#define FOG 2\n", "#define OUTLINE 0\n"}},
      {252 + 3 + 4, {"#define SKIN 1\n", "#define OUTLINE 1\n", "#define FOG 3\n"}},
      {265, {"//zarv ps\n", "#define SPECULAR 1\n", "#define TOON 0\n"}},
      {446, {"#define SPECULAR 0\n", "#define TOON 1\n"}},
      {448 + 1, {"#define SKIN 1\n", "#define SHADOW_DEPTH 1\n"}},
      {451, {"#define MODE 3\n"}},
      {266 + 1 + 8, {"#define SKIN 2\n", "#define PER_PIXEL 1\n", "#define FOG 1\n"}},
      // Six-light class 83 is six directional lights.
      {278 + 83, {"#define MODE 2\n", "#define LIGHT5 3\n", "#define NO_SPECULAR 1\n"}},
      {468 + 2 + 4, {"#define SKIN 1\n", "#define NORMAL_MAP 1\n", "#define FOG 2\n", "TANGENT0 BINORMAL0",
                     "#define SHADOW_MAPS 0\n"}},
      {480 + 1 + 2, {"#define SPECULAR 1\n", "#define TOON 1\n", "#define NORMAL_MAP 1\n", "#define SHADOW_MAPS 0\n"}},
      {484 + 1, {"#define NORMAL_MAP 1\n", "#define SHADOW_MAPS 3\n", "#define FOG 1\n"}},
      {496, {"#define SPECULAR 0\n", "#define NORMAL_MAP 1\n", "#define SHADOW_MAPS 3\n"}},
  };
  for (const PROGRAM& p : programs) {
    const std::string code = text(p.entry);
    for (const std::string& d : p.defines) EXPECT_NE(code.find(d), std::string::npos) << p.entry << " " << d;
  }
}

TEST_F(ModelD3D9Draw, ToonOutlinesWithShadersDrawTheOutlineIndicesPushedOutByRegister42) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  MDL_MESH* mesh = Build({{0, 0, 4, 6, 3}, {0, 1, 4, 6, 3, 4}, {0, 3, 4, 6, 3, 4}}, true);
  material_.outlineWidth = 0.01f;
  for (DMATRIX4* m : {&Camera.world, &Camera.view, &Camera.projection, &Camera.postProjection}) InitIdentityMatrixD(m);
  Camera.projection.m[0][0] = 100.0;
  Camera.combinedValid = 0;
  const size_t from = d3d9fake::Record().trace.size();
  ASSERT_EQ(MDL_DrawMesh(mesh, -1), 0);
  // The mesh pass: two lists through shaders, the free-bone list from system memory; the outline pass: the
  // rigid and 4-bone lists' three outline indices (one triangle) after their mesh indices, the free-bone list none.
  const std::vector<std::string> shaded = Lines("DrawIndexedPrimitive", from);
  ASSERT_EQ(shaded.size(), 4u);
  const auto first = [&](int list) { return std::to_string(kit_.listBases[static_cast<size_t>(list)].firstOutlineIndex); };
  EXPECT_EQ(shaded[2], "DrawIndexedPrimitive 4 0 0 4 " + first(0) + " 1 -> 0x00000000");
  EXPECT_EQ(shaded[3].rfind("DrawIndexedPrimitive 4 0 0 4 " + first(1) + " 1 ", 0), 0u) << shaded[3];
  EXPECT_EQ(Lines("DrawIndexedPrimitiveUP", from).size(), 1u);
  EXPECT_NEAR(d3d9fake::Record().vertexConstantsF[42][0], 0.01f * 1.125f, 1e-7f);
}

TEST_F(ModelD3D9Draw, FreeBoneListsAreSkinnedOnTheProcessorEvenWithShaders) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  MDL_MESH* mesh = Build({{0, 3, 3, 3, 0, 4}});
  // Position, normal, bone count, then (bone, weight) pairs: two of them per record.
  struct RECORD {
    MDL_FREE_BONE_HEAD head;
    MDL_FREE_BONE_WEIGHT pairs[2];
  } records[3] = {};
  const MDL_FREE_BONE_WEIGHT pairs[3][2] = {{{0, 0.25f}, {1, 0.75f}},  // a blend of bones 0 and 1
                                            {{2, 1.0f}, {3, 0.5f}},   // weight exactly 1: bone 2 alone
                                            {{1, 0.5f}, {-1, 0.5f}}};  // -1 ends the pairs early
  for (int v = 0; v < 3; ++v) {
    records[v].head.position[0] = 1.0f + static_cast<float>(v);
    records[v].head.position[1] = 2.0f;
    records[v].head.normal[2] = 1.0f;
    records[v].head.boneCount = 2;
    records[v].pairs[0] = pairs[v][0];
    records[v].pairs[1] = pairs[v][1];
  }
  MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
  list.sourcePositions = records;
  list.freeBoneSourceSize = sizeof(RECORD);
  list.maxBonesPerVertex = 2;
  ASSERT_EQ(MDL_DrawMesh(mesh, -1), 0);
  EXPECT_EQ(Calls("DrawIndexedPrimitive"), 0);
  EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), 1);
  EXPECT_EQ(ModelSystem.identityWorld, 1);
  // Bone b: x and y scaled by 1 + b / 4, moved by (b, 2b).
  const auto x = [](int b, float px) { return (1.0f + 0.25f * static_cast<float>(b)) * px + static_cast<float>(b); };
  const auto y = [](int b, float py) { return (1.0f + 0.25f * static_cast<float>(b)) * py + 2.0f * static_cast<float>(b); };
  EXPECT_NEAR(Copy(list, 0)[0], 0.25f * x(0, 1.0f) + 0.75f * x(1, 1.0f), 1e-5f);
  EXPECT_NEAR(Copy(list, 0)[1], 0.25f * y(0, 2.0f) + 0.75f * y(1, 2.0f), 1e-5f);
  EXPECT_NEAR(Copy(list, 1)[0], x(2, 2.0f), 1e-5f);
  EXPECT_NEAR(Copy(list, 2)[0], 0.5f * x(1, 3.0f), 1e-5f);
  // The normal goes through the blended linear part, not made unit length again.
  EXPECT_NEAR(Copy(list, 2)[5], 0.5f * 1.25f, 1e-5f);
}

TEST_F(ModelD3D9Draw, AMeshAfterAToonMeshIsShadedWithTheLightsInForce) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  DirectionalLight();
  MDL_MESH* plain = Build({{0, 0, 4, 6}});
  MDL_MATERIAL_BASE toonBase{1, -1};
  MDL_MATERIAL toon = material_;
  toon.base = &toonBase;
  MDL_MESH toonMesh = *plain;
  toonMesh.material = &toon;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLighting(1), 0);
  ASSERT_EQ(MDL_DrawMesh(plain, -1), 0);
  IDirect3DVertexShader9* lit = D3D9DeviceState.vertexShader;
  // A toon mesh turns the device's lighting off; the next mesh turns it on and must take the light class then.
  ASSERT_EQ(MDL_DrawMesh(&toonMesh, -1), 0);
  ASSERT_EQ(D3D9DeviceState.lighting, 0);
  ASSERT_EQ(MDL_DrawMesh(plain, -1), 0);
  EXPECT_EQ(D3D9DeviceState.vertexShader, lit);
}

TEST_F(ModelD3D9Draw, MaterialDigitsOfTheShaderNumbers) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  DirectionalLight();
  MDL_MESH* mesh = Build({{0, 0, 4, 6}});
  kit_.materials[0].normalMapTexture = 0;
  struct CASE {
    int type, lighting, specular;
    int vs, ps, vs2, ps2;  // from base numbers 0
  };
  // The normal map adds 160 and 4 to the vertex numbers and 40 to the pixel number; unlit drawing 1; the
  // specular highlight 1 to both pixel numbers; a toon material (its lighting off) takes the class of the lights
  // in force (directional light 0: class 10) and the toon digit 20.
  const CASE cases[] = {
      {0, 1, 0, 160, 40, 4, 0},
      {0, 0, 1, 161, 41, 4, 1},
      {1, 0, 0, 160 + 2 * 10, 60, 4, 0},
  };
  for (const CASE& c : cases) {
    kit_.materials[0].type = c.type;
    D3D9DeviceState.lighting = c.lighting;
    int vs = 0, ps = 0, vs2 = 0, ps2 = 0;
    MDL_D3D9_AddMaterialShaderDigits(mesh, c.specular, &vs, &ps, &vs2, &ps2);
    EXPECT_EQ(vs, c.vs) << c.type << c.lighting << c.specular;
    EXPECT_EQ(ps, c.ps) << c.type << c.lighting << c.specular;
    EXPECT_EQ(vs2, c.vs2);
    EXPECT_EQ(ps2, c.ps2);
  }
  // The toon digit picks the toon pixel shaders.
  EXPECT_EQ(Graphics_D3D9_ModelPixelShaderEntry(20 + 1), 447);
}

}  // namespace
