// The Direct3D 11 shim on llvmpipe: format round trips, the pixel rules of a drawn quad, blending, samplers,
// present and the capture, and what the device refuses.
#include "d3d11_test_support.h"

#include "platform/include/win_gdi.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

uint16_t Half(float f) {
  // Exact for the small values used here (multiples of 1/8 up to 8).
  if (f == 0) return 0;
  int exponent = 0;
  float m = std::frexp(f, &exponent);  // f = m * 2^exponent, m in [0.5, 1)
  const uint16_t mantissa = static_cast<uint16_t>((m * 2 - 1) * 1024);
  return static_cast<uint16_t>(((exponent - 1 + 15) << 10) | mantissa);
}

// A byte pattern for one texel that the format stores exactly (finite floats, depth in range).
void Texel(DXGI_FORMAT format, int bytes, int seed, uint8_t* out) {
  switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
    case DXGI_FORMAT_R32G32_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_D32_FLOAT:
    case DXGI_FORMAT_R32_TYPELESS:
      for (int i = 0; i < bytes / 4; ++i) {
        const float v = static_cast<float>((seed * 7 + i * 3) % 8) / 8.0f;
        std::memcpy(out + i * 4, &v, 4);
      }
      return;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R16_FLOAT:
      for (int i = 0; i < bytes / 2; ++i) {
        const uint16_t h = Half(static_cast<float>((seed * 5 + i * 11) % 64) / 8.0f);
        std::memcpy(out + i * 2, &h, 2);
      }
      return;
    default:
      for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(seed * 37 + i * 101 + 13);
  }
}

struct FormatCase {
  DXGI_FORMAT format;
  int bytes;
  bool depth;
};

class ShimFormats : public ShimDevice, public ::testing::WithParamInterface<FormatCase> {};

// Uploaded whole with a padded row pitch, then a box with another pitch; a copy into a staging texture, mapped,
// gives back exactly those bytes.
TEST_P(ShimFormats, BoxUploadCopiedToStagingReadsBackEqual) {
  const FormatCase c = GetParam();
  const UINT width = 6, height = 5;
  UINT support = 0;
  ASSERT_EQ(device_->CheckFormatSupport(c.format, &support), S_OK);
  ASSERT_TRUE(support & (c.depth ? D3D11_FORMAT_SUPPORT_DEPTH_STENCIL : D3D11_FORMAT_SUPPORT_TEXTURE2D));
  const size_t row = static_cast<size_t>(width) * c.bytes;
  std::vector<uint8_t> expected(row * height);
  const UINT firstPitch = static_cast<UINT>(row + 12);
  std::vector<uint8_t> first(static_cast<size_t>(firstPitch) * height, 0xEE);
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      Texel(c.format, c.bytes, static_cast<int>(y * width + x), &first[y * firstPitch + x * c.bytes]);
      std::memcpy(&expected[y * row + x * c.bytes], &first[y * firstPitch + x * c.bytes], c.bytes);
    }
  }
  D3D11_TEXTURE2D_DESC d{width, height, 1, 1, c.format, {1, 0}, D3D11_USAGE_DEFAULT,
                         c.depth ? D3D11_BIND_DEPTH_STENCIL : D3D11_BIND_SHADER_RESOURCE, 0, 0};
  D3D11_SUBRESOURCE_DATA data{first.data(), firstPitch, 0};
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture2D(&d, &data, &texture), S_OK);
  Keep(texture);
  const D3D11_BOX box{1, 2, 0, 5, 4, 1};
  const UINT boxPitch = 4 * c.bytes + 4;
  std::vector<uint8_t> boxBytes(boxPitch * 2, 0xEE);
  for (UINT y = 0; y < 2; ++y) {
    for (UINT x = 0; x < 4; ++x) {
      Texel(c.format, c.bytes, static_cast<int>(100 + y * 4 + x), &boxBytes[y * boxPitch + x * c.bytes]);
      std::memcpy(&expected[(y + 2) * row + (x + 1) * c.bytes], &boxBytes[y * boxPitch + x * c.bytes], c.bytes);
    }
  }
  context_->UpdateSubresource(texture, 0, &box, boxBytes.data(), boxPitch, 0);
  EXPECT_EQ(ReadBack(texture), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShimFormats,
    ::testing::Values(FormatCase{DXGI_FORMAT_R8G8B8A8_UNORM, 4, false}, FormatCase{DXGI_FORMAT_B8G8R8A8_UNORM, 4, false},
                      FormatCase{DXGI_FORMAT_B8G8R8X8_UNORM, 4, false}, FormatCase{DXGI_FORMAT_B5G6R5_UNORM, 2, false},
                      FormatCase{DXGI_FORMAT_B5G5R5A1_UNORM, 2, false}, FormatCase{DXGI_FORMAT_B4G4R4A4_UNORM, 2, false},
                      FormatCase{DXGI_FORMAT_R8_UNORM, 1, false}, FormatCase{DXGI_FORMAT_R8G8_UNORM, 2, false},
                      FormatCase{DXGI_FORMAT_R16_UNORM, 2, false}, FormatCase{DXGI_FORMAT_R16G16_UNORM, 4, false},
                      FormatCase{DXGI_FORMAT_R16G16B16A16_UNORM, 8, false},
                      FormatCase{DXGI_FORMAT_R16G16B16A16_FLOAT, 8, false},
                      FormatCase{DXGI_FORMAT_R32G32B32A32_FLOAT, 16, false}, FormatCase{DXGI_FORMAT_R16_FLOAT, 2, false},
                      FormatCase{DXGI_FORMAT_R16G16_FLOAT, 4, false}, FormatCase{DXGI_FORMAT_R32_FLOAT, 4, false},
                      FormatCase{DXGI_FORMAT_R32G32_FLOAT, 8, false}, FormatCase{DXGI_FORMAT_D16_UNORM, 2, true},
                      FormatCase{DXGI_FORMAT_D24_UNORM_S8_UINT, 4, true}, FormatCase{DXGI_FORMAT_R24G8_TYPELESS, 4, true},
                      FormatCase{DXGI_FORMAT_D32_FLOAT, 4, true}, FormatCase{DXGI_FORMAT_R32_TYPELESS, 4, true}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return "Format" + std::to_string(info.param.format); });

