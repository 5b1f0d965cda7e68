// The texture-stage programs the back end sets, drawn on llvmpipe over a 16 x 16 target and compared pixel by
// pixel with the stage formula computed here (each stage saturated), within one step of 255.
#include "d3d9_test_support.h"

#include "platform/d3d9/d3d9_device.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>

namespace {

using Colour = std::array<float, 4>;  // r, g, b, a in 0..1

Colour Unpack(uint32_t argb) {
  return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
}
Colour Sat(Colour c) {
  for (float& v : c) v = std::clamp(v, 0.0f, 1.0f);
  return c;
}
Colour Mul(Colour a, Colour b, float k = 1) {
  return Sat({a[0] * b[0] * k, a[1] * b[1] * k, a[2] * b[2] * k, a[3] * b[3] * k});
}
Colour Add(Colour a, Colour b) { return Sat({a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}); }
Colour Sub(Colour a, Colour b) { return Sat({a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}); }
Colour Lerp(Colour a, Colour b, float t) {  // a * t + b * (1 - t)
  return Sat(
      {a[0] * t + b[0] * (1 - t), a[1] * t + b[1] * (1 - t), a[2] * t + b[2] * (1 - t), a[3] * t + b[3] * (1 - t)});
}
Colour WithAlpha(Colour c, float a) { return {c[0], c[1], c[2], a}; }

// The two 16 x 16 textures: the first ("A", the blend or mask texture) has every alpha 0..255 once, alpha = x + 16y.
uint32_t TexelA(int x, int y) {
  return static_cast<uint32_t>((x + 16 * y) << 24 | ((x * 16 + y * 3) & 255) << 16 | ((y * 16 + x * 5) & 255) << 8 |
                               ((x * y * 7 + 11) & 255));
}
uint32_t TexelB(int x, int y, bool opaque) {
  const uint32_t alpha = opaque ? 255u : static_cast<uint32_t>((x * 13 + y * 29) & 255);
  return alpha << 24 |
         static_cast<uint32_t>(((y * 15 + 40) & 255) << 16 | ((x * 9 + y * 4) & 255) << 8 | ((x * 31) & 255));
}

struct StageCase {
  const char* name;
  D3DCOLOR diffuse, specular, factor;
  bool opaqueB;
  // Sets the stages (textures: A on the stages that hold the blend texture, B on the drawn texture's).
  std::function<void(IDirect3DDevice9*, IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b)> set;
  // The pixel from the texels, diffuse, specular and factor; nothing where the alpha test discards it.
  std::function<std::optional<Colour>(Colour a, Colour b, Colour d, Colour s, Colour f)> formula;
};

void Stage(IDirect3DDevice9* d, DWORD stage, IDirect3DBaseTexture9* texture, DWORD set, DWORD cop, DWORD c1, DWORD c2,
           DWORD aop, DWORD a1, DWORD a2, DWORD result = D3DTA_CURRENT) {
  d->SetTexture(stage, texture);
  d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, set);
  d->SetTextureStageState(stage, D3DTSS_COLOROP, cop);
  d->SetTextureStageState(stage, D3DTSS_COLORARG1, c1);
  d->SetTextureStageState(stage, D3DTSS_COLORARG2, c2);
  d->SetTextureStageState(stage, D3DTSS_ALPHAOP, aop);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, a1);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, a2);
  d->SetTextureStageState(stage, D3DTSS_RESULTARG, result);
}

