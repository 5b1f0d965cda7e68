// The shared vertex and index buffers of model bases on the recording Direct3D 9 and 11 fakes: placement by
// format kind, record splitting, the vertex layouts and index copies, packed copies, the device conditions, and
// the release after a failed creation. Bases and models come from the test kit.
#include "d3d11/d3d11_world.h"
#include "d3d9/d3d9_world.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_d3d11_renderer.h"
#include "library/model/model_d3d11_shaders.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"
#include "library/model/model_vertex_layout.h"
#include "library/system/library_init.h"
#include "model_device_fixtures.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

TEST_F(ModelD3D9, RigidListsWithOneAndTwoSetsShareKindUv2AndOneBuffer) {
  const int base = kit_.Build({{1, false, 4}, {2, false, 5}}, {{0, 0, 4, 6}, {1, 0, 5, 9}});
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  const MDL_MODEL_BASE* b = kit_.base;
  EXPECT_EQ(b->vertexBuffersReady, 1);
  EXPECT_EQ(b->lastSetupArgument, 1);
  EXPECT_EQ(b->vertexBufferTotal, 1);
  const MDL_VERTEX_BUFFER* v = b->firstVertexBuffers[2];
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(kit_.listBases[0].vertexBuffer, v);
  EXPECT_EQ(kit_.listBases[1].vertexBuffer, v);
  EXPECT_EQ(kit_.listBases[0].baseVertex, 0);
  EXPECT_EQ(kit_.listBases[1].baseVertex, 4);
  EXPECT_EQ(kit_.listBases[1].firstIndex, 6);
  EXPECT_EQ(v->vertexCount, 9);
  EXPECT_EQ(v->indexCount, 15);
  EXPECT_EQ(v->stride, 96);
  EXPECT_EQ(v->d3d9Fvf, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | 2u << 8 |
                            D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE4(1));

  const uint8_t* vb = Contents(v->d3d9VertexBuffer);
  // List 0 vertex 1: its mesh has one set, which set 1 repeats.
  const uint8_t* p = vb + 96;
  EXPECT_FLOAT_EQ(At<float>(p, 0), ModelKit::Position(0, 1, 0));
  EXPECT_FLOAT_EQ(At<float>(p, 8), ModelKit::Position(0, 1, 2));
  EXPECT_FLOAT_EQ(At<float>(p, 12), ModelKit::Normal(1, 0));
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(p[24 + c], ModelKit::Colour(1, c));
    EXPECT_EQ(p[28 + c], ModelKit::Colour(1, c + 4));
  }
  for (int set : {0, 1}) {
    EXPECT_FLOAT_EQ(At<float>(p, 32 + 16 * set), ModelKit::Uv(1, 0, 0));
    EXPECT_FLOAT_EQ(At<float>(p, 36 + 16 * set), ModelKit::Uv(1, 0, 1));
    EXPECT_FLOAT_EQ(At<float>(p, 40 + 16 * set), 1.0f);
    EXPECT_FLOAT_EQ(At<float>(p, 44 + 16 * set), 1.0f);
  }
  // List 1 vertex 2, at base vertex 4: its own set 1; its normal is the mesh's third vertex in the frame.
  p = vb + 6 * 96;
  EXPECT_FLOAT_EQ(At<float>(p, 0), ModelKit::Position(1, 2, 0));
  EXPECT_FLOAT_EQ(At<float>(p, 12), ModelKit::Normal(4 + 2, 0));
  EXPECT_FLOAT_EQ(At<float>(p, 48), ModelKit::Uv(2, 1, 0));
  // Indices stay relative to each list's base vertex.
  const uint8_t* ib = Contents(v->d3d9IndexBuffer);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(At<uint16_t>(ib, 2 * (6 + i)), i % 5);

  // A second call finds the ready flag and changes nothing.
  const int made = Calls("CreateVertexBuffer");
  EXPECT_EQ(MDL_SetupModelBaseVertexBuffers(base, 2, 0), 0);
  EXPECT_EQ(Calls("CreateVertexBuffer"), made);
  EXPECT_EQ(b->lastSetupArgument, 1);
}

