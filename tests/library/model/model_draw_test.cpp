// The model draw on Direct3D 11 over the recording fake: effective draw state and its refresh from the change
// bits, the semi-transparency test and its cache, the three draw lists and the sort by material, culling, the
// pending draw, and every model's buffers around a device change.
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/model/model_draw.h"
#include "library/model/model_vertex_buffers.h"
#include "model_device_fixtures.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Builds a draw state with only visibility and opacity set; every other field is zero, so colour
// scale is off unless a test turns it on.
MDL_DRAW_STATE State(float opacity, int visible = 1) {
  MDL_DRAW_STATE s{};
  s.visible = static_cast<uint8_t>(visible);
  s.opacity = opacity;
  return s;
}

// Checks how an own state and a source state combine. Opacities multiply (0.5 × 0.5 = 0.25).
// Colour scales multiply when both are set, 0.5 × 0.25 = 0.125. If only one is set, that one is
// taken. If neither is set, the stale 9 stays and the result's set flag is 0.
TEST(ModelDrawState, EffectiveStateCombinesOwnAndSource) {
  struct CASE {
    bool ownScale, sourceScale;
    float expected0;  // colour scale element 0 afterwards (own 0.5, source 0.25, stale 9)
    int expectedSet;
  };
  for (const CASE& c : {CASE{true, true, 0.125f, 1}, CASE{false, true, 0.25f, 1}, CASE{true, false, 0.5f, 1},
                        CASE{false, false, 9.0f, 0}}) {
    // Both opacities are 0.5 in every case, so each row also checks the product 0.25, whatever the
    // colour scale flags are.
    MDL_DRAW_STATE own = State(0.5f), source = State(0.5f), effective{};
    own.colorScaleSet = c.ownScale;
    source.colorScaleSet = c.sourceScale;
    for (int i = 0; i < 16; ++i) {
      own.colorScale[i] = 0.5f;
      source.colorScale[i] = 0.25f;
      // The 9 in the output is stale data. It shows whether the combine writes the scale at all
      // when neither side has one.
      effective.colorScale[i] = 9.0f;
    }
    MDL_CombineDrawState(own, source, &effective);
    EXPECT_FLOAT_EQ(effective.colorScale[0], c.expected0) << c.ownScale << c.sourceScale;
    EXPECT_EQ(effective.colorScaleSet, c.expectedSet);
    EXPECT_FLOAT_EQ(effective.opacity, 0.25f);
  }
  for (int own = 0; own < 2; ++own) {
    for (int source = 0; source < 2; ++source) {
      MDL_DRAW_STATE effective{};
      // An own visibility of 7 must count as visible. The result is 1, not 7, so visibility comes
      // out normalised to 0 or 1.
      MDL_CombineDrawState(State(1, own ? 7 : 0), State(1, source), &effective);
      EXPECT_EQ(effective.visible, own && source ? 1 : 0);
    }
  }
}

