// The Direct3D 11 back end's own shaders drawn on the OpenGL shim (Mesa's llvmpipe): every fixed-function-
// compatible pixel shader against the formula of its kind and set, the stretch-rect copy and the mask shaders,
// and the rule wipe's alpha.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_blend.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_stretch_rect.h"
#include "library/graphics/camera.h"
#include "library/graphics/graphics_api.h"
#include "library/image/mem_img_state.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kSize = 16;

struct RGBA {
  double r, g, b, a;
};

class D3D11ShadersOnGL : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  }
  void TearDown() override {
    D3D11DrawState.Texture = D3D11DrawState.BlendTexture = nullptr;
    D3D11DrawState.TextureView = D3D11DrawState.BlendTextureView = nullptr;
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    ID3D11ShaderResourceView* none[2] = {};
    Graphics_D3D11_StateCache_SetPSShaderResources(0, 2, none);
    for (ID3D11ShaderResourceView* v : views_) D3D11Api_ReleaseShaderResourceView(v);
    for (ID3D11RenderTargetView* v : targets_) D3D11Api_ReleaseRenderTargetView(v);
    for (ID3D11Texture2D* t : textures_) D3D11Api_ReleaseTexture2D(t);
    views_.clear();
    targets_.clear();
    textures_.clear();
    LibraryEnd();
    EXPECT_TRUE(CountersAllZero());
    D3D11World::TearDown();
  }
  // A texture of width x height texels (bytes R, G, B, A, rows tight), with its view; a render target too when
  // asked.
  ID3D11Texture2D* Texture(UINT width, UINT height, const std::vector<uint8_t>& texels, ID3D11ShaderResourceView** view,
                           ID3D11RenderTargetView** target = nullptr, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (target ? D3D11_BIND_RENDER_TARGET : 0);
    const UINT texel = format == DXGI_FORMAT_R8_UNORM ? 1 : 4;
    D3D11_SUBRESOURCE_DATA data{texels.data(), width * texel, 0};
    ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(D3D11Api_Device_CreateTexture2D(&desc, texels.empty() ? nullptr : &data, &texture), S_OK);
    if (!texture) return nullptr;
    textures_.push_back(texture);
    EXPECT_EQ(D3D11Api_Device_CreateShaderResourceView(texture, nullptr, view), S_OK);
    views_.push_back(*view);
    if (target) {
      EXPECT_EQ(D3D11Api_Device_CreateRenderTargetView(texture, nullptr, target), S_OK);
      targets_.push_back(*target);
    }
    return texture;
  }
  // The target bound through the cache with a pixel-to-clip screen matrix.
  void BindTarget(ID3D11Texture2D* target, ID3D11RenderTargetView* view) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target, view, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportEasy(0, 0, kSize, kSize), 0);
    FMATRIX4 screen{};
    screen.m[0][0] = 2.0f / kSize;
    screen.m[1][1] = -2.0f / kSize;
    screen.m[2][2] = 1.0f;
    screen.m[3][0] = -1.0f;
    screen.m[3][1] = 1.0f;
    screen.m[3][3] = 1.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetScreenMatrix(&screen), 0);
  }
  // Packs a colour as the input layouts read it.
  static uint32_t Colour(const uint8_t c[4]) {
    return GraphicsDeviceCaps.vertexColorBGRA ? uint32_t{c[3]} << 24 | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]
                                              : uint32_t{c[3]} << 24 | uint32_t{c[2]} << 16 | uint32_t{c[1]} << 8 | c[0];
  }
  // A quad over the pixels x0..x1, y0..y1 in a format's vertices, texture coordinates 0..1 in every set.
  static std::vector<uint8_t> Quad(int format, float x0, float y0, float x1, float y1, uint32_t colour) {
    const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    const float us[6] = {0, 1, 0, 1, 1, 0}, vs[6] = {0, 0, 1, 0, 1, 1};
    std::vector<uint8_t> out;
    for (int i = 0; i < 6; ++i) {
      float p[4] = {xs[i], ys[i], 0.0f, 1.0f};
      const auto put = [&](const void* data, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
      };
      put(p, 16);
      put(&colour, 4);
      if (format == D3D11_VERTEX_FORMAT_BLENDTEX_2D) put(&colour, 4);
      const float uv[2] = {us[i], vs[i]};
      if (format >= 1) put(uv, 8);
      if (format == D3D11_VERTEX_FORMAT_BLENDTEX_2D) put(uv, 8);
    }
    return out;
  }
  std::vector<ID3D11Texture2D*> textures_;
  std::vector<ID3D11ShaderResourceView*> views_;
  std::vector<ID3D11RenderTargetView*> targets_;
};

