/*
 * Tests how the Direct3D 9 back end chooses its formats and capabilities, using the recording
 * fake. The fixture sets the screen colour depth and makes a bare device with a given back-buffer
 * format. It then has the fake refuse the listed (usage, format) pairs and runs the
 * screen-and-depth choice before the colour choice. Results are read from the colour slots of
 * D3D9FormatChoices and from the log, whose lines must come in slot order. Other tests cover depth
 * fall-backs, reading and logging the device caps, the back-buffer lock test, and the pixel-format
 * table lookup.
 */
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/graphics_api.h"
#include "library/image/pixel_format.h"
#include "library/window/graphics_settings.h"
#include "platform/d3d9/fake/fake_device9.h"

namespace {

class D3D9Formats : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    // The choices are cleared for each test because a later choice keeps an earlier value whenever
    // nothing passes, so slots from a previous test could otherwise leak in.
    D3D9FormatChoices = D3D9_FORMAT_CHOICES{};
  }
  // The slots on a screen of that depth and back-buffer format, the listed (usage, format) pairs refused.
  int Choose(int bits, D3DFORMAT screen, std::initializer_list<std::pair<DWORD, D3DFORMAT>> refused) {
    GraphicsSettings.screenColorBits = bits;
    // The bare device's back-buffer format becomes the screen format that the choice starts from.
    MakeBareDevice(screen);
    // Refusals must be in place before choosing, because the choice queries the fake for each
    // candidate.
    for (const auto& r : refused) d3d9fake::RefuseFormat(r.first, r.second);
    // This must run first: the colour choice reads the screen format it stores, as the 16-bit row
    // below shows.
    Graphics_D3D9_Device_ChooseScreenAndDepthFormats();
    // Returns 0 when every required format was found and -1 when one is missing.
    return Graphics_D3D9_Device_ChooseColourFormats();
  }
  // No bounds check is made; the tests read slots up to 50.
  D3DFORMAT Slot(int i) const { return D3D9FormatChoices.colour[i]; }
};

TEST_F(D3D9Formats, ScreenDepthSlotsFollowTheScreen) {
  const struct {
    int bits;
    D3DFORMAT screen;
    D3DFORMAT expected[6];
  } cases[] = {
      {32, D3DFMT_X8R8G8B8,
       {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8}},
      {16, D3DFMT_R5G6B5,
       {D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5}},
  };
  for (const auto& c : cases) {
    // Each case forgets the back end so the second depth does not start from the first one's
    // device.
    D3D9ForgetBackEnd();
    ASSERT_EQ(Choose(c.bits, c.screen, {}), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Slot(i), c.expected[i]) << c.bits << " bits, slot " << i;
    // Slots 49 and 50 (the ones the mask screen reads) copy other rows: at 32 bits slot 49 equals
    // slot 36 and slot 50 equals slot 11, and at 16 bits they equal slots 35 and 10.
    EXPECT_EQ(Slot(49), c.bits == 32 ? Slot(36) : Slot(35));
    EXPECT_EQ(Slot(50), c.bits == 32 ? Slot(11) : Slot(10));
  }
  // The 16-bit target row tries the screen's own layout first.
  EXPECT_EQ(Slot(35), D3DFMT_R5G6B5);
}

TEST_F(D3D9Formats, WithoutDxt1TheAlphaTestFormatIsTaken) {
  // DXT1 is refused as a plain texture (usage 0), so slot 12 has no block format of its own.
  ASSERT_EQ(Choose(32, D3DFMT_X8R8G8B8, {{0, D3DFMT_DXT1}}), 0);
  // Slot 12 then takes the alpha-test format from slot 10, here A1R5G5B5, while slot 13 still
  // finds DXT2 and slot 17 follows slot 9.
  EXPECT_EQ(Slot(12), Slot(10));
  EXPECT_EQ(Slot(12), D3DFMT_A1R5G5B5);
  EXPECT_TRUE(LogHas("VUＴ１テクスチャフォーマットは使えません"));
  EXPECT_TRUE(LogHas("VUＴ２テクスチャフォーマットはD3DFMT_DXT2 です"));
  EXPECT_EQ(Slot(13), D3DFMT_DXT2);
  EXPECT_EQ(Slot(17), Slot(9));
}

