// Shapes applied before a model draw, on both fakes: the rate rules (own rate plus attached animations, the
// 1e-7 threshold, shapes off), the refresh only after a change, and the per-instance vertex data written for
// each interface.
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/model/model_d3d11_renderer.h"
#include "library/model/model_shape_refresh.h"
#include "library/model/model_vertex_buffers.h"
#include "model_device_fixtures.h"

#include <vector>

namespace {

const float kOffsetA[3] = {1.0f, 2.0f, 3.0f};
const float kOffsetB[3] = {-1.0f, 0.0f, 0.5f};

// One mesh of four vertices with shapes and a rigid list over it, a model whose one shape moves vertices 0 and
// 2 (and names a vertex outside the mesh, which moves nothing), and one attachment slot.
struct SHAPED_MODEL {
  std::vector<MDL_SHAPE_OFFSET> offsets{{0, {kOffsetA[0], kOffsetA[1], kOffsetA[2]}, {0.5f, 0, 0}},
                                        {2, {kOffsetB[0], kOffsetB[1], kOffsetB[2]}, {0, 0, 0}},
                                        {99, {1000, 1000, 1000}, {0, 0, 0}}};
  MDL_SHAPE_MESH shapeMesh{};
  MDL_SHAPE_BASE shape{};
  float animationRates[1] = {1.0f};
  int model = -1;
  MDL_MODEL* m = nullptr;