double Sat(double v) { return std::clamp(v, 0.0, 1.0); }

// The fixed-function stages of a kind (15.116 with the vertex colour modulating and its alpha used): texture x
// diffuse (inverted texture for kinds 2 and 5, four times for 3 and 6), kind 1 blended towards white by the
// alpha, kinds 4-6 premultiplied by the vertex alpha; the texture's alpha left out with the texture-alpha flag.
RGBA Expected(int set, int kind, int ignore, int textureAlpha, RGBA t, RGBA b, RGBA d, RGBA f) {
  if (ignore) t.r = t.g = t.b = 1.0;
  const auto inv = [](RGBA c) { return RGBA{1 - c.r, 1 - c.g, 1 - c.b, c.a}; };
  const auto mul = [](RGBA x, RGBA y) { return RGBA{x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; };
  const auto times4 = [](RGBA x, RGBA y) { return RGBA{Sat(4 * x.r * y.r), Sat(4 * x.g * y.g), Sat(4 * x.b * y.b), x.a * y.a}; };
  const auto premultiply = [&](RGBA c) { return RGBA{c.r * d.a, c.g * d.a, c.b * d.a, c.a}; };
  if (set < 0) {
    RGBA c = d;
    if (kind == 1) c = RGBA{d.r * d.a + 1 - d.a, d.g * d.a + 1 - d.a, d.b * d.a + 1 - d.a, d.a};
    if (kind == 2 || kind == 5) c = inv(d);
    if (kind == 3 || kind == 6) c = RGBA{Sat(4 * d.r), Sat(4 * d.g), Sat(4 * d.b), d.a};
    return kind >= 4 ? premultiply(c) : c;
  }
  const auto plain = [&](RGBA tex, bool useAlpha) {
    const RGBA tc = (kind == 2 || kind == 5) ? inv(tex) : tex;
    RGBA c = (kind == 3 || kind == 6) ? times4(tc, d) : mul(tc, d);
    c.a = useAlpha ? tex.a * d.a : d.a;
    if (kind == 1) c = RGBA{c.r * c.a + 1 - c.a, c.g * c.a + 1 - c.a, c.b * c.a + 1 - c.a, c.a};
    return kind >= 4 ? premultiply(c) : c;
  };
  if (set == 0) return plain(t, textureAlpha == 0);
  if (set == 2) {
    // The wipe's own weight saturates before the texture's and the vertex's alphas weigh it, and the kind's colour
    // takes the whole weight.
    const double weight = Sat(f.b * Sat(b.a + f.a)) * (textureAlpha ? 1.0 : t.a) * d.a;
    RGBA weighted = d;
    weighted.a = weight;
    const RGBA tc = (kind == 2 || kind == 5) ? inv(t) : t;
    RGBA c = (kind == 3 || kind == 6) ? times4(tc, weighted) : mul(tc, weighted);
    c.a = weight;
    if (kind == 1) c = RGBA{c.r * weight + 1 - weight, c.g * weight + 1 - weight, c.b * weight + 1 - weight, weight};
    if (kind >= 4) c = RGBA{c.r * weight, c.g * weight, c.b * weight, weight};
    return c;
  }
  if (kind == 1) return d;
  if (set == 1) {
    RGBA c;
    if (kind == 3 || kind == 6) {
      // Stage 1 subtracts the texture from the blend texture, stage 2 scales by the factor, stage 3 adds back.
      const RGBA m{Sat(Sat(b.r - t.r) * f.r + t.r), Sat(Sat(b.g - t.g) * f.g + t.g), Sat(Sat(b.b - t.b) * f.b + t.b),
                   Sat(Sat(b.a - t.a) * f.a + t.a)};
      c = times4(m, d);
    } else {
      const RGBA m{b.r * f.a + t.r * (1 - f.a), b.g * f.a + t.g * (1 - f.a), b.b * f.a + t.b * (1 - f.a),
                   b.a * f.a + t.a * (1 - f.a)};
      c = mul((kind == 2 || kind == 5) ? inv(m) : m, d);
      c.a = m.a * d.a;
    }
    return kind >= 4 ? premultiply(c) : c;
  }
  // Alpha mask: the blend texture's alpha multiplies the texture's.
  RGBA s{t.r, t.g, t.b, t.a * b.a};
  if (kind == 4) s = RGBA{t.r * d.a, t.g * d.a, t.b * d.a, s.a};
  RGBA c = (kind == 3 || kind == 6) ? times4(s, d) : (kind == 2 || kind == 5) ? mul(inv(s), d) : mul(s, d);
  return kind == 5 || kind == 6 ? premultiply(c) : c;
}

TEST_F(D3D11ShadersOnGL, EveryBasePixelShaderDrawsTheFormulaOfItsKindAndSet) {
  ID3D11ShaderResourceView* targetView = nullptr;
  ID3D11RenderTargetView* rtv = nullptr;
  ID3D11Texture2D* target = Texture(kSize, kSize, {}, &targetView, &rtv);
  ASSERT_NE(target, nullptr);
  BindTarget(target, rtv);
  const uint8_t tb[4] = {200, 100, 50, 180}, bb[4] = {60, 120, 240, 150}, db[4] = {230, 128, 64, 200};
  ID3D11ShaderResourceView* views[2] = {};
  Texture(1, 1, {tb[0], tb[1], tb[2], tb[3]}, &views[0]);
  Texture(1, 1, {bb[0], bb[1], bb[2], bb[3]}, &views[1]);
  const auto unit = [](const uint8_t c[4]) { return RGBA{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0}; };
  const RGBA t = unit(tb), b = unit(bb), d = unit(db);
  const RGBA factors[4] = {{1, 1, 1, 1}, {1, 1, 1, 96 / 255.0}, {0, 0, 2.0, 0.1}, {1, 1, 1, 1}};
  const float clear[4] = {13 / 255.0f, 17 / 255.0f, 19 / 255.0f, 23 / 255.0f};
  D3D11Api_Context_ClearRenderTargetView(rtv, clear);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(0, 2, views), 0);

  struct DRAWN {
    int set, kind, ignore, textureAlpha, compare, func, ref;
    bool passes;
  };
  std::vector<DRAWN> drawn;
  for (int kind = 0; kind < 7; ++kind) {
    for (int compare = 0; compare < 2; ++compare) drawn.push_back({-1, kind, 0, 0, compare, 7, 0, true});
  }
  // Each program costs llvmpipe a compile of its own: every kind, set and comparison, with the ignore-colour and
  // texture-alpha variants spread over the table so that each is drawn in every set.
  for (int set = 0; set < 4; ++set) {
    for (int kind = 0; kind < 7; ++kind) {
      for (int compare = 0; compare < 2; ++compare) {
        drawn.push_back({set, kind, (kind + compare) & 1, (kind / 2 + set + compare) & 1, compare, 7, 0, true});
      }
    }
  }
  // The alpha test: set 0, kind 0 with the texture's alpha gives 180 x 200 / 255 = 141.
  drawn.push_back({0, 0, 0, 0, 1, D3D11_COMPARISON_LESS, 100, false});
  drawn.push_back({0, 0, 0, 0, 1, D3D11_COMPARISON_LESS_EQUAL, 141, true});
  drawn.push_back({0, 0, 0, 0, 1, D3D11_COMPARISON_EQUAL, 141, true});
  drawn.push_back({0, 0, 0, 0, 0, D3D11_COMPARISON_GREATER, 141, false});
  drawn.push_back({0, 0, 0, 0, 0, D3D11_COMPARISON_GREATER, 140, true});
  ASSERT_LE(drawn.size(), size_t{kSize * kSize});

  for (size_t i = 0; i < drawn.size(); ++i) {
    const DRAWN& c = drawn[i];
    const int format = c.set < 0 ? D3D11_VERTEX_FORMAT_NOTEX_2D : c.set == 0 ? D3D11_VERTEX_FORMAT_2D
                                                                               : D3D11_VERTEX_FORMAT_BLENDTEX_2D;
    ID3D11PixelShader* shader = c.set < 0 ? D3D11Shaders.UntexturedPixelShader[2 * c.kind + c.compare]
                                          : D3D11Shaders.TexturedPixelShader[c.set][8 * c.kind + 4 * c.ignore +
                                                                                    2 * c.textureAlpha + c.compare];
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShader(shader, 0), 0);
    const RGBA& f = factors[c.set < 0 ? 0 : c.set];
    const float factor[4] = {static_cast<float>(f.r), static_cast<float>(f.g), static_cast<float>(f.b),
                             static_cast<float>(f.a)};
    Graphics_D3D11_StateCache_SetFactorColour(factor);
    // The greater-than variants test against -1 when the test is off.
    Graphics_D3D11_StateCache_SetAlphaTestRef(c.compare || !c.passes || c.ref ? c.ref : -1);
    Graphics_D3D11_StateCache_SetAlphaTestMode(c.func);
    const float x = static_cast<float>(i % kSize), y = static_cast<float>(i / kSize);
    const std::vector<uint8_t> quad = Quad(format, x, y, x + 1, y + 1, Colour(db));
    ASSERT_EQ(Graphics_D3D11_CommonVB_Draw(format, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, quad.data(), 6, 1), 0);
  }
  const std::vector<uint8_t> pixels = ReadBack(target, kSize);
  ASSERT_EQ(pixels.size(), size_t{kSize * kSize * 4});
  int wrong = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const DRAWN& c = drawn[i];
    const RGBA e = c.passes ? Expected(c.set, c.kind, c.ignore, c.textureAlpha, t, b, d, factors[c.set < 0 ? 0 : c.set])
                            : RGBA{13 / 255.0, 17 / 255.0, 19 / 255.0, 23 / 255.0};
    const double want[4] = {e.r, e.g, e.b, e.a};
    for (int k = 0; k < 4; ++k) {
      const int got = pixels[i * 4 + k], expected = static_cast<int>(std::lround(Sat(want[k]) * 255.0));
      if (std::abs(got - expected) > 1 && wrong++ < 20) {
        ADD_FAILURE() << "set " << c.set << " kind " << c.kind << " ignore " << c.ignore << " texture-alpha "
                      << c.textureAlpha << " compare " << c.compare << " channel " << k << ": " << got << " not "
                      << expected;
      }
    }
  }
}

