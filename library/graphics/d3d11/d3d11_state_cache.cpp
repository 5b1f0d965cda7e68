// The shadow of the Direct3D 11 device state and its setters.
#include "library/graphics/d3d11/d3d11_state_cache.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_blend.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/fixed_function_constants.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"

#include <bit>
#include <cmath>
#include <cstring>

// The draw-side half of the shadow: the settings-changed flag, the force flag that makes every
// setter skip its equality test, the current texture and the alpha and blend picks that
// SetupDefaults resets.
D3D11_DRAW_STATE D3D11DrawState{};
// The device-side half: each description, its created object and whether that object is private,
// the bound shaders, buffers and targets, and the fixed-function values uploaded as shader
// constants.
D3D11_DEVICE_STATE D3D11DeviceState{};

namespace {

// Short aliases for the two globals, so the setters read as S.field and D.field.
D3D11_DEVICE_STATE& S = D3D11DeviceState;
D3D11_DRAW_STATE& D = D3D11DrawState;

// Draws the pending batch and a deferred model draw, so that their vertices keep the state they were recorded
// under.
void Flush() { Graphics_FlushPendingVertices(); }
// Raises the flag that tells the batch and shader-choice code that the draw settings moved; the
// setters only raise it and never clear it.
void MarkChanged() { D.SettingsChanged = 1; }
// Checked first by almost every entry point: without a device a setter returns -1 and leaves the
// shadow untouched.
bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }

float* Constants(int which) { return D3D11_LibraryConstants(which); }
// A missing constant buffer makes the write a silent no-op, so the setters still update their
// shadow fields and return 0.
void PutFloat(int which, int index, float value) {
  if (float* c = Constants(which)) c[index] = value;
}
// Integer words share the float registers: their bits are stored, not their value.
void PutWord(int which, int index, int32_t value) { PutFloat(which, index, std::bit_cast<float>(value)); }

template <class T>
bool SameBytes(const T& a, const T& b) {
  // Compares object representations, so padding bytes count and float fields differ in ways that
  // == would not show: +0 and -0 differ, while a NaN matches an identical NaN.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// p x M of a row-vector point (w = 1) or direction (w = 0).
void Transform(const FMATRIX4& m, const float in[3], float w, float out[3]) {
  // Row-vector times matrix: w picks whether the translation row m[3] is added, so w = 0 moves a
  // direction without shifting it.
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + w * m.m[3][c];
}

// Rewrites one light's constant block in view space, so it is called again for every light
// whenever the view matrix changes.
void WriteLight(int index, const FMATRIX4& view) {
  float position[3], direction[3], block[D3D11_LIGHT_CONSTANTS];
  const LIGHT_PARAM& light = S.Light[index];
  // The position takes the view's translation and the direction does not; D3D11_LightConstants
  // then packs both with the light's own values.
  Transform(view, light.position, 1.0f, position);
  Transform(view, light.direction, 0.0f, direction);
  D3D11_LightConstants(light, position, direction, block);
  float* c = Constants(D3D11_CONSTANTS_COMMON);
  if (!c) return;
  // 20-23 belong to the light colours, written with the material.
  for (int i = 0; i < D3D11_LIGHT_CONSTANTS; ++i) {
    if (i < 20 || i > 23) c[index * D3D11_LIGHT_CONSTANTS + i] = block[i];
  }
}

void WriteFogConstants() {
  float fog[4];
  // The four fog terms come from FogShaderConstants out of start, end and density, so a change to
  // any of the three rewrites all four registers.
  FogShaderConstants(S.FogStart, S.FogEnd, S.FogDensity, fog);
  for (int i = 0; i < 4; ++i) PutFloat(D3D11_CONSTANTS_COMMON, D3D11_COMMON_FOG + i, fog[i]);
}

// Uploads diffuse, specular, power and the source words; the ambient and emissive terms reach the
// shader only through UpdateLightColours.
void WriteMaterial() {
  for (int i = 0; i < 4; ++i) {
    PutFloat(D3D11_CONSTANTS_COMMON, D3D11_COMMON_MATERIAL_DIFFUSE + i, S.MaterialDiffuse[i]);
    PutFloat(D3D11_CONSTANTS_COMMON, D3D11_COMMON_MATERIAL_SPECULAR + i, S.MaterialSpecular[i]);
  }
  // Any power below 1e-11, zero or negative included, is uploaded as 1e-11, while the shadow keeps
  // the value as given, so later equality tests still see the caller's number.
  PutFloat(D3D11_CONSTANTS_COMMON, D3D11_COMMON_MATERIAL_POWER, S.MaterialPower < 1e-11f ? 1e-11f : S.MaterialPower);
  // Three of the four source words are uploaded.
  for (int i = 0; i < 3; ++i) PutWord(D3D11_CONSTANTS_COMMON, D3D11_COMMON_MATERIAL_SOURCE + i, S.MaterialSource[i]);
}

// The filter map of the sampler cache index.
int FilterIndex(D3D11_FILTER filter) {
  // Eighteen D3D11_FILTER values: a filter's position in this list is the filter part of the
  // sampler cache index, and a filter not listed gets -1 and so a private sampler.
  static const int kFilters[18] = {0, 1, 4, 5, 16, 17, 20, 21, 85, 128, 129, 132, 133, 144, 145, 148, 149, 213};
  for (int i = 0; i < 18; ++i) {
    if (kFilters[i] == static_cast<int>(filter)) return i;
  }
  return -1;
}

// ---- Sampler setters ----

// Stores a field into the addressed slots (-1 all) the common way. -1 for a slot above 15.
template <class Get>
int SetSamplerField(int slot, Get field, auto value) {
  // The per-field sampler setters share this body; field is a lambda returning a reference to the
  // member, so one template serves the filter, the three address modes and the anisotropy.
  if (NoDevice()) return -1;
  if (slot >= D3D11_SAMPLER_SLOTS) return -1;
  // A negative slot addresses all slots: it returns early only when every slot already holds the
  // value, and otherwise rewrites and marks just the slots that differ, or all of them under
  // force.
  if (slot < 0) {
    if (!D.Force) {
      bool all = true;
      for (int i = 0; i < D3D11_SAMPLER_SLOTS && all; ++i) all = field(S.SamplerDesc[i]) == value;
      if (all) return 0;
    }
    // The batch is drawn before any description changes, so vertices already recorded keep the
    // sampler they were recorded under.
    Flush();
    for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
      if (D.Force || field(S.SamplerDesc[i]) != value) {
        field(S.SamplerDesc[i]) = value;
        S.SamplerChanged[i] = 1;
        S.SamplersChanged = 1;
      }
    }
  } else {
    // A single slot takes the same path with just that slot marked.
    if (!D.Force && field(S.SamplerDesc[slot]) == value) return 0;
    Flush();
    field(S.SamplerDesc[slot]) = value;
    S.SamplerChanged[slot] = 1;
    S.SamplersChanged = 1;
  }
  // Reached only after a real change: the early returns above leave the settings flag alone.
  MarkChanged();
  return 0;
}

template <class T>
ULONG ReleaseState(T* object);
template <>
ULONG ReleaseState(ID3D11SamplerState* o) { return D3D11Api_ReleaseSamplerState(o); }
template <>
ULONG ReleaseState(ID3D11RasterizerState* o) { return D3D11Api_ReleaseRasterizerState(o); }
template <>
ULONG ReleaseState(ID3D11DepthStencilState* o) { return D3D11Api_ReleaseDepthStencilState(o); }
template <>
ULONG ReleaseState(ID3D11BlendState* o) { return D3D11Api_ReleaseBlendState(o); }

template <class T>
void ReleaseCurrent(T*& current, int& owned) {
  // Only a private object is released; a cached one is shared through its cache slot and released
  // by ReleaseCache.
  if (owned && current) ReleaseState(current);
  // A borrowed cached pointer is left in current; the apply functions overwrite it straight after,
  // and the Release functions clear it themselves.
  if (owned) current = nullptr;
  owned = 0;
}
template <class T, int N>
void ReleaseCache(T* (&cache)[N]) {
  // Every cache slot is released once and cleared, so a second call finds nothing left to release.
  for (T*& o : cache) {
    if (o) ReleaseState(o);
    o = nullptr;
  }
}

// The shared object of a cache slot, made on first use, or a private one; null on failure (logged).
template <class T, class Desc, class Create>
T* ObtainState(const Desc& desc, int index, T** cache, int& owned, Create create, const char16_t* privateFail,
               const char16_t* cachedFail) {
  T* object = nullptr;
  // A non-negative index means the description fits a cache slot: the object is made there once
  // and then shared by every later use of the same description.
  if (index >= 0) {
    // A failed creation leaves the slot null, so the next use of that index tries again.
    if (!cache[index] && create(&desc, &cache[index]) != S_OK) {
      cache[index] = nullptr;
      LogWriteTextUTF16LE(cachedFail);
      return nullptr;
    }
    owned = 0;
    return cache[index];
  }
  // A description outside the cache gets a private object made for each apply; owned = 1 tells
  // ReleaseCurrent to release it when it is replaced.
  if (create(&desc, &object) != S_OK || !object) {
    LogWriteTextUTF16LE(privateFail);
    return nullptr;
  }
  owned = 1;
  return object;
}

