// The shadow of the Direct3D 9 device state and its setters.
#include "library/graphics/d3d9/d3d9_state_cache.h"

#include "library/core/log.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/fixed_function_constants.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Keeps a shadow copy of the Direct3D 9 device state in D3D9DeviceState, and per-draw flags in
// D3D9DrawSettings. A value goes to the device only when it differs from the shadow or while the
// force flag is set. The render-state setters share one path through SetRenderStateBy: return
// early with no device, compare, flush pending vertices, send, store, mark stateChanged, then
// mirror the value into the library's shader constants and refresh the shaders' use index.
// Graphics_D3D9_StateCache_Reset sends defaults and stores matching shadow values.
// Graphics_D3D9_StateCache_ReapplyAll then raises force and calls the setters so the device
// matches the shadow. The Forget functions clear shadow entries without any device call, so the
// next set is always sent.
D3D9_DEVICE_STATE D3D9DeviceState{};
D3D9_DRAW_SETTINGS D3D9DrawSettings{};

namespace {

// Short aliases for the two globals; every function below reads and writes the state through them.
D3D9_DEVICE_STATE& S = D3D9DeviceState;
D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;

bool NoDevice() { return !D3D9Api_IsDeviceCreated(); }
// Folds an HRESULT into the 0 / -1 convention the setters return; any code other than D3D_OK,
// success codes included, becomes -1.
int Result(HRESULT r) { return r == D3D_OK ? 0 : -1; }
// Only setters that change what a draw depends on call this; nothing in this file clears the flag
// again.
void MarkChanged() { D.stateChanged = 1; }
// Draws the pending batch and a deferred model draw, so that their vertices keep the state they were recorded
// under.
void Flush() { Graphics_FlushPendingVertices(); }
// Under force the setters resend values the shadow already holds, so batched vertices need no
// flush and this skips it.
void FlushUnlessForced() {
  if (!D.force) Flush();
}
// Direct3D 9 render states that carry floats, such as fog start, end and density, take the float's
// bit pattern as the DWORD, not its numeric value converted to an integer.
DWORD FloatBits(float value) { return std::bit_cast<DWORD>(value); }
// bit_cast keeps the 16 floats unchanged, so FMATRIX4 must share D3DMATRIX's size and element
// order for the device to read the same matrix.
D3DMATRIX ToD3D(const FMATRIX4& m) { return std::bit_cast<D3DMATRIX>(m); }

// ---- Constant set 0 ----

void WriteVertexFloats(int start, const float* values, int count) {
  // Writes count four-float registers, starting at register start, into the library's set of the
  // shared constant cache D3D9ShaderConstants.
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY, start,
                                  values, count, 1);
}
void WritePixelFloats(int start, const float* values, int count) {
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT, D3D9_CONSTANT_SET_LIBRARY, start,
                                  values, count, 1);
}
void WriteVertexBool(int index, bool value) {
  // Shader bool constants are BOOL, so the flag is widened to exactly 1 or 0 before the
  // single-register write.
  const BOOL b = value ? 1 : 0;
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_BOOL, D3D9_CONSTANT_SET_LIBRARY, index,
                                  &b, 1, 1);
}
// Unpacks a D3DCOLORVALUE into one register in r, g, b, a lane order.
void Colour(const D3DCOLORVALUE& c, float out[4]) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }

void WriteFogConstants() {
  float fog[4];
  // FogShaderConstants packs start, end and density into one register; every setter that changes
  // any of the three calls this, so the vertex constant follows the render states.
  FogShaderConstants(S.fogStart, S.fogEnd, S.fogDensity, fog);
  WriteVertexFloats(D3D9_VC_FOG, fog, 1);
}

// Four consecutive vertex bools: linear, exp and exp2, then fog enable; D3DFOG_NONE leaves the
// first three false.
void WriteFogModeBools() {
  WriteVertexBool(D3D9_VB_FOG + 0, S.fogVertexMode == D3DFOG_LINEAR);
  WriteVertexBool(D3D9_VB_FOG + 1, S.fogVertexMode == D3DFOG_EXP);
  WriteVertexBool(D3D9_VB_FOG + 2, S.fogVertexMode == D3DFOG_EXP2);
  WriteVertexBool(D3D9_VB_FOG + 3, S.fogEnable != 0);
}

void WriteMaterialSources() {
  // Any nonzero shadow value counts as on, so the 255 left by ForgetMaterialSources writes 1.0;
  // the last two lanes stay 0.
  const float sources[4] = {S.useVertexDiffuse ? 1.0f : 0.0f, S.useVertexSpecular ? 1.0f : 0.0f, 0.0f, 0.0f};
  WriteVertexFloats(D3D9_VC_MATERIAL_SOURCE, sources, 1);
}

// The light's block with its position through the front end's view matrix and its direction through the
// rotation part of the given one.
void LightBlockInView(int index, const FMATRIX4& directionView, float block[D3D9_LIGHT_BLOCK_REGISTERS][4]) {
  // Reads the shadow light, so callers must store the light in S.lights before calling this.
  const D3DLIGHT9& light = S.lights[index];
  const FVECTOR3 position{light.Position.x, light.Position.y, light.Position.z};
  const FVECTOR3 direction{light.Direction.x, light.Direction.y, light.Direction.z};
  FVECTOR3 viewPosition{}, viewDirection{};
  // The position always goes through Camera.viewF whatever directionView is, so SetViewMatrix can
  // pass a translation-free matrix that affects the direction alone.
  ApplyMatrixToPoint(&viewPosition, &position, &Camera.viewF);
  ApplyMatrixToDirection(&viewDirection, &direction, &directionView);
  Graphics_D3D9_LightBlock(light, viewPosition, viewDirection, block);
}

// ---- Render-state setters ----

enum D3D9_FLUSH_RULE : int {
  // Flush before sending, except while force is set.
  D3D9_FLUSH_UNLESS_FORCED,  // the common rule
  D3D9_FLUSH_WHEN_SENDING,   // also under the force flag
  D3D9_FLUSH_NEVER,
};

// One render-state setter: the shadow field, the state, and where it departs from the common rule.
struct D3D9_RENDER_STATE_SETTER {
  int D3D9_DEVICE_STATE::*field;
  D3DRENDERSTATETYPE state;
  // What the setter returns with no device; the shadow is then left untouched.
  int noDeviceResult;
  DWORD (*toDevice)(int value);  // null: the value as it is
  // When nonzero the setter raises stateChanged; only the fog vertex mode setter leaves it alone.
  int marksStateChanged;
  // Decides whether pending vertices are drawn before the new value is sent.
  D3D9_FLUSH_RULE flush;
  void (*afterSend)();  // constants and the shaders' use index; null: nothing
};

// 0 maps to none and 2 to clockwise; every other value, 1 included, maps to counter-clockwise. For
// example, 5 sends D3DCULL_CCW while the shadow keeps 5.
DWORD CullToDevice(int mode) { return mode == 0 ? D3DCULL_NONE : mode == 2 ? D3DCULL_CW : D3DCULL_CCW; }
// Only exactly 1 enables depth testing; 2 or -1 send 0. The shadow keeps the raw value, so a 2
// after a 1 is still sent.
DWORD OnlyOneIsOn(int value) { return value == 1 ? 1 : 0; }
DWORD DiffuseSource(int on) { return on ? D3DMCS_COLOR1 : D3DMCS_MATERIAL; }
DWORD SpecularSource(int on) { return on ? D3DMCS_COLOR2 : D3DMCS_MATERIAL; }
void RefreshUseIndex() { Graphics_D3D9_Shader_RefreshUseIndex(); }
// The fog enable bool is written even without shader support, while AfterFogVertexMode writes the
// mode bools only when shaders are available.
void AfterFogEnable() {
  WriteVertexBool(D3D9_VB_FOG + 3, S.fogEnable != 0);
  RefreshUseIndex();
}
void AfterFogVertexMode() {
  if (GraphicsShadersAvailable) WriteFogModeBools();
  RefreshUseIndex();
}

