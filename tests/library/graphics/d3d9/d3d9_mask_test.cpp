// The Direct3D 9 mask screen on the recording fake: texture sizes, the carry-over of a growth, the brackets of a
// masked draw, the upload and fill limits and the failures of the creation.
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_mask.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The fixture starts a 640x480 windowed library and sets up the mask screen. Calls counts calls to
// one method on the fake, Traced matches the trace by prefix, and Made looks for a default-pool
// texture of the given size, usage and format.
class D3D9Mask : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    SetScreenModeParams(640, 480, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    ASSERT_EQ(SetupMaskScreen(), 0);
  }
  void TearDown() override {
    LibraryEnd();
    D3D9World::TearDown();
  }
  static int Calls(const std::string& method) {
    const auto& counts = d3d9fake::Record().counts;
    const auto found = counts.find(method);
    // A method never called counts as 0 rather than adding an entry to the map.
    return found == counts.end() ? 0 : found->second;
  }
  static bool Traced(const std::string& line) {
    const auto& trace = d3d9fake::Record().trace;
    // rfind(line, 0) == 0 is a prefix test: the trace line starts with the given text.
    return std::any_of(trace.begin(), trace.end(), [&](const std::string& t) { return t.rfind(line, 0) == 0; });
  }
  static bool Made(UINT w, UINT h, DWORD usage, D3DFORMAT format) {
    const auto& t = d3d9fake::Record().textures;
    return std::any_of(t.begin(), t.end(), [&](const d3d9fake::FAKE_TEXTURE& x) {
      return x.width == w && x.height == h && x.usage == usage && x.format == format && x.pool == D3DPOOL_DEFAULT;
    });
  }
};

TEST(D3D9MaskSizes, PowersOfTwoNotBelowTheSize) {
  // Each entry pairs a size with the expected texture side: the smallest power of two not below
  // it. For example 640 gives 1024, 3 gives 4 and 0 gives 1.
  const int cases[][2] = {{640, 1024}, {480, 512}, {800, 1024}, {600, 1024}, {512, 512}, {3, 4}, {2, 2}, {1, 1}, {0, 1}};
  for (const auto& c : cases) EXPECT_EQ(Mask_D3D9_TextureSize(c[0]), c[1]) << c[0];
}

TEST_F(D3D9Mask, ScreenSizedTexturesInTheirFormats) {
  // The 640x480 screen rounds up to 1024x512.
  EXPECT_EQ(D3D9MaskScreen.textureWidth, 1024);
  EXPECT_EQ(D3D9MaskScreen.textureHeight, 512);
  // The image texture is dynamic and uses slot 50's format, and the screen texture is a render
  // target in the screen format.
  EXPECT_TRUE(Made(1024, 512, D3DUSAGE_DYNAMIC, D3D9FormatChoices.colour[50]));
  EXPECT_TRUE(Made(1024, 512, D3DUSAGE_RENDERTARGET, D3D9FormatChoices.screenFormat));
  ASSERT_NE(D3D9MaskScreen.screenSurface, nullptr);
  // Masked drawing is on (the draw-settings reset asks for it): the mask screen receives the drawing.
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], D3D9MaskScreen.screenSurface);
}

TEST_F(D3D9Mask, GrowingCarriesTheContentOverAndRebindsTheSlots) {
  IDirect3DSurface9* old = D3D9MaskScreen.screenSurface;
  ASSERT_EQ(D3D9DeviceState.renderTargets[0], old);
  // The old surface is also bound in slot 2 to check that the growth rebinds every slot that held
  // it, not just slot 0.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(old, 2), 0);
  MaskScreen.bytes[5 * MaskScreen.pitch + 7] = 0x40;
  // The second byte lies outside the 100x100 clip set next, yet must still be carried over.
  MaskScreen.bytes[200 * MaskScreen.pitch + 300] = 0x41;
  // The whole old pattern is carried over, also the part outside a smaller draw area.
  ASSERT_EQ(SetDrawClipRect(0, 0, 100, 100), 0);
  const int locksBefore = Calls("Texture.LockRect");
  // Growing to 800x600 rounds both sides up to 1024.
  ASSERT_EQ(Mask_CreateScreen(1, 800, 600), 0);
  EXPECT_EQ(D3D9MaskScreen.textureWidth, 1024);
  EXPECT_EQ(D3D9MaskScreen.textureHeight, 1024);
  EXPECT_NE(D3D9MaskScreen.screenSurface, old);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], D3D9MaskScreen.screenSurface);
  EXPECT_EQ(D3D9DeviceState.renderTargets[2], D3D9MaskScreen.screenSurface);
  // The previous textures and surface are released and cleared once their content has been copied.
  EXPECT_EQ(D3D9MaskScreen.previousScreenSurface, nullptr);
  EXPECT_EQ(D3D9MaskScreen.previousScreenTexture, nullptr);
  EXPECT_EQ(D3D9MaskScreen.previousImageTexture, nullptr);
  // The drawing of the old area survives, and the pattern is uploaded (the new texture's clearing lock and the
  // upload of the old area).
  EXPECT_TRUE(Traced("StretchRect 0 0 640 480 0 0 640 480 0"));
  EXPECT_TRUE(Traced("Texture.LockRect 0 0 0 640 480 0"));
  // Exactly two locks are made: one to clear the new texture and one to upload the old 640x480
  // area.
  EXPECT_EQ(Calls("Texture.LockRect") - locksBefore, 2);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(D3D9Api_Texture_LockRect_ASync(D3D9MaskScreen.imageTexture, 0, &locked, nullptr, 0, nullptr), D3D_OK);
  // The mask byte is stored in byte 3 of each 4-byte texel.
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[5 * locked.Pitch + 7 * 4 + 3], 0x40);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[200 * locked.Pitch + 300 * 4 + 3], 0x41);
  D3D9Api_Texture_UnlockRect_ASync(D3D9MaskScreen.imageTexture, 0, nullptr);
}

