// The same inputs drawn through Direct3D 11's base pixel shaders and through Direct3D 9's programmable path (its
// base 2-D vertex shader and the pixel shader its blend step picks), both on the OpenGL shims (Mesa's llvmpipe):
// every blend kind, with and without an image, gives the same pixels within 1 per channel.
#include "../d3d11/d3d11_world.h"
#include "d3d9_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_device.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/graphics_api.h"
#include "library/system/library_init.h"
#include "library/window/graphics_settings.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Edge of the square target and the image in pixels; both back ends draw 8x8.
constexpr UINT kSize = 8;
// A blend mode of each kind 0..6.
constexpr int kModeOfKind[7] = {1, 11, 10, 12, 17, 20, 21};
// Alpha 0xB0, red 0xE0, green 0x80, blue 0x40, the D3DCOLOR layout Direct3D 9 takes as is.
constexpr uint32_t kDiffuse = 0xB0E08040;  // A, R, G, B

// The image: every channel varies over the texels, alpha included.
uint32_t Texel(int x, int y) {
  // Every channel fits a byte on the 8x8 grid: at (7, 7), alpha is 60 + 168 = 228, red 234, green
  // 45 and blue 343 & 0xFF = 87.
  const uint32_t a = 60 + 12 * (x + y), r = 10 + 32 * x, g = 255 - 30 * y, b = (x * y * 7) & 0xFF;
  return a << 24 | r << 16 | g << 8 | b;
}

// The pixels of one drawing, 0xAARRGGBB, row by row.
using PIXELS = std::vector<uint32_t>;

class D3D9AndD3D11OnGL : public D3D11World {
 protected:
  // Detaches the Direct3D 9 back end and its fake before its shim is switched off, then lets the
  // Direct3D 11 world tear down.
  void TearDown() override {
    D3D9ForgetBackEnd();
    d3d9fake::Uninstall();
    d3d9fake::Reset();
    PlatformUseDirect3D9Shim(false);
    D3D11World::TearDown();
  }