// Block-compressed formats keep their blocks; a box starts on a block.
TEST_F(ShimDevice, CompressedBlocksRoundTripWhereTheExtensionIsThere) {
  for (DXGI_FORMAT format : {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC7_UNORM}) {
    SCOPED_TRACE(format);
    UINT support = 0;
    if (device_->CheckFormatSupport(format, &support) != S_OK) continue;  // no S3TC/BPTC: the back end falls back
    EXPECT_FALSE(support & D3D11_FORMAT_SUPPORT_RENDER_TARGET);
    const int block = format == DXGI_FORMAT_BC1_UNORM ? 8 : 16;
    // 8 x 8 texels: 2 x 2 blocks; BC1 blocks of two equal end points and all indices 0 decode to one colour,
    // which any re-encoding keeps.
    std::vector<uint8_t> blocks(4 * block, 0);
    for (int b = 0; b < 4; ++b) {
      uint8_t* p = &blocks[b * block + block - 8];
      p[0] = p[2] = static_cast<uint8_t>(0x1F * b);
      p[1] = p[3] = static_cast<uint8_t>(0xF8 >> b);
      if (format == DXGI_FORMAT_BC7_UNORM) {
        std::fill(&blocks[b * block], &blocks[b * block + block], static_cast<uint8_t>(0));
        blocks[b * block] = 0x40;  // mode 6
        for (int i = 1; i < 9; ++i) blocks[b * block + i] = static_cast<uint8_t>(0x11 * (b + 1));
      }
    }
    D3D11_TEXTURE2D_DESC d{8, 8, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    D3D11_SUBRESOURCE_DATA data{blocks.data(), static_cast<UINT>(2 * block), 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture2D(&d, &data, &texture), S_OK);
    Keep(texture);
    const D3D11_BOX box{4, 4, 0, 8, 8, 1};
    context_->UpdateSubresource(texture, 0, &box, &blocks[0], static_cast<UINT>(block), 0);
    std::vector<uint8_t> expected = blocks;
    std::copy(blocks.begin(), blocks.begin() + block, expected.begin() + 3 * block);
    EXPECT_EQ(ReadBack(texture), expected);
  }
}

// A 4 x 4 texture drawn 1:1 with point sampling into the top-left corner of an 8 x 8 target: every texel lands
// on its pixel, memory row 0 on row 0, and nothing spills over the quad's pixel edges.
TEST_F(ShimDevice, TexturedQuadIsPixelExactWithRowZeroOnTop) {
  ID3D11Texture2D* target = nullptr;
  ID3D11RenderTargetView* view = MakeTarget(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, &target);
  const float clear[4] = {0, 0, 1, 1};
  context_->ClearRenderTargetView(view, clear);
  std::vector<uint32_t> texels(16);
  for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 16) << 8 | static_cast<uint32_t>(i * 15);
  D3D11_TEXTURE2D_DESC d{4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                         D3D11_BIND_SHADER_RESOURCE, 0, 0};
  D3D11_SUBRESOURCE_DATA data{texels.data(), 16, 0};
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture2D(&d, &data, &texture), S_OK);
  ID3D11ShaderResourceView* srv = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(Keep(texture), nullptr, &srv), S_OK);
  D3D11_SAMPLER_DESC s{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                       D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_ALWAYS, {0, 0, 0, 0}, 0, 1000};
  ID3D11SamplerState* sampler = nullptr;
  ASSERT_EQ(device_->CreateSamplerState(&s, &sampler), S_OK);
  UseTexturedQuad();
  context_->OMSetRenderTargets(1, &view, nullptr);
  SetViewport(8, 8);
  context_->PSSetShaderResources(0, 1, &srv);
  context_->PSSetSamplers(0, 1, &sampler);
  Keep(srv);
  Keep(sampler);
  // NDC x -1..0 and y 0..1 is the top-left 4 x 4 pixels.
  DrawQuad(-1, 0, 0, 1);
  const std::vector<uint8_t> bytes = ReadBack(target);
  ASSERT_EQ(bytes.size(), 8u * 8 * 4);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, &bytes[(y * 8 + x) * 4], 4);
      const uint32_t want = (x < 4 && y < 4) ? texels[y * 4 + x] : 0xFFFF0000u;
      EXPECT_EQ(pixel, want) << "pixel " << x << "," << y;
    }
  }
}