TEST_F(D3D9Mask, UploadOutsideTheDrawAreaLocksNothing) {
  const int before = Calls("Texture.LockRect");
  // The rectangle starts at x 700, beyond the 640-wide draw area, so nothing needs uploading.
  const RECT outside{700, 10, 760, 40};
  EXPECT_EQ(Mask_D3D9_UploadMaskPattern(&outside), 0);
  EXPECT_EQ(Calls("Texture.LockRect"), before);
  // The next lock fails, so an upload that does need to lock returns -1.
  d3d9fake::FailCall("Texture.LockRect", before + 1, D3DERR_INVALIDCALL);
  const RECT inside{10, 10, 20, 20};
  EXPECT_EQ(Mask_D3D9_UploadMaskPattern(&inside), -1);
}

TEST_F(D3D9Mask, SixteenBitAlphaTakesEveryNonZeroByteWhole) {
  struct CASE {
    D3DFORMAT format;
    uint8_t mask, stored;
  };
  // The 16-bit formats store any non-zero byte as a full 0xFF alpha and keep 0 as 0, while
  // A8R8G8B8 keeps the byte as it is.
  const CASE cases[] = {{D3DFMT_A1R5G5B5, 0x7F, 0xFF}, {D3DFMT_A4R4G4B4, 0x01, 0xFF}, {D3DFMT_A1R5G5B5, 0, 0},
                        {D3DFMT_A8R8G8B8, 0x7F, 0x7F}};
  for (const CASE& c : cases) {
    // The screen is released before rebuilding so that step 1 makes its textures in the case's
    // format.
    Mask_D3D9_ReleaseScreen();
    D3D9FormatChoices.colour[50] = c.format;
    ASSERT_EQ(Mask_D3D9_BuildSurfaces_Step1(640, 480), 0);
    MaskScreen.bytes[0] = c.mask;
    const RECT r{0, 0, 1, 1};
    ASSERT_EQ(Mask_D3D9_UploadMaskPattern(&r), 0);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D9Api_Texture_LockRect_ASync(D3D9MaskScreen.imageTexture, 0, &locked, nullptr, 0, nullptr), D3D_OK);
    // In a little-endian 16-bit texel the alpha bits lie in the high byte, at index 1.
    const int alphaByte = c.format == D3DFMT_A8R8G8B8 ? 3 : 1;
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[alphaByte], c.stored) << c.format << " " << int{c.mask};
    D3D9Api_Texture_UnlockRect_ASync(D3D9MaskScreen.imageTexture, 0, nullptr);
  }
}

TEST_F(D3D9Mask, FillStaysInsideATextureSmallerThanTheScreen) {
  Mask_D3D9_ReleaseScreen();
  // The 16x8 textures are smaller than the 640x480 screen.
  ASSERT_EQ(Mask_D3D9_BuildSurfaces_Step1(16, 8), 0);
  ASSERT_EQ(D3D9MaskScreen.textureWidth, 16);
  EXPECT_EQ(Mask_D3D9_FillScreen(1), 0);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(D3D9Api_Texture_LockRect_ASync(D3D9MaskScreen.imageTexture, 0, &locked, nullptr, 0, nullptr), D3D_OK);
  const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
  EXPECT_EQ(bytes[0], 0xFF);
  // This is the last byte of row 7, the end of the level.
  EXPECT_EQ(bytes[7 * locked.Pitch + 16 * 4 - 1], 0xFF);
  // The fake's lock memory has 16 spare bytes after the level: a fill of screen-sized rows would reach them.
  EXPECT_EQ(bytes[8 * locked.Pitch], 0);
  D3D9Api_Texture_UnlockRect_ASync(D3D9MaskScreen.imageTexture, 0, nullptr);
}

