/*
 * Checks the Direct3D 9 fixed-function blend support at three levels. The generated stage blocks
 * are checked on their own: their index layout, their closing disabled stage and some hand-picked
 * programs. A small CPU model of the stage cascade then compares them with the per-kind maths of
 * the pixel shaders and with the cross-fade mix. The factor, operation and rule-ramp tables are
 * checked value by value. The D3D9Blend fixture then drives the state cache on the recording fake
 * device and reads back which render states, stage states and texture bindings were sent,
 * resetting the shared device state and draw settings around each test.
 */
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "platform/d3d9/d3d9_stages.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Short aliases for the global device-state cache and draw settings that the state cache reads and
// writes; the fixture resets both in SetUp and TearDown so no test sees another's leftovers.
D3D9_DEVICE_STATE& S = D3D9DeviceState;
D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;

// ---- The generated programs ----

const D3D9_STAGE_SETUP* Block(int kind, int slot, int a, int b, int h) {
  // Combines the index and the lookup so a test can name a program by kind, slot and the three
  // flags.
  return Graphics_D3D9_FixedStageBlock(Graphics_D3D9_FixedStageBlockIndex(kind, slot, a, b, h));
}

TEST(D3D9FixedStages, BlocksAreIndexedByKindSlotAndFlagsAndEndWithADisablingStage) {
  // The index is kind*48 + slot*12 + a*6 + b*3 + h, with h in 0..2, a and b in 0..1, slot in 0..3
  // and kind in 0..6; the largest, (6, 3, 1, 1, 2), gives 288 + 36 + 6 + 3 + 2 = 335, so index 336
  // is past the end and yields nullptr.
  EXPECT_EQ(Graphics_D3D9_FixedStageBlockIndex(0, 0, 0, 0, 0), 0);
  EXPECT_EQ(Graphics_D3D9_FixedStageBlockIndex(0, 0, 0, 0, 2), 2);
  EXPECT_EQ(Graphics_D3D9_FixedStageBlockIndex(0, 0, 0, 1, 0), 3);
  EXPECT_EQ(Graphics_D3D9_FixedStageBlockIndex(0, 0, 1, 0, 0), 6);
  EXPECT_EQ(Graphics_D3D9_FixedStageBlockIndex(0, 1, 0, 0, 0), 12);
  EXPECT_EQ(Graphics_D3D9_FixedStageBlockIndex(1, 0, 0, 0, 0), 48);
  EXPECT_EQ(Graphics_D3D9_FixedStageBlockIndex(6, 3, 1, 1, 2), 335);
  EXPECT_EQ(Graphics_D3D9_FixedStageBlock(336), nullptr);
  for (int i = 0; i < D3D9_FIXED_STAGE_BLOCKS; ++i) {
    const D3D9_STAGE_SETUP* b = Graphics_D3D9_FixedStageBlock(i);
    // A block keeps its stage count in the first stage's texture field; a count of 0 makes b[0]
    // itself the closing stage, as for kind 1 with a blend texture below.
    const int count = static_cast<int>(b[0].texture);
    ASSERT_GE(count, 0);
    ASSERT_LT(count, 16);
    SCOPED_TRACE(i);
    EXPECT_EQ(b[count].colourOp, D3DTOP_DISABLE);
    EXPECT_EQ(b[count].alphaOp, D3DTOP_DISABLE);
    EXPECT_EQ(b[count].texCoordIndex, -1);
    // Every stage before the closing one must do something, must not write to the temp register,
    // and, from stage 1 on, carries no texture value, since only stage 0's field is used for the
    // count.
    for (int s = 0; s < count; ++s) {
      EXPECT_NE(b[s].colourOp, D3DTOP_DISABLE);
      EXPECT_EQ(b[s].resultToTemp, 0);
      if (s > 0) {
        EXPECT_EQ(b[s].texture, 0);
      }
    }
  }
}

