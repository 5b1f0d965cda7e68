// The Direct3D 11 platform operations on the recording fake: the shadow-map constants of empty slots and their
// formats, the draw area, the additive colour, the alpha render-target flag, shader creation from code, and the
// front screen's refresh timer, whose ticks the main thread's message loop delivers.
#include "d3d11_world.h"

#include "library/core/handle.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/shader_handle.h"
#include "library/system/library_init.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/include/win_gdi.h"

#include <chrono>
#include <thread>

namespace {

class D3D11PlatformOps : public D3D11World {
 protected:
  // Every test in this fixture starts a windowed library on the recording fake, and the assertions
  // stop the test before its body if Direct3D 11 was not the API chosen.
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  }
};

// A plain test with no library started: the three constant builders are fed only null slots.
TEST(D3D11ShadowMapConstants, EmptySlotsGiveTheNeutralParametersAndMatrix) {
  const SHADOWMAP_HANDLE_DATA* none[3] = {nullptr, nullptr, nullptr};
  // Three slots of eight floats each; the matrices below take three slots of sixteen.
  float params[24];
  Graphics_D3D11_ShadowMapParams(none, params);
  float matrices[48];
  Graphics_D3D11_ShadowMapMatrices(none, matrices);
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    // Only the first five of each slot's eight floats are checked; the last three are left as the
    // builder wrote them.
    const float expected[5] = {1.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(params[slot * 8 + i], expected[i]);
    // Each row (0, 0, 0, -1), written transposed: row r, column c at 4c + r.
    for (int r = 0; r < 4; ++r) {
      // Column 3 of every row is -1, so in each slot the floats at 12 to 15 are -1 and the other
      // twelve are 0.
      for (int c = 0; c < 4; ++c) EXPECT_EQ(matrices[slot * 16 + 4 * c + r], c == 3 ? -1.0f : 0.0f);
    }
  }
  int index = 0, depth = 0;
  // Each call writes both outputs; the depth from the second call is not checked, only its index.
  Graphics_D3D11_ShadowMapFormats(16, 0, &index, &depth);
  EXPECT_EQ(index, 42);
  EXPECT_EQ(depth, 0);
  Graphics_D3D11_ShadowMapFormats(16, 1, &index, &depth);
  EXPECT_EQ(index, 43);
  Graphics_D3D11_ShadowMapFormats(32, 0, &index, &depth);
  EXPECT_EQ(index, 44);
  EXPECT_EQ(depth, 2);
}

TEST_F(D3D11PlatformOps, AnEmptyDrawAreaKeepsTheViewportAndTheAddColourIsNotClamped) {
  const D3D11_VIEWPORT before = D3D11DeviceState.Viewport;
  const RECT kept = DrawSettings.drawArea;
  // Left equals right, so the area has zero width but a height of 40.
  DrawSettings.drawArea = RECT{10, 10, 10, 50};
  EXPECT_EQ(Graphics_D3D11_StateCache_SetDrawArea(), -1);
  // A rejected area must leave the viewport exactly as it was, so origin and width are compared
  // with the values taken before.
  EXPECT_EQ(D3D11DeviceState.Viewport.TopLeftX, before.TopLeftX);
  EXPECT_EQ(D3D11DeviceState.Viewport.Width, before.Width);
  DrawSettings.drawArea = RECT{4, 6, 36, 26};
  EXPECT_EQ(Graphics_D3D11_StateCache_SetDrawArea(), 0);
  EXPECT_EQ(D3D11DeviceState.Viewport.TopLeftX, 4.0f);
  EXPECT_EQ(D3D11DeviceState.Viewport.TopLeftY, 6.0f);
  // The viewport size is right minus left (36 - 4 = 32) and bottom minus top (26 - 6 = 20).
  EXPECT_EQ(D3D11DeviceState.Viewport.Width, 32.0f);
  EXPECT_EQ(D3D11DeviceState.Viewport.Height, 20.0f);
  DrawSettings.drawArea = kept;
  // Reapplies the saved area so later tests see the original viewport; the result is not checked.
  Graphics_D3D11_StateCache_SetDrawArea();

  EXPECT_EQ(Graphics_D3D11_StateCache_SetAddColor(300, 51, 0), 0);
  const float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_PIXEL_BASE);
  ASSERT_NE(c, nullptr);
  // Each component is divided by 255 and not clamped: 300 gives about 1.176, 51 gives 0.2 and 0
  // stays 0, with the fourth float 0.
  EXPECT_FLOAT_EQ(c[16], static_cast<float>(300 / 255.0));
  EXPECT_FLOAT_EQ(c[17], 0.2f);
  EXPECT_EQ(c[18], 0.0f);
  EXPECT_EQ(c[19], 0.0f);
}

