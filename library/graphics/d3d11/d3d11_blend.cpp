// Blend kind, alpha test and pixel-shader choice, and the blend descriptions of the blend kinds.
#include "library/graphics/d3d11/d3d11_blend.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shader_handle.h"

namespace {

// Custom blend codes 0..10 and operation codes 0..4 to Direct3D 11's values; a code outside the map takes its
// first entry, so that no stored parameter can reach past it.
constexpr int kFactorMap[11] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11};
constexpr int kOperationMap[5] = {1, 2, 3, 4, 5};

// Any code outside 0..10, negative or too large, reads entry 0. For example, code 12 gives the
// same factor as code 0. The operation map below follows the same rule for codes outside 0..4.
D3D11_BLEND Factor(int code) { return static_cast<D3D11_BLEND>(kFactorMap[code >= 0 && code < 11 ? code : 0]); }
D3D11_BLEND_OP Operation(int code) {
  return static_cast<D3D11_BLEND_OP>(kOperationMap[code >= 0 && code < 5 ? code : 0]);
}

}  // namespace

// The band is picked by range: up to 64, up to 128, or above. Integer divisions truncate at each
// step. Example with range 64, so n 1280, k 64 and lower 1024: border 0 gives v 1280 and offset
// (256*64/256)/255 ≈ 0.251. Border 255 gives v 0 and offset 255/-255 = -1.0.
D3D11_WIPE_FACTORS D3D11_WipeFactors(int border, int range) {
  struct BAND {
    float scale;
    int n, k;
  };
  const BAND band = range <= 64 ? BAND{4.0f, 1280, 64} : range <= 128 ? BAND{2.0f, 768, 128} : BAND{1.0f, 512, 255};
  const int lower = band.n - 256;
  // v falls linearly from n at border 0 to 0 at border 255. Below lower, the offset is negative;
  // from lower up, it is positive.
  const int v = band.n - border * band.n / 255;
  const float offset = v < lower ? static_cast<float>(255 - v * 255 / lower) / -255.0f
                                 : static_cast<float>((v - lower) * band.k / 256) / 255.0f;
  return {band.scale, offset};
}

// Row entries 1..8 fill the description in order: enable, colour source, colour dest, colour
// operation, alpha source, alpha dest, alpha operation and write mask. Row entry 0 is read only by
// the shader choice. Kind 32 ignores keepDestAlpha and always writes all four channels (mask 15).
void Graphics_D3D11_BlendDescOfKind(int kind, const int params[7], int keepDestAlpha, D3D11_BLEND_DESC* desc) {
  *desc = D3D11_BLEND_DESC{};
  D3D11_RENDER_TARGET_BLEND_DESC rt{};
  if (kind == 32) {
    rt = D3D11_RENDER_TARGET_BLEND_DESC{params[0] != 0 ? 1 : 0, Factor(params[1]), Factor(params[2]),
                                        Operation(params[3]), Factor(params[4]), Factor(params[5]),
                                        Operation(params[6]), 15};
  } else {
    const int* row = D3D11BlendTable[kind >= 0 && kind < 32 ? kind : 0];
    rt = D3D11_RENDER_TARGET_BLEND_DESC{row[1],
                                        static_cast<D3D11_BLEND>(row[2]),
                                        static_cast<D3D11_BLEND>(row[3]),
                                        static_cast<D3D11_BLEND_OP>(row[4]),
                                        static_cast<D3D11_BLEND>(row[5]),
                                        static_cast<D3D11_BLEND>(row[6]),
                                        static_cast<D3D11_BLEND_OP>(row[7]),
                                        static_cast<uint8_t>(row[8])};
    // Source alpha times zero plus destination alpha times one leaves the target's alpha unchanged
    // while the colour still blends.
    if (keepDestAlpha) {
      rt.SrcBlendAlpha = D3D11_BLEND_ZERO;
      rt.DestBlendAlpha = D3D11_BLEND_ONE;
      rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    }
  }
  // Every render target gets the same description. IndependentBlendEnable stays false from the
  // zeroing, so the device uses target 0's entry for all.
  for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc->RenderTarget) target = rt;
}