int ApplyRasterizer() {
  // The flag is cleared before the attempt, so a failed creation is not retried by
  // ApplyStateObjects until a setter marks the rasterizer again.
  S.RasterizerChanged = 0;
  // The old private object is dropped first; a cached one simply stays in its cache.
  ReleaseCurrent(S.Rasterizer, S.RasterizerOwned);
  ID3D11RasterizerState* state = ObtainState(
      S.RasterizerDesc, D3D11_RasterizerCacheIndex(S.RasterizerDesc), S.RasterizerCache, S.RasterizerOwned,
      D3D11Api_Device_CreateRasterizerState, u"ID3D11RasterizerState の作成に失敗しました　箇所１\n",
      u"ID3D11RasterizerState の作成に失敗しました　箇所２\n");
  // On failure S.Rasterizer is left as ReleaseCurrent left it and the device keeps its previous
  // state.
  if (!state) return -1;
  S.Rasterizer = state;
  D3D11Api_Context_RSSetState(state);
  return 0;
}

int ApplyDepthStencil() {
  S.DepthStencilChanged = 0;
  ReleaseCurrent(S.DepthStencil, S.DepthStencilOwned);
  ID3D11DepthStencilState* state = ObtainState(
      S.DepthStencilDesc, D3D11_DepthStencilCacheIndex(S.DepthStencilDesc), S.DepthStencilCache, S.DepthStencilOwned,
      D3D11Api_Device_CreateDepthStencilState, u"ID3D11DepthStencilState の作成に失敗しました　箇所１\n",
      u"ID3D11DepthStencilState の作成に失敗しました　箇所２\n");
  if (!state) return -1;
  S.DepthStencil = state;
  // Stencil reference 0: stencil stays off in every description these setters build.
  D3D11Api_Context_OMSetDepthStencilState(state, 0);
  return 0;
}

int ApplyBlend() {
  S.BlendChanged = 0;
  ReleaseCurrent(S.Blend, S.BlendOwned);
  D3D11_BLEND_DESC desc{};
  int index = -1;
  // A negative kind takes the raw BlendDesc; kinds from 0 are expanded by
  // Graphics_D3D11_BlendDescOfKind from the kind, its parameters and the keep-destination-alpha
  // flag.
  if (S.BlendKind < 0) {
    desc = S.BlendDesc;
  } else {
    // Kinds 0 to 31 map to cache slots kind x 2 + keep flag, so kind 3 with the flag set uses slot
    // 7; kinds from 32 get private objects.
    Graphics_D3D11_BlendDescOfKind(S.BlendKind, S.BlendParam, S.BlendKeepDestAlpha, &desc);
    // Custom blends have too many combinations to share.
    if (S.BlendKind < 32) index = S.BlendKind * 2 + (S.BlendKeepDestAlpha ? 1 : 0);
  }
  // Each path logs its own message, so the log tells a raw description, a cached kind and a
  // private kind apart.
  const char16_t* failure = S.BlendKind < 0    ? u"ID3D11BlendState の作成に失敗しました　箇所１\n"
                            : S.BlendKind < 32 ? u"ID3D11BlendState の作成に失敗しました　箇所２\n"
                                               : u"ID3D11BlendState の作成に失敗しました　箇所３\n";
  ID3D11BlendState* state =
      ObtainState(desc, index, S.BlendCache, S.BlendOwned, D3D11Api_Device_CreateBlendState, failure, failure);
  if (!state) return -1;
  S.Blend = state;
  // A zero blend factor and a full sample mask.
  const float factor[4] = {0, 0, 0, 0};
  D3D11Api_Context_OMSetBlendState(state, factor, 0xFFFFFFFFu);
  return 0;
}

// Each vertex switch is one float register holding 1 or 0; the three public wrappers pass
// registers 60, 61 and 62.
int SetVertexSwitch(int& field, int index, int on) {
  if (NoDevice()) return -1;
  if (field == on && !D.Force) return 0;
  Flush();
  field = on;
  PutFloat(D3D11_CONSTANTS_VERTEX_BASE, index, on ? 1.0f : 0.0f);
  MarkChanged();
  return 0;
}

// Shared by the vertex and pixel stages: the range must fit the slot count, and if any one buffer
// in it differs, the whole range is rebound.
int SetConstantBuffers(ID3D11Buffer** shadow, int first, int count, ID3D11Buffer* const* buffers, bool vertex) {
  if (NoDevice()) return -1;
  if (first < 0 || count < 0 || first + count > D3D11_CONSTANT_BUFFER_SLOTS) return -1;
  bool differs = D.Force != 0;
  // Under force the loop is skipped and the range is always rebound.
  for (int i = 0; i < count && !differs; ++i) differs = shadow[first + i] != buffers[i];
  if (!differs) return 0;
  for (int i = 0; i < count; ++i) shadow[first + i] = buffers[i];
  if (vertex) {
    D3D11Api_Context_VSSetConstantBuffers(first, count, buffers);
  } else {
    D3D11Api_Context_PSSetConstantBuffers(first, count, buffers);
  }
  return 0;
}

}  // namespace

// ---- Pure helpers ----

void D3D11_LightConstants(const LIGHT_PARAM& light, const float viewPosition[3], const float viewDirection[3],
                          float out[D3D11_LIGHT_CONSTANTS]) {
  // The block is zeroed first, so the unused words and the ambient words 20-23, which
  // UpdateLightColours fills, start at 0.
  std::memset(out, 0, sizeof(float) * D3D11_LIGHT_CONSTANTS);
  // The block layout: 0 type, 4-6 position, 7 range squared, 8-10 direction, 11 falloff, 12-14
  // diffuse, 15 cos(phi/2), 16-18 specular, 19 spot scale, 24-26 the three attenuation terms.
  out[0] = static_cast<float>(light.type);
  for (int i = 0; i < 3; ++i) {
    out[4 + i] = viewPosition[i];
    out[8 + i] = viewDirection[i];
    out[12 + i] = light.diffuse[i];
    out[16 + i] = light.specular[i];
    out[24 + i] = i == 0 ? light.attenuation0 : i == 1 ? light.attenuation1 : light.attenuation2;
  }
  // Squared here, so the shader can compare against squared distances; a range of 10 is stored as
  // 100.
  out[7] = light.range * light.range;
  out[11] = light.falloff;
  // Half the outer cone angle: a phi of pi/2 stores cos(pi/4), about 0.707.
  out[15] = std::cos(light.phi / 2.0f);
  out[19] = SpotConeScale(light.theta, light.phi);
}

// Only descriptions with no bias, comparison ALWAYS, a zero border and the full LOD range share
// cached samplers; any other gives -1 and a private sampler.
int D3D11_SamplerCacheIndex(const D3D11_SAMPLER_DESC& d) {
  if (d.MipLODBias != 0.0f || d.ComparisonFunc != D3D11_COMPARISON_ALWAYS) return -1;
  if (d.BorderColor[0] != 0 || d.BorderColor[1] != 0 || d.BorderColor[2] != 0 || d.BorderColor[3] != 0) return -1;
  if (d.MinLOD != -3.4028235e38f || d.MaxLOD != 3.4028235e38f) return -1;
  // Only anisotropies 1, 2 and 16 are cached, as 0, 1 and 2; any other value gets a private
  // sampler.
  const int anisotropy = d.MaxAnisotropy == 1 ? 0 : d.MaxAnisotropy == 2 ? 1 : d.MaxAnisotropy == 16 ? 2 : -1;
  const int filter = FilterIndex(d.Filter);
  const auto address = [](D3D11_TEXTURE_ADDRESS_MODE m) { return static_cast<int>(m); };
  if (anisotropy < 0 || filter < 0) return -1;
  const int u = address(d.AddressU), v = address(d.AddressV), w = address(d.AddressW);
  // Address modes must lie in 0-5, which gives six values per axis.
  if (u < 0 || u > 5 || v < 0 || v > 5 || w < 0 || w > 5) return -1;
  // Mixed-radix index, 6 x 6 x 6 x 3 = 648 per filter: filter index 1, all three modes 3 and
  // anisotropy 16 give 648 + 324 + 54 + 9 + 2 = 1037.
  return filter * 648 + u * 108 + v * 18 + w * 3 + anisotropy;
}

// Any bias, counter-clockwise front faces, scissor or line antialiasing makes the description
// private; the rest packs into a small index.
int D3D11_RasterizerCacheIndex(const D3D11_RASTERIZER_DESC& d) {
  if (d.FrontCounterClockwise || d.DepthBias || d.DepthBiasClamp != 0.0f || d.SlopeScaledDepthBias != 0.0f ||
      d.ScissorEnable || d.AntialiasedLineEnable) {
    return -1;
  }
  // With the standard enum values, CULL_NONE (1), FILL_SOLID (3), depth clip and multisample on
  // give 16 + 12 + 2 + 1 = 31, the SetupDefaults description.
  const int index = d.CullMode * 16 + d.FillMode * 4 + (d.DepthClipEnable ? 2 : 0) + (d.MultisampleEnable ? 1 : 0);
  // An index outside the cache size gives -1 rather than writing past the array.
  return index >= 0 && index < D3D11_RASTERIZER_CACHE_SIZE ? index : -1;
}