// Every 3-D shader the set-up can choose compiles: a sample of each set of the 3-D pack (all of them would take
// llvmpipe minutes).
TEST_F(D3D11ShadersOnGL, TheThreeDPacksShadersCompile) {
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Normal3DExpand(), 1);
  for (int set = 0; set < D3D11_N3D_SET_COUNT; ++set) {
    const bool vertex = set == D3D11_N3D_PIXEL_LIGHTING_VS || set == D3D11_N3D_SHADOW_MAP_VS ||
                        set == D3D11_N3D_UNLIT_VS || set == D3D11_N3D_VERTEX_LIGHTING_VS;
    const int size = D3D11_NORMAL3D_SET_SIZES[set];
    for (int i = 0; i < size; i += std::max(1, size / 6)) {
      SCOPED_TRACE(std::to_string(set) + " " + std::to_string(i));
      const D3D11_SHADER_CODE& code = D3D11ShaderCode.Normal3D[D3D11_NORMAL3D_SET_FIRST[set] + i];
      if (vertex) {
        ID3D11VertexShader* shader = nullptr;
        ASSERT_EQ(D3D11Api_Device_CreateVertexShader(code.code, code.size, nullptr, &shader), S_OK);
        D3D11Api_ReleaseVertexShader(shader);
      } else {
        ID3D11PixelShader* shader = nullptr;
        ASSERT_EQ(D3D11Api_Device_CreatePixelShader(code.code, code.size, nullptr, &shader), S_OK);
        D3D11Api_ReleasePixelShader(shader);
      }
    }
  }
}