D3D11_BLEND_CHOICE D3D11_ChooseBlendAndShader() {
  const D3D11_DRAW_STATE& D = D3D11DrawState;
  const D3D11_DEVICE_STATE& S = D3D11DeviceState;
  D3D11_BLEND_CHOICE c{};
  const bool texture = D.Texture != nullptr;
  const bool blendTexture = texture && D.BlendTexture != nullptr;
  const bool imageFlag = D.AlphaBlendImage || D.AlphaTestImage;
  // Blend mode 3 maps to table row 16. Mode 0 is refined below, and any other mode uses its own
  // number as the row.
  c.kind = D.BlendMode == 3 ? 16 : D.BlendMode;
  if (D.BlendMode == 0) {
    // The draw-target refresh keeps whether the target is one render-target graph with an alpha channel.
    c.kind = DrawSettings.targetAlpha ? 14 : 0;
    if (texture) {
      // With a blend texture, kind 1 follows from blend-graph mode 1 or either image flag. With a
      // plain texture, it follows only from the alpha-blend image flag.
      if (blendTexture ? (D.BlendGraphMode == 1 || imageFlag) : D.AlphaBlendImage != 0) c.kind = 1;
    }
  }
  const int* row = D3D11BlendTable[c.kind >= 0 && c.kind < D3D11_BLEND_TABLE_ROWS ? c.kind : 0];
  // t is the shader variant bit for neither image flag together with depth off or a blend texture.
  // o, below, is the variant bit for ignoring texture colour.
  const int t = !imageFlag && (!S.DepthStencilDesc.DepthEnable || blendTexture) ? 1 : 0;
  const int type = row[0];
  const int o = D.IgnoreTextureColour ? 1 : 0;
  const bool rowBlends = row[1] != 0;
  const auto test = [&](int func, int ref) {
    c.alphaTestOn = 1;
    c.alphaFunc = func;
    c.alphaRef = ref;
  };
  // An AlphaTestMode of -1 means no user test. The user's test, when set, always wins over the
  // automatic ones chosen below.
  const bool userTest = D.AlphaTestMode != -1;
  if (!texture) {
    if (userTest) test(D.AlphaTestMode, D.AlphaTestRef);
    c.set = -1;
    c.textureKind = 0;
  } else if (!blendTexture) {
    if (userTest) test(D.AlphaTestMode, D.AlphaTestRef);
    else if (D.AlphaTestImage) test(D3D11_COMPARISON_GREATER, 16);
    else if (rowBlends && row[9] == 1) test(D3D11_COMPARISON_GREATER, 0);
    c.set = 0;
    c.textureKind = 1;
  } else {
    c.textureKind = 2;
    if (D.BlendGraphMode == 1) {
      c.set = 2;
      c.hasFactor = 1;
      if (D.BlendGraphRange <= 1) {
        // The hard rule wipe passes pixels whose rule value is at least the border. A border of 0
        // with an image flag is raised to 1, so texels of value 0 still fail. Blending is then off
        // (kind 0).
        test(D3D11_COMPARISON_GREATER_EQUAL, D.BlendGraphBorder == 0 && imageFlag ? 1 : D.BlendGraphBorder);
        c.kind = 0;
        c.factor[2] = 1.0f;
        c.factor[3] = 0.0f;
      } else {
        const D3D11_WIPE_FACTORS wipe = D3D11_WipeFactors(D.BlendGraphBorder, D.BlendGraphRange);
        c.factor[2] = wipe.scale;
        c.factor[3] = wipe.offset;
      }
    } else if (D.BlendGraphMode == 2) {
      c.set = 3;
      if (userTest) test(D.AlphaTestMode, D.AlphaTestRef);
      else if (rowBlends) test(D3D11_COMPARISON_GREATER, 0);
    } else {
      c.set = 1;
      if (userTest) test(D.AlphaTestMode, D.AlphaTestRef);
      else if (imageFlag || rowBlends) test(D3D11_COMPARISON_GREATER, 0);
      c.hasFactor = 1;
      // The cross-fade's factor alpha is the ratio over 255. For example, ratio 128 gives about
      // 0.502.
      c.factor[0] = c.factor[1] = c.factor[2] = 1.0f;
      c.factor[3] = static_cast<float>(D.BlendGraphRatio) / 255.0f;
    }
  }
  c.compare = Graphics_D3D11_UsesAlphaTestCompare(c.alphaTestOn, c.alphaFunc);
  // The hard rule wipe always tests with the general comparison (greater-or-equal); the soft one never tests.
  if (c.set == 2) c.compare = D.BlendGraphRange <= 1 ? 1 : 0;
  // Each shader type owns 2 untextured or 8 textured slots. Example: type 1, o 0, t 1, compare 0
  // gives textured index 8+0+2+0 = 10.
  c.shaderIndex = c.set < 0 ? 2 * type + c.compare : 8 * type + 4 * o + 2 * t + c.compare;
  return c;
}

