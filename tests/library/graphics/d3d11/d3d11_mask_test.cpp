// The mask screen's device objects on the recording Direct3D 11 fake: a missing format or a view that cannot be
// made fails the build step (so that no mask screen counts as made without its objects), and a growth with no
// earlier mask screen uploads the old bytes without drawing from a screen that does not exist.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_mask.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

namespace {

class D3D11MaskObjects : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
    Mask_D3D11_ReleaseScreen();
  }
  void TearDown() override {
    Mask_D3D11_ReleaseScreen();
    D3D11World::TearDown();
  }
  static int Calls(const char* method) {
    const auto& counts = d3d11fake::Record().counts;
    return counts.count(method) ? counts.at(method) : 0;
  }
};

TEST_F(D3D11MaskObjects, AMissingFormatOrAFailedViewFailsTheBuildStep) {
  struct CASE {
    const char* name;
    int format;              // table entry cleared, or -1
    const char* failMethod;  // the first call of it fails, or null
    const char* message;
  };
  const CASE cases[] = {
      {"no colour buffer format", 49, nullptr, "マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした"},
      {"no alpha buffer format", 50, nullptr,
       "マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした"},
      {"mask image view", -1, "CreateShaderResourceView",
       "マスクイメージテクスチャ用シェーダーリソースビューの作成に失敗しました"},
      {"mask screen target view", -1, "CreateRenderTargetView",
       "マスクスクリーンテクスチャ用レンダーターゲットビューの作成に失敗しました"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    Mask_D3D11_ReleaseScreen();
    const int saved = c.format >= 0 ? D3D11FormatTable.format[c.format] : 0;
    if (c.format >= 0) D3D11FormatTable.format[c.format] = 0;
    if (c.failMethod) d3d11fake::FailCall(c.failMethod, Calls(c.failMethod) + 1, E_FAIL);
    const int before = CountLines(c.message);
    EXPECT_EQ(Mask_D3D11_BuildSurfaces_Step1(32, 16), -1);
    EXPECT_EQ(CountLines(c.message), before + 1);
    if (c.format >= 0) D3D11FormatTable.format[c.format] = saved;
  }
  Mask_D3D11_ReleaseScreen();
  EXPECT_EQ(Mask_D3D11_BuildSurfaces_Step1(32, 16), 0);
  EXPECT_NE(D3D11Mask.screenTarget, nullptr);
}

TEST_F(D3D11MaskObjects, AGrowthWithoutAnEarlierScreenUploadsWithoutDrawing) {
  ASSERT_EQ(Mask_D3D11_BuildSurfaces_Step1(32, 16), 0);
  // The old screen is gone (a failed build, say): step 0 keeps nothing aside.
  Mask_D3D11_ReleaseScreen();
  ASSERT_EQ(Mask_D3D11_BuildSurfaces_Step0(), 0);
  ASSERT_EQ(Mask_D3D11_BuildSurfaces_Step1(64, 32), 0);
  const int draws = Calls("Draw");
  const size_t updates = d3d11fake::Record().updates.size();
  uint8_t bytes[64 * 32] = {};
  const MASK_SCREEN saved = MaskScreen;
  MaskScreen.bytes = bytes;
  MaskScreen.pitch = 64;
  EXPECT_EQ(Mask_D3D11_BuildSurfaces_Step2(32, 16), 0);
  MaskScreen.bytes = saved.bytes;
  MaskScreen.pitch = saved.pitch;
  EXPECT_EQ(Calls("Draw"), draws);
  ASSERT_EQ(d3d11fake::Record().updates.size(), updates + 1);
  const d3d11fake::FAKE_UPDATE& u = d3d11fake::Record().updates.back();
  EXPECT_EQ(u.box.right, 32u);
  EXPECT_EQ(u.box.bottom, 16u);
  EXPECT_EQ(u.rowPitch, 64u);
}

}  // namespace