TEST_F(D3D9Mask, CombineLeavesTheMaskScreenBoundAndZAsItWas) {
  // Z is turned on so the test can check that the combine puts it back afterwards.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetZEnable(1), 0);
  const RECT r{10, 20, 50, 60};
  ASSERT_EQ(Mask_D3D9_DrawBegin(&r), 0);
  // DrawBegin copies the rectangle to the same place on the target surface.
  EXPECT_TRUE(Traced("StretchRect 10 20 50 60 10 20 50 60 0"));
  ASSERT_NE(D3D9MaskScreen.targetSurface, nullptr);
  const int draws = Calls("DrawPrimitiveUP");
  ASSERT_EQ(Mask_D3D9_DrawEnd(&r), 0);
  EXPECT_EQ(Calls("DrawPrimitiveUP"), draws + 1);
  // DrawEnd makes one draw of primitive type 5 (a triangle strip) with 2 primitives.
  EXPECT_TRUE(Traced("DrawPrimitiveUP 5 2 40"));
  // Afterwards the alpha test is on and passes only alpha equal to 0, the texels whose mask byte
  // is 0.
  EXPECT_EQ(D3D9DeviceState.alphaTestEnable, 1);
  EXPECT_EQ(D3D9DeviceState.alphaFunc, D3DCMP_EQUAL);
  EXPECT_EQ(D3D9DeviceState.alphaRef, 0);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], D3D9MaskScreen.screenSurface);
  EXPECT_EQ(D3D9DeviceState.zEnable, 1);
  EXPECT_EQ(D3D9DeviceState.fvf, static_cast<uint32_t>(0x2C4));
  // The next ordinary draw rebuilds its own blend state.
  EXPECT_EQ(D3D9DrawSettings.blendStateDirty, 1);
}

TEST_F(D3D9Mask, BracketsDoNothingWithMaskedDrawingOff) {
  // Switching masked drawing off moves render target 0 away from the mask screen.
  ASSERT_EQ(SwitchMaskDrawing(0), 0);
  EXPECT_NE(D3D9DeviceState.renderTargets[0], D3D9MaskScreen.screenSurface);
  const int stretches = Calls("StretchRect"), draws = Calls("DrawPrimitiveUP");
  const RECT r{10, 20, 50, 60};
  EXPECT_EQ(Mask_D3D9_DrawBegin(&r), 0);
  EXPECT_EQ(Mask_D3D9_DrawEnd(&r), 0);
  // With masked drawing off, neither bracket copies or draws anything.
  EXPECT_EQ(Calls("StretchRect"), stretches);
  EXPECT_EQ(Calls("DrawPrimitiveUP"), draws);
  ASSERT_EQ(SwitchMaskDrawing(1), 0);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], D3D9MaskScreen.screenSurface);
}

TEST_F(D3D9Mask, CreationFailuresAreLogged) {
  struct CASE {
    const char* text;
    int slot;              // colour slot emptied, or -1
    int failedCreation;    // 1: the image texture, 2: the screen texture, 0: none
  };
  const CASE cases[] = {
      {"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした", 49, 0},
      {"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした", 50, 0},
      {"マスク用イメージテクスチャの作成に失敗しました", -1, 1},
      {"マスク用スクリーンテクスチャの作成に失敗しました", -1, 2},
  };
  // The choices are saved so that each case and the test's end start from the unchanged set.
  const D3D9_FORMAT_CHOICES formats = D3D9FormatChoices;
  for (const CASE& c : cases) {
    Mask_D3D9_ReleaseScreen();
    D3D9FormatChoices = formats;
    if (c.slot >= 0) D3D9FormatChoices.colour[c.slot] = D3DFMT_UNKNOWN;
    // FailCall makes the next (1) or second-next (2) CreateTexture call fail, choosing the image
    // or screen texture by its creation order.
    if (c.failedCreation) d3d9fake::FailCall("CreateTexture", Calls("CreateTexture") + c.failedCreation, E_OUTOFMEMORY);
    // Every case makes step 1 return -1 and write its own log line.
    EXPECT_EQ(Mask_D3D9_BuildSurfaces_Step1(64, 64), -1) << c.text;
    EXPECT_TRUE(LogHas(c.text)) << c.text;
  }
  D3D9FormatChoices = formats;
}

}  // namespace
