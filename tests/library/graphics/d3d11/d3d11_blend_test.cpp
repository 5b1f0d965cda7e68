// Blend rows, alpha tests and pixel shaders chosen from the draw settings, the rule wipe's factors, the blend
// descriptions and the draw-settings pass, on the recording fake.
#include "d3d11_world.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_blend.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_stretch_rect.h"
#include "library/graphics/draw_settings.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Starts the windowed library with a created device and applies the state objects once before each
// test, so every test begins from state the cache has already sent. TearDown puts back the
// draw-state texture pointers and targetAlpha before the base teardown runs.
class D3D11Blend : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  }
  // The selection and wipe tests leave the two texture slots and targetAlpha set from their last
  // case. Resetting them here keeps that from reaching the next test.
  void TearDown() override {
    // The stand-in pointers below are no objects: nothing may keep them.
    D3D11DrawState.Texture = D3D11DrawState.BlendTexture = nullptr;
    D3D11DrawState.TextureView = D3D11DrawState.BlendTextureView = nullptr;
    DrawSettings.targetAlpha = 0;
    D3D11World::TearDown();
  }
  // The fake's count map only holds names of calls that were made. With find, a fixture where no
  // Draw has happened yet reads 0; at() would throw instead.
  static int Draws() {
    const auto& c = d3d11fake::Record().counts;
    const auto found = c.find("Draw");
    return found == c.end() ? 0 : found->second;
  }
  // Stand-in textures: the choice only asks whether one is bound.
  static ID3D11Texture2D* Texture(int n) { return reinterpret_cast<ID3D11Texture2D*>(&slots_[n]); }
  // Two ints whose addresses give two distinct non-null texture pointers. Being inline static,
  // they are one storage shared by every fixture instance, so Texture(0) and Texture(1) always
  // give the same two pointers.
  static inline int slots_[2] = {};
};

// The fields follow the order of the aggregate rows below: the draw inputs first, then the
// alpha-test inputs, then the expected choice. An expected set of -1 marks the untextured cases.
struct SELECTION_CASE {
  const char* name;
  int blendMode, targetAlpha, texture, blendTexture, graphMode, alphaBlendImage, alphaTestImage, depth, ignore;
  int alphaMode, alphaRef, border, range;
  // Expected: kind, set, index, test on, comparison, reference.
  int kind, set, index, testOn, func, ref;
};

// Every case writes every input, so no value leaks from one row into the next. Worked examples:
// "ignore colour, general comparison" is row 10, kind 2, giving index 8 x 2 + 4 + 1 = 21.
// "Untextured alpha test 7" is row 17, kind 4, giving 2 x 4 + 1 = 9.
TEST_F(D3D11Blend, BlendRowAlphaTestAndShaderFollowTheDrawState) {
  // Pixel-shader kind of each row: 0 for 0, 1, 14 and 16, 2 for 10, 4 for 17.
  const SELECTION_CASE cases[] = {
      {"mode 3 is drawn with row 16", 3, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 16, -1, 0, 0, 0, 0},
      {"mode 0 into an alpha target: row 14", 0, 1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 14, -1, 0, 0, 0, 0},
      {"mode 0, alpha texture with transparency: row 1", 0, 1, 1, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 1, 5, 0},
      {"mode 0, transparent colour: greater 16", 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 5, 16},
      // No image flag, depth off: the texture's alpha is left out (t = 1).
      {"opaque texture, alpha test 5: index 8 x 0 + 2", 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 30, 0, 0, 0, 0, 2, 1, 5, 30},
      {"depth on: the texture's alpha counts", 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"ignore colour, general comparison", 10, 0, 1, 0, 0, 0, 0, 1, 1, 7, 9, 0, 0, 10, 0, 8 * 2 + 4 + 1, 1, 7, 9},
      {"untextured alpha test 7: 2 x kind + 1", 17, 0, 0, 0, 0, 0, 0, 0, 0, 7, 50, 0, 0, 17, -1, 2 * 4 + 1, 1, 7, 50},
      {"blend texture mode 1 raises mode 0 to row 1", 0, 0, 1, 1, 1, 0, 0, 0, 0, -1, 0, 10, 80, 1, 2, 2, 0, 0, 0},
      {"cross-fade with an image flag: row 1, greater 0", 0, 0, 1, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 1, 0, 1, 5, 0},
      {"cross-fade of an opaque image: row 0", 0, 0, 1, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 2, 0, 0, 0},
      {"alpha mask in mode 2", 2, 0, 1, 1, 2, 0, 0, 0, 0, -1, 0, 0, 0, 2, 3, 2, 1, 5, 0},
      {"hard wipe, border 0, image flag: at least 1", 2, 0, 1, 1, 1, 1, 0, 0, 0, -1, 0, 0, 1, 0, 2, 1, 1, 7, 1},
      {"hard wipe, border 0, no flag: at least 0", 0, 0, 1, 1, 1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 2, 3, 1, 7, 0},
      {"soft wipe: no test", 0, 0, 1, 1, 1, 0, 0, 0, 0, -1, 0, 100, 50, 1, 2, 2, 0, 0, 0},
  };
  D3D11_DRAW_STATE& D = D3D11DrawState;
  for (const SELECTION_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    D.BlendMode = c.blendMode;
    DrawSettings.targetAlpha = c.targetAlpha;
    D.Texture = c.texture ? Texture(0) : nullptr;
    D.BlendTexture = c.blendTexture ? Texture(1) : nullptr;
    D.BlendGraphMode = c.graphMode;
    D.AlphaBlendImage = c.alphaBlendImage;
    D.AlphaTestImage = c.alphaTestImage;
    // Depth enable is read from the device state, not the draw state. It is put back to 0 after
    // the loop, because TearDown does not reset it.
    D3D11DeviceState.DepthStencilDesc.DepthEnable = c.depth;
    D.IgnoreTextureColour = c.ignore;
    D.AlphaTestMode = c.alphaMode;
    D.AlphaTestRef = c.alphaRef;
    D.BlendGraphBorder = c.border;
    D.BlendGraphRange = c.range;
    // Takes no arguments: the choice is computed only from the global draw state, draw settings
    // and device state set above.
    const D3D11_BLEND_CHOICE choice = D3D11_ChooseBlendAndShader();
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.set, c.set);
    EXPECT_EQ(choice.shaderIndex, c.index);
    EXPECT_EQ(choice.alphaTestOn, c.testOn);
    // The comparison and reference are only checked when the test is on. With the test off, their
    // values are not part of the expected result.
    if (c.testOn) {
      EXPECT_EQ(choice.alphaFunc, c.func);
      EXPECT_EQ(choice.alphaRef, c.ref);
    }
    // The expected texture kind gives the blend texture priority over the plain texture: 2 if a
    // blend texture is bound, else 1 if a texture is, else 0.
    EXPECT_EQ(choice.textureKind, c.blendTexture ? 2 : c.texture ? 1 : 0);
  }
  D3D11DeviceState.DepthStencilDesc.DepthEnable = 0;
}