// A model of hand-built frames: A and E at the top, B and C under A, D under B, and mesh M on D. Change bits of
// one word: 0 the model, 1 A, 2 B, 3 C, 4 D, 5 E, 6 M; each frame's mask covers its subtree.
class RefreshTree : public ::testing::Test {
 protected:
  // Frame indices. Each frame f owns change bit f + 1, leaving bit 0 for the model and bit 6 for
  // the mesh.
  enum { A, B, C, D, E, kFrames };
  void SetUp() override {
    model_.changeWords = &word_;
    model_.changeWordsBytes = sizeof(word_);
    model_.frames = frames_;
    model_.drawState = State(1.0f);
    // Worked masks: A's 0x5E is bits 1, 2, 3, 4 and 6 (A, B, C, D, M). B's 0x54 is bits 2, 4 and
    // 6. C's 0x08 is bit 3. D's 0x50 is bits 4 and 6. E's 0x20 is bit 5.
    const uint32_t masks[kFrames] = {0x5Eu, 0x54u, 0x08u, 0x50u, 0x20u};
    for (int f = 0; f < kFrames; ++f) {
      masks_[f] = masks[f];
      descs_[f] = MDL_CHANGE_DESC{0, &masks_[f], 1, 1u << (f + 1)};
      frames_[f].model = &model_;
      frames_[f].base = &frameBases_[f];
      frames_[f].drawStateChange = MDL_CHANGE_REF{&descs_[f], &word_};
      frames_[f].drawState = State(0.5f);
      // An effective opacity of 7 marks a frame the refresh has not touched, since no product of
      // the 0.5 and 1.0 inputs can give 7.
      frames_[f].effectiveDrawState = State(7.0f);
    }
    Link(A, -1, B);
    frames_[A].nextSibling = &frames_[E];
    Link(B, A, D);
    frames_[B].nextSibling = &frames_[C];
    Link(C, A, -1);
    Link(D, B, -1);
    frameBases_[D].meshCount = 1;
    frames_[D].meshes = &mesh_;
    // The mesh's descriptor has no subtree mask, only its own bit 6.
    meshDesc_ = MDL_CHANGE_DESC{0, nullptr, 0, 1u << 6};
    mesh_.frame = &frames_[D];
    mesh_.change = MDL_CHANGE_REF{&meshDesc_, &word_};
    mesh_.drawState = State(1.0f);
    mesh_.effectiveDrawState = State(7.0f);
    // The mesh starts with its semi-transparency answer cached, so a refresh that recomputes it
    // must be seen to clear that flag.
    mesh_.semiTransparentKnown = 1;
  }
  void Link(int f, int parent, int child) {
    frames_[f].parent = parent < 0 ? nullptr : &frames_[parent];
    frames_[f].firstChild = child < 0 ? nullptr : &frames_[child];
  }
  float Effective(int f) const { return frames_[f].effectiveDrawState.opacity; }

  uint32_t word_ = 0;
  uint32_t masks_[kFrames];
  MDL_CHANGE_DESC descs_[kFrames], meshDesc_{};
  MDL_FRAME_BASE frameBases_[kFrames]{};
  MDL_FRAME frames_[kFrames]{};
  MDL_MESH mesh_{};
  MDL_MODEL model_{};
};

TEST_F(RefreshTree, AFramesBitRefreshesItsTopmostChangedAncestorAndBelowOnly) {
  frames_[A].effectiveDrawState = State(0.5f);
  // Marking B sets B's own bit. The refresh then starts from B, the highest changed frame on D's
  // path, and uses A's effective 0.5 as its parent value.
  MDL_MarkChanged(&frames_[B].drawStateChange);
  word_ |= 1u << 3;  // C changed too, but is no part of B's subtree
  MDL_RefreshDrawState(&frames_[D], nullptr);
  // Worked through: B = A's 0.5 × own 0.5 = 0.25, D = 0.25 × 0.5 = 0.125, and the mesh = 0.125 ×
  // 1.0 = 0.125.
  EXPECT_FLOAT_EQ(Effective(B), 0.25f);
  EXPECT_FLOAT_EQ(Effective(D), 0.125f);
  EXPECT_FLOAT_EQ(mesh_.effectiveDrawState.opacity, 0.125f);
  EXPECT_EQ(mesh_.semiTransparentKnown, 0);
  EXPECT_FLOAT_EQ(Effective(C), 7.0f);
  EXPECT_FLOAT_EQ(Effective(E), 7.0f);
  // Only the bits under B's mask are cleared. C's bit 3 survives, and so do C's and E's stale
  // values.
  EXPECT_EQ(word_, 1u << 3);
}

