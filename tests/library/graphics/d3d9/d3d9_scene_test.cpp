#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "platform/d3d9/fake/fake_device9.h"

namespace {

class D3D9Flip : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    ResetMainWindowSettingsForTest();
    MakeBareDevice();
    ASSERT_EQ(D3D_OK, D3D9Module.device->GetSwapChain(0, &D3D9Module.swapChain));
    D3D9FormatChoices.screenFormat = D3DFMT_X8R8G8B8;
  }
  void TearDown() override {
    ResetMainWindowSettingsForTest();
    D3D9World::TearDown();
  }
  // The trace lines of the method, in order.
  std::vector<std::string> Calls(const std::string& method) const {
    std::vector<std::string> out;
    for (const std::string& line : d3d9fake::Record().trace) {
      if (line.rfind(method + " ", 0) == 0) out.push_back(line);
    }
    return out;
  }
};

// A scene that opens makes the next draw prepare its state again; one already open keeps what was prepared.
TEST_F(D3D9Flip, SceneOpensAndEndsOnce) {
  Graphics_D3D9_Device_EndSceneOnce();
  D3D9Batch.preparedFlags = 0xFF;
  Graphics_D3D9_Device_BeginSceneOnce();
  EXPECT_EQ(D3D9Batch.preparedFlags, 0u);
  D3D9Batch.preparedFlags = 0xFF;
  Graphics_D3D9_Device_BeginSceneOnce();
  EXPECT_EQ(D3D9Batch.preparedFlags, 0xFFu);
  Graphics_D3D9_Device_EndSceneOnce();
  Graphics_D3D9_Device_EndSceneOnce();
  EXPECT_EQ(d3d9fake::Record().counts.at("BeginScene"), 1);
  EXPECT_EQ(d3d9fake::Record().counts.at("EndScene"), 1);
  D3D9Batch.preparedFlags = 0;
}

// The front end's sub-back-buffer dispatch makes it only in full screen with a resolution mode other than 0.
TEST_F(D3D9Flip, SubBackBufferDispatchOnlyInScalingFullScreen) {
  const struct {
    int windowed, mode;
    bool made;
  } cases[] = {{1, 1, false}, {0, 0, false}, {0, 1, true}, {0, 3, true}};
  for (const auto& c : cases) {
    StoreWindowModeFlag(c.windowed);
    GraphicsSettings.fullScreenResolutionMode = c.mode;
    EXPECT_EQ(Graphics_D3D9_Target_SetupSubBackBuffer(1), 0);
    EXPECT_EQ(D3D9Scene.subBackBuffer != nullptr, c.made) << c.windowed << " " << c.mode;
    Graphics_D3D9_Scene_Forget();
  }
}