  // Draws each case (kind, with an image) through Direct3D 11's base shaders: one run of the library.
  std::vector<PIXELS> DrawOnD3D11() {
    // The Direct3D 11 fake is uninstalled and the shim enabled before the library starts, so the
    // library draws through the shim.
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
    std::vector<PIXELS> out;
    EXPECT_EQ(StartWindowedLibrary(title_), 0);
    EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
    // Without Direct3D 11 no case is drawn, and the test's size check fails.
    if (GraphicsApiKind != GRAPHICS_API_D3D11) return out;
    std::vector<ID3D11Texture2D*> textures;
    std::vector<ID3D11ShaderResourceView*> views;
    // Creates an R8G8B8A8 texture with a shader view, and a render-target view when target is
    // given; empty texels create it with no initial data, and each texture and view is kept for
    // release at the end.
    const auto texture = [&](UINT size, const std::vector<uint8_t>& texels, ID3D11RenderTargetView** target) {
      D3D11_TEXTURE2D_DESC desc{};
      desc.Width = desc.Height = size;
      desc.MipLevels = desc.ArraySize = 1;
      desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
      desc.SampleDesc.Count = 1;
      desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (target ? D3D11_BIND_RENDER_TARGET : 0);
      D3D11_SUBRESOURCE_DATA data{texels.data(), size * 4, 0};
      ID3D11Texture2D* t = nullptr;
      EXPECT_EQ(D3D11Api_Device_CreateTexture2D(&desc, texels.empty() ? nullptr : &data, &t), S_OK);
      ID3D11ShaderResourceView* view = nullptr;
      EXPECT_EQ(D3D11Api_Device_CreateShaderResourceView(t, nullptr, &view), S_OK);
      textures.push_back(t);
      views.push_back(view);
      if (target) {
        EXPECT_EQ(D3D11Api_Device_CreateRenderTargetView(t, nullptr, target), S_OK);
      }
      return t;
    };
    ID3D11RenderTargetView* rtv = nullptr;
    ID3D11Texture2D* target = texture(kSize, {}, &rtv);
    std::vector<uint8_t> image;
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
      for (int x = 0; x < static_cast<int>(kSize); ++x) {
        const uint32_t t = Texel(x, y);
        // Texel gives 0xAARRGGBB, the texture wants bytes in red, green, blue, alpha order.
        image.insert(image.end(), {static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8),
                                   static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 24)});
      }
    }
    texture(kSize, image, nullptr);
    // The view just created for the image.
    ID3D11ShaderResourceView* imageView = views.back();
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target, rtv, 0), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetViewportEasy(0, 0, kSize, kSize), 0);
    // Maps pixel coordinates to clip space with y flipped: x 0 and 8 go to -1 and 1, y 0 and 8 go
    // to 1 and -1.
    FMATRIX4 screen{};
    screen.m[0][0] = 2.0f / kSize;
    screen.m[1][1] = -2.0f / kSize;
    screen.m[2][2] = 1.0f;
    screen.m[3][0] = -1.0f;
    screen.m[3][1] = 1.0f;
    screen.m[3][3] = 1.0f;
    EXPECT_EQ(Graphics_D3D11_StateCache_SetScreenMatrix(&screen), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &imageView), 0);
    // A white factor and an ALWAYS alpha comparison keep the factor and the alpha test out of the
    // result.
    const float one[4] = {1, 1, 1, 1};
    Graphics_D3D11_StateCache_SetFactorColour(one);
    Graphics_D3D11_StateCache_SetAlphaTestRef(-1);
    Graphics_D3D11_StateCache_SetAlphaTestMode(D3D11_COMPARISON_ALWAYS);
    // Swaps red and blue when the device does not take BGRA vertex colours: alpha and green stay,
    // red moves to the low byte and blue to bits 16..23.
    const uint32_t colour = GraphicsDeviceCaps.vertexColorBGRA
                                ? kDiffuse
                                : (kDiffuse & 0xFF00FF00) | (kDiffuse >> 16 & 0xFF) | (kDiffuse & 0xFF) << 16;
    // Cases are stored kind by kind, textured first, so case c is kind c / 2, with an image when c
    // is even.
    for (int kind = 0; kind < 7; ++kind) {
      for (bool textured : {true, false}) {
        const float clear[4] = {0, 0, 0, 0};
        D3D11Api_Context_ClearRenderTargetView(rtv, clear);
        ID3D11PixelShader* shader = textured ? D3D11Shaders.TexturedPixelShader[0][8 * kind]
                                             : D3D11Shaders.UntexturedPixelShader[2 * kind];
        EXPECT_NE(shader, nullptr);
        EXPECT_EQ(Graphics_D3D11_StateCache_SetPixelShader(shader, 0), 0);
        // Two triangles over the whole target, the image's coordinates 0..1.
        const float xs[6] = {0, kSize, 0, kSize, kSize, 0}, ys[6] = {0, 0, kSize, 0, kSize, kSize};
        const float us[6] = {0, 1, 0, 1, 1, 0}, vs[6] = {0, 0, 1, 0, 1, 1};
        std::vector<uint8_t> quad;
        const auto put = [&](const void* data, size_t n) {
          quad.insert(quad.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        };
        // Each vertex is a 16-byte position, a 4-byte colour and, only for the textured format, an
        // 8-byte coordinate pair.
        for (int i = 0; i < 6; ++i) {
          const float p[4] = {xs[i], ys[i], 0.0f, 1.0f};
          put(p, 16);
          put(&colour, 4);
          const float uv[2] = {us[i], vs[i]};
          if (textured) put(uv, 8);
        }
        const int format = textured ? D3D11_VERTEX_FORMAT_2D : D3D11_VERTEX_FORMAT_NOTEX_2D;
        EXPECT_EQ(Graphics_D3D11_CommonVB_Draw(format, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad.data(), 6, 1), 0);
        const std::vector<uint8_t> bytes = ReadBack(target, kSize);
        PIXELS pixels;
        // Read-back bytes come as R, G, B, A and are repacked to 0xAARRGGBB to match what Direct3D
        // 9 reads back.
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
          pixels.push_back(uint32_t{bytes[i + 3]} << 24 | uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 |
                           bytes[i + 2]);
        }
        out.push_back(pixels);
      }
    }
    // Unbinds the target and image before releasing them, then ends this run of the library.
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    ID3D11ShaderResourceView* none[1] = {};
    Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, none);
    for (ID3D11ShaderResourceView* v : views) D3D11Api_ReleaseShaderResourceView(v);
    D3D11Api_ReleaseRenderTargetView(rtv);
    for (ID3D11Texture2D* t : textures) D3D11Api_ReleaseTexture2D(t);
    LibraryEnd();
    PlatformUseDirect3D11Shim(false);
    return out;
  }

  // Draws the same cases through Direct3D 9's blend step with programmable shaders: another run of the library.
  std::vector<PIXELS> DrawOnD3D9() {
    // Starts from no Direct3D 9 back end and no fake, with the shim on; SetAllowDirect3D11(0)
    // keeps the library from starting on Direct3D 11.
    D3D9ForgetBackEnd();
    d3d9fake::Uninstall();
    PlatformUseDirect3D9Shim(true);
    std::vector<PIXELS> out;
    EXPECT_EQ(SetAllowDirect3D11(0), 0);
    EXPECT_EQ(StartWindowedLibrary(title_), 0);
    EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    EXPECT_EQ(GraphicsShadersAvailable, 1);
    EXPECT_NE(D3D9BaseShaders.base2DVertex, nullptr);
    // Without programmable Direct3D 9 no case is drawn, and the test's size check fails.
    if (GraphicsApiKind != GRAPHICS_API_D3D9 || GraphicsShadersAvailable != 1) return out;
    IDirect3DTexture9 *target = nullptr, *image = nullptr;
    IDirect3DSurface9 *targetSurface = nullptr, *readBack = nullptr;
    // The render target lives in the default pool, so its pixels are copied with
    // GetRenderTargetData into the system-memory surface made next.
    EXPECT_EQ(D3D9Api_Device_CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                           &target, nullptr),
              D3D_OK);
    EXPECT_EQ(D3D9Api_Texture_GetSurfaceLevel(target, 0, &targetSurface), D3D_OK);
    EXPECT_EQ(D3D9Api_Device_CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack,
                                                         nullptr),
              D3D_OK);
    EXPECT_EQ(D3D9Api_Device_CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &image, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    // A8R8G8B8 stores Texel's 0xAARRGGBB values directly, each row at the locked pitch.
    EXPECT_EQ(image->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < static_cast<int>(kSize); ++x) row[x] = Texel(x, y);
    }
    image->UnlockRect(0);
    D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;
    // The draw uses texture alpha, vertex colour and vertex alpha, so every input of the kind
    // maths takes part.
    D.textureAlphaBlend = 1;
    D.modulateByVertexColour = 1;
    D.vertexAlphaUsed = 1;
    for (int kind = 0; kind < 7; ++kind) {
      for (bool textured : {true, false}) {
        SCOPED_TRACE(kind * 10 + (textured ? 1 : 0));
        D3D9Api_Device_SetRenderTarget(0, targetSurface);
        D3DVIEWPORT9 viewport{0, 0, kSize, kSize, 0.0f, 1.0f};
        D3D9Api_Device_SetViewport(&viewport);
        D3D9Api_Device_Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        D3D9Api_Device_SetRenderState(D3DRS_ZENABLE, 0);
        D.texture = textured ? image : nullptr;
        D.blendMode = kModeOfKind[kind];
        D.blendStateDirty = 1;
        EXPECT_EQ(Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 1), 0);
        // The pixel shader the blend step picked, drawn by the base vertex shader; the shader's own output is
        // compared, not its blend with the target.
        EXPECT_EQ(D3D9DeviceState.pixelShader,
                  textured ? D3D9BaseShaders.textured[D3D9_TexturedShaderIndex(0, kind, 0, 0, 0)]
                           : D3D9BaseShaders.untextured[D3D9_UntexturedShaderIndex(kind, 0)]);
        EXPECT_EQ(D3D9DeviceState.vertexShader, D3D9BaseShaders.base2DVertex);
        // Blending and alpha testing are switched off after the blend step has set them, so
        // neither the cleared target nor a failed test alters the written pixels.
        D3D9Api_Device_SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        D3D9Api_Device_SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        // Pretransformed vertex matching the FVF set below: position with rhw, a D3DCOLOR and one
        // coordinate pair.
        struct VERTEX {
          float x, y, z, rhw;
          uint32_t diffuse;
          float u, v;
        };
        // Direct3D 9 samples pixel centres at whole coordinates: the quad runs from -0.5 so that each pixel
        // reads its texel.
        const float lo = -0.5f, hi = static_cast<float>(kSize) - 0.5f;
        // Four corners as a triangle strip, each carrying kDiffuse unchanged.
        const VERTEX quad[4] = {{lo, lo, 0, 1, kDiffuse, 0, 0},
                                {hi, lo, 0, 1, kDiffuse, 1, 0},
                                {lo, hi, 0, 1, kDiffuse, 0, 1},
                                {hi, hi, 0, 1, kDiffuse, 1, 1}};
        Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        D3D9Api_Device_BeginScene();
        EXPECT_EQ(D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(VERTEX)), D3D_OK);
        D3D9Api_Device_EndScene();
        EXPECT_EQ(D3D9Api_Device_GetRenderTargetData(targetSurface, readBack), D3D_OK);
        D3DLOCKED_RECT read{};
        EXPECT_EQ(D3D9Api_Surface_LockRect(readBack, &read, nullptr, D3DLOCK_READONLY), D3D_OK);
        PIXELS pixels;
        for (UINT y = 0; y < kSize; ++y) {
          // Rows are read at the surface's pitch, which may exceed 32 bytes, keeping only the
          // first 8 pixels of each.
          const auto* row =
              reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(read.pBits) + y * read.Pitch);
          pixels.insert(pixels.end(), row, row + kSize);
        }
        readBack->UnlockRect();
        out.push_back(pixels);
      }
    }
    // Stages are unbound both on the device and in the cached stage state before the textures are
    // released, so the cache keeps no pointer to them; the back buffer is made the render target
    // again before the target surface is released.
    D.texture = nullptr;
    for (int s = 0; s < D3D9_TEXTURE_STAGES; ++s) D3D9Api_Device_SetTexture(static_cast<DWORD>(s), nullptr);
    for (auto& stage : D3D9DeviceState.stages) stage.texture = nullptr;
    D3D9Api_Device_SetRenderTarget(0, D3D9Module.backBuffer);
    for (IUnknown* o : std::initializer_list<IUnknown*>{readBack, targetSurface, target, image}) {
      if (o) o->Release();
    }
    LibraryEnd();
    return out;
  }
};