// The wipe table written out: v = n - b n / 255; below n - 256 the offset is negative.
TEST_F(D3D11Blend, TheSoftWipesScaleAndOffsetFollowTheTable) {
  struct WIPE {
    int border, range;
    float scale, offset;
  };
  // The expected offsets copy the table's integer arithmetic, truncating before the final float
  // divide. Example, range 100 and border 100: 467 x 255 / 512 = 232, then (255 - 232) / -255 =
  // -0.0902. For range 200 and border 100: (312 - 256) x 255 / 256 = 55, then 55 / 255 = 0.2157.
  const WIPE cases[] = {
      // range 50: n 1280, v = 1280, 779, 0
      {0, 50, 4.0f, (256 * 64 / 256) / 255.0f},
      {100, 50, 4.0f, (255 - 779 * 255 / 1024) / -255.0f},
      {255, 50, 4.0f, -1.0f},
      // range 100: n 768, v = 768, 467, 0
      {0, 100, 2.0f, (256 * 128 / 256) / 255.0f},
      {100, 100, 2.0f, (255 - 467 * 255 / 512) / -255.0f},
      {255, 100, 2.0f, -1.0f},
      // range 200: n 512, v = 512, 312, 0
      {0, 200, 1.0f, (256 * 255 / 256) / 255.0f},
      {100, 200, 1.0f, ((312 - 256) * 255 / 256) / 255.0f},
      {255, 200, 1.0f, -1.0f},
  };
  D3D11_DRAW_STATE& D = D3D11DrawState;
  D.Texture = Texture(0);
  D.BlendTexture = Texture(1);
  D.BlendGraphMode = 1;
  // Each soft wipe puts its scale in factor 2 and its offset in factor 3, leaves factors 0 and 1
  // at zero, and turns the compare flag off. EXPECT_FLOAT_EQ allows for rounding in the float
  // results.
  for (const WIPE& c : cases) {
    SCOPED_TRACE(std::to_string(c.border) + " " + std::to_string(c.range));
    D.BlendGraphBorder = c.border;
    D.BlendGraphRange = c.range;
    const D3D11_BLEND_CHOICE choice = D3D11_ChooseBlendAndShader();
    EXPECT_EQ(choice.factor[0], 0.0f);
    EXPECT_EQ(choice.factor[1], 0.0f);
    EXPECT_FLOAT_EQ(choice.factor[2], c.scale);
    EXPECT_FLOAT_EQ(choice.factor[3], c.offset);
    EXPECT_EQ(choice.compare, 0);
  }
  // Range 1: the hard wipe, no scale or offset but a test against the border.
  for (int border : {0, 100, 255}) {
    D.BlendGraphBorder = border;
    D.BlendGraphRange = 1;
    const D3D11_BLEND_CHOICE choice = D3D11_ChooseBlendAndShader();
    EXPECT_EQ(choice.factor[2], 1.0f);
    EXPECT_EQ(choice.factor[3], 0.0f);
    EXPECT_EQ(choice.alphaRef, border);
    EXPECT_EQ(choice.compare, 1);
  }
}

