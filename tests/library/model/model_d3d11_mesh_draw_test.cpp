// A mesh of a test-built model drawn on Direct3D 11 over the recording fake: which triangle lists draw, how
// many indices each call draws, what the packed instances put into the bone-matrix constants, when the outline
// pass runs and how thick it is, and that a free-bone list is skinned once for both passes.
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/model/model_mesh_draw.h"
#include "library/model/model_outline_width.h"
#include "library/model/model_vertex_buffers.h"
#include "model_device_fixtures.h"

#include <cstdio>
#include <vector>

namespace {

struct DRAW_CALL {
  long long count, first, baseVertex;
};

class MeshDraw : public ModelD3D11 {
 protected:
  // A model of the kit's base with these lists on one mesh, an identity frame matrix and an opaque material of
  // `materialType`; the base's shared buffers are made.
  MDL_MESH* Build(const std::vector<MODEL_KIT_LIST>& lists, bool packed = false, int materialType = 0) {
    kit_.Build({{1, false, 8}}, lists, packed);
    material_.type = materialType;
    material_.normalMapTexture = -1;
    kit_.meshBases[0].material = &material_;
    for (MDL_TRIANGLE_LIST_BASE& list : kit_.listBases) {
      if (list.vertexType == 3) GiveFreeBoneRecords(list);
    }
    const int handle = kit_.AddModel();
    model_ = MDL_GetModel(handle);
    EXPECT_NE(model_, nullptr);
    MDL_FRAME& frame = model_->frames[0];
    for (int r = 0; r < 3; ++r) frame.localWorldMatrix[r][r] = 1.0f;
    frame.effectiveDrawState.visible = 1;
    frame.effectiveDrawState.opacity = 1.0f;
    MDL_MESH* mesh = &model_->meshes[0];
    mesh->material = &materialRecord_;
    mesh->effectiveDrawState.opacity = 1.0f;
    materialRecord_.base = &material_;
    materialRecord_.diffuseAlpha = 1.0f;
    materialRecord_.diffuse[0] = 0.75f;
    materialRecord_.blendMode = 1;
    materialRecord_.blendParam = 255;
    EXPECT_EQ(MDL_SetupModelBaseVertexBuffers(kit_.baseHandle, 1, 0), 0);
    Mark();
    return mesh;
  }
  // One free-bone list of 5 vertices (no constant buffer has their size) under an identity bone, with a toon
  // outline.
  MDL_MESH* BuildOutlinedFreeBoneMesh() {
    MDL_MESH* mesh = Build({{0, 3, 5, 6, 3, 1}}, false, 1);
    materialRecord_.outlineWidth = 0.1f;
    kit_.listBases[0].bones = boneList_;
    model_->frames[0].boneMatrices = bones_;
    return mesh;
  }
  // Each vertex moved by bone 0 alone, at its kit position.
  void GiveFreeBoneRecords(MDL_TRIANGLE_LIST_BASE& list) {
    constexpr size_t kSize = sizeof(MDL_FREE_BONE_HEAD) + sizeof(MDL_FREE_BONE_WEIGHT);
    freeBoneRecords_.assign(kSize * static_cast<size_t>(list.vertexCount), 0);
    for (int i = 0; i < list.vertexCount; ++i) {
      MDL_FREE_BONE_HEAD head{};
      for (int a = 0; a < 3; ++a) head.position[a] = ModelKit::Position(0, i, a);
      head.normal[2] = -1.0f;
      head.boneCount = 1;
      const MDL_FREE_BONE_WEIGHT weight{0, 1.0f};
      std::memcpy(&freeBoneRecords_[kSize * i], &head, sizeof(head));
      std::memcpy(&freeBoneRecords_[kSize * i + sizeof(head)], &weight, sizeof(weight));
    }
    list.freeBoneSourceSize = static_cast<uint16_t>(kSize);
    list.sourcePositions = freeBoneRecords_.data();
  }
  // The draw calls since the last mark.
  void Mark() { mark_ = d3d11fake::Record().trace.size(); }
  std::vector<DRAW_CALL> Draws() const {
    std::vector<DRAW_CALL> out;
    const std::vector<std::string>& trace = d3d11fake::Record().trace;
    for (size_t i = mark_; i < trace.size(); ++i) {
      const std::string& line = trace[i];
      DRAW_CALL d{};
      if (std::sscanf(line.c_str(), "DrawIndexed %lld %lld %lld", &d.count, &d.first, &d.baseVertex) == 3)
        out.push_back(d);
    }
    return out;
  }
  size_t mark_ = 0;
  float bone_[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float* bones_[1] = {bone_};
  int boneList_[1] = {0};
  std::vector<uint8_t> freeBoneRecords_;
  MDL_MODEL* model_ = nullptr;
  MDL_MATERIAL_BASE material_{};
  MDL_MATERIAL materialRecord_{};
};

TEST_F(MeshDraw, TheListIndexChoosesTheListsAndTheMaterialIsSetEitherWay) {
  MDL_MESH* mesh = Build({{0, 0, 4, 6}, {0, 0, 4, 9}});
  const MDL_TRIANGLE_LIST_BASE* lists = kit_.listBases.data();
  struct CASE {
    int listIndex;
    std::vector<int> lists;
  };
  for (const CASE& c : {CASE{-1, {0, 1}}, CASE{1, {1}}, CASE{0, {0}}, CASE{2, {}}}) {
    D3D11DeviceState.MaterialDiffuse[0] = 0.0f;
    Mark();
    MDL_DrawMesh(mesh, c.listIndex);
    EXPECT_FLOAT_EQ(D3D11DeviceState.MaterialDiffuse[0], 0.75f) << c.listIndex;
    const std::vector<DRAW_CALL> draws = Draws();
    ASSERT_EQ(draws.size(), c.lists.size()) << c.listIndex;
    for (size_t i = 0; i < draws.size(); ++i) {
      const MDL_TRIANGLE_LIST_BASE& l = lists[c.lists[i]];
      EXPECT_EQ(draws[i].count, l.indexCount);
      EXPECT_EQ(draws[i].first, l.firstIndex);
      EXPECT_EQ(draws[i].baseVertex, l.baseVertex);
    }
  }
}

TEST_F(MeshDraw, AnInvisibleMaterialDrawsNothing) {
  MDL_MESH* mesh = Build({{0, 0, 4, 6}});
  materialRecord_.diffuseAlpha = 1e-8f;
  MDL_DrawMesh(mesh, -1);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(MeshDraw, PackedInstancesDrawInCallsOfTheListsInstancesWithTheirMatrices) {
  // Ten instances of a rigid list that holds four per call: 4, 4 and 2; each call's constants hold the
  // instances' matrices from the packed array, one entry per instance after the frame's slot.
  MDL_MESH* mesh = Build({{0, 0, 4, 6, 0, 0, 4}}, true);
  kit_.base->packedMatrixCount = 1;
  kit_.base->packedMatrixSlotOfFrame0 = 3;
  std::vector<float> packed(12 * 16);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<float>(i);
  model_->packedMatrices = packed.data();
  model_->packedInstanceCount = 10;
  MDL_DrawMesh(mesh, -1);
  const std::vector<DRAW_CALL> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].count, 6 * 4);
  EXPECT_EQ(draws[1].count, 6 * 4);
  EXPECT_EQ(draws[2].count, 6 * 2);
  // The last call's two instances are the 9th and 10th: entries 3 + 8 and 3 + 9.
  const float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_MODEL);
  EXPECT_FLOAT_EQ(c[0], 12.0f * 11);
  EXPECT_FLOAT_EQ(c[12 + 11], 12.0f * 12 + 11);
}