TEST_F(RefreshTree, TheModelsBitZeroesEveryWordAndRefreshesEverythingTopLevelSiblingsIncluded) {
  model_.drawState = State(0.5f);
  // Bit 0 is the model's, and it overrides the subtree masks. Bits 4 and 5 are set too, but the
  // whole word is cleared.
  word_ = 1u | 1u << 4 | 1u << 5;
  MDL_RefreshDrawState(&frames_[D], nullptr);
  EXPECT_EQ(word_, 0u);
  EXPECT_FLOAT_EQ(Effective(A), 0.25f);
  EXPECT_FLOAT_EQ(Effective(E), 0.25f);
  EXPECT_FLOAT_EQ(Effective(C), 0.125f);
  // With the model at 0.5: A and E = 0.25, B = 0.125, C and D = 0.0625 each. The mesh takes D's
  // value because its own opacity is 1.
  EXPECT_FLOAT_EQ(Effective(D), 0.0625f);
  EXPECT_FLOAT_EQ(mesh_.effectiveDrawState.opacity, 0.0625f);
}

TEST_F(RefreshTree, AMeshRefreshedAloneClearsOnlyItsOwnBit) {
  frames_[D].effectiveDrawState = State(0.5f);
  word_ = 1u << 6 | 1u << 3;
  // With a null frame, only the mesh is recomputed, from D's current effective 0.5.
  MDL_RefreshDrawState(nullptr, &mesh_);
  EXPECT_FLOAT_EQ(mesh_.effectiveDrawState.opacity, 0.5f);
  EXPECT_EQ(word_, 1u << 3);
  EXPECT_FLOAT_EQ(Effective(C), 7.0f);
  // Nothing changed: nothing is done.
  mesh_.effectiveDrawState.opacity = 7.0f;
  // The mesh opacity is reset to 7 as a sentinel. With an all-clear word, a refresh from D must
  // leave it there.
  word_ = 0;
  MDL_RefreshDrawState(&frames_[D], nullptr);
  EXPECT_FLOAT_EQ(mesh_.effectiveDrawState.opacity, 7.0f);
}

// Two thousand nested frames check that the refresh handles a long parent chain and still reaches
// the deepest frame.
TEST(ModelDrawStateChain, AFrameChainOfTwoThousandLevelsRefreshes) {
  constexpr int kDepth = 2000;
  uint32_t word = 1u << 1;
  // The descriptor has a null mask and no mask words, but its own bit 1 is set in the word, so
  // frame 0 counts as changed.
  const MDL_CHANGE_DESC desc{0, nullptr, 0, 1u << 1};
  std::vector<MDL_FRAME> frames(kDepth);
  std::vector<MDL_FRAME_BASE> bases(kDepth);
  MDL_MODEL model{};
  model.frames = frames.data();
  model.drawState = State(0.25f);
  for (int f = 0; f < kDepth; ++f) {
    frames[f].model = &model;
    frames[f].base = &bases[f];
    frames[f].parent = f > 0 ? &frames[f - 1] : nullptr;
    frames[f].firstChild = f + 1 < kDepth ? &frames[f + 1] : nullptr;
    // Only the last frame halves the opacity. Every level above it passes the model's 0.25 through
    // unchanged.
    frames[f].drawState = State(f == kDepth - 1 ? 0.5f : 1.0f);
    frames[f].effectiveDrawState = State(7.0f);
  }
  // Only frame 0 gets a change reference. The frames below are reached by walking down from it,
  // not through their own bits.
  frames[0].drawStateChange = MDL_CHANGE_REF{&desc, &word};
  MDL_RefreshDrawState(&frames[0], nullptr);
  EXPECT_FLOAT_EQ(frames[kDepth - 2].effectiveDrawState.opacity, 0.25f);
  EXPECT_FLOAT_EQ(frames[kDepth - 1].effectiveDrawState.opacity, 0.125f);
  EXPECT_EQ(word, 0u);
}