// A VERTEX3D triangle drawn through the 3-D pack is transformed by world, view and projection and lit per vertex
// by a directional light from the common constants: material diffuse x light diffuse x N.L, with the texture white.
// A VERTEX_NOTEX_3D triangle through the base vertex shader of its format keeps its vertex colour.
TEST_F(D3D11ShadersOnGL, ThreeDVerticesAreTransformedAndLitAsTheConstantsSay) {
  ID3D11ShaderResourceView* targetView = nullptr;
  ID3D11RenderTargetView* rtv = nullptr;
  ID3D11Texture2D* target = Texture(kSize, kSize, {}, &targetView, &rtv);
  ASSERT_NE(target, nullptr);
  BindTarget(target, rtv);
  const float black[4] = {0, 0, 0, 1};
  D3D11Api_Context_ClearRenderTargetView(rtv, black);
  ID3D11ShaderResourceView* whiteView = nullptr;
  Texture(1, 1, {255, 255, 255, 255}, &whiteView);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &whiteView), 0);
  FMATRIX4 identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  // The projection halves x: clip x = x / 2.
  FMATRIX4 projection = identity;
  projection.m[0][0] = 0.5f;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetWorldMatrix(&identity), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetViewMatrix(&identity), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(&projection), 0);
  Camera.viewF = identity;
  const D3D11_MATERIAL material{{1.0f, 0.5f, 0.25f, 1.0f}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f};
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&material), 0);
  LIGHT_PARAM light{};
  light.type = 3;
  light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 0.8f;
  light.diffuse[3] = 1.0f;
  light.direction[2] = 1.0f;
  light.range = 1000.0f;
  ASSERT_EQ(Graphics_D3D11_StateCache_StoreLight(0, &light), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_EnableLight(0, 1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShader(nullptr, 0), 0);

  // x from -2 to 0 in the world covers the left half after the projection; the normal faces the light.
  const uint8_t white[4] = {255, 255, 255, 255};
  const uint32_t colour = Colour(white);
  VERTEX3D lit[3] = {};
  const float corners[3][2] = {{-2.0f, 1.0f}, {0.0f, 1.0f}, {-2.0f, -1.0f}};
  for (int i = 0; i < 3; ++i) {
    lit[i].x = corners[i][0];
    lit[i].y = corners[i][1];
    lit[i].z = 0.5f;
    lit[i].nz = -1.0f;
    lit[i].colour = lit[i].specular = colour;
  }
  ASSERT_EQ(Graphics_D3D11_CommonVB_Draw(D3D11_VERTEX_FORMAT_3D_LIT, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, lit, 3, 1), 0);
  // The right half: an unlit coloured triangle through the base vertex shader of VERTEX_NOTEX_3D.
  const uint8_t green[4] = {0, 200, 0, 255};
  VERTEX_NOTEX_3D plain[3] = {{1.0f, 1.0f, 0.5f, Colour(green)}, {2.0f, 1.0f, 0.5f, Colour(green)},
                              {2.0f, -1.0f, 0.5f, Colour(green)}};
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShader(D3D11Shaders.UntexturedPixelShader[0], 1), 0);
  ASSERT_EQ(Graphics_D3D11_CommonVB_Draw(D3D11_VERTEX_FORMAT_NOTEX_3D, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, plain, 3,
                                         1),
            0);
  const std::vector<uint8_t> pixels = ReadBack(target, kSize);
  const auto at = [&](int x, int y, int k) { return int{pixels[(y * kSize + x) * 4 + k]}; };
  // Top-left corner inside the lit triangle: 0.8 x (1, 0.5, 0.25).
  EXPECT_NEAR(at(1, 1, 0), 204, 1);
  EXPECT_NEAR(at(1, 1, 1), 102, 1);
  EXPECT_NEAR(at(1, 1, 2), 51, 1);
  // Top-right corner inside the plain one; the bottom-left of the right half stays clear.
  EXPECT_EQ(at(14, 1, 1), 200);
  EXPECT_EQ(at(14, 1, 0), 0);
  EXPECT_EQ(at(9, 14, 1), 0);
}