// A point list lights exactly the pixels its points stand in, one each (GL_POINTS is the zero enum, which once read
// as "no topology" and drew nothing).
TEST_F(ShimDevice, PointListLightsExactlyItsPixels) {
  ID3D11Texture2D* target = nullptr;
  ID3D11RenderTargetView* view = MakeTarget(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, &target);
  const float clear[4] = {0, 0, 1, 1};
  context_->ClearRenderTargetView(view, clear);
  const float red[4] = {1, 0, 0, 1};
  UseColourQuad(red);
  context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
  context_->OMSetRenderTargets(1, &view, nullptr);
  SetViewport(8, 8);
  const int points[][2] = {{1, 1}, {6, 2}, {3, 7}, {0, 0}};
  std::vector<float> floats;
  for (const auto& p : points) {
    // Off the pixel centre by a tenth, as the back end places its outline points.
    floats.insert(floats.end(), {(p[0] + 0.4f) / 4 - 1, 1 - (p[1] + 0.4f) / 4, 0, 0});
  }
  ID3D11Buffer* vertices = MakeVertices(floats);
  const UINT stride = 16, offset = 0;
  context_->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  context_->Draw(4, 0);
  const std::vector<uint8_t> bytes = ReadBack(target);
  ASSERT_EQ(bytes.size(), 8u * 8 * 4);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, &bytes[(y * 8 + x) * 4], 4);
      bool lit = false;
      for (const auto& p : points) lit = lit || (p[0] == x && p[1] == y);
      EXPECT_EQ(pixel, lit ? 0xFF0000FFu : 0xFFFF0000u) << "pixel " << x << "," << y;
    }
  }
}

// With the rasterizer's scissor on, a whole-target quad lights exactly the first scissor rectangle (row 0 on top,
// right and bottom exclusive); a clear ignores it and the next draw finds it again; with the scissor off the
// rectangle is ignored, and with it on and no rectangle set nothing is drawn.
TEST_F(ShimDevice, ScissorRectangleCutsDrawsOnlyWhileTheRasterizerEnablesIt) {
  struct CASE {
    const char* name;
    BOOL scissorOn;
    bool rectangleSet;
    RECT lit;  // where the quad shows
  };
  const RECT rect{1, 2, 6, 4};
  const CASE cases[] = {
      {"scissor on", 1, true, rect},
      {"scissor off", 0, true, RECT{0, 0, 8, 8}},
      {"no rectangle", 1, false, RECT{0, 0, 0, 0}},
  };
  for (const CASE& c : cases) {
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = MakeTarget(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, &target);
    const D3D11_RASTERIZER_DESC r{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, c.scissorOn, 0, 0};
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(device_->CreateRasterizerState(&r, &state), S_OK);
    Keep(state);
    const float red[4] = {1, 0, 0, 1};
    UseColourQuad(red);
    context_->OMSetRenderTargets(1, &view, nullptr);
    SetViewport(8, 8);
    context_->RSSetState(state);
    context_->RSSetScissorRects(c.rectangleSet ? 1 : 0, &rect);
    const float blue[4] = {0, 0, 1, 1};
    context_->ClearRenderTargetView(view, blue);
    DrawQuad(-1, -1, 1, 1);
    const std::vector<uint8_t> bytes = ReadBack(target);
    ASSERT_EQ(bytes.size(), 8u * 8 * 4) << c.name;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, &bytes[(y * 8 + x) * 4], 4);
        const bool lit = x >= c.lit.left && x < c.lit.right && y >= c.lit.top && y < c.lit.bottom;
        EXPECT_EQ(pixel, lit ? 0xFF0000FFu : 0xFFFF0000u) << c.name << " pixel " << x << "," << y;
      }
    }
    context_->RSSetState(nullptr);
  }
}

// Source (200, 100, 50, 160) over destination (40, 120, 220, 90) for every factor pair and the three
// arithmetic operations, against the blend formula within one step.
TEST_F(ShimDevice, BlendFactorsAndOperationsFollowTheFormula) {
  const float src[4] = {200 / 255.f, 100 / 255.f, 50 / 255.f, 160 / 255.f};
  const float dst[4] = {40 / 255.f, 120 / 255.f, 220 / 255.f, 90 / 255.f};
  ID3D11Texture2D* target = nullptr;
  ID3D11RenderTargetView* view = MakeTarget(11, 11, DXGI_FORMAT_R8G8B8A8_UNORM, &target);
  UseColourQuad(src);
  context_->OMSetRenderTargets(1, &view, nullptr);
  SetViewport(11, 11);
  auto factor = [&](int f, int channel) -> float {
    const float as = src[3], ad = dst[3];
    switch (f) {
      case 1: return 0;
      case 2: return 1;
      case 3: return src[channel];
      case 4: return 1 - src[channel];
      case 5: return as;
      case 6: return 1 - as;
      case 7: return ad;
      case 8: return 1 - ad;
      case 9: return dst[channel];
      case 10: return 1 - dst[channel];
      default: return channel == 3 ? 1.0f : std::min(as, 1 - ad);
    }
  };
  for (int op = 1; op <= 3; ++op) {
    context_->ClearRenderTargetView(view, dst);
    for (int s = 1; s <= 11; ++s) {
      for (int t = 1; t <= 11; ++t) {
        D3D11_BLEND_DESC b{};
        b.RenderTarget[0] = {1,
                             static_cast<D3D11_BLEND>(s),
                             static_cast<D3D11_BLEND>(t),
                             static_cast<D3D11_BLEND_OP>(op),
                             static_cast<D3D11_BLEND>(s),
                             static_cast<D3D11_BLEND>(t),
                             static_cast<D3D11_BLEND_OP>(op),
                             D3D11_COLOR_WRITE_ENABLE_ALL};
        // Alpha factors take the alpha column of a colour factor.
        if (s == 3 || s == 4 || s == 9 || s == 10) b.RenderTarget[0].SrcBlendAlpha = static_cast<D3D11_BLEND>(s);
        ID3D11BlendState* state = nullptr;
        ASSERT_EQ(device_->CreateBlendState(&b, &state), S_OK);
        context_->OMSetBlendState(state, nullptr, 0xFFFFFFFF);
        state->Release();
        const float x0 = -1 + 2.0f * (s - 1) / 11, y1 = 1 - 2.0f * (t - 1) / 11;
        DrawQuad(x0, y1 - 2.0f / 11, x0 + 2.0f / 11, y1);
      }
    }
    const std::vector<uint8_t> bytes = ReadBack(target);
    for (int s = 1; s <= 11; ++s) {
      for (int t = 1; t <= 11; ++t) {
        for (int c = 0; c < 4; ++c) {
          const float a = src[c] * factor(s, c), z = dst[c] * factor(t, c);
          const float value = op == 1 ? a + z : op == 2 ? a - z : z - a;
          const int want = static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
          const int got = bytes[((t - 1) * 11 + (s - 1)) * 4 + c];
          EXPECT_NEAR(got, want, 1) << "op " << op << " src " << s << " dest " << t << " channel " << c;
        }
      }
    }
  }
}