  void Make(ModelKit& kit) {
    const int base = kit.Build({{1, false, 4, true}}, {{0, 0, 4, 6}});
    model = kit.AddModel(1, 1);
    m = MDL_GetModel(model);
    shapeMesh = MDL_SHAPE_MESH{&kit.meshBases[0], static_cast<int>(offsets.size()), offsets.data()};
    shape = MDL_SHAPE_BASE{1, &shapeMesh};
    m->frames[0].shapeStates[0] = MDL_SHAPE_STATE{&shape, 0, 0.5f};
    m->animationLinks[0] = MDL_ANIM_LINK{1, 0.5f, nullptr, animationRates};
    MDL_SetupModelBaseVertexBuffers(base, 1, 0);
  }
  void Change() {
    m->shapeRefresh = 1;
    m->frames[0].shapeRefresh = 1;
  }
  // The frame table's position of mesh vertex v, moved by scale x the offset of that vertex.
  static float Expected(int v, int axis, float scale) {
    const float base = static_cast<float>(v) * 2.0f + static_cast<float>(axis);
    return base + scale * (v == 0 ? kOffsetA[axis] : v == 2 ? kOffsetB[axis] : 0.0f);
  }
};

TEST_F(ModelD3D11, ShapeRatesMoveTheInstanceVertices) {
  SHAPED_MODEL s;
  s.Make(kit_);
  ASSERT_NE(s.m->triangleLists[0].d3d11VertexBuffer, nullptr);
  EXPECT_EQ(s.m->shapeRefresh, 1);  // the per-instance buffer asks for a first refresh
  struct Case {
    const char* what;
    float ownRate;
    int shapesOff;
    float scale;
  } cases[] = {
      {"own 0.5 + attachment 1.0 x blend 0.5", 0.5f, 0, 1.0f},
      {"below the threshold", 5e-8f, 0, 0.0f},
      {"mode 0 again", 0.5f, 0, 1.0f},
      {"shapes off", 0.5f, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.m->frames[0].shapeStates[0].rate = c.ownRate;
    s.m->animationLinks[0].active = c.ownRate > 1e-6f ? 1 : 0;
    s.m->shapesOff = static_cast<uint8_t>(c.shapesOff);
    s.Change();
    const size_t updates = d3d11fake::Record().updates.size();
    ASSERT_EQ(MDL_RefreshShapeVertices(s.model), 0);
    EXPECT_EQ(s.m->shapeRefresh, 0);
    EXPECT_EQ(s.m->frames[0].shapeRefresh, 0);
    for (int v = 0; v < 4; ++v) {
      for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(s.m->meshes[0].shapeVertices[v].position[a], SHAPED_MODEL::Expected(v, a, c.scale));
    }
    // The rewritten list, as uploaded: shaped positions, the normal of the frame table (not the shaped one).
    ASSERT_EQ(d3d11fake::Record().updates.size(), updates + 1);
    EXPECT_EQ(d3d11fake::Record().updates.back().box.right, 4u * 64);
    const auto* scratch = static_cast<const uint8_t*>(ModelSystem.d3d11Scratch);
    for (int v = 0; v < 4; ++v) {
      EXPECT_FLOAT_EQ(At<float>(scratch, 64 * v), SHAPED_MODEL::Expected(v, 0, c.scale));
      EXPECT_FLOAT_EQ(At<float>(scratch, 64 * v + 12), ModelKit::Normal(v, 0));
    }
  }
  // Nothing changed since: nothing is written.
  const size_t updates = d3d11fake::Record().updates.size();
  EXPECT_EQ(MDL_RefreshShapeVertices(s.model), 0);
  EXPECT_EQ(d3d11fake::Record().updates.size(), updates);
  EXPECT_EQ(MDL_RefreshShapeVertices(-1), -1);
}

// Building a model's vertex buffers writes the shaped vertices into each list's own buffer; a buffer of another
// size (made for another layout) is released and made again at the list's size before the upload.
TEST_F(ModelD3D11, BuildingTheVertexBuffersRemakesAnInstanceBufferOfAnotherSize) {
  SHAPED_MODEL s;
  s.Make(kit_);
  s.Change();
  ASSERT_EQ(MDL_RefreshShapeVertices(s.model), 0);
  ID3D11Buffer*& own = s.m->triangleLists[0].d3d11VertexBuffer;
  ASSERT_NE(own, nullptr);
  for (const UINT heldBytes : {4u * 64, 64u}) {
    SCOPED_TRACE(heldBytes);
    if (heldBytes != 4u * 64) {
      D3D11Api_ReleaseBuffer_ASync(own, 0);
      D3D11_BUFFER_DESC small{};
      small.ByteWidth = heldBytes;
      small.Usage = D3D11_USAGE_DEFAULT;
      small.BindFlags = D3D11_BIND_VERTEX_BUFFER;
      ASSERT_GE(D3D11Api_Device_CreateBuffer_ASync(&small, nullptr, &own, 0), 0);
    }
    const size_t made = d3d11fake::Record().buffers.size();
    const size_t updates = d3d11fake::Record().updates.size();
    ASSERT_EQ(Model_D3D11_BuildVertexBuffers(s.m), 0);
    EXPECT_EQ(d3d11fake::Record().buffers.size(), made + (heldBytes == 4u * 64 ? 0 : 1));
    D3D11_BUFFER_DESC now{};
    D3D11Api_Buffer_GetDesc(own, &now);
    EXPECT_EQ(now.ByteWidth, 4u * 64);
    ASSERT_EQ(d3d11fake::Record().updates.size(), updates + 1);
    EXPECT_EQ(d3d11fake::Record().updates.back().box.right, 4u * 64);
    const auto* scratch = static_cast<const uint8_t*>(ModelSystem.d3d11Scratch);
    for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(At<float>(scratch, 64 * v), SHAPED_MODEL::Expected(v, 0, 1.0f));
  }
  EXPECT_EQ(Model_D3D11_BuildVertexBuffers(nullptr), -1);
}

TEST_F(ModelD3D9, ShapedPositionsReachTheInstanceBufferOrTheInstanceCopy) {
  SHAPED_MODEL s;
  s.Make(kit_);
  IDirect3DVertexBuffer9* buffer = s.m->triangleLists[0].d3d9VertexBuffer;
  ASSERT_NE(buffer, nullptr);
  s.Change();
  ASSERT_EQ(MDL_RefreshShapeVertices(s.model), 0);
  const uint8_t* data = Contents(buffer);
  const int stride = kit_.listBases[0].vertexBuffer->stride;
  for (int v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(At<float>(data, static_cast<size_t>(stride) * v + 8), SHAPED_MODEL::Expected(v, 2, 1.0f));
    EXPECT_FLOAT_EQ(At<float>(data, static_cast<size_t>(stride) * v + 12), ModelKit::Normal(v, 0));
  }
  EXPECT_NE(d3d9fake::TraceText().find("VertexBuffer.Lock 0 0 8192"), std::string::npos);

  // Without an instance buffer the software paths' copy of the source records gets the positions.
  std::vector<MDL_POSITION_RIGID> copy(4);
  D3D9Api_Release_ASync(buffer, nullptr);
  s.m->triangleLists[0].d3d9VertexBuffer = nullptr;
  s.m->triangleLists[0].positions = copy.data();
  s.Change();
  ASSERT_EQ(MDL_RefreshShapeVertices(s.model), 0);
  for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(copy[v].position[1], SHAPED_MODEL::Expected(v, 1, 1.0f));
  s.m->triangleLists[0].positions = nullptr;
}

}  // namespace
