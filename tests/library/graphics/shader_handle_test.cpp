// Shader, buffer and shadow-map handles: selections, texture stages and buffer writes over existing handles.
#include "graph_test_support.h"

#include "library/core/async_load.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/camera.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_math.h"
#include "library/graphics/mask.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/shader_handle.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// A deleted shadow map leaves the slots that sampled it (and only those), with the count of slots in use: the
// slots the back ends read, so that no draw picks shadow-map shaders for a map that is gone.
TEST_F(ShaderHandles, DeletingAShadowMapClearsItsSlots) {
  const int a = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
  const int b = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
  DrawSettings.shadowMapsInUse[0] = a;
  DrawSettings.shadowMapsInUse[1] = b;
  DrawSettings.shadowMapsInUse[2] = a;
  DrawSettings.shadowMapCount = 3;
  HandleDelete(a);
  EXPECT_EQ(DrawSettings.shadowMapsInUse[0], 0);
  EXPECT_EQ(DrawSettings.shadowMapsInUse[1], b);
  EXPECT_EQ(DrawSettings.shadowMapsInUse[2], 0);
  EXPECT_EQ(DrawSettings.shadowMapCount, 1);
  HandleDelete(b);
  EXPECT_EQ(DrawSettings.shadowMapCount, 0);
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

// A device whose back end makes shaders: the code it was given and the thread that asked, per call.
struct MadeShader {
  int kind;
  std::vector<unsigned char> code;
  int asyncCreation;
  bool onMainThread;
};
std::vector<MadeShader> madeShaders;
std::mutex madeLock;
int refuseCodeByte = -1;  // the back end refuses code starting with this byte

int DeviceReady() { return 1; }
int MakeShader(SHADER_HANDLE_DATA* s) {
  const auto* code = static_cast<const unsigned char*>(s->code);
  std::lock_guard<std::mutex> g(madeLock);
  madeShaders.push_back({s->kind, std::vector<unsigned char>(code, code + s->codeSize), s->asyncCreation,
                         IsCurrentThreadMain() != 0});
  return code[0] == refuseCodeByte ? -1 : 0;
}

class ShaderCreation : public GraphWorld {
 protected:
  void SetUp() override {
    GraphWorld::SetUp();
    device_.name = "shader test";
    device_.IsDeviceReady = DeviceReady;
    device_.CreateShader = MakeShader;
    keptBackEnd_ = GraphicsApiBackEnds[GRAPHICS_API_D3D9];
    keptKind_ = GraphicsApiKind;
    GraphicsApiBackEnds[GRAPHICS_API_D3D9] = &device_;
    GraphicsApiKind = GRAPHICS_API_D3D9;
    GraphicsShadersAvailable = 1;
    madeShaders.clear();
    refuseCodeByte = -1;
  }
  void TearDown() override {
    SetASyncLoadSwitch(0);
    GraphicsShadersAvailable = 0;
    GraphicsApiKind = keptKind_;
    GraphicsApiBackEnds[GRAPHICS_API_D3D9] = keptBackEnd_;
    GraphWorld::TearDown();
  }
  GRAPHICS_API_BACK_END device_{};
  const GRAPHICS_API_BACK_END* keptBackEnd_ = nullptr;
  int keptKind_ = 0;
};

TEST_F(ShaderCreation, DirectCreationKeepsACopyOfTheCodeAndRefusalsLeaveNoHandle) {
  std::vector<unsigned char> code = {5, 6, 7};
  const int pixel = MakeShaderHandleFromMemory(SHADER_KIND_PIXEL, code.data(), 3, 0, 0, 0);
  ASSERT_GE(pixel, 0);
  code.assign(3, 0);
  SHADER_HANDLE_DATA* s = GetShaderHandleData(pixel);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, SHADER_KIND_PIXEL);
  EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char*>(s->code), static_cast<unsigned char*>(s->code) + 3),
            (std::vector<unsigned char>{5, 6, 7}));
  ASSERT_EQ(madeShaders.size(), 1u);
  EXPECT_TRUE(madeShaders[0].onMainThread);
  refuseCodeByte = 9;
  const unsigned char refused[2] = {9, 1};
  EXPECT_EQ(MakeShaderHandleFromMemory(SHADER_KIND_VERTEX, refused, 2, 0, 0, 0), -1);
  EXPECT_EQ(HandleTypeTables[SHADER_HANDLE_TYPE].liveCount, 1);
  GraphicsShadersAvailable = 0;
  EXPECT_EQ(MakeShaderHandleFromMemory(SHADER_KIND_PIXEL, code.data(), 3, 0, 0, 0), -1);
}