// A texture of two texels (A, B) across eight pixels, u from -0.5 to 1.5: point and linear filtering with clamped
// and wrapped addresses, against the sampling rule.
TEST_F(ShimDevice, PointAndLinearSamplersClampAndWrap) {
  const uint8_t a = 40, b = 240;
  ID3D11Texture2D* target = DrawTwoTexelsAcrossEightPixels(a, b);
  for (D3D11_FILTER filter : {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR}) {
    for (D3D11_TEXTURE_ADDRESS_MODE mode : {D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_WRAP}) {
      SCOPED_TRACE(std::to_string(filter) + "/" + std::to_string(mode));
      D3D11_SAMPLER_DESC s{filter, mode, mode, mode, 0, 1, D3D11_COMPARISON_ALWAYS, {0, 0, 0, 0}, 0, 1000};
      ID3D11SamplerState* sampler = nullptr;
      ASSERT_EQ(device_->CreateSamplerState(&s, &sampler), S_OK);
      context_->PSSetSamplers(0, 1, &sampler);
      sampler->Release();
      DrawQuad(-1, -1, 1, 1, -0.5f, 0, 1.5f, 1);
      const std::vector<uint8_t> bytes = ReadBack(target);
      auto texel = [&](int i) -> float {
        i = mode == D3D11_TEXTURE_ADDRESS_CLAMP ? std::clamp(i, 0, 1) : ((i % 2) + 2) % 2;
        return i == 0 ? a : b;
      };
      for (int x = 0; x < 8; ++x) {
        const float u = -0.5f + (x + 0.5f) / 4.0f;
        float want;
        if (filter == D3D11_FILTER_MIN_MAG_MIP_POINT) {
          want = texel(static_cast<int>(std::floor(u * 2)));
        } else {
          const float t = u * 2 - 0.5f;
          const int i = static_cast<int>(std::floor(t));
          const float w = t - i;
          want = texel(i) * (1 - w) + texel(i + 1) * w;
        }
        EXPECT_NEAR(bytes[x * 4], want, 1.5) << "pixel " << x;
      }
    }
  }
}

