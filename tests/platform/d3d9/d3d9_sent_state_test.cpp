// The Direct3D 9 shim sends a draw's GL state only where it differs from what it sent before: these draw after
// something else moved GL's state (a clear, an upload, a copy, another target, a texture made in a released one's
// place) and check that the pixels follow the device's state all the same; and the user-pointer draws, written at
// advancing places of one stream buffer, across its wrap. Also: a lock of part of a render target reads and writes
// that part only, and a released texture gives its GL texture back.
#include "d3d9_test_support.h"

#include "platform/d3d9/d3d9_device.h"

#include <cstring>

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

std::vector<uint8_t> Solid(UINT width, UINT height, uint32_t colour) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) std::memcpy(&bytes[i], &colour, 4);
  return bytes;
}

class Shim9SentState : public Shim9Device {
 protected:
  static constexpr UINT kSize = 16;

  // A 16 x 16 A8R8G8B8 target cleared to the colour, drawn with stage 0 giving the texture's colour and alpha.
  void SetUpTarget(uint32_t clear = 0) {
    MakeDevice(kSize, kSize);
    target_ = MakeTarget(kSize, kSize, D3DFMT_A8R8G8B8);
    ASSERT_NE(target_, nullptr);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0), D3D_OK);
    SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  }
  IDirect3DTexture9* SolidTexture(uint32_t colour) { return MakeTexture(2, 2, D3DFMT_A8R8G8B8, Solid(2, 2, colour)); }
  uint32_t Pixel(IDirect3DSurface9* surface, int x, int y) {
    const std::vector<uint8_t> bytes = ReadTarget(surface);
    uint32_t v = 0;
    if (bytes.size() >= (static_cast<size_t>(y) * kSize + x + 1) * 4) std::memcpy(&v, &bytes[(y * kSize + x) * 4], 4);
    return v;
  }
  // The left and the right half of the target.
  void DrawLeft() { DrawQuad(0, 0, kSize / 2, kSize); }
  void DrawRight() { DrawQuad(kSize / 2, 0, kSize, kSize); }

  IDirect3DSurface9* target_ = nullptr;
};

// A clear sets GL's colour mask to all channels; the draw after it still leaves the alpha that
// D3DRS_COLORWRITEENABLE excludes.
TEST_F(Shim9SentState, DrawAfterAClearKeepsTheColourWriteMask) {
  SetUpTarget(0x40000000);
  device_->SetTexture(0, SolidTexture(kRed));
  device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);  // red, green and blue
  DrawLeft();
  const D3DRECT right{kSize / 2, 0, kSize, kSize};
  ASSERT_EQ(device_->Clear(1, &right, D3DCLEAR_TARGET, 0x80000000, 1.0f, 0), D3D_OK);
  device_->SetTexture(0, SolidTexture(kGreen));
  DrawRight();
  EXPECT_EQ(Pixel(target_, 2, 5), 0x40FF0000u);
  EXPECT_EQ(Pixel(target_, 12, 5), 0x8000FF00u);
}

// Filling a texture binds it on GL's active unit; the next draw samples the texture set on its stage, not that one.
// The second draw binds unit 0 alone, which leaves it the active unit when the fill comes.
TEST_F(Shim9SentState, UploadBetweenDrawsLeavesTheStageItsTexture) {
  SetUpTarget();
  IDirect3DTexture9* red = SolidTexture(kRed);
  IDirect3DTexture9* other = SolidTexture(kGreen);
  device_->SetTexture(0, other);
  DrawLeft();
  device_->SetTexture(0, red);
  DrawLeft();
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(other->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
  for (int y = 0; y < 2; ++y) {
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, Solid(2, 1, kBlue).data(), 8);
  }
  ASSERT_EQ(other->UnlockRect(0), D3D_OK);
  DrawRight();
  EXPECT_EQ(Pixel(target_, 2, 5), kRed);
  EXPECT_EQ(Pixel(target_, 12, 5), kRed);
}

// A texture made after the one drawn with was released may get its GL name; set on the stage, its own texels are
// drawn (GL unbound the released one, so the unit must be bound again).
TEST_F(Shim9SentState, TextureMadeAfterAReleasedOneDrawsItsOwnTexels) {
  SetUpTarget();
  IDirect3DTexture9* red = nullptr;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &red, nullptr), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(red->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
  for (int y = 0; y < 2; ++y) {
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, Solid(2, 1, kRed).data(), 8);
  }
  ASSERT_EQ(red->UnlockRect(0), D3D_OK);
  device_->SetTexture(0, red);
  DrawLeft();
  device_->SetTexture(0, nullptr);
  red->Release();
  device_->SetTexture(0, SolidTexture(kGreen));
  DrawRight();
  EXPECT_EQ(Pixel(target_, 2, 5), kRed);
  EXPECT_EQ(Pixel(target_, 12, 5), kGreen);
}

