// The Direct3D 9 shim on llvmpipe: lock, upload and read-back per format, the lockable back buffer, clears and
// fills clipped to their rectangles, the pixel rule of pre-transformed quads, flat shading, and what is refused.
#include "d3d9_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <cstring>

namespace {

struct FormatCase {
  D3DFORMAT format;
  int bytes;
};

// A texel pattern the format keeps exactly (floats finite and exact).
void Pattern(D3DFORMAT format, int bytes, int seed, uint8_t* out) {
  if (format == D3DFMT_R32F) {
    const float v = static_cast<float>(seed % 64) / 64.0f;
    std::memcpy(out, &v, 4);
    return;
  }
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(seed * 37 + i * 101 + 13);
}

// What a target of the format gives back for the bytes: X channels read as all ones.
void ForceX(D3DFORMAT format, uint8_t* texel) {
  if (format == D3DFMT_X8R8G8B8) texel[3] = 0xFF;
  if (format == D3DFMT_X1R5G5B5) texel[1] |= 0x80;
}

void PrintTo(const FormatCase& c, std::ostream* out) { *out << "D3DFORMAT " << c.format; }

class Shim9Formats : public Shim9Device, public ::testing::WithParamInterface<FormatCase> {};

// What sampling a texel of a format gives (r, g, b, a in 0..255) for the formats that are no targets.
std::array<double, 4> Sampled(D3DFORMAT format, const uint8_t* t) {
  switch (format) {
    case D3DFMT_L8:
      return {double(t[0]), double(t[0]), double(t[0]), 255};
    case D3DFMT_A8:
      return {0, 0, 0, double(t[0])};
    case D3DFMT_A8L8:
      return {double(t[0]), double(t[0]), double(t[0]), double(t[1])};
    case D3DFMT_L16: {
      const double l = (t[0] | t[1] << 8) / 65535.0 * 255.0;
      return {l, l, l, 255};
    }
    case D3DFMT_X4R4G4B4:
      return {double((t[1] & 15) * 17), double((t[0] >> 4) * 17), double((t[0] & 15) * 17), 255};
    default:
      return {};
  }
}

// A system-memory surface locked and filled, put whole into a default-pool texture with UpdateSurface, then a
// rectangle of another filling to a point. Where the format can be a target, GetRenderTargetData gives back
// exactly those bytes; where it cannot (luminance, alpha only), drawing the texture gives the sampled values.
TEST_P(Shim9Formats, SystemMemorySurfaceUpdatedIntoVideoMemoryReadsBackEqual) {
  const FormatCase c = GetParam();
  MakeDevice(16, 16);
  const bool target = d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                              D3DRTYPE_TEXTURE, c.format) == D3D_OK;
  const bool swizzled = c.format == D3DFMT_L8 || c.format == D3DFMT_A8 || c.format == D3DFMT_A8L8 ||
                        c.format == D3DFMT_L16 || c.format == D3DFMT_X4R4G4B4;
  EXPECT_EQ(target, !swizzled);
  constexpr UINT kSize = 8;
  IDirect3DSurface9* first = nullptr;
  IDirect3DSurface9* second = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(kSize, kSize, c.format, D3DPOOL_SYSTEMMEM, &first, nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(kSize, kSize, c.format, D3DPOOL_SYSTEMMEM, &second, nullptr), D3D_OK);
  Keep(first);
  Keep(second);
  std::vector<uint8_t> a(kSize * kSize * c.bytes), b(a.size());
  for (UINT i = 0; i < kSize * kSize; ++i) {
    Pattern(c.format, c.bytes, static_cast<int>(i), &a[i * c.bytes]);
    Pattern(c.format, c.bytes, static_cast<int>(i + 77), &b[i * c.bytes]);
  }
  for (auto [surface, bytes] : {std::pair{first, &a}, std::pair{second, &b}}) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < kSize; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, bytes->data() + y * kSize * c.bytes,
                  kSize * c.bytes);
    }
    ASSERT_EQ(surface->UnlockRect(), D3D_OK);
  }
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, target ? D3DUSAGE_RENDERTARGET : 0, c.format, D3DPOOL_DEFAULT,
                                   &texture, nullptr),
            D3D_OK);
  Keep(texture);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  Keep(level);
  ASSERT_EQ(device_->UpdateSurface(first, nullptr, level, nullptr), D3D_OK);
  const RECT part{2, 1, 6, 5};
  const POINT at{1, 3};
  ASSERT_EQ(device_->UpdateSurface(second, &part, level, &at), D3D_OK);
  auto expectedTexel = [&](UINT x, UINT y) {
    const bool inside = x >= 1 && x < 5 && y >= 3 && y < 7;
    const UINT sx = inside ? x - 1 + 2 : x, sy = inside ? y - 3 + 1 : y;
    std::vector<uint8_t> texel(c.bytes);
    std::memcpy(texel.data(), (inside ? b : a).data() + (sy * kSize + sx) * c.bytes, c.bytes);
    return texel;
  };
  if (target) {
    const std::vector<uint8_t> read = ReadTarget(level);
    ASSERT_EQ(read.size(), a.size());
    for (UINT y = 0; y < kSize; ++y) {
      for (UINT x = 0; x < kSize; ++x) {
        std::vector<uint8_t> expected = expectedTexel(x, y);
        ForceX(c.format, expected.data());
        for (int i = 0; i < c.bytes; ++i) {
          EXPECT_EQ(read[(y * kSize + x) * c.bytes + i], expected[i]) << "pixel " << x << "," << y << " byte " << i;
        }
      }
    }
    return;
  }
  IDirect3DSurface9* drawn = MakeTarget(kSize, kSize, D3DFMT_A8R8G8B8);
  device_->SetTexture(0, texture);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  DrawQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f);
  const std::vector<uint8_t> read = ReadTarget(drawn);
  for (UINT y = 0; y < kSize; ++y) {
    for (UINT x = 0; x < kSize; ++x) {
      const std::array<double, 4> rgba = Sampled(c.format, expectedTexel(x, y).data());
      const uint8_t* p = &read[(y * kSize + x) * 4];
      EXPECT_NEAR(p[2], rgba[0], 1.0) << x << "," << y;
      EXPECT_NEAR(p[1], rgba[1], 1.0) << x << "," << y;
      EXPECT_NEAR(p[0], rgba[2], 1.0) << x << "," << y;
      EXPECT_NEAR(p[3], rgba[3], 1.0) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Shim9Formats,
                         ::testing::Values(FormatCase{D3DFMT_A8R8G8B8, 4}, FormatCase{D3DFMT_X8R8G8B8, 4},
                                           FormatCase{D3DFMT_R5G6B5, 2}, FormatCase{D3DFMT_X1R5G5B5, 2},
                                           FormatCase{D3DFMT_A1R5G5B5, 2}, FormatCase{D3DFMT_A4R4G4B4, 2},
                                           FormatCase{D3DFMT_A2R10G10B10, 4}, FormatCase{D3DFMT_G16R16, 4},
                                           FormatCase{D3DFMT_A8, 1}, FormatCase{D3DFMT_L8, 1},
                                           FormatCase{D3DFMT_A8L8, 2}, FormatCase{D3DFMT_L16, 2},
                                           FormatCase{D3DFMT_X4R4G4B4, 2}, FormatCase{D3DFMT_R32F, 4}));

// Luminance formats sample through swizzles: L as red, green and blue, alpha 1 (or A8L8's alpha); DXT blocks
// arrive through a system-memory texture and UpdateTexture (DXT4 stored as DXT5).
TEST_F(Shim9Device, LuminanceSwizzlesAndCompressedBlocksDrawTheirTexels) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(4, 4, D3DFMT_A8R8G8B8);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  auto drawn = [&](IDirect3DTexture9* texture) {
    device_->SetTexture(0, texture);
    DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f);
    return ReadTarget(target);
  };
  std::vector<uint8_t> l8(16), a8l8(32), l16(32);
  for (int i = 0; i < 16; ++i) {
    l8[i] = static_cast<uint8_t>(i * 16 + 3);
    a8l8[i * 2] = static_cast<uint8_t>(i * 15);
    a8l8[i * 2 + 1] = static_cast<uint8_t>(255 - i * 9);
    const uint16_t v = static_cast<uint16_t>(i * 4000 + 77);
    std::memcpy(&l16[i * 2], &v, 2);
  }
  std::vector<uint8_t> got = drawn(MakeTexture(4, 4, D3DFMT_L8, l8));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(got[i * 4 + 0], l8[i]);
    EXPECT_EQ(got[i * 4 + 2], l8[i]);
    EXPECT_EQ(got[i * 4 + 3], 255);
  }
  got = drawn(MakeTexture(4, 4, D3DFMT_A8L8, a8l8));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(got[i * 4 + 1], a8l8[i * 2]);
    EXPECT_EQ(got[i * 4 + 3], a8l8[i * 2 + 1]);
  }
  got = drawn(MakeTexture(4, 4, D3DFMT_L16, l16));
  for (int i = 0; i < 16; ++i) {
    const double expected = (i * 4000 + 77) / 65535.0 * 255.0;
    EXPECT_NEAR(got[i * 4 + 2], expected, 1.0) << i;
    EXPECT_EQ(got[i * 4 + 3], 255);
  }
  // One 4 x 4 block: both end colours the same 5:6:5 value, so every texel decodes to it exactly.
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT4}) {
    if (d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, format) != D3D_OK) continue;
    std::vector<uint8_t> block(format == D3DFMT_DXT1 ? 8 : 16, 0);
    uint8_t* colour = block.data() + (format == D3DFMT_DXT1 ? 0 : 8);
    const uint16_t c565 = (31 << 11) | (0 << 5) | 31;  // magenta
    std::memcpy(colour, &c565, 2);
    std::memcpy(colour + 2, &c565, 2);
    if (format == D3DFMT_DXT4) block[0] = block[1] = 0x80;  // both alpha ends 0x80, indices 0
    IDirect3DTexture9* system = nullptr;
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, format, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, format, D3DPOOL_DEFAULT, &video, nullptr), D3D_OK);
    Keep(system);
    Keep(video);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(system->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, static_cast<INT>(block.size()));
    std::memcpy(locked.pBits, block.data(), block.size());
    system->UnlockRect(0);
    ASSERT_EQ(device_->UpdateTexture(system, video), D3D_OK);
    got = drawn(video);
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[2], 255);
    EXPECT_EQ(got[3], format == D3DFMT_DXT1 ? 255 : 0x80);
  }
}

