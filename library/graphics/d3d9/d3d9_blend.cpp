// The blend-mode table and the application of blend and texture-stage state.
#include "library/graphics/d3d9/d3d9_blend.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shader_handle.h"

#include <cstring>

// When set, blend mode 0 becomes table row 14 in FromDrawSettings, unless the texture's alpha then
// turns it into row 1.
int D3D9TargetAlphaFlag = 0;

// Indexed by blend mode. FromDrawSettings reads from each row the six blend values, the stage
// kind, blendOn, separateAlpha and test. A -1 blend value is never sent by SendChanges, and
// SendEverything sends it only from the shadow.
const D3D9_BLEND_MODE_ROW D3D9_BLEND_MODE_TABLE[D3D9_BLEND_MODES] = {
    {-1, -1, 1, -1, -1, 1, 0, 0, 0, 1}, {5, 6, 1, 5, 6, 1, 0, 1, 0, 1},   {5, 2, 1, 5, 2, 1, 0, 1, 0, 1},
    {10, 1, 1, 8, 1, 1, 0, 1, 0, 1},    {1, 3, 1, 1, 5, 1, 0, 1, 0, 0},   {5, 2, 1, 5, 2, 1, 0, 1, 0, 1},
    {-1, -1, 1, -1, -1, 1, 0, 0, 0, 1}, {-1, -1, 1, -1, -1, 1, 0, 0, 0, 1}, {1, 2, 1, 1, 2, 1, 0, 1, 0, 0},
    {10, 1, 1, 8, 1, 1, 0, 1, 0, 0},    {5, 6, 1, 5, 6, 1, 2, 1, 0, 1},   {1, 3, 1, 1, 5, 1, 1, 1, 0, 1},
    {5, 6, 1, 5, 6, 1, 3, 1, 0, 1},     {5, 2, 1, 5, 2, 1, 3, 1, 0, 1},   {2, 1, 1, 2, 1, 1, 0, 1, 0, 0},
    {2, 6, 1, 2, 6, 1, 0, 1, 0, 0},     {5, 2, 3, 5, 2, 3, 0, 1, 0, 1},   {2, 6, 1, 2, 6, 1, 4, 1, 0, 1},
    {2, 2, 1, 2, 2, 1, 4, 1, 0, 1},     {2, 2, 3, 2, 2, 3, 4, 1, 0, 1},   {2, 6, 1, 2, 6, 1, 5, 1, 0, 1},
    {2, 6, 1, 2, 6, 1, 6, 1, 0, 1},     {2, 2, 1, 2, 2, 1, 6, 1, 0, 1},   {1, 1, 1, 1, 1, 1, 0, 1, 0, 0},
    {2, 6, 1, 2, 6, 1, 0, 1, 0, 0},     {2, 2, 1, 1, 2, 1, 0, 1, 0, 0},   {9, 6, 1, 1, 2, 1, 0, 1, 1, 0},
    {1, 4, 1, 1, 6, 1, 0, 1, 1, 0},     {5, 6, 1, 2, 6, 1, 0, 1, 1, 0},   {5, 2, 1, 2, 2, 1, 0, 1, 1, 0},
    {9, 6, 1, 6, 6, 1, 0, 1, 1, 0},     {2, 4, 1, 4, 4, 1, 0, 1, 1, 0},   {5, 6, 1, 5, 6, 1, 0, 1, 0, 0},
};

// Maps a custom blend-factor index to the device's blend value. Graphics_D3D9_CustomBlendFactor
// guards the index.
const int D3D9_BLEND_FACTOR_MAP[11] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11};
// Custom op indices 0 to 4 in this order; any other index falls back to ADD.
const int D3D9_BLEND_OP_MAP[5] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN,
                                  D3DBLENDOP_MAX};

// An index outside 0-10 yields D3DBLEND_ONE instead of reading past the map.
int Graphics_D3D9_CustomBlendFactor(int value) {
  return value >= 0 && value < 11 ? D3D9_BLEND_FACTOR_MAP[value] : static_cast<int>(D3DBLEND_ONE);
}

// An index outside 0-4 yields D3DBLEND_OP_ADD.
int Graphics_D3D9_CustomBlendOp(int value) {
  return value >= 0 && value < 5 ? D3D9_BLEND_OP_MAP[value] : static_cast<int>(D3DBLENDOP_ADD);
}