TEST_F(MeshDraw, PackedSkinnedInstancesTakeEachBonesEntryAndStayWithinTheConstants) {
  // 20 bones leave room for two instances per call although the list asks for four; each instance copies,
  // for every bone, the packed entry at its instance's start plus the bone's place in the model's bone array.
  MDL_MESH* mesh = Build({{0, 1, 4, 6, 0, 20, 4}}, true);
  kit_.base->packedMatrixCount = 30;
  std::vector<uint8_t> bones(96 * 30);
  std::vector<float*> boneOfFrame(30);
  std::vector<int> boneList(20);
  for (int b = 0; b < 20; ++b) {
    boneList[b] = b;
    boneOfFrame[b] = reinterpret_cast<float*>(bones.data() + 96 * (29 - b));  // bone b is entry 29 - b
  }
  kit_.listBases[0].bones = boneList.data();
  model_->boneMatrices = bones.data();
  model_->frames[0].boneMatrices = boneOfFrame.data();
  std::vector<float> packed(12 * 30 * 3);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<float>(i / 12);  // each entry its number
  model_->packedMatrices = packed.data();
  model_->packedInstanceCount = 3;
  MDL_DrawMesh(mesh, -1);
  const std::vector<DRAW_CALL> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].count, 6 * 2);
  EXPECT_EQ(draws[1].count, 6 * 1);
  // The last call: instance 3 (start 60), bone b at slot b.
  const float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_MODEL);
  for (int b : {0, 7, 19}) EXPECT_FLOAT_EQ(c[12 * b], static_cast<float>(60 + 29 - b)) << b;
}

TEST_F(MeshDraw, OutlineWidthKeepsItsMinimumOnTheScreen) {
  struct CASE {
    float width, minimum;
    double distance, expected;
  };
  for (const CASE& c : {CASE{0.01f, 0.0f, 0.0005, 22.5}, CASE{0.01f, 0.0f, 1e-9, 0.01 * 1e7},
                        CASE{0.01f, 3.0f, 1.5, 0.02}, CASE{0.01f, 2.0f, 4.0, 0.01}, CASE{0.01f, 1.125f, 1.125, 0.01},
                        CASE{0.5f, 0.0f, 2.0, 0.5}}) {
    EXPECT_NEAR(MDL_OutlineWidthForScreen(c.width, c.minimum, c.distance), c.expected, c.expected * 1e-6)
        << c.width << " " << c.minimum << " " << c.distance;
  }
}