// The lockable back buffer reads back on lock; an unlock writes the changes unless the lock was READONLY.
TEST_F(Shim9Device, LockableBackBufferReadsBackAndWritesUnlessReadOnly) {
  MakeDevice(16, 16);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40102030, 1.0f, 0), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  Keep(back);
  auto pixel = [](const D3DLOCKED_RECT& l, int x, int y) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(l.pBits) + y * l.Pitch + x * 4, 4);
    return v;
  };
  auto put = [](const D3DLOCKED_RECT& l, int x, int y, uint32_t v) {
    std::memcpy(static_cast<uint8_t*>(l.pBits) + y * l.Pitch + x * 4, &v, 4);
  };
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(pixel(locked, 0, 0), 0xFF102030u);  // X8R8G8B8 reads alpha 255
  put(locked, 3, 4, 0x00AABBCC);
  EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  ASSERT_EQ(back->UnlockRect(), D3D_OK);
  ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(pixel(locked, 3, 4), 0xFFAABBCCu);
  put(locked, 5, 5, 0x11223344);
  ASSERT_EQ(back->UnlockRect(), D3D_OK);
  const RECT part{4, 4, 8, 8};
  ASSERT_EQ(back->LockRect(&locked, &part, 0), D3D_OK);
  EXPECT_EQ(pixel(locked, 1, 1), 0xFF102030u);  // (5, 5): the READONLY write did not reach the buffer
  ASSERT_EQ(back->UnlockRect(), D3D_OK);
  EXPECT_EQ(back->UnlockRect(), D3DERR_INVALIDCALL);
  // A default-pool texture that is neither dynamic nor a lockable target does not lock.
  IDirect3DTexture9* plain = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
  Keep(plain);
  EXPECT_EQ(plain->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
}

