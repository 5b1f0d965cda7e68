// A graphics restart that falls back from a Direct3D device to the software renderer on the same window: the
// device's OpenGL context must give the window back, so that the software presents reach it. Headless runs use
// EGL without window surfaces, so the test runs itself again on an X server of its own (Xvfb), where the
// context is SDL's and the device windows are OpenGL windows.
#include "d3d11/d3d11_world.h"
#include "d3d9/d3d9_world.h"

#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/d3d9/fake/fake_device9.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kChildVariable = "ZARV_FALL_BACK_ON_X11";

class DeviceFallBackOnX11 : public D3D11World {
 protected:
  void TearDown() override {
    PlatformUseDirect3D9Shim(false);
    D3D9ForgetBackEnd();
    D3D11World::TearDown();
  }
};

// Restarts the graphics on the same window with only the named interfaces there.
void RestartWith(bool direct3D11, bool direct3D9) {
  PlatformHideModule("d3d11.dll", !direct3D11);
  PlatformHideModule("d3d9.dll", !direct3D9);
  EXPECT_EQ(ChangeScreenModeBase(-1, -1, -1, 1, -1, 1), 0);
}

// Paints the screen in one colour and presents it: the window must show that colour.
void PresentColour(HWND window, int r, int g, int b) {
  PaintBoxFilled(0, 0, 16, 16, GetColorCode(r, g, b));
  EXPECT_EQ(PresentScreen(), 0);
  PLATFORM_PRESENTED_FRAME frame{};
  ASSERT_TRUE(PlatformCapturePresentedFrame(window, &frame));
  const uint32_t wanted = static_cast<uint32_t>(r << 16 | g << 8 | b);
  EXPECT_EQ(std::count(frame.pixels.begin(), frame.pixels.end(), wanted), 16 * 16);
}

TEST_F(DeviceFallBackOnX11, SoftwareAfterADeviceGetsTheWindowBack) {
  if (!std::getenv(kChildVariable)) {
    // The parent: the same test again in a process of its own on a new X server.
    if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "no xvfb-run";
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::string command = std::string("xvfb-run -a env SDL_VIDEODRIVER=x11 ") + kChildVariable + "=1 '" + self +
                                "' --gtest_filter=DeviceFallBackOnX11.SoftwareAfterADeviceGetsTheWindowBack";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return;
  }
  d3d11fake::Uninstall();
  d3d9fake::Uninstall();
  PlatformUseDirect3D11Shim(true);
  PlatformUseDirect3D9Shim(true);
  SetScreenModeParams(16, 16, 32, 60);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  const HWND window = GetMainWindowHwnd();
  EXPECT_TRUE(PlatformWindowHeldByOpenGl(window));
  PresentColour(window, 255, 0, 0);
  struct STEP {
    const char* name;
    bool direct3D11, direct3D9;
    int apiKind;
  };
  const STEP steps[] = {
      {"Direct3D 11 to software", false, false, GRAPHICS_API_NONE},
      {"software to Direct3D 9", false, true, GRAPHICS_API_D3D9},
      {"Direct3D 9 to software", false, false, GRAPHICS_API_NONE},
  };
  int shade = 0;
  for (const STEP& step : steps) {
    SCOPED_TRACE(step.name);
    RestartWith(step.direct3D11, step.direct3D9);
    ASSERT_EQ(GraphicsApiKind, step.apiKind);
    ASSERT_EQ(GetMainWindowHwnd(), window);
    EXPECT_EQ(PlatformWindowHeldByOpenGl(window), step.apiKind != GRAPHICS_API_NONE);
    PresentColour(window, 0, 255, shade += 60);
  }
  LibraryEnd();
}

}  // namespace
