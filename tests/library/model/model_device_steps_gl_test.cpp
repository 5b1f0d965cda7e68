// The model steps around a device change on the OpenGL shims (Mesa's llvmpipe): a Direct3D 11 device made again
// at a new screen mode and a lost Direct3D 9 device restored both release a base's shared buffers and make them
// again on the new device, without a failure in the log.
#include "d3d11/d3d11_world.h"
#include "d3d9/d3d9_world.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_device.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"
#include "library/system/library_init.h"
#include "library/window/window_procedure.h"
#include "model_test_kit.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/d3d9/fake/fake_device9.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

namespace {

// The base's first list has shared buffers on the device in use.
bool HasBuffers(const ModelKit& kit) {
  const MDL_TRIANGLE_LIST_BASE& list = kit.listBases[0];
  if (!kit.base->vertexBuffersReady || !list.vertexBuffer) return false;
  return GraphicsApiKind == GRAPHICS_API_D3D11
             ? list.vertexBuffer->d3d11VertexBuffer && list.vertexBuffer->d3d11IndexBuffer
             : list.vertexBuffer->d3d9VertexBuffer && list.vertexBuffer->d3d9IndexBuffer;
}

class ModelStepsD3D11OnGL : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  }
  void TearDown() override {
    LibraryEnd();
    EXPECT_TRUE(CountersAllZero());
    D3D11World::TearDown();
  }
  ModelKit kit_;
};

TEST_F(ModelStepsD3D11OnGL, AScreenModeReCreationMakesTheBasesBuffersAgain) {
  const int base = kit_.Build({{1, false, 4}}, {{0, 0, 4, 6}, {0, 1, 4, 6, 0, 2}});
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  ASSERT_TRUE(HasBuffers(kit_));
  const int stride = kit_.listBases[1].vertexBuffer->stride;
  ASSERT_EQ(Graphics_D3D11_Device_Recreate(1, 320, 240, 32, 60), 0);
  EXPECT_TRUE(HasBuffers(kit_));
  EXPECT_EQ(kit_.listBases[1].vertexBuffer->stride, stride);
  EXPECT_EQ(CountLines("失敗"), 0);
}

TEST_F(ModelStepsD3D11OnGL, AScreenModeChangeRunsTheStepsOnEmptyTablesWithACleanLog) {
  // The change ends graphics, which deletes every model and base, and starts it again on a new device.
  const int base = kit_.Build({{1, false, 4}}, {{0, 0, 4, 6}});
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  ASSERT_EQ(ChangeScreenModeBase(320, 240, 32, 1, 60, 0), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_EQ(MDL_GetModelBase(base), nullptr);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_MODEL_BASE].liveCount, 0);
  EXPECT_EQ(CountLines("画面モード変更処理は正常に終了しました"), 1);
  EXPECT_EQ(CountLines("失敗"), 0);
}

class ModelStepsD3D9OnGL : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    d3d9fake::Uninstall();
    PlatformUseDirect3D9Shim(true);
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  }
  void TearDown() override {
    LibraryEnd();
    D3D9World::TearDown();
  }
  ModelKit kit_;
};

TEST_F(ModelStepsD3D9OnGL, ALostDeviceRestoredMakesTheBasesBuffersAgain) {
  ASSERT_EQ(MDL_D3D9_HardwareVertexBuffers(), 1);
  const int base = kit_.Build({{1, false, 4}}, {{0, 0, 4, 6}});
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  ASSERT_TRUE(HasBuffers(kit_));
  PlatformLoseDirect3D9Devices();
  ProcessActivation(WA_INACTIVE, 0, 0, 0);
  ProcessActivation(WA_ACTIVE, 0, 0, 0);
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1);
  EXPECT_EQ(D3D9Api_IsDeviceLost(), 0);
  EXPECT_TRUE(HasBuffers(kit_));
  const std::vector<std::string> lines = LogLines();
  for (const std::string& line : lines) EXPECT_EQ(line.find("失敗"), std::string::npos) << line;
}

}  // namespace