// Switching render targets between draws attaches the new one; switching back attaches the first again.
TEST_F(Shim9SentState, DrawsFollowTheRenderTargetSwitches) {
  SetUpTarget();
  IDirect3DSurface9* first = target_;
  IDirect3DSurface9* second = MakeTarget(kSize, kSize, D3DFMT_A8R8G8B8);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  device_->SetTexture(0, SolidTexture(kRed));
  ASSERT_EQ(device_->SetRenderTarget(0, first), D3D_OK);
  DrawLeft();
  ASSERT_EQ(device_->SetRenderTarget(0, second), D3D_OK);
  device_->SetTexture(0, SolidTexture(kGreen));
  DrawLeft();
  ASSERT_EQ(device_->SetRenderTarget(0, first), D3D_OK);
  DrawRight();
  EXPECT_EQ(Pixel(first, 2, 5), kRed);
  EXPECT_EQ(Pixel(first, 12, 5), kGreen);
  EXPECT_EQ(Pixel(second, 2, 5), kGreen);
  EXPECT_EQ(Pixel(second, 12, 5), 0u);
}

// A copy between surfaces turns GL's scissor test off; the draw after it is still cut to the scissor rectangle.
TEST_F(Shim9SentState, DrawAfterACopyIsStillScissored) {
  SetUpTarget();
  const RECT left{0, 0, kSize / 2, kSize};
  device_->SetScissorRect(&left);
  device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  device_->SetTexture(0, SolidTexture(kRed));
  DrawQuad(0, 0, kSize, kSize);
  IDirect3DSurface9* spare = nullptr;
  ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &spare, nullptr),
            D3D_OK);
  Keep(spare);
  ASSERT_EQ(device_->StretchRect(target_, nullptr, spare, nullptr, D3DTEXF_NONE), D3D_OK);
  device_->SetTexture(0, SolidTexture(kGreen));
  DrawQuad(0, 0, kSize, kSize);
  EXPECT_EQ(Pixel(target_, 2, 5), kGreen);
  EXPECT_EQ(Pixel(target_, 12, 5), 0u);
  EXPECT_EQ(Pixel(spare, 2, 5), kRed);
}

// User-pointer draws go one after another into the stream buffer, which wraps round after some hundreds of
// kilobytes: 5,000 one-pixel quads of changing colour (plain and indexed) leave the colours of the last draw on
// each pixel.
TEST_F(Shim9SentState, UserPointerDrawsKeepTheirVerticesAcrossTheStreamBufferWrap) {
  SetUpTarget();
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  constexpr int kDraws = 5000;
  auto colourOf = [](int i) { return 0xFF000000u | static_cast<uint32_t>(i) * 2654435761u >> 8; };
  const uint16_t indices[6] = {2, 3, 4, 4, 3, 5};
  for (int i = 0; i < kDraws; ++i) {
    const float x = static_cast<float>(i % kSize), y = static_cast<float>(i / kSize % kSize);
    const D3DCOLOR c = colourOf(i);
    // The indexed draws name vertices 2 to 5 only: the first two are never drawn.
    const BLEND_VERTEX v[6] = {{-9, -9, 0, 1, 0, 0, 0, 0, 0, 0},     {-9, -9, 0, 1, 0, 0, 0, 0, 0, 0},
                               {x, y, 0, 1, c, 0, 0, 0, 0, 0},       {x + 1, y, 0, 1, c, 0, 0, 0, 0, 0},
                               {x, y + 1, 0, 1, c, 0, 0, 0, 0, 0},   {x + 1, y + 1, 0, 1, c, 0, 0, 0, 0, 0}};
    if (i % 3 == 0) {
      ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, indices, D3DFMT_INDEX16, v,
                                                sizeof(BLEND_VERTEX)),
                D3D_OK);
    } else {
      ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v + 2, sizeof(BLEND_VERTEX)), D3D_OK);
    }
  }
  const std::vector<uint8_t> bytes = ReadTarget(target_);
  ASSERT_EQ(bytes.size(), kSize * kSize * 4u);
  for (int p = 0; p < static_cast<int>(kSize * kSize); ++p) {
    int last = kDraws - 1;
    while (last % static_cast<int>(kSize * kSize) != p) --last;
    uint32_t v;
    std::memcpy(&v, &bytes[static_cast<size_t>(p) * 4], 4);
    ASSERT_EQ(v, colourOf(last)) << "pixel " << p % kSize << "," << p / kSize;
  }
}

