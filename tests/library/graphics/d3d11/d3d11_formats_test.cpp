// The format choice on the fake's CheckFormatSupport, and the transfer formats' pixel formats.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/graphics_api.h"
#include "library/image/pixel_format.h"
#include "platform/d3d11/fake/fake_device.h"

namespace {

class D3D11Formats : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    // ASSERT rather than EXPECT: a fatal failure in SetUp skips the test body, so no test re-runs
    // the choice after a failed start or on another graphics API's table.
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  }
  // The choice again, as the next device set-up makes it, with the lines it logs.
  std::vector<std::string> Choose(int screenBits) {
    const size_t before = LogLines().size();
    // Rewrites D3D11FormatTable from the fake's current CheckFormatSupport answers. Tests change
    // those answers with SetFormatSupport before calling.
    Graphics_D3D11_Device_ChooseFormats(screenBits);
    auto lines = LogLines();
    return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
  }
  // Matches whole lines only, not substrings, and returns false on an empty list.
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines) {
      if (l == text) return true;
    }
    return false;
  }
  // Reads the table's format array directly, with no range check on the index.
  static int32_t Entry(int index) { return D3D11FormatTable.format[index]; }
};

// Keeps only the 2D-texture support bit. A format given this mask stays a texture candidate but
// loses its depth and drawable uses.
constexpr UINT kTextureOnly = D3D11_FORMAT_SUPPORT_TEXTURE2D;