const D3D9_RENDER_STATE_SETTER kCullMode{&D3D9_DEVICE_STATE::cullMode, D3DRS_CULLMODE, 0, CullToDevice, 1,
                                         D3D9_FLUSH_UNLESS_FORCED, nullptr};
const D3D9_RENDER_STATE_SETTER kDepthBias{&D3D9_DEVICE_STATE::depthBias, D3DRS_DEPTHBIAS, -1, nullptr, 1,
                                          D3D9_FLUSH_UNLESS_FORCED, nullptr};
const D3D9_RENDER_STATE_SETTER kFillMode{&D3D9_DEVICE_STATE::fillMode, D3DRS_FILLMODE, -1, nullptr, 1,
                                         D3D9_FLUSH_UNLESS_FORCED, nullptr};
const D3D9_RENDER_STATE_SETTER kShadeMode{&D3D9_DEVICE_STATE::shadeMode, D3DRS_SHADEMODE, 0, nullptr, 1,
                                          D3D9_FLUSH_UNLESS_FORCED, nullptr};
const D3D9_RENDER_STATE_SETTER kSpecularEnable{&D3D9_DEVICE_STATE::specularEnable, D3DRS_SPECULARENABLE, 0, nullptr,
                                               1, D3D9_FLUSH_UNLESS_FORCED, nullptr};
const D3D9_RENDER_STATE_SETTER kZEnable{&D3D9_DEVICE_STATE::zEnable, D3DRS_ZENABLE, -1, OnlyOneIsOn, 1,
                                        D3D9_FLUSH_UNLESS_FORCED, nullptr};
const D3D9_RENDER_STATE_SETTER kZFunc{&D3D9_DEVICE_STATE::zFunc, D3DRS_ZFUNC, -1, nullptr, 1,
                                      D3D9_FLUSH_UNLESS_FORCED, nullptr};
const D3D9_RENDER_STATE_SETTER kZWriteEnable{&D3D9_DEVICE_STATE::zWriteEnable, D3DRS_ZWRITEENABLE, -1, nullptr, 1,
                                             D3D9_FLUSH_UNLESS_FORCED, nullptr};
// Lighting changes no vertex: the batch holds pre-transformed 2-D vertices only.
const D3D9_RENDER_STATE_SETTER kLighting{&D3D9_DEVICE_STATE::lighting, D3DRS_LIGHTING, 0, nullptr, 1,
                                         D3D9_FLUSH_NEVER, RefreshUseIndex};
const D3D9_RENDER_STATE_SETTER kUseVertexDiffuse{&D3D9_DEVICE_STATE::useVertexDiffuse, D3DRS_DIFFUSEMATERIALSOURCE,
                                                 0, DiffuseSource, 1, D3D9_FLUSH_UNLESS_FORCED, WriteMaterialSources};
const D3D9_RENDER_STATE_SETTER kUseVertexSpecular{&D3D9_DEVICE_STATE::useVertexSpecular,
                                                  D3DRS_SPECULARMATERIALSOURCE, 0, SpecularSource, 1,
                                                  D3D9_FLUSH_UNLESS_FORCED, WriteMaterialSources};
const D3D9_RENDER_STATE_SETTER kFogEnable{&D3D9_DEVICE_STATE::fogEnable, D3DRS_FOGENABLE, 0, nullptr, 1,
                                          D3D9_FLUSH_WHEN_SENDING, AfterFogEnable};
// Marks no state change, unlike every other setter in this table; it still flushes under force
// because it uses the when-sending rule.
const D3D9_RENDER_STATE_SETTER kFogVertexMode{&D3D9_DEVICE_STATE::fogVertexMode, D3DRS_FOGVERTEXMODE, 0, nullptr, 0,
                                              D3D9_FLUSH_WHEN_SENDING, AfterFogVertexMode};

// The common setter rule: no device, equal value, flush, send, store, state changed.
int SetRenderStateBy(const D3D9_RENDER_STATE_SETTER& setter, int value) {
  if (NoDevice()) return setter.noDeviceResult;
  // The member pointer selects which shadow int this setter owns, so one routine serves every
  // table entry.
  int& field = S.*setter.field;
  // Under force the equality test is skipped, so ReapplyAll resends every value even when the
  // shadow already holds it.
  if (!D.force && field == value) return 0;
  // Flushing first makes already batched vertices draw under the old value. The when-sending rule
  // flushes even under force; the never rule does not flush at all.
  if (setter.flush == D3D9_FLUSH_WHEN_SENDING || (setter.flush == D3D9_FLUSH_UNLESS_FORCED && !D.force)) Flush();
  // Example: cull mode 2 goes through CullToDevice and sends D3DCULL_CW, while fill mode has no
  // converter and is sent as it is.
  const DWORD sent = setter.toDevice ? setter.toDevice(value) : static_cast<DWORD>(value);
  const int result = Result(D3D9Api_Device_SetRenderState(setter.state, sent));
  // The shadow takes the value even if the device call failed; the failure shows only in the
  // returned -1.
  field = value;
  if (setter.marksStateChanged) MarkChanged();
  // Runs after the shadow is stored because the constant writers and the use-index refresh read
  // the new value from S.
  if (setter.afterSend) setter.afterSend();
  return result;
}

// ---- Samplers ----

struct D3D9_FILTER_TRIPLE {
  // Magnification, minification and mip filters, in that order.
  int mag, min, mip;
};
// Draw modes 0..2. Anisotropic magnification is not what anisotropic filtering means and drivers refuse it: the
// mode samples as the setter always did, also after a reset.
constexpr D3D9_FILTER_TRIPLE kDrawModeFilters[3] = {{D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT},
                                                    {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
                                                    {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR}};

// The shadow is updated whatever the call returns. firstResult starts positive, so only the first
// send overwrites it: 1 becomes 0 or -1, and later results no longer change it.
int SendSamplerIfNeeded(int sampler, D3DSAMPLERSTATETYPE type, int& field, int value, bool force, int* firstResult) {
  if (!force && field == value) return 0;
  const int r = Result(D3D9Api_Device_SetSamplerState(static_cast<DWORD>(sampler), type, static_cast<DWORD>(value)));
  field = value;
  if (firstResult && *firstResult > 0) *firstResult = r;
  return r;
}

int ClampAnisotropy(int value) {
  // A reported maximum of 0 is raised to 1. With a maximum of 16, a request of 0 becomes 1 and 32
  // becomes 16.
  const int most = std::max(D3D9Caps.maxAnisotropy, 1);
  return std::clamp(value, 1, most);
}

// The address setters' components.
enum D3D9_ADDRESS_PARTS : int { D3D9_ADDRESS_U = 1, D3D9_ADDRESS_V = 2, D3D9_ADDRESS_W = 4, D3D9_ADDRESS_UVW = 7 };

// A negative sampler means all samplers. One at or past D3D9_SAMPLERS is refused with -1 before
// the device check. parts is a mask of D3D9_ADDRESS_PARTS bits.
int SetAddress(int mode, int sampler, int parts) {
  if (sampler >= D3D9_SAMPLERS) return -1;
  if (NoDevice()) return 0;
  struct PART {
    int bit;
    D3DSAMPLERSTATETYPE type;
    int* values;
  };
  // Each row ties a mask bit to its sampler state and to the shadow array indexed by sampler.
  const PART kParts[3] = {{D3D9_ADDRESS_U, D3DSAMP_ADDRESSU, S.addressU},
                          {D3D9_ADDRESS_V, D3DSAMP_ADDRESSV, S.addressV},
                          {D3D9_ADDRESS_W, D3DSAMP_ADDRESSW, S.addressW}};
  // Example: sampler -1 covers 0 to D3D9_SAMPLERS-1, while sampler 2 covers only sampler 2.
  const int first = sampler < 0 ? 0 : sampler;
  const int last = sampler < 0 ? D3D9_SAMPLERS - 1 : sampler;
  // Returns early only when every chosen part of every covered sampler already holds mode.
  if (!D.force) {
    bool equal = true;
    for (int s = first; s <= last && equal; ++s) {
      for (const PART& p : kParts) {
        if ((parts & p.bit) && p.values[s] != mode) equal = false;
      }
    }
    if (equal) return 0;
  }
  FlushUnlessForced();
  MarkChanged();
  int result = 1;
  for (int s = first; s <= last; ++s) {
    for (const PART& p : kParts) {
      // Once anything differs, every chosen part is sent, equal ones included, because force is
      // passed as true.
      if (parts & p.bit) SendSamplerIfNeeded(s, p.type, p.values[s], mode, true, &result);
    }
  }
  // result stays 1 only if nothing was sent, which maps to 0; otherwise it is the first send's 0
  // or -1.
  return result > 0 ? 0 : result;
}

// The flags go out when the transform is switched on, or always with alwaysFlags (the all-stages form).
void SendTextureTransform(int stage, int on, const FMATRIX4& m, bool alwaysFlags) {
  if (on == 1) {
    // The flags are sent on an off-to-on change, under force, or for the all-stages form; the
    // matrix itself is sent on every call that turns the transform on.
    if (alwaysFlags || S.textureTransformOn[stage] != 1 || D.force) {
      D3D9Api_Device_SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    }
    const D3DMATRIX d = ToD3D(m);
    D3D9Api_Device_SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &d);
  } else {
    // Turning off always sends the disable flag, without comparing with the shadow.
    D3D9Api_Device_SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }
  S.textureTransformOn[stage] = on == 1 ? 1 : 0;
  // The matrix is stored even when the transform is off, so the shadow keeps the last matrix
  // given.
  S.textureTransform[stage] = m;
}