// A kit model of `meshes` meshes on one frame, each with one list whose index count tells its draws apart
// (mesh k draws 3 x (k + 1) indices), opaque materials of their own and the shared buffers made.
class ModelDraw : public ModelD3D11 {
 protected:
  // Mesh k gets one list of 3 × (k + 1) indices, so a DrawIndexed count identifies the mesh. For
  // example, 9 indices means mesh 2.
  MDL_MODEL* Build(int meshes) {
    std::vector<MODEL_KIT_MESH> meshSpecs(static_cast<size_t>(meshes), MODEL_KIT_MESH{1, false, 4});
    std::vector<MODEL_KIT_LIST> lists;
    for (int k = 0; k < meshes; ++k) lists.push_back({k, 0, 4, 3 * (k + 1)});
    kit_.Build(meshSpecs, lists);
    handle_ = kit_.AddModel();
    MDL_MODEL* m = MDL_GetModel(handle_);
    materials_.assign(static_cast<size_t>(meshes), MDL_MATERIAL{});
    m->drawState = State(1.0f);
    MDL_FRAME& frame = m->frames[0];
    frame.drawState = State(1.0f);
    frame.effectiveDrawState = State(1.0f);
    frame.base = &kit_.frameBase;
    // Culling is skipped by default, so the order tests do not depend on where the frame lies
    // against the view.
    kit_.frameBase.skipCulling = 1;
    // Sets the diagonal of the top three rows to 1, which makes the frame's local-to-world
    // transform an identity with no translation.
    for (int r = 0; r < 3; ++r) frame.localWorldMatrix[r][r] = 1.0f;
    for (int k = 0; k < meshes; ++k) {
      MDL_MATERIAL& mat = materials_[k];
      mat.base = &kit_.materials[k];
      mat.diffuseAlpha = 1.0f;
      // Blend mode 1 with parameter 255 and alpha 1.0 is the opaque baseline. The
      // semi-transparency cases depart from it one field at a time.
      mat.blendMode = 1;
      mat.blendParam = 255;
      MDL_MESH& mesh = m->meshes[k];
      mesh.material = &mat;
      // Overrides of -1 leave the material's mode and parameter in force.
      mesh.blendModeOverride = mesh.blendParamOverride = -1;
      mesh.drawState = State(1.0f);
      mesh.effectiveDrawState = State(1.0f);
    }
    EXPECT_EQ(MDL_SetupModelBaseVertexBuffers(kit_.baseHandle, 1, 0), 0);
    // The mark comes after the buffer set-up, so only draws made by the test itself are counted.
    Mark();
    return m;
  }
  void Mark() { mark_ = d3d11fake::Record().trace.size(); }
  // The meshes drawn since the mark, by their index counts.
  std::vector<int> DrawnMeshes() const {
    std::vector<int> out;
    const std::vector<std::string>& trace = d3d11fake::Record().trace;
    for (size_t i = mark_; i < trace.size(); ++i) {
      long long count = 0;
      // Lines without a DrawIndexed count are skipped. A count of 3 × (k + 1) maps back to mesh k.
      if (std::sscanf(trace[i].c_str(), "DrawIndexed %lld", &count) == 1) out.push_back(static_cast<int>(count / 3 - 1));
    }
    return out;
  }
  int handle_ = -1;
  size_t mark_ = 0;
  std::vector<MDL_MATERIAL> materials_;
};