TEST(D3D9FixedStages, HandPickedBlocksFollowTheirRules) {
  constexpr int16_t TEX = D3DTA_TEXTURE, DIF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT, SPEC = D3DTA_SPECULAR;
  // Kind 3 cross-fade: five stages, the drawn texture (coordinate set 1) at 1 and 3, the blend texture at 0 (set 0).
  const D3D9_STAGE_SETUP* x = Block(3, 1, 1, 0, 0);
  // Here the texture field is the stage count, 5, not a texture.
  EXPECT_EQ(x[0].texture, 5);
  EXPECT_EQ(x[0].texCoordIndex, 0);
  EXPECT_EQ(x[0].colourOp, D3DTOP_SELECTARG1);
  EXPECT_EQ(x[0].colourArg1, TEX);
  EXPECT_EQ(x[1].colourOp, D3DTOP_SUBTRACT);
  EXPECT_EQ(x[1].texCoordIndex, 1);
  EXPECT_EQ(x[2].colourOp, D3DTOP_MODULATE);
  // The texture factor's alpha, replicated into every colour channel, scales the difference
  // between the two textures.
  EXPECT_EQ(x[2].colourArg2, static_cast<int16_t>(D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE));
  EXPECT_EQ(x[2].alphaArg2, static_cast<int16_t>(D3DTA_TFACTOR));
  EXPECT_EQ(x[3].colourOp, D3DTOP_ADD);
  EXPECT_EQ(x[3].texCoordIndex, 1);
  EXPECT_EQ(x[4].colourOp, D3DTOP_MODULATE4X);
  EXPECT_EQ(x[4].alphaOp, D3DTOP_MODULATE);
  // Kind 1 has no program with a blend texture: stage 0 disables the cascade.
  for (int slot = 1; slot < 4; ++slot) {
    const D3D9_STAGE_SETUP* e = Block(1, slot, 1, 1, 1);
    EXPECT_EQ(e[0].texture, 0);
    EXPECT_EQ(e[0].colourOp, D3DTOP_DISABLE);
    EXPECT_EQ(e[0].alphaOp, D3DTOP_DISABLE);
  }
  // The rule with H = 1 has its specular stage, then the drawn texture (set 1) and, with B, a last alpha stage.
  const D3D9_STAGE_SETUP* r = Block(0, 2, 0, 1, 1);
  // Stage count 4 for this rule program.
  EXPECT_EQ(r[0].texture, 4);
  EXPECT_EQ(r[0].colourOp, D3DTOP_SELECTARG2);
  EXPECT_EQ(r[0].colourArg2, DIF);
  EXPECT_EQ(r[0].alphaOp, D3DTOP_ADD);
  EXPECT_EQ(r[1].alphaOp, D3DTOP_MODULATE);
  EXPECT_EQ(r[1].alphaArg1, SPEC);
  EXPECT_EQ(r[2].texCoordIndex, 1);
  EXPECT_EQ(r[2].colourOp, D3DTOP_SELECTARG1);
  EXPECT_EQ(r[2].alphaOp, D3DTOP_MODULATE);
  EXPECT_EQ(r[2].alphaArg1, TEX);
  EXPECT_EQ(r[3].colourOp, D3DTOP_SELECTARG1);
  EXPECT_EQ(r[3].colourArg1, CUR);
  EXPECT_EQ(r[3].alphaArg1, DIF);
  // Kind 6 without blend texture and with B: the drawn colour four times, then the premultiplying stage.
  const D3D9_STAGE_SETUP* p = Block(6, 0, 0, 1, 1);
  // Stage count 2: the drawn-colour stage and the premultiplying stage.
  EXPECT_EQ(p[0].texture, 2);
  EXPECT_EQ(p[0].texCoordIndex, 0);
  EXPECT_EQ(p[0].colourOp, D3DTOP_MODULATE4X);
  EXPECT_EQ(p[1].colourOp, D3DTOP_MODULATE);
  EXPECT_EQ(p[1].colourArg2, static_cast<int16_t>(DIF | D3DTA_ALPHAREPLICATE));
  EXPECT_EQ(p[1].alphaOp, D3DTOP_SELECTARG1);
  // The alpha mask for kinds 3 and 6 without A and B ends at the blend texture's stage.
  const D3D9_STAGE_SETUP* m = Block(3, 3, 0, 0, 0);
  // Stage count 2, with stage 1 reading coordinate set 0.
  EXPECT_EQ(m[0].texture, 2);
  EXPECT_EQ(m[1].texCoordIndex, 0);
  EXPECT_EQ(m[1].colourOp, D3DTOP_MODULATE4X);
  EXPECT_EQ(m[1].alphaArg2, TEX);
}