TEST_F(ModelD3D9, ARecordIsSplitWhenAListWouldReachTheVertexLimit) {
  struct Case {
    int second;
    int records;
  } cases[] = {{393215 - 393000, 1}, {393216 - 393000, 2}};
  for (const Case& c : cases) {
    ModelKit kit;
    const int base = kit.Build({{0, false, 1}}, {{0, 0, 393000, 3}, {0, 0, c.second, 3}});
    ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
    EXPECT_EQ(kit.base->vertexBufferCounts[0], c.records) << c.second;
    EXPECT_EQ(kit.listBases[1].baseVertex, c.records == 1 ? 393000 : 0);
    EXPECT_NE(kit.listBases[1].vertexBuffer, nullptr);
    EXPECT_EQ(HandleDelete(base), 0);
  }
}

TEST_F(ModelD3D9, ListsBeyondTheLimitsAndEmptyLastRecordsGetNoBuffer) {
  // A single list past the vertex limit fits no record (it used to leave an empty record that failed the
  // base); a kind whose only list has no indices is dropped and its list keeps no link to the freed record.
  const int base = kit_.Build({{0, false, 1}, {2, true, 4}, {1, false, 4}},
                              {{0, 0, 393216, 3}, {1, 0, 4, 0}, {2, 0, 4, 6}});
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  EXPECT_EQ(kit_.listBases[0].vertexBuffer, nullptr);
  EXPECT_EQ(kit_.listBases[1].vertexBuffer, nullptr);
  EXPECT_EQ(kit_.base->firstVertexBuffers[2 + 9], nullptr);
  EXPECT_EQ(kit_.base->vertexBufferCounts[2 + 9], 0);
  ASSERT_NE(kit_.listBases[2].vertexBuffer, nullptr);
  EXPECT_EQ(kit_.base->vertexBufferTotal, 1);
  EXPECT_EQ(kit_.base->vertexBuffersReady, 1);
}

TEST_F(ModelD3D9, PackedCopiesRaiseBonesAndIndices) {
  const int base = kit_.Build({{1, false, 10}}, {{0, 0, 10, 12, 3, 0, 3}}, true);
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  const MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
  const MDL_VERTEX_BUFFER* v = kit_.base->firstVertexBuffers[2 + 18];  // group 1: rigid lists in packed mode
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->vertexCount, 30);
  EXPECT_EQ(v->indexCount, 36 + 9);
  EXPECT_EQ(list.firstOutlineIndex, 36);
  EXPECT_EQ(v->stride, 52 + 32);
  const uint8_t* vb = Contents(v->d3d9VertexBuffer);
  for (int c = 0; c < 3; ++c) {
    const uint8_t* p = vb + static_cast<size_t>(c * 10 + 4) * v->stride;
    EXPECT_EQ(p[12], 3 * c);
    EXPECT_FLOAT_EQ(At<float>(p, 16), 1.0f);
    EXPECT_FLOAT_EQ(At<float>(p, 0), ModelKit::Position(0, 4, 0));
  }
  const uint8_t* ib = Contents(v->d3d9IndexBuffer);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(At<uint16_t>(ib, 2 * (24 + i)), i % 10 + 20);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(At<uint16_t>(ib, 2 * (36 + 6 + i)), 9 - i + 20);
}

TEST_F(ModelD3D9, PackedInstancesAreCappedToTheBonesOfOneCall) {
  // 20 bones x 5 instances would need 100 matrices of 54 and bone numbers past a byte: 2 instances per call.
  const int base = kit_.Build({{1, false, 4}}, {{0, 1, 4, 6, 0, 20, 5}}, true);
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  const MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
  EXPECT_EQ(list.packedInstancesPerDraw, 2);
  const MDL_VERTEX_BUFFER* v = list.vertexBuffer;
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->vertexCount, 8);
  const uint8_t* vb = Contents(v->d3d9VertexBuffer);
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(vb[12 + b], 3 * ModelKit::Bone(0, b));
    EXPECT_EQ(vb[4 * v->stride + 12 + b], 3 * ModelKit::Bone(0, b) + 3 * 20);
  }
  EXPECT_FLOAT_EQ(At<float>(vb, 16 + 4), ModelKit::Weight(1));
}