// A 640 x 480 back buffer presented into a 1280 x 960 window: the capture has the window's size, the picture
// stretched over it, top-left staying top-left.
TEST_F(ShimDevice, PresentStretchesTheBackBufferIntoTheWindowAndFeedsTheCapture) {
  HWND window = MakeWindow(1280, 960);
  ASSERT_NE(window, nullptr);
  auto createFactory = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(win::GetProcAddress(dxgi_, "CreateDXGIFactory1"));
  ASSERT_NE(createFactory, nullptr);
  IDXGIFactory1* factory = nullptr;
  ASSERT_EQ(createFactory(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
  Keep(factory);
  DXGI_SWAP_CHAIN_DESC desc{};
  desc.BufferDesc = {640, 480, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                     DXGI_MODE_SCALING_UNSPECIFIED};
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.OutputWindow = window;
  desc.Windowed = 1;
  desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
  IDXGISwapChain* chain = nullptr;
  ASSERT_EQ(factory->CreateSwapChain(device_, &desc, &chain), S_OK);
  Keep(chain);
  ID3D11Texture2D* back = nullptr;
  ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back)), S_OK);
  Keep(back);
  ID3D11RenderTargetView* view = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(back, nullptr, &view), S_OK);
  Keep(view);
  const float green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
  context_->ClearRenderTargetView(view, green);
  UseColourQuad(red);
  context_->OMSetRenderTargets(1, &view, nullptr);
  SetViewport(640, 480);
  DrawQuad(-1, 0, 0, 1);  // the top-left quarter
  ASSERT_EQ(chain->Present(0, 0), S_OK);
  PLATFORM_PRESENTED_FRAME frame{};
  ASSERT_TRUE(PlatformCapturePresentedFrame(window, &frame));
  ASSERT_EQ(frame.width, 1280);
  ASSERT_EQ(frame.height, 960);
  EXPECT_EQ(frame.sourceWidth, 640);
  EXPECT_EQ(frame.sourceHeight, 480);
  EXPECT_EQ(frame.presentCount, 1);
  auto at = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * 1280 + x]; };
  EXPECT_EQ(at(0, 0), 0xFF0000u);
  EXPECT_EQ(at(637, 477), 0xFF0000u);
  EXPECT_EQ(at(642, 482), 0x00FF00u);
  EXPECT_EQ(at(1279, 959), 0x00FF00u);
  EXPECT_EQ(at(100, 900), 0x00FF00u);
  // The stretch doubles each pixel: the red quarter ends at the window's middle.
  int redColumns = 0;
  for (int x = 0; x < 1280; ++x) redColumns += at(x, 100) == 0xFF0000u;
  EXPECT_NEAR(redColumns, 640, 1);
  // ResizeBuffers refuses while a reference to the old buffer is held.
  EXPECT_EQ(chain->ResizeBuffers(2, 1280, 960, DXGI_FORMAT_R8G8B8A8_UNORM, 0), DXGI_ERROR_INVALID_CALL);
  // ZARV_TEST_HOLD_WINDOW_MS keeps the window up, presenting, for a screenshot of a real display.
  if (const char* hold = std::getenv("ZARV_TEST_HOLD_WINDOW_MS")) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(hold));
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (win::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessageW(&m);
      chain->Present(1, 0);
    }
  }
  // Without those references a size of 0 takes the window's client size; the capture follows.
  context_->OMSetRenderTargets(0, nullptr, nullptr);
  held_.erase(std::remove(held_.begin(), held_.end(), static_cast<IUnknown*>(view)), held_.end());
  held_.erase(std::remove(held_.begin(), held_.end(), static_cast<IUnknown*>(back)), held_.end());
  view->Release();
  back->Release();
  ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  DXGI_SWAP_CHAIN_DESC resized{};
  ASSERT_EQ(chain->GetDesc(&resized), S_OK);
  EXPECT_EQ(resized.BufferDesc.Width, 1280u);
  EXPECT_EQ(resized.BufferDesc.Height, 960u);
  ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back)), S_OK);
  D3D11_TEXTURE2D_DESC backDesc{};
  back->GetDesc(&backDesc);
  EXPECT_EQ(backDesc.Width, 1280u);
  back->Release();
  ASSERT_EQ(chain->Present(1, 0), S_OK);
  ASSERT_TRUE(PlatformCapturePresentedFrame(window, &frame));
  EXPECT_EQ(frame.sourceWidth, 1280);
  EXPECT_EQ(frame.presentCount, 2);
}