// Queued: the handle comes back at once, the loading pool makes the shader from its own copy of the code, and the
// first use waits for it; a job the back end refuses takes its handle away.
TEST_F(ShaderCreation, QueuedCreationRunsOnTheLoadingPoolAndAFailedJobDeletesItsHandle) {
  ASSERT_EQ(SetASyncLoadSwitch(1), 0);
  auto code = std::make_unique<unsigned char[]>(4);
  for (int i = 0; i < 4; ++i) code[i] = static_cast<unsigned char>(i + 1);
  const int pixel = MakePixelShaderFromMemory(code.get(), 4);
  code.reset();  // the caller's buffer is gone before the job runs
  ASSERT_GE(pixel, 0);
  SHADER_HANDLE_DATA* s = GetShaderHandleData(pixel);  // waits for the job
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(HandleIsASyncLoading(pixel), 0);
  EXPECT_EQ(s->head.loadResult, 0);
  EXPECT_EQ(s->kind, SHADER_KIND_PIXEL);
  {
    std::lock_guard<std::mutex> g(madeLock);
    ASSERT_EQ(madeShaders.size(), 1u);
    EXPECT_EQ(madeShaders[0].code, (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(madeShaders[0].asyncCreation, 1);
    EXPECT_FALSE(madeShaders[0].onMainThread);
  }
  EXPECT_EQ(SelectPixelShaderHandle(pixel), 0);

  refuseCodeByte = 9;
  const unsigned char refused[2] = {9, 1};
  const int gone = MakeShaderHandleFromMemory(SHADER_KIND_VERTEX, refused, 2, 0, 1, 0);
  ASSERT_GE(gone, 0);
  EXPECT_EQ(GetShaderHandleData(gone), nullptr);
  EXPECT_EQ(SelectVertexShaderHandle(gone), -1);
}

// The shadow map's light: (0, -1, 0) from creation; a new direction gives orthonormal axes in both copies and a
// light view that turns the direction into the view's z axis.
TEST_F(ShaderHandles, AShadowMapsLightDirectionGivesItsAxesAndView) {
  const int shadow = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
  ASSERT_GE(shadow, 0);
  SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(shadow);
  EXPECT_FLOAT_EQ(s->lightDirection.y, -1.0f);
  EXPECT_FLOAT_EQ(s->lightRotation[0][0].z, -1.0f);  // the fall-back side (1, 0, 0) x d
  EXPECT_FLOAT_EQ(s->lightRotation[0][1].x, 1.0f);
  const FVECTOR3 direction{3.0f, 0.0f, 4.0f};
  ASSERT_EQ(SetShadowMapLightDirection(shadow, &direction), 0);
  s = GetShadowMapHandleData(shadow);
  const FVECTOR3 d = s->lightRotation[1][2], side = s->lightRotation[1][0], up = s->lightRotation[1][1];
  EXPECT_NEAR(d.x, 0.6f, 1e-6f);
  EXPECT_NEAR(d.z, 0.8f, 1e-6f);
  EXPECT_NEAR(side.x, 0.8f, 1e-6f);
  EXPECT_NEAR(side.z, -0.6f, 1e-6f);
  EXPECT_NEAR(up.y, 1.0f, 1e-6f);
  EXPECT_NEAR(VectorDotF(&side, &up) + VectorDotF(&side, &d) + VectorDotF(&up, &d), 0.0f, 1e-6f);
  FVECTOR3 inView;
  ApplyMatrixToDirection(&inView, &d, &s->lightView);
  EXPECT_NEAR(inView.x, 0.0f, 1e-6f);
  EXPECT_NEAR(inView.y, 0.0f, 1e-6f);
  EXPECT_NEAR(inView.z, 1.0f, 1e-6f);
  EXPECT_EQ(SetShadowMapLightDirection(MakeEmptyGraph(4, 4, 0), &direction), -1);
  HandleDelete(shadow);
}

// The 3-D transforms go to the device once each until something changes them.
std::vector<std::string> sentMatrices;
int SentWorld(const FMATRIX4*) { return sentMatrices.push_back("world"), 0; }
int SentView(const FMATRIX4*) { return sentMatrices.push_back("view"), 0; }
int SentProjection() { return sentMatrices.push_back("projection"), 0; }
int SentIndexed(int, const FMATRIX4*, int stage) { return sentMatrices.push_back("indexed " + std::to_string(stage)), 0; }

TEST_F(ShaderCreation, TheThreeDTransformsAreSentOnceUntilChanged) {
  device_.SetWorldMatrix = SentWorld;
  device_.SetViewMatrix = SentView;
  device_.ApplyProjection = SentProjection;
  device_.SetMatrixByIndex = SentIndexed;
  GraphicsModule.hardwareRenderingActive = 1;
  Camera.worldInstalled = Camera.viewInstalled = Camera.projection3DInstalled = Camera.indexedInstalled = 0;
  Camera.all3DInstalled = 0;
  sentMatrices.clear();
  Graphics_Setup3DTransform(0);
  EXPECT_EQ(sentMatrices, (std::vector<std::string>{"world", "view", "projection", "indexed -1"}));
  EXPECT_EQ(Camera.all3DInstalled, 1);
  sentMatrices.clear();
  Graphics_Setup3DTransform(0);
  EXPECT_TRUE(sentMatrices.empty());
  // A world pushed without storing it: the stored one goes again, and only that.
  FMATRIX4 other;
  InitIdentityMatrix(&other);
  Graphics_PushWorldMatrixToDevice(&other);
  EXPECT_EQ(Camera.all3DInstalled, 0);
  Graphics_Setup3DTransform(1);  // keeping the pushed world: nothing is sent, and the set stays incomplete
  EXPECT_EQ(sentMatrices, (std::vector<std::string>{"world"}));
  EXPECT_EQ(Camera.all3DInstalled, 0);
  Graphics_Setup3DTransform(0);
  EXPECT_EQ(sentMatrices, (std::vector<std::string>{"world", "world"}));
  Graphics_ApplyMatrixAndResetFlags(2, &other, 5);
  Graphics_Setup3DTransform(0);
  EXPECT_EQ(sentMatrices, (std::vector<std::string>{"world", "world", "indexed 5", "indexed -1"}));
  GraphicsModule.hardwareRenderingActive = 0;
}

}  // namespace

namespace {

using ShadowMapDrawing = GraphWorld;

// The light's view of the area box: every corner of the box lands inside x, y in [-1, 1] and depth in [0, 1], and
// the extremes reach those bounds (the orthographic fit, checked on the corners themselves).
void ExpectBoxFillsTheDepthRange(const SHADOWMAP_HANDLE_DATA* s) {
  float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
  for (int corner = 0; corner < 8; ++corner) {
    const FVECTOR3 p{(corner & 1) ? s->areaMax[0] : s->areaMin[0], (corner & 2) ? s->areaMax[1] : s->areaMin[1],
                     (corner & 4) ? s->areaMax[2] : s->areaMin[2]};
    FVECTOR3 q;
    ApplyMatrixToPoint(&q, &p, &s->lightViewProjection);
    const float v[3] = {q.x, q.y, q.z};
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], v[a]);
      high[a] = std::max(high[a], v[a]);
    }
  }
  EXPECT_NEAR(low[0], -1.0f, 1e-5f);
  EXPECT_NEAR(high[0], 1.0f, 1e-5f);
  EXPECT_NEAR(low[1], -1.0f, 1e-5f);
  EXPECT_NEAR(high[1], 1.0f, 1e-5f);
  EXPECT_NEAR(low[2], 0.0f, 1e-5f);
  EXPECT_NEAR(high[2], 1.0f, 1e-5f);
}