// A stage cascade evaluated on the CPU in 0..255, as the fixed-function pipeline computes it.
struct RGBA {
  // Channels 0..2 are colour and channel 3 is alpha, each in 0..255.
  int c[4];
};
struct INPUTS {
  RGBA tex, blend, dif, tf, spec;
};

int Clamp(int v) { return std::clamp(v, 0, 255); }
// Rounded product of two 0..255 values scaled back to 0..255: Mul(255, 255) = 65152 / 255 = 255
// and Mul(128, 128) = 16511 / 255 = 64.
int Mul(int a, int b) { return (a * b + 127) / 255; }

// Resolves one stage argument. CURRENT at stage 0 is the diffuse colour. TEXTURE reads the blend
// texture where holds marks the stage with 2 and the drawn texture otherwise. COMPLEMENT is
// applied before ALPHAREPLICATE, so with both every channel becomes 255 minus alpha; holds needs
// an entry for every stage evaluated.
RGBA Argument(int arg, int stage, const INPUTS& in, const RGBA& cur, const std::vector<int>& holds) {
  RGBA v{};
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = in.dif; break;
    case D3DTA_CURRENT: v = stage == 0 ? in.dif : cur; break;
    case D3DTA_TEXTURE: v = holds[static_cast<size_t>(stage)] == 2 ? in.blend : in.tex; break;
    case D3DTA_TFACTOR: v = in.tf; break;
    case D3DTA_SPECULAR: v = in.spec; break;
  }
  if (arg & D3DTA_COMPLEMENT) {
    for (int& c : v.c) c = 255 - c;
  }
  if (arg & D3DTA_ALPHAREPLICATE) v.c[0] = v.c[1] = v.c[2] = v.c[3];
  return v;
}

// Applies one stage operation to a single channel. The two blend operations weight a by the
// current alpha or the texture factor's alpha and b by its complement, and an operation not listed
// yields 0.
int Operate(int op, int a, int b, int alpha1, int current, int factor) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return Mul(a, b);
    case D3DTOP_MODULATE2X: return Clamp(2 * Mul(a, b));
    case D3DTOP_MODULATE4X: return Clamp(4 * Mul(a, b));
    case D3DTOP_ADD: return Clamp(a + b);
    case D3DTOP_SUBTRACT: return Clamp(a - b);
    case D3DTOP_BLENDFACTORALPHA: return Mul(a, factor) + Mul(b, 255 - factor);
    case D3DTOP_BLENDCURRENTALPHA: return Mul(a, current) + Mul(b, 255 - current);
  }
  (void)alpha1;
  return 0;
}

// holds: per stage 1 drawn texture, 2 blend texture, 0 none (from the texture each stage is given).
RGBA Evaluate(const D3D9_STAGE_SETUP* block, const INPUTS& in, const std::vector<int>& holds) {
  // Runs the block's counted stages in order, each result becoming CURRENT for the next; colour
  // ops work on channels 0..2, alpha ops only on their arguments' alpha, and a count of 0 returns
  // the diffuse colour unchanged.
  RGBA cur = in.dif;
  const int count = static_cast<int>(block[0].texture);
  for (int s = 0; s < count; ++s) {
    const D3D9_STAGE_SETUP& e = block[s];
    const RGBA c1 = Argument(e.colourArg1, s, in, cur, holds), c2 = Argument(e.colourArg2, s, in, cur, holds);
    const RGBA a1 = Argument(e.alphaArg1, s, in, cur, holds), a2 = Argument(e.alphaArg2, s, in, cur, holds);
    RGBA next{};
    // Colour and alpha are both computed from the previous stage's result before it is replaced,
    // so the alpha op never sees this stage's new colour.
    for (int k = 0; k < 3; ++k) next.c[k] = Operate(e.colourOp, c1.c[k], c2.c[k], 0, cur.c[3], in.tf.c[3]);
    next.c[3] = Operate(e.alphaOp, a1.c[3], a2.c[3], 0, cur.c[3], in.tf.c[3]);
    cur = next;
  }
  return cur;
}