TEST_F(ModelD3D9, DeviceConditionsDecideWhichKindsGetBuffers) {
  // Version 2.0 shaders reported but programmable shaders not in use: only rigid lists without normal maps.
  GraphicsShadersAvailable = 0;
  const int base = kit_.Build({{1, false, 4}, {1, true, 4}}, {{0, 0, 4, 6}, {1, 0, 4, 6}, {0, 1, 4, 6}});
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  EXPECT_NE(kit_.listBases[0].vertexBuffer, nullptr);
  EXPECT_EQ(kit_.listBases[1].vertexBuffer, nullptr);
  EXPECT_EQ(kit_.listBases[2].vertexBuffer, nullptr);
  EXPECT_EQ(kit_.base->vertexBufferTotal, 1);
  EXPECT_EQ(Calls("CreateVertexBuffer"), 1);

  // No version 2.0 shaders: nothing at all.
  ModelKit other;
  D3D9Module.mixedVertexProcessing = 0;
  D3D9Caps.vertexShader20 = 0;
  const int second = other.Build({{1, false, 4}}, {{0, 0, 4, 6}});
  EXPECT_EQ(MDL_SetupModelBaseVertexBuffers(second, 1, 0), 0);
  EXPECT_EQ(other.base->vertexBuffersReady, 0);
  EXPECT_EQ(other.listBases[0].vertexBuffer, nullptr);
  EXPECT_EQ(Calls("CreateVertexBuffer"), 1);
  EXPECT_EQ(HandleDelete(second), 0);  // before the kit's memory goes
}

TEST_F(ModelD3D9, AFailedCreationReleasesEveryRecordOfTheBase) {
  const int liveBefore = d3d9fake::Record().liveObjects;
  d3d9fake::FailCall("CreateIndexBuffer", 2, E_OUTOFMEMORY);
  const int base = kit_.Build({{1, false, 4}, {1, true, 4}}, {{0, 0, 4, 6}, {1, 0, 4, 6}});
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  EXPECT_EQ(kit_.base->vertexBuffersReady, 0);
  EXPECT_EQ(kit_.base->vertexBufferTotal, 0);
  for (int kind = 0; kind < MDL_VERTEX_BUFFER_KINDS; ++kind) EXPECT_EQ(kit_.base->firstVertexBuffers[kind], nullptr);
  EXPECT_EQ(kit_.listBases[0].vertexBuffer, nullptr);
  EXPECT_EQ(d3d9fake::Record().liveObjects, liveBefore);
}