// What the caller had before drawing into a shadow map: a graph as target, fog on, lighting off, masked drawing
// asked for, its own camera and projection. Drawing into the shadow map takes the light's camera and no mask;
// the caller changes everything again while drawing. Each way of ending the drawing gives the first state back
// (a new selection then applies its own target's camera defaults).
TEST_F(ShadowMapDrawing, EndingPutsBackTheStateOfBefore) {
  enum class Ending { kEnd, kSelectScreen, kDelete };
  struct Case {
    const char* what;
    Ending ending;
  } cases[] = {{"end", Ending::kEnd}, {"another target", Ending::kSelectScreen}, {"deletion", Ending::kDelete}};
  const int graph = MakeDrawableGraph(40, 30, 0);
  ASSERT_GT(graph, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
    ASSERT_GE(map, 0);
    SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(map);
    s->width = 64;
    s->height = 32;
    const float boxMin[3] = {-10, 0, -20}, boxMax[3] = {30, 5, 20};
    std::copy(boxMin, boxMin + 3, s->areaMin);
    std::copy(boxMax, boxMax + 3, s->areaMax);
    const FVECTOR3 direction{1.0f, -2.0f, 0.5f};
    ASSERT_EQ(SetShadowMapLightDirection(map, &direction), 0);

    ASSERT_EQ(SelectDrawTarget(graph), 0);
    SwitchFog(1);
    SwitchLighting(0);
    SwitchMaskDrawing(1);
    const FVECTOR3 eye{1, 2, -50}, at{3, 4, 5}, up{0, 1, 0};
    SetCameraLookAt(&eye, &at, &up);
    SetCameraProjectionCentreD(5.0, 7.0);
    DMATRIX4 ownProjection{};
    InitIdentityMatrixD(&ownProjection);
    ownProjection.m[0][0] = 3.0;
    ownProjection.m[3][2] = 0.25;
    SetCameraProjectionMatrixD(&ownProjection);
    const CAMERA_STATE before = Camera;

    ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
    s = GetShadowMapHandleData(map);
    EXPECT_EQ(GetDrawTargetHandle(), map);
    EXPECT_EQ(DrawSettings.drawTargetWidth, 64);
    EXPECT_EQ(s->drawing, 1);
    EXPECT_EQ(DrawSettings.shadowMapDrawing, 1);
    EXPECT_EQ(DrawSettings.shadowMapBeingDrawn, map);
    EXPECT_EQ(DrawSettings.shadowMapSetupPending, 0);
    EXPECT_EQ(IsMaskDrawingRequested(), 0);
    EXPECT_EQ(Camera.projectionType, 2);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(Camera.viewF.m[i][j], s->lightView.m[i][j]);
        EXPECT_FLOAT_EQ(Camera.projectionParam.m[i][j], s->lightProjection.m[i][j]);
      }
    }
    ExpectBoxFillsTheDepthRange(s);
    // A new light direction while drawing refits the projection and the camera follows.
    const FVECTOR3 turned{0.0f, -1.0f, 1.0f};
    ASSERT_EQ(SetShadowMapLightDirection(map, &turned), 0);
    ExpectBoxFillsTheDepthRange(s);
    EXPECT_FLOAT_EQ(Camera.viewF.m[1][2], s->lightView.m[1][2]);
    EXPECT_FLOAT_EQ(Camera.projectionParam.m[3][2], s->lightProjection.m[3][2]);

    SwitchFog(0);
    SwitchLighting(1);
    SwitchMaskDrawing(1);
    const FVECTOR3 elsewhere{-9, -9, -9};
    SetCameraLookAt(&elsewhere, &at, &up);
    SetCameraProjectionCentreD(1.0, 1.0);

    const int ended = c.ending == Ending::kEnd            ? Graphics_EndShadowMapDrawing()
                      : c.ending == Ending::kSelectScreen ? SelectDrawTarget(-2)
                                                          : HandleDelete(map);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(DrawSettings.shadowMapDrawing, 0);
    EXPECT_EQ(DrawSettings.shadowMapBeingDrawn, 0);
    if (c.ending != Ending::kDelete) {
      EXPECT_EQ(GetShadowMapHandleData(map)->drawing, 0);
    }
    EXPECT_EQ(GetDrawTargetHandle(), c.ending == Ending::kSelectScreen ? -2 : graph);
    EXPECT_EQ(DrawSettings.fogEnable, 1);
    EXPECT_EQ(Camera.lightingOff, 1);
    EXPECT_EQ(IsMaskDrawingRequested(), 1);
    if (c.ending != Ending::kSelectScreen) {
      EXPECT_EQ(DrawSettings.drawTargetWidth, 40);
      EXPECT_EQ(Camera.projectionType, 2);
      EXPECT_DOUBLE_EQ(Camera.centreX, 5.0);
      EXPECT_DOUBLE_EQ(Camera.centreY, 7.0);
      EXPECT_DOUBLE_EQ(Camera.position.z, before.position.z);
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          EXPECT_DOUBLE_EQ(Camera.view.m[i][j], before.view.m[i][j]);
          EXPECT_DOUBLE_EQ(Camera.projection.m[i][j], before.projection.m[i][j]);
          EXPECT_DOUBLE_EQ(Camera.postProjection.m[i][j], before.postProjection.m[i][j]);
          EXPECT_DOUBLE_EQ(Camera.projectionParam.m[i][j], before.projectionParam.m[i][j]);
        }
      }
    }
    EXPECT_EQ(Graphics_EndShadowMapDrawing(), -1);  // nothing is being drawn any more
    SwitchMaskDrawing(0);
    SwitchFog(0);
    SwitchLighting(1);
    HandleDelete(map);
  }
}