FMATRIX4 IdentityOr(const FMATRIX4* m) {
  // A null matrix stands for identity.
  if (m) return *m;
  FMATRIX4 identity{};
  InitIdentityMatrix(&identity);
  return identity;
}

// ---- Shaders ----

// The device object of a valid "Shader" handle of the kind; false for anything else.
bool ShaderOfHandle(int handle, int kind, void** object) {
  SHADER_HANDLE_DATA* shader = GetShaderHandleData(handle);
  if (!shader || shader->kind != kind) return false;
  void** slot = Graphics_D3D9_ShaderDeviceObject(shader);
  *object = slot ? *slot : nullptr;
  return true;
}

void UnbindPixelShader() {
  // The device is called only when a shader is bound or force is set, but the shadow and the
  // draw-path flag are always cleared.
  if (S.pixelShader || D.force) D3D9Api_Device_SetPixelShader(nullptr);
  S.pixelShader = nullptr;
  S.pixelShaderByDrawPath = 0;
  MarkChanged();
}

// ---- The reset's parts ----

void SendSamplerDefaults() {
  for (int i = 0; i < D3D9_SAMPLERS; ++i) {
    // An address mode of 0 in the shared DrawSettings is replaced by clamp in place, so
    // StoreResetValues later copies clamp into the shadow too.
    for (int* modes : {DrawSettings.addressModeU, DrawSettings.addressModeV, DrawSettings.addressModeW}) {
      if (modes[i] == 0) modes[i] = D3DTADDRESS_CLAMP;
    }
  }
  // Uses the draw mode from before the reset, which StoreResetValues only changes afterwards.
  // Outside 0 to 2, each sampler's stored filters are resent unchanged.
  const bool known = S.drawMode >= 0 && S.drawMode < 3;
  for (int i = 0; i < D3D9_SAMPLERS; ++i) {
    const DWORD s = static_cast<DWORD>(i);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSU, static_cast<DWORD>(DrawSettings.addressModeU[i]));
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSV, static_cast<DWORD>(DrawSettings.addressModeV[i]));
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSW, static_cast<DWORD>(DrawSettings.addressModeW[i]));
    if (known) {
      const D3D9_FILTER_TRIPLE& t = kDrawModeFilters[S.drawMode];
      S.magFilter[i] = t.mag, S.minFilter[i] = t.min, S.mipFilter[i] = t.mip;
    }
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MAGFILTER, static_cast<DWORD>(S.magFilter[i]));
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MINFILTER, static_cast<DWORD>(S.minFilter[i]));
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MIPFILTER, static_cast<DWORD>(S.mipFilter[i]));
    // Only the shadow drops to 1; no anisotropy state is sent here.
    S.maxAnisotropy[i] = 1;
  }
  // The four vertex texture samplers get fixed clamp addressing and point filtering without mips;
  // they have no shadow.
  for (DWORD s = D3DVERTEXTEXTURESAMPLER0; s <= D3DVERTEXTEXTURESAMPLER3; ++s) {
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  }
}

