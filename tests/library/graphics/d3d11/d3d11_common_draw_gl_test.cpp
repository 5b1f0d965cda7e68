// Draws through the Direct3D 11 back end's common buffers on the OpenGL shim (Mesa's llvmpipe): a triangle list
// and an indexed strip land on the pixels their screen positions name.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/graphics_api.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kSize = 16;

class D3D11CommonDrawOnGL : public D3D11World {
 protected:
  // Runs the base set-up first, then removes the recording fake and selects the Direct3D 11 shim,
  // so the draws below are rasterised through OpenGL and their pixels can be read back.
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
  }
  // Releases the test's own objects before the base tear-down, so they are already gone when the
  // base checks run, even after a failed ASSERT has cut the test body short.
  void TearDown() override {
    ReleaseHeld();
    D3D11World::TearDown();
  }
  // The test's own objects, with their counters.
  void ReleaseHeld() {
    // The view is released before the texture it was made from.
    if (view_) D3D11Api_ReleaseRenderTargetView(view_);
    if (target_) D3D11Api_ReleaseTexture2D(target_);
    if (vertexShader_) D3D11Api_ReleaseVertexShader(vertexShader_);
    if (pixelShader_) D3D11Api_ReleasePixelShader(pixelShader_);
    // Clearing the pointers makes a second call a no-op, so the explicit call at the end of the
    // test and the one in TearDown never release an object twice.
    view_ = nullptr;
    target_ = nullptr;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
  }
  // Each field holds the one reference its Create call returned; ReleaseHeld gives it back.
  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* view_ = nullptr;
  ID3D11VertexShader* vertexShader_ = nullptr;
  ID3D11PixelShader* pixelShader_ = nullptr;
};

TEST_F(D3D11CommonDrawOnGL, AListAndAnIndexedStripLandOnTheirPixels) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);

  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = desc.Height = kSize;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  ASSERT_EQ(D3D11Api_Device_CreateTexture2D(&desc, nullptr, &target_), S_OK);
  // The members keep ownership, so TearDown still releases whatever was made before a failing
  // ASSERT; the locals only shorten the calls below.
  ID3D11Texture2D* target = target_;
  ASSERT_EQ(D3D11Api_Device_CreateRenderTargetView(target, nullptr, &view_), S_OK);
  ID3D11RenderTargetView* view = view_;
  const D3D11_SHADER_CODE vertexCode = Graphics_D3D11_ShaderCode_BaseVertex(D3D11_VERTEX_FORMAT_NOTEX_2D);
  ASSERT_EQ(D3D11Api_Device_CreateVertexShader(vertexCode.code, vertexCode.size, nullptr, &vertexShader_), S_OK);
  ID3D11VertexShader* vertexShader = vertexShader_;
  const std::string pixelText = "//zarv ps\nvoid main() { SV_Target0 = zarv_color0; }\n";
  ASSERT_EQ(D3D11Api_Device_CreatePixelShader(pixelText.data(), pixelText.size(), nullptr, &pixelShader_), S_OK);
  ID3D11PixelShader* pixelShader = pixelShader_;

  // The screen's depth buffer has another size: without it the target alone is bound.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target, view, 0), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportEasy(0, 0, kSize, kSize), 0);
  const float black[4] = {0, 0, 0, 1};
  D3D11Api_Context_ClearRenderTargetView(view, black);
  // Pixels to clip space, y down.
  FMATRIX4 screen{};
  // Row-vector form with the translation in row 3. Pixel x 8 gives 8 × 2/16 − 1 = 0, the centre.
  // Pixel y 16 gives 16 × (−2/16) + 1 = −1, the bottom edge.
  screen.m[0][0] = 2.0f / kSize;
  screen.m[1][1] = -2.0f / kSize;
  screen.m[2][2] = 1.0f;
  screen.m[3][0] = -1.0f;
  screen.m[3][1] = 1.0f;
  screen.m[3][3] = 1.0f;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetScreenMatrix(&screen), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexShader(vertexShader, 0), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShader(pixelShader, 0), 0);

  const bool bgra = GraphicsDeviceCaps.vertexColorBGRA != 0;
  // The packed red depends on the vertex colour order: with BGRA, red sits in bits 16 to 23,
  // otherwise in bits 0 to 7. Green is in bits 8 to 15 either way.
  const uint32_t red = bgra ? 0xFFFF0000u : 0xFF0000FFu;
  const uint32_t green = 0xFF00FF00u;
  // Two triangles over x 0..8, y 0..16.
  const VERTEX_NOTEX_2D list[6] = {{0, 0, 0, 1, red},  {8, 0, 0, 1, red},  {0, 16, 0, 1, red},
                                   {8, 0, 0, 1, red},  {8, 16, 0, 1, red}, {0, 16, 0, 1, red}};
  // Six vertices make two triangles that share the diagonal from (8, 0) to (0, 16) and together
  // cover the left half.
  ASSERT_EQ(Graphics_D3D11_CommonVB_Draw(D3D11_VERTEX_FORMAT_NOTEX_2D, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, list, 6,
                                         0),
            0);
  // A strip over x 8..16, y 0..8.
  const VERTEX_NOTEX_2D strip[4] = {
      {8, 0, 0, 1, green}, {16, 0, 0, 1, green}, {8, 8, 0, 1, green}, {16, 8, 0, 1, green}};
  // Indices 0 to 3 make the strip's triangles (0, 1, 2) and (1, 2, 3), which cover the top-right
  // quarter.
  const uint16_t indices[4] = {0, 1, 2, 3};
  ASSERT_EQ(Graphics_D3D11_CommonVB_DrawIndexed(D3D11_VERTEX_FORMAT_NOTEX_2D, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP,
                                                strip, 4, indices, 4, DXGI_FORMAT_R16_UINT, 0),
            0);

  const std::vector<uint8_t> pixels = ReadBack(target, kSize);
  ASSERT_EQ(pixels.size(), size_t{kSize * kSize * 4});
  // Each texel of the R8G8B8A8 readback is repacked as 0xRRGGBB, with alpha dropped, so it can be
  // compared with the expected values below.
  const auto at = [&](int x, int y) {
    const uint8_t* p = &pixels[(y * kSize + x) * 4];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  EXPECT_EQ(at(1, 1), 0xFF0000u);
  EXPECT_EQ(at(7, 15), 0xFF0000u);
  EXPECT_EQ(at(8, 0), 0x00FF00u);
  EXPECT_EQ(at(15, 7), 0x00FF00u);
  // The centre of pixel (12, 8) is at y 8.5, just below the strip's bottom edge at 8, so the pixel
  // keeps the clear colour. Pixel (15, 15) lies outside both shapes.
  EXPECT_EQ(at(12, 8), 0x000000u);
  EXPECT_EQ(at(15, 15), 0x000000u);

  // Unbinds the target and the shaders before ReleaseHeld, so the state cache points at nothing
  // that is about to be freed when the counters are checked.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0), 0);
  Graphics_D3D11_StateCache_SetVertexShader(nullptr, 0);
  Graphics_D3D11_StateCache_SetPixelShader(nullptr, 0);
  ReleaseHeld();
  ASSERT_EQ(LibraryEnd(), 0);
  EXPECT_TRUE(CountersAllZero());
}

}  // namespace