// A depth surface first cleared after a present (which reads from the back buffer) leaves the back buffer
// readable: the lock reads the cleared colour, not zeros.
TEST_F(Shim9Device, BackBufferStaysReadableAfterADepthSurfaceIsFirstCleared) {
  MakeDevice(8, 8);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  Keep(back);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3C5A78, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr), D3D_OK);
  Keep(depth);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t p;
  std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + 5 * locked.Pitch + 3 * 4, 4);
  EXPECT_EQ(p, 0xFF3C5A78u);
  back->UnlockRect();
}

// Clear touches the rectangles given, clipped to the viewport and the scissor rectangle; ColorFill its rectangle.
TEST_F(Shim9Device, ScissoredClearAndColorFillTouchTheirRectanglesOnly) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(16, 16, D3DFMT_A8R8G8B8);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  const D3DVIEWPORT9 viewport{2, 2, 12, 12, 0, 1};
  ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
  const RECT scissor{4, 0, 16, 10};
  device_->SetScissorRect(&scissor);
  device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  const D3DRECT rects[2] = {{0, 0, 6, 6}, {8, 8, 16, 16}};
  ASSERT_EQ(device_->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  std::vector<uint8_t> got = ReadTarget(target);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inRects = (x < 6 && y < 6) || (x >= 8 && y >= 8);
      const bool inside = inRects && x >= 4 && x < 14 && y >= 2 && y < 10;
      EXPECT_EQ(got[(y * 16 + x) * 4 + 2], inside ? 255 : 0) << x << "," << y;
    }
  }
  const RECT fill{3, 5, 9, 7};
  ASSERT_EQ(device_->ColorFill(target, &fill, 0xFF00FF00), D3D_OK);
  const std::vector<uint8_t> after = ReadTarget(target);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const size_t i = (y * 16 + x) * 4;
      if (x >= 3 && x < 9 && y >= 5 && y < 7) {
        EXPECT_EQ(after[i + 1], 255) << x << "," << y;
        EXPECT_EQ(after[i + 2], 0) << x << "," << y;
      } else {
        EXPECT_EQ(std::memcmp(&after[i], &got[i], 4), 0) << x << "," << y;
      }
    }
  }
  const RECT outside{10, 10, 20, 12};
  EXPECT_EQ(device_->ColorFill(target, &outside, 0), D3DERR_INVALIDCALL);
}

