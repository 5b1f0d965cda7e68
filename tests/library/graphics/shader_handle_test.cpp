// Shader, buffer and shadow-map handles: selections, texture stages and buffer writes over existing handles.
#include "graph_test_support.h"

#include "library/core/tracked_memory.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shader_handle.h"

namespace {

using ShaderHandles = GraphWorld;

int MakeShaderRecord(int kind) {
  const int handle = HandleNew(SHADER_HANDLE_TYPE, 0);
  EXPECT_GE(handle, 0);
  GetShaderHandleData(handle)->kind = kind;
  return handle;
}

TEST_F(ShaderHandles, WithoutADeviceNoShaderIsMade) {
  const unsigned char code[4] = {1, 2, 3, 4};
  EXPECT_EQ(MakeShaderHandleFromMemory(SHADER_KIND_PIXEL, code, 4, 0, 0, 0), -1);
  EXPECT_EQ(MakePixelShaderFromMemory(code, 4), -1);
}

TEST_F(ShaderHandles, SelectionsFollowKindAndDeletion) {
  const int pixel = MakeShaderRecord(SHADER_KIND_PIXEL);
  const int vertex = MakeShaderRecord(SHADER_KIND_VERTEX);
  EXPECT_EQ(SelectPixelShaderHandle(pixel), 0);
  EXPECT_EQ(SelectPixelShaderHandle(vertex), -1);
  EXPECT_EQ(UserShaders.pixelShader, pixel);
  EXPECT_EQ(SelectVertexShaderHandle(vertex), 0);
  EXPECT_EQ(SelectVertexShaderHandle(pixel), -1);
  HandleDelete(pixel);
  EXPECT_EQ(UserShaders.pixelShader, 0);
  EXPECT_EQ(UserShaders.vertexShader, vertex);
  EXPECT_EQ(SelectVertexShaderHandle(-5), 0);
  EXPECT_EQ(UserShaders.vertexShader, 0);
}

TEST_F(ShaderHandles, TextureStages) {
  const int graph = MakeEmptyGraph(4, 4, 0);
  EXPECT_EQ(SetShaderTextureStage(16, graph), -1);
  EXPECT_EQ(SetShaderTextureStage(-1, graph), -1);
  EXPECT_EQ(SetShaderTextureStage(3, graph), 0);
  EXPECT_EQ(UserShaders.textureStage[3], graph);
  EXPECT_EQ(SetShaderTextureStage(3, -1), 0);
  EXPECT_EQ(UserShaders.textureStage[3], 0);
  EXPECT_EQ(SetShaderTextureStage(2, 12345), -1);
  const int shadow = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
  EXPECT_EQ(SetShaderTextureStage(2, shadow), 0);
  EXPECT_FLOAT_EQ(GetShadowMapHandleData(shadow)->bias[0], 0.002f);
  EXPECT_EQ(GetShadowMapHandleData(shadow)->savedTargets[1], -1);
  HandleDelete(shadow);
  EXPECT_EQ(UserShaders.textureStage[2], 0);
}

TEST_F(ShaderHandles, BufferWritesStayInsideTheElements) {
  const int buffer = HandleNew(VERTEX_BUFFER_HANDLE_TYPE, 0);
  ASSERT_GE(buffer, 0);
  auto* b = reinterpret_cast<BUFFER_HANDLE_DATA*>(HandleGetRecordNoLock(buffer));
  b->elementSize = 4;
  b->elementCount = 3;
  b->systemCopy = TrackedAllocZero(12, __FILE__, __LINE__);
  const int values[3] = {7, 8, 9};
  EXPECT_EQ(WriteVertexBufferHandleData(1, values, 2, buffer), 0);
  EXPECT_EQ(static_cast<int*>(b->systemCopy)[2], 8);
  EXPECT_EQ(WriteVertexBufferHandleData(3, values, 0, buffer), 0);  // nothing, at the end
  EXPECT_EQ(WriteVertexBufferHandleData(4, values, 0, buffer), -1);
  EXPECT_EQ(WriteVertexBufferHandleData(2, values, 2, buffer), -1);
  EXPECT_EQ(WriteVertexBufferHandleData(-1, values, 1, buffer), -1);
  EXPECT_EQ(WriteVertexBufferHandleData(0, values, 0x7FFFFFFF, buffer), -1);
  EXPECT_EQ(WriteIndexBufferHandleData(0, values, 1, buffer), -1);  // not an index buffer
  EXPECT_EQ(static_cast<int*>(b->systemCopy)[0], 0);
  HandleDelete(buffer);  // frees the copy
}

}  // namespace