// The kind maths the library's pixel shaders share, in 0..255.
RGBA KindColour(int kind, const RGBA& t, const RGBA& d, bool useTextureAlpha) {
  // Alpha is texture alpha times vertex alpha when the texture's alpha is used; kinds 2 and 5
  // invert the texture colour, kinds 3 and 6 take four times the product, clamped (texel 200,
  // vertex 128: Mul gives 100, times four is 400, clamped to 255), and kind 1 lifts the colour
  // toward white by that alpha.
  RGBA out{};
  const int a = useTextureAlpha ? Mul(t.c[3], d.c[3]) : d.c[3];
  for (int k = 0; k < 3; ++k) {
    int tc = kind == 2 || kind == 5 ? 255 - t.c[k] : t.c[k];
    int c = kind == 3 || kind == 6 ? Clamp(4 * Mul(tc, d.c[k])) : Mul(tc, d.c[k]);
    if (kind == 1) c = Mul(c, a) + (255 - a);
    // Kinds 4 and up premultiply by the vertex alpha alone, not by the combined alpha a.
    if (kind >= 4) c = Mul(c, d.c[3]);
    out.c[k] = c;
  }
  out.c[3] = a;
  return out;
}

TEST(D3D9FixedStages, ProgramsWithoutBlendTextureMatchTheKindMathsForSampledInputs) {
  // With A and B both 1 (a coloured, translucent vertex) and the texture alpha used (H 1), the program computes
  // what the library's pixel shader of the kind computes.
  const RGBA samples[][2] = {{{{200, 100, 50, 255}}, {{255, 255, 255, 255}}},
                             {{{10, 250, 128, 128}}, {{128, 64, 255, 200}}},
                             {{{0, 0, 0, 0}}, {{255, 0, 128, 17}}}};
  for (int kind = 0; kind < 7; ++kind) {
    for (const auto& s : samples) {
      SCOPED_TRACE(kind);
      // Texture factor and specular are white, so a stage reading them leaves the value as it is;
      // holds marks only stage 0 as sampling the drawn texture.
      INPUTS in{s[0], {}, s[1], {{255, 255, 255, 255}}, {{255, 255, 255, 255}}};
      const RGBA got = Evaluate(Block(kind, 0, 1, 1, 1), in, {1, 0, 0, 0});
      const RGBA want = KindColour(kind, s[0], s[1], true);
      // One step of tolerance absorbs Mul rounding done at different points in the two
      // computations.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got.c[k], want.c[k], 1) << "channel " << k;
    }
  }
}

TEST(D3D9FixedStages, CrossFadeMixesTheBlendTextureByTheFactorAlpha) {
  const RGBA t{{200, 40, 0, 255}}, b{{0, 200, 100, 255}}, white{{255, 255, 255, 255}}, grey{{64, 64, 64, 255}};
  for (int kind : {0, 2, 3}) {
    for (int factor : {0, 64, 255}) {
      // Kind 3 multiplies by four times the vertex colour: a quarter grey keeps the mix as it is.
      INPUTS in{t, b, kind == 3 ? grey : white, {{255, 255, 255, factor}}, white};
      // Slot 1 with A and without B is the five-stage cross-fade; holds follows its textures:
      // blend at stage 0, drawn at 1 and 3, none at 2 and 4.
      const RGBA got = Evaluate(Block(kind, 1, 1, 0, 0), in, {2, 1, 0, 1, 0});
      for (int k = 0; k < 3; ++k) {
        // Factor 64 on red: Mul(0, 64) + Mul(200, 191) = 0 + 150 = 150.
        int m = Mul(b.c[k], factor) + Mul(t.c[k], 255 - factor);
        if (kind == 2) m = 255 - m;
        // Four times colour mixes as (blend - texture) clamped, times the factor, plus the texture, as the
        // library's pixel shader of the kind does.
        if (kind == 3) m = Clamp(4 * Mul(Clamp(Mul(Clamp(b.c[k] - t.c[k]), factor) + t.c[k]), 64));
        // One trace value for both loops, e.g. 3064 for kind 3 at factor 64.
        SCOPED_TRACE(kind * 1000 + factor);
        EXPECT_NEAR(got.c[k], m, 2);
      }
    }
  }
}