TEST(D3D9PresentDestination, ScaledCentredAndSnapped) {
  const struct {
    D3D9_PRESENT_WINDOW window;
    RECT expected;
  } cases[] = {
      {{640, 480, 2.0, 2.0, 0, 0, 0, {0, 0, 1280, 960}, 0, 0, 960}, {0, 0, 1280, 960}},
      {{640, 480, 1.5, 1.5, 0, 0, 0, {0, 0, 2000, 2000}, 0, 0, 2000}, {0, 0, 960, 720}},
      // Maximised, neither resizable nor sized by the game: centred in the client area.
      {{640, 480, 1.0, 1.0, 1, 0, 0, {0, 0, 1920, 1080}, 0, 0, 1080}, {640, 300, 1280, 780}},
      // A picture within a pixel of the client edges is snapped to them.
      {{640, 480, 1.0, 1.0, 1, 0, 0, {0, 0, 641, 481}, 0, 0, 481}, {0, 0, 641, 481}},
      // Resizable or sized by the game: from the corner.
      {{640, 480, 1.0, 1.0, 1, 1, 0, {0, 0, 1920, 1080}, 0, 0, 1080}, {0, 0, 640, 480}},
      {{640, 480, 1.0, 1.0, 1, 0, 1, {0, 0, 1920, 1080}, 0, 0, 1080}, {0, 0, 640, 480}},
      // Under a tool bar 28 pixels high: below the bar in a window the user sizes, else on the client's bottom.
      {{640, 480, 1.0, 1.0, 0, 1, 0, {0, 0, 640, 508}, 1, 28, 508}, {0, 28, 640, 508}},
      {{640, 480, 1.0, 1.0, 0, 0, 1, {0, 0, 640, 508}, 1, 28, 508}, {0, 28, 640, 508}},
      {{640, 480, 2.0, 2.0, 0, 0, 0, {0, 0, 1280, 1000}, 1, 28, 1000}, {0, 40, 1280, 1000}},
      {{640, 480, 1.0, 1.0, 1, 0, 0, {0, 0, 1920, 1080}, 1, 28, 1080}, {640, 600, 1280, 1080}},
  };
  for (const auto& c : cases) {
    const RECT r = Graphics_D3D9_PresentDestination(c.window);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST_F(D3D9Flip, WindowPresentsTheScaledDestination) {
  StoreWindowModeFlag(1);
  MainWindow.settings.scaleRateX = MainWindow.settings.scaleRateY = 2.0;
  ASSERT_EQ(Graphics_D3D9_Device_Present(), 0);
  // The sub back buffer was made on the way and copied whole into the back buffer.
  EXPECT_NE(D3D9Scene.subBackBuffer, nullptr);
  ASSERT_EQ(Calls("StretchRect").size(), 2u);  // the set-up's copy, then the flip's
  EXPECT_EQ(Calls("StretchRect")[1].substr(0, 32), "StretchRect 0 0 640 480 null 0 -");
  ASSERT_EQ(Calls("SwapChain.Present").size(), 1u);
  EXPECT_EQ(Calls("SwapChain.Present")[0].substr(0, 43), "SwapChain.Present 0 0 640 480 0 0 1280 960 ");
}

TEST_F(D3D9Flip, Emulation320x240PresentsFromTheCorner) {
  StoreWindowModeFlag(1);
  GraphicsSettings.emulation320x240 = 1;
  GraphicsSettings.screenWidth = 320;
  GraphicsSettings.screenHeight = 240;
  ASSERT_EQ(Graphics_D3D9_Device_Present(), 0);
  ASSERT_EQ(Calls("SwapChain.Present").size(), 1u);
  EXPECT_EQ(Calls("SwapChain.Present")[0].substr(0, 41), "SwapChain.Present 0 0 320 240 0 0 640 480");
}

TEST_F(D3D9Flip, FullScreenMode2StretchesOverTheBackBuffer) {
  StoreWindowModeFlag(0);
  GraphicsSettings.fullScreenResolutionMode = 2;
  ASSERT_EQ(Graphics_D3D9_Device_SetupSubBackBuffer(), 0);
  d3d9fake::Reset();
  ASSERT_EQ(D3D9Api_Device_Present(), 0);
  ASSERT_EQ(Calls("StretchRect").size(), 1u);
  EXPECT_EQ(Calls("StretchRect")[0].substr(0, 32), "StretchRect 0 0 640 480 null 0 -");
  ASSERT_EQ(Calls("SwapChain.Present").size(), 1u);
  EXPECT_EQ(Calls("SwapChain.Present")[0].substr(0, 32), "SwapChain.Present null null 0 ->");
}

TEST_F(D3D9Flip, ScaledModesSamplePointOrLinear) {
  StoreWindowModeFlag(0);
  GraphicsSettings.fullScreenResolutionMode = 1;
  ASSERT_EQ(Graphics_D3D9_Device_SetupSubBackBuffer(), 0);
  ASSERT_NE(D3D9Scene.subBackBufferTexture, nullptr);
  // The bare device's stages, as its capabilities give them.
  const D3D9_CAPABILITY_FLAGS caps = D3D9Caps;
  D3D9Caps.textureStages = 8;
  for (int filter : {1, 0}) {
    ScreenMode.scalingFilter = filter;
    d3d9fake::Reset();
    ASSERT_EQ(D3D9Api_Device_Present(), 0);
    // The quad samples so; afterwards the shadow's filters come back.
    const std::string expected = filter == 1 ? " 1 -> " : " 2 -> ";
    ASSERT_FALSE(Calls("SetSamplerState 0 5").empty());
    ASSERT_FALSE(Calls("SetSamplerState 0 6").empty());
    EXPECT_NE(Calls("SetSamplerState 0 5")[0].find(expected), std::string::npos);
    EXPECT_NE(Calls("SetSamplerState 0 6")[0].find(expected), std::string::npos);
    ASSERT_EQ(Calls("DrawPrimitiveUP").size(), 1u);
    EXPECT_EQ(Calls("DrawPrimitiveUP")[0].substr(0, 23), "DrawPrimitiveUP 5 2 28 ");
    // Drawing goes on into the sub back buffer with the shadow's filters and depth test.
    EXPECT_EQ(D3D9DeviceState.renderTargets[0], D3D9Scene.subBackBuffer);
    EXPECT_EQ(D3D9DeviceState.magFilter[0], 0);
    EXPECT_EQ(D3D9DeviceState.zEnable, 0);
    EXPECT_EQ(d3d9fake::Record().renderStates.at(D3DRS_ZENABLE), 0u);
    // The copy's stages went through the state shadow (the second present finds them in place and sends none),
    // and the next ordinary draw rebuilds its own blend state.
    const auto& stages = d3d9fake::Record().stageStates;
    if (filter == 0) {
      EXPECT_EQ(stages.count({0, D3DTSS_COLOROP}), 0u);
    }
    for (const auto& [key, value] : stages) {
      if (key == std::pair<DWORD, DWORD>{0, D3DTSS_COLOROP}) {
        EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_SELECTARG1));
      }
      if (key == std::pair<DWORD, DWORD>{0, D3DTSS_COLORARG1}) {
        EXPECT_EQ(value, static_cast<DWORD>(D3DTA_TEXTURE));
      }
    }
    EXPECT_EQ(D3D9DeviceState.stages[0].colourArg1, D3DTA_TEXTURE);
    EXPECT_EQ(D3D9DeviceState.stages[0].alphaArg1, D3DTA_CURRENT);
    EXPECT_EQ(D3D9DeviceState.stages[0].alphaOp, D3DTOP_SELECTARG1);
    EXPECT_EQ(D3D9DeviceState.stages[1].colourOp, D3DTOP_DISABLE);
    EXPECT_EQ(D3D9DeviceState.stages[0].colourOp, D3DTOP_SELECTARG1);
    EXPECT_EQ(D3D9DeviceState.stages[1].alphaOp, D3DTOP_DISABLE);
    EXPECT_EQ(D3D9DeviceState.textureFactor, 0u);
    EXPECT_EQ(D3D9DeviceState.alphaBlendEnable, 0);
    EXPECT_EQ(D3D9DrawSettings.blendStateDirty, 1);
    EXPECT_EQ(D3D9DrawSettings.texturesDirty, 1);
  }
  D3D9Caps = caps;
  // A plain-surface sub back buffer filters linearly only when StretchRect can.
  ScreenMode.scalingFilter = 0;
  EXPECT_EQ(Graphics_D3D9_ScaledTransferFilter(0), D3DTEXF_LINEAR);
  ScreenMode.scalingFilter = 1;
  EXPECT_EQ(Graphics_D3D9_ScaledTransferFilter(0), D3DTEXF_POINT);
}