TEST_F(ModelDraw, SemiTransparencyFollowsBlendAlphaOpacityAndTexture) {
  MDL_MODEL* m = Build(1);
  MDL_MESH& mesh = m->meshes[0];
  MDL_MATERIAL& mat = materials_[0];
  MDL_MESH_BASE& meshBase = kit_.meshBases[0];
  MDL_TEXTURE texture{};
  MDL_TEXTURE_BASE textureBase{};
  texture.base = &textureBase;
  m->textures = &texture;
  kit_.base->textureCount = 1;
  // A NaN must count as semi-transparent. Any test written as "less than 1" would miss it, since
  // NaN fails every comparison.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct CASE {
    const char* name;
    void (*change)(MDL_MESH&, MDL_MATERIAL&, MDL_MESH_BASE&, MDL_TEXTURE&, float);
    int expected;
  };
  const CASE cases[] = {
      {"alpha blend at 255", [](MDL_MESH&, MDL_MATERIAL&, MDL_MESH_BASE&, MDL_TEXTURE&, float) {}, 0},
      {"blend mode 0", [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE&, float) { t.blendMode = 0; }, 1},
      {"blend mode 2", [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE&, float) { t.blendMode = 2; }, 1},
      {"parameter 254", [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE&, float) { t.blendParam = 254; }, 1},
      {"mesh override of the mode",
       [](MDL_MESH& s, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE&, float) {
         t.blendMode = 0;
         s.blendModeOverride = 1;
       },
       0},
      {"mesh override of the parameter",
       [](MDL_MESH& s, MDL_MATERIAL&, MDL_MESH_BASE&, MDL_TEXTURE&, float) { s.blendParamOverride = 128; }, 1},
      {"alpha 0.99999", [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE&, float) { t.diffuseAlpha = 0.99999f; }, 1},
      {"alpha NaN", [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE&, float n) { t.diffuseAlpha = n; }, 1},
      {"opacity 0.99999",
       [](MDL_MESH& s, MDL_MATERIAL&, MDL_MESH_BASE&, MDL_TEXTURE&, float) { s.effectiveDrawState.opacity = 0.99999f; }, 1},
      {"opacity NaN", [](MDL_MESH& s, MDL_MATERIAL&, MDL_MESH_BASE&, MDL_TEXTURE&, float n) { s.effectiveDrawState.opacity = n; }, 1},
      {"colour scale alpha NaN",
       [](MDL_MESH& s, MDL_MATERIAL&, MDL_MESH_BASE&, MDL_TEXTURE&, float n) {
         s.effectiveDrawState.colorScaleSet = 1;
         s.effectiveDrawState.colorScale[3] = n;
       },
       1},
      {"colour scale alpha 1",
       [](MDL_MESH& s, MDL_MATERIAL&, MDL_MESH_BASE&, MDL_TEXTURE&, float) {
         s.effectiveDrawState.colorScaleSet = 1;
         s.effectiveDrawState.colorScale[3] = 1.0f;
       },
       0},
      {"vertex colours ignore the material alpha",
       [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE& b, MDL_TEXTURE&, float) {
         b.vertexColor = 1;
         t.diffuseAlpha = 0.5f;
       },
       0},
      {"translucent vertex colours",
       [](MDL_MESH&, MDL_MATERIAL&, MDL_MESH_BASE& b, MDL_TEXTURE&, float) {
         b.vertexColor = 1;
         b.translucentVertexColor = 1;
       },
       1},
      {"user graph translucent",
       [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE& x, float) {
         t.diffuseTextureFlag = 1;
         x.userGraphSet = 1;
         x.userGraphTranslucent = 1;
       },
       1},
      {"user graph before own graph",
       [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE& x, float) {
         t.diffuseTextureFlag = 1;
         x.userGraphSet = 1;
         x.ownGraphLoaded = 1;
         x.ownGraphTranslucent = 1;
       },
       0},
      {"base's second image",
       [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE& x, float) {
         t.diffuseTextureFlag = 1;
         const_cast<MDL_TEXTURE_BASE*>(x.base)->secondImage = 1;
         const_cast<MDL_TEXTURE_BASE*>(x.base)->secondImageTranslucent = 1;
       },
       1},
      {"base's own flag without a second image",
       [](MDL_MESH&, MDL_MATERIAL& t, MDL_MESH_BASE&, MDL_TEXTURE& x, float) {
         t.diffuseTextureFlag = 1;
         const_cast<MDL_TEXTURE_BASE*>(x.base)->secondImageTranslucent = 1;
       },
       0},
  };
  for (const CASE& c : cases) {
    // Each case starts from the opaque baseline. The material, mesh and mesh base are restored
    // afterwards, and the texture and its base are zeroed first.
    const MDL_MATERIAL savedMat = mat;
    const MDL_MESH savedMesh = mesh;
    const MDL_MESH_BASE savedBase = meshBase;
    texture = MDL_TEXTURE{};
    texture.base = &textureBase;
    textureBase = MDL_TEXTURE_BASE{};
    c.change(mesh, mat, meshBase, texture, nan);
    // Clears the cached answer so the call really tests this case instead of returning an earlier
    // result.
    mesh.semiTransparentKnown = 0;
    EXPECT_EQ(MDL_IsMeshSemiTransparent(handle_, 0), c.expected) << c.name;
    mat = savedMat;
    mesh = savedMesh;
    meshBase = savedBase;
  }
  // The answer is kept until the mesh's state is recomputed.
  mesh.semiTransparentKnown = 0;
  // This call computes and caches "opaque". The next call returns that cached 0 even after the
  // material turns to blend mode 0.
  EXPECT_EQ(MDL_IsMeshSemiTransparent(handle_, 0), 0);
  mat.blendMode = 0;
  EXPECT_EQ(MDL_IsMeshSemiTransparent(handle_, 0), 0);
  // Mesh 1 does not exist in a one-mesh model, a negative index is rejected, and a base handle is
  // not a model instance. All three give -1.
  EXPECT_EQ(MDL_IsMeshSemiTransparent(handle_, 1), -1);
  EXPECT_EQ(MDL_IsMeshSemiTransparent(handle_, -1), -1);
  EXPECT_EQ(MDL_IsMeshSemiTransparent(kit_.baseHandle, 0), -1);
  // Clears the pointer and count so nothing later reaches the test's local texture after it goes
  // out of scope.
  m->textures = nullptr;  // the texture is the test's own
  kit_.base->textureCount = 0;
}