TEST_F(MeshDraw, TheOutlinePassRunsForToonMaterialsWithAWidth) {
  struct CASE {
    int type;
    float width, minimum;
    int noOutline, shadowMap;
    bool outline;
  };
  MDL_MESH* mesh = Build({{0, 0, 4, 6, 3}});
  for (const CASE& c : {CASE{1, 0.1f, 0.0f, 0, 0, true}, CASE{2, 0.0f, 2.0f, 0, 0, true},
                        CASE{1, 0.0f, 0.0f, 0, 0, false}, CASE{0, 0.1f, 1.0f, 0, 0, false},
                        CASE{3, 0.1f, 1.0f, 0, 0, false}, CASE{1, 0.1f, 0.0f, 1, 0, false},
                        CASE{2, 0.1f, 0.0f, 0, 1, false}}) {
    material_.type = c.type;
    materialRecord_.outlineWidth = c.width;
    materialRecord_.outlineMinWidth = c.minimum;
    model_->noOutline = c.noOutline;
    DrawSettings.shadowMapDrawing = c.shadowMap;
    Mark();
    MDL_DrawMesh(mesh, -1);
    DrawSettings.shadowMapDrawing = 0;
    const std::vector<DRAW_CALL> draws = Draws();
    ASSERT_EQ(draws.size(), c.outline ? 2u : 1u) << c.type << " " << c.width << " " << c.minimum;
    if (c.outline) {
      EXPECT_EQ(draws[1].count, 3);
      EXPECT_EQ(draws[1].first, kit_.listBases[0].firstOutlineIndex);
      EXPECT_EQ(D3D11DeviceState.RasterizerDesc.CullMode, D3D11_CULL_FRONT);
    }
  }
}

TEST_F(MeshDraw, OnlyTheOutlinesDrawWhenTheMeshPassIsSuppressed) {
  MDL_MESH* mesh = Build({{0, 0, 4, 6, 3}, {0, 0, 4, 6, 0}}, false, 1);
  materialRecord_.outlineWidth = 0.1f;
  model_->meshPassSuppressed = 1;
  MDL_DrawMesh(mesh, -1);
  const std::vector<DRAW_CALL> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);  // the second list has no outline indices
  EXPECT_EQ(draws[0].count, 3);
}

TEST_F(MeshDraw, AFreeBoneListIsSkinnedOncePerMeshDrawForBothPasses) {
  MDL_MESH* mesh = BuildOutlinedFreeBoneMesh();
  // The uploads of the list's skinned vertices into its range of the shared buffer.
  const MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
  const auto uploads = [&list] {
    int n = 0;
    for (const auto& u : d3d11fake::Record().updates) {
      n += u.hasBox && u.box.left == static_cast<UINT>(list.baseVertex * list.vertexBuffer->stride) &&
           u.box.right - u.box.left == static_cast<UINT>(list.vertexCount * list.vertexBuffer->stride);
    }
    return n;
  };
  const int before = uploads();
  MDL_DrawMesh(mesh, -1);
  EXPECT_EQ(Draws().size(), 2u);
  EXPECT_EQ(uploads() - before, 1);
  MDL_DrawMesh(mesh, -1);
  EXPECT_EQ(uploads() - before, 2);  // the next mesh draw skins again
}

// A free-bone list whose skinning fails (the work buffer cannot grow to its size) draws in neither pass: its
// range of the shared buffer holds no skinned vertices of this draw.
TEST_F(MeshDraw, AFreeBoneListThatCannotBeSkinnedDrawsInNeitherPass) {
  MDL_MESH* mesh = BuildOutlinedFreeBoneMesh();
  MDL_VERTEX_BUFFER* record = kit_.listBases[0].vertexBuffer;
  const int stride = record->stride;
  record->stride = (INT32_MAX - 8) / 5;  // 5 vertices of this size ask for more than the work buffer can hold
  MDL_DrawMesh(mesh, -1);
  record->stride = stride;
  EXPECT_TRUE(Draws().empty());
  EXPECT_GE(CountLines("モデル処理用の汎用バッファの作成に失敗しました"), 2);  // each pass tried
  Mark();
  MDL_DrawMesh(mesh, -1);
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(MeshDraw, AListWithoutBuffersOrWithTooManyBonesIsLeftOutAndTheOthersDraw) {
  MDL_MESH* mesh = Build({{0, 0, 4, 6}, {0, 1, 4, 9, 0, 55}, {0, 0, 4, 12}});
  std::vector<int> boneList(55, 0);
  kit_.listBases[1].bones = boneList.data();
  kit_.listBases[0].vertexBuffer = nullptr;  // as after a failed buffer set-up
  MDL_DrawMesh(mesh, -1);
  MDL_DrawMesh(mesh, -1);
  const std::vector<DRAW_CALL> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].count, 12);
  EXPECT_EQ(draws[1].count, 12);
  EXPECT_EQ(CountLines("ボーンの数が 54 個を超える"), 1);
}

}  // namespace