void Disable(IDirect3DDevice9* d, DWORD stage) {
  Stage(d, stage, nullptr, stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
}

void AlphaTest(IDirect3DDevice9* d, DWORD func, DWORD ref) {
  d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  d->SetRenderState(D3DRS_ALPHAFUNC, func);
  d->SetRenderState(D3DRS_ALPHAREF, ref);
}

constexpr DWORD TEX = D3DTA_TEXTURE, CUR = D3DTA_CURRENT, DIF = D3DTA_DIFFUSE, TF = D3DTA_TFACTOR,
                SPEC = D3DTA_SPECULAR, TEMP = D3DTA_TEMP;

const StageCase kCases[] = {
    // The flip's copy of the back-buffer texture: the texels as they are.
    {"PresentSelectArg1", 0xFFFFFFFF, 0, 0xFFFFFFFF, false,
     [](IDirect3DDevice9* d, IDirect3DBaseTexture9*, IDirect3DBaseTexture9* b) {
       Stage(d, 0, b, 0, D3DTOP_SELECTARG1, TEX, DIF, D3DTOP_SELECTARG1, TEX, DIF);
       Disable(d, 1);
     },
     [](Colour, Colour b, Colour, Colour, Colour) -> std::optional<Colour> { return b; }},
    // The mask combine: the mask screen's colour where the mask image's alpha is 0 (alpha test EQUAL 0).
    {"MaskCombineEqual0", 0xFFFFFFFF, 0, 0xFFFFFFFF, false,
     [](IDirect3DDevice9* d, IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b) {
       Stage(d, 0, b, 0, D3DTOP_SELECTARG1, TEX, DIF, D3DTOP_SELECTARG1, CUR, DIF);
       Stage(d, 1, a, 1, D3DTOP_SELECTARG1, CUR, DIF, D3DTOP_SELECTARG1, TEX, DIF);
       Disable(d, 2);
       AlphaTest(d, D3DCMP_EQUAL, 0);
     },
     [](Colour a, Colour b, Colour, Colour, Colour) -> std::optional<Colour> {
       if (a[3] != 0) return std::nullopt;
       return WithAlpha(b, 0);
     }},
    // Cross-fade: blend texture x factor alpha + drawn texture x (1 - factor alpha), times the vertex colour.
    {"CrossFade", 0xC0FFE0A0, 0, 0x5AFFFFFF, false,
     [](IDirect3DDevice9* d, IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b) {
       Stage(d, 0, a, 0, D3DTOP_SELECTARG1, TEX, DIF, D3DTOP_SELECTARG1, TEX, DIF);
       Stage(d, 1, b, 1, D3DTOP_BLENDFACTORALPHA, CUR, TEX, D3DTOP_BLENDFACTORALPHA, CUR, TEX);
       Stage(d, 2, nullptr, 0, D3DTOP_MODULATE, CUR, DIF, D3DTOP_MODULATE, CUR, DIF);
       Disable(d, 3);
     },
     [](Colour a, Colour b, Colour d, Colour, Colour f) -> std::optional<Colour> { return Mul(Lerp(a, b, f[3]), d); }},
    // The rule at border 128, range 1: the rule image's alpha through the factor (alpha 0), the drawn texture's
    // colour, alpha test GREATEREQUAL 128.
    {"RuleBorder128", 0xFFFFFFFF, 0, 0x00FFFFFF, true,
     [](IDirect3DDevice9* d, IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b) {
       Stage(d, 0, a, 0, D3DTOP_SELECTARG2, TEX, DIF, D3DTOP_ADD, TEX, TF);
       Stage(d, 1, b, 1, D3DTOP_MODULATE, TEX, CUR, D3DTOP_MODULATE, CUR, DIF);
       Disable(d, 2);
       AlphaTest(d, D3DCMP_GREATEREQUAL, 128);
     },
     [](Colour a, Colour b, Colour d, Colour, Colour f) -> std::optional<Colour> {
       const Colour c = WithAlpha(Mul(b, d), Add(a, f)[3] * d[3]);
       if (c[3] * 255.0f + 0.5f < 128.0f) return std::nullopt;
       return c;
     }},
    // Alpha mask: the drawn texture, its alpha times the mask's, times the vertex colour; alpha test GREATER 0.
    {"AlphaMask", 0xF0C0FF80, 0, 0xFFFFFFFF, false,
     [](IDirect3DDevice9* d, IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b) {
       Stage(d, 0, b, 1, D3DTOP_SELECTARG1, TEX, DIF, D3DTOP_SELECTARG1, TEX, DIF);
       Stage(d, 1, a, 0, D3DTOP_SELECTARG1, CUR, DIF, D3DTOP_MODULATE, CUR, TEX);
       Stage(d, 2, nullptr, 0, D3DTOP_MODULATE, CUR, DIF, D3DTOP_MODULATE, CUR, DIF);
       Disable(d, 3);
       AlphaTest(d, D3DCMP_GREATER, 0);
     },
     [](Colour a, Colour b, Colour d, Colour, Colour) -> std::optional<Colour> {
       const Colour c = Mul(WithAlpha(b, b[3] * a[3]), d);
       if (c[3] * 255.0f + 0.5f < 1.0f) return std::nullopt;
       return c;
     }},
    // Kind 3's cross-fade: five stages ending in MODULATE4X with the vertex colour, each stage saturated.
    {"Kind3Modulate4X", 0x60403020, 0, 0x80FFFFFF, false,
     [](IDirect3DDevice9* d, IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b) {
       Stage(d, 0, a, 0, D3DTOP_SELECTARG1, TEX, DIF, D3DTOP_SELECTARG1, TEX, DIF);
       Stage(d, 1, b, 1, D3DTOP_SUBTRACT, CUR, TEX, D3DTOP_SUBTRACT, CUR, TEX);
       Stage(d, 2, nullptr, 0, D3DTOP_MODULATE, CUR, TF, D3DTOP_MODULATE, CUR, TF);
       Stage(d, 3, b, 1, D3DTOP_ADD, CUR, TEX, D3DTOP_ADD, CUR, TEX);
       Stage(d, 4, nullptr, 0, D3DTOP_MODULATE4X, CUR, DIF, D3DTOP_MODULATE, CUR, DIF);
       Disable(d, 5);
     },
     [](Colour a, Colour b, Colour d, Colour, Colour f) -> std::optional<Colour> {
       const Colour c = Add(Mul(Sub(a, b), f), b);
       return WithAlpha(Mul(c, d, 4), c[3] * d[3]);
     }},
    // The modifiers and the rest of the cascade: complement, alpha replicate, the temporary register, specular,
    // BLENDDIFFUSEALPHA, BLENDCURRENTALPHA, MODULATE2X and SELECTARG2.
    {"ModifiersTempAndBlends", 0x9040C0E0, 0x6080A0C0, 0x30204060, false,
     [](IDirect3DDevice9* d, IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b) {
       Stage(d, 0, b, 1, D3DTOP_MODULATE, DIF | D3DTA_COMPLEMENT, DIF | D3DTA_ALPHAREPLICATE, D3DTOP_SELECTARG2, TEX,
             DIF);
       Stage(d, 1, b, 1, D3DTOP_MODULATE2X, TEX, SPEC, D3DTOP_BLENDDIFFUSEALPHA, TEX, TF, TEMP);
       Stage(d, 2, a, 0, D3DTOP_BLENDCURRENTALPHA, TEMP, TEX, D3DTOP_SELECTARG1, TEMP, DIF);
       Disable(d, 3);
     },
     [](Colour a, Colour b, Colour d, Colour s, Colour f) -> std::optional<Colour> {
       const Colour complement{1 - d[0], 1 - d[1], 1 - d[2], 1 - d[3]};
       const Colour replicate{d[3], d[3], d[3], d[3]};
       const Colour cur = WithAlpha(Mul(complement, replicate), d[3]);
       const Colour temp = WithAlpha(Mul(b, s, 2), Lerp(b, f, d[3])[3]);
       return WithAlpha(Lerp(temp, a, cur[3]), temp[3]);
     }},
};

void PrintTo(const StageCase& c, std::ostream* out) { *out << c.name; }

class Shim9Stages : public Shim9Device, public ::testing::WithParamInterface<StageCase> {};

TEST_P(Shim9Stages, StageProgramMatchesTheFormula) {
  const StageCase& c = GetParam();
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(16, 16, D3DFMT_A8R8G8B8);
  constexpr D3DCOLOR kClear = 0x12345678;
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
  std::vector<uint8_t> a(16 * 16 * 4), b(a.size());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint32_t ta = TexelA(x, y), tb = TexelB(x, y, c.opaqueB);
      std::memcpy(&a[(y * 16 + x) * 4], &ta, 4);
      std::memcpy(&b[(y * 16 + x) * 4], &tb, 4);
    }
  }
  IDirect3DTexture9* textureA = MakeTexture(16, 16, D3DFMT_A8R8G8B8, a);
  IDirect3DTexture9* textureB = MakeTexture(16, 16, D3DFMT_A8R8G8B8, b);
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
  c.set(device_, textureA, textureB);
  DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, c.diffuse, c.specular);
  const std::vector<uint8_t> got = ReadTarget(target);
  int drawn = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, &got[(y * 16 + x) * 4], 4);
      const std::optional<Colour> expected = c.formula(Unpack(TexelA(x, y)), Unpack(TexelB(x, y, c.opaqueB)),
                                                       Unpack(c.diffuse), Unpack(c.specular), Unpack(c.factor));
      if (!expected) {
        EXPECT_EQ(pixel, kClear) << x << "," << y;
        continue;
      }
      ++drawn;
      const Colour p = Unpack(pixel);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i] * 255.0f, (*expected)[i] * 255.0f, 1.01f) << "pixel " << x << "," << y << " channel " << i;
      }
    }
  }
  EXPECT_GT(drawn, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shim9Stages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

// The rule at border 128 draws exactly the pixels whose rule alpha is at least 128: the lower half of A.
TEST_F(Shim9Device, RuleAtBorder128DrawsExactlyTheRuleAlphaFrom128) {
  MakeDevice(16, 16);
  IDirect3DSurface9* target = MakeTarget(16, 16, D3DFMT_A8R8G8B8);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  std::vector<uint8_t> a(16 * 16 * 4), b(a.size(), 0xFF);
  for (int i = 0; i < 256; ++i) a[i * 4 + 3] = static_cast<uint8_t>(i);
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00FFFFFF);
  kCases[3].set(device_, MakeTexture(16, 16, D3DFMT_A8R8G8B8, a), MakeTexture(16, 16, D3DFMT_A8R8G8B8, b));
  DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f);
  const std::vector<uint8_t> got = ReadTarget(target);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(got[i * 4], i >= 128 ? 255 : 0) << i;
}