// A quad drawn with colour writes off stamps 1 into the stencil of pixels 2..5 (both axes); a red quad over the
// whole target then shows where the stencil states of the case let it through. The counter-clockwise case draws
// its red quad the other way round, so only the two-sided mode's second set of states decides.
TEST_F(Shim9Device, StencilStatesDecideWhichPixelsADrawReaches) {
  struct CASE {
    const char* name;
    DWORD enable, function, mask;
    bool counterClockwise;
    bool inside, outside;  // where the red quad shows
  };
  const CASE cases[] = {
      {"equal", 1, D3DCMP_EQUAL, 0xFF, false, true, false},
      {"not equal", 1, D3DCMP_NOTEQUAL, 0xFF, false, false, true},
      {"never", 1, D3DCMP_NEVER, 0xFF, false, false, false},
      {"masked to nothing", 1, D3DCMP_EQUAL, 0, false, true, true},
      {"off", 0, D3DCMP_NEVER, 0xFF, false, true, true},
      {"counter-clockwise", 1, D3DCMP_NEVER, 0xFF, true, true, false},
  };
  MakeDevice(8, 8);
  IDirect3DSurface9* target = MakeTarget(8, 8, D3DFMT_A8R8G8B8);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr), D3D_OK);
  ASSERT_EQ(device_->SetDepthStencilSurface(Keep(depth)), D3D_OK);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  for (const CASE& c : cases) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0), D3D_OK);
    device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, 0);
    device_->SetRenderState(D3DRS_STENCILENABLE, 1);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device_->SetRenderState(D3DRS_STENCILREF, 1);
    device_->SetRenderState(D3DRS_STENCILMASK, 0xFF);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    DrawQuad(1.5f, 1.5f, 5.5f, 5.5f);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetRenderState(D3DRS_STENCILENABLE, c.enable);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device_->SetRenderState(D3DRS_STENCILFUNC, c.function);
    device_->SetRenderState(D3DRS_STENCILMASK, c.mask);
    if (c.counterClockwise) {
      device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, 1);
      device_->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_EQUAL);
      DrawQuad(7.5f, -0.5f, -0.5f, 7.5f, 0xFFFF0000);  // mirrored: its triangles run counter-clockwise
    } else {
      DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFF0000);
    }
    const std::vector<uint8_t> got = ReadTarget(target);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
        EXPECT_EQ(got[(y * 8 + x) * 4 + 2], (inside ? c.inside : c.outside) ? 255 : 0) << c.name << " " << x << "," << y;
      }
    }
  }
}