// Only the begin makes a shadow map a target, and it takes nothing but a shadow map.
TEST_F(ShadowMapDrawing, OnlyTheBeginSelectsAShadowMap) {
  const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
  ASSERT_GE(map, 0);
  GetShadowMapHandleData(map)->width = GetShadowMapHandleData(map)->height = 16;
  const int graph = MakeDrawableGraph(8, 8, 0);
  const int before = GetDrawTargetHandle();
  EXPECT_EQ(SelectDrawTarget(map), -1);
  EXPECT_EQ(Graphics_BeginShadowMapDrawing(graph), -1);
  EXPECT_EQ(Graphics_BeginShadowMapDrawing(-2), -1);
  EXPECT_EQ(GetDrawTargetHandle(), before);
  EXPECT_EQ(DrawSettings.shadowMapSetupPending, 0);
  EXPECT_EQ(DrawSettings.shadowMapDrawing, 0);
  // A second shadow map taken while the first is drawn into ends the first, so both end where the caller began.
  const int second = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
  ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
  ASSERT_EQ(Graphics_BeginShadowMapDrawing(second), 0);
  EXPECT_EQ(GetShadowMapHandleData(map)->drawing, 0);
  EXPECT_EQ(DrawSettings.shadowMapBeingDrawn, second);
  EXPECT_EQ(Graphics_EndShadowMapDrawing(), 0);
  EXPECT_EQ(GetDrawTargetHandle(), before);
  // A target graph deleted while the shadow map is drawn into gives way to the front screen at the end.
  ASSERT_EQ(SelectDrawTarget(graph), 0);
  ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
  DeleteGraphHandle(graph);
  EXPECT_EQ(Graphics_EndShadowMapDrawing(), 0);
  EXPECT_EQ(GetDrawTargetHandle(), -4);
  HandleDelete(second);
  HandleDelete(map);
}

}  // namespace