// Runs on the fake's default support, where every candidate passes, so each entry shows its first
// candidate.
TEST_F(D3D11Formats, EveryCandidateUsableTakesTheFirst) {
  auto lines = Choose(16);
  EXPECT_EQ(Entry(0), 28);
  EXPECT_EQ(Entry(5), 28);
  EXPECT_EQ(Entry(6), DXGI_FORMAT_B5G6R5_UNORM);
  EXPECT_EQ(Entry(7), DXGI_FORMAT_B8G8R8X8_UNORM);
  EXPECT_EQ(Entry(8), DXGI_FORMAT_B4G4R4A4_UNORM);
  EXPECT_EQ(Entry(10), DXGI_FORMAT_B5G5R5A1_UNORM);
  EXPECT_EQ(Entry(12), DXGI_FORMAT_BC1_UNORM);
  EXPECT_EQ(Entry(13), 28);
  EXPECT_EQ(Entry(18), DXGI_FORMAT_BC7_UNORM_SRGB);
  // Entries 19 and 23 hold 0 even with full support.
  EXPECT_EQ(Entry(19), 0);
  EXPECT_EQ(Entry(23), 0);
  EXPECT_EQ(Entry(27), DXGI_FORMAT_R8_UNORM);
  EXPECT_EQ(Entry(35), DXGI_FORMAT_B5G6R5_UNORM);
  EXPECT_EQ(Entry(36), DXGI_FORMAT_B8G8R8X8_UNORM);
  EXPECT_EQ(Entry(50), DXGI_FORMAT_R8_UNORM);
  // The depth arrays are indexed by Z-buffer depth: index 1 is the 24-bit choice and index 2 the
  // 32-bit one, as the logged lines confirm. The 32-bit texture is typeless so that both a depth
  // view and a float shader view can be made over it.
  EXPECT_EQ(D3D11FormatTable.depthStencilView[1], DXGI_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(D3D11FormatTable.depthTexture[2], DXGI_FORMAT_R32_TYPELESS);
  EXPECT_EQ(D3D11FormatTable.depthShaderView[2], DXGI_FORMAT_R32_FLOAT);
  // The lines in the table's order.
  const std::vector<std::string> expected = {
      "画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
      "16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
      "24bit Zバッファフォーマットは DXGI_FORMAT_D24_UNORM_S8_UINT です",
      "32bit Zバッファフォーマットは DXGI_FORMAT_D32_FLOAT です",
      "16bit カラーフォーマットは DXGI_FORMAT_B5G6R5_UNORM です",
      "32bit カラーフォーマットは DXGI_FORMAT_B8G8R8X8_UNORM です",
      "アルファ付き 16bit カラーフォーマットは DXGI_FORMAT_B4G4R4A4_UNORM です",
      "アルファ付き 32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
      "アルファテスト用 16bit カラーフォーマットは DXGI_FORMAT_B5G5R5A1_UNORM です",
      "アルファテスト用 32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
      "VUＴ１テクスチャフォーマットは DXGI_FORMAT_BC1_UNORM です",
      "VUＴ２テクスチャフォーマットは使えません",
      "VUＴ３テクスチャフォーマットは DXGI_FORMAT_BC2_UNORM です",
      "VUＴ４テクスチャフォーマットは使えません",
      "VUＴ５テクスチャフォーマットは DXGI_FORMAT_BC3_UNORM です",
      "BC7_UNORM テクスチャフォーマットは DXGI_FORMAT_BC7_UNORM です",
      "BC7_UNORM_SRGB テクスチャフォーマットは DXGI_FORMAT_BC7_UNORM_SRGB です",
      "ABGR 整数 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16B16A16_UNORM です",
  };
  // ASSERT_GE keeps lines[i] in range before the loop indexes it. Only the first 18 lines are
  // checked in order.
  ASSERT_GE(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
  EXPECT_EQ(lines.back(), "描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32G32_FLOAT です");
  // Pins the total at 42 lines, so any added or removed format line changes this count.
  EXPECT_EQ(lines.size(), 42u);
}

TEST_F(D3D11Formats, WithoutSixteenBitFormatsEntriesSixAndSevenAreRGBA8) {
  // A mask of 0 makes the fake report no support at all, so the choice skips that format.
  for (DXGI_FORMAT f : {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM}) {
    d3d11fake::SetFormatSupport(f, 0);
  }
  auto lines = Choose(16);
  EXPECT_EQ(Entry(6), 28);
  EXPECT_EQ(Entry(7), 28);
  EXPECT_TRUE(Has(lines, "16bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です"));
  EXPECT_TRUE(Has(lines, "32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です"));
  EXPECT_EQ(Entry(10), 28);
  // BC1 is unaffected, so the removals reach only the colour entries.
  EXPECT_EQ(Entry(12), DXGI_FORMAT_BC1_UNORM);
  EXPECT_EQ(Entry(35), 28);  // 85 and 88 missing: the drawable 16-bit entry takes R8G8B8A8
}

// Removes only B8G8R8X8, which shows the 32-bit colour entry falls to another 32-bit format rather
// than copying entry 6.
TEST_F(D3D11Formats, WithoutB8G8R8X8ThirtyTwoBitColourStaysThirtyTwoBits) {
  d3d11fake::SetFormatSupport(DXGI_FORMAT_B8G8R8X8_UNORM, 0);
  auto lines = Choose(16);
  EXPECT_EQ(Entry(6), DXGI_FORMAT_B5G6R5_UNORM);
  EXPECT_EQ(Entry(7), 28);  // not entry 6's 16-bit format
  EXPECT_TRUE(Has(lines, "32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です"));
}

TEST_F(D3D11Formats, WithoutDeepDepthFormatsTheDepthTriplesFallBack) {
  // D24 stays usable as a texture but not as depth, so the 24-bit triple has to fall back.
  d3d11fake::SetFormatSupport(DXGI_FORMAT_D24_UNORM_S8_UINT, kTextureOnly);  // no depth use
  auto lines = Choose(16);
  const D3D11_FORMAT_TABLE& t = D3D11FormatTable;
  // The fallback goes down to the 16-bit triple, not up to D32, and all three parts switch
  // together. The 32-bit triple keeps D32_FLOAT.
  EXPECT_EQ(t.depthTexture[1], DXGI_FORMAT_D16_UNORM);
  EXPECT_EQ(t.depthShaderView[1], DXGI_FORMAT_R16_UNORM);
  EXPECT_EQ(t.depthStencilView[1], DXGI_FORMAT_D16_UNORM);
  EXPECT_EQ(t.depthStencilView[2], DXGI_FORMAT_D32_FLOAT);
  EXPECT_TRUE(Has(lines, "24bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です"));

  // Support changes accumulate within a test: D24 is still texture-only, so with D32 gone as well
  // every depth index collapses to the 16-bit triple.
  d3d11fake::SetFormatSupport(DXGI_FORMAT_D32_FLOAT, 0);
  lines = Choose(16);
  // Streaming depth into each check names the failing index.
  for (int depth = 0; depth < 3; ++depth) {
    EXPECT_EQ(t.depthTexture[depth], DXGI_FORMAT_D16_UNORM) << depth;
    EXPECT_EQ(t.depthShaderView[depth], DXGI_FORMAT_R16_UNORM) << depth;
    EXPECT_EQ(t.depthStencilView[depth], DXGI_FORMAT_D16_UNORM) << depth;
  }
  EXPECT_TRUE(Has(lines, "32bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です"));
}

// Choosing twice in one test shows the entry is rewritten on every choice. It copies entry 35 at
// 16 bits and entry 36 at 32 bits.
TEST_F(D3D11Formats, TheScreenDrawableEntryFollowsTheScreenDepth) {
  Choose(16);
  EXPECT_EQ(Entry(D3D11_FORMAT_SCREEN_DRAWABLE), Entry(35));
  EXPECT_EQ(Entry(D3D11_FORMAT_SCREEN_DRAWABLE), DXGI_FORMAT_B5G6R5_UNORM);
  Choose(32);
  EXPECT_EQ(Entry(D3D11_FORMAT_SCREEN_DRAWABLE), Entry(36));
  EXPECT_EQ(Entry(D3D11_FORMAT_SCREEN_DRAWABLE), DXGI_FORMAT_B8G8R8X8_UNORM);
}

TEST_F(D3D11Formats, UnusableCandidatesGiveFallbacksOrTheNoFormatTexts) {
  // Block compression gone: the entries take their fall-back entries.
  for (DXGI_FORMAT f : {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC7_UNORM}) {
    d3d11fake::SetFormatSupport(f, 0);
  }
  // Drawable use of R8G8B8A8 gone (texture use kept), and every one-channel 8-bit format gone.
  d3d11fake::SetFormatSupport(DXGI_FORMAT_R8G8B8A8_UNORM, kTextureOnly);
  d3d11fake::SetFormatSupport(DXGI_FORMAT_R8_UNORM, 0);
  d3d11fake::SetFormatSupport(DXGI_FORMAT_R8G8_UNORM, 0);
  auto lines = Choose(32);
  // Fallbacks differ per entry: entry 12 takes entry 10's value, while entries 14 and 17 take 28.
  // BC3, which is still supported, keeps entry 16.
  EXPECT_EQ(Entry(12), Entry(10));
  EXPECT_EQ(Entry(14), 28);
  EXPECT_EQ(Entry(17), 28);
  EXPECT_EQ(Entry(16), DXGI_FORMAT_BC3_UNORM);
  EXPECT_TRUE(Has(lines, "VUＴ１テクスチャフォーマットは使えません"));
  EXPECT_TRUE(Has(lines, "VUＴ３テクスチャフォーマットは使えません"));
  EXPECT_TRUE(Has(lines, "BC7_UNORM テクスチャフォーマットは使えません"));
  EXPECT_EQ(Entry(27), 28);  // texture use: R8G8B8A8 is still a candidate
  // With no candidate left these entries hold 0, and a not-found line is logged in place of a
  // format line.
  EXPECT_EQ(Entry(37), 0);
  EXPECT_EQ(Entry(41), 0);
  EXPECT_EQ(Entry(45), 0);
  EXPECT_TRUE(Has(lines, "使用できるアルファ付き 32bit 描画可能カラーフォーマットが見つかりませんでした"));
  EXPECT_TRUE(Has(lines, "使用できる描画用１チャンネル整数 8 ビット型カラーフォーマットがありませんでした"));
  // The not-found line replaces the format line rather than being logged alongside it.
  EXPECT_FALSE(Has(lines, "描画用アルファ付き 32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です"));
}

TEST(D3D11TransferFormats, SeventeenFormatsHaveTheirPixelFormats) {
  const PIXELFORMAT* rgba = Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->colorBits, 32);
  // Red sits in the lowest byte and alpha in the highest.
  EXPECT_EQ(rgba->redMask, 0xFFu);
  EXPECT_EQ(rgba->alphaMask, 0xFF000000u);
  const PIXELFORMAT* r565 = Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT_B5G6R5_UNORM);
  ASSERT_NE(r565, nullptr);
  // In the 5-6-5 layout, green occupies bits 5 through 10.
  EXPECT_EQ(r565->greenMask, 0x07E0u);
  EXPECT_EQ(r565->alphaWidth, 0);
  const PIXELFORMAT* half4 = Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT_R16G16B16A16_FLOAT);
  ASSERT_NE(half4, nullptr);
  EXPECT_EQ(half4->channelCount, 4);
  EXPECT_EQ(half4->channelBits, 16);
  EXPECT_EQ(half4->isFloat, 1);
  int known = 0;
  // Scans DXGI values 0 to 129, counting each non-null result as 1.
  for (int f = 0; f < 130; ++f) known += Graphics_D3D11_FormatPixelFormat(static_cast<DXGI_FORMAT>(f)) != nullptr;
  EXPECT_EQ(known, 17);
  EXPECT_EQ(Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT_BC1_UNORM), nullptr);
  // A second lookup returns the same pointer.
  EXPECT_EQ(Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM), rgba);  // built once
}

}  // namespace
