// The Direct3D 11 present on the OpenGL shim (Mesa's llvmpipe), captured from the window: a scaled window and a
// maximised one show the screen stretched over exactly their picture rectangle, the rest of a maximised window is
// the background colour, and a layered window is shaped from the screen read back.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/system/library_init.h"
#include "library/window/layered_window.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"

#include <algorithm>
#include <vector>

namespace {

// A colour of its own for every screen pixel, 0x00RRGGBB.
uint32_t Pattern(int x, int y) { return static_cast<uint32_t>((x * 3) << 16 | (y * 5) << 8 | 128); }

class D3D11PresentOnGL : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
  }
  void TearDown() override {
    SetFullScreenScalingParams(0, 0);
    SetLayeredWindowColorKeyMode(0, 0);
    D3D11World::TearDown();
  }
  // Starts on a width x height screen, presenting with point sampling, and writes the pattern into the sub back
  // buffer the frame is drawn into.
  void Start(int width, int height) {
    width_ = width;
    height_ = height;
    SetScreenModeParams(width, height, 32, 60);
    SetFullScreenScalingParams(1, 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
    ASSERT_NE(D3D11SubBackBuffer.texture, nullptr);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t c = Pattern(x, y);
        uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
        p[3] = 255;
      }
    }
    D3D11Api_Context_UpdateSubresource(D3D11SubBackBuffer.texture, 0, nullptr, pixels.data(),
                                       static_cast<UINT>(width * 4), 0);
  }
  PLATFORM_PRESENTED_FRAME Presented() const {
    PLATFORM_PRESENTED_FRAME frame{};
    EXPECT_TRUE(PlatformCapturePresentedFrame(GetMainWindowHwnd(), &frame));
    return frame;
  }
  // Pixels of the frame outside the picture rectangle that are not black, and cell centres inside it that do not
  // show their screen pixel.
  void Compare(const PLATFORM_PRESENTED_FRAME& frame, const RECT& picture, int* wrongBorder, int* wrongPicture) {
    *wrongBorder = *wrongPicture = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const bool inside = x >= picture.left && x < picture.right && y >= picture.top && y < picture.bottom;
        if (!inside && frame.pixels[static_cast<size_t>(y) * frame.width + x] != 0) ++*wrongBorder;
      }
    }
    const int w = picture.right - picture.left, h = picture.bottom - picture.top;
    for (int sy = 0; sy < height_; ++sy) {
      for (int sx = 0; sx < width_; ++sx) {
        const int x = picture.left + (2 * sx + 1) * w / (2 * width_);
        const int y = picture.top + (2 * sy + 1) * h / (2 * height_);
        if (frame.pixels[static_cast<size_t>(y) * frame.width + x] != Pattern(sx, sy)) ++*wrongPicture;
      }
    }
  }
  int width_ = 0, height_ = 0;
};

TEST_F(D3D11PresentOnGL, AWindowAtScaleTwoShowsEveryScreenPixelDoubled) {
  SetWindowScaleRate(2.0, 2.0);
  Start(40, 30);
  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  ASSERT_EQ(frame.width, 80);
  ASSERT_EQ(frame.height, 60);
  int mismatches = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) mismatches += frame.pixels[static_cast<size_t>(y) * 80 + x] != Pattern(x / 2, y / 2);
  }
  EXPECT_EQ(mismatches, 0);
}

// A maximised window that the system then sizes (as an X window manager does): the picture fills the client area
// at the largest scale that fits, centred, and the rest is the background colour, black here.
TEST_F(D3D11PresentOnGL, AMaximisedWindowShowsTheWholePictureCentredWithBlackBorders) {
  Start(40, 30);
  HWND window = GetMainWindowHwnd();
  win::ShowWindow(window, SW_MAXIMIZE);
  win::SetWindowPos(window, nullptr, 0, 0, 150, 100, SWP_NOZORDER);
  for (int i = 0; i < 3; ++i) ProcessWindowMessages();
  RECT client{};
  ASSERT_TRUE(win::GetClientRect(window, &client));
  ASSERT_GT(client.right, 80);
  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  ASSERT_EQ(frame.width, client.right);
  ASSERT_EQ(frame.height, client.bottom);
  const double rate = std::min((client.right - 1) / 40.0, (client.bottom - 1) / 30.0);
  const int width = static_cast<int>(40 * rate), height = static_cast<int>(30 * rate);
  const int left = (client.right - width) / 2, top = (client.bottom - height) / 2;
  ASSERT_TRUE(left > 0 || top > 0);
  int wrongBorder = 0, wrongPicture = 0;
  Compare(frame, RECT{left, top, left + width, top + height}, &wrongBorder, &wrongPicture);
  EXPECT_EQ(wrongBorder, 0);
  EXPECT_EQ(wrongPicture, 0);
}

// A layered window gets no swap-chain present: the back screen, read back from the device, shapes it, cut out at
// the key colour.
TEST_F(D3D11PresentOnGL, ALayeredWindowIsShapedFromTheReadBackScreen) {
  const uint32_t key = Pattern(3, 2);
  ASSERT_EQ(SetLayeredWindowColorKeyMode(1, key), 0);
  Start(8, 6);
  PLATFORM_LAYERED_SHAPE shape{};
  PlatformLayeredWindowShape(GetMainWindowHwnd(), &shape);
  const int updates = shape.updateCount;
  ASSERT_EQ(PresentScreen(), 0);
  ASSERT_TRUE(PlatformLayeredWindowShape(GetMainWindowHwnd(), &shape));
  EXPECT_EQ(shape.updateCount, updates + 1);
  ASSERT_EQ(shape.width, 8);
  ASSERT_EQ(shape.height, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(shape.visible[static_cast<size_t>(y) * 8 + x], x == 3 && y == 2 ? 0 : 1);
  }
}

}  // namespace