// Only stencil-off descriptions with full masks and KEEP/ALWAYS faces are cached, which is what
// SetupDefaults builds and no setter here changes.
int D3D11_DepthStencilCacheIndex(const D3D11_DEPTH_STENCIL_DESC& d) {
  const auto plain = [](const D3D11_DEPTH_STENCILOP_DESC& f) {
    return f.StencilFailOp == D3D11_STENCIL_OP_KEEP && f.StencilDepthFailOp == D3D11_STENCIL_OP_KEEP &&
           f.StencilPassOp == D3D11_STENCIL_OP_KEEP && f.StencilFunc == D3D11_COMPARISON_ALWAYS;
  };
  if (d.StencilEnable || d.StencilReadMask != 255 || d.StencilWriteMask != 255 || !plain(d.FrontFace) ||
      !plain(d.BackFace)) {
    return -1;
  }
  // Depth on adds 18 and write-all adds 9 to the comparison: on, write-all and LESS_EQUAL (4) give
  // 31; the defaults, depth off, no write and LESS_EQUAL, give 4.
  const int index = (d.DepthEnable ? 18 : 0) + (d.DepthWriteMask == 1 ? 9 : 0) + d.DepthFunc;
  return index >= 0 && index < D3D11_DEPTH_STENCIL_CACHE_SIZE ? index : -1;
}

// ---- Setters ----

int Graphics_D3D11_StateCache_SetBlendMode(int kind, const int params[7], int keepDestAlpha) {
  // The blend description is not built here: BlendChanged defers that to CreateBlendState in
  // ApplyStateObjects.
  if (NoDevice()) return -1;
  static const int kNone[7] = {};
  // A null parameter array counts as seven zeros, in the comparison and in the stored copy alike.
  if (!params) params = kNone;
  // Kind, flag and all seven parameters must match for the call to be skipped, the parameters
  // compared as bytes.
  if (!D.Force && S.BlendKind == kind && S.BlendKeepDestAlpha == keepDestAlpha &&
      std::memcmp(S.BlendParam, params, sizeof(S.BlendParam)) == 0) {
    return 0;
  }
  Flush();
  S.BlendKind = kind;
  std::memcpy(S.BlendParam, params, sizeof(S.BlendParam));
  S.BlendKeepDestAlpha = keepDestAlpha;
  S.BlendChanged = 1;
  MarkChanged();
  return 0;
}

namespace {
// The body shared by the rasterizer and depth-stencil setters: it stores one description field and
// raises that object's changed flag, and the object itself is rebuilt later in ApplyStateObjects.
template <class Field>
int SetDescField(Field& field, Field value, int& changed) {
  if (NoDevice()) return -1;
  if (!D.Force && field == value) return 0;
  Flush();
  field = value;
  changed = 1;
  MarkChanged();
  return 0;
}
}  // namespace

int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode) {
  return SetDescField(S.RasterizerDesc.FillMode, mode, S.RasterizerChanged);
}
// Front-end codes 1 = back, 2 = front, anything else = none; ReapplyAll maps the stored mode back
// with the same codes.
int Graphics_D3D11_StateCache_SetCullMode(int frontEndMode) {
  const D3D11_CULL_MODE mode = frontEndMode == 1 ? D3D11_CULL_BACK : frontEndMode == 2 ? D3D11_CULL_FRONT
                                                                                        : D3D11_CULL_NONE;
  return SetDescField(S.RasterizerDesc.CullMode, mode, S.RasterizerChanged);
}
int Graphics_D3D11_StateCache_SetDepthBias(int bias) {
  return SetDescField(S.RasterizerDesc.DepthBias, static_cast<INT>(bias), S.RasterizerChanged);
}
int Graphics_D3D11_StateCache_SetDepthEnable(int enable) {
  return SetDescField(S.DepthStencilDesc.DepthEnable, static_cast<BOOL>(enable), S.DepthStencilChanged);
}
int Graphics_D3D11_StateCache_SetDepthWrite(int enable) {
  // Any non-zero enable means ALL; ReapplyAll passes the stored mask back in, which the same test
  // turns into the same mask again.
  return SetDescField(S.DepthStencilDesc.DepthWriteMask, enable ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO,
                      S.DepthStencilChanged);
}
int Graphics_D3D11_StateCache_SetDepthFunc(D3D11_COMPARISON_FUNC func) {
  return SetDescField(S.DepthStencilDesc.DepthFunc, func, S.DepthStencilChanged);
}

// Slots at or past the sampler count are ignored with 0 here, while SetSamplerField alone would
// return -1.
int Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER filter, int slot) {
  if (NoDevice()) return -1;
  if (slot >= D3D11_SAMPLER_SLOTS) return 0;
  const int result =
      SetSamplerField(slot, [](D3D11_SAMPLER_DESC& d) -> D3D11_FILTER& { return d.Filter; }, filter);
  // A per-slot filter, or a direct all-slot set of one of the three filters
  // Graphics_D3D11_DrawModeFilter returns, forgets the draw mode as -1, so a later SetDrawMode is
  // never skipped by its equality test; SetDrawMode puts the mode back after this call.
  if (slot >= 0 || filter == 0 || filter == 21 || filter == 85) S.DrawMode = -1;
  return result;
}
int Graphics_D3D11_StateCache_SetSamplerAddressU(D3D11_TEXTURE_ADDRESS_MODE mode, int slot) {
  return SetSamplerField(slot, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressU; }, mode);
}
int Graphics_D3D11_StateCache_SetSamplerAddressV(D3D11_TEXTURE_ADDRESS_MODE mode, int slot) {
  return SetSamplerField(slot, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressV; }, mode);
}
int Graphics_D3D11_StateCache_SetSamplerAddressW(D3D11_TEXTURE_ADDRESS_MODE mode, int slot) {
  return SetSamplerField(slot, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressW; }, mode);
}
int Graphics_D3D11_StateCache_SetSamplerAddress(D3D11_TEXTURE_ADDRESS_MODE u, D3D11_TEXTURE_ADDRESS_MODE v,
                                                D3D11_TEXTURE_ADDRESS_MODE w, int slot) {
  if (Graphics_D3D11_StateCache_SetSamplerAddressU(u, slot) < 0) return -1;
  if (Graphics_D3D11_StateCache_SetSamplerAddressV(v, slot) < 0) return -1;
  return Graphics_D3D11_StateCache_SetSamplerAddressW(w, slot);
}
int Graphics_D3D11_StateCache_SetSamplerAddressSame(D3D11_TEXTURE_ADDRESS_MODE mode, int slot) {
  return Graphics_D3D11_StateCache_SetSamplerAddress(mode, mode, mode, slot);
}

// The all-slot value is remembered for ReapplyFull; a per-slot set stores -1, so the remembered
// value no longer covers every slot and ReapplyFull skips it.
int Graphics_D3D11_StateCache_SetMaxAnisotropy(int value, int slot) {
  if (NoDevice()) return -1;
  if (slot >= D3D11_SAMPLER_SLOTS) return 0;
  // Clamped to 1-16: 0 becomes 1 and 32 becomes 16.
  value = value < 1 ? 1 : value > 16 ? 16 : value;
  if (slot < 0) {
    if (!D.Force && S.MaxAnisotropy == value) return 0;
    S.MaxAnisotropy = value;
  } else {
    S.MaxAnisotropy = -1;
  }
  return SetSamplerField(slot, [](D3D11_SAMPLER_DESC& d) -> UINT& { return d.MaxAnisotropy; },
                         static_cast<UINT>(value));
}

// Draw modes 0, 1 and 2 give point, linear and anisotropic filtering; any other mode gives -1.
int Graphics_D3D11_DrawModeFilter(int mode) {
  return mode == 0 ? D3D11_FILTER_MIN_MAG_MIP_POINT
         : mode == 1 ? D3D11_FILTER_MIN_MAG_MIP_LINEAR
         : mode == 2 ? D3D11_FILTER_ANISOTROPIC
                     : -1;
}

int Graphics_D3D11_StateCache_SetDrawMode(int mode) {
  if (NoDevice()) return -1;
  if (!D.Force && S.DrawMode == mode) return 0;
  const int filter = Graphics_D3D11_DrawModeFilter(mode);
  // An unknown mode changes nothing and returns -1.
  if (filter < 0) return -1;
  const int result = Graphics_D3D11_StateCache_SetSamplerFilter(static_cast<D3D11_FILTER>(filter), -1);
  // Stored after the filter call, which may have set it to -1.
  S.DrawMode = mode;
  return result;
}