TEST_F(D3D11PlatformOps, AnAlphaGraphAsTheOnlyTargetSetsTheAlphaTargetFlagAndASecondTargetClearsIt) {
  const int alphaGraph = MakeDrawableGraph(8, 8, 1);
  const int second = MakeDrawableGraph(8, 8, 0);
  ASSERT_GT(alphaGraph, 0);
  ASSERT_GT(second, 0);
  const int kept = DrawSettings.renderTargetGraph[0];
  DrawSettings.renderTargetGraph[0] = alphaGraph;
  // Cleared first so the expectation below shows that the refresh itself raised the flag.
  D3D11DrawState.ShaderChanged = 0;
  ASSERT_EQ(Graphics_D3D11_Target_RefreshState(), 0);
  EXPECT_EQ(DrawSettings.targetAlpha, 1);
  EXPECT_EQ(D3D11DrawState.ShaderChanged, 1);
  // A second target turns the flag off even though target 0 is still the alpha graph.
  DrawSettings.renderTargetGraph[1] = second;
  ASSERT_EQ(Graphics_D3D11_Target_RefreshState(), 0);
  EXPECT_EQ(DrawSettings.targetAlpha, 0);
  DrawSettings.renderTargetGraph[1] = 0;
  // With -2 as target 0 in place of a graph handle, the flag also stays 0.
  DrawSettings.renderTargetGraph[0] = -2;
  ASSERT_EQ(Graphics_D3D11_Target_RefreshState(), 0);
  EXPECT_EQ(DrawSettings.targetAlpha, 0);
  // Target 1 was already cleared above, so both slots are back as they were.
  DrawSettings.renderTargetGraph[0] = kept;
}

TEST_F(D3D11PlatformOps, AShaderIsMadeFromItsCodeAndAFailedOneKeepsNothing) {
  uint8_t code[24] = {1, 2, 3};
  const int pixelShaders = D3D11ObjectCounts[D3D11_OBJECT_PIXEL_SHADER];
  const int handle = HandleNew(SHADER_HANDLE_TYPE, 0, -1);
  ASSERT_GT(handle, 0);
  // Kind 1 makes a pixel shader: the pixel-shader object count rises by exactly one.
  ASSERT_EQ(Graphics_D3D11_Shader_CreateFromCode(handle, 1, code, sizeof code, 0, 0), 0);
  SHADER_HANDLE_DATA* shader = GetShaderHandleData(handle);
  ASSERT_NE(shader, nullptr);
  EXPECT_NE(*Graphics_D3D11_ShaderDeviceObject(shader), nullptr);
  EXPECT_EQ(shader->kind, 1);
  EXPECT_EQ(shader->codeSize, 24);
  ASSERT_NE(shader->code, nullptr);
  EXPECT_NE(shader->code, static_cast<void*>(code));  // a copy of its own, for a re-creation
  EXPECT_EQ(static_cast<uint8_t*>(shader->code)[2], 3);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_PIXEL_SHADER], pixelShaders + 1);
  // Deleting the handle releases the device object, so the count returns to its starting value.
  EXPECT_EQ(HandleDelete(handle), 0);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_PIXEL_SHADER], pixelShaders);

  const int failing = HandleNew(SHADER_HANDLE_TYPE, 0, -1);
  ASSERT_GT(failing, 0);
  // counts.at needs an earlier CreatePixelShader in the record, which the first half supplies; the
  // next call, number count + 1, fails with E_INVALIDARG.
  d3d11fake::FailCall("CreatePixelShader", d3d11fake::Record().counts.at("CreatePixelShader") + 1, E_INVALIDARG);
  EXPECT_EQ(Graphics_D3D11_Shader_CreateFromCode(failing, 1, code, sizeof code, 0, 0), -1);
  EXPECT_TRUE(LogHas("ピクセルシェーダーの作成に失敗しました"));
  shader = GetShaderHandleData(failing);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(*Graphics_D3D11_ShaderDeviceObject(shader), nullptr);
  // A failed creation keeps neither a device object nor a copy of the code, and the count is
  // unchanged.
  EXPECT_EQ(shader->code, nullptr);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_PIXEL_SHADER], pixelShaders);
  HandleDelete(failing);
}