TEST_F(D3D11ShadersOnGL, StretchRectCopiesExactlyAndTheMaskShadersKeepWhereTheMaskSays) {
  constexpr UINT n = 4;
  std::vector<uint8_t> texels(n * n * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 37 + 11);
  ID3D11ShaderResourceView* sourceView = nullptr;
  ID3D11Texture2D* source = Texture(n, n, texels, &sourceView);
  ID3D11ShaderResourceView* destinationView = nullptr;
  ID3D11RenderTargetView* rtv = nullptr;
  ID3D11Texture2D* destination = Texture(n, n, {}, &destinationView, &rtv);
  ASSERT_NE(destination, nullptr);
  const float black[4] = {0, 0, 0, 0};
  D3D11Api_Context_ClearRenderTargetView(rtv, black);
  ASSERT_EQ(Graphics_D3D11_Texture_StretchRect(source, sourceView, nullptr, destination, rtv, nullptr, 0, 0, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            0);
  std::vector<uint8_t> copied = ReadBack(destination, n);
  EXPECT_EQ(copied, texels);

  // The mask: bytes 0 keep the drawn pixel (the source), others the target's.
  std::vector<uint8_t> mask(n * n);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = i % 3 == 0 ? 0 : static_cast<uint8_t>(40 * (i % 3));
  ID3D11ShaderResourceView* maskView = nullptr;
  ID3D11Texture2D* maskTexture = Texture(n, n, mask, &maskView, nullptr, DXGI_FORMAT_R8_UNORM);
  for (int invert = 0; invert < 2; ++invert) {
    SCOPED_TRACE(invert);
    D3D11Api_Context_ClearRenderTargetView(rtv, black);
    ASSERT_EQ(Graphics_D3D11_Texture_StretchRect(
                  source, sourceView, nullptr, destination, rtv, nullptr, 0, 0, nullptr,
                  invert ? D3D11Shaders.MaskInvertPixelShader : D3D11Shaders.MaskPixelShader, maskTexture, maskView,
                  nullptr, nullptr, nullptr, nullptr, 0),
              0);
    const std::vector<uint8_t> masked = ReadBack(destination, n);
    for (size_t i = 0; i < mask.size(); ++i) {
      const bool keep = (mask[i] == 0) != (invert == 1);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(masked[i * 4 + k], keep ? texels[i * 4 + k] : 0) << i;
    }
  }
  // By a graph's channel, blended: the kept share is 1 - channel (the channel when inverted).
  std::vector<uint8_t> graph(n * n * 4);
  for (size_t i = 0; i < graph.size(); ++i) graph[i] = static_cast<uint8_t>(i * 53 + 7);
  ID3D11ShaderResourceView* graphView = nullptr;
  ID3D11Texture2D* graphTexture = Texture(n, n, graph, &graphView);
  for (int channel = 0; channel < 4; ++channel) {
    for (int invert = 0; invert < 2; ++invert) {
      SCOPED_TRACE(std::to_string(channel) + " " + std::to_string(invert));
      D3D11Api_Context_ClearRenderTargetView(rtv, black);
      ID3D11PixelShader* shader = invert ? D3D11Shaders.MaskGraphInvertPixelShader[channel]
                                         : D3D11Shaders.MaskGraphPixelShader[channel];
      ASSERT_EQ(Graphics_D3D11_Texture_StretchRect(source, sourceView, nullptr, destination, rtv, nullptr, 0, 1,
                                                   nullptr, shader, graphTexture, graphView, nullptr, nullptr, nullptr,
                                                   nullptr, 0),
                0);
      const std::vector<uint8_t> blended = ReadBack(destination, n);
      for (size_t i = 0; i < n * n; ++i) {
        const double v = graph[i * 4 + channel] / 255.0, share = invert ? v : 1.0 - v;
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(blended[i * 4 + k], texels[i * 4 + k] * share, 1.01) << i << " " << k;
        }
      }
    }
  }
}