void SendRenderStateDefaults() {
  struct DEFAULT {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  // StoreResetValues stores shadow values that match these: cull none is shadow 0, lighting 1,
  // flat shading, fog off with start 0 and end 1.
  const DEFAULT kDefaults[] = {
      {D3DRS_CULLMODE, D3DCULL_NONE},
      {D3DRS_LIGHTING, 1},
      {D3DRS_SHADEMODE, D3DSHADE_FLAT},
      {D3DRS_DITHERENABLE, 0},
      {D3DRS_SPECULARENABLE, 1},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_NORMALIZENORMALS, 1},
      {D3DRS_FOGENABLE, 0},
      {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
      {D3DRS_FOGCOLOR, 0},
      {D3DRS_FOGSTART, FloatBits(0.0f)},
      {D3DRS_FOGEND, FloatBits(1.0f)},
  };
  for (const DEFAULT& d : kDefaults) D3D9Api_Device_SetRenderState(d.state, d.value);
}

void StoreResetValues() {
  S.alphaTestEnable = S.alphaRef = S.alphaFunc = 0;
  S.alphaBlendEnable = S.separateAlphaBlendEnable = 0;
  S.textureFactor = 0;
  S.srcBlend = S.destBlend = S.blendOp = 0;
  S.srcBlendAlpha = S.destBlendAlpha = S.blendOpAlpha = 0;
  S.stagesInUse = 0;
  for (D3D9_TEXTURE_STAGE_STATE& stage : S.stages) {
    // Every stage gets no texture, with colour and alpha ops disabled over the texture and diffuse
    // arguments.
    stage = D3D9_TEXTURE_STAGE_STATE{nullptr, 0, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
                                     D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE};
  }
  S.cullMode = 0;
  S.depthBias = 0;
  // Set after SendSamplerDefaults has used the old mode, so that step's filter choice is not
  // affected by this.
  S.drawMode = D3D9_DRAW_MODE_MIXED;
  S.fillMode = D3DFILL_SOLID;
  S.fogEnable = 0;
  S.fogVertexMode = D3DFOG_NONE;
  S.fogColour = 0;
  S.fogStart = 0.0f;
  S.fogEnd = 1.0f;
  S.lighting = 1;
  S.maxAnisotropyAll = 1;
  S.shadeMode = D3DSHADE_FLAT;
  std::fill(std::begin(S.renderTargets), std::end(S.renderTargets), nullptr);
  // Only slot 0 holds a surface after a reset: the module's back buffer.
  S.renderTargets[0] = D3D9Module.backBuffer;
  std::copy(std::begin(DrawSettings.addressModeU), std::end(DrawSettings.addressModeU), S.addressU);
  std::copy(std::begin(DrawSettings.addressModeV), std::end(DrawSettings.addressModeV), S.addressV);
  std::copy(std::begin(DrawSettings.addressModeW), std::end(DrawSettings.addressModeW), S.addressW);
  S.specularEnable = 1;
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  // The viewport covers the whole graph-mode size with depth 0 to 1.
  S.viewport = D3DVIEWPORT9{0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
  // The depth states are not among the sent defaults; ReapplyAll sends these shadow values under
  // force.
  S.zEnable = 1;
  S.zFunc = D3DCMP_LESSEQUAL;
  S.zWriteEnable = 0;

  D.stateChanged = 1;
  D.textureAlphaBlend = D.textureAlphaTest = 0;
  D.alphaTestFunc = -1;
  D.alphaTestRef = 0;
  D.blendMode = 0;
  D.blendStateDirty = 1;
  D.texturesDirty = 0;
  D.modulateByVertexColour = D.vertexAlphaUsed = 0;
  D.blendTextureType = 0;
  D.ruleBorder = -1;
  D.texture = D.blendTexture = nullptr;
  // Cleared here; ReapplyAll raises force again only for its own duration.
  D.force = 0;
}

}  // namespace

// ---- Pure helper ----

void Graphics_D3D9_LightBlock(const D3DLIGHT9& light, const FVECTOR3& viewPosition, const FVECTOR3& viewDirection,
                              float out[D3D9_LIGHT_BLOCK_REGISTERS][4]) {
  // Position gets w 1 and direction w 0. Range is squared: a range of 10 stores 100. A Phi of pi/2
  // stores cos(pi/4), about 0.707.
  const float block[D3D9_LIGHT_BLOCK_REGISTERS][4] = {
      {viewPosition.x, viewPosition.y, viewPosition.z, 1.0f},
      {viewDirection.x, viewDirection.y, viewDirection.z, 0.0f},
      {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, light.Diffuse.a},
      {light.Specular.r, light.Specular.g, light.Specular.b, light.Specular.a},
      {light.Ambient.r, light.Ambient.g, light.Ambient.b, light.Ambient.a},
      {light.Range * light.Range, light.Falloff, light.Attenuation0, light.Attenuation1},
      {light.Attenuation2, std::cos(light.Phi / 2.0f), SpotConeScale(light.Theta, light.Phi), 0.0f},
  };
  // Copies exactly sizeof block, the size of the whole local array.
  std::memcpy(out, block, sizeof block);
}

// ---- Whole state ----

int Graphics_D3D9_StateCache_Reset() {
  // Without a device nothing is sent or stored and -1 is returned.
  if (NoDevice()) return -1;
  ImageFilter_ResetShaderHandles();
  Graphics_D3D9_Batch_Prefill();
  SendSamplerDefaults();
  SendRenderStateDefaults();
  // The device's material is read into the shadow so ReapplyAll later resends that same material
  // under force.
  D3D9Api_Device_GetMaterial(&S.material);
  StoreResetValues();
  Graphics_D3D9_Batch_Clear();
  // The scene flag is cleared before the state is resent; a scene is begun afresh below if
  // Direct3D exists and nothing has reopened it.
  D3D9Module.sceneOpen = 0;
  Graphics_D3D9_StateCache_ReapplyAll();
  if (D3D9Api_IsDirect3DCreated() && !D3D9Module.sceneOpen) {
    D3D9Api_Device_BeginScene();
    D3D9Module.sceneOpen = 1;
    D3D9Batch.preparedFlags = 0;
  }
  // Draw settings are applied and the batch is primed only after the shadow and the device agree
  // again.
  Graphics_D3D9_Batch_ApplyDrawSettings(0);
  Graphics_D3D9_Batch_Prime();
  return 0;
}

// Clears every texture pointer in the draw settings and stages and marks them dirty, so the next
// bind of any texture is sent.
void Graphics_D3D9_StateCache_ForgetTextures() {
  D.texture = D.blendTexture = nullptr;
  D.texturesDirty = 1;
  D.blendStateDirty = 1;
  for (D3D9_TEXTURE_STAGE_STATE& stage : S.stages) stage.texture = nullptr;
}

void Graphics_D3D9_StateCache_ReapplyAll() {
  if (NoDevice()) return;
  // Force stays on for the whole sequence, so every setter skips its equality test and sends the
  // shadow; only flushes that ignore force still run.
  D.force = 1;
  MarkChanged();
  // Fog enable goes first; its setter flushes even under force, so pending vertices draw before
  // anything else is resent.
  Graphics_D3D9_StateCache_SetFogEnable(S.fogEnable);
  // A copy is passed so the setter's pointer argument is not the shadow field it then assigns.
  const D3DVIEWPORT9 viewport = S.viewport;
  Graphics_D3D9_StateCache_SetViewport(&viewport);
  const RECT scissor = S.scissor;
  Graphics_D3D9_StateCache_SetScissorRect(&scissor);
  Graphics_D3D9_Batch_SetTexture(D.texture);
  // The base samplers, stages and shaders are reset first, and draw mode, blending and depth go
  // out on top of them.
  Graphics_D3D9_StateCache_SendBaseState();
  Graphics_D3D9_StateCache_SetDrawMode(S.drawMode);
  // Blending and shaders are applied twice, with the last argument 0 and then 1.
  Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 0);
  Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 1);
  Graphics_D3D9_StateCache_SetZEnable(S.zEnable);
  Graphics_D3D9_StateCache_SetZWriteEnable(S.zWriteEnable);
  Graphics_D3D9_StateCache_SetZFunc(S.zFunc);
  Graphics_D3D9_StateCache_SetDepthBias(S.depthBias);
  Graphics_D3D9_StateCache_SetFillMode(S.fillMode);
  // Resends the shadow's cull mode after SendBaseState forced the device to none.
  Graphics_D3D9_StateCache_SetCullMode(S.cullMode);
  Graphics_D3D9_StateCache_SetShadeMode(S.shadeMode);
  const D3DMATERIAL9 material = S.material;
  Graphics_D3D9_StateCache_SetMaterial(&material);
  Graphics_D3D9_StateCache_SetSpecularEnable(S.specularEnable);
  Graphics_D3D9_StateCache_SetUseVertexDiffuse(S.useVertexDiffuse);
  Graphics_D3D9_StateCache_SetUseVertexSpecular(S.useVertexSpecular);
  Graphics_D3D9_ShaderConst_SendAllApplied(&D3D9ShaderConstants);
  D.force = 0;
}