TEST_F(D3D11PlatformOps, AShadowMapGetsItsFiveObjectsAndItsSlotsParameters) {
  const int handle = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
  ASSERT_GT(handle, 0);
  SHADOWMAP_HANDLE_DATA* map = GetShadowMapHandleData(handle);
  ASSERT_NE(map, nullptr);
  // Create reads the size from the handle data, as the second recorded texture's width of 32
  // shows.
  map->width = 32;
  map->height = 16;
  const int textures = D3D11ObjectCounts[D3D11_OBJECT_TEXTURE2D];
  // Only the call record is cleared; the object counts are kept separately, so the snapshot taken
  // above stays valid.
  d3d11fake::Reset();
  ASSERT_EQ(Graphics_D3D11_ShadowMap_Create(map, 0), 0);
  const D3D11_SHADOWMAP_OBJECTS* o = Graphics_D3D11_ShadowMapDeviceObjects(map);
  ASSERT_NE(o, nullptr);
  EXPECT_NE(o->colourTexture, nullptr);
  EXPECT_NE(o->colourView, nullptr);
  EXPECT_NE(o->colourTarget, nullptr);
  EXPECT_NE(o->depthTexture, nullptr);
  EXPECT_NE(o->depthView, nullptr);
  // Five objects but only two textures: the views and the target are not counted as textures. The
  // depth texture is made first.
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_TEXTURE2D], textures + 2);
  ASSERT_EQ(d3d11fake::Record().textures2D.size(), 2u);
  EXPECT_EQ(d3d11fake::Record().textures2D[0].BindFlags, static_cast<UINT>(D3D11_BIND_DEPTH_STENCIL));
  EXPECT_EQ(d3d11fake::Record().textures2D[1].Width, 32u);

  // In slot 1 its first and third bias values reach the parameters; slots 0 and 2 stay neutral.
  DrawSettings.shadowMapsInUse[1] = handle;
  ASSERT_EQ(Graphics_D3D11_ShadowMap_UpdateParamConstants(), 0);
  const float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_SHADOW_MAP);
  ASSERT_NE(c, nullptr);
  // The test sets no bias, so these values are the ones a map carries after HandleNew and Create.
  // Slot 1's eight floats start at index 8, and index 0 and index 16 are the first floats of slots
  // 0 and 2.
  EXPECT_FLOAT_EQ(c[8], 0.002f);
  EXPECT_FLOAT_EQ(c[9], 0.0007f);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[16], 1.0f);
  DrawSettings.shadowMapsInUse[1] = 0;

  EXPECT_EQ(HandleDelete(handle), 0);
  // Deleting the handle releases both textures.
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_TEXTURE2D], textures);
}

TEST_F(D3D11PlatformOps, TheFrontScreenArmsItsTimerWhoseTicksTheMainThreadDelivers) {
  HWND window = GetMainWindowHwnd();
  // Any timer armed at startup is killed first so the baseline count excludes it.
  win::KillTimer(window, FRONT_SCREEN_TIMER_ID);
  const int timers = PlatformWindowTimerCount(window);
  const int kept = DrawSettings.renderTargetGraph[0];
  DrawSettings.renderTargetGraph[0] = -4;
  DrawSettings.renderTargetSurface[0] = 0;
  // With target -2 no timer is armed; only the call with -4 adds one.
  EXPECT_EQ(Graphics_D3D11_Target_AfterSetDrawTarget(-2), 0);
  EXPECT_EQ(PlatformWindowTimerCount(window), timers);
  EXPECT_EQ(Graphics_D3D11_Target_AfterSetDrawTarget(-4), 0);
  EXPECT_EQ(PlatformWindowTimerCount(window), timers + 1);
  // The tick runs inside this thread's message loop and presents the front screen.
  d3d11fake::Reset();
  // Polls for at most two seconds, pumping messages every 5 ms; ticks arrive only through
  // ProcessWindowMessages on this thread, and Reset means any Present counted comes from a tick.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (d3d11fake::Record().counts.count("Present") == 0 && std::chrono::steady_clock::now() < until) {
    ProcessWindowMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(d3d11fake::Record().counts.count("Present"), 1u);
  DrawSettings.renderTargetGraph[0] = kept;
  // Killed again so the timer cannot fire into later tests.
  win::KillTimer(window, FRONT_SCREEN_TIMER_ID);
}

}  // namespace