TEST_F(D3D9Formats, ThirtyTwoBitTextureFallsBackToA8R8G8B8) {
  // Refusing X8R8G8B8 as a texture makes the 32-bit slot 7 fall back to A8R8G8B8.
  ASSERT_EQ(Choose(32, D3DFMT_X8R8G8B8, {{0, D3DFMT_X8R8G8B8}}), 0);
  EXPECT_EQ(Slot(7), D3DFMT_A8R8G8B8);
  EXPECT_TRUE(LogHas("32bit カラーフォーマットは D3DFMT_A8R8G8B8 です"));
  // With neither 32-bit format the 16-bit one is all there is.
  D3D9ForgetBackEnd();
  // Reset clears the fake's refusals and record, so the list passed next is the whole set refused.
  d3d9fake::Reset();
  ASSERT_EQ(Choose(32, D3DFMT_X8R8G8B8, {{0, D3DFMT_X8R8G8B8}, {0, D3DFMT_A8R8G8B8}}), 0);
  // With both 32-bit formats refused, slot 7 falls to R5G6B5 and slot 9 falls to A4R4G4B4.
  EXPECT_EQ(Slot(7), D3DFMT_R5G6B5);
  EXPECT_EQ(Slot(9), D3DFMT_A4R4G4B4);
}

