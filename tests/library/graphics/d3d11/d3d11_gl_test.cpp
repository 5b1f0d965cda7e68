// The Direct3D 11 device on the OpenGL shim (Mesa's llvmpipe): a whole start-up and end, twice, and the formats
// the GL layer's own answers choose.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/graphics_api.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/include/win_d3d11.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Uninstalls the recording fake and turns on the shim, so devices in these tests come from the
// OpenGL layer.
class D3D11OnGL : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
  }
};

TEST_F(D3D11OnGL, TwoDevicesComeUpAndGoDownWithOneAdapterEnumeration) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_NE(D3D11Module.lookupVolumeView, nullptr);
  ASSERT_EQ(LibraryEnd(), 0);
  // After the first end, every object counter is back at zero before the second device starts.
  EXPECT_TRUE(CountersAllZero());
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  ASSERT_EQ(LibraryEnd(), 0);

  // Checks that these lines appear in this order. The second device's entries omit the adapter
  // lines, and the counts below confirm the adapters were enumerated once.
  EXPECT_TRUE(InOrder({
      "d3d11.dll の読み込み.... 成功",
      "dxgi.dll の読み込み.... 成功",
      "IDXGIFactory2 を作成します.... 成功",
      "IDXGIAdapter を列挙",
      "\tAdapter No.0 Desc:",
      "\t\tOutput Device No.0 Name:\\\\.\\DISPLAY1",
      "IDXGIAdapter を取得します.... 成功",
      "ID3D11Device オブジェクトを取得します.... 成功",
      "Graphics Device:llvmpipe",
      "使用する機能レベル:D3D_FEATURE_LEVEL_11_0",
      "最大テクスチャサイズ　幅:16384 高さ:16384",
      "dxgi.dll の解放 1",
      "Direct3D11 のオブジェクト合計数 : 0",
      // The second device.
      "d3d11.dll の読み込み.... 成功",
      "ID3D11Device オブジェクトを取得します.... 成功",
      "Graphics Device:llvmpipe",
      "Direct3D11 のオブジェクト合計数 : 0",
  }));
  EXPECT_EQ(CountLines("IDXGIAdapter を列挙"), 1);
  EXPECT_EQ(CountLines("Adapter No.0"), 1);
  EXPECT_EQ(DumpCounterLines(), 0);
  // The only failure allowed in the log is the IDXGIDevice1 acquisition.
  EXPECT_EQ(CountLines("失敗"), CountLines("IDXGIDevice1 を取得します.... 失敗"));
}

TEST_F(D3D11OnGL, TheGLLayersAnswersChooseTheCheckedInFormats) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  std::string chosen;
  // Collects the chosen-format lines from the screen format through the two-channel float format.
  for (const std::string& line : LinesBetween("画面のフォーマットは", "描画用２チャンネル浮動小数点 32 ビット型")) {
    chosen += line + "\n";
  }
  const std::string path = std::string(ZARV_FIXTURES_DIR) + "/d3d11/gl_format_choice.txt";
  // When ZARV_UPDATE_GOLDEN is set, this run's choice is written to the fixture before it is read
  // back, so the comparison then passes. Binary mode keeps the "\n" line endings byte for byte.
  if (std::getenv("ZARV_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << chosen;
  std::ifstream in(path, std::ios::binary);
  // A missing fixture fails here, with its path in the message.
  ASSERT_TRUE(in) << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(chosen, expected.str());
}

}  // namespace