// GL cannot read back a texture it cannot attach to a framebuffer (luminance): copying one into memory fails and
// leaves the memory surface's bytes as they were, instead of handing out zeros or another picture's pixels.
TEST_F(Shim9Device, RenderTargetDataOfAnUnreadableTextureFailsAndLeavesTheMemory) {
  MakeDevice(8, 8);
  IDirect3DTexture9* texture = MakeTexture(4, 4, D3DFMT_L8, std::vector<uint8_t>(16, 0x5A));
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  Keep(level);
  IDirect3DSurface9* memory = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_L8, D3DPOOL_SYSTEMMEM, &memory, nullptr), D3D_OK);
  Keep(memory);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(memory->LockRect(&locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y) std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0x33, 4);
  memory->UnlockRect();
  EXPECT_EQ(device_->GetRenderTargetData(level, memory), D3DERR_INVALIDCALL);
  ASSERT_EQ(memory->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[y * locked.Pitch + x], 0x33);
  }
  memory->UnlockRect();
}

// An 8 x 8 texture drawn on an aligned quad at -0.5 offsets, with linear filtering, gives its texels unchanged.
TEST_F(Shim9Device, AlignedTransformedQuadAtHalfPixelOffsetsIsTexelExact) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(8, 8, D3DFMT_A8R8G8B8);
  std::vector<uint8_t> texels(8 * 8 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7 + i / 4 * 13);
  device_->SetTexture(0, MakeTexture(8, 8, D3DFMT_A8R8G8B8, texels));
  device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f);
  EXPECT_EQ(ReadTarget(target), texels);
}

// A program's vertex shader for pre-transformed vertices (the form of the library's base 2-D vertex shader) puts
// them on the pixels the shim's own stage does, also under a viewport smaller than the target, which only clips.
TEST_F(Shim9Device, ProgramVertexShaderOfTransformedVerticesDrawsWhereTheOwnStageDraws) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(8, 8, D3DFMT_A8R8G8B8);
  std::vector<uint8_t> texels(8 * 8 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 11 + i / 4 * 5);
  device_->SetTexture(0, MakeTexture(8, 8, D3DFMT_A8R8G8B8, texels));
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  const D3DVIEWPORT9 viewport{1, 2, 5, 4, 0, 1};
  ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f);
  const std::vector<uint8_t> own = ReadTarget(target);
  const char vs[] =
      "//zarv vs POSITIONT0 COLOR0 TEXCOORD0\n"
      "uniform vec4 zarv_target;\n"
      "void main() {\n"
      "  float w = 1.0 / POSITIONT0.w;\n"
      "  gl_Position = vec4(vec2(POSITIONT0.x * zarv_target.x - 1.0, 1.0 - POSITIONT0.y * zarv_target.y) * w,\n"
      "                     POSITIONT0.z * w, w);\n"
      "  zarv_color0 = COLOR0;\n  zarv_tex0 = TEXCOORD0;\n"
      "}\n";
  IDirect3DVertexShader9* vertex = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(reinterpret_cast<const DWORD*>(vs), &vertex), D3D_OK);
  Keep(vertex);
  device_->SetVertexShader(vertex);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f);
  const std::vector<uint8_t> program = ReadTarget(target);
  EXPECT_EQ(program, own);
  // Only the viewport's pixels were drawn, each with its own texel.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const size_t at = static_cast<size_t>(y * 8 + x) * 4;
      const bool inside = x >= 1 && x < 6 && y >= 2 && y < 6;
      uint32_t got, texel;
      std::memcpy(&got, &program[at], 4);
      std::memcpy(&texel, &texels[at], 4);
      EXPECT_EQ(got, inside ? texel : 0u) << x << "," << y;
    }
  }
}