int Graphics_D3D9_StateCache_SendBaseState() {
  if (NoDevice()) return -1;
  // Flushes before anything changes, unless ReapplyAll's force is on.
  FlushUnlessForced();
  // Only U and V of the first four samplers are resent from the shadow; W is left as it is.
  for (DWORD s = 0; s < 4; ++s) {
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSU, static_cast<DWORD>(S.addressU[s]));
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSV, static_cast<DWORD>(S.addressV[s]));
  }
  // Stages 1 and 2 read texture coordinate set 1, while stages 0 and 3 read set 0;
  // ResetTexCoordIndex later restores the identity mapping.
  const int kTexCoordIndex[4] = {0, 1, 1, 0};
  for (int s = 0; s < 4; ++s) {
    D3D9Api_Device_SetTextureStageState(static_cast<DWORD>(s), D3DTSS_TEXCOORDINDEX,
                                        static_cast<DWORD>(kTexCoordIndex[s]));
    S.stages[s].texCoordIndex = kTexCoordIndex[s];
  }
  // RESULTARG is touched only when the caps report a temp register.
  if (D3D9Caps.tempRegister) {
    for (int s = 0; s < 4; ++s) {
      D3D9Api_Device_SetTextureStageState(static_cast<DWORD>(s), D3DTSS_RESULTARG, D3DTA_CURRENT);
      S.stages[s].resultToTemp = 0;
    }
  }
  D3D9Api_Device_SetRenderState(D3DRS_SHADEMODE, static_cast<DWORD>(S.shadeMode));
  D3D9Api_Device_SetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(S.lighting));
  // Cull is forced to none without changing S.cullMode; ReapplyAll resends the shadow's mode
  // afterwards, while other callers leave the device at none.
  D3D9Api_Device_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3D9Api_Device_SetRenderState(D3DRS_DITHERENABLE, 0);
  const float vertexBase[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pixelBase[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  WriteVertexFloats(D3D9_VC_BASE, vertexBase, 1);
  WritePixelFloats(D3D9_PC_BASE, pixelBase, 1);
  // keep is 0, so even a vertex shader bound by the draw path is unbound.
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  UnbindPixelShader();
  // The stream and index shadows are cleared without device calls, so the next bind of any buffer
  // is sent.
  S.streamBuffer = nullptr;
  S.indexBuffer = nullptr;
  return 0;
}

// Clears shadow pointers only, with no device calls, so the next setter call with any pointer, the
// old one included, reaches the device.
void Graphics_D3D9_StateCache_ForgetBindings() {
  // The surfaces of the device before are gone; a new one may even come back at the same address.
  std::fill(std::begin(S.renderTargets), std::end(S.renderTargets), nullptr);
  S.vertexDeclaration = nullptr;
  S.fvf = 0;
  S.indexBuffer = nullptr;
  S.pixelShader = nullptr;
  S.vertexShader = nullptr;
  S.streamBuffer = nullptr;
  S.streamStride = 0;
}

void Graphics_D3D9_StateCache_ForgetMaterialSources() {
  // 255 equals neither 0 nor 1, so the next material-source call with either value fails the
  // equality test and is sent.
  S.useVertexDiffuse = 255;
  S.useVertexSpecular = 255;
  MarkChanged();
}

// ---- Render states ----

int Graphics_D3D9_StateCache_SetCullMode(int mode) { return SetRenderStateBy(kCullMode, mode); }
int Graphics_D3D9_StateCache_SetDepthBias(int bias) { return SetRenderStateBy(kDepthBias, bias); }
int Graphics_D3D9_StateCache_SetFillMode(int mode) { return SetRenderStateBy(kFillMode, mode); }
int Graphics_D3D9_StateCache_SetShadeMode(int mode) { return SetRenderStateBy(kShadeMode, mode); }
int Graphics_D3D9_StateCache_SetSpecularEnable(int on) { return SetRenderStateBy(kSpecularEnable, on); }
int Graphics_D3D9_StateCache_SetZEnable(int on) { return SetRenderStateBy(kZEnable, on); }
int Graphics_D3D9_StateCache_SetZFunc(int func) { return SetRenderStateBy(kZFunc, func); }
int Graphics_D3D9_StateCache_SetZWriteEnable(int on) { return SetRenderStateBy(kZWriteEnable, on); }
int Graphics_D3D9_StateCache_SetLighting(int on) { return SetRenderStateBy(kLighting, on); }
int Graphics_D3D9_StateCache_SetUseVertexDiffuse(int on) { return SetRenderStateBy(kUseVertexDiffuse, on); }
int Graphics_D3D9_StateCache_SetUseVertexSpecular(int on) { return SetRenderStateBy(kUseVertexSpecular, on); }
int Graphics_D3D9_StateCache_SetFogEnable(int on) { return SetRenderStateBy(kFogEnable, on); }
int Graphics_D3D9_StateCache_ApplyFogEnable() {
  // Compares with the shared DrawSettings and returns 0 whatever the setter returned.
  if (S.fogEnable != DrawSettings.fogEnable) Graphics_D3D9_StateCache_SetFogEnable(DrawSettings.fogEnable);
  return 0;
}
int Graphics_D3D9_StateCache_SetFogVertexMode(int mode) { return SetRenderStateBy(kFogVertexMode, mode); }

int Graphics_D3D9_StateCache_SetFogColor(uint32_t colour) {
  if (NoDevice()) return 0;
  if (!D.force && S.fogColour == colour) return 0;
  // Flushes even under force, unlike most setters.
  Flush();
  const int result = Result(D3D9Api_Device_SetRenderState(D3DRS_FOGCOLOR, colour));
  S.fogColour = colour;
  // Channels come from the ARGB word: 0x00FF8000 gives 1.0, about 0.502 and 0.0. The top byte is
  // ignored and the fourth lane is fixed at 1.
  const float rgb[4] = {static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f,
                        1.0f};
  WritePixelFloats(D3D9_PC_FOG_COLOUR, rgb, 1);
  return result;
}

int Graphics_D3D9_StateCache_SetFogDensity(float density) {
  if (NoDevice()) return 0;
  // Exact float comparison: any bit-level difference is sent.
  if (!D.force && S.fogDensity == density) return 0;
  Flush();
  const int result = Result(D3D9Api_Device_SetRenderState(D3DRS_FOGDENSITY, FloatBits(density)));
  S.fogDensity = density;
  WriteFogConstants();
  return result;
}

int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end) {
  if (NoDevice()) return 0;
  // Flushes on every call, with no early equality return. Each bound that changed is sent and
  // rewrites the fog register. The result is 0 whatever the device returned.
  Flush();
  if (D.force || S.fogStart != start) {
    D3D9Api_Device_SetRenderState(D3DRS_FOGSTART, FloatBits(start));
    S.fogStart = start;
    WriteFogConstants();
  }
  if (D.force || S.fogEnd != end) {
    D3D9Api_Device_SetRenderState(D3DRS_FOGEND, FloatBits(end));
    S.fogEnd = end;
    WriteFogConstants();
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetAmbient(uint32_t colour) {
  if (NoDevice()) return 0;
  Flush();
  // No equality test: every call flushes and sends.
  const int result = Result(D3D9Api_Device_SetRenderState(D3DRS_AMBIENT, colour));
  S.ambient[0] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  S.ambient[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  S.ambient[2] = static_cast<float>(colour & 0xFF) / 255.0f;
  // Alpha comes from the top byte, unlike the fog colour; 0x80FFFFFF gives about 0.502.
  S.ambient[3] = static_cast<float>((colour >> 24) & 0xFF) / 255.0f;
  Graphics_D3D9_StateCache_UpdateLightAmbientConstants();
  return result;
}

// ---- Lights and material ----

int Graphics_D3D9_StateCache_SetMaterial(const D3DMATERIAL9* material) {
  if (NoDevice()) return 0;
  if (material == nullptr) return -1;
  // The front end's four material parameter words: no caller of this program sets them, so they are 0.
  static const int kFrontEndParams[4] = {};
  // Both the material and the stored parameter words must match for the call to be skipped.
  const bool equal = std::memcmp(&S.material, material, sizeof(D3DMATERIAL9)) == 0 &&
                     std::memcmp(S.materialParams, kFrontEndParams, sizeof(S.materialParams)) == 0;
  if (!D.force && equal) return 0;
  FlushUnlessForced();
  const int result = Result(D3D9Api_Device_SetMaterial(material));
  // The shadow takes the material even if the device call failed.
  S.material = *material;
  std::memcpy(S.materialParams, kFrontEndParams, sizeof(S.materialParams));
  float diffuse[4], specular[4];
  Colour(S.material.Diffuse, diffuse);
  Colour(S.material.Specular, specular);
  // Power fills the first lane and the first three parameter words fill the rest.
  const float power[4] = {S.material.Power, static_cast<float>(S.materialParams[0]),
                          static_cast<float>(S.materialParams[1]), static_cast<float>(S.materialParams[2])};
  // Three registers, diffuse, specular and power, are written unchanged to both the vertex and the
  // pixel constants.
  const float vertex[3][4] = {{diffuse[0], diffuse[1], diffuse[2], diffuse[3]},
                              {specular[0], specular[1], specular[2], specular[3]},
                              {power[0], power[1], power[2], power[3]}};
  WriteVertexFloats(D3D9_VC_MATERIAL, &vertex[0][0], 3);
  WritePixelFloats(D3D9_PC_MATERIAL, &vertex[0][0], 3);
  // The ambient products depend on the material's ambient and emissive colours, so they are
  // recomputed.
  Graphics_D3D9_StateCache_UpdateLightAmbientConstants();
  return result;
}

int Graphics_D3D9_StateCache_EnableLight(int index, int on) {
  if (NoDevice()) return 0;
  // Negative indices are refused. Indices at or past D3D9_LIGHTS skip the shadow but still reach
  // the device.
  if (index < 0) return -1;
  FlushUnlessForced();
  if (index < D3D9_LIGHTS) {
    S.lightEnabled[index] = on;
    if (on) {
      if (index > S.highestLight) S.highestLight = index;
    } else if (index == S.highestLight) {
      // Scans down from the light just turned off. With lights 0 and 3 on, turning 3 off walks 3,
      // 2, 1 and stops at 0. The scan also stops at 0 when light 0 is off.
      int highest = index;
      while (highest > 0 && !S.lightEnabled[highest]) --highest;
      S.highestLight = highest;
    }
  }
  Graphics_D3D9_StateCache_UpdateLightAmbientConstants();
  // Each vertex light owns three consecutive bools; the first, at 3*index, holds its enable flag.
  if (GraphicsShadersAvailable && index < D3D9_VERTEX_LIGHTS) WriteVertexBool(D3D9_VB_LIGHT + 3 * index, on != 0);
  Graphics_D3D9_Shader_RefreshUseIndex();
  // The device is called last, after the constants and use index already reflect the new flag.
  return Result(D3D9Api_Device_LightEnable(static_cast<DWORD>(index), on ? 1 : 0));
}

int Graphics_D3D9_StateCache_SetLight(int index, const D3DLIGHT9* light) {
  if (NoDevice()) return 0;
  if (index < 0 || light == nullptr) return -1;
  FlushUnlessForced();
  // Stored before LightBlockInView, which reads the light from the shadow.
  if (index < D3D9_LIGHTS) S.lights[index] = *light;
  if (index < D3D9_PIXEL_LIGHTS) {
    float block[D3D9_LIGHT_BLOCK_REGISTERS][4];
    // Camera.viewF serves for both position and direction here.
    LightBlockInView(index, Camera.viewF, block);
    if (index < D3D9_VERTEX_LIGHTS) {
      WriteVertexFloats(D3D9_VC_LIGHT + D3D9_LIGHT_BLOCK_REGISTERS * index, &block[0][0], D3D9_LIGHT_BLOCK_REGISTERS);
      // Rows 2 to 4 are diffuse, specular and ambient. UpdateLightAmbientConstants then replaces
      // the ambient register with the product of light and material ambient.
      WritePixelFloats(D3D9_PC_LIGHT_COLOURS + 3 * index, &block[2][0], 3);
    }
    WritePixelFloats(D3D9_PC_LIGHT + D3D9_LIGHT_BLOCK_REGISTERS * index, &block[0][0], D3D9_LIGHT_BLOCK_REGISTERS);
    Graphics_D3D9_StateCache_UpdateLightAmbientConstants();
  }
  if (index < D3D9_VERTEX_LIGHTS) {
    // The second bool marks a positional light, point or spot, and the third a spot; a directional
    // light leaves both false.
    WriteVertexBool(D3D9_VB_LIGHT + 3 * index + 1, light->Type == D3DLIGHT_POINT || light->Type == D3DLIGHT_SPOT);
    WriteVertexBool(D3D9_VB_LIGHT + 3 * index + 2, light->Type == D3DLIGHT_SPOT);
  }
  Graphics_D3D9_Shader_RefreshUseIndex();
  return Result(D3D9Api_Device_SetLight(static_cast<DWORD>(index), light));
}

int Graphics_D3D9_StateCache_UpdateLightAmbientConstants() {
  float materialAmbient[4], emissive[4];
  Colour(S.material.Ambient, materialAmbient);
  Colour(S.material.Emissive, emissive);
  // Covers lights up to highestLight within the pixel-light range. Disabled lights are skipped, so
  // their registers keep their last value.
  for (int i = 0; i <= S.highestLight && i < D3D9_PIXEL_LIGHTS; ++i) {
    if (!S.lightEnabled[i]) continue;
    float lightAmbient[4], product[4];
    Colour(S.lights[i].Ambient, lightAmbient);
    // Example: light ambient 0.5 and material ambient 0.4 give 0.2 in that lane.
    for (int k = 0; k < 4; ++k) product[k] = lightAmbient[k] * materialAmbient[k];
    if (i < D3D9_VERTEX_LIGHTS) {
      WriteVertexFloats(D3D9_VC_LIGHT + D3D9_LIGHT_BLOCK_REGISTERS * i + 4, product, 1);
      WritePixelFloats(D3D9_PC_LIGHT_COLOURS + 3 * i + 2, product, 1);
    }
    WritePixelFloats(D3D9_PC_LIGHT + D3D9_LIGHT_BLOCK_REGISTERS * i + 4, product, 1);
  }
  float global[4];
  // Example: global ambient 0.5, material ambient 0.4 and emissive 0.1 give 0.3.
  for (int k = 0; k < 4; ++k) global[k] = S.ambient[k] * materialAmbient[k] + emissive[k];
  WriteVertexFloats(D3D9_VC_AMBIENT, global, 1);
  WritePixelFloats(D3D9_PC_AMBIENT, global, 1);
  return 0;
}

// ---- Samplers and stages ----

int Graphics_D3D9_StateCache_SetDrawMode(int mode) {
  if (NoDevice()) return -1;
  // Mode 3 is no mode to ask for: refused also while the shadow holds it.
  if (mode < 0 || mode > 2) {
    FlushUnlessForced();
    return -1;
  }
  // Filters are looked up only for modes 0 to 2, which the check above guarantees.
  if (!D.force && S.drawMode == mode) return 0;
  FlushUnlessForced();
  const D3D9_FILTER_TRIPLE& t = kDrawModeFilters[mode];
  // Each send returns 0 or -1, so the OR is -1 if any send failed.
  int result = 0;
  for (int i = 0; i < D3D9_SAMPLERS; ++i) {
    result |= SendSamplerIfNeeded(i, D3DSAMP_MAGFILTER, S.magFilter[i], t.mag, D.force, nullptr);
    result |= SendSamplerIfNeeded(i, D3DSAMP_MINFILTER, S.minFilter[i], t.min, D.force, nullptr);
    result |= SendSamplerIfNeeded(i, D3DSAMP_MIPFILTER, S.mipFilter[i], t.mip, D.force, nullptr);
  }
  S.drawMode = mode;
  MarkChanged();
  return result;
}

int Graphics_D3D9_StateCache_SetSamplerFilter(int sampler, int filterCode, int filter) {
  if (sampler < 0 || sampler >= D3D9_SAMPLERS || NoDevice()) return 0;
  // The mode becomes mixed before the code is checked, so even an unrecognised code changes it.
  S.drawMode = D3D9_DRAW_MODE_MIXED;
  MarkChanged();
  // 16, 17 and 18 select the magnification, minification and mip shadows; any other code returns 0
  // without sending.
  int* field = filterCode == 16 ? &S.magFilter[sampler]
               : filterCode == 17 ? &S.minFilter[sampler]
               : filterCode == 18 ? &S.mipFilter[sampler]
                                  : nullptr;
  if (field == nullptr) return 0;
  const D3DSAMPLERSTATETYPE type = filterCode == 16   ? D3DSAMP_MAGFILTER
                                   : filterCode == 17 ? D3DSAMP_MINFILTER
                                                      : D3DSAMP_MIPFILTER;
  // There is no flush before this send.
  SendSamplerIfNeeded(sampler, type, *field, filter, false, nullptr);
  return 0;
}

int Graphics_D3D9_StateCache_SetSamplerDrawModeFilter(int sampler, int mode) {
  // Applies one draw mode's triple to a single sampler through SetSamplerFilter, which leaves the
  // global draw mode mixed; modes outside 0 to 2 are ignored.
  if (mode < 0 || mode > 2) return 0;
  const D3D9_FILTER_TRIPLE& t = kDrawModeFilters[mode];
  Graphics_D3D9_StateCache_SetSamplerFilter(sampler, 16, t.mag);
  Graphics_D3D9_StateCache_SetSamplerFilter(sampler, 17, t.min);
  Graphics_D3D9_StateCache_SetSamplerFilter(sampler, 18, t.mip);
  return 0;
}

int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler) {
  if (NoDevice()) return 0;
  value = ClampAnisotropy(value);
  // A sampler past the end returns 0, checked only after clamping.
  if (sampler >= D3D9_SAMPLERS) return 0;
  if (sampler >= 0) {
    const int result =
        SendSamplerIfNeeded(sampler, D3DSAMP_MAXANISOTROPY, S.maxAnisotropy[sampler], value, D.force != 0, nullptr);
    // -1 can never equal a clamped value, which is at least 1, so the next all-samplers call is
    // always sent.
    S.maxAnisotropyAll = -1;
    MarkChanged();
    return result;
  }
  if (!D.force && S.maxAnisotropyAll == value) return 0;
  FlushUnlessForced();
  // At least four samplers and at most D3D9_SAMPLERS: with 2 stages in use, samplers 0 to 3 are
  // set.
  const int count = std::min(std::max(S.stagesInUse, 4), D3D9_SAMPLERS);
  int result = 0;
  for (int i = 0; i < count; ++i) {
    result |= SendSamplerIfNeeded(i, D3DSAMP_MAXANISOTROPY, S.maxAnisotropy[i], value, D.force != 0, nullptr);
  }
  S.maxAnisotropyAll = value;
  MarkChanged();
  return result;
}

int Graphics_D3D9_StateCache_SetSamplerAddress(int mode, int sampler) {
  return SetAddress(mode, sampler, D3D9_ADDRESS_UVW);
}
int Graphics_D3D9_StateCache_SetSamplerAddressU(int mode, int sampler) {
  return SetAddress(mode, sampler, D3D9_ADDRESS_U);
}
int Graphics_D3D9_StateCache_SetSamplerAddressV(int mode, int sampler) {
  return SetAddress(mode, sampler, D3D9_ADDRESS_V);
}
int Graphics_D3D9_StateCache_SetSamplerAddressW(int mode, int sampler) {
  return SetAddress(mode, sampler, D3D9_ADDRESS_W);
}
int Graphics_D3D9_StateCache_SetSamplerAddressUVW(int u, int v, int w, int sampler) {
  // Three separate calls, each of which may flush; only the W result is returned.
  Graphics_D3D9_StateCache_SetSamplerAddressU(u, sampler);
  Graphics_D3D9_StateCache_SetSamplerAddressV(v, sampler);
  return Graphics_D3D9_StateCache_SetSamplerAddressW(w, sampler);
}

int Graphics_D3D9_StateCache_SetTexCoordTransform(int on, const FMATRIX4* matrix, int stage) {
  // The device wrappers need a device: without one there is nothing to transform.
  if (NoDevice()) return 0;
  const FMATRIX4 m = IdentityOr(matrix);
  // A negative stage sets all four stages with flags always sent, without checking the caps stage
  // count.
  if (stage < 0) {
    FlushUnlessForced();
    for (int s = 0; s < 4; ++s) SendTextureTransform(s, on, m, true);
    return 0;
  }
  // The stage count is the smaller of the caps and the shadow's stage array.
  const int stages = std::min(D3D9Caps.textureStages, D3D9_TEXTURE_STAGES);
  if (stage >= stages) return 0;
  // A request to turn off a transform that is already off does nothing.
  if (S.textureTransformOn[stage] != 1 && on != 1) return 0;
  FlushUnlessForced();
  SendTextureTransform(stage, on, m, false);
  return 0;
}

int Graphics_D3D9_StateCache_ResetTexCoordIndex() {
  if (NoDevice()) return 0;
  const int stages = std::min(D3D9Caps.textureStages, D3D9_TEXTURE_STAGES);
  for (int s = 0; s < stages; ++s) {
    // Sends stage s its own coordinate set, undoing SendBaseState's mapping where it differs.
    if (!D.force && S.stages[s].texCoordIndex == s) continue;
    D3D9Api_Device_SetTextureStageState(static_cast<DWORD>(s), D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(s));
    S.stages[s].texCoordIndex = s;
  }
  return 0;
}

// ---- Targets, viewport, matrices ----

int Graphics_D3D9_StateCache_SetRenderTarget(IDirect3DSurface9* surface, int slot) {
  // A slot outside the render-target range is refused with -1.
  if (NoDevice() || slot < 0 || slot >= D3D9_RENDER_TARGETS) return -1;
  if (!D.force && S.renderTargets[slot] == surface) return 0;
  FlushUnlessForced();
  // The device call's result is ignored; the function returns 0 once the shadow is updated.
  D3D9Api_Device_SetRenderTarget(static_cast<DWORD>(slot), surface);
  S.renderTargets[slot] = surface;
  // A new primary target resizes the viewport to it: a 1280 by 720 surface gives a viewport at 0,0
  // with width 1280 and height 720.
  if (slot == 0 && surface != nullptr) {
    D3DSURFACE_DESC desc{};
    DirectXApi_GetDesc(surface, &desc);
    Graphics_D3D9_StateCache_SetViewportRect(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetViewport(const D3DVIEWPORT9* viewport) {
  if (NoDevice()) return -1;
  if (viewport == nullptr) return -1;
  const D3DVIEWPORT9& v = *viewport;
  // Only X, Y, Width and Height are compared; a change to MinZ or MaxZ alone is not sent.
  if (!D.force && S.viewport.X == v.X && S.viewport.Y == v.Y && S.viewport.Width == v.Width &&
      S.viewport.Height == v.Height) {
    return 0;
  }
  FlushUnlessForced();
  // The scene is ended once before the viewport changes, as it is for the scissor.
  Graphics_D3D9_Device_EndSceneOnce();
  const HRESULT r = D3D9Api_Device_SetViewport(viewport);
  if (r != D3D_OK) {
    // On failure the formatted log message carries the error code, the log writer's return is
    // returned, and the shadow keeps the old viewport.
    return LogWriteFormatUTF16LE(u"ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(r));
  }
  S.viewport = v;
  return 0;
}

int Graphics_D3D9_StateCache_SetViewportRect(int x1, int y1, int x2, int y2) {
  // x2 and y2 are exclusive corners: (10, 20, 110, 220) gives a 100 by 200 viewport at 10,20.
  const D3DVIEWPORT9 v{static_cast<DWORD>(x1), static_cast<DWORD>(y1), static_cast<DWORD>(x2 - x1),
                       static_cast<DWORD>(y2 - y1), 0.0f, 1.0f};
  return Graphics_D3D9_StateCache_SetViewport(&v);
}

int Graphics_D3D9_StateCache_SetScissorRect(const RECT* rect) {
  if (NoDevice()) return -1;
  if (rect == nullptr) return -1;
  // Compared byte by byte with memcmp; the shadow is stored even if the device call fails.
  if (!D.force && std::memcmp(&S.scissor, rect, sizeof(RECT)) == 0) return 0;
  FlushUnlessForced();
  Graphics_D3D9_Device_EndSceneOnce();
  const int result = Result(D3D9Api_Device_SetScissorRect(rect));
  S.scissor = *rect;
  return result;
}

int Graphics_D3D9_StateCache_SetViewMatrix(const FMATRIX4* matrix) {
  if (NoDevice()) return 0;
  if (matrix == nullptr) return -1;
  // No equality test: every call sends the transform and rewrites the constants.
  const D3DMATRIX d = ToD3D(*matrix);
  D3D9Api_Device_SetTransform(D3DTS_VIEW, &d);
  float transposed[16];
  // A transposed copy fills four consecutive vertex registers.
  WriteMatrixTransposed(*matrix, 4, transposed);
  WriteVertexFloats(D3D9_VC_VIEW, transposed, 4);
  FMATRIX4 rotation = *matrix;
  // Zeroing the fourth row drops the translation that row holds in Direct3D's row-vector layout,
  // so only the rotation turns light directions.
  for (int c = 0; c < 4; ++c) rotation.m[3][c] = 0.0f;
  for (int i = 0; i < D3D9_PIXEL_LIGHTS; ++i) {
    float block[D3D9_LIGHT_BLOCK_REGISTERS][4];
    LightBlockInView(i, rotation, block);
    // Only the first two rows, position and direction, are rewritten; positions still follow
    // Camera.viewF, not this matrix.
    if (i < D3D9_VERTEX_LIGHTS) WriteVertexFloats(D3D9_VC_LIGHT + D3D9_LIGHT_BLOCK_REGISTERS * i, &block[0][0], 2);
    WritePixelFloats(D3D9_PC_LIGHT + D3D9_LIGHT_BLOCK_REGISTERS * i, &block[0][0], 2);
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetWorldMatrix(const FMATRIX4* matrix) {
  if (NoDevice()) return 0;
  if (matrix == nullptr) return -1;
  const D3DMATRIX d = ToD3D(*matrix);
  D3D9Api_Device_SetTransform(D3DTS_WORLD, &d);
  float transposed[16];
  WriteMatrixTransposed(*matrix, 4, transposed);
  WriteVertexFloats(D3D9_VC_WORLD, transposed, 4);
  return 0;
}

// ---- Vertex input and shaders ----

int Graphics_D3D9_StateCache_SetFVF(uint32_t fvf) {
  if (NoDevice()) return -1;
  // A declaration and an FVF are alternative vertex layouts, so any bound declaration is cleared
  // first.
  if (S.vertexDeclaration || D.force) {
    D3D9Api_Device_SetVertexDeclaration(nullptr);
    S.vertexDeclaration = nullptr;
  }
  int result = 0;
  // An FVF of 0 is stored but not sent unless forced.
  if (fvf != 0 || D.force) result = Result(D3D9Api_Device_SetFVF(fvf));
  S.fvf = fvf;
  MarkChanged();
  return result;
}

int Graphics_D3D9_StateCache_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (NoDevice()) return -1;
  if (!D.force && S.vertexDeclaration == declaration) return 0;
  const int result = Result(D3D9Api_Device_SetVertexDeclaration(declaration));
  S.vertexDeclaration = declaration;
  // An FVF of 0 records that the layout now comes from a declaration.
  S.fvf = 0;
  MarkChanged();
  return result;
}

int Graphics_D3D9_StateCache_SelectVertexDeclaration(int a, int b, int c) {
  // Example: a 1, b 2, c 3 gives 27 + 18 + 3 = 48. Negative parts or an index of 54 or more return
  // -1.
  const int index = a * 27 + b * 9 + c;
  if (a < 0 || b < 0 || c < 0 || index >= 54) return -1;
  return Graphics_D3D9_StateCache_SetVertexDeclaration(D3D9Module.modelDeclarations[index]);
}

int Graphics_D3D9_StateCache_SetVertexShader(IDirect3DVertexShader9* shader, int byDrawPath) {
  // Equality is checked before the device, so with no device an equal call returns 0 and a
  // different one -1.
  if (!D.force && S.vertexShader == shader && S.vertexShaderByDrawPath == byDrawPath) return 0;
  if (NoDevice()) return -1;
  const int result = Result(D3D9Api_Device_SetVertexShader(shader));
  S.vertexShader = shader;
  S.vertexShaderByDrawPath = byDrawPath;
  MarkChanged();
  return result;
}

int Graphics_D3D9_StateCache_SetPixelShader(IDirect3DPixelShader9* shader, int byDrawPath) {
  if (!D.force && S.pixelShader == shader && S.pixelShaderByDrawPath == byDrawPath) return 0;
  if (NoDevice()) return -1;
  const int result = Result(D3D9Api_Device_SetPixelShader(shader));
  S.pixelShader = shader;
  S.pixelShaderByDrawPath = byDrawPath;
  // Only a binding made outside the draw path marks the state changed.
  if (byDrawPath == 0) MarkChanged();
  return result;
}

int Graphics_D3D9_StateCache_SetVertexShaderHandle(int handle) {
  void* object = nullptr;
  // A handle that is not a shader, or is a shader of the wrong kind, returns -1.
  if (!ShaderOfHandle(handle, SHADER_KIND_VERTEX, &object)) return -1;
  return Graphics_D3D9_StateCache_SetVertexShader(static_cast<IDirect3DVertexShader9*>(object), 0);
}

int Graphics_D3D9_StateCache_SetPixelShaderHandle(int handle) {
  void* object = nullptr;
  if (!ShaderOfHandle(handle, SHADER_KIND_PIXEL, &object)) return -1;
  return Graphics_D3D9_StateCache_SetPixelShader(static_cast<IDirect3DPixelShader9*>(object), 0);
}

int Graphics_D3D9_StateCache_ResetVertexShader(int keep) {
  // keep 1 leaves a shader bound by the draw path in place.
  if (keep == 1 && S.vertexShader && S.vertexShaderByDrawPath && !D.force) return 0;
  // With nothing bound, this returns 0 before even checking for a device.
  if (!S.vertexShader && !S.vertexDeclaration && !D.force) return 0;
  if (NoDevice()) return -1;
  if (S.vertexShader || D.force) D3D9Api_Device_SetVertexShader(nullptr);
  if (S.vertexDeclaration || D.force) D3D9Api_Device_SetVertexDeclaration(nullptr);
  S.vertexShader = nullptr;
  S.vertexDeclaration = nullptr;
  S.fvf = 0;
  S.vertexShaderByDrawPath = 0;
  MarkChanged();
  return 0;
}

int Graphics_D3D9_StateCache_ResetPixelShader(int keep) {
  if (keep == 1 && S.pixelShader && S.pixelShaderByDrawPath && !D.force) return 0;
  if (!S.pixelShader && !D.force) return 0;
  if (NoDevice()) return -1;
  UnbindPixelShader();
  return 0;
}

int Graphics_D3D9_StateCache_SetVertexBuffer(IDirect3DVertexBuffer9* buffer, int stride) {
  if (!D.force && S.streamBuffer == buffer && S.streamStride == stride) return 0;
  if (NoDevice()) return -1;
  int result = 0;
  // A null buffer is stored but not sent; the next non-null buffer then differs and goes to stream
  // 0 at offset 0.
  if (buffer != nullptr) result = Result(D3D9Api_Device_SetStreamSource(0, buffer, 0, static_cast<UINT>(stride)));
  S.streamBuffer = buffer;
  S.streamStride = stride;
  return result;
}

int Graphics_D3D9_StateCache_SetIndexBuffer(IDirect3DIndexBuffer9* buffer) {
  if (!D.force && S.indexBuffer == buffer) return 0;
  if (NoDevice()) return -1;
  int result = 0;
  // A null index buffer is stored but not sent to the device.
  if (buffer != nullptr) result = Result(D3D9Api_Device_SetIndices(buffer));
  S.indexBuffer = buffer;
  return result;
}