// The Direct3D 11 layouts, which need no device.
TEST(ModelVertexLayoutD3D11, VertexSizesAndTheWrittenLayout) {
  const int sizes[3][2] = {{64, 88}, {84, 108}, {104, 128}};
  for (int group = 0; group < 3; ++group) {
    for (int tangents = 0; tangents < 2; ++tangents)
      EXPECT_EQ(Model_D3D11_GetVertexSize(tangents, group), sizes[group][tangents]);
  }
  uint8_t out[128] = {};
  uint8_t* cursor = out;
  const float position[3] = {1, 2, 3}, normal[3] = {4, 5, 6}, uv0[2] = {0.25f, 0.5f};
  const float tangent[3] = {7, 8, 9}, binormal[3] = {10, 11, 12};
  const uint8_t diffuse[4] = {1, 2, 3, 4}, specular[4] = {5, 6, 7, 8};
  const uint8_t bones0[4] = {0, 1, 2, 3}, bones1[4] = {4, 5, 6, 7};
  const float weights0[4] = {0.5f, 0.25f, 0.125f, 0.0625f}, weights1[4] = {1, 2, 3, 4};
  Model_D3D11_WriteVertex(&cursor, position, normal, diffuse, specular, uv0, nullptr, tangent, binormal, bones0,
                          weights0, bones1, weights1);
  EXPECT_EQ(cursor - out, 128);
  EXPECT_FLOAT_EQ(At<float>(out, 8), 3.0f);
  EXPECT_FLOAT_EQ(At<float>(out, 20), 6.0f);
  // Blue, green, red, alpha become red, green, blue, alpha.
  EXPECT_EQ(out[24], 3);
  EXPECT_EQ(out[26], 1);
  EXPECT_EQ(out[28], 7);
  EXPECT_EQ(out[31], 8);
  // Set 1 falls back to set 0; both carry 1, 1.
  EXPECT_FLOAT_EQ(At<float>(out, 48), 0.25f);
  EXPECT_FLOAT_EQ(At<float>(out, 52), 0.5f);
  EXPECT_FLOAT_EQ(At<float>(out, 60), 1.0f);
  EXPECT_FLOAT_EQ(At<float>(out, 64), 7.0f);
  EXPECT_FLOAT_EQ(At<float>(out, 76), 10.0f);
  EXPECT_EQ(out[88 + 3], 9);
  EXPECT_FLOAT_EQ(At<float>(out, 92), 0.5f);
  EXPECT_EQ(out[108], 12);
  EXPECT_FLOAT_EQ(At<float>(out, 124), 4.0f);
  // Without any set both read (0, 0).
  cursor = out;
  Model_D3D11_WriteVertex(&cursor, position, normal, diffuse, specular, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
  EXPECT_EQ(cursor - out, 64);
  EXPECT_FLOAT_EQ(At<float>(out, 32), 0.0f);
  EXPECT_FLOAT_EQ(At<float>(out, 48), 0.0f);
}

// Each group's input elements: the count, the tangent and bone blocks it adds, elements ending at the vertex size,
// and nothing written past the largest list (a write there lands on the caller's stack frame).
TEST(ModelVertexLayoutD3D11, EachGroupsInputElementsFitTheListAndEndAtTheVertexSize) {
  const auto bytes = [](DXGI_FORMAT f) {
    return f == DXGI_FORMAT_R32G32B32A32_FLOAT ? 16 : f == DXGI_FORMAT_R32G32B32_FLOAT ? 12 : 4;
  };
  const char* const untouched = "untouched";
  for (int bump = 0; bump < 2; ++bump) {
    for (int kind = 0; kind < 3; ++kind) {
      const D3D11_INPUT_ELEMENT_DESC mark{untouched, 99, DXGI_FORMAT_UNKNOWN, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
      D3D11_INPUT_ELEMENT_DESC out[D3D11_MODEL_LAYOUT_MAX_ELEMENTS + 1];
      std::fill(std::begin(out), std::end(out), mark);
      const int n = D3D11_ModelLayoutElements(bump, kind, out);
      EXPECT_EQ(n, 6 + 2 * bump + 2 * kind) << bump << "," << kind;
      ASSERT_LE(n, D3D11_MODEL_LAYOUT_MAX_ELEMENTS);
      EXPECT_EQ(out[D3D11_MODEL_LAYOUT_MAX_ELEMENTS].SemanticName, untouched) << bump << "," << kind;
      EXPECT_EQ(out[D3D11_MODEL_LAYOUT_MAX_ELEMENTS].SemanticIndex, 99u) << bump << "," << kind;
      int tangents = 0, blocks = 0;
      UINT end = 0;
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i].AlignedByteOffset, end) << bump << "," << kind << " element " << i;
        end = out[i].AlignedByteOffset + static_cast<UINT>(bytes(out[i].Format));
        tangents += std::strcmp(out[i].SemanticName, "TANGENT") == 0;
        blocks += std::strcmp(out[i].SemanticName, "BLENDINDICES") == 0;
      }
      EXPECT_EQ(end, static_cast<UINT>(Model_D3D11_GetVertexSize(bump, kind))) << bump << "," << kind;
      EXPECT_EQ(tangents, bump);
      EXPECT_EQ(blocks, kind);
    }
  }
}

TEST_F(ModelD3D11, KindsStridesAndUploadsOfEachVertexType) {
  const int buffersBefore = D3D11ObjectCounts[D3D11_OBJECT_BUFFER];
  const size_t updatesBefore = d3d11fake::Record().updates.size();
  const int base = kit_.Build({{1, false, 4}, {3, true, 4}},
                              {{0, 0, 4, 6}, {0, 1, 4, 6}, {1, 2, 5, 9}, {0, 3, 3, 3}});
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  const MDL_MODEL_BASE* b = kit_.base;
  EXPECT_EQ(b->vertexBuffersReady, 1);
  // Free-bone lists share the rigid kind; uv is always 2.
  EXPECT_EQ(kit_.listBases[0].vertexBuffer, b->firstVertexBuffers[2]);
  EXPECT_EQ(kit_.listBases[3].vertexBuffer, b->firstVertexBuffers[2]);
  EXPECT_EQ(kit_.listBases[3].baseVertex, 4);
  ASSERT_NE(b->firstVertexBuffers[2 + 18], nullptr);
  ASSERT_NE(b->firstVertexBuffers[2 + 9 + 36], nullptr);
  EXPECT_EQ(b->firstVertexBuffers[2]->stride, 64);
  EXPECT_EQ(b->firstVertexBuffers[2 + 18]->stride, 84);
  EXPECT_EQ(b->firstVertexBuffers[2 + 9 + 36]->stride, 128);
  EXPECT_EQ(b->vertexBufferTotal, 3);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_BUFFER], buffersBefore + 6);
  // Each record uploads its whole vertex data, then its whole index data; the system copies are gone.
  const auto& updates = d3d11fake::Record().updates;
  ASSERT_EQ(updates.size(), updatesBefore + 6);
  EXPECT_EQ(updates[updatesBefore].box.right, 7u * 64);
  EXPECT_EQ(updates[updatesBefore + 1].box.right, 9u * 2);
  EXPECT_EQ(b->firstVertexBuffers[2]->vertexData, nullptr);
  EXPECT_EQ(HandleDelete(base), 0);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_BUFFER], buffersBefore);
}