// Flat shading: each triangle of a quad drawn as a list takes its first vertex's colour (vertices 0 and 3).
TEST_F(Shim9Device, FlatShadedQuadTakesTheColoursOfVertices0And3) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(8, 8, D3DFMT_A8R8G8B8);
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  struct V {
    float x, y, z, rhw;
    D3DCOLOR c;
  };
  const float a = -0.5f, b = 7.5f;
  const V v[6] = {{a, a, 0, 1, 0xFFFF0000}, {b, a, 0, 1, 0xFF00FF00}, {a, b, 0, 1, 0xFF0000FF},
                  {b, a, 0, 1, 0xFFFFFF00}, {b, b, 0, 1, 0xFF00FFFF}, {a, b, 0, 1, 0xFFFF00FF}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(V)), D3D_OK);
  const std::vector<uint8_t> got = ReadTarget(target);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (x + y == 7) continue;  // on the shared edge
      uint32_t p;
      std::memcpy(&p, &got[(y * 8 + x) * 4], 4);
      EXPECT_EQ(p, x + y < 7 ? 0xFFFF0000u : 0xFFFFFF00u) << x << "," << y;
    }
  }
}

// What the shim does not provide fails the call with D3DERR_INVALIDCALL: untransformed vertices without a vertex
// shader (fixed-function transform), stage operations outside the cascade, and Direct3D 9 byte code.
TEST_F(Shim9Device, UnprovidedFeaturesFailWithInvalidCall) {
  MakeDevice(16, 16);
  MakeTarget(4, 4, D3DFMT_A8R8G8B8);
  device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  const float untransformed[3][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, untransformed, 16), D3DERR_INVALIDCALL);
  device_->SetFVF(kBlendVertexFvf);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
  const BLEND_VERTEX v[3] = {};
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(BLEND_VERTEX)), D3DERR_INVALIDCALL);
  const DWORD byteCode[] = {0xFFFF0200, 0x0000FFFF};  // ps_2_0 version token, end token
  IDirect3DPixelShader9* ps = nullptr;
  EXPECT_EQ(device_->CreatePixelShader(byteCode, &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(ps, nullptr);
  // A vertex-texture binding is kept without complaint; the format question says no.
  EXPECT_EQ(device_->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr), D3D_OK);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE,
                                    D3DFMT_R32F),
            D3DERR_NOTAVAILABLE);
}