TEST_F(D3D9Formats, MissingRequiredFormatEndsAfterItsText) {
  const struct {
    std::vector<D3DFORMAT> refused;
    std::string text;
  } cases[] = {
      {{D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, "使用できる 16bit カラーフォーマットが見つかりませんでした"},
      {{D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8}, "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした"},
  };
  // Each case refuses every candidate of one required group, so the choice fails with -1.
  for (const auto& c : cases) {
    D3D9ForgetBackEnd();
    d3d9fake::Reset();
    GraphicsSettings.screenColorBits = 32;
    // This uses the bare device's default screen format at 32 bits.
    MakeBareDevice();
    for (D3DFORMAT f : c.refused) d3d9fake::RefuseFormat(0, f);
    Graphics_D3D9_Device_ChooseScreenAndDepthFormats();
    EXPECT_EQ(Graphics_D3D9_Device_ChooseColourFormats(), -1) << c.text;
    const auto lines = LogLines();
    // The assertion guards lines.back() against an empty log.
    ASSERT_FALSE(lines.empty());
    // The failing text must be the last log line, so the choice logs it and then stops without
    // logging further slots.
    EXPECT_NE(lines.back().find(c.text), std::string::npos) << lines.back();
  }
}

TEST_F(D3D9Formats, TargetRowsNameX1R5G5B5WithoutTheX) {
  // With R5G6B5 refused, the 16-bit row takes X1R5G5B5. The render-target row logs it as R5G5B5,
  // and refusing L8 as a render target moves slot 41 to A8L8.
  ASSERT_EQ(Choose(32, D3DFMT_X8R8G8B8, {{0, D3DFMT_R5G6B5}, {D3DUSAGE_RENDERTARGET, D3DFMT_L8}}), 0);
  EXPECT_TRUE(LogHas("16bit カラーフォーマットは D3DFMT_X1R5G5B5 です"));
  EXPECT_TRUE(LogHas("描画用 16bit カラーフォーマットは D3DFMT_R5G5B5 です"));
  EXPECT_EQ(Slot(41), D3DFMT_A8L8);
}

TEST_F(D3D9Formats, LinesComeInTheOrderOfTheSlots) {
  ASSERT_EQ(Choose(32, D3DFMT_X8R8G8B8, {}), 0);
  // The strings are matched as prefixes, in this order, against the log produced by a choice with
  // nothing refused.
  EXPECT_TRUE(InOrder({"画面のフォーマットは D3DFMT_X8R8G8B8 です", "16bit Zバッファフォーマットは D3DFMT_D16 です",
                       "24bit Zバッファフォーマットは D3DFMT_D24X8 です", "32bit Zバッファフォーマットは D3DFMT_D32 です",
                       "16bit カラーフォーマットは D3DFMT_R5G6B5 です", "32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
                       "アルファ付き 16bit", "アルファ付き 32bit", "アルファテスト用 16bit", "アルファテスト用 32bit",
                       "VUＴ１", "VUＴ５", "ABGR 整数 16", "２チャンネル浮動小数点 32", "描画用 16bit",
                       "描画用 32bit", "描画用２チャンネル浮動小数点 32"}));
}

TEST_F(D3D9Formats, DepthFormatsFallBack) {
  GraphicsSettings.screenColorBits = 32;
  MakeBareDevice();
  // With D24X8 and D32 refused as depth-stencil formats, both wider depth slots fall back to D16.
  d3d9fake::RefuseFormat(D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24X8);
  d3d9fake::RefuseFormat(D3DUSAGE_DEPTHSTENCIL, D3DFMT_D32);
  Graphics_D3D9_Device_ChooseScreenAndDepthFormats();
  EXPECT_EQ(D3D9FormatChoices.depth24, D3DFMT_D16);
  EXPECT_EQ(D3D9FormatChoices.depth32, D3DFMT_D16);
  // Now D16 is refused as well, so no depth format passes.
  d3d9fake::RefuseFormat(D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16);
  D3D9FormatChoices.depth32 = D3DFMT_D24X8;  // an earlier set-up's choice stays when nothing passes
  Graphics_D3D9_Device_ChooseScreenAndDepthFormats();
  EXPECT_EQ(D3D9FormatChoices.depth32, D3DFMT_D24X8);
}

TEST_F(D3D9Formats, CapabilitiesAndTheirLines) {
  MakeBareDevice();
  // The fake reports vertex shader 2.0 and pixel shader 3.0, while the module's hardware vertex
  // version is set to 1.1 with mixed processing off.
  d3d9fake::SetShaderVersions(D3DVS_VERSION(2, 0), D3DPS_VERSION(3, 0));
  D3D9Module.mixedVertexProcessing = 0;
  D3D9Module.halVertexShaderVersion = D3DVS_VERSION(1, 1);
  Graphics_D3D9_Device_ReadCaps();
  // Both 2.0 flags are set because both versions reach 2.0.
  EXPECT_EQ(D3D9Caps.vertexShader20, 1);
  EXPECT_EQ(D3D9Caps.pixelShader20, 1);
  EXPECT_EQ(D3D9Caps.vertexShader30, 0);
  EXPECT_EQ(D3D9Caps.pixelShader30, 0);  // both 3.0 flags go when either version is below
  // These values come from the fake's caps: 4 render targets and 4096-texel textures.
  EXPECT_EQ(GraphicsDeviceCaps.renderTargetCount, 4);
  EXPECT_EQ(GraphicsDeviceCaps.maxTextureWidth, 4096);
  Graphics_D3D9_Device_LogCaps();
  EXPECT_TRUE(InOrder({"一度に描画できるプリミティブの最大数:1048575", "対応している最大頂点インデックス:16777215",
                       "同時にレンダリングできるバッファの数:4", "最大テクスチャサイズ　幅:4096 高さ:4096",
                       "テクスチャステージテンポラリレジスタ：使用可", "減算合成のハードウェア対応：ネイティブ",
                       "ハードウェア頂点シェーダーバージョンコード：101",
                       "エミュレーション頂点シェーダーバージョンコード：200", "ピクセルシェーダーバージョンコード：300"}));
  // The adapter's driver and description are logged, and the description is also stored as UTF-16
  // in the caps.
  Graphics_D3D9_Device_LogAdapter();
  EXPECT_TRUE(LogHas("Driver:fake.dll  Description:Fake Adapter"));
  EXPECT_EQ(std::u16string(GraphicsDeviceCaps.adapterDescription), u"Fake Adapter");
}

TEST_F(D3D9Formats, LockTestSquareFitsTheScreen) {
  // The test square's side follows the screen size: 128 for 320x240 and 256 for 640x480.
  EXPECT_EQ(Graphics_D3D9_LockTestSize(320, 240), 128);
  EXPECT_EQ(Graphics_D3D9_LockTestSize(640, 480), 256);
  GraphicsSettings.screenWidth = 320;
  GraphicsSettings.screenHeight = 240;
  MakeBareDevice();
  // The screen format is set directly because no format choice has run on this bare device.
  D3D9FormatChoices.screenFormat = D3DFMT_X8R8G8B8;
  Graphics_D3D9_Device_RunLockTest();
  EXPECT_EQ(d3d9fake::Record().counts.at("CreateOffscreenPlainSurface"), 6);  // two per pass, three passes
  // The surfaces are made at the 128 side found for 320x240.
  EXPECT_NE(d3d9fake::TraceText().find("CreateOffscreenPlainSurface 128 128"), std::string::npos);
  EXPECT_TRUE(LogHas("バックバッファロック転送の時間:"));
  // A failing render-target copy in the last pass: the lock is not used.
  d3d9fake::Reset();
  // The third GetRenderTargetData call fails, and with one call per pass that is the last pass.
  d3d9fake::FailCall("GetRenderTargetData", 3, D3DERR_INVALIDCALL);
  Graphics_D3D9_Device_RunLockTest();
  // A single failed pass is enough to turn the back-buffer lock off and log that it cannot be
  // used.
  EXPECT_EQ(D3D9Caps.useBackBufferLock, 0);
  EXPECT_TRUE(LogHas("バックバッファはロックできません"));
}

TEST(D3D9PixelFormat, DescribesTheTable) {
  // Lookups return a pointer into a fixed table: repeated lookups give the same pointer, and
  // formats absent from the table, such as DXT1, give null.
  const PIXELFORMAT* f = Graphics_D3D9_Format_GetPixelFormat(D3DFMT_X1R5G5B5);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->colorBits, 16);
  // X1R5G5B5 has red in bits 10 to 14 and no alpha bits.
  EXPECT_EQ(f->redMask, 0x7C00u);
  EXPECT_EQ(f->alphaMask, 0u);
  f = Graphics_D3D9_Format_GetPixelFormat(D3DFMT_A2B10G10R10);
  ASSERT_NE(f, nullptr);
  // A2B10G10R10 has blue in bits 20 to 29 and alpha in the top two bits.
  EXPECT_EQ(f->blueMask, 0x3FF00000u);
  EXPECT_EQ(f->alphaMask, 0xC0000000u);
  f = Graphics_D3D9_Format_GetPixelFormat(D3DFMT_G16R16F);
  ASSERT_NE(f, nullptr);
  // G16R16F is two 16-bit float channels, four bytes per pixel.
  EXPECT_EQ(f->channelCount, 2);
  EXPECT_EQ(f->channelBits, 16);
  EXPECT_EQ(f->isFloat, 1);
  EXPECT_EQ(f->bytesPerPixel, 4);
  EXPECT_EQ(Graphics_D3D9_Format_GetPixelFormat(D3DFMT_DXT1), nullptr);
  EXPECT_EQ(Graphics_D3D9_Format_GetPixelFormat(D3DFMT_X8R8G8B8), Graphics_D3D9_Format_GetPixelFormat(D3DFMT_X8R8G8B8));
}

}  // namespace