// The batch restarts at the start of its buffer with no vertices. If the map fails, Mapped stays
// null and Reserve hands out nothing.
int Graphics_D3D11_StateCache_ApplyBlendAndShaders() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  D3D11_DRAW_STATE& D = D3D11DrawState;
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  D.ShaderChanged = 0;
  D.TextureChanged = 0;
  D.SettingsChanged = 1;
  const D3D11_BLEND_CHOICE c = D3D11_ChooseBlendAndShader();

  D3D11_VERTEX_BATCH& b = D3D11Batch;
  b.TextureKind = c.textureKind;
  // A rule wipe at border 255 shows nothing: its vertices are dropped at flush.
  b.Discard = c.set == 2 && D.BlendGraphBorder == 255 ? 1 : 0;
  if (b.Buffer && !b.Mapped) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (D3D11Api_Context_Map(b.Buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) == S_OK) {
      b.Mapped = static_cast<uint8_t*>(mapped.pData);
    }
  }
  b.Cursor = b.Mapped;
  b.Count = 0;

  // Texture and blend texture at 0 and 1; the shadow maps' depth at 8, 9 and 10, read clamped and filtered.
  ID3D11ShaderResourceView* views[11] = {D.TextureView, D.BlendTextureView};
  int used = c.textureKind;
  bool shadowMaps = false;
  for (int handle : DrawSettings.shadowMapsInUse) shadowMaps = shadowMaps || handle > 0;
  if (shadowMaps) {
    for (int slot = 0; slot < 3; ++slot) {
      const int handle = DrawSettings.shadowMapsInUse[slot];
      SHADOWMAP_HANDLE_DATA* map = handle > 0 ? GetShadowMapHandleData(handle) : nullptr;
      views[8 + slot] = map ? Graphics_D3D11_ShadowMapView(map) : nullptr;
      // Each shadow slot gets clamp addressing and linear filtering, whether or not a map is bound
      // there.
      Graphics_D3D11_StateCache_SetSamplerAddressSame(D3D11_TEXTURE_ADDRESS_CLAMP, 8 + slot);
      Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER_MIN_MAG_MIP_LINEAR, 8 + slot);
    }
    used = 11;
  }
  if (used > 0) Graphics_D3D11_StateCache_SetPSShaderResources(0, used, views);
  S.AlphaTestOn = c.alphaTestOn;
  S.AlphaTestCompare = c.compare;
  // With the test off, the shader still gets reference -1 under GREATER, which any non-negative
  // alpha passes.
  const int ref = c.alphaTestOn ? c.alphaRef : -1;
  const int func = c.alphaTestOn ? c.alphaFunc : D3D11_COMPARISON_GREATER;
  if (D.Force || ref != S.AlphaTestValue) Graphics_D3D11_StateCache_SetAlphaTestRef(ref);
  if (D.Force || func != S.AlphaTestFunc) Graphics_D3D11_StateCache_SetAlphaTestMode(func);
  if (c.hasFactor) Graphics_D3D11_StateCache_SetFactorColour(c.factor);
  Graphics_D3D11_StateCache_SetBlendMode(c.kind, D.CustomBlend, D.KeepDestAlpha);

  ID3D11PixelShader* shader = c.set < 0 ? D3D11Shaders.UntexturedPixelShader[c.shaderIndex]
                                        : D3D11Shaders.TexturedPixelShader[c.set][c.shaderIndex];
  // A shader whose creation failed leaves no pixel shader chosen: the batch refuses to draw without one.
  if (!shader) {
    if (S.PixelShader || D.Force) Graphics_D3D11_StateCache_SetPixelShader(nullptr, 1);
    return -1;
  }
  // The shader is re-sent when the bound one was not set through the cache (PixelShaderByCache
  // clear), even if the pointer matches.
  if (D.Force || shader != S.PixelShader || !S.PixelShaderByCache) Graphics_D3D11_StateCache_SetPixelShader(shader, 1);
  return 0;
}
