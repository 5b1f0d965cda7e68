// A library run on a Direct3D 9 device, started and ended, leaves the process as it found it: no object of the
// back end stays, what its set-up reported of the device goes with it, and a software run after it draws what a
// software run before it drew.
#include "d3d9_world.h"
#include "font_test_config.h"

#include "library/font/font_handle.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/string_draw.h"
#include "library/image/color_code.h"
#include "library/image/mem_img.h"
#include "library/system/library_init.h"
#include "library/window/graphics_settings.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <cstring>
#include <vector>

namespace {

class D3D9End : public D3D9World {
 protected:
  // The goldens of text need the test fonts before the first library start of the process.
  static void SetUpTestSuite() { font_test::UseTestFonts(); }

  // A run on the Direct3D 9 device (the fake, or the shim on llvmpipe), ended.
  void RunOnDirect3D9(bool onGl) {
    if (onGl) {
      d3d9fake::Uninstall();
      PlatformUseDirect3D9Shim(true);
    }
    ASSERT_EQ(SetUseDirect3D9Ex(1), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    ASSERT_GT(GraphicsDeviceCaps.maxTextureSize, 0);
    ASSERT_EQ(LibraryEnd(), 0);
    if (onGl) {
      PlatformUseDirect3D9Shim(false);
      d3d9fake::Install();
    }
  }

  // A software run at the given depth that draws text of two fonts and a few shapes; the screen's pixel bytes.
  std::vector<uint8_t> SoftwareFrame(int bits) {
    EXPECT_EQ(SetAllowHardwareRendering(0), 0);
    SetScreenModeParams(320, 240, bits, 60);
    EXPECT_EQ(StartWindowedLibrary(title_), 0);
    EXPECT_EQ(GraphicsModule.hardwareRenderingActive, 0);
    const uint32_t white = GetColorCode(255, 255, 255), edge = GetColorCode(40, 80, 200);
    PaintBox(10, 100, 200, 180, GetColorCode(60, 120, 30), 1);
    PaintCircle(250, 140, 40, GetColorCode(200, 40, 90), 1, 1);
    const int latin = MakeFontHandle("DejaVu Sans", 14, -1, FONTTYPE_ANTIALIASING_EDGE, 7, -1, 0, -1);
    const int japanese = MakeFontHandle("IPAGothic", 16, -1, FONTTYPE_EDGE, 7, -1, 0, -1);
    EXPECT_EQ(DrawTextWithFontW(4, 4, u"Hello", -1, white, latin, edge, 0), 0);
    EXPECT_EQ(DrawTextWithFontW(4, 40, u"日本語の文章", -1, white, japanese, edge, 0), 0);
    const MEMIMG& m = SoftScreen.mainScreen;
    std::vector<uint8_t> bytes;
    if (IsMemImgValid(&m)) {
      const size_t row = static_cast<size_t>(m.width) * m.body->format->bytesPerPixel;
      for (int y = 0; y < m.height; ++y) {
        const uint8_t* p = m.pixels + static_cast<size_t>(y) * m.body->pitch;
        bytes.insert(bytes.end(), p, p + row);
      }
    }
    EXPECT_EQ(LibraryEnd(), 0);
    SetAllowHardwareRendering(1);
    return bytes;
  }
};

TEST_F(D3D9End, LeavesNoDeviceStateBehind) {
  for (bool onGl : {false, true}) {
    SCOPED_TRACE(onGl ? "llvmpipe" : "fake");
    const GRAPHICS_DEVICE_INFO before = GraphicsDeviceCaps;
    RunOnDirect3D9(onGl);
    EXPECT_TRUE(InOrder({"Direct3DDevice9 の解放 2", "d3d9.dll の解放 1"}));
    EXPECT_EQ(std::memcmp(&GraphicsDeviceCaps, &before, sizeof before), 0);
    EXPECT_EQ(D3D9Api_IsDirect3DCreated(), 0);
    EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
    EXPECT_EQ(D3D9Module.module, nullptr);
    EXPECT_EQ(D3D9Scene.subBackBuffer, nullptr);
    EXPECT_EQ(Graphics_GetDirectDrawObject(), nullptr);
    EXPECT_EQ(GraphicsModule.hardwareRenderingActive, 0);
    EXPECT_EQ(d3d9fake::Record().liveObjects, 0);
    Graphics_ResetScreenSettings();
  }
}

// The interface kind outlives a library end; the next software start must still draw and present in software.
TEST_F(D3D9End, SoftwareRunAfterADirect3D9RunDrawsTheSameFrame) {
  for (int bits : {32, 16}) {
    SCOPED_TRACE(bits);
    const std::vector<uint8_t> before = SoftwareFrame(bits);
    ASSERT_FALSE(before.empty());
    RunOnDirect3D9(false);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    const std::vector<uint8_t> after = SoftwareFrame(bits);
    EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_NONE);
    EXPECT_TRUE(after == before);
  }
}

// A start that fails after the device's capabilities were read leaves none of them to the software renderer.
TEST_F(D3D9End, FailedStartLeavesNoCapabilities) {
  d3d9fake::FailCall("CreateDepthStencilSurface", 1, D3DERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(SetUseDirect3D9Ex(1), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_NONE);
  EXPECT_TRUE(LogHas("Ｚバッファの作成に失敗しました"));
  EXPECT_EQ(GraphicsDeviceCaps.maxTextureSize, 0);
  EXPECT_EQ(GraphicsDeviceCaps.renderTargetCount, 0);
  EXPECT_EQ(GraphicsDeviceCaps.apiName[0], u'\0');
}

}  // namespace