TEST_F(D3D9AndD3D11OnGL, EveryKindDrawsTheSamePixelsThroughBothBackEndsShaders) {
  const std::vector<PIXELS> d3d11 = DrawOnD3D11();
  const std::vector<PIXELS> d3d9 = DrawOnD3D9();
  // Seven kinds, each with and without an image.
  ASSERT_EQ(d3d11.size(), 14u);
  ASSERT_EQ(d3d9.size(), 14u);
  int wrong = 0;
  for (size_t c = 0; c < d3d11.size(); ++c) {
    ASSERT_EQ(d3d11[c].size(), size_t{kSize * kSize});
    ASSERT_EQ(d3d9[c].size(), size_t{kSize * kSize});
    for (size_t i = 0; i < d3d11[c].size(); ++i) {
      for (int shift : {24, 16, 8, 0}) {
        const int a = static_cast<int>(d3d11[c][i] >> shift & 0xFF), b = static_cast<int>(d3d9[c][i] >> shift & 0xFF);
        // Channels may differ by 1; every larger difference is counted, but only the first 20 are
        // reported.
        if (std::abs(a - b) > 1 && wrong++ < 20) {
          ADD_FAILURE() << "kind " << c / 2 << (c % 2 == 0 ? " with" : " without") << " an image, pixel " << i
                        << ", channel shift " << shift << ": Direct3D 11 " << a << ", Direct3D 9 " << b;
        }
      }
    }
  }
  // The drawings are not empty: the image shows through (kind 0 with an image keeps its texels' differences).
  EXPECT_NE(d3d9[0][0], d3d9[0][kSize * kSize - 1]);
}

}  // namespace