int Graphics_D3D11_StateCache_SetAlphaTestMode(int func) {
  if (NoDevice()) return -1;
  if (!D.Force && S.AlphaTestFunc == func) return 0;
  Flush();
  S.AlphaTestFunc = func;
  PutWord(D3D11_CONSTANTS_PIXEL_BASE, D3D11_PIXEL_ALPHA_FUNC_WORD, func);
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestRef(int ref) {
  if (NoDevice()) return -1;
  if (!D.Force && S.AlphaTestValue == ref) return 0;
  Flush();
  S.AlphaTestValue = ref;
  // The 0-255 reference is uploaded as a fraction: 128 becomes about 0.502.
  PutFloat(D3D11_CONSTANTS_PIXEL_BASE, D3D11_PIXEL_ALPHA_REF, static_cast<float>(ref) / 255.0f);
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_SetFactorColour(const float colour[4]) {
  if (NoDevice()) return -1;
  float* c = Constants(D3D11_CONSTANTS_PIXEL_BASE);
  // Compared against the uploaded registers, not a shadow field; without the buffer the comparison
  // is skipped and the writes below do nothing.
  if (!D.Force && c && std::memcmp(c + D3D11_PIXEL_FACTOR, colour, 4 * sizeof(float)) == 0) return 0;
  Flush();
  for (int i = 0; i < 4; ++i) PutFloat(D3D11_CONSTANTS_PIXEL_BASE, D3D11_PIXEL_FACTOR + i, colour[i]);
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_SetMulAlphaColour(int on) {
  if (NoDevice()) return -1;
  // There is no equality test: every call draws the pending batch.
  Flush();
  PutFloat(D3D11_CONSTANTS_PIXEL_BASE, D3D11_PIXEL_MUL_ALPHA, on ? 1.0f : 0.0f);
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_StoreFogEnable(int on) {
  if (NoDevice()) return -1;
  if (!D.Force && S.FogEnable == on) return 0;
  Flush();
  S.FogEnable = on;
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_ApplyFogEnable() {
  // Copies the shared draw setting into the shadow only when they differ, through the normal store
  // path.
  if (S.FogEnable != DrawSettings.fogEnable) Graphics_D3D11_StateCache_StoreFogEnable(DrawSettings.fogEnable);
  return 0;
}

int Graphics_D3D11_StateCache_StoreFogMode(int mode) {
  if (NoDevice()) return -1;
  if (!D.Force && S.FogMode == mode) return 0;
  Flush();
  S.FogMode = mode;
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_StoreFogColour(uint32_t colour) {
  if (NoDevice()) return -1;
  if (!D.Force && S.FogColour == colour) return 0;
  Flush();
  S.FogColour = colour;
  // The colour is read as 0xRRGGBB in the low 24 bits and alpha is always 1: 0x00FF8000 becomes
  // (1.0, about 0.502, 0.0, 1.0).
  PutFloat(D3D11_CONSTANTS_COMMON, D3D11_COMMON_FOG_COLOUR + 0, static_cast<float>((colour >> 16) & 0xFF) / 255.0f);
  PutFloat(D3D11_CONSTANTS_COMMON, D3D11_COMMON_FOG_COLOUR + 1, static_cast<float>((colour >> 8) & 0xFF) / 255.0f);
  PutFloat(D3D11_CONSTANTS_COMMON, D3D11_COMMON_FOG_COLOUR + 2, static_cast<float>(colour & 0xFF) / 255.0f);
  PutFloat(D3D11_CONSTANTS_COMMON, D3D11_COMMON_FOG_COLOUR + 3, 1.0f);
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_StoreFogRange(float start, float end) {
  if (NoDevice()) return -1;
  // The batch is drawn and the change flag raised even when start and end are unchanged; only the
  // constant rewrite is skipped.
  Flush();
  if (D.Force || S.FogStart != start || S.FogEnd != end) {
    S.FogStart = start;
    S.FogEnd = end;
    WriteFogConstants();
  }
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_StoreFogDensity(float density) {
  if (NoDevice()) return -1;
  if (!D.Force && S.FogDensity == density) return 0;
  Flush();
  S.FogDensity = density;
  WriteFogConstants();
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_SetLighting(int on) {
  if (NoDevice()) return -1;
  if (!D.Force && S.Lighting == on) return 0;
  Flush();
  S.Lighting = on;
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_EnableLight(int index, int on) {
  if (NoDevice()) return -1;
  // An index outside the light count returns -1 before anything changes.
  if (index < 0 || index >= D3D11_LIGHT_COUNT) return -1;
  if (!D.Force && S.LightEnable[index] == on) return 0;
  Flush();
  S.LightEnable[index] = on;
  if (on) {
    // HighestLight bounds the loop in UpdateLightColours, so it rises with any higher enable.
    if (index > S.HighestLight) S.HighestLight = index;
  } else if (index == S.HighestLight) {
    // Disabling the highest light scans down to the next enabled one: with 0, 2 and 5 on, turning
    // 5 off leaves 2; the scan stops at 0 even if light 0 is off.
    int highest = index;
    while (highest > 0 && !S.LightEnable[highest]) --highest;
    S.HighestLight = highest;
  }
  MarkChanged();
  return Graphics_D3D11_StateCache_UpdateLightColours();
}

int Graphics_D3D11_StateCache_StoreLight(int index, const LIGHT_PARAM* light) {
  if (NoDevice()) return -1;
  if (index < 0 || index >= D3D11_LIGHT_COUNT || !light) return -1;
  if (!D.Force && SameBytes(S.Light[index], *light)) return 0;
  Flush();
  std::memcpy(&S.Light[index], light, sizeof(LIGHT_PARAM));
  // Transformed with the current camera view, so the stored constants are already in view space;
  // SetViewMatrix redoes this for all lights.
  WriteLight(index, Camera.viewF);
  MarkChanged();
  return Graphics_D3D11_StateCache_UpdateLightColours();
}

int Graphics_D3D11_StateCache_UpdateLightColours() {
  if (NoDevice()) return -1;
  float* c = Constants(D3D11_CONSTANTS_COMMON);
  if (!c) return 0;
  // Only enabled lights up to HighestLight are written; a disabled light keeps whatever colour it
  // last had.
  for (int i = 0; i <= S.HighestLight && i < D3D11_LIGHT_COUNT; ++i) {
    if (!S.LightEnable[i]) continue;
    for (int k = 0; k < 4; ++k) c[i * D3D11_LIGHT_CONSTANTS + 20 + k] = S.Light[i].ambient[k] * S.MaterialAmbient[k];
  }
  for (int k = 0; k < 4; ++k) {
    // Global ambient times material ambient, plus emissive, gives the base term that each lit
    // vertex starts from.
    c[D3D11_COMMON_AMBIENT_EMISSIVE + k] = S.Ambient[k] * S.MaterialAmbient[k] + S.MaterialEmissive[k];
  }
  return 0;
}

int Graphics_D3D11_StateCache_SetMaterial(const D3D11_MATERIAL* material) {
  if (NoDevice()) return -1;
  if (!material) return -1;
  // The front end's four material-source words: no caller changes them, so they are 0.
  static const int kFrontEndSource[4] = {};
  const bool same = std::memcmp(S.MaterialDiffuse, material->diffuse, sizeof(S.MaterialDiffuse)) == 0 &&
                    std::memcmp(S.MaterialAmbient, material->ambient, sizeof(S.MaterialAmbient)) == 0 &&
                    std::memcmp(S.MaterialSpecular, material->specular, sizeof(S.MaterialSpecular)) == 0 &&
                    std::memcmp(S.MaterialEmissive, material->emissive, sizeof(S.MaterialEmissive)) == 0 &&
                    S.MaterialPower == material->power &&
                    std::memcmp(S.MaterialSource, kFrontEndSource, sizeof(S.MaterialSource)) == 0;
  // A material equal in every field is skipped, the colours compared as bytes.
  if (!D.Force && same) return 0;
  Flush();
  std::memcpy(S.MaterialDiffuse, material->diffuse, sizeof(S.MaterialDiffuse));
  std::memcpy(S.MaterialAmbient, material->ambient, sizeof(S.MaterialAmbient));
  std::memcpy(S.MaterialSpecular, material->specular, sizeof(S.MaterialSpecular));
  std::memcpy(S.MaterialEmissive, material->emissive, sizeof(S.MaterialEmissive));
  S.MaterialPower = material->power;
  // The source words are always reset to zero.
  std::memcpy(S.MaterialSource, kFrontEndSource, sizeof(S.MaterialSource));
  WriteMaterial();
  MarkChanged();
  return Graphics_D3D11_StateCache_UpdateLightColours();
}

int Graphics_D3D11_StateCache_SetViewMatrix(const FMATRIX4* matrix) {
  if (NoDevice()) return -1;
  float* c = Constants(D3D11_CONSTANTS_VERTEX_BASE);
  // The view is written as three transposed rows; the world matrix below takes three rows too, and
  // projection and screen take four.
  if (c) WriteMatrixTransposed(*matrix, 3, c + D3D11_VERTEX_VIEW);
  // The lights are kept in view space: every one follows the new view.
  for (int i = 0; i < D3D11_LIGHT_COUNT; ++i) WriteLight(i, *matrix);
  return 0;
}
int Graphics_D3D11_StateCache_SetWorldMatrix(const FMATRIX4* matrix) {
  if (NoDevice()) return -1;
  if (float* c = Constants(D3D11_CONSTANTS_VERTEX_BASE)) WriteMatrixTransposed(*matrix, 3, c + D3D11_VERTEX_WORLD);
  return 0;
}
int Graphics_D3D11_StateCache_SetProjectionMatrix(const FMATRIX4* matrix) {
  if (NoDevice()) return -1;
  if (float* c = Constants(D3D11_CONSTANTS_VERTEX_BASE)) {
    WriteMatrixTransposed(*matrix, 4, c + D3D11_VERTEX_PROJECTION);
  }
  return 0;
}
int Graphics_D3D11_StateCache_SetScreenMatrix(const FMATRIX4* matrix) {
  if (NoDevice()) return -1;
  if (float* c = Constants(D3D11_CONSTANTS_VERTEX_BASE)) WriteMatrixTransposed(*matrix, 4, c + D3D11_VERTEX_SCREEN);
  return 0;
}

int Graphics_D3D11_StateCache_StoreTextureTransform(int on, const FMATRIX4* matrix) {
  if (NoDevice()) return -1;
  // An on value of 1 with a matrix stores that matrix; any other value or a null matrix stores the
  // identity.
  S.TextureTransformOn = on;
  if (on == 1 && matrix) {
    S.TextureTransform = *matrix;
  } else {
    S.TextureTransform = FMATRIX4{};
    for (int i = 0; i < 4; ++i) S.TextureTransform.m[i][i] = 1.0f;
  }
  return Graphics_D3D11_StateCache_UploadTextureTransform();
}
int Graphics_D3D11_StateCache_UploadTextureTransform() {
  if (float* c = Constants(D3D11_CONSTANTS_TEXTURE_TRANSFORM)) {
    WriteMatrixTransposed(S.TextureTransform, 2, c + D3D11_TEXTURE_TRANSFORM);
  }
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexSwitch1(int on) { return SetVertexSwitch(S.VertexSwitch1, 60, on); }
int Graphics_D3D11_StateCache_SetVertexSwitch2(int on) { return SetVertexSwitch(S.VertexSwitch2, 61, on); }
int Graphics_D3D11_StateCache_SetVertexSwitch3(int on) { return SetVertexSwitch(S.VertexSwitch3, 62, on); }

int Graphics_D3D11_StateCache_SetModelValue(float value) {
  if (NoDevice()) return -1;
  float* c = Constants(D3D11_CONSTANTS_VERTEX_BASE);
  // Only the first register is compared, and the value is then written to all four.
  if (!D.Force && c && c[D3D11_VERTEX_MODEL_VALUE] == value) return 0;
  Flush();
  for (int i = 0; i < 4; ++i) PutFloat(D3D11_CONSTANTS_VERTEX_BASE, D3D11_VERTEX_MODEL_VALUE + i, value);
  MarkChanged();
  return 0;
}

int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT* viewport) {
  if (NoDevice()) return -1;
  const D3D11_VIEWPORT& v = *viewport;
  if (!D.Force && SameBytes(v, S.Viewport)) return 0;
  // A change of the depth range alone does not draw the pending batch; a change of position or
  // size does.
  const bool moved = v.TopLeftX != S.Viewport.TopLeftX || v.TopLeftY != S.Viewport.TopLeftY ||
                     v.Width != S.Viewport.Width || v.Height != S.Viewport.Height;
  // The new viewport is still stored and bound when only the depth range moved.
  if (moved && !D.Force) Flush();
  S.Viewport = v;
  D3D11Api_Context_RSSetViewports(1, &S.Viewport);
  MarkChanged();
  return 0;
}
int Graphics_D3D11_StateCache_SetViewportEasy(float left, float top, float right, float bottom) {
  // Right and bottom become width and height: (10, 20, 110, 220) gives a 100 x 200 viewport at
  // (10, 20).
  const D3D11_VIEWPORT v{left, top, right - left, bottom - top, 0.0f, 1.0f};
  return Graphics_D3D11_StateCache_SetViewport(&v);
}

int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int slot) {
  if (NoDevice()) return -1;
  if (slot < 0 || slot >= D3D11_RENDER_TARGET_SLOTS) return -1;
  if (!D.Force && S.RenderTarget[slot] == texture && S.RenderTargetView[slot] == view) return 0;
  Flush();
  S.RenderTarget[slot] = texture;
  S.RenderTargetView[slot] = view;
  // Cleared first, so a null texture leaves a zero size that ApplyRenderTargets treats as no
  // target.
  S.RenderTargetDesc[slot] = D3D11_TEXTURE2D_DESC{};
  if (texture) D3D11Api_Texture2D_GetDesc(texture, &S.RenderTargetDesc[slot]);
  MarkChanged();
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  // For the first slot, a view of a lower mip gets a viewport of that mip's size.
  if (slot == 0 && texture && view) {
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
    D3D11Api_View_GetDesc(view, &viewDesc);
    UINT mip = 0;
    if (viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D) mip = viewDesc.Texture2D.MipSlice;
    if (viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY) mip = viewDesc.Texture2DArray.MipSlice;
    // Each mip halves the size, down to at least 1: a 1024 x 512 target seen at mip 2 gets a 256 x
    // 128 viewport.
    UINT width = S.RenderTargetDesc[0].Width >> mip, height = S.RenderTargetDesc[0].Height >> mip;
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    if (width != S.RenderTargetDesc[0].Width || height != S.RenderTargetDesc[0].Height) {
      Graphics_D3D11_StateCache_SetViewportEasy(0, 0, static_cast<float>(width), static_cast<float>(height));
    }
  }
  return 0;
}

int Graphics_D3D11_StateCache_SetDepthStencil(ID3D11Texture2D* texture, ID3D11DepthStencilView* view) {
  if (NoDevice()) return -1;
  if (!D.Force && S.DepthTexture == texture && S.DepthView == view) return 0;
  Flush();
  S.DepthTexture = texture;
  S.DepthView = view;
  S.DepthTextureDesc = D3D11_TEXTURE2D_DESC{};
  if (texture) D3D11Api_Texture2D_GetDesc(texture, &S.DepthTextureDesc);
  MarkChanged();
  return Graphics_D3D11_StateCache_ApplyRenderTargets();
}

int Graphics_D3D11_StateCache_ApplyRenderTargets() {
  if (NoDevice()) return -1;
  // The first bound target sets the size that every other target and the depth buffer must share.
  int first = -1;
  for (int i = 0; i < D3D11_RENDER_TARGET_SLOTS && first < 0; ++i) {
    if (S.RenderTarget[i]) first = i;
  }
  if (first >= 0) {
    // With no target bound, the size checks are skipped and the views are bound as they stand.
    const UINT width = S.RenderTargetDesc[first].Width, height = S.RenderTargetDesc[first].Height;
    for (int i = first + 1; i < D3D11_RENDER_TARGET_SLOTS; ++i) {
      if (S.RenderTarget[i] && (S.RenderTargetDesc[i].Width != width || S.RenderTargetDesc[i].Height != height)) {
        return 0;
      }
    }
    // On any size mismatch, nothing is bound and 0 is returned; the shadow holds the new views,
    // and the device keeps its previous ones.
    if (S.DepthTexture && (S.DepthTextureDesc.Width != width || S.DepthTextureDesc.Height != height)) return 0;
  }
  // Every slot is passed, so null views in the shadow unbind those slots.
  D3D11Api_Context_OMSetRenderTargets(D3D11_RENDER_TARGET_SLOTS, S.RenderTargetView, S.DepthView);
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int byCache) {
  if (NoDevice()) return -1;
  // A change of byCache alone also rebinds the shader.
  if (!D.Force && S.VertexShader == shader && S.VertexShaderByCache == byCache) return 0;
  S.VertexShader = shader;
  S.VertexShaderByCache = byCache;
  D3D11Api_Context_VSSetShader(shader, nullptr, 0);
  // Only a shader bound from outside the library's shader cache raises the settings flag.
  if (!byCache) MarkChanged();
  return 0;
}
int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int byCache) {
  if (NoDevice()) return -1;
  if (!D.Force && S.PixelShader == shader && S.PixelShaderByCache == byCache) return 0;
  S.PixelShader = shader;
  S.PixelShaderByCache = byCache;
  D3D11Api_Context_PSSetShader(shader, nullptr, 0);
  if (!byCache) MarkChanged();
  return 0;
}
int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader) {
  if (NoDevice()) return -1;
  if (!D.Force && S.GeometryShader == shader) return 0;
  S.GeometryShader = shader;
  D3D11Api_Context_GSSetShader(shader, nullptr, 0);
  return 0;
}
int Graphics_D3D11_StateCache_ClearGeometryShader() {
  if (NoDevice()) return -1;
  if (!S.GeometryShader && !D.Force) return 0;
  S.GeometryShader = nullptr;
  D3D11Api_Context_GSSetShader(nullptr, nullptr, 0);
  return 0;
}
int Graphics_D3D11_StateCache_ClearVertexShader(int keepOwn) {
  if (NoDevice()) return -1;
  // With keepOwn, a shader bound with byCache set stays, and so does the input layout.
  if (keepOwn && S.VertexShaderByCache && !D.Force) return 0;
  // Under force the null shader and null layout are bound even when the shadow already holds null.
  if (S.VertexShader || D.Force) {
    S.VertexShader = nullptr;
    D3D11Api_Context_VSSetShader(nullptr, nullptr, 0);
  }
  if (S.InputLayout || D.Force) {
    S.InputLayout = nullptr;
    D3D11Api_Context_IASetInputLayout(nullptr);
  }
  return 0;
}
namespace {
// The device object of a valid Shader handle of the kind; false for anything else.
bool ShaderOfHandle(int handle, int kind, void** object) {
  // Kind 0 is vertex, 1 pixel and 2 geometry, as the three ByHandle setters pass it.
  SHADER_HANDLE_DATA* shader = GetShaderHandleData(handle);
  if (!shader || shader->kind != kind) return false;
  void** slot = Graphics_D3D11_ShaderDeviceObject(shader);
  *object = slot ? *slot : nullptr;
  return true;
}
}  // namespace

int Graphics_D3D11_StateCache_SetVertexShaderByHandle(int handle) {
  void* object = nullptr;
  if (NoDevice() || !ShaderOfHandle(handle, 0, &object)) return -1;
  return Graphics_D3D11_StateCache_SetVertexShader(static_cast<ID3D11VertexShader*>(object), 0);
}
int Graphics_D3D11_StateCache_SetPixelShaderByHandle(int handle) {
  void* object = nullptr;
  if (NoDevice() || !ShaderOfHandle(handle, 1, &object)) return -1;
  return Graphics_D3D11_StateCache_SetPixelShader(static_cast<ID3D11PixelShader*>(object), 0);
}
int Graphics_D3D11_StateCache_SetGeometryShaderByHandle(int handle) {
  void* object = nullptr;
  if (NoDevice() || !ShaderOfHandle(handle, 2, &object)) return -1;
  return Graphics_D3D11_StateCache_SetGeometryShader(static_cast<ID3D11GeometryShader*>(object));
}

int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout) {
  if (NoDevice()) return -1;
  if (!D.Force && S.InputLayout == layout) return 0;
  S.InputLayout = layout;
  D3D11Api_Context_IASetInputLayout(layout);
  return 0;
}
int Graphics_D3D11_StateCache_SetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format) {
  if (NoDevice()) return -1;
  if (!D.Force && S.IndexBuffer == buffer) return 0;
  S.IndexBuffer = buffer;
  S.IndexFormat = format;
  // A null buffer is stored but not bound, so the device keeps the last non-null one.
  if (buffer) D3D11Api_Context_IASetIndexBuffer(buffer, format, 0);
  return 0;
}
int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, uint32_t stride) {
  if (NoDevice()) return -1;
  if (!D.Force && S.VertexBuffer == buffer && S.VertexStride == stride) return 0;
  S.VertexBuffer = buffer;
  S.VertexStride = stride;
  // Slot 0 only, offset 0; a null buffer is stored without being bound, the same as the index
  // buffer.
  if (buffer) {
    const UINT strides[1] = {stride}, offsets[1] = {0};
    D3D11Api_Context_IASetVertexBuffers(0, 1, &S.VertexBuffer, strides, offsets);
  }
  return 0;
}
int Graphics_D3D11_StateCache_SetPrimitiveTopology(int topology) {
  if (NoDevice()) return -1;
  if (!D.Force && S.Topology == topology) return 0;
  S.Topology = topology;
  D3D11Api_Context_IASetPrimitiveTopology(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(topology));
  return 0;
}

int Graphics_D3D11_StateCache_SetPSShaderResources(int first, int count, ID3D11ShaderResourceView* const* views) {
  if (NoDevice()) return -1;
  // An empty or out-of-range span returns -1 without binding.
  if (first < 0 || count <= 0 || first + count > D3D11_PS_RESOURCE_SLOTS) return -1;
  int low = -1, high = -1;
  // Finds the first and last changed entry, so one call rebinds the smallest span that covers
  // every change.
  for (int i = 0; i < count; ++i) {
    if (D.Force || S.PSResource[first + i] != views[i]) {
      if (low < 0) low = i;
      high = i;
    }
  }
  if (low < 0) return 0;
  for (int i = low; i <= high; ++i) S.PSResource[first + i] = views[i];
  // With first 2 and count 4, if entries 1 and 3 changed, slots 3 to 5 are bound, entry 2 among
  // them even though it did not change.
  D3D11Api_Context_PSSetShaderResources(first + low, high - low + 1, &S.PSResource[first + low]);
  return 0;
}

int Graphics_D3D11_StateCache_SetVSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(S.VSConstantBuffer, first, count, buffers, true);
}
int Graphics_D3D11_StateCache_SetPSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(S.PSConstantBuffer, first, count, buffers, false);
}
int Graphics_D3D11_StateCache_SetPSConstantBufferRecords(int first, int count, D3D11_CONSTANT_BUFFER* const* records) {
  // A null record binds a null buffer in its slot.
  if (count < 0 || count > D3D11_CONSTANT_BUFFER_SLOTS) return -1;
  ID3D11Buffer* buffers[D3D11_CONSTANT_BUFFER_SLOTS] = {};
  for (int i = 0; i < count; ++i) buffers[i] = records[i] ? records[i]->Buffer : nullptr;
  return Graphics_D3D11_StateCache_SetPSConstantBuffers(first, count, buffers);
}

// ---- State objects ----

int Graphics_D3D11_StateCache_CreateSamplerStates() {
  // The flag is cleared first, and a failed creation below is not retried until a setter marks a
  // slot again.
  S.SamplersChanged = 0;
  int runStart = -1;
  // The loop runs one step past the last slot so that a run reaching the end is still bound.
  for (int i = 0; i <= D3D11_SAMPLER_SLOTS; ++i) {
    // Each changed slot gets its sampler rebuilt, and consecutive changed slots are bound
    // together: changes at 0, 1 and 4 bind slots 0-1 in one call and slot 4 in another.
    const bool changed = i < D3D11_SAMPLER_SLOTS && (S.SamplerChanged[i] || D.Force);
    if (changed) {
      S.SamplerChanged[i] = 0;
      // The same release step as ReleaseCurrent, done inline per slot.
      if (S.SamplerOwned[i] && S.Sampler[i]) D3D11Api_ReleaseSamplerState(S.Sampler[i]);
      if (S.SamplerOwned[i]) S.Sampler[i] = nullptr;
      S.SamplerOwned[i] = 0;
      ID3D11SamplerState* state = ObtainState(
          S.SamplerDesc[i], D3D11_SamplerCacheIndex(S.SamplerDesc[i]), S.SamplerCache, S.SamplerOwned[i],
          D3D11Api_Device_CreateSamplerState, u"ID3D11SamplerState の作成に失敗しました　箇所１\n",
          u"ID3D11SamplerState の作成に失敗しました　箇所２\n");
      // A failure returns at once, before the run in progress is bound.
      if (!state) return -1;
      S.Sampler[i] = state;
      if (runStart < 0) runStart = i;
    } else if (runStart >= 0) {
      D3D11Api_Context_PSSetSamplers(runStart, i - runStart, &S.Sampler[runStart]);
      runStart = -1;
    }
  }
  return 0;
}

int Graphics_D3D11_StateCache_ApplyStateObjects() {
  if (NoDevice()) return -1;
  // Samplers, rasterizer, depth-stencil and blend are rebuilt only when a setter marked them, and
  // the first failure stops the rest with -1.
  if (S.SamplersChanged && Graphics_D3D11_StateCache_CreateSamplerStates() < 0) return -1;
  if (S.RasterizerChanged && ApplyRasterizer() < 0) return -1;
  if (S.DepthStencilChanged && ApplyDepthStencil() < 0) return -1;
  if (S.BlendChanged && Graphics_D3D11_StateCache_CreateBlendState() < 0) return -1;
  // Every library constant buffer is passed to the upload, so the registers the setters wrote
  // reach the device before the draw.
  for (D3D11_CONSTANT_BUFFER* buffer : D3D11Buffers.library) {
    if (buffer) Graphics_D3D11_ConstantBuffer_Upload(buffer);
  }
  return 0;
}

int Graphics_D3D11_StateCache_SetBaseState() {
  if (NoDevice()) return -1;
  Flush();
  // The hull, domain and compute stages are cleared, since no setter here tracks them.
  D3D11Api_Context_HSSetShader(nullptr, nullptr, 0);
  D3D11Api_Context_DSSetShader(nullptr, nullptr, 0);
  D3D11Api_Context_CSSetShader(nullptr, nullptr, 0);
  if (Graphics_D3D11_StateCache_CreateSamplerStates() < 0) return -1;
  // The rasterizer, depth-stencil and blend objects are rebuilt whether or not they were marked;
  // the samplers only when marked or forced.
  if (ApplyRasterizer() < 0 || ApplyDepthStencil() < 0 || ApplyBlend() < 0) return -1;
  return 0;
}

int Graphics_D3D11_StateCache_ReleaseBlendStates() {
  ReleaseCurrent(S.Blend, S.BlendOwned);
  // Also drops a borrowed cached pointer, which ReleaseCurrent leaves in place.
  S.Blend = nullptr;
  ReleaseCache(S.BlendCache);
  S.BlendChanged = 0;
  return 0;
}
int Graphics_D3D11_StateCache_ReleaseDepthStencilStates() {
  ReleaseCurrent(S.DepthStencil, S.DepthStencilOwned);
  S.DepthStencil = nullptr;
  ReleaseCache(S.DepthStencilCache);
  S.DepthStencilChanged = 0;
  return 0;
}
int Graphics_D3D11_StateCache_ReleaseRasterizerStates() {
  ReleaseCurrent(S.Rasterizer, S.RasterizerOwned);
  S.Rasterizer = nullptr;
  ReleaseCache(S.RasterizerCache);
  S.RasterizerChanged = 0;
  return 0;
}
int Graphics_D3D11_StateCache_ReleaseSamplerStates() {
  for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
    ReleaseCurrent(S.Sampler[i], S.SamplerOwned[i]);
    S.Sampler[i] = nullptr;
    S.SamplerChanged[i] = 0;
  }
  ReleaseCache(S.SamplerCache);
  S.SamplersChanged = 0;
  return 0;
}
int Graphics_D3D11_StateCache_ReleaseStateObjects() {
  // Each family drops its current object before its cache, so no field keeps a pointer into a
  // cache that was just released.
  Graphics_D3D11_StateCache_ReleaseBlendStates();
  Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
  Graphics_D3D11_StateCache_ReleaseRasterizerStates();
  Graphics_D3D11_StateCache_ReleaseSamplerStates();
  return 0;
}

// ---- Set-up, reapply and forgetting ----

int Graphics_D3D11_StateCache_SetSettingsChanged() {
  D.SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetupDefaults() {
  // The object caches survive: only the described state returns to its start.
  S.RasterizerDesc = D3D11_RASTERIZER_DESC{};
  S.RasterizerDesc.FillMode = D3D11_FILL_SOLID;
  S.RasterizerDesc.CullMode = D3D11_CULL_NONE;
  S.RasterizerDesc.DepthClipEnable = 1;
  S.RasterizerDesc.MultisampleEnable = 1;
  S.DepthStencilDesc = D3D11_DEPTH_STENCIL_DESC{};
  S.DepthStencilDesc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
  S.DepthStencilDesc.StencilReadMask = 255;
  S.DepthStencilDesc.StencilWriteMask = 255;
  const D3D11_DEPTH_STENCILOP_DESC face{D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                        D3D11_COMPARISON_ALWAYS};
  S.DepthStencilDesc.FrontFace = face;
  S.DepthStencilDesc.BackFace = face;
  S.BlendDesc = D3D11_BLEND_DESC{};
  for (D3D11_RENDER_TARGET_BLEND_DESC& rt : S.BlendDesc.RenderTarget) {
    rt = D3D11_RENDER_TARGET_BLEND_DESC{0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                        D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 15};
  }
  // The default sampler, filter 0, clamp, anisotropy 16 and the full LOD range, meets every test
  // of D3D11_SamplerCacheIndex and so uses the cache.
  for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
    D3D11_SAMPLER_DESC& d = S.SamplerDesc[i];
    d = D3D11_SAMPLER_DESC{};
    d.Filter = static_cast<D3D11_FILTER>(0);
    d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    d.MaxAnisotropy = 16;
    d.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    d.MinLOD = -3.4028235e38f;
    d.MaxLOD = 3.4028235e38f;
    S.SamplerChanged[i] = 1;
  }
  S.SamplersChanged = 1;
  // Every state object is marked so the next apply rebuilds all four families.
  S.RasterizerChanged = S.DepthStencilChanged = S.BlendChanged = 1;
  S.DrawMode = 0;
  S.MaxAnisotropy = 16;
  S.TextureTransformOn = 0;
  S.TextureTransform = FMATRIX4{};
  for (int i = 0; i < 4; ++i) S.TextureTransform.m[i][i] = 1.0f;
  S.Lighting = 1;
  const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f}, specular[4] = {0.8f, 0.8f, 0.8f, 0.0f};
  std::memcpy(S.MaterialDiffuse, diffuse, sizeof(diffuse));
  std::memcpy(S.MaterialSpecular, specular, sizeof(specular));
  std::memset(S.MaterialAmbient, 0, sizeof(S.MaterialAmbient));
  std::memset(S.MaterialEmissive, 0, sizeof(S.MaterialEmissive));
  std::memset(S.MaterialSource, 0, sizeof(S.MaterialSource));
  S.MaterialPower = 20.0f;
  S.VertexSwitch1 = S.VertexSwitch2 = S.VertexSwitch3 = 1;
  S.FogEnable = 0;
  S.FogMode = 0;
  S.FogColour = 0;
  S.FogStart = 0.0f;
  S.FogEnd = 1.0f;
  S.FogDensity = 1.0f;
  std::memset(S.Ambient, 0, sizeof(S.Ambient));
  // The viewport takes the whole graph-mode screen.
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  S.Viewport = D3D11_VIEWPORT{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  S.BlendKind = 0;
  std::memset(S.BlendParam, 0, sizeof(S.BlendParam));
  S.BlendKeepDestAlpha = 0;
  S.Topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  // The draw-side choices are reset too: no texture, no alpha test (-1) and blend mode 0.
  D.AlphaTestMode = -1;
  D.AlphaTestRef = 0;
  D.BlendMode = 0;
  D.Texture = nullptr;
  D.TextureView = nullptr;
  D.BlendTexture = nullptr;
  D.BlendTextureView = nullptr;
  D.AlphaBlendImage = D.AlphaTestImage = 0;
  D.PixelOption2 = 0;
  // These registers have no shadow fields, so they are written directly.
  for (int i = 0; i < 4; ++i) PutFloat(D3D11_CONSTANTS_PIXEL_BASE, D3D11_PIXEL_IGNORE_TEXTURE + i, 0.0f);
  PutWord(D3D11_CONSTANTS_PIXEL_BASE, D3D11_PIXEL_OPTION2_WORD, 0);
  WriteMaterial();
  WriteFogConstants();
  Graphics_D3D11_StateCache_UploadTextureTransform();
  for (int i = 0; i < 3; ++i) PutFloat(D3D11_CONSTANTS_VERTEX_BASE, D3D11_VERTEX_SWITCH1 + i, 1.0f);
  // Slot 0 returns to the window's back buffer, with its size read for the checks in
  // ApplyRenderTargets.
  ID3D11Texture2D* backBuffer = nullptr;
  ID3D11RenderTargetView* backBufferView = nullptr;
  Graphics_D3D11_OutputWindow_BackBuffer(0, &backBuffer, &backBufferView);
  S.RenderTarget[0] = backBuffer;
  S.RenderTargetView[0] = backBufferView;
  S.RenderTargetDesc[0] = D3D11_TEXTURE2D_DESC{};
  if (backBuffer) D3D11Api_Texture2D_GetDesc(backBuffer, &S.RenderTargetDesc[0]);
  D.SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_ReapplyAll() {
  if (NoDevice()) return -1;
  // Force makes each setter below skip its equality test, so every shadow value is sent to the
  // device again; it is cleared at the end.
  D.Force = 1;
  D.SettingsChanged = 1;
  Graphics_D3D11_StateCache_StoreFogEnable(S.FogEnable);
  // The viewport is bound here through its setter and bound once more after the render targets.
  Graphics_D3D11_StateCache_SetViewport(&S.Viewport);
  Graphics_D3D11_Batch_SetTexture(D.Texture, D.TextureView);
  Graphics_D3D11_StateCache_SetBaseState();
  if (S.DrawMode >= 0) Graphics_D3D11_StateCache_SetDrawMode(S.DrawMode);
  Graphics_D3D11_StateCache_ApplyBlendAndShaders();
  Graphics_D3D11_StateCache_SetDepthEnable(S.DepthStencilDesc.DepthEnable);
  Graphics_D3D11_StateCache_SetDepthWrite(S.DepthStencilDesc.DepthWriteMask);
  Graphics_D3D11_StateCache_SetDepthFunc(S.DepthStencilDesc.DepthFunc);
  Graphics_D3D11_StateCache_SetDepthBias(S.RasterizerDesc.DepthBias);
  Graphics_D3D11_StateCache_SetFillMode(S.RasterizerDesc.FillMode);
  // The stored cull mode goes back through the front-end codes that SetCullMode takes.
  Graphics_D3D11_StateCache_SetCullMode(S.RasterizerDesc.CullMode == D3D11_CULL_BACK    ? 1
                                        : S.RasterizerDesc.CullMode == D3D11_CULL_FRONT ? 2
                                                                                        : 0);
  // The material is rebuilt from the shadow so that SetMaterial uploads it and recomputes the
  // light colours.
  D3D11_MATERIAL material{};
  std::memcpy(material.diffuse, S.MaterialDiffuse, sizeof(material.diffuse));
  std::memcpy(material.ambient, S.MaterialAmbient, sizeof(material.ambient));
  std::memcpy(material.specular, S.MaterialSpecular, sizeof(material.specular));
  std::memcpy(material.emissive, S.MaterialEmissive, sizeof(material.emissive));
  material.power = S.MaterialPower;
  Graphics_D3D11_StateCache_SetMaterial(&material);
  Graphics_D3D11_StateCache_SetVertexSwitch1(S.VertexSwitch1);
  Graphics_D3D11_StateCache_SetVertexSwitch2(S.VertexSwitch2);
  Graphics_D3D11_StateCache_SetVertexSwitch3(S.VertexSwitch3);
  Graphics_D3D11_StateCache_SetPrimitiveTopology(S.Topology);
  Graphics_D3D11_StateCache_SetInputLayout(S.InputLayout);
  Graphics_D3D11_StateCache_SetVertexShader(S.VertexShader, S.VertexShaderByCache);
  Graphics_D3D11_StateCache_SetIndexBuffer(S.IndexBuffer, S.IndexFormat);
  Graphics_D3D11_StateCache_SetGeometryShader(S.GeometryShader);
  Graphics_D3D11_StateCache_SetPixelShader(S.PixelShader, S.PixelShaderByCache);
  Graphics_D3D11_StateCache_SetVertexBuffer(S.VertexBuffer, S.VertexStride);
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  D3D11Api_Context_RSSetViewports(1, &S.Viewport);
  // Each library buffer is marked dirty before its upload, so the whole of it is sent again.
  for (D3D11_CONSTANT_BUFFER* buffer : D3D11Buffers.library) {
    if (!buffer) continue;
    buffer->Dirty = 1;
    Graphics_D3D11_ConstantBuffer_Upload(buffer);
  }
  const auto bufferOf = [](int which) {
    D3D11_CONSTANT_BUFFER* b = D3D11Buffers.library[which];
    return b ? b->Buffer : nullptr;
  };
  // Fixed slot layout: the vertex stage gets common, vertex base, texture transform and model; the
  // pixel stage gets common, pixel base, shadow map and filter.
  ID3D11Buffer* const vertexSlots[4] = {bufferOf(D3D11_CONSTANTS_COMMON), bufferOf(D3D11_CONSTANTS_VERTEX_BASE),
                                        bufferOf(D3D11_CONSTANTS_TEXTURE_TRANSFORM), bufferOf(D3D11_CONSTANTS_MODEL)};
  ID3D11Buffer* const pixelSlots[4] = {bufferOf(D3D11_CONSTANTS_COMMON), bufferOf(D3D11_CONSTANTS_PIXEL_BASE),
                                       bufferOf(D3D11_CONSTANTS_SHADOW_MAP), bufferOf(D3D11_CONSTANTS_FILTER)};
  Graphics_D3D11_StateCache_SetVSConstantBuffers(0, 4, vertexSlots);
  Graphics_D3D11_StateCache_SetPSConstantBuffers(0, 4, pixelSlots);
  // Failures along the way are not checked, so the remaining steps still run and 0 is returned.
  D.Force = 0;
  return 0;
}

int Graphics_D3D11_StateCache_ReapplyFull() {
  if (NoDevice()) return -1;
  D.Force = 1;
  // Dropping a bound texture also asks the draw side to choose its shaders again.
  if (D.Texture) D.ShaderChanged = 1;
  D.Texture = nullptr;
  D.TextureView = nullptr;
  D.TextureChanged = 1;
  D.AlphaBlendImage = D.AlphaTestImage = 0;
  // The batch count and write cursor are reset so the recorded vertices are dropped here rather
  // than drawn.
  D3D11Batch.Count = 0;
  D3D11Batch.Cursor = D3D11Batch.Mapped;
  // Under force this marks the blend for rebuilding with its current kind and parameters.
  Graphics_D3D11_StateCache_SetBlendMode(S.BlendKind, S.BlendParam, S.BlendKeepDestAlpha);
  Graphics_D3D11_Batch_ReapplyBlendAndPixelOptions();
  // The all-slot anisotropy is reapplied only when one is remembered; per-slot values are left as
  // they are.
  if (S.MaxAnisotropy > 0) Graphics_D3D11_StateCache_SetMaxAnisotropy(S.MaxAnisotropy, -1);
  // Each slot's address modes are sent back individually.
  for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
    Graphics_D3D11_StateCache_SetSamplerAddress(S.SamplerDesc[i].AddressU, S.SamplerDesc[i].AddressV,
                                                S.SamplerDesc[i].AddressW, i);
  }
  Graphics_D3D11_StateCache_StoreTextureTransform(S.TextureTransformOn, &S.TextureTransform);
  Graphics_D3D11_StateCache_SetPrimitiveTopology(S.Topology);
  Graphics_D3D11_StateCache_StoreFogEnable(S.FogEnable);
  Graphics_D3D11_StateCache_StoreFogMode(S.FogMode);
  Graphics_D3D11_StateCache_StoreFogColour(S.FogColour);
  Graphics_D3D11_StateCache_StoreFogRange(S.FogStart, S.FogEnd);
  Graphics_D3D11_StateCache_StoreFogDensity(S.FogDensity);
  // The matrices go back through the front end's store functions, which take them from the camera
  // values.
  StoreWorldMatrixD(&Camera.world);
  StoreViewMatrixD(&Camera.view);
  StoreProjectionMatrixD(&Camera.projection);
  StorePostProjectionMatrixD(&Camera.postProjection);
  Graphics_D3D11_StateCache_UpdateLightColours();
  Graphics_D3D11_StateCache_SetLighting(S.Lighting);
  for (int i = 0; i < D3D11_LIGHT_COUNT; ++i) {
    // Lights of type 0 are skipped; their enable state is not sent again.
    if (S.Light[i].type == 0) continue;
    // Copied first, because StoreLight copies into S.Light[i] with memcpy, and passing that same
    // element would make source and destination one object.
    const LIGHT_PARAM light = S.Light[i];
    Graphics_D3D11_StateCache_StoreLight(i, &light);
    Graphics_D3D11_StateCache_EnableLight(i, S.LightEnable[i]);
  }
  // Cleared before ReapplyAll, which sets it again for its own pass.
  D.Force = 0;
  return Graphics_D3D11_StateCache_ReapplyAll();
}

int Graphics_D3D11_StateCache_ForgetAll() {
  // The device is gone: its objects went with it, so nothing is released here.
  std::memset(S.SamplerCache, 0, sizeof(S.SamplerCache));
  std::memset(S.RasterizerCache, 0, sizeof(S.RasterizerCache));
  std::memset(S.DepthStencilCache, 0, sizeof(S.DepthStencilCache));
  std::memset(S.BlendCache, 0, sizeof(S.BlendCache));
  // The bound device objects are forgotten as well as the caches.
  Graphics_D3D11_StateCache_ForgetHandleObjects();
  // Private samplers are forgotten without release, for the same reason as the caches.
  for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
    S.Sampler[i] = nullptr;
    S.SamplerOwned[i] = 0;
  }
  S.Rasterizer = nullptr;
  S.RasterizerOwned = 0;
  S.DepthStencil = nullptr;
  S.DepthStencilOwned = 0;
  S.Blend = nullptr;
  S.BlendOwned = 0;
  return 0;
}