// Returns the texture-stage operations and the texture-factor alpha that place the rule border at
// the middle of the alpha ramp. For example, border 128 with range 255 stays on the MODULATE row:
// u = 512 - 65536/255 = 255, which is below 256, so the factor alpha is 255 - 65025/256 = 1 with
// SUBTRACT. Border 0 gives u = 512 and ADD with (512-256)*255/256 = 255. Border 255 gives u = 0
// and SUBTRACT with 255.
D3D9_RULE_RANGE Graphics_D3D9_RuleRange(int border, int range) {
  // Each row scales the rule alpha by 4, 2 or 1 and moves it so that the border sits at the middle of the ramp.
  int op = D3DTOP_MODULATE, span = 512, below = 256, scale = 255;
  // Narrow ranges get the steeper 4x and 2x scales. A range of 1 or less never reaches this
  // function from FromDrawSettings, which uses an alpha test instead.
  if (range <= 64) {
    op = D3DTOP_MODULATE4X, span = 1280, below = 1024, scale = 64;
  } else if (range <= 128) {
    op = D3DTOP_MODULATE2X, span = 768, below = 512, scale = 128;
  }
  // u runs from span at border 0 down to 0 at border 255, with integer division throughout.
  const int u = span - border * span / 255;
  if (u < below) return {op, D3DTOP_SUBTRACT, 255 - u * 255 / below};
  return {op, D3DTOP_ADD, (u - below) * scale / 256};
}