// Meshes 0 and 2 are semi-transparent and mesh 0 is also late. Pass 0 gives opaque 1, 3, then
// semi-transparent 2, then late 0. Pass 1 draws only the semi-transparent ones, 2 then 0. Pass 2
// draws only the opaque ones.
TEST_F(ModelDraw, OpaqueMeshesDrawFirstThenSemiTransparentThenLateOnesByPass) {
  MDL_MODEL* m = Build(4);
  materials_[0].blendMode = 2;  // semi-transparent
  materials_[2].blendMode = 2;
  kit_.meshBases[0].drawLate = 1;
  struct CASE {
    int pass;
    std::vector<int> order;
  };
  for (const CASE& c : {CASE{0, {1, 3, 2, 0}}, CASE{1, {2, 0}}, CASE{2, {1, 3}}}) {
    ModelSystem.pass = c.pass;
    Mark();
    EXPECT_EQ(MDL_DrawModel(m), 0);
    EXPECT_EQ(DrawnMeshes(), c.order) << c.pass;
  }
  ModelSystem.pass = 0;
}

TEST_F(ModelDraw, SortByMaterialKeepsEveryVisibleMeshInMaterialOrder) {
  MDL_MODEL* m = Build(4);
  kit_.base->sortByMaterial = 1;
  materials_[1].blendMode = 2;  // semi-transparent, still among the others
  // Materials by mesh: 2, 0, 2, 1.
  const int order[4] = {2, 0, 2, 1};
  // Each mesh base points at the kit material given by the order table. The drawn order then
  // follows material index, not mesh index.
  for (int k = 0; k < 4; ++k) kit_.meshBases[k].material = &kit_.materials[order[k]];
  m->meshes[3].drawState.visible = 0;
  m->meshes[3].effectiveDrawState.visible = 0;
  EXPECT_EQ(MDL_DrawModel(m), 0);
  // Material 0 is mesh 1, and material 2 is meshes 0 and 2. Mesh 3 has material 1 but is hidden.
  // Mesh 1 is semi-transparent yet is drawn in material order.
  EXPECT_EQ(DrawnMeshes(), (std::vector<int>{1, 0, 2}));
  ModelSystem.pass = 1;
  Mark();
  EXPECT_EQ(MDL_DrawModel(m), 0);
  // With sorting by material, pass 1 draws nothing at all.
  EXPECT_TRUE(DrawnMeshes().empty());
  ModelSystem.pass = 0;
}