TEST(D3D9FixedStages, EveryBlockBecomesAStageProgramOfTheDirect3D9Interface) {
  for (int i = 0; i < D3D9_FIXED_STAGE_BLOCKS; ++i) {
    const D3D9_STAGE_SETUP* b = Graphics_D3D9_FixedStageBlock(i);
    d3d9::STAGE_PROGRAM_KEY key;
    // A block with more stages than kStages cannot fit in the key's stage array, so it is reported
    // and skipped.
    key.count = static_cast<int>(b[0].texture);
    if (key.count > d3d9::kStages) {
      ADD_FAILURE() << "block " << i << " has " << key.count << " stages";
      continue;
    }
    for (int s = 0; s < key.count; ++s) {
      d3d9::STAGE_SETTING& st = key.stages[static_cast<size_t>(s)];
      // An argument of -1 is turned into CURRENT before it reaches the key.
      const auto arg = [](int16_t v) { return v == -1 ? static_cast<DWORD>(D3DTA_CURRENT) : static_cast<DWORD>(v); };
      st.colorOp = static_cast<DWORD>(b[s].colourOp), st.colorArg1 = arg(b[s].colourArg1);
      st.colorArg2 = arg(b[s].colourArg2);
      st.alphaOp = static_cast<DWORD>(b[s].alphaOp), st.alphaArg1 = arg(b[s].alphaArg1);
      st.alphaArg2 = arg(b[s].alphaArg2);
      st.resultArg = D3DTA_CURRENT;
      st.texCoordIndex = static_cast<DWORD>(b[s].texCoordIndex);
      st.textureKind = 1;
    }
    std::string body, error;
    // Passes when the shader generator accepts the key; its error text is shown with the block
    // index.
    EXPECT_TRUE(d3d9::StagePixelShader(key, &body, &error)) << "block " << i << ": " << error;
  }
}

// ---- Tables ----

TEST(D3D9BlendTables, CustomFactorsAndOperationsHaveTheirOwnMaps) {
  const int factors[11] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11};
  // Custom factor v maps to factors[v]; in Direct3D 9's numbering the custom order puts the
  // destination-colour factors (9, 10) before the destination-alpha ones (7, 8).
  for (int v = 0; v < 11; ++v) EXPECT_EQ(Graphics_D3D9_CustomBlendFactor(v), factors[v]);
  const int ops[5] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN, D3DBLENDOP_MAX};
  for (int v = 0; v < 5; ++v) EXPECT_EQ(Graphics_D3D9_CustomBlendOp(v), ops[v]);
  // Operations 5 and above would be invalid blend operations: they blend as ADD.
  for (int v : {5, 10, -1}) EXPECT_EQ(Graphics_D3D9_CustomBlendOp(v), D3DBLENDOP_ADD);
}

TEST(D3D9BlendTables, TheRuleRampMovesTheBorderToTheMiddleOfEachRange) {
  struct CASE {
    int border, range, stage1, stage0, factor;
  };
  // In the cases tested, ranges 2 and 64 make stage 1 multiply by four, 65 and 128 by two and 129
  // by one; stage 0 adds at border 0 and subtracts otherwise, and border 255 gets factor 255.
  const CASE cases[] = {
      {0, 2, D3DTOP_MODULATE4X, D3DTOP_ADD, 64},        {128, 2, D3DTOP_MODULATE4X, D3DTOP_SUBTRACT, 97},
      {255, 2, D3DTOP_MODULATE4X, D3DTOP_SUBTRACT, 255}, {128, 64, D3DTOP_MODULATE4X, D3DTOP_SUBTRACT, 97},
      {0, 65, D3DTOP_MODULATE2X, D3DTOP_ADD, 128},       {128, 65, D3DTOP_MODULATE2X, D3DTOP_SUBTRACT, 65},
      {255, 128, D3DTOP_MODULATE2X, D3DTOP_SUBTRACT, 255}, {0, 129, D3DTOP_MODULATE, D3DTOP_ADD, 255},
      {128, 129, D3DTOP_MODULATE, D3DTOP_SUBTRACT, 1},   {255, 129, D3DTOP_MODULATE, D3DTOP_SUBTRACT, 255},
  };
  for (const CASE& c : cases) {
    const D3D9_RULE_RANGE r = Graphics_D3D9_RuleRange(c.border, c.range);
    // One trace value per case, e.g. 128064 for border 128 and range 64.
    SCOPED_TRACE(c.border * 1000 + c.range);
    EXPECT_EQ(r.stage1AlphaOp, c.stage1);
    EXPECT_EQ(r.stage0AlphaOp, c.stage0);
    EXPECT_EQ(r.factorAlpha, c.factor);
  }
}