TEST_F(ModelD3D11, AFailedScratchGrowthIsLogged) {
  EXPECT_EQ(Model_D3D11_ReserveCommonBuffer(1000), 0);
  EXPECT_GE(ModelSystem.d3d11ScratchSize, 1000 + 16384);
  EXPECT_EQ(ModelSystem.d3d11ScratchSize % 16, 0);
  EXPECT_EQ(Model_D3D11_ReserveCommonBuffer(INT32_MAX - 8), -1);
  EXPECT_TRUE(LogHas("モデル処理用の汎用バッファの作成に失敗しました( サイズ 2147483639 byte )"));
  EXPECT_EQ(ModelSystem.d3d11ScratchSize, 0);
}

}  // namespace

namespace {

TEST_F(ModelD3D11, ShaderSetupNeedsShadersAndLogsAFailedCreation) {
  const int saved = GraphicsShadersAvailable;
  MDL_MESH mesh{};
  GraphicsShadersAvailable = 0;
  EXPECT_EQ(MDL_D3D11_ShaderSetup(&mesh, 0, nullptr), 0);
  GraphicsShadersAvailable = 1;
  // The next creation of each kind fails (the library's start made shaders already).
  const auto next = [](const char* method) {
    const auto& counts = d3d11fake::Record().counts;
    const auto it = counts.find(method);
    return (it == counts.end() ? 0 : it->second) + 1;
  };
  d3d11fake::FailCall("CreateVertexShader", next("CreateVertexShader"), E_FAIL);
  EXPECT_EQ(MDL_D3D11_ShaderSetup(&mesh, 1, nullptr), -1);
  EXPECT_TRUE(LogHas("MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１"));
  d3d11fake::FailCall("CreatePixelShader", next("CreatePixelShader"), E_FAIL);
  EXPECT_EQ(MDL_D3D11_ShaderSetup(&mesh, 4, nullptr), -1);
  EXPECT_TRUE(LogHas("MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２"));
  // The material's alpha test: greater-than takes the plain pixel shader, any other comparison the general one.
  MDL_MATERIAL material{};
  material.alphaTestFunc = 5;
  material.alphaTestRef = 128;
  mesh.material = &material;
  ASSERT_EQ(MDL_D3D11_ShaderSetup(&mesh, 0, nullptr), 1);
  EXPECT_EQ(D3D11DeviceState.AlphaTestFunc, 5);
  EXPECT_EQ(D3D11DeviceState.AlphaTestValue, 128);
  ID3D11PixelShader* greater = D3D11DeviceState.PixelShader;
  material.alphaTestFunc = 3;
  ASSERT_EQ(MDL_D3D11_ShaderSetup(&mesh, 0, nullptr), 1);
  EXPECT_NE(D3D11DeviceState.PixelShader, greater);
  material.alphaTestFunc = 0;
  ASSERT_EQ(MDL_D3D11_ShaderSetup(&mesh, 0, nullptr), 1);
  EXPECT_EQ(D3D11DeviceState.PixelShader, greater);
  EXPECT_EQ(D3D11DeviceState.AlphaTestValue, -1);
  // The entries follow the pack's order.
  EXPECT_EQ(MDL_D3D11_VertexShaderEntry(3, 2, 1, 2), 3 + 21 * (2 + 4 * (1 + 2 * 2)));
  EXPECT_EQ(MDL_D3D11_PixelShaderEntry(1), MDL_D3D11_VERTEX_SHADERS + 1);
  GraphicsShadersAvailable = saved;
}

}  // namespace