TEST_F(ModelDraw, CulledOrInvisibleFramesDrawNothingButTheDrawStillBeginsEndsAndRestoresTheColour) {
  MDL_MODEL* m = Build(1);
  materials_[0].additiveColor[0] = 50;
  SetDrawAdditiveColor(10, 20, 30);
  // A unit bounding box placed 1e7 units away along x, by the translation column, so culling has
  // something to reject.
  kit_.frameBase.boundsMax[0] = kit_.frameBase.boundsMax[1] = kit_.frameBase.boundsMax[2] = 1.0f;
  m->frames[0].localWorldMatrix[0][3] = 1e7f;  // far outside any view
  std::vector<float> packed(12);
  // Twelve floats give room for one packed 3 × 4 matrix.
  m->packedMatrices = packed.data();
  kit_.base->packedMatrixCount = 1;
  struct CASE {
    const char* name;
    int skipCulling, packed, visible;
    bool drawn;
  };
  for (const CASE& c : {CASE{"culled", 0, 0, 1, false}, CASE{"culling skipped", 1, 0, 1, true},
                        CASE{"packed drawing is not culled", 0, 1, 1, true}, CASE{"invisible", 1, 0, 0, false}}) {
    kit_.frameBase.skipCulling = c.skipCulling;
    kit_.base->packedDraw = c.packed;
    // The instance count is set again each round, because every draw resets it to 0 whether or not
    // anything was drawn.
    m->packedInstanceCount = 1;
    m->frames[0].effectiveDrawState.visible = static_cast<uint8_t>(c.visible);
    // A DrawMode of 5 is a marker. Seeing -1 afterwards shows the draw's set-up ran even when no
    // mesh was drawn.
    D3D11DeviceState.DrawMode = 5;
    Mark();
    EXPECT_EQ(MDL_DrawModel(m), 0);
    EXPECT_EQ(DrawnMeshes().empty(), !c.drawn) << c.name;
    EXPECT_EQ(m->packedInstanceCount, 0) << c.name;
    EXPECT_EQ(D3D11DeviceState.DrawMode, -1) << c.name;  // the model draw's set-up ran
    int r, g, b;
    // The material's additive colour of 50 must not leak out. The front end's colour reads back as
    // 10 and 30 after every case.
    GetDrawAdditiveColor(&r, &g, &b);
    EXPECT_EQ(r, 10) << c.name;
    EXPECT_EQ(b, 30) << c.name;
  }
  kit_.base->packedDraw = 0;
  m->packedMatrices = nullptr;
}

TEST_F(ModelDraw, APendingDrawIsCarriedOutOnceBeforeOtherDrawing) {
  MDL_MODEL* m = Build(1);
  // With no pending model, a flush succeeds and draws nothing.
  EXPECT_EQ(MDL_FlushPendingModelDraw(), 0);
  EXPECT_TRUE(DrawnMeshes().empty());
  ModelPendingDraw = m;
  m->packedInstanceCount = 3;
  // Carrying out the pending model draws mesh 0 once, clears the pending pointer and resets the
  // packed instance count.
  Graphics_FlushPendingVertices();  // a front-end operation that tests the pending draw first
  EXPECT_EQ(ModelPendingDraw, nullptr);
  EXPECT_EQ(DrawnMeshes(), (std::vector<int>{0}));
  EXPECT_EQ(m->packedInstanceCount, 0);
  Graphics_FlushPendingVertices();
  // The pointer is now null, so a second flush draws nothing more.
  EXPECT_EQ(DrawnMeshes().size(), 1u);
}

// A model whose draw has nothing to draw: enough to see the pending draw carried out and cleared.
MDL_MODEL* EmptyPendingModel(MDL_MODEL_BASE* base, MDL_MODEL* model) {
  *base = MDL_MODEL_BASE{};
  *model = MDL_MODEL{};
  model->base = base;
  // A non-zero count that the draw must reset. A zero count afterwards is the only sign the draw
  // ran.
  model->packedInstanceCount = 2;
  return model;
}