// ---- Application on the recording fake ----

class D3D9Blend : public D3D9World {
 protected:
  // The two 8x8 textures are created before d3d9fake::Reset, so their creation is not in the
  // record each test inspects.
  void SetUp() override {
    D3D9World::SetUp();
    MakeBareDevice();
    GraphicsApiKind = GRAPHICS_API_D3D9;
    Graphics_D3D9_Device_ReadCaps();
    Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
    Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 1);
    S = D3D9_DEVICE_STATE{};
    D = D3D9_DRAW_SETTINGS{};
    D.alphaTestFunc = -1;
    ASSERT_EQ(D3D9Api_Device_CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
    ASSERT_EQ(D3D9Api_Device_CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &blend_, nullptr), D3D_OK);
    d3d9fake::Reset();
  }
  // Releases both textures and clears every global the tests touch, batch and target-alpha flag
  // included, so the next test starts from defaults.
  void TearDown() override {
    if (texture_) texture_->Release();
    if (blend_) blend_->Release();
    S = D3D9_DEVICE_STATE{};
    D = D3D9_DRAW_SETTINGS{};
    D3D9Batch = D3D9_BATCH{};
    D3D9TargetAlphaFlag = 0;
    Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
    D3D9World::TearDown();
  }
  static DWORD RS(D3DRENDERSTATETYPE state) {
    // Last value sent for the render state since the last d3d9fake::Reset, or 0xDEAD if none was
    // sent, which tells an unsent state from a sent 0.
    const auto& m = d3d9fake::Record().renderStates;
    auto it = m.find(state);
    return it == m.end() ? 0xDEADu : it->second;
  }
  // Same as RS for one texture stage's state, keyed by stage and type.
  static DWORD TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    const auto& m = d3d9fake::Record().stageStates;
    auto it = m.find({stage, type});
    return it == m.end() ? 0xDEADu : it->second;
  }
  int Apply() {
    // Marking the blend state dirty forces a rebuild; with no dirty flag the call returns -1 and
    // does nothing, as the last test shows.
    D.blendStateDirty = 1;
    return Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 0);
  }
  void Rule(int border, int range) {
    // A rule draw: the drawn texture plus a blend texture of type 1 holding the rule image, with
    // border and range choosing between alpha test and ramp.
    D.texture = texture_;
    D.blendTexture = blend_;
    D.blendTextureType = 1;
    D.ruleBorder = border;
    D.ruleRange = range;
  }
  IDirect3DTexture9* texture_ = nullptr;
  IDirect3DTexture9* blend_ = nullptr;
};

