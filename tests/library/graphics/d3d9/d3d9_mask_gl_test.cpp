// Masked drawing on Direct3D 9 over the OpenGL shim (Mesa's llvmpipe): a box drawn under the mask reaches exactly
// the pixels whose mask byte is 0, in every alpha-test format the device set-up may choose.
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_mask.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The side in pixels of both the window and the mask screen.
constexpr int kSize = 32;

class D3D9MaskOnGL : public D3D9World {
 protected:
  // The real shim replaces the fake here, and the background colour is saved because the test
  // overwrites it and TearDown puts it back.
  void SetUp() override {
    D3D9World::SetUp();
    d3d9fake::Uninstall();
    PlatformUseDirect3D9Shim(true);
    std::copy(BackgroundColorRGBA, BackgroundColorRGBA + 4, background_);
  }
  void TearDown() override {
    std::copy(background_, background_ + 4, BackgroundColorRGBA);
    D3D9World::TearDown();
  }
  int background_[4] = {};
};

TEST_F(D3D9MaskOnGL, DrawingReachesExactlyTheUnmaskedPixels) {
  struct CASE {
    D3DFORMAT alphaTestFormat;
    uint8_t masked;  // the byte of the masked pixels
  };
  // Each case pairs an alpha-test format with the byte written to masked pixels. It includes 0x7F
  // and 0x01, bytes too fine for the 16-bit formats' alpha, which must still mask fully.
  const CASE cases[] = {{D3DFMT_A8R8G8B8, 0xFF}, {D3DFMT_A8R8G8B8, 0x7F}, {D3DFMT_A1R5G5B5, 0x7F},
                        {D3DFMT_A4R4G4B4, 0x01}};
  const RECT area{4, 6, 28, 26};
  // Each case starts and ends the library, so the device set-up and mask screen are built anew for
  // its format.
  for (const CASE& c : cases) {
    const std::string name = std::to_string(c.alphaTestFormat) + " " + std::to_string(c.masked);
    SetScreenModeParams(kSize, kSize, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    // Slot 50 is overridden after start-up but before SetupMaskScreen, which builds the mask's
    // image texture in that slot's format.
    D3D9FormatChoices.colour[50] = c.alphaTestFormat;
    ASSERT_EQ(SetupMaskScreen(), 0) << name;
    // The background is set to a grey of 60 so that undrawn pixels can be told apart from the box
    // colour.
    for (int& v : BackgroundColorRGBA) v = 60;
    EraseDrawTarget();
    for (int y = 0; y < kSize; ++y) {
      // Pixels where (x + 2y) % 3 is 0, such as (0,0), (3,0) and (1,1), get mask byte 0 and stay
      // drawable; all others get the case's masked byte.
      for (int x = 0; x < kSize; ++x) MaskScreen.bytes[y * MaskScreen.pitch + x] = (x + 2 * y) % 3 ? c.masked : 0;
    }
    const RECT whole{0, 0, kSize, kSize};
    // The pattern is uploaded over the whole screen before the box is drawn, so the draw reads it.
    ASSERT_EQ(Mask_D3D9_UploadMaskPattern(&whole), 0);
    // The front end's masked draw: the box's rectangle copied to the mask screen, the box drawn there, and the
    // rectangle combined back.
    ASSERT_EQ(PaintBoxFilled(area.left, area.top, area.right, area.bottom, GetColorCode(0xF0, 0x10, 0x20)), 0);
    // Masked drawing is switched off before the pixels are read back.
    ASSERT_EQ(SwitchMaskDrawing(0), 0);
    std::string picture;
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        int r = 0, g = 0, b = 0;
        GetColorComponents(static_cast<uint32_t>(ReadDrawTargetPixel(x, y)), &r, &g, &b);
        const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        // A pixel should carry the box colour only if it lies inside the half-open rectangle and
        // its mask byte is 0.
        const bool drawn = inside && (x + 2 * y) % 3 == 0;
        const bool ok = drawn ? (r == 0xF0 && g == 0x10 && b == 0x20) : (r == 60 && g == 60 && b == 60);
        wrong += ok ? 0 : 1;
        // The picture marks drawn pixels x, background pixels a dot and wrong pixels !, and is
        // printed only on failure.
        picture += ok ? (drawn ? 'x' : '.') : '!';
      }
      picture += '\n';
    }
    EXPECT_EQ(wrong, 0) << name << "\n" << picture;
    LibraryEnd();
  }
}

// Growing the mask screen keeps what was drawn on the old one and the mask pattern, at their places.
TEST_F(D3D9MaskOnGL, GrowingKeepsTheDrawingAndThePattern) {
  SetScreenModeParams(kSize, kSize, 32, 60);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  // At 32x32 the mask textures start 32 wide, so growing to 48x40 has to go to 64.
  ASSERT_EQ(SetupMaskScreen(), 0);
  ASSERT_EQ(D3D9MaskScreen.textureWidth, 32);
  // Render target 0 is the mask screen while masked drawing is on.
  ASSERT_EQ(D3D9Api_Device_Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2040F0, 1.0f, 0), D3D_OK);
  // A single mask byte is set at (11,9) to check that it keeps its place after the growth.
  MaskScreen.bytes[9 * MaskScreen.pitch + 11] = 0xFF;
  const RECT whole{0, 0, kSize, kSize};
  ASSERT_EQ(Mask_D3D9_UploadMaskPattern(&whole), 0);
  ASSERT_EQ(Mask_CreateScreen(1, 48, 40), 0);
  ASSERT_EQ(D3D9MaskScreen.textureWidth, 64);
  ASSERT_EQ(D3D9MaskScreen.textureHeight, 64);
  IDirect3DSurface9* copy = nullptr;
  // The render target is copied into system memory, the only way its data can be read back.
  ASSERT_EQ(D3D9Api_Device_CreateOffscreenPlainSurface(64, 64, D3D9FormatChoices.screenFormat, D3DPOOL_SYSTEMMEM, &copy,
                                                       nullptr),
            D3D_OK);
  ASSERT_EQ(D3D9Api_Device_GetRenderTargetData(D3D9MaskScreen.screenSurface, copy), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(D3D9Api_Surface_LockRect(copy, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t drawn[2] = {};
  // Pixel (5,5) and pixel (31,31), the corner of the old 32x32 area, must both keep the cleared
  // colour.
  std::memcpy(&drawn[0], static_cast<uint8_t*>(locked.pBits) + 5 * locked.Pitch + 5 * 4, 4);
  std::memcpy(&drawn[1], static_cast<uint8_t*>(locked.pBits) + 31 * locked.Pitch + 31 * 4, 4);
  D3D9Api_Surface_UnlockRect(copy);
  copy->Release();
  EXPECT_EQ(drawn[0] & 0xFFFFFF, 0x2040F0u);
  EXPECT_EQ(drawn[1] & 0xFFFFFF, 0x2040F0u);
  ASSERT_EQ(D3D9Api_Texture_LockRect_ASync(D3D9MaskScreen.imageTexture, 0, &locked, nullptr, D3DLOCK_READONLY, nullptr),
            D3D_OK);
  const auto* texels = static_cast<const uint8_t*>(locked.pBits);
  // The mask byte sits in the fourth byte of its texel, and its right-hand neighbour stays 0.
  EXPECT_EQ(texels[9 * locked.Pitch + 11 * 4 + 3], 0xFF);
  EXPECT_EQ(texels[9 * locked.Pitch + 12 * 4 + 3], 0);
  D3D9Api_Texture_UnlockRect_ASync(D3D9MaskScreen.imageTexture, 0, nullptr);
  LibraryEnd();
}

}  // namespace