TEST_F(ShimDevice, ShaderCodeWithoutTheHeaderOrNotCompilingIsRefused) {
  const char plain[] = "void main() {}\n";
  const char broken[] = "//zarv ps\nvoid main() { SV_Target0 = nothing; }\n";
  const char vertexAsPixel[] = "//zarv vs POSITION0\nvoid main() { SV_Position = POSITION0; }\n";
  ID3D11PixelShader* ps = nullptr;
  EXPECT_EQ(device_->CreatePixelShader(plain, sizeof(plain), nullptr, &ps), E_INVALIDARG);
  EXPECT_EQ(device_->CreatePixelShader(broken, sizeof(broken), nullptr, &ps), E_FAIL);
  EXPECT_EQ(device_->CreatePixelShader(vertexAsPixel, sizeof(vertexAsPixel), nullptr, &ps), E_INVALIDARG);
  EXPECT_EQ(ps, nullptr);
  // An input layout must give every input the vertex shader's header names.
  const D3D11_INPUT_ELEMENT_DESC colourOnly[] = {
      {"COLOR", 0, DXGI_FORMAT_B8G8R8A8_UNORM, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  ID3D11InputLayout* layout = nullptr;
  EXPECT_EQ(device_->CreateInputLayout(colourOnly, 1, vertexAsPixel, sizeof(vertexAsPixel), &layout), E_INVALIDARG);
}

// A draw with no pixel shader (or no layout) leaves the target as it was.
TEST_F(ShimDevice, DrawWithoutAShaderDrawsNothing) {
  ID3D11Texture2D* target = nullptr;
  ID3D11RenderTargetView* view = MakeTarget(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, &target);
  const float clear[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 1};
  context_->ClearRenderTargetView(view, clear);
  UseColourQuad(red);
  context_->PSSetShader(nullptr, nullptr, 0);
  context_->OMSetRenderTargets(1, &view, nullptr);
  SetViewport(4, 4);
  DrawQuad(-1, -1, 1, 1);
  const std::vector<uint8_t> bytes = ReadBack(target);
  for (size_t i = 0; i < bytes.size(); i += 4) EXPECT_EQ(bytes[i + 2], 255) << i;
}

// How the draws of StreamedWrites get their bytes: the quad's vertices and its colour are written again before
// every draw, all draws in one frame, so that earlier draws are still to be rasterised while later bytes are
// written. More draws than a small buffer's ring has slots, so the ring is renewed midway.
struct StreamCase {
  const char* name;
  bool verticesByMap;     // a dynamic vertex buffer mapped with discard (else a default one updated whole)
  bool verticesAppended;  // no-overwrite maps after one discard: each draw's quad at its own place
  bool colourByMap;       // a dynamic constant buffer mapped with discard (else a default one updated whole)
  bool indexed;           // drawn through a dynamic index buffer mapped with discard before every draw
};

TEST_F(ShimDevice, StreamedWritesGiveEachDrawTheBytesWrittenForIt) {
  constexpr UINT kColumns = 300;
  const StreamCase cases[] = {
      {"map vertices, update colour", true, false, false, false},
      {"update vertices, map colour, map indices", false, false, true, true},
      {"append vertices, update colour", true, true, false, false},
  };
  // Column i's colour, each channel exact in 8 bits.
  auto colour = [](UINT i, int channel) { return static_cast<uint8_t>(channel == 0 ? i : channel == 1 ? 255 - i % 256
                                                                                     : i * 7 % 256); };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = MakeTarget(kColumns, 1, DXGI_FORMAT_R8G8B8A8_UNORM, &target);
    const float black[4] = {0, 0, 0, 1};
    context_->ClearRenderTargetView(view, black);
    UseColourQuad(black);
    context_->OMSetRenderTargets(1, &view, nullptr);
    SetViewport(kColumns, 1);
    const UINT quadBytes = 64, vertexBytes = c.verticesAppended ? quadBytes * kColumns : quadBytes;
    D3D11_BUFFER_DESC vd{vertexBytes, c.verticesByMap ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT,
                         D3D11_BIND_VERTEX_BUFFER, c.verticesByMap ? D3D11_CPU_ACCESS_WRITE : 0u, 0, 0};
    D3D11_BUFFER_DESC cd{16, c.colourByMap ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER,
                         c.colourByMap ? D3D11_CPU_ACCESS_WRITE : 0u, 0, 0};
    D3D11_BUFFER_DESC id{8, D3D11_USAGE_DYNAMIC, D3D11_BIND_INDEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer *vertices = nullptr, *colours = nullptr, *indices = nullptr;
    ASSERT_EQ(device_->CreateBuffer(&vd, nullptr, &vertices), S_OK);
    ASSERT_EQ(device_->CreateBuffer(&cd, nullptr, &colours), S_OK);
    ASSERT_EQ(device_->CreateBuffer(&id, nullptr, &indices), S_OK);
    Keep(vertices), Keep(colours), Keep(indices);
    const UINT stride = 16, offset = 0;
    context_->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context_->IASetIndexBuffer(indices, DXGI_FORMAT_R16_UINT, 0);
    context_->PSSetConstantBuffers(0, 1, &colours);
    for (UINT i = 0; i < kColumns; ++i) {
      const float x0 = -1 + 2.0f * i / kColumns, x1 = -1 + 2.0f * (i + 1) / kColumns;
      const float quad[16] = {x0, 1, 0, 0, x1, 1, 1, 0, x0, -1, 0, 1, x1, -1, 1, 1};
      const float rgba[4] = {colour(i, 0) / 255.0f, colour(i, 1) / 255.0f, colour(i, 2) / 255.0f, 1};
      D3D11_MAPPED_SUBRESOURCE m{};
      if (c.verticesByMap) {
        const bool discard = !c.verticesAppended || i == 0;
        ASSERT_EQ(context_->Map(vertices, 0, discard ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE, 0, &m),
                  S_OK);
        std::memcpy(static_cast<uint8_t*>(m.pData) + (c.verticesAppended ? i * quadBytes : 0), quad, quadBytes);
        context_->Unmap(vertices, 0);
      } else {
        context_->UpdateSubresource(vertices, 0, nullptr, quad, 0, 0);
      }
      if (c.colourByMap) {
        ASSERT_EQ(context_->Map(colours, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        std::memcpy(m.pData, rgba, sizeof(rgba));
        context_->Unmap(colours, 0);
      } else {
        context_->UpdateSubresource(colours, 0, nullptr, rgba, 0, 0);
      }
      const UINT first = c.verticesAppended ? i * 4 : 0;
      if (c.indexed) {
        const uint16_t strip[4] = {0, 1, 2, 3};
        ASSERT_EQ(context_->Map(indices, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        std::memcpy(m.pData, strip, sizeof(strip));
        context_->Unmap(indices, 0);
        context_->DrawIndexed(4, 0, static_cast<INT>(first));
      } else {
        context_->Draw(4, first);
      }
    }
    const std::vector<uint8_t> bytes = ReadBack(target);
    ASSERT_EQ(bytes.size(), kColumns * 4);
    int wrong = 0;
    for (UINT i = 0; i < kColumns; ++i) {
      for (int channel = 0; channel < 3; ++channel) {
        if (bytes[i * 4 + channel] != colour(i, channel) && ++wrong <= 5) {
          ADD_FAILURE() << "column " << i << " channel " << channel << ": " << int{bytes[i * 4 + channel]};
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Clears keep their views attached from one clear to the next: a colour clear still reaches every pixel after a
// depth clear of a smaller depth buffer, and a view of a texture made after another was released (whose GL name
// it may take) is cleared, not the released one.
TEST_F(ShimDevice, ClearsReachEveryPixelOfTheViewTheyAreGiven) {
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  ID3D11Texture2D* first = nullptr;
  ID3D11RenderTargetView* firstView = MakeTarget(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, &first);
  context_->ClearRenderTargetView(firstView, blue);
  D3D11_TEXTURE2D_DESC dd{4, 4, 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT, {1, 0}, D3D11_USAGE_DEFAULT,
                          D3D11_BIND_DEPTH_STENCIL, 0, 0};
  ID3D11Texture2D* depth = nullptr;
  ASSERT_EQ(device_->CreateTexture2D(&dd, nullptr, &depth), S_OK);
  ID3D11DepthStencilView* depthView = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilView(Keep(depth), nullptr, &depthView), S_OK);
  context_->ClearDepthStencilView(Keep(depthView), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
  context_->ClearRenderTargetView(firstView, red);
  std::vector<uint8_t> bytes = ReadBack(first);
  ASSERT_EQ(bytes.size(), 8u * 8 * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) ASSERT_EQ(bytes[i], 255) << "pixel " << i / 4;
  // A released texture and view, then a new one of another size cleared through the same framebuffer.
  D3D11_TEXTURE2D_DESC td{8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                          D3D11_BIND_RENDER_TARGET, 0, 0};
  ID3D11Texture2D* gone = nullptr;
  ID3D11RenderTargetView* goneView = nullptr;
  ASSERT_EQ(device_->CreateTexture2D(&td, nullptr, &gone), S_OK);
  ASSERT_EQ(device_->CreateRenderTargetView(gone, nullptr, &goneView), S_OK);
  context_->ClearRenderTargetView(goneView, red);
  goneView->Release();
  gone->Release();
  ID3D11Texture2D* second = nullptr;
  ID3D11RenderTargetView* secondView = MakeTarget(6, 6, DXGI_FORMAT_R8G8B8A8_UNORM, &second);
  context_->ClearRenderTargetView(secondView, blue);
  bytes = ReadBack(second);
  ASSERT_EQ(bytes.size(), 6u * 6 * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    ASSERT_EQ(bytes[i], 0) << "pixel " << i / 4;
    ASSERT_EQ(bytes[i + 2], 255) << "pixel " << i / 4;
  }
}

// The context sends a draw only the GL state that differs from what it sent last. What it sent is forgotten
// where GL's state moved without it: a clear's full colour mask, a deleted sampler leaving its unit (and its GL
// name going to the next sampler made), and another device's context drawing in between.
TEST_F(ShimDevice, ClearBetweenDrawsOfOneBlendStateKeepsItsColourMask) {
  const float green[4] = {0, 1, 0, 1}, magenta[4] = {1, 0, 1, 1};
  ID3D11Texture2D* target = nullptr;
  ID3D11RenderTargetView* view = MakeTarget(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, &target);
  UseColourQuad(magenta);
  context_->OMSetRenderTargets(1, &view, nullptr);
  SetViewport(4, 4);
  D3D11_BLEND_DESC b{};
  b.RenderTarget[0] = {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
                       D3D11_BLEND_OP_ADD, 1};  // red only
  ID3D11BlendState* redOnly = nullptr;
  ASSERT_EQ(device_->CreateBlendState(&b, &redOnly), S_OK);
  context_->OMSetBlendState(Keep(redOnly), nullptr, 0xFFFFFFFF);
  for (int round = 0; round < 2; ++round) {
    context_->ClearRenderTargetView(view, green);
    DrawQuad(-1, -1, 1, 1);
    const std::vector<uint8_t> bytes = ReadBack(target);
    ASSERT_EQ(bytes.size(), 4u * 4 * 4);
    // Red written over the green; blue, which the mask keeps out, stays 0.
    EXPECT_EQ(bytes[0], 255) << "round " << round;
    EXPECT_EQ(bytes[1], 255) << "round " << round;
    EXPECT_EQ(bytes[2], 0) << "round " << round;
  }
}

TEST_F(ShimDevice, SamplerMadeAfterTheBoundOneWasDeletedIsTheOneSampled) {
  // Two texels magnified over eight pixels: a point sampler with clamped addresses gives 40 or 240 at each
  // pixel, where GL's own texture filtering (no sampler bound: linear, repeating) gives blends between them.
  ID3D11Texture2D* target = DrawTwoTexelsAcrossEightPixels(40, 240);
  const D3D11_SAMPLER_DESC point{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                                 D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1,
                                 D3D11_COMPARISON_ALWAYS, {0, 0, 0, 0}, 0, 1000};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The sampler drawn with before is let go first, so that GL may give its name to the new one.
    ID3D11SamplerState* none = nullptr;
    context_->PSSetSamplers(0, 1, &none);
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(device_->CreateSamplerState(&point, &sampler), S_OK);
    context_->PSSetSamplers(0, 1, &sampler);
    sampler->Release();
    DrawQuad(-1, -1, 1, 1);
    const std::vector<uint8_t> bytes = ReadBack(target);
    ASSERT_EQ(bytes.size(), 8u * 4);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(bytes[x * 4], x < 4 ? 40 : 240) << "pixel " << x;
  }
}

TEST_F(ShimDevice, EachDevicesBlendStateHoldsWhenTwoDevicesDrawInTurn) {
  auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(win::GetProcAddress(d3d11_, "D3D11CreateDevice"));
  ID3D11Device* otherDevice = nullptr;
  ID3D11DeviceContext* otherContext = nullptr;
  ASSERT_EQ(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &otherDevice,
                   nullptr, &otherContext),
            S_OK);
  // Released after everything made on it (the fixture releases in reverse order).
  Keep(otherDevice);
  Keep(otherContext);
  const float grey[4] = {0.25f, 0.25f, 0.25f, 1}, half[4] = {0.5f, 0.5f, 0.5f, 1};
  struct Side {
    ID3D11Device* device;
    ID3D11DeviceContext* context;
    D3D11_BLEND destination;  // ZERO replaces, ONE adds
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = nullptr;
  };
  Side sides[2] = {{device_, context_, D3D11_BLEND_ZERO}, {otherDevice, otherContext, D3D11_BLEND_ONE}};
  ID3D11Device* const ownDevice = device_;
  ID3D11DeviceContext* const ownContext = context_;
  auto use = [&](Side& side) { device_ = side.device, context_ = side.context; };
  for (Side& side : sides) {
    use(side);
    side.view = MakeTarget(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, &side.target);
    UseColourQuad(half);
    context_->OMSetRenderTargets(1, &side.view, nullptr);
    SetViewport(2, 2);
    D3D11_BLEND_DESC b{};
    b.RenderTarget[0] = {1, D3D11_BLEND_ONE, side.destination, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
                         side.destination, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    ID3D11BlendState* state = nullptr;
    ASSERT_EQ(device_->CreateBlendState(&b, &state), S_OK);
    context_->OMSetBlendState(Keep(state), nullptr, 0xFFFFFFFF);
  }
  // Each side draws twice in turn; only the clears come between, which leave the blend state as it is.
  for (int round = 0; round < 2; ++round) {
    for (Side& side : sides) {
      use(side);
      context_->ClearRenderTargetView(side.view, grey);
      DrawQuad(-1, -1, 1, 1);
    }
  }
  for (Side& side : sides) {
    use(side);
    const std::vector<uint8_t> bytes = ReadBack(side.target);
    ASSERT_EQ(bytes.size(), 2u * 2 * 4);
    // Replaced: 0.5; added: 0.25 + 0.5.
    EXPECT_NEAR(bytes[0], side.destination == D3D11_BLEND_ZERO ? 128 : 191, 1);
  }
  device_ = ownDevice, context_ = ownContext;
}

TEST(ShimModules, DefaultStartUpFindsNoDirect3D11) {
  EXPECT_EQ(win::LoadLibraryA("d3d11.dll"), nullptr);
  EXPECT_EQ(win::LoadLibraryA("dxgi.dll"), nullptr);
}

}  // namespace

namespace {

// One adapter named by GL_RENDERER, one output per display; the device takes only that adapter.
TEST_F(ShimDevice, FactoryEnumeratesTheRendererAndOneOutputPerDisplay) {
  auto createFactory = reinterpret_cast<PFN_CREATE_DXGI_FACTORY2>(win::GetProcAddress(dxgi_, "CreateDXGIFactory2"));
  ASSERT_NE(createFactory, nullptr);
  IDXGIFactory6* factory = nullptr;
  ASSERT_EQ(createFactory(0, IID_IDXGIFactory6, reinterpret_cast<void**>(&factory)), S_OK);
  Keep(factory);
  IDXGIAdapter* adapter = nullptr;
  ASSERT_EQ(factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter,
                                                reinterpret_cast<void**>(&adapter)),
            S_OK);
  Keep(adapter);
  IDXGIAdapter* second = nullptr;
  EXPECT_EQ(factory->EnumAdapters(1, &second), DXGI_ERROR_NOT_FOUND);
  DXGI_ADAPTER_DESC desc{};
  ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
  const std::u16string name(desc.Description);
  EXPECT_NE(name.find(u"llvmpipe"), std::u16string::npos);
  IDXGIAdapter4* adapter4 = nullptr;
  EXPECT_EQ(adapter->QueryInterface(IID_IDXGIAdapter4, reinterpret_cast<void**>(&adapter4)), S_OK);
  if (adapter4) adapter4->Release();
  UINT outputs = 0;
  for (IDXGIOutput* output = nullptr; adapter->EnumOutputs(outputs, &output) == S_OK; ++outputs) {
    DXGI_OUTPUT_DESC o{};
    EXPECT_EQ(output->GetDesc(&o), S_OK);
    EXPECT_TRUE(o.AttachedToDesktop);
    EXPECT_GT(o.DesktopCoordinates.right, o.DesktopCoordinates.left);
    output->Release();
  }
  EXPECT_EQ(outputs, static_cast<UINT>(win::GetSystemMetrics(SM_CMONITORS)));
  auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(win::GetProcAddress(d3d11_, "D3D11CreateDevice"));
  ID3D11Device* device = nullptr;
  EXPECT_EQ(create(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device, nullptr,
                   nullptr),
            S_OK);
  if (device) device->Release();
  // A level above 11_0 alone is not reached.
  const D3D_FEATURE_LEVEL only111[] = {D3D_FEATURE_LEVEL_11_1};
  EXPECT_EQ(create(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, only111, 1, D3D11_SDK_VERSION, &device, nullptr,
                   nullptr),
            DXGI_ERROR_UNSUPPORTED);
  UINT levels = 9;
  EXPECT_EQ(device_->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &levels), S_OK);
  EXPECT_EQ(levels, 0u);
}

}  // namespace