namespace {

// Short aliases: S is the device-state shadow that the Send functions compare against, D the back
// end's draw settings.
D3D9_DEVICE_STATE& S = D3D9DeviceState;
D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;

// What one call means to send.
struct WORK {
  // Start out as the shadow's values, so a call that leaves alpha testing off sends no change to
  // func or ref.
  int alphaTestEnable, alphaRef, alphaFunc;
  int blendEnable, separateAlpha;
  // An ARGB word, white by default. The fixed path sends it as a render state and both paths write
  // it to a pixel constant.
  uint32_t textureFactor;
  int blend[6];  // src, dest, op, src alpha, dest alpha, op alpha
  // The stages in use. For a fixed block it is read from the block's first texture field.
  int stageCount;
  D3D9_STAGE_SETUP stages[D3D9_TEXTURE_STAGES];
  // Indexed by stage, and up to sampler 10 for the shadow maps. Null unbinds.
  IDirect3DBaseTexture9* textures[D3D9_TEXTURE_STAGES];
  // 1 only when shaders are available, the caller wants them and there is no blend texture.
  int programmable;
  // The pixel shader bound at stage 0 when programmable.
  IDirect3DPixelShader9* shader;
};

// Parallel to kBlendFields and WORK::blend: entry i is the render state for blend[i].
constexpr D3DRENDERSTATETYPE kBlendStates[6] = {D3DRS_SRCBLEND,      D3DRS_DESTBLEND,      D3DRS_BLENDOP,
                                               D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA};
// The shadow field holding the last value sent for each of the six blend states.
int D3D9_DEVICE_STATE::* const kBlendFields[6] = {
    &D3D9_DEVICE_STATE::srcBlend,      &D3D9_DEVICE_STATE::destBlend,      &D3D9_DEVICE_STATE::blendOp,
    &D3D9_DEVICE_STATE::srcBlendAlpha, &D3D9_DEVICE_STATE::destBlendAlpha, &D3D9_DEVICE_STATE::blendOpAlpha};

// Sends without touching the shadow; callers update S themselves.
void SetState(D3DRENDERSTATETYPE state, int value) {
  D3D9Api_Device_SetRenderState(state, static_cast<DWORD>(value));
}

void SetStageState(int stage, D3DTEXTURESTAGESTATETYPE type, int value) {
  D3D9Api_Device_SetTextureStageState(static_cast<DWORD>(stage), type, static_cast<DWORD>(value));
}

// The texture of a stage entry: a pointer, or a "Graph" or "ShadowMap" handle resolved.
IDirect3DBaseTexture9* StageTexture(intptr_t field, int resolve) {
  // Unresolved, the field is the texture pointer itself.
  if (!resolve) return reinterpret_cast<IDirect3DBaseTexture9*>(field);
  // Tries a Graph handle first, then a ShadowMap handle; neither yields null.
  const int handle = static_cast<int>(field);
  if (GRAPH_HANDLE_DATA* graph = GetGraphHandleData(handle)) return Graphics_D3D9_GraphTexture(graph);
  if (SHADOWMAP_HANDLE_DATA* map = GetShadowMapHandleData(handle)) return Graphics_D3D9_ShadowMapTexture(map);
  return nullptr;
}

// Stages 0-3 also feed the matching vertex sampler. The shadow entry written here is what
// SendChanges' tail loop checks.
void BindTexture(int stage, IDirect3DBaseTexture9* texture) {
  D3D9Api_Device_SetTexture(static_cast<DWORD>(stage), texture);
  if (stage < 4) D3D9Api_Device_SetTexture(D3DVERTEXTEXTURESAMPLER0 + static_cast<DWORD>(stage), texture);
  S.stages[stage].texture = texture;
}

// The quick path: only the textures of the current binding change.
void RebindTextures() {
  // Places the textures exactly as FromDrawSettings does for each blend-texture type, so the stage
  // setup already on the device still fits.
  IDirect3DBaseTexture9* texture = D.texture;
  IDirect3DBaseTexture9* blend = D.blendTexture;
  IDirect3DBaseTexture9* at[D3D9_TEXTURE_STAGES] = {};
  if (!blend) {
    at[0] = texture;
  } else if (D.blendTextureType == 0) {
    at[0] = blend, at[1] = texture, at[3] = texture;
  } else if (D.blendTextureType == 1) {
    at[0] = blend;
    // The same stage choice as FromDrawSettings' h == 1 case, which holds only under texture alpha
    // blending.
    at[D.textureAlphaBlend ? 2 : 1] = texture;
  } else {
    at[0] = texture, at[1] = blend;
  }
  // Only stages 0-3 are rebound. Stage 0 is always bound, even when null; other stages are bound
  // only when they get a texture.
  for (int stage = 0; stage < 4; ++stage) {
    if (at[stage] || stage == 0) BindTexture(stage, at[stage]);
  }
}

// The texture kind selects the slot, so the write position moves to the start of the new slot's
// array.
void SetBatchTextureKind(int kind) {
  D3D9Batch.textureKind = kind;
  D3D9Batch.writePosition = Graphics_D3D9_Batch_SlotArray(Graphics_D3D9_Batch_CurrentSlot());
}

// Takes colour values first, but the entry stores the alpha values before the colour values. The
// three leading fields get 0 rather than the -1 that means "leave alone".
void FixedStage(D3D9_STAGE_SETUP& e, int colourOp, int colourArg1, int colourArg2, int alphaOp, int alphaArg1,
                int alphaArg2) {
  e = {0, 0, 0, static_cast<int16_t>(alphaArg1), static_cast<int16_t>(alphaArg2), static_cast<int16_t>(alphaOp),
       static_cast<int16_t>(colourArg1), static_cast<int16_t>(colourArg2), static_cast<int16_t>(colourOp)};
}

IDirect3DBaseTexture9* WhiteTexture() {
  // The white graph may be created here; a missing graph gives a null texture.
  const int handle = Graphics_GetWhiteTextureGraph();
  GRAPH_HANDLE_DATA* graph = GetGraphHandleData(handle);
  // Making the graph may have closed the scene for its upload.
  if (D3D9Module.sceneOpen) D3D9Api_Device_BeginScene();
  return graph ? Graphics_D3D9_GraphTexture(graph) : nullptr;
}

// Step 5: no texture.
void Untextured(WORK& w, int mode, int kind) {
  // Texture kind 0 selects the untextured vertex slot. Alpha testing is off for untextured draws.
  SetBatchTextureKind(0);
  w.alphaTestEnable = 0;
  if (w.programmable) {
    // The shader replaces every stage, so no stage is set up.
    w.shader = D3D9BaseShaders.untextured[D3D9_UntexturedShaderIndex(kind, 0)];
    w.stageCount = 0;
    return;
  }
  constexpr int DIF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT, TEX = D3DTA_TEXTURE;
  D3D9_STAGE_SETUP& s = w.stages[0];
  w.stageCount = 1;
  // Mode 3 overrides the row's kind. Mode 3 only reaches here when the caps did not turn it into
  // 16.
  if (mode == 3) {
    FixedStage(s, D3DTOP_SELECTARG1, DIF, CUR, D3DTOP_SELECTARG2, CUR, DIF);
  } else if (kind == 0) {
    FixedStage(s, D3DTOP_SELECTARG2, CUR, DIF, D3DTOP_SELECTARG2, CUR, DIF);
  } else if (kind == 1) {
    FixedStage(s, D3DTOP_BLENDDIFFUSEALPHA, DIF, D3DTA_TFACTOR, D3DTOP_SELECTARG1, DIF, CUR);
  } else if (kind == 2) {
    FixedStage(s, D3DTOP_SELECTARG1, DIF | D3DTA_COMPLEMENT, CUR, D3DTOP_SELECTARG1, DIF, CUR);
  } else if (kind == 3 || kind == 6) {
    // These kinds read TEXTURE in the colour operation, so a white texture is bound to give the
    // stage a texel to work with.
    w.textures[0] = WhiteTexture();
    FixedStage(s, D3DTOP_MODULATE4X, DIF, TEX, D3DTOP_SELECTARG1, DIF, CUR);
    if (kind == 6) {
      // Kind 6 adds a second stage that multiplies the result by the diffuse alpha.
      FixedStage(w.stages[1], D3DTOP_MODULATE, CUR, DIF | D3DTA_ALPHAREPLICATE, D3DTOP_SELECTARG1, CUR, CUR);
      w.stageCount = 2;
    }
  } else if (kind == 4) {
    FixedStage(s, D3DTOP_MODULATE, DIF, DIF | D3DTA_ALPHAREPLICATE, D3DTOP_SELECTARG1, DIF, CUR);
  } else {
    FixedStage(s, D3DTOP_MODULATE, DIF | D3DTA_COMPLEMENT, DIF | D3DTA_ALPHAREPLICATE, D3DTOP_SELECTARG1, DIF, CUR);
  }
  // A disabled entry after the last used stage. SendChanges stops past it, and StagesToProcess
  // counts one stage more so that it is sent.
  w.stages[w.stageCount] = {0, -1, -1, -1, -1, D3DTOP_DISABLE, -1, -1, D3DTOP_DISABLE};
}

// Copies the whole stage array from the block.
void TakeBlock(WORK& w, int index) {
  const D3D9_STAGE_SETUP* block = Graphics_D3D9_FixedStageBlock(index);
  std::memcpy(w.stages, block, sizeof w.stages);
  // The block's first texture field holds the stage count. It is zeroed afterwards so it is not
  // bound as a texture.
  w.stageCount = static_cast<int>(block[0].texture);
  w.stages[0].texture = 0;
}

// Turning the test off keeps the previous func and ref, which avoids needless state sends.
void AlphaTest(WORK& w, int on, int func, int ref) {
  w.alphaTestEnable = on;
  if (on) w.alphaFunc = func, w.alphaRef = ref;
}

// Steps 4 to 10: the working state of the draw settings.
void FromDrawSettings(WORK& w, int programmableWanted) {
  // Rebuilding from the settings makes both dirty flags redundant.
  D.blendStateDirty = D.texturesDirty = 0;
  D.stateChanged = 1;
  // Only a rule blend at border 255 sets discard again.
  D3D9Batch.discard = 0;
  const bool texture = D.texture != nullptr;
  const bool blendTexture = D.blendTexture != nullptr;
  const bool alphaFlag = D.textureAlphaBlend || D.textureAlphaTest;
  // A mode outside the table is treated as 0.
  int mode = D.blendMode >= 0 && D.blendMode < D3D9_BLEND_MODES ? D.blendMode : 0;
  if (mode == 0) {
    if (D3D9TargetAlphaFlag) mode = 14;
    // With a texture whose alpha matters, mode 0 becomes alpha blending (row 1). For example, a
    // texture with textureAlphaBlend and no blend texture gives row 1. With a blend texture, rule
    // type 1 or either alpha flag is enough.
    if (texture && (blendTexture ? D.blendTextureType == 1 || alphaFlag : D.textureAlphaBlend)) mode = 1;
  } else if (mode == 3 && D3D9Caps.blendOperation) {
    // Mode 3 is remapped only on a device that reports blend-operation support.
    mode = 16;
  }
  const D3D9_BLEND_MODE_ROW& row = D3D9_BLEND_MODE_TABLE[mode];
  const int rowBlend[6] = {row.src, row.dest, row.op, row.srcAlpha, row.destAlpha, row.opAlpha};
  std::memcpy(w.blend, rowBlend, sizeof w.blend);
  w.blendEnable = row.blendOn;
  w.separateAlpha = row.separateAlpha;
  if (mode == D3D9_BLEND_MODE_CUSTOM) {
    // Factor indices go to positions 0, 1, 3 and 4, op indices to positions 2 and 5, matching
    // kBlendStates.
    for (int i : {0, 1, 3, 4}) w.blend[i] = Graphics_D3D9_CustomBlendFactor(D.customBlend[i]);
    for (int i : {2, 5}) w.blend[i] = Graphics_D3D9_CustomBlendOp(D.customBlend[i]);
    w.blendEnable = D.customBlendEnable;
  }
  if (D.keepDestAlpha) {
    // Source alpha ZERO plus destination alpha ONE with ADD leaves the target's alpha as it was.
    w.separateAlpha = 1;
    w.blend[3] = D3DBLEND_ZERO, w.blend[4] = D3DBLEND_ONE, w.blend[5] = D3DBLENDOP_ADD;
  }
  const int kind = row.kind;
  // Blend-texture draws never use shaders, so they always take a fixed block below.
  w.programmable = GraphicsShadersAvailable && programmableWanted && !blendTexture ? 1 : 0;
  // Whether to modulate by the vertex colour and use the vertex alpha; both select a fixed-block
  // variant.
  const int a = D.modulateByVertexColour ? 1 : 0, b = D.vertexAlphaUsed ? 1 : 0;

  if (!texture) {
    Untextured(w, mode, kind);
  } else {
    // h is 1 for texture alpha blending, 2 for alpha testing or for depth with no blend texture,
    // and 0 otherwise. It selects the block, and under a rule blend it decides the texture's
    // stage.
    const int h = D.textureAlphaBlend ? 1 : D.textureAlphaTest || (S.zEnable && !blendTexture) ? 2 : 0;
    if (!blendTexture) {
      SetBatchTextureKind(1);
      w.textures[0] = D.texture;
      if (w.programmable) {
        w.shader = D3D9BaseShaders.textured[D3D9_TexturedShaderIndex(0, kind, D.ignoreTextureColour ? 1 : 0,
                                                                     h == 0 ? 1 : 0, 0)];
        w.stageCount = 1;
      } else {
        TakeBlock(w, Graphics_D3D9_FixedStageBlockIndex(kind, 0, a, b, h));
      }
      if (D.textureAlphaTest) {
        // An explicit texture alpha test drops texels whose alpha is 16 or less.
        AlphaTest(w, 1, D3DCMP_GREATER, 16);
      } else {
        // Otherwise, only a blending mode whose row sets test drops fully transparent texels.
        AlphaTest(w, w.blendEnable && row.test, D3DCMP_GREATER, 0);
      }
    } else {
      SetBatchTextureKind(2);
      const int type = D.blendTextureType;
      TakeBlock(w, Graphics_D3D9_FixedStageBlockIndex(kind, type + 1, a, b, h));
      if (type == 0) {
        w.textures[0] = D.blendTexture, w.textures[1] = D.texture, w.textures[3] = D.texture;
        // The cross-fade alpha fills the top byte over white. For example, alpha 128 gives
        // 0x80FFFFFF. Only the low 8 bits count.
        w.textureFactor = (static_cast<uint32_t>(D.crossFadeAlpha & 0xFF) << 24) | 0xFFFFFF;
        AlphaTest(w, alphaFlag || w.blendEnable, D3DCMP_GREATER, 0);
      } else if (type == 2) {
        w.textures[0] = D.texture, w.textures[1] = D.blendTexture;
        AlphaTest(w, w.blendEnable, D3DCMP_GREATER, 0);
      } else {
        const int border = D.ruleBorder, range = D.ruleRange;
        w.textures[0] = D.blendTexture;
        w.textures[h == 1 ? 2 : 1] = D.texture;
        // At border 255 nothing can pass, so the batch throws its vertices away when emptied.
        D3D9Batch.discard = border == 255 ? 1 : 0;
        // A range of 1 or less gives a hard edge: an alpha test against the border, no blending,
        // and a factor alpha of 0.
        if (range <= 1) {
          // At border 0 with a texture alpha flag, ref 1 still drops zero-alpha texels.
          AlphaTest(w, 1, D3DCMP_GREATEREQUAL, border == 0 && alphaFlag ? 1 : border);
          w.blendEnable = 0;
          w.textureFactor = 0x00FFFFFF;
        } else {
          AlphaTest(w, 0, 0, 0);
          w.blendEnable = 1;
          // A mode that leaves the factors to the device would blend with whatever was last set: the ramp is
          // drawn as an alpha blend instead.
          if (w.blend[0] == -1) w.blend[0] = D3DBLEND_SRCALPHA, w.blend[1] = D3DBLEND_INVSRCALPHA;
          if (w.blend[3] == -1) w.blend[3] = D3DBLEND_SRCALPHA, w.blend[4] = D3DBLEND_INVSRCALPHA;
          const D3D9_RULE_RANGE r = Graphics_D3D9_RuleRange(border, range);
          // The stage count guards keep the ramp ops off stages the block does not use.
          if (w.stageCount > 1) w.stages[1].alphaOp = static_cast<int16_t>(r.stage1AlphaOp);
          if (w.stageCount > 0) w.stages[0].alphaOp = static_cast<int16_t>(r.stage0AlphaOp);
          w.textureFactor = (static_cast<uint32_t>(r.factorAlpha) << 24) | 0xFFFFFF;
        }
      }
    }
  }
}

// Step 9.
int StagesToProcess(int count) {
  // A new stage count changes which samplers are live. Draw mode and anisotropy are re-sent under
  // force so that newly used stages get them, and the caller's force is then restored.
  if (count != S.stagesInUse) {
    S.stagesInUse = count;
    const int force = D.force;
    D.force = 1;
    Graphics_D3D9_StateCache_SetDrawMode(S.drawMode);
    Graphics_D3D9_StateCache_SetMaxAnisotropy(S.maxAnisotropyAll, -1);
    D.force = force;
  }
  // One extra stage for the disabled terminator, except when the array is already full.
  return count < D3D9_TEXTURE_STAGES ? count + 1 : count;
}

bool ShadowMapsInUse() {
  // Any positive handle counts as a shadow map in use.
  for (int handle : DrawSettings.shadowMapsInUse) {
    if (handle > 0) return true;
  }
  return false;
}

// Step 10's shadow maps on samplers 8 to 10.
int BindShadowMaps(WORK& w, int process) {
  // Sampler slots with no map leave their texture null, so they are unbound. process still rises
  // to at least 11 either way.
  for (int slot = 0; slot < 3; ++slot) {
    const int sampler = 8 + slot;
    SHADOWMAP_HANDLE_DATA* map = GetShadowMapHandleData(DrawSettings.shadowMapsInUse[slot]);
    if (map) {
      w.textures[sampler] = Graphics_D3D9_ShadowMapTexture(map);
      // Shadow maps are sampled clamped and linearly filtered on every axis.
      Graphics_D3D9_StateCache_SetSamplerAddressUVW(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, sampler);
      Graphics_D3D9_StateCache_SetSamplerFilter(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      Graphics_D3D9_StateCache_SetSamplerFilter(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      S.drawMode = D3D9_DRAW_MODE_MIXED;
      Graphics_D3D9_StateCache_SetSamplerFilter(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    if (process < sampler + 1) process = sampler + 1;
  }
  return process;
}

void SetTexCoordIndex(int stage, int index, bool always) {
  // -1 means leave the index alone unless always.
  if (index == -1 && !always) return;
  // Without always, an unchanged index or a stage beyond the device's count is skipped.
  if (!always && (index == S.stages[stage].texCoordIndex || stage >= D3D9Caps.textureStages)) return;
  SetStageState(stage, D3DTSS_TEXCOORDINDEX, index);
  S.stages[stage].texCoordIndex = index;
}

// The fixed-function stages read the vertices as they come: the base vertex shader that the programmable path
// bound goes with its pixel shader (a user's vertex shader stays).
void UnbindBaseVertexShader() {
  // Only the vertex shader the draw path bound is removed; a user's vertex shader stays.
  if (S.vertexShader && S.vertexShaderByDrawPath) Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
}

void UnbindPixelShader() {
  // Sends null only when a shader is bound or under force; the shadow is cleared either way.
  if (S.pixelShader || D.force) D3D9Api_Device_SetPixelShader(nullptr);
  S.pixelShader = nullptr;
  S.pixelShaderByDrawPath = 0;
  D.stateChanged = 1;
  UnbindBaseVertexShader();
}

// The library's pixel shaders draw the pre-transformed 2-D vertices through the base vertex shader, which the
// start-up made with them (without it the device's own stage for such vertices serves).
void BindShader(IDirect3DPixelShader9* shader, bool always) {
  IDirect3DVertexShader9* base = D3D9BaseShaders.base2DVertex;
  // Without a base shader the vertex shader is left untouched.
  if (base && (always || S.vertexShader != base)) Graphics_D3D9_StateCache_SetVertexShader(base, 1);
  // An unchanged pixel shader is not re-sent unless always.
  if (!always && S.pixelShader == shader) return;
  D3D9Api_Device_SetPixelShader(shader);
  S.pixelShader = shader;
  S.pixelShaderByDrawPath = 1;
  D.stateChanged = 1;
}

// The six operations and arguments and the result register of a stage; each only when given (and, unless
// always, when different). When always, a value the entry leaves unchanged (-1) is sent from the shadow: the
// shadow's reset values are not the device's own (a new device holds the current value, not the diffuse colour,
// in each second argument), so a stage whose entry left an argument alone, such as the one that ends a program,
// would otherwise keep a value the shadow does not know, and a later program asking for the shadow's value would
// never send it.
void SendStageOperations(int stage, const D3D9_STAGE_SETUP& e, bool always) {
  D3D9_TEXTURE_STAGE_STATE& s = S.stages[stage];
  // Under always, a -1 entry falls back to the shadow value so that it is re-sent.
  const int resultToTemp = e.resultToTemp == -1 && always ? s.resultToTemp : e.resultToTemp;
  // RESULTARG is only sent on a device with a temp register.
  if (D3D9Caps.tempRegister && resultToTemp != -1 && (always || resultToTemp != s.resultToTemp)) {
    SetStageState(stage, D3DTSS_RESULTARG, resultToTemp ? D3DTA_TEMP : D3DTA_CURRENT);
    s.resultToTemp = resultToTemp;
  }
  struct ONE {
    int16_t value;
    uint16_t D3D9_TEXTURE_STAGE_STATE::*field;
    D3DTEXTURESTAGESTATETYPE type;
  };
  const ONE all[6] = {{e.alphaOp, &D3D9_TEXTURE_STAGE_STATE::alphaOp, D3DTSS_ALPHAOP},
                      {e.alphaArg1, &D3D9_TEXTURE_STAGE_STATE::alphaArg1, D3DTSS_ALPHAARG1},
                      {e.alphaArg2, &D3D9_TEXTURE_STAGE_STATE::alphaArg2, D3DTSS_ALPHAARG2},
                      {e.colourOp, &D3D9_TEXTURE_STAGE_STATE::colourOp, D3DTSS_COLOROP},
                      {e.colourArg1, &D3D9_TEXTURE_STAGE_STATE::colourArg1, D3DTSS_COLORARG1},
                      {e.colourArg2, &D3D9_TEXTURE_STAGE_STATE::colourArg2, D3DTSS_COLORARG2}};
  for (const ONE& one : all) {
    if (one.value == -1 && !always) continue;
    // -1 under always resends the shadow's value, as the comment above explains.
    const auto value = one.value == -1 ? s.*one.field : static_cast<uint16_t>(one.value);
    if (!always && s.*one.field == value) continue;
    SetStageState(stage, one.type, value);
    s.*one.field = value;
  }
}

// Converts each byte of the factor word to 0-1 and writes it to the library's factor constant,
// lowest byte first. For example, 0x80FFFFFF gives {1, 1, 1, 128/255}.
void SendFactorColour(const WORK& w, bool always) {
  const uint32_t f = w.textureFactor;
  const float colour[4] = {static_cast<float>(f & 0xFF) / 255.0f, static_cast<float>((f >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((f >> 16) & 0xFF) / 255.0f, static_cast<float>(f >> 24) / 255.0f};
  if (!always && std::memcmp(colour, S.factorColour, sizeof colour) == 0) return;
  std::memcpy(S.factorColour, colour, sizeof colour);
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT, D3D9_CONSTANT_SET_LIBRARY,
                                  D3D9_PC_FACTOR, colour, 1, 1);
}

// Step 11.
void SendChanges(const WORK& w, int process, bool withInfo, int skip, bool shadowMaps) {
  // Each state is sent only when it differs from the shadow.
  if (w.alphaFunc != S.alphaFunc) SetState(D3DRS_ALPHAFUNC, w.alphaFunc), S.alphaFunc = w.alphaFunc;
  if (w.alphaRef != S.alphaRef) SetState(D3DRS_ALPHAREF, w.alphaRef), S.alphaRef = w.alphaRef;
  if (w.alphaTestEnable != S.alphaTestEnable) {
    SetState(D3DRS_ALPHATESTENABLE, w.alphaTestEnable), S.alphaTestEnable = w.alphaTestEnable;
  }
  if (w.blendEnable != S.alphaBlendEnable) {
    SetState(D3DRS_ALPHABLENDENABLE, w.blendEnable), S.alphaBlendEnable = w.blendEnable;
  }
  if (w.textureFactor != S.textureFactor) {
    // The programmable path reads the factor from the pixel constant instead, but the shadow is
    // still updated.
    if (!w.programmable) SetState(D3DRS_TEXTUREFACTOR, static_cast<int>(w.textureFactor));
    S.textureFactor = w.textureFactor;
  }
  SendFactorColour(w, false);
  for (int i = 0; i < 6; ++i) {
    // The separate-alpha switch is sent just before the three alpha values that it governs.
    if (i == 3 && w.separateAlpha != S.separateAlphaBlendEnable) {
      SetState(D3DRS_SEPARATEALPHABLENDENABLE, w.separateAlpha), S.separateAlphaBlendEnable = w.separateAlpha;
    }
    if (w.blend[i] == -1 || w.blend[i] == S.*kBlendFields[i]) continue;
    SetState(kBlendStates[i], w.blend[i]);
    S.*kBlendFields[i] = w.blend[i];
  }
  // Unless skip is set, the fixed path drops the pixel shader and the base vertex shader that the
  // draw path bound.
  if (!skip && !w.programmable && S.pixelShader) UnbindPixelShader();
  if (!skip && !w.programmable) UnbindBaseVertexShader();
  // Without shadow maps, a stage beyond the first two is still processed while the previous stage
  // is enabled.
  const int limit = shadowMaps ? process : 2;
  int stage = 0;
  for (; stage < process; ++stage) {
    // An info record names every stage it wants, also for the shaders (the model renderers' material maps,
    // toon gradations and shadow maps lie beyond the first two stages).
    if (stage >= limit && !withInfo) {
      if (w.programmable) break;
      if (w.stages[stage - 1].alphaOp == D3DTOP_DISABLE) break;
    }
    if (S.stages[stage].texture != w.textures[stage]) BindTexture(stage, w.textures[stage]);
    if (!w.programmable) SetTexCoordIndex(stage, w.stages[stage].texCoordIndex, false);
    // With skip set, only textures and coordinate indices are sent, never stage ops or shaders.
    if (skip) continue;
    if (!w.programmable) {
      // Stages beyond the device's count keep their textures but get no ops.
      if (stage < D3D9Caps.textureStages) SendStageOperations(stage, w.stages[stage], false);
    } else if (stage == 0) {
      // The single pixel shader covers every stage, so it is bound once at stage 0.
      BindShader(w.shader, false);
    }
  }
  // The vertex samplers of stages 0-3 are bound together with their stages, so the stage shadow tells whether
  // one still holds a texture.
  for (int rest = stage; rest < D3D9_TEXTURE_STAGES; ++rest) {
    if (S.stages[rest].texture) BindTexture(rest, nullptr);
  }
}

// Step 12: everything, as after a new device.
void SendEverything(const WORK& w, int process, int skip) {
  // Sends every value regardless of the shadow and then overwrites the shadow.
  SetState(D3DRS_ALPHAFUNC, w.alphaFunc), S.alphaFunc = w.alphaFunc;
  SetState(D3DRS_ALPHAREF, w.alphaRef), S.alphaRef = w.alphaRef;
  SetState(D3DRS_ALPHATESTENABLE, w.alphaTestEnable), S.alphaTestEnable = w.alphaTestEnable;
  SetState(D3DRS_ALPHABLENDENABLE, w.blendEnable), S.alphaBlendEnable = w.blendEnable;
  if (!w.programmable) SetState(D3DRS_TEXTUREFACTOR, static_cast<int>(w.textureFactor));
  S.textureFactor = w.textureFactor;
  SendFactorColour(w, true);
  for (int i = 0; i < 6; ++i) {
    const int value = w.blend[i] != -1 ? w.blend[i] : S.*kBlendFields[i];
    // A -1 value is resent from the shadow only when that shadow value is above 1.
    if (w.blend[i] == -1 && value <= 1) continue;
    SetState(kBlendStates[i], value);
    S.*kBlendFields[i] = value;
  }
  SetState(D3DRS_SEPARATEALPHABLENDENABLE, w.separateAlpha), S.separateAlphaBlendEnable = w.separateAlpha;
  // Unused stages lose their texture and get coordinate index 0.
  for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
    const bool used = stage < process;
    BindTexture(stage, used ? w.textures[stage] : nullptr);
    if (!used) {
      SetTexCoordIndex(stage, 0, true);
    } else if (!w.programmable && w.stages[stage].texCoordIndex != -1) {
      SetTexCoordIndex(stage, w.stages[stage].texCoordIndex, true);
    }
  }
  if (skip) return;
  if (w.programmable) {
    BindShader(w.shader, true);
    return;
  }
  UnbindPixelShader();
  // Unused stages are disabled with diffuse arguments, so the shadow holds known values for them.
  static const D3D9_STAGE_SETUP kOff = {0, 0, 0, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
                                        D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_DISABLE};
  for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
    const bool used = stage < process && stage < D3D9Caps.textureStages;
    SendStageOperations(stage, used ? w.stages[stage] : kOff, true);
    // Without a temp register, RESULTARG is never sent, so the shadow records 0 for unused stages.
    if (!used && !D3D9Caps.tempRegister) S.stages[stage].resultToTemp = 0;
  }
}

}  // namespace

// With an info record, the user's blend record is applied; without one, the back end's draw
// settings are. Returns -1 without a device, and also -1 when nothing is dirty and force is off;
// otherwise 0.
int Graphics_D3D9_StateCache_ApplyBlendAndShaders(const D3D9_USER_BLEND_INFO* info, int skip, int resolve,
                                                  int programmableWanted) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  WORK w{};
  // Defaults are a white factor, all blend values left alone, alpha testing as in the shadow, and
  // every stage field -1.
  w.textureFactor = 0xFFFFFFFF;
  for (int& v : w.blend) v = -1;
  w.alphaTestEnable = S.alphaTestEnable, w.alphaFunc = S.alphaFunc, w.alphaRef = S.alphaRef;
  w.separateAlpha = S.separateAlphaBlendEnable;
  for (auto& e : w.stages) e = {0, -1, -1, -1, -1, -1, -1, -1, -1};
  int process = 0;
  bool shadowMaps = false;
  if (info) {
    w.alphaTestEnable = info->alphaTestEnable, w.alphaRef = info->alphaRef, w.alphaFunc = info->alphaFunc;
    w.blendEnable = info->alphaBlendEnable, w.separateAlpha = info->separateAlphaBlendEnable;
    w.textureFactor = static_cast<uint32_t>(info->textureFactor);
    const int values[6] = {info->srcBlend,      info->destBlend,      info->blendOp,
                           info->srcBlendAlpha, info->destBlendAlpha, info->blendOpAlpha};
    std::memcpy(w.blend, values, sizeof w.blend);
    // The user's stage count is clamped to the range 0-16.
    w.stageCount = info->stageCount < 0 ? 0 : info->stageCount > 16 ? 16 : info->stageCount;
    for (int i = 0; i < w.stageCount; ++i) {
      w.stages[i] = info->stages[i];
      // Each stage's texture comes from its entry, either as a pointer or as a resolved handle.
      w.textures[i] = StageTexture(info->stages[i].texture, resolve);
    }
    w.programmable = GraphicsShadersAvailable && programmableWanted && !D.blendTexture ? 1 : 0;
    process = w.stageCount;
  } else {
    // When only textures changed, the stage setup is kept and just the textures are rebound.
    if (!D.force && !D.blendStateDirty) {
      if (!D.texturesDirty) return -1;
      RebindTextures();
      D.texturesDirty = 0;
      D.stateChanged = 1;
      return 0;
    }
    FromDrawSettings(w, programmableWanted);
    process = StagesToProcess(w.stageCount);
    // An alpha test set through SetAlphaTest overrides the one the blend mode chose.
    if (D.alphaTestFunc != -1) AlphaTest(w, 1, D.alphaTestFunc, D.alphaTestRef);
    shadowMaps = ShadowMapsInUse();
    if (shadowMaps) process = BindShadowMaps(w, process);
  }
  // Force sends everything, for example after a new device; otherwise only differences are sent.
  if (D.force) {
    SendEverything(w, process, skip);
  } else {
    SendChanges(w, process, info != nullptr, skip, shadowMaps);
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetUserBlendInfo(const D3D9_USER_BLEND_INFO* info, int skip, int resolve,
                                              int programmable) {
  // Pending vertices are drawn first so that they keep the state they were written under.
  Graphics_FlushPendingVertices();
  Graphics_D3D9_StateCache_ApplyBlendAndShaders(info, skip, resolve, programmable);
  // Marks the draw settings dirty so the next preparation rebuilds the back end's own state over
  // the user's. Always returns 0, whatever the application returned.
  D.blendStateDirty = 1;
  D.texturesDirty = 1;
  D.stateChanged = 1;
  return 0;
}
