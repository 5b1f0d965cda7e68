// The blend step and the library's pixel shaders drawn on the OpenGL shim (Mesa's llvmpipe): each kind through the
// programmable shader and through the generated fixed-function program against the kind maths that Direct3D 11's
// shaders are held to.
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/graphics_api.h"
#include "library/system/library_init.h"
#include "library/window/graphics_settings.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr UINT kSize = 8;

class D3D9BlendOnGL : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    d3d9fake::Uninstall();
    PlatformUseDirect3D9Shim(true);
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    ASSERT_EQ(D3D9Api_Device_CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                           &target_, nullptr),
              D3D_OK);
    ASSERT_EQ(D3D9Api_Texture_GetSurfaceLevel(target_, 0, &targetSurface_), D3D_OK);
    ASSERT_EQ(D3D9Api_Device_CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack_,
                                                         nullptr),
              D3D_OK);
  }
  void TearDown() override {
    if (D3D9Api_IsDeviceCreated()) {
      D3D9DrawSettings.texture = D3D9DrawSettings.blendTexture = nullptr;
      for (int s = 0; s < D3D9_TEXTURE_STAGES; ++s) D3D9Api_Device_SetTexture(static_cast<DWORD>(s), nullptr);
      for (auto& stage : D3D9DeviceState.stages) stage.texture = nullptr;
      D3D9Api_Device_SetRenderTarget(0, D3D9Module.backBuffer);
    }
    for (IUnknown* o : std::initializer_list<IUnknown*>{readBack_, targetSurface_, target_}) {
      if (o) o->Release();
    }
    for (IDirect3DTexture9* t : textures_) t->Release();
    LibraryEnd();
    D3D9World::TearDown();
  }
  // A managed texture of kSize x kSize texels, each given as 0xAARRGGBB by the function of its position.
  IDirect3DTexture9* Texture(const std::function<uint32_t(int x, int y)>& texel) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3D9Api_Device_CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < static_cast<int>(kSize); ++x) row[x] = texel(x, y);
    }
    t->UnlockRect(0);
    textures_.push_back(t);
    return t;
  }
  // Clears the target to clear, draws the whole target as one quad of the blend vertex format (blend texture
  // coordinates first) with the diffuse colour, and reads it back as 0xAARRGGBB.
  std::vector<uint32_t> Draw(uint32_t diffuse, uint32_t clear, bool programmable) {
    D3D9Api_Device_SetRenderTarget(0, targetSurface_);
    D3DVIEWPORT9 viewport{0, 0, kSize, kSize, 0.0f, 1.0f};
    D3D9Api_Device_SetViewport(&viewport);
    D3D9Api_Device_Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    D3D9Api_Device_SetRenderState(D3DRS_ZENABLE, 0);
    D3D9Api_Device_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The blend vertex format's specular is white for the rule's specular stage; it is not added to the colour.
    Graphics_D3D9_StateCache_SetSpecularEnable(0);
    D3D9DrawSettings.blendStateDirty = 1;
    EXPECT_EQ(Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, programmable ? 1 : 0), 0);
    if (drawWithoutBlending_) D3D9Api_Device_SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    struct VERTEX {
      float x, y, z, rhw;
      uint32_t diffuse, specular;
      float u0, v0, u1, v1;
    };
    // Moved by half a pixel, as Direct3D 9 samples pixel centres at whole coordinates: each pixel reads its texel.
    const float lo = -0.5f, hi = static_cast<float>(kSize) - 0.5f;
    const VERTEX quad[4] = {{lo, lo, 0, 1, diffuse, 0xFFFFFFFF, 0, 0, 0, 0},
                            {hi, lo, 0, 1, diffuse, 0xFFFFFFFF, 1, 0, 1, 0},
                            {lo, hi, 0, 1, diffuse, 0xFFFFFFFF, 0, 1, 0, 1},
                            {hi, hi, 0, 1, diffuse, 0xFFFFFFFF, 1, 1, 1, 1}};
    D3D9Api_Device_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    D3D9Api_Device_BeginScene();
    EXPECT_EQ(D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(VERTEX)), D3D_OK);
    D3D9Api_Device_EndScene();
    EXPECT_EQ(D3D9Api_Device_GetRenderTargetData(targetSurface_, readBack_), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(D3D9Api_Surface_LockRect(readBack_, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> out;
    for (UINT y = 0; y < kSize; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
      out.insert(out.end(), row, row + kSize);
    }
    readBack_->UnlockRect();
    return out;
  }
  IDirect3DTexture9* target_ = nullptr;
  IDirect3DSurface9* targetSurface_ = nullptr;
  IDirect3DSurface9* readBack_ = nullptr;
  std::vector<IDirect3DTexture9*> textures_;
  bool drawWithoutBlending_ = false;
};

int Channel(uint32_t c, int shift) { return static_cast<int>(c >> shift & 0xFF); }

// The kind maths of the library's pixel shaders (texture alpha used), in 0..255.
std::array<double, 4> KindColour(int kind, uint32_t texel, uint32_t diffuse) {
  const double t[4] = {Channel(texel, 16) / 255.0, Channel(texel, 8) / 255.0, Channel(texel, 0) / 255.0,
                       Channel(texel, 24) / 255.0};
  const double d[4] = {Channel(diffuse, 16) / 255.0, Channel(diffuse, 8) / 255.0, Channel(diffuse, 0) / 255.0,
                       Channel(diffuse, 24) / 255.0};
  const double a = t[3] * d[3];
  std::array<double, 4> out{};
  for (int k = 0; k < 3; ++k) {
    const double tc = kind == 2 || kind == 5 ? 1.0 - t[k] : t[k];
    double c = kind == 3 || kind == 6 ? std::min(1.0, 4.0 * tc * d[k]) : tc * d[k];
    if (kind == 1) c = c * a + (1.0 - a);
    if (kind >= 4) c *= d[3];
    out[static_cast<size_t>(k)] = c * 255.0;
  }
  out[3] = a * 255.0;
  return out;
}

TEST_F(D3D9BlendOnGL, EveryKindDrawsItsMathsThroughTheShaderAndThroughTheStages) {
  // The start-up made every base shader from the packs on llvmpipe.
  ASSERT_EQ(GraphicsShadersAvailable, 1);
  EXPECT_TRUE(LogHas("プログラマブルシェーダーを使用します"));
  D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;
  const uint32_t texel = 0xC8306090, diffuse = 0xB0E08040;
  D.texture = Texture([&](int, int) { return texel; });
  D.textureAlphaBlend = 1;
  D.modulateByVertexColour = 1;
  D.vertexAlphaUsed = 1;
  drawWithoutBlending_ = true;
  // A mode of each kind: 1, 11, 10, 12, 17, 20, 21.
  const int modes[7] = {1, 11, 10, 12, 17, 20, 21};
  for (int kind = 0; kind < 7; ++kind) {
    D.blendMode = modes[kind];
    const auto want = KindColour(kind, texel, diffuse);
    for (bool programmable : {true, false}) {
      SCOPED_TRACE(kind * 10 + (programmable ? 1 : 0));
      const uint32_t got = Draw(diffuse, 0, programmable)[0];
      // The library's pixel shaders draw through its base 2-D vertex shader; the stages through none.
      EXPECT_EQ(D3D9DeviceState.vertexShader, programmable ? D3D9BaseShaders.base2DVertex : nullptr);
      EXPECT_NEAR(Channel(got, 16), want[0], 1.5);
      EXPECT_NEAR(Channel(got, 8), want[1], 1.5);
      EXPECT_NEAR(Channel(got, 0), want[2], 1.5);
      // The fixed-function kind 1 keeps the vertex alpha's product; both keep the texture's alpha times it.
      EXPECT_NEAR(Channel(got, 24), want[3], 1.5);
    }
  }
}

TEST_F(D3D9BlendOnGL, ARuleWithRangeOneDrawsExactlyThePixelsAtOrPastTheBorder) {
  D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;
  const uint32_t image = 0xFF3060C0, clear = 0x20A0B0D0, white = 0xFFFFFFFF;
  // The rule's alphas step by one around the border, with both ends of the scale in the corners.
  auto ruleAlpha = [](int i) { return i == 0 ? 0 : i == static_cast<int>(kSize * kSize) - 1 ? 255 : 96 + i; };
  D.texture = Texture([&](int, int) { return image; });
  D.blendTexture = Texture([&](int x, int y) {
    return static_cast<uint32_t>(ruleAlpha(y * static_cast<int>(kSize) + x)) << 24 | 0x00123456;
  });
  D.blendMode = 0;
  D.blendTextureType = 1;
  D.ruleBorder = 128;
  // A ramped rule first, so that the draws below must turn its blending and stage operations off again.
  D.ruleRange = 64;
  Draw(white, clear, false);
  D.ruleRange = 1;
  // Each stage program of the rule (image alpha blended, tested, neither; vertex colour used): an opaque image
  // gives the same pixels through all of them.
  struct CASE {
    int alphaBlend, alphaTest, vertexColour;
  };
  for (const CASE c : {CASE{1, 0, 0}, CASE{0, 1, 0}, CASE{0, 0, 0}, CASE{1, 0, 1}}) {
    SCOPED_TRACE(c.alphaBlend * 100 + c.alphaTest * 10 + c.vertexColour);
    D.textureAlphaBlend = c.alphaBlend;
    D.textureAlphaTest = c.alphaTest;
    D.modulateByVertexColour = D.vertexAlphaUsed = c.vertexColour;
    const std::vector<uint32_t> got = Draw(white, clear, false);
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const int rule = ruleAlpha(static_cast<int>(i));
      if (rule >= 128) {
        EXPECT_EQ(got[i] & 0xFFFFFF, image & 0xFFFFFF);
        // The border is met by a test, not a blend: the rule's alpha is what is stored.
        EXPECT_NEAR(Channel(got[i], 24), rule, 1);
      } else {
        EXPECT_EQ(got[i], clear);
      }
    }
  }
}

}  // namespace