// Constant registers set once stay what the shaders read while user-pointer draws take the stream buffer (where
// the registers' copy may live) round several times.
TEST_F(Shim9SentState, ConstantsSetOnceOutlastTheStreamBufferGoingRound) {
  MakeDevice(kSize, kSize);
  IDirect3DSurface9* target = MakeTarget(4, 4, D3DFMT_A8R8G8B8);
  const char vs[] =
      "//zarv vs POSITION0\n"
      "void main() { SV_Position = vec4(POSITION0.xy, 0.0, 1.0); }\n";
  const char ps[] =
      "//zarv ps\n"
      "void main() { SV_Target0 = ps_c[3]; }\n";
  ASSERT_NO_FATAL_FAILURE(UseOwnShaders(vs, ps));
  const float colour[4] = {0.25f, 0.5f, 1.0f, 0.5f};
  device_->SetPixelShaderConstantF(3, colour, 1);
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                        D3DDECL_END};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  Keep(declaration);
  device_->SetVertexDeclaration(declaration);
  const float quad[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 8), D3D_OK);
  // 4 MB of vertices outside the target, in 64 draws.
  std::vector<float> outside(8192 * 2, 9.0f);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 8190 / 3, outside.data(), 8), D3D_OK);
  }
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 8), D3D_OK);
  const std::vector<uint8_t> got = ReadTarget(target);
  ASSERT_GE(got.size(), 4u);
  EXPECT_NEAR(got[0], 255, 1);
  EXPECT_NEAR(got[1], 128, 1);
  EXPECT_NEAR(got[2], 64, 1);
  EXPECT_NEAR(got[3], 128, 1);
}

// A lock of part of a lockable target hands out that part (its own pitch) and its unlock writes that part only.
TEST_F(Shim9SentState, LockOfPartOfATargetReadsAndWritesThatPart) {
  MakeDevice(kSize, kSize);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
  const D3DRECT spot{5, 7, 6, 8};
  ASSERT_EQ(device_->Clear(1, &spot, D3DCLEAR_TARGET, 0xFFA0B0C0, 1.0f, 0), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  Keep(back);
  D3DLOCKED_RECT locked{};
  const RECT pixel{5, 7, 6, 8};
  ASSERT_EQ(back->LockRect(&locked, &pixel, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(locked.Pitch, 4) << "a one-pixel lock reads one pixel, in rows as wide as the rectangle";
  uint32_t v;
  std::memcpy(&v, locked.pBits, 4);
  EXPECT_EQ(v, 0xFFA0B0C0u);
  ASSERT_EQ(back->UnlockRect(), D3D_OK);
  const RECT part{4, 6, 7, 9};
  ASSERT_EQ(back->LockRect(&locked, &part, 0), D3D_OK);
  ASSERT_GE(locked.Pitch, 12);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
      std::memcpy(&v, p, 4);
      EXPECT_EQ(v, x == 1 && y == 1 ? 0xFFA0B0C0u : 0xFF102030u) << x << "," << y;
      const uint32_t written = 0xFF000000u | static_cast<uint32_t>(y * 3 + x);
      std::memcpy(p, &written, 4);
    }
  }
  ASSERT_EQ(back->UnlockRect(), D3D_OK);
  ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < static_cast<int>(kSize); ++y) {
    for (int x = 0; x < static_cast<int>(kSize); ++x) {
      std::memcpy(&v, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
      const bool inside = x >= 4 && x < 7 && y >= 6 && y < 9;
      EXPECT_EQ(v, inside ? 0xFF000000u | static_cast<uint32_t>((y - 6) * 3 + (x - 4)) : 0xFF102030u) << x << "," << y;
    }
  }
  back->UnlockRect();
}

// Releasing the last holder of a texture deletes its GL texture (they stayed until the process ended).
TEST_F(Shim9SentState, ReleasedTextureGivesItsGlTextureBack) {
  MakeDevice(kSize, kSize);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device_->ColorFill(level, nullptr, kRed), D3D_OK);  // makes its framebuffer too
  const GLuint name = d3d9::TextureOf(texture)->store->name;
  ASSERT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));
  texture->Release();
  EXPECT_TRUE(glIsTexture(name)) << "the surface still holds it";
  level->Release();
  EXPECT_FALSE(glIsTexture(name));
}

}  // namespace