// The program's own shaders: GLSL with the header, constant registers ps_c[] from SetPixelShaderConstantF, and the
// alpha test applied to their output too.
TEST_F(Shim9Device, OwnShadersReadTheirConstantsAndPassTheAlphaTest) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(4, 4, D3DFMT_A8R8G8B8);
  const char vs[] =
      "//zarv vs POSITION0\n"
      "void main() { SV_Position = vec4(POSITION0.xy, 0.0, 1.0); }\n";
  const char ps[] =
      "//zarv ps\n"
      "void main() { SV_Target0 = ps_c[3] * float(ps_i[1].y) * (ps_b[2].x != 0 ? 1.0 : 0.0); }\n";
  ASSERT_NO_FATAL_FAILURE(UseOwnShaders(vs, ps));
  const float colour[4] = {0.25f, 0.5f, 1.0f, 0.5f};
  const int ints[4] = {0, 1, 0, 0};
  const BOOL on = 1;
  device_->SetPixelShaderConstantF(3, colour, 1);
  device_->SetPixelShaderConstantI(1, ints, 1);
  device_->SetPixelShaderConstantB(2, &on, 1);
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                        D3DDECL_END};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  Keep(declaration);
  device_->SetVertexDeclaration(declaration);
  const float quad[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 8), D3D_OK);
  std::vector<uint8_t> got = ReadTarget(target);
  EXPECT_NEAR(got[0], 255, 1);
  EXPECT_NEAR(got[1], 128, 1);
  EXPECT_NEAR(got[2], 64, 1);
  EXPECT_NEAR(got[3], 128, 1);
  // Alpha 128 fails GREATER 128: the target keeps its clear.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  device_->SetRenderState(D3DRS_ALPHAREF, 128);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 8), D3D_OK);
  got = ReadTarget(target);
  EXPECT_EQ(got[0] | got[1] | got[2] | got[3], 0);
  // Flat shading takes the program's pixel shader in its flat form; it draws as before.
  device_->SetRenderState(D3DRS_ALPHAREF, 127);
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 8), D3D_OK);
  got = ReadTarget(target);
  EXPECT_NEAR(got[2], 64, 1);
  EXPECT_NEAR(got[3], 128, 1);
}

}  // namespace

namespace {

void ExpectNear(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1) << "byte " << i;
}

// The same quad from a vertex buffer, from it and a system-memory index buffer, and from user pointers with indices
// draws the same pixels (colours within one step: the triangles' vertex orders differ); a vertex buffer filled through
// a DISCARD lock keeps what was written.
TEST_F(Shim9Device, BufferAndIndexedDrawsMatchTheUserPointerDraw) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(8, 8, D3DFMT_A8R8G8B8);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  const BLEND_VERTEX quad[4] = {{1.5f, 0.5f, 0, 1, 0xFFFF0000, 0, 0, 0, 0, 0},
                                {6.5f, 0.5f, 0, 1, 0xFF00FF00, 0, 0, 0, 0, 0},
                                {1.5f, 5.5f, 0, 1, 0xFF0000FF, 0, 0, 0, 0, 0},
                                {6.5f, 5.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(BLEND_VERTEX)), D3D_OK);
  const std::vector<uint8_t> expected = ReadTarget(target);
  EXPECT_NE(expected, std::vector<uint8_t>(expected.size(), 0));

  IDirect3DVertexBuffer9* vertices = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(sizeof(quad) + 40, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kBlendVertexFvf,
                                        D3DPOOL_DEFAULT, &vertices, nullptr),
            D3D_OK);
  Keep(vertices);
  void* data = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  std::memcpy(static_cast<uint8_t*>(data) + 40, quad, sizeof(quad));  // one unused vertex first
  ASSERT_EQ(vertices->Unlock(), D3D_OK);
  device_->SetStreamSource(0, vertices, 0, sizeof(BLEND_VERTEX));
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3D_OK);
  ExpectNear(ReadTarget(target), expected);

  IDirect3DIndexBuffer9* indexBuffer = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &indexBuffer, nullptr),
            D3D_OK);
  Keep(indexBuffer);
  ASSERT_EQ(indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, indices, sizeof(indices));
  ASSERT_EQ(indexBuffer->Unlock(), D3D_OK);
  device_->SetIndices(indexBuffer);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3D_OK);
  ExpectNear(ReadTarget(target), expected);

  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(
      device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(BLEND_VERTEX)),
      D3D_OK);
  ExpectNear(ReadTarget(target), expected);
  // After a user-pointer draw stream 0 and the indices are unset, as on Windows.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
}