// At border 255, the blend-and-shader step marks the batch to be discarded. The six reserved
// vertices are then flushed, and the unchanged Draw count shows they were dropped rather than
// drawn.
TEST_F(D3D11Blend, AWipeAtBorder255DropsItsBatch) {
  D3D11_DRAW_STATE& D = D3D11DrawState;
  D.Texture = Texture(0);
  D.BlendTexture = Texture(1);
  D.BlendGraphMode = 1;
  D.BlendGraphBorder = 255;
  D.BlendGraphRange = 100;
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyBlendAndShaders(), 0);
  EXPECT_EQ(D3D11Batch.Discard, 1);
  EXPECT_EQ(D3D11Batch.TextureKind, 2);
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  const int before = Draws();
  Graphics_D3D11_Batch_Flush(0, 0);
  EXPECT_EQ(Draws(), before);
  // Border 254 draws.
  D.BlendGraphBorder = 254;
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyBlendAndShaders(), 0);
  EXPECT_EQ(D3D11Batch.Discard, 0);
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  Graphics_D3D11_Batch_Flush(0, 0);
  EXPECT_EQ(Draws(), before + 1);
}

// Checking render-target entries 7 and 3 shows the description fills more than entry 0. With
// IndependentBlendEnable 0, Direct3D 11 reads only entry 0.
TEST_F(D3D11Blend, BlendObjectsFollowTheTableKeepDestAlphaAndTheCustomMaps) {
  const int none[7] = {};
  D3D11_BLEND_DESC desc{};
  // Row 16: a reverse subtract of the source scaled by its alpha.
  Graphics_D3D11_BlendDescOfKind(16, none, 0, &desc);
  EXPECT_EQ(desc.RenderTarget[7].SrcBlend, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(desc.RenderTarget[7].DestBlend, D3D11_BLEND_ONE);
  EXPECT_EQ(desc.RenderTarget[7].BlendOp, D3D11_BLEND_OP_REV_SUBTRACT);
  // Keep-dest-alpha with row 1: the alpha factors ZERO and ONE leave the target's alpha.
  Graphics_D3D11_BlendDescOfKind(1, none, 1, &desc);
  EXPECT_EQ(desc.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(desc.RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_ZERO);
  EXPECT_EQ(desc.RenderTarget[0].DestBlendAlpha, D3D11_BLEND_ONE);
  EXPECT_EQ(desc.RenderTarget[0].BlendOpAlpha, D3D11_BLEND_OP_ADD);
  EXPECT_EQ(desc.AlphaToCoverageEnable, 0);
  EXPECT_EQ(desc.IndependentBlendEnable, 0);
  // The custom kind maps its codes (6 destination colour, 8 destination alpha, 2 reverse subtract); keep-dest-
  // alpha does not apply; an out-of-range code takes the map's first entry.
  const int custom[7] = {1, 6, 8, 2, 10, 99, 4};
  // The codes after the first fill SrcBlend, DestBlend, BlendOp, SrcBlendAlpha, DestBlendAlpha and
  // BlendOpAlpha in order. Code 99 is out of range, so it gives ZERO. SrcBlendAlpha stays
  // SRC_ALPHA_SAT even with the keep flag set.
  Graphics_D3D11_BlendDescOfKind(32, custom, 1, &desc);
  EXPECT_EQ(desc.RenderTarget[3].SrcBlend, D3D11_BLEND_DEST_COLOR);
  EXPECT_EQ(desc.RenderTarget[3].DestBlend, D3D11_BLEND_DEST_ALPHA);
  EXPECT_EQ(desc.RenderTarget[3].BlendOp, D3D11_BLEND_OP_REV_SUBTRACT);
  EXPECT_EQ(desc.RenderTarget[3].SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA_SAT);
  EXPECT_EQ(desc.RenderTarget[3].DestBlendAlpha, D3D11_BLEND_ZERO);
  EXPECT_EQ(desc.RenderTarget[3].BlendOpAlpha, D3D11_BLEND_OP_MAX);

  // Through the cache: blend mode 3 with keep-dest-alpha makes the object of row 16 with the alpha kept.
  D3D11_DRAW_STATE& D = D3D11DrawState;
  // Mode 3 maps to row 16, as in the selection table.
  D.BlendMode = 3;
  D.KeepDestAlpha = 1;
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyBlendAndShaders(), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyStateObjects(), 0);
  EXPECT_EQ(D3D11DeviceState.BlendKind, 16);
  const D3D11_BLEND_DESC& made = d3d11fake::Record().blendStates.back();
  EXPECT_EQ(made.RenderTarget[0].BlendOp, D3D11_BLEND_OP_REV_SUBTRACT);
  EXPECT_EQ(made.RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_ZERO);
  EXPECT_EQ(made.RenderTarget[0].DestBlendAlpha, D3D11_BLEND_ONE);
  // The cache slot is the row times two plus the keep flag: 16 x 2 + 1 = 33. The object just bound
  // is the one stored there. blendStates.back() is the last description the fake was asked to
  // create.
  EXPECT_EQ(D3D11DeviceState.BlendCache[16 * 2 + 1], D3D11DeviceState.Blend);
  D.KeepDestAlpha = 0;
}

// Both transparency flags are off unless the word has D3D11_DRAW_TRANSPARENT and the image carries
// an alpha flag. Testing is kept only in blend mode 0, and with draw mode 1 only when texels map
// to pixels exactly. Other modes blend instead, and mode 8 with both flags turns both on.
TEST_F(D3D11Blend, TheTransparencyPairFollowsTheFlagWordModeAndFilter) {
  struct PAIR_CASE {
    uint32_t flags;
    int blendMode, drawMode;
    int alphaBlend, alphaTest;
  };
  const uint32_t image = D3D11_DRAW_TRANSPARENT | D3D11_DRAW_TEXTURED;
  const PAIR_CASE cases[] = {
      {image | D3D11_DRAW_ALPHA_CHANNEL, 0, 0, 1, 0},
      {image | D3D11_DRAW_ALPHA_TEST, 0, 0, 0, 1},
      {image | D3D11_DRAW_ALPHA_TEST, 0, 1, 1, 0},                           // bilinear: blended
      {image | D3D11_DRAW_ALPHA_TEST | D3D11_DRAW_TEXEL_EXACT, 0, 1, 0, 1},  // texel for pixel: tested
      {image | D3D11_DRAW_ALPHA_TEST, 2, 0, 1, 0},                           // other modes blend
      {image | D3D11_DRAW_ALPHA_TEST | D3D11_DRAW_ALPHA_CHANNEL, 8, 0, 1, 1},
      {D3D11_DRAW_TEXTURED | D3D11_DRAW_ALPHA_CHANNEL, 0, 0, 0, 0},          // no transparency
      {image, 1, 0, 0, 0},                                                   // no alpha in the image
  };
  for (const PAIR_CASE& c : cases) {
    SCOPED_TRACE(c.flags);
    const D3D11_TRANSPARENCY_PAIR pair = D3D11_TransparencyPair(c.flags, c.blendMode, c.drawMode);
    EXPECT_EQ(pair.alphaBlendImage, c.alphaBlend);
    EXPECT_EQ(pair.alphaTestImage, c.alphaTest);
  }
}

TEST_F(D3D11Blend, WithoutBit12StagesClampAndWithoutBit14CullingIsOff) {
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  // All samplers start from wrap, so a later clamp is visible against it.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerAddressSame(D3D11_TEXTURE_ADDRESS_WRAP, -1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetCullMode(1), 0);
  DrawSettings.cullMode = 1;
  // All 16 stages get address code 1, and stage 5's V gets 2. After the pass these read as WRAP
  // and MIRROR, and cull code 1 reads as CULL_BACK.
  for (int i = 0; i < 16; ++i) DrawSettings.addressModeU[i] = DrawSettings.addressModeV[i] = 1;
  DrawSettings.addressModeV[5] = 2;

  Graphics_D3D11_Batch_ApplyDrawSettings(D3D11_DRAW_CULLING | D3D11_DRAW_ADDRESS_MODES);
  EXPECT_EQ(S.RasterizerDesc.CullMode, D3D11_CULL_BACK);
  EXPECT_EQ(S.SamplerDesc[0].AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(S.SamplerDesc[5].AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
  EXPECT_EQ(D3D11DrawState.LastDrawFlags, D3D11_DRAW_CULLING | D3D11_DRAW_ADDRESS_MODES);

  // A flag word of 0 turns culling off and marks the rasterizer changed. It clamps U, V and W of
  // stages 0 to 3 only, as stage 4 keeping wrap shows. LastDrawFlags records the word of the
  // previous pass.
  Graphics_D3D11_Batch_ApplyDrawSettings(0);
  EXPECT_EQ(S.RasterizerDesc.CullMode, D3D11_CULL_NONE);
  EXPECT_EQ(S.RasterizerChanged, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(S.SamplerDesc[i].AddressU, D3D11_TEXTURE_ADDRESS_CLAMP) << i;
    EXPECT_EQ(S.SamplerDesc[i].AddressV, D3D11_TEXTURE_ADDRESS_CLAMP) << i;
    EXPECT_EQ(S.SamplerDesc[i].AddressW, D3D11_TEXTURE_ADDRESS_CLAMP) << i;
  }
  EXPECT_EQ(S.SamplerDesc[4].AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
  // With the depth block's enable 0, writing goes off too.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthWrite(1), 0);
  Graphics_D3D11_Batch_ApplyDrawSettings(0);
  EXPECT_EQ(S.DepthStencilDesc.DepthEnable, 0);
  EXPECT_EQ(S.DepthStencilDesc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
  DrawSettings.cullMode = 0;
}

TEST_F(D3D11Blend, TheSettingsPassSendsTheBlendModeAndImageFlagsOnlyWhenTheyChange) {
  D3D11_DRAW_STATE& D = D3D11DrawState;
  DrawSettings.blendMode = 2;
  const uint32_t flags = D3D11_DRAW_TRANSPARENT | D3D11_DRAW_TEXTURED | D3D11_DRAW_ALPHA_TEST;
  // Mode 2 with the alpha-test flag is not mode 0, so the pair becomes blend 1 and test 0.
  // ShaderChanged back at 0 shows the pass ran the blend-and-shader step, which set blend row 2.
  Graphics_D3D11_Batch_ApplyDrawSettings(flags);
  EXPECT_EQ(D.BlendMode, 2);
  EXPECT_EQ(D.AlphaBlendImage, 1);
  EXPECT_EQ(D.AlphaTestImage, 0);
  EXPECT_EQ(D.ShaderChanged, 0);  // the blend-and-shader step ran
  EXPECT_EQ(D3D11DeviceState.BlendKind, 2);
  // The second pass with identical settings and flags finds nothing to send, so SettingsChanged
  // stays 0.
  Graphics_D3D11_Batch_ApplyDrawSettings(flags);
  EXPECT_EQ(D.SettingsChanged, 0);
  DrawSettings.blendMode = 0;
}

TEST_F(D3D11Blend, TheTextureTransformIsSentOnceUntilItChanges) {
  D3D11_DRAW_STATE& D = D3D11DrawState;
  const uint32_t flags = D3D11_DRAW_TRANSPARENT | D3D11_DRAW_TEXTURED;
  // The pass sets textureTransformSent after copying the transform. Clearing it together with a
  // new matrix is what makes the next pass copy and mark settings changed again; while it stays 1,
  // the pass sends nothing.
  Graphics_D3D11_Batch_ApplyDrawSettings(flags);
  EXPECT_EQ(DrawSettings.textureTransformSent, 1);
  Graphics_D3D11_Batch_ApplyDrawSettings(flags);
  EXPECT_EQ(D.SettingsChanged, 0);

  DrawSettings.textureTransformOn = 1;
  DrawSettings.textureTransform.m[3][0] = 0.5f;
  DrawSettings.textureTransformSent = 0;
  Graphics_D3D11_Batch_ApplyDrawSettings(flags);
  EXPECT_EQ(D.SettingsChanged, 1);
  EXPECT_EQ(DrawSettings.textureTransformSent, 1);
  EXPECT_EQ(D3D11DeviceState.TextureTransformOn, 1);
  EXPECT_FLOAT_EQ(D3D11DeviceState.TextureTransform.m[3][0], 0.5f);
  Graphics_D3D11_Batch_ApplyDrawSettings(flags);
  EXPECT_EQ(D.SettingsChanged, 0);

  // Switching off also has to clear the sent flag. Otherwise the device state would keep the old
  // enable and translation.
  DrawSettings.textureTransformOn = 0;
  DrawSettings.textureTransform.m[3][0] = 0.0f;
  DrawSettings.textureTransformSent = 0;
  Graphics_D3D11_Batch_ApplyDrawSettings(flags);
  EXPECT_EQ(D3D11DeviceState.TextureTransformOn, 0);
  EXPECT_FLOAT_EQ(D3D11DeviceState.TextureTransform.m[3][0], 0.0f);
}

TEST_F(D3D11Blend, TheBatchSettersFlushOnChangeAndMarkWhatMustBeChosenAgain) {
  D3D11_DRAW_STATE& D = D3D11DrawState;
  // Reserving three triangle-list vertices with texture kind 0 leaves something in the batch. This
  // lets a setter's flush be seen as one more Draw.
  const auto recordTriangle = [] {
    D3D11Batch.TextureKind = 0;
    ASSERT_NE(Graphics_D3D11_Batch_Reserve(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  };
  auto* view = reinterpret_cast<ID3D11ShaderResourceView*>(Texture(1));
  // A texture where none was: flushes, texture and shader changed.
  recordTriangle();
  // The change marks are cleared before each setter call, so only what that call marks is seen.
  D.ShaderChanged = D.TextureChanged = 0;
  int draws = Draws();
  // Going from no texture to a texture flushes the pending untextured triangle and marks both the
  // texture and the shader. Replacing one texture with another only marks the texture, because the
  // shader choice depends only on whether one is bound.
  ASSERT_EQ(Graphics_D3D11_Batch_SetTexture(Texture(0), view), 0);
  EXPECT_EQ(Draws(), draws + 1);
  EXPECT_EQ(D.TextureChanged, 1);
  EXPECT_EQ(D.ShaderChanged, 1);
  // Another texture: texture changed only.
  D.ShaderChanged = D.TextureChanged = 0;
  ASSERT_EQ(Graphics_D3D11_Batch_SetTexture(Texture(1), view), 0);
  EXPECT_EQ(D.TextureChanged, 1);
  EXPECT_EQ(D.ShaderChanged, 0);
  // The same one again: nothing.
  D.TextureChanged = 0;
  ASSERT_EQ(Graphics_D3D11_Batch_SetTexture(Texture(1), view), 0);
  EXPECT_EQ(D.TextureChanged, 0);
  // Under Force the texture is stored without drawing the batch.
  recordTriangle();
  draws = Draws();
  // Under Force the setter marks TextureChanged even for the texture already bound and does not
  // flush. Count is zeroed afterwards so the recorded triangle is never drawn later.
  D.Force = 1;
  ASSERT_EQ(Graphics_D3D11_Batch_SetTexture(Texture(1), view), 0);
  D.Force = 0;
  EXPECT_EQ(Draws(), draws);
  EXPECT_EQ(D.TextureChanged, 1);
  D3D11Batch.Count = 0;

  // Blend-graph parameters: the same mode and values are unchanged; another mode's values stay stored.
  const int ratio[1] = {77}, wipe[2] = {30, 40};
  // Mode 0 takes one value, the ratio; mode 1 takes two, border and range. Repeating mode 1 with
  // equal values leaves ShaderChanged alone. Switching to mode 2 with no values marks it, and the
  // stored 30 and 40 survive.
  ASSERT_EQ(Graphics_D3D11_Batch_SetBlendGraphParam(0, ratio), 0);
  ASSERT_EQ(Graphics_D3D11_Batch_SetBlendGraphParam(1, wipe), 0);
  EXPECT_EQ(D.BlendGraphRatio, 77);
  D.ShaderChanged = 0;
  ASSERT_EQ(Graphics_D3D11_Batch_SetBlendGraphParam(1, wipe), 0);
  EXPECT_EQ(D.ShaderChanged, 0);
  ASSERT_EQ(Graphics_D3D11_Batch_SetBlendGraphParam(2, nullptr), 0);
  EXPECT_EQ(D.ShaderChanged, 1);
  EXPECT_EQ(D.BlendGraphBorder, 30);
  EXPECT_EQ(D.BlendGraphRange, 40);
  // The blend texture stores its size and reciprocals.
  ASSERT_EQ(Graphics_D3D11_Batch_SetBlendTexture(Texture(0), view, 64, 32), 0);
  EXPECT_FLOAT_EQ(D.BlendTextureInvWidth, 1.0f / 64);
  EXPECT_FLOAT_EQ(D.BlendTextureInvHeight, 1.0f / 32);
  // No hardware blend graph: the blend texture goes and the front end's handle becomes -1.
  D.ShaderChanged = 0;
  // Passing no blend graph clears the blend texture, marks the shader to be chosen again and
  // writes -1 back into DrawSettings.blendGraph.
  ASSERT_EQ(Graphics_D3D11_Batch_SetBlendGraph(nullptr, 1, wipe), 0);
  EXPECT_EQ(D.BlendTexture, nullptr);
  EXPECT_EQ(D.ShaderChanged, 1);
  EXPECT_EQ(DrawSettings.blendGraph, -1);

  // The pixel-constant switches write their constants and leave SettingsChanged alone.
  D.SettingsChanged = 0;
  ASSERT_EQ(Graphics_D3D11_Batch_SetIgnoreTextureColour(1), 0);
  ASSERT_EQ(Graphics_D3D11_Batch_SetPixelOption2(1), 0);
  EXPECT_EQ(D.SettingsChanged, 0);
  // After both switches, constants 12 and 14 read 1.0 and slot 9 holds the integer 1 as raw bits.
  // memcpy reads those bits without a pointer cast between float and int. Both switches are turned
  // off afterwards so later tests start with them clear.
  const float* pixel = D3D11_LibraryConstants(D3D11_CONSTANTS_PIXEL_BASE);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(pixel[12], 1.0f);
  EXPECT_EQ(pixel[14], 1.0f);
  int32_t word = 0;
  std::memcpy(&word, &pixel[9], 4);
  EXPECT_EQ(word, 1);
  ASSERT_EQ(Graphics_D3D11_Batch_SetIgnoreTextureColour(0), 0);
  ASSERT_EQ(Graphics_D3D11_Batch_SetPixelOption2(0), 0);
}

TEST_F(D3D11Blend, ShadowMapsInUseTakeSlots8To10ClampedAndFiltered) {
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerAddressSame(D3D11_TEXTURE_ADDRESS_WRAP, -1), 0);
  // A slot naming no valid shadow map binds nothing there but still sets the sampler up.
  DrawSettings.shadowMapsInUse[1] = 12345;
  // Slots 8, 9 and 10 get clamp and linear filtering during the blend-and-shader step. Slot 7
  // keeps the wrap set above, which shows the change is limited to those three slots.
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyBlendAndShaders(), 0);
  for (int slot = 8; slot < 11; ++slot) {
    EXPECT_EQ(S.SamplerDesc[slot].AddressU, D3D11_TEXTURE_ADDRESS_CLAMP) << slot;
    EXPECT_EQ(S.SamplerDesc[slot].AddressW, D3D11_TEXTURE_ADDRESS_CLAMP) << slot;
    EXPECT_EQ(S.SamplerDesc[slot].Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR) << slot;
    EXPECT_EQ(S.PSResource[slot], nullptr);
  }
  EXPECT_EQ(S.SamplerDesc[7].AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
  DrawSettings.shadowMapsInUse[1] = 0;
}

TEST_F(D3D11Blend, StretchRectSetsTheDeviceDirectlyAndPutsTheShadowBack) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = 8;
  desc.Height = 4;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  ID3D11Texture2D *source = nullptr, *destination = nullptr;
  ASSERT_EQ(D3D11Api_Device_CreateTexture2D(&desc, nullptr, &source), S_OK);
  ASSERT_EQ(D3D11Api_Device_CreateTexture2D(&desc, nullptr, &destination), S_OK);
  ID3D11ShaderResourceView* view = nullptr;
  ID3D11RenderTargetView* target = nullptr;
  ASSERT_EQ(D3D11Api_Device_CreateShaderResourceView(source, nullptr, &view), S_OK);
  ASSERT_EQ(D3D11Api_Device_CreateRenderTargetView(destination, nullptr, &target), S_OK);
  // Only trace lines after this mark are examined, so calls made by the library start and earlier
  // tests do not count.
  const size_t mark = d3d11fake::Record().trace.size();
  ASSERT_EQ(Graphics_D3D11_Texture_StretchRect(source, view, nullptr, destination, target, nullptr, 1, 0, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            0);
  const auto& trace = d3d11fake::Record().trace;
  std::vector<std::string> since(trace.begin() + static_cast<std::ptrdiff_t>(mark), trace.end());
  // rfind(text, 0) == 0 only matches at position 0, making it a prefix test. The first "Draw 4 0"
  // line splits the trace into the set-up before the draw and the restore after it.
  const auto at = std::find_if(since.begin(), since.end(), [](const std::string& l) { return l.rfind("Draw 4 0", 0) == 0; });
  ASSERT_NE(at, since.end());
  // Before the draw: the destination alone, the whole viewport, the strip and the transfer layout's stride.
  const std::vector<std::string> before(since.begin(), at);
  const auto has = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(text, 0) == 0; });
  };
  EXPECT_TRUE(has(before, "OMSetRenderTargets 1"));
  // The viewport is the destination's full 8 by 4 size. Topology 5 is the triangle strip, which
  // the four-vertex draw uses.
  EXPECT_TRUE(has(before, "RSSetViewports 1 0 0 8 4"));
  EXPECT_TRUE(has(before, "IASetPrimitiveTopology 5"));
  EXPECT_TRUE(has(before, "IASetVertexBuffers 0 1 24"));
  EXPECT_TRUE(has(before, "PSSetSamplers 0 1"));
  // After it: everything back as the shadow says, in the order of the restore.
  const D3D11_DEVICE_STATE& S = D3D11DeviceState;
  const std::vector<std::string> after(at + 1, since.end());
  const std::vector<std::string> expected = {
      "IASetVertexBuffers 0 1 " + std::to_string(S.VertexStride),
      std::string("VSSetShader ") + (S.VertexShader ? "shader" : "null"),
      std::string("PSSetShader ") + (S.PixelShader ? "shader" : "null"),
      std::string("IASetInputLayout ") + (S.InputLayout ? "layout" : "null"),
      "IASetPrimitiveTopology " + std::to_string(S.Topology),
      "OMSetBlendState state 4294967295",
      "OMSetDepthStencilState state 0",
      "RSSetState state",
      "PSSetSamplers 0 1",
      "OMSetRenderTargets 8",
      "RSSetViewports 1 0 0 " + std::to_string(static_cast<int>(S.Viewport.Width)) + " " +
          std::to_string(static_cast<int>(S.Viewport.Height)),
      "PSSetShaderResources 0 1",
  };
  // The equal size shows the restore sends exactly these twelve calls and nothing else after the
  // draw. Each expected line is also a prefix matched in order against the shadow's current
  // values.
  ASSERT_EQ(after.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(after[i].rfind(expected[i], 0), 0u) << after[i];
  D3D11Api_ReleaseRenderTargetView(target);
  D3D11Api_ReleaseShaderResourceView(view);
  D3D11Api_ReleaseTexture2D(source);
  D3D11Api_ReleaseTexture2D(destination);
}

TEST_F(D3D11Blend, ASecondStretchRectSetUpMakesClampingSamplersAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Release runs first in both rounds, so the first round does not count samplers made by the
    // library start. The second round shows a set-up after a release makes all three samplers
    // again.
    ASSERT_EQ(Graphics_D3D11_Texture_StretchRectRelease(), 0);
    const size_t made = d3d11fake::Record().samplers.size();
    ASSERT_EQ(Graphics_D3D11_Texture_StretchRectSetup(), 0);
    const auto& samplers = d3d11fake::Record().samplers;
    ASSERT_EQ(samplers.size(), made + 3);
    // The three new samplers come in creation order: point and linear, both clamping with
    // anisotropy 16 and comparison ALWAYS, then one that wraps.
    const D3D11_SAMPLER_DESC& point = samplers[made];
    const D3D11_SAMPLER_DESC& linear = samplers[made + 1];
    const D3D11_SAMPLER_DESC& wrap = samplers[made + 2];
    EXPECT_EQ(point.Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);
    EXPECT_EQ(linear.Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR);
    for (const D3D11_SAMPLER_DESC* d : {&point, &linear}) {
      EXPECT_EQ(d->AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
      EXPECT_EQ(d->AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
      EXPECT_EQ(d->AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
      EXPECT_EQ(d->MaxAnisotropy, 16u);
      EXPECT_EQ(d->ComparisonFunc, D3D11_COMPARISON_ALWAYS);
    }
    EXPECT_EQ(wrap.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_NE(D3D11StretchRectObjects.TransferDepthStencil, nullptr);
  }
}

// A later shader of a set that cannot be made is logged with its number, and a draw that would use it is
// refused instead of being drawn with the shader bound before.
TEST(D3D11ShaderFault, AFailingFifthTexturedShaderIsLoggedAndItsDrawsRefused) {
  // A plain TEST is used because the shader failure must be armed before the library starts, while
  // the fixture's SetUp starts it. The local struct gives D3D11World a TestBody and exposes the
  // members needed, so SetUp and TearDown can be called by hand around the start.
  struct WORLD : D3D11World {
    void TestBody() override {}
    using D3D11World::LogHas;
    using D3D11World::SetUp;
    using D3D11World::TearDown;
  } world;
  world.SetUp();
  // The untextured set takes the first 14 pixel shaders.
  d3d11fake::FailCall("CreatePixelShader", 14 + 5, E_FAIL);
  ASSERT_EQ(StartWindowedLibrary("fault"), 0);
  ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1);
  EXPECT_TRUE(world.LogHas("固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.4 の作成に失敗しました"));
  EXPECT_NE(D3D11Shaders.TexturedPixelShader[0][3], nullptr);
  EXPECT_EQ(D3D11Shaders.TexturedPixelShader[0][4], nullptr);
  // The sets after it were made.
  EXPECT_NE(D3D11Shaders.TransferPixelShader, nullptr);

  // Set 0, kind 0, ignore-colour 1, texture alpha used (a transparent-colour image), greater-than: index 4.
  static int stand = 0;
  D3D11_DRAW_STATE& D = D3D11DrawState;
  D.Texture = reinterpret_cast<ID3D11Texture2D*>(&stand);
  D.IgnoreTextureColour = 1;
  D.AlphaTestImage = 1;
  EXPECT_EQ(D3D11_ChooseBlendAndShader().shaderIndex, 4);
  // Choosing the missing shader fails with -1 and leaves the device's pixel shader null, instead
  // of keeping the one bound before. The flush that follows then also returns -1 without adding a
  // Draw.
  EXPECT_EQ(Graphics_D3D11_StateCache_ApplyBlendAndShaders(), -1);
  EXPECT_EQ(D3D11DeviceState.PixelShader, nullptr);
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  const auto& counts = d3d11fake::Record().counts;
  // Draw may not have been recorded yet, so count() guards the lookup that at() would otherwise
  // throw on.
  const int before = counts.count("Draw") ? counts.at("Draw") : 0;
  EXPECT_EQ(Graphics_D3D11_Batch_Flush(0, 0), -1);
  EXPECT_EQ(counts.count("Draw") ? counts.at("Draw") : 0, before);
  // The rest of the set was skipped; index 3 (an opaque image, general comparison) was made before and draws.
  EXPECT_EQ(D3D11Shaders.TexturedPixelShader[0][5], nullptr);
  D.IgnoreTextureColour = 0;
  D.AlphaTestImage = 0;
  // With an opaque image, no ignore-colour and comparison 7, the choice falls on index 3. That
  // shader was made before the failure, so the same reserve and flush draw once.
  D.AlphaTestMode = 7;
  EXPECT_EQ(D3D11_ChooseBlendAndShader().shaderIndex, 3);
  EXPECT_EQ(Graphics_D3D11_StateCache_ApplyBlendAndShaders(), 0);
  ASSERT_NE(Graphics_D3D11_Batch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), nullptr);
  EXPECT_EQ(Graphics_D3D11_Batch_Flush(0, 0), 0);
  EXPECT_EQ(counts.at("Draw"), before + 1);
  // Every draw-state field changed here is put back, with the alpha-test mode at -1, before the
  // hand-called teardown ends the library.
  D.Texture = nullptr;
  D.TextureView = nullptr;
  D.IgnoreTextureColour = 0;
  D.AlphaTestImage = 0;
  D.AlphaTestMode = -1;
  world.TearDown();
}

}  // namespace
