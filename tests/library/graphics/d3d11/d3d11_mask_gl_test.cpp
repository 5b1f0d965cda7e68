// Masked drawing on Direct3D 11 over the OpenGL shim (Mesa's llvmpipe): a box drawn under a mask pattern changes
// exactly the pixels whose mask byte is 0 (the non-zero ones with the inverted mask), and growing the mask
// screen from 640 x 480 to 800 x 600 keeps the pattern and what the mask screen held, with the render-target
// slot that held the old mask screen given the new one.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_mask.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/image/base_image.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kArea = 48;  // the corner the pattern and the boxes cover

// Stripes and checks, so that rows, columns and single pixels all count.
bool Hidden(int x, int y) { return ((x / 3 + y / 5) & 1) != 0 || (x == 7 && y == 9); }

class D3D11MaskOnGL : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
    SetScreenModeParams(640, 480, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
    std::copy(BackgroundColorRGBA, BackgroundColorRGBA + 4, background_);
    for (int i = 0; i < 3; ++i) BackgroundColorRGBA[i] = 60;
    EraseDrawTarget();
    ASSERT_EQ(SetupMaskScreen(), 0);
    ASSERT_TRUE(MaskScreen.active);
    ASSERT_NE(D3D11Mask.screen, nullptr);
    ASSERT_NE(D3D11Mask.image, nullptr);
    // The pattern written into the front end's bytes and mirrored as a stamp would.
    for (int y = 0; y < kArea; ++y) {
      for (int x = 0; x < kArea; ++x) MaskScreen.bytes[y * MaskScreen.pitch + x] = Hidden(x, y) ? 0xFF : 0;
    }
    const RECT r{0, 0, kArea, kArea};
    Mask_Api_UploadMaskPattern(&r);
  }
  void TearDown() override {
    MaskScreen.reverse = 0;
    std::copy(background_, background_ + 4, BackgroundColorRGBA);
    D3D11World::TearDown();
  }
  // Pixels of the back screen that do not hold what the mask rule says after a box of colour over the corner on
  // a screen holding `before`.
  int Wrong(unsigned colour, bool reverse, const std::vector<unsigned>& before) {
    const std::vector<unsigned> now = Screen();
    int wrong = 0;
    for (int y = 0; y < kArea; ++y) {
      for (int x = 0; x < kArea; ++x) {
        const bool drawn = Hidden(x, y) == reverse;
        const unsigned want = drawn ? colour : before[y * kArea + x];
        if ((now[y * kArea + x] & 0xFFFFFF) != (want & 0xFFFFFF)) ++wrong;
      }
    }
    return wrong;
  }
  // The corner of the back screen as 0x00RRGGBB, read in one lock.
  std::vector<unsigned> Screen() {
    BASEIMAGE image{};
    const RECT r{0, 0, kArea, kArea};
    std::vector<unsigned> out;
    if (ImageFilter_ReadGraphRect(-2, &image, &r) < 0) return std::vector<unsigned>(kArea * kArea, 0xFFFFFFFF);
    for (int y = 0; y < kArea; ++y) {
      for (int x = 0; x < kArea; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 4, 4);
        out.push_back(v & 0xFFFFFF);
      }
    }
    ReleaseBaseImage(&image);
    return out;
  }
  int background_[4] = {};
};

TEST_F(D3D11MaskOnGL, ABoxChangesOnlyThePixelsItsMaskLetsThrough) {
  const std::vector<unsigned> grey = Screen();
  const unsigned red = GetColorCode(250, 20, 10);
  ASSERT_EQ(PaintBoxFilled(0, 0, kArea, kArea, red), 0);
  EXPECT_EQ(Wrong(red, false, grey), 0);

  const std::vector<unsigned> afterRed = Screen();
  MaskScreen.reverse = 1;
  const unsigned blue = GetColorCode(10, 30, 240);
  ASSERT_EQ(PaintBoxFilled(0, 0, kArea, kArea, blue), 0);
  EXPECT_EQ(Wrong(blue, true, afterRed), 0);
}

TEST_F(D3D11MaskOnGL, GrowingTheMaskScreenKeepsPatternAndContentAndMovesTheSlot) {
  const unsigned red = GetColorCode(250, 20, 10);
  ASSERT_EQ(PaintBoxFilled(0, 0, kArea, kArea, red), 0);
  ASSERT_EQ(D3D11DeviceState.RenderTarget[0], D3D11Mask.screen);
  const std::vector<uint8_t> held = ReadBack(D3D11Mask.screen, kArea);
  ID3D11Texture2D* old = D3D11Mask.screen;

  ASSERT_EQ(Mask_CreateScreen(1, 800, 600), 0);
  ASSERT_NE(D3D11Mask.screen, nullptr);
  EXPECT_NE(D3D11Mask.screen, old);
  D3D11_TEXTURE2D_DESC desc{};
  D3D11Mask.screen->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 800u);
  EXPECT_EQ(desc.Height, 600u);
  EXPECT_EQ(D3D11Mask.previousScreen, nullptr);
  EXPECT_EQ(D3D11DeviceState.RenderTarget[0], D3D11Mask.screen);
  EXPECT_EQ(ReadBack(D3D11Mask.screen, kArea), held);

  // The pattern still masks after the growth.
  const std::vector<unsigned> afterRed = Screen();
  const unsigned green = GetColorCode(20, 230, 40);
  ASSERT_EQ(PaintBoxFilled(0, 0, kArea, kArea, green), 0);
  EXPECT_EQ(Wrong(green, false, afterRed), 0);
}

}  // namespace