TEST_F(ModelDraw, AGraphDrawCarriesOutThePendingModelDrawFirst) {
  // A drawable graph, so that DrawGraphAt reaches the point where it checks for a pending model
  // draw.
  const int graph = MakeDrawableGraph(8, 8, 1);
  ASSERT_GE(graph, 0);
  MDL_MODEL_BASE base;
  MDL_MODEL model;
  ModelPendingDraw = EmptyPendingModel(&base, &model);
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 1), 0);
  EXPECT_EQ(ModelPendingDraw, nullptr);
  EXPECT_EQ(model.packedInstanceCount, 0);  // the model draw ran
}

class ModelDrawD3D9 : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    // Direct3D 11 is refused before start-up, so the library comes up on Direct3D 9. The assert on
    // the interface kind confirms it.
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  }
  void TearDown() override {
    // The library is ended before the base fixture's own tear-down.
    LibraryEnd();
    D3D9World::TearDown();
  }
};

TEST_F(ModelDrawD3D9, AGraphDrawCarriesOutThePendingModelDrawFirst) {
  const int graph = MakeDrawableGraph(8, 8, 1);
  ASSERT_GE(graph, 0);
  MDL_MODEL_BASE base;
  MDL_MODEL model;
  ModelPendingDraw = EmptyPendingModel(&base, &model);
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 1), 0);
  EXPECT_EQ(ModelPendingDraw, nullptr);
  EXPECT_EQ(model.packedInstanceCount, 0);
}

TEST_F(ModelDraw, ReleaseThenRecreateGivesTheSameBuffers) {
  Build(2);
  struct LAYOUT {
    int stride, baseVertex, firstIndex;
    UINT vertexBytes, indexBytes;
    bool operator==(const LAYOUT&) const = default;
  };
  const auto layout = [this](int l) {
    const MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[l];
    LAYOUT out{};
    // A list without a vertex buffer gives an all-zero layout.
    if (!list.vertexBuffer) return out;
    D3D11_BUFFER_DESC vd{}, id{};
    list.vertexBuffer->d3d11VertexBuffer->GetDesc(&vd);
    list.vertexBuffer->d3d11IndexBuffer->GetDesc(&id);
    return LAYOUT{list.vertexBuffer->stride, list.baseVertex, list.firstIndex, vd.ByteWidth, id.ByteWidth};
  };
  const LAYOUT before[2] = {layout(0), layout(1)};
  // A non-zero size proves list 1 had real buffers, so the equality checks below are not just zero
  // against zero.
  ASSERT_NE(before[1].vertexBytes, 0u);
  // Through the back ends' own calls, as a device release and re-creation make them.
  EXPECT_EQ(Graphics_ReleaseAllModelVertexBuffers(), 0);
  // Releasing clears the base's ready flag and each list's buffer pointer. Re-creating must then
  // give the same strides, offsets and byte sizes.
  EXPECT_EQ(kit_.base->vertexBuffersReady, 0);
  EXPECT_EQ(kit_.listBases[0].vertexBuffer, nullptr);
  EXPECT_EQ(Graphics_CreateAllModelVertexBuffers(0), 0);
  EXPECT_TRUE(layout(0) == before[0]);
  EXPECT_TRUE(layout(1) == before[1]);
}

TEST_F(ModelDraw, TheDeviceStepsFindNothingWithoutTheModelTypes) {
  EndModelSystem();
  // With the model system ended, releasing has nothing to do and succeeds, while creating and
  // drawing fail with -1.
  EXPECT_EQ(MDL_ReleaseAllVertexBuffers(), 0);
  EXPECT_EQ(MDL_CreateAllVertexBuffers(0), -1);
  MDL_MODEL model{};
  EXPECT_EQ(MDL_DrawModel(&model), -1);
  // The model system is restarted so that the fixture's tear-down and later tests find it running.
  StartModelSystem();
}

}  // namespace