// Programs are cached by the stages, the alpha test and the shade mode: the same setting links no new program.
TEST_F(Shim9Device, StageProgramsAreLinkedOncePerSetting) {
  MakeDevice(16, 16);
  MakeTarget(4, 4, D3DFMT_A8R8G8B8);
  auto* shim = static_cast<d3d9::Device*>(device_);
  SetStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  DrawQuad(0, 0, 2, 2);
  const size_t first = shim->ProgramCount();
  DrawQuad(1, 1, 3, 3, 0xFF00FF00);
  EXPECT_EQ(shim->ProgramCount(), first);
  AlphaTest(device_, D3DCMP_GREATER, 5);
  DrawQuad(0, 0, 2, 2);
  EXPECT_EQ(shim->ProgramCount(), first + 1);
  device_->SetRenderState(D3DRS_ALPHAREF, 200);  // the reference is a uniform, not part of the program
  DrawQuad(0, 0, 2, 2);
  EXPECT_EQ(shim->ProgramCount(), first + 1);
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  DrawQuad(0, 0, 2, 2);
  EXPECT_EQ(shim->ProgramCount(), first + 2);
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  DrawQuad(0, 0, 2, 2);
  EXPECT_EQ(shim->ProgramCount(), first + 2);
}

}  // namespace