// The rule wipe drawn through the blend-and-shader step: a white image over black, the blend image's alpha
// running 0..255 across the 16 x 16 target, the vertex alpha 255 (blend mode 0) or 128 (mode 1). The alpha is the
// wipe table's (rule alpha + offset) x scale, saturated, times the vertex alpha, as the software renderer weighs
// its blend-image weight by the blend parameter; a range of 1 tests the product against the border and draws
// without blending.
TEST_F(D3D11ShadersOnGL, TheRuleWipeFollowsTheWipeTableTimesTheVertexAlpha) {
  ID3D11ShaderResourceView* targetView = nullptr;
  ID3D11RenderTargetView* rtv = nullptr;
  ID3D11Texture2D* target = Texture(kSize, kSize, {}, &targetView, &rtv);
  ASSERT_NE(target, nullptr);
  BindTarget(target, rtv);
  ID3D11ShaderResourceView* whiteView = nullptr;
  ID3D11Texture2D* white = Texture(1, 1, {255, 255, 255, 255}, &whiteView);
  std::vector<uint8_t> rule(kSize * kSize * 4);
  for (size_t i = 0; i < kSize * kSize; ++i) rule[i * 4 + 3] = static_cast<uint8_t>(i);
  ID3D11ShaderResourceView* ruleView = nullptr;
  ID3D11Texture2D* ruleTexture = Texture(kSize, kSize, rule, &ruleView);
  D3D11_DRAW_STATE& D = D3D11DrawState;
  D.Texture = white;
  D.TextureView = whiteView;
  D.BlendTexture = ruleTexture;
  D.BlendTextureView = ruleView;
  D.BlendGraphMode = 1;
  D.AlphaTestMode = -1;
  const float black[4] = {0, 0, 0, 1};
  for (int vertexAlpha : {255, 128}) {
    D.BlendMode = vertexAlpha == 255 ? 0 : 1;
    for (int border : {0, 64, 128, 255}) {
      for (int range : {1, 32, 100, 200}) {
        SCOPED_TRACE(std::to_string(vertexAlpha) + " " + std::to_string(border) + " " + std::to_string(range));
        D.BlendGraphBorder = border;
        D.BlendGraphRange = range;
        D3D11Api_Context_ClearRenderTargetView(rtv, black);
        ASSERT_EQ(Graphics_D3D11_StateCache_ApplyBlendAndShaders(), 0);
        if (D3D11Batch.Discard) {
          EXPECT_EQ(border, 255);
          continue;
        }
        const uint8_t colour[4] = {255, 255, 255, static_cast<uint8_t>(vertexAlpha)};
        const std::vector<uint8_t> quad =
            Quad(D3D11_VERTEX_FORMAT_BLENDTEX_2D, 0, 0, kSize, kSize, Colour(colour));
        ASSERT_EQ(Graphics_D3D11_CommonVB_Draw(D3D11_VERTEX_FORMAT_BLENDTEX_2D, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
                                               quad.data(), 6, 1),
                  0);
        const std::vector<uint8_t> pixels = ReadBack(target, kSize);
        const double va = vertexAlpha / 255.0;
        int wrong = 0;
        for (int i = 0; i < 256; ++i) {
          double expected;
          if (range <= 1) {
            const int alpha = static_cast<int>(std::lround(i / 255.0 * va * 255.0));
            expected = alpha >= border ? 255.0 : 0.0;
          } else {
            const D3D11_WIPE_FACTORS w = D3D11_WipeFactors(border, range);
            expected = 255.0 * Sat(w.scale * Sat(i / 255.0 + w.offset)) * va;
          }
          if (std::abs(pixels[i * 4] - expected) > 2 && wrong++ < 5) {
            ADD_FAILURE() << "rule byte " << i << ": " << int{pixels[i * 4]} << " not " << expected;
          }
          // The hard wipe at full vertex alpha draws what the software renderer's blend table draws, but for the
          // two bytes below and at the border where its table ramps over two steps.
          if (range <= 1 && vertexAlpha == 255 && i != border && i != border - 1) {
            SetMemImgBlendParam(border, range);
            EXPECT_NEAR(pixels[i * 4], MemImgBlendGraphTable[i], 2) << "software, rule byte " << i;
          }
        }
      }
    }
  }
}

}  // namespace