TEST_F(D3D9Blend, EffectiveBlendModesPickTheirRows) {
  // Mode 3 on a device with BLENDOP draws with row 16, reverse subtraction.
  D3D9Caps.blendOperation = 1;
  D.blendMode = 3;
  ASSERT_EQ(Apply(), 0);
  EXPECT_EQ(RS(D3DRS_BLENDOP), static_cast<DWORD>(D3DBLENDOP_REVSUBTRACT));
  EXPECT_EQ(RS(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(RS(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  // A textured draw in mode 0 with texture-alpha blending is an alpha blend (row 1).
  d3d9fake::Reset();
  D.blendMode = 0;
  D.texture = texture_;
  D.textureAlphaBlend = 1;
  ASSERT_EQ(Apply(), 0);
  EXPECT_EQ(S.alphaBlendEnable, 1);
  EXPECT_EQ(RS(D3DRS_SRCBLEND), 0xDEADu);  // already SRCALPHA
  EXPECT_EQ(S.destBlend, D3DBLEND_INVSRCALPHA);
  EXPECT_EQ(S.blendOp, D3DBLENDOP_ADD);
  EXPECT_EQ(D3D9Batch.textureKind, 1);
  // Custom mode 32 takes its factors and operations through their maps.
  D.texture = nullptr;
  D.blendMode = 32;
  D.customBlendEnable = 1;
  // Entries 0, 1, 2 and 5 are checked as source factor, destination factor, operation and alpha
  // operation: factor 4 maps to SRCALPHA, 8 to DESTALPHA, op 4 to MAX and op 3 to MIN.
  const int custom[6] = {4, 8, 4, 1, 0, 3};
  std::copy(custom, custom + 6, D.customBlend);
  ASSERT_EQ(Apply(), 0);
  EXPECT_EQ(S.srcBlend, D3DBLEND_SRCALPHA);
  EXPECT_EQ(S.destBlend, D3DBLEND_DESTALPHA);
  EXPECT_EQ(S.blendOp, D3DBLENDOP_MAX);
  EXPECT_EQ(S.blendOpAlpha, D3DBLENDOP_MIN);
}

TEST_F(D3D9Blend, RuleBlendsTestOrRampTheRuleAlpha) {
  // Border 255 draws nothing: the batch is discarded.
  Rule(255, 1);
  ASSERT_EQ(Apply(), 0);
  EXPECT_EQ(D3D9Batch.discard, 1);
  EXPECT_EQ(D3D9Batch.textureKind, 2);
  // Range 1, border 0, an image with alpha: reference 1, not 0, with GREATEREQUAL and no blending.
  Rule(0, 1);
  D.textureAlphaTest = 1;
  ASSERT_EQ(Apply(), 0);
  EXPECT_EQ(D3D9Batch.discard, 0);
  EXPECT_EQ(RS(D3DRS_ALPHATESTENABLE), 1u);
  // Range 1 is a hard threshold, done by the alpha test instead of blending.
  EXPECT_EQ(RS(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));
  EXPECT_EQ(RS(D3DRS_ALPHAREF), 1u);
  EXPECT_EQ(S.alphaBlendEnable, 0);
  EXPECT_EQ(RS(D3DRS_TEXTUREFACTOR), 0x00FFFFFFu);
  // Textures: the rule image at 0 and the drawn texture at 1.
  EXPECT_EQ(d3d9fake::Record().textureBindings.at(0), blend_);
  EXPECT_EQ(d3d9fake::Record().textureBindings.at(1), texture_);
  // Range 64, border 128: blending, no test, the ramp's ops and factor.
  D.textureAlphaTest = 0;
  Rule(128, 64);
  ASSERT_EQ(Apply(), 0);
  EXPECT_EQ(S.alphaTestEnable, 0);
  EXPECT_EQ(S.alphaBlendEnable, 1);
  // These match the table case (128, 64): stage 0 SUBTRACT, stage 1 MODULATE4X and factor 97,
  // which lands in the texture factor's alpha byte.
  EXPECT_EQ(TSS(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SUBTRACT));
  EXPECT_EQ(TSS(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE4X));
  EXPECT_EQ(S.textureFactor, (97u << 24) | 0xFFFFFFu);
  // The ramp blends even in mode 0, whose row leaves the factors to the device.
  EXPECT_EQ(S.srcBlend, D3DBLEND_SRCALPHA);
  EXPECT_EQ(S.destBlend, D3DBLEND_INVSRCALPHA);
}

TEST_F(D3D9Blend, TheFactorColourConstantIsBlueGreenRedAlpha) {
  D3D9_USER_BLEND_INFO info{};
  info.alphaFunc = D3DCMP_ALWAYS;
  // 0xFF102030 is alpha 0xFF, red 0x10, green 0x20, blue 0x30, so the float colour reads 0x30,
  // 0x20, 0x10, 0xFF, each divided by 255.
  info.textureFactor = static_cast<int>(0xFF102030u);
  for (int* v : {&info.srcBlend, &info.destBlend, &info.blendOp, &info.srcBlendAlpha, &info.destBlendAlpha,
                 &info.blendOpAlpha}) {
    *v = -1;
  }
  ASSERT_EQ(Graphics_D3D9_StateCache_SetUserBlendInfo(&info, 0, 0, 0), 0);
  const float want[4] = {48 / 255.0f, 32 / 255.0f, 16 / 255.0f, 1.0f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(S.factorColour[k], want[k]);
  float c5[4];
  // Register 5 of the first pixel float constant set; each register is four floats, 16 bytes.
  std::memcpy(c5, D3D9ShaderConstants.sets[D3D9_CONSTANT_PIXEL_FLOAT][0].data + 5 * 16, sizeof c5);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c5[k], want[k]);
  // The render state gets the packed value unchanged.
  EXPECT_EQ(RS(D3DRS_TEXTUREFACTOR), 0xFF102030u);
  // The next ordinary draw rebuilds its own state.
  EXPECT_EQ(D.blendStateDirty, 1);
  EXPECT_EQ(D.texturesDirty, 1);
}

TEST_F(D3D9Blend, KindOneWithABlendTextureDisablesStageZeroAndCrossFadeBindsFiveStages) {
  // Mode 11 is of kind 1; kind 1's block with a blend texture has count 0, so stage 0 disables the
  // cascade.
  D.blendMode = 11;
  D.texture = texture_;
  D.blendTexture = blend_;
  D.blendTextureType = 0;
  ASSERT_EQ(Apply(), 0);
  EXPECT_EQ(TSS(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(TSS(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
  d3d9fake::Reset();
  D.blendMode = 12;
  // The cross-fade amount becomes the texture factor's alpha over white, 0x40FFFFFF.
  D.crossFadeAlpha = 0x40;
  ASSERT_EQ(Apply(), 0);
  EXPECT_EQ(S.stagesInUse, 5);
  EXPECT_EQ(S.stages[0].texture, blend_);
  EXPECT_EQ(S.stages[1].texture, texture_);
  // Stage 2 binds no texture, matching the stage-2 entry of holds in the CPU cross-fade test.
  EXPECT_EQ(S.stages[2].texture, nullptr);
  EXPECT_EQ(S.stages[3].texture, texture_);
  EXPECT_EQ(S.stages[0].texCoordIndex, 0);
  EXPECT_EQ(TSS(1, D3DTSS_TEXCOORDINDEX), 1u);
  EXPECT_EQ(TSS(4, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE4X));
  // Stage 5 is the closing disabled stage after the five in use.
  EXPECT_EQ(TSS(5, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(S.textureFactor, 0x40FFFFFFu);
}

TEST_F(D3D9Blend, OnlyTexturesChangedRebindsThemAndNothingToDoSendsNothing) {
  D.texture = texture_;
  ASSERT_EQ(Apply(), 0);
  d3d9fake::Reset();
  // No dirty flag is set, so the call returns -1 and no device call is recorded.
  EXPECT_EQ(Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 0), -1);
  EXPECT_TRUE(d3d9fake::Record().trace.empty());
  D.texture = blend_;
  D.texturesDirty = 1;
  EXPECT_EQ(Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 0), 0);
  // Every recorded call must start with "SetTexture "; rfind at position 0 tests the prefix.
  for (const std::string& line : d3d9fake::Record().trace) EXPECT_EQ(line.rfind("SetTexture ", 0), 0u) << line;
  EXPECT_EQ(d3d9fake::Record().textureBindings.at(0), blend_);
  EXPECT_EQ(D.texturesDirty, 0);
  // An equal state costs nothing.
  d3d9fake::Reset();
  // Apply marks the blend state dirty, but the rebuilt state equals the cached one, so nothing
  // reaches the device.
  ASSERT_EQ(Apply(), 0);
  EXPECT_TRUE(d3d9fake::Record().trace.empty()) << d3d9fake::TraceText();
}

}  // namespace

namespace {

TEST_F(D3D9Blend, AnInfoRecordForTheShadersBindsEveryStageItNames) {
  // The model renderers' maps lie beyond the first two stages: a record applied for the shaders binds them all,
  // as the ordinary draw (without a record) still stops at two.
  const int saved = GraphicsShadersAvailable;
  GraphicsShadersAvailable = 1;
  D3D9_USER_BLEND_INFO info{};
  info.alphaFunc = D3DCMP_ALWAYS;
  for (int* v : {&info.srcBlend, &info.destBlend, &info.blendOp, &info.srcBlendAlpha, &info.destBlendAlpha,
                 &info.blendOpAlpha}) {
    *v = -1;
  }
  info.stageCount = 5;
  for (int k = 0; k < 5; ++k) {
    // Each stage carries its texture pointer in the integer texture field, alternating drawn and
    // blend textures.
    info.stages[k] = D3D9_STAGE_SETUP{reinterpret_cast<intptr_t>(k % 2 ? blend_ : texture_), k, -1, -1, -1, -1, -1,
                                      -1, -1};
  }
  // The call must bind all five named stages, where an ordinary draw stops at two.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetUserBlendInfo(&info, 1, 0, 1), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(S.stages[k].texture, k % 2 ? blend_ : texture_) << k;
  // Restores the global shader flag so later tests see the device's own value.
  GraphicsShadersAvailable = saved;
}

}  // namespace