TEST_F(D3D9Flip, BorderFillsOnThreePresentsAfterARepaint) {
  EXPECT_FALSE(Graphics_D3D9_Scene_BorderFillDue());
  MainWindow.presentRepaintFlag = 1;
  std::string fills;
  for (int i = 0; i < 5; ++i) fills += Graphics_D3D9_Scene_BorderFillDue() ? "F" : "-";
  EXPECT_EQ(fills, "FFF--");
  EXPECT_EQ(MainWindow.presentRepaintFlag, 0);
}

// The borders of a centred picture are filled only without a tool bar.
TEST_F(D3D9Flip, BorderFillsOnlyWithoutAToolBar) {
  StoreWindowModeFlag(1);
  MainWindow.maximisedFlag = 1;
  for (int toolBar : {1, 0}) {
    MainWindow.toolBarShownFlag = toolBar;
    MainWindow.presentRepaintFlag = 1;
    ASSERT_EQ(Graphics_D3D9_Device_Present(), 0);
    EXPECT_EQ(MainWindow.presentRepaintFlag, toolBar) << toolBar;
  }
  MainWindow.maximisedFlag = 0;
  MainWindow.toolBarShownFlag = 0;
}

TEST_F(D3D9Flip, SubBackBufferFallsBackToASurface) {
  d3d9fake::FailCall("CreateTexture", 1, D3DERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(Graphics_D3D9_Device_SetupSubBackBuffer(), 0);
  EXPECT_EQ(D3D9Scene.subBackBufferTexture, nullptr);
  EXPECT_NE(D3D9Scene.subBackBuffer, nullptr);
  EXPECT_TRUE(LogHas("サブバックバッファ用テクスチャの作成に失敗しました  Format:22  SizeX:640  SizeY:480 "));
  EXPECT_EQ(d3d9fake::Record().counts.at("CreateRenderTarget"), 1);
}

TEST_F(D3D9Flip, MinimisedPresentsNothing) {
  StoreWindowModeFlag(1);
  MainWindow.minimisedFlag = 1;
  ASSERT_EQ(Graphics_D3D9_Device_Present(), 0);
  EXPECT_EQ(d3d9fake::Record().counts.count("SwapChain.Present"), 0u);
  MainWindow.minimisedFlag = 0;
}

}  // namespace