// Blending with BLENDOP and separate alpha follows the formula; culling follows the winding on the screen.
TEST_F(Shim9Device, SeparateAlphaBlendOpAndCullFollowDirect3D) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(4, 4, D3DFMT_A8R8G8B8);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80C08040, 1.0f, 0), D3D_OK);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
  device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
  device_->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
  device_->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
  device_->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
  DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0x40FF2010);  // source alpha 64/255
  std::vector<uint8_t> got = ReadTarget(target);
  const double a = 64 / 255.0;
  EXPECT_NEAR(got[2], std::max(0.0, 0xC0 - 0xFF * a), 1.01);  // red: dest - src * alpha
  EXPECT_NEAR(got[1], std::max(0.0, 0x80 - 0x20 * a), 1.01);
  EXPECT_NEAR(got[0], std::max(0.0, 0x40 - 0x10 * a), 1.01);
  EXPECT_EQ(got[3], 0x80);  // alpha kept: 0 * src + 1 * dest
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  // The helper's strip (top-left, top-right, bottom-left) runs clockwise on the screen.
  for (auto [cull, drawn] :
       {std::pair{D3DCULL_CCW, true}, std::pair{D3DCULL_CW, false}, std::pair{D3DCULL_NONE, true}}) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, cull);
    DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    got = ReadTarget(target);
    EXPECT_EQ(got[5], drawn ? 255 : 0) << cull;
  }
}

}  // namespace

namespace {

// Pre-transformed vertices are clipped by the viewport as by a scissor; the Z test sorts by the vertices' z.
TEST_F(Shim9Device, ViewportClipsTransformedVerticesAndZSorts) {
  MakeDevice(8, 8);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  Keep(back);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr), D3D_OK);
  Keep(depth);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  const D3DVIEWPORT9 viewport{2, 1, 4, 5, 0, 1};
  ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  auto quad = [&](float z, D3DCOLOR colour) {
    const BLEND_VERTEX v[4] = {{-0.5f, -0.5f, z, 1, colour, 0, 0, 0, 0, 0},
                               {7.5f, -0.5f, z, 1, colour, 0, 0, 0, 0, 0},
                               {-0.5f, 7.5f, z, 1, colour, 0, 0, 0, 0, 0},
                               {7.5f, 7.5f, z, 1, colour, 0, 0, 0, 0, 0}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(BLEND_VERTEX)), D3D_OK);
  };
  quad(0.5f, 0xFF0000FF);
  quad(0.75f, 0xFFFF0000);  // behind: hidden
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint32_t p;
      std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 6;
      EXPECT_EQ(p, inside ? 0xFF0000FFu : 0xFF000000u) << x << "," << y;
    }
  }
  back->UnlockRect();
  // A depth surface is no target, and a texture of a luminance format cannot be one.
  EXPECT_EQ(device_->SetRenderTarget(0, depth), D3DERR_INVALIDCALL);
  IDirect3DTexture9* luminance = nullptr;
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_L8, D3DPOOL_DEFAULT, &luminance, nullptr),
            D3DERR_INVALIDCALL);
  // GetDevice answers with the device while it lives.
  IDirect3DDevice9* owner = nullptr;
  ASSERT_EQ(depth->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, device_);
  owner->Release();
}

}  // namespace

namespace {

// A stage's texture transform: two-component coordinates (u, v, 1, 0) times the stage's matrix; here u' = 1 - u
// mirrors the texture, texel for texel.
TEST_F(Shim9Device, TextureTransformMirrorsTheCoordinates) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(8, 8, D3DFMT_A8R8G8B8);
  std::vector<uint8_t> texels(8 * 8 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7 + i / 4 * 13);
  device_->SetTexture(0, MakeTexture(8, 8, D3DFMT_A8R8G8B8, texels));
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  const D3DMATRIX mirror{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 1}}};
  ASSERT_EQ(device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0), &mirror), D3D_OK);
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f);
  const std::vector<uint8_t> got = ReadTarget(target);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(std::memcmp(&got[(y * 8 + x) * 4], &texels[(y * 8 + 7 - x) * 4], 4), 0) << x << "," << y;
    }
  }
  // Off again: the texels as they are.
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f);
  EXPECT_EQ(ReadTarget(target), texels);
}

}  // namespace