int Graphics_D3D11_StateCache_ForgetHandleObjects() {
  // Every shadowed binding is cleared, so the equality tests of the next setters cannot match a
  // pointer from the previous device.
  std::memset(S.PSResource, 0, sizeof(S.PSResource));
  std::memset(S.VSConstantBuffer, 0, sizeof(S.VSConstantBuffer));
  std::memset(S.PSConstantBuffer, 0, sizeof(S.PSConstantBuffer));
  S.VertexShader = nullptr;
  S.GeometryShader = nullptr;
  S.PixelShader = nullptr;
  S.InputLayout = nullptr;
  S.IndexBuffer = nullptr;
  S.VertexBuffer = nullptr;
  S.VertexStride = 0;
  for (int i = 0; i < D3D11_RENDER_TARGET_SLOTS; ++i) {
    S.RenderTarget[i] = nullptr;
    S.RenderTargetView[i] = nullptr;
    S.RenderTargetDesc[i] = D3D11_TEXTURE2D_DESC{};
  }
  S.DepthTexture = nullptr;
  S.DepthView = nullptr;
  S.DepthTextureDesc = D3D11_TEXTURE2D_DESC{};
  // The draw-side texture pointers are dropped with the rest.
  D.Texture = nullptr;
  D.TextureView = nullptr;
  D.BlendTexture = nullptr;
  D.BlendTextureView = nullptr;
  return 0;
}

// The public entry to ApplyBlend, with the device check ApplyBlend itself does not make.
int Graphics_D3D11_StateCache_CreateBlendState() {
  if (NoDevice()) return -1;
  return ApplyBlend();
}
