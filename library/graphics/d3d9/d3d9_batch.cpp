// The vertex batch, the draw preparation and the draw-settings setters of the Direct3D 9 back end.
#include "library/graphics/d3d9/d3d9_batch.h"

#include "library/core/async_load.h"
#include "library/core/system_base.h"
#include "library/graphics/camera.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shader_handle.h"

#include <cstring>

// The batch starts empty; Graphics_D3D9_Batch_Clear and Graphics_D3D9_Batch_Prime are the places
// here that point the write position into a slot array.
D3D9_BATCH D3D9Batch{0, 1, D3DPT_POINTLIST, 0, nullptr, 0, 0xFFFFFFFF, 0};
// Counts every DrawPrimitiveUP that DrawPending issues, whether or not the device accepts it;
// nothing here resets it.
int D3D9DrawCalls = 0;

namespace {

// One array per 2-D slot; the two 3-D slots share one.
alignas(16) uint8_t Vertices2D[3][65536];
// Slots 3 and 4 (geometry kind 1, texture kind 0 or 1) both write here, each from the start of the
// array.
alignas(16) uint8_t Vertices3D[65536];

// Short aliases for the batch, the draw settings and the device state cache that every function
// below reads and writes.
D3D9_BATCH& B = D3D9Batch;
D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;
D3D9_DEVICE_STATE& S = D3D9DeviceState;

bool NoDevice() { return !D3D9Api_IsDeviceCreated(); }
// Flushing goes through the front end, so pending vertices are drawn under the settings they were
// built with before a setter changes anything.
void Flush() { Graphics_FlushPendingVertices(); }

// What every emptying does with pending vertices: draw them unless the program is ending or the rule blend
// discards them.
void DrawPending() {
  // Nothing pending, or the program is ending: no draw happens. Every caller still resets the
  // count, so the vertices are dropped.
  if (B.vertexCount == 0 || GetProgramEndingFlag()) return;
  // The scene is opened even when discard then drops the vertices.
  Graphics_D3D9_Device_BeginSceneOnce();
  if (B.discard) return;
  // The slot picks both the vertex array and its layout. The layout's vertex input index selects
  // the FVF through the state cache before the draw.
  const int slot = Graphics_D3D9_Batch_CurrentSlot();
  const D3D9_BATCH_SLOT& layout = D3D9_BATCH_SLOTS[slot];
  Graphics_D3D9_Batch_SelectVertexInput(layout.vertexInput);
  // A refused draw loses its vertices all the same: there is nothing better to do with them.
  D3D9Api_Device_DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(B.primitiveType),
                                 static_cast<UINT>(Graphics_D3D9_Batch_PrimitiveCount(B.primitiveType, B.vertexCount)),
                                 Graphics_D3D9_Batch_SlotArray(slot), static_cast<UINT>(layout.stride));
  // Counted even when the draw above was refused.
  ++D3D9DrawCalls;
}

// The setters' common opening: false when the value is already stored (nothing to do).
bool Changing(bool same) {
  // While D.force is set (ReapplyDeviceState), every setter stores its value again without
  // comparing or flushing.
  if (D.force) return true;
  if (same) return false;
  // The pending vertices belong to the old value, so they are drawn before it is replaced.
  Flush();
  return true;
}

// blendStateDirty asks for the blend and shader state to be rebuilt. stateChanged makes
// Graphics_D3D9_Batch_PreparationDue true for the next draw.
void MarkBlendDirty() {
  D.blendStateDirty = 1;
  D.stateChanged = 1;
}

D3DCOLORVALUE Colour(const float c[4]) { return D3DCOLORVALUE{c[0], c[1], c[2], c[3]}; }

// Step 9e: does the bound pixel shader disagree with the wanted choice (1 the back end's shaders, 0 stages)?
bool ShaderChoiceMismatch(int programmable) {
  // Only a pixel shader that the draw path bound itself counts as the back end's own; a user's
  // shader does not.
  const bool ownShader = S.pixelShader != nullptr && S.pixelShaderByDrawPath;
  // Example: programmable 1 with a user's shader bound gives ownShader false, so the answer is
  // true and the shaders are applied again.
  return programmable ? !ownShader : ownShader;
}

void ApplyDepth(uint32_t flags) {
  const DRAW_SETTINGS& F = DrawSettings;
  // The front end's first block is the 3-D one, which it only ever resets; the second is the 2-D depth switch.
  const bool second = (flags & D3D9_DRAW_3D) != 0;
  // A nonzero enable sends all four depth states from the chosen block through the state cache.
  const int enable = second ? F.depth2DEnable : F.depth3DEnable;
  if (enable != 0) {
    Graphics_D3D9_StateCache_SetZEnable(enable);
    Graphics_D3D9_StateCache_SetZWriteEnable(second ? F.depth2DWrite : F.depth3DWrite);
    Graphics_D3D9_StateCache_SetZFunc(second ? F.depth2DCompare : F.depth3DCompare);
    Graphics_D3D9_StateCache_SetDepthBias(second ? F.depth2DBias : F.depth3DBias);
    return;
  }
  // With depth off, the Z test is turned off only if it is on. Z writes are turned off too only
  // when D3D9_DRAW_3D is clear; with it set, Z writes keep their last value.
  if (S.zEnable) Graphics_D3D9_StateCache_SetZEnable(0);
  if (!second && S.zWriteEnable) Graphics_D3D9_StateCache_SetZWriteEnable(0);
}

void ApplyLighting(uint32_t flags) {
  // Lighting needs both the draw flag and the camera's lighting switch.
  if ((flags & D3D9_DRAW_LIGHTING) && !Camera.lightingOff) {
    // A changed light set goes to the device whole. Otherwise only the lighting switch is turned
    // on, and only if it is off.
    if (Lights.setChanged) {
      Graphics_ApplyLightsToDevice();
    } else if (!S.lighting) {
      Graphics_D3D9_StateCache_SetLighting(1);
    }
    if (Camera.materialChanged) {
      // The flag is cleared as the material is sent, so the same material goes to the device once.
      Camera.materialChanged = 0;
      D3DMATERIAL9 material{};
      material.Diffuse = Colour(Camera.materialDiffuse);
      material.Ambient = Colour(Camera.materialAmbient);
      material.Specular = Colour(Camera.materialSpecular);
      material.Emissive = Colour(Camera.materialEmissive);
      material.Power = Camera.materialPower;
      Graphics_D3D9_StateCache_SetMaterial(&material);
    }
    Graphics_D3D9_StateCache_SetUseVertexDiffuse(1);
    Graphics_D3D9_StateCache_SetUseVertexSpecular(1);
  } else if (S.lighting) {
    Graphics_D3D9_StateCache_SetLighting(0);
  }
}

void ApplyBlendGroup(uint32_t flags) {
  const DRAW_SETTINGS& F = DrawSettings;
  // Reads S.specularEnable, which Graphics_D3D9_Batch_ApplyDrawSettings sets just before calling
  // here; moving that step after this one would use the previous draw's value.
  const int programmable = (flags & D3D9_DRAW_3D) && S.specularEnable ? 0 : 1;
  // With D3D9_DRAW_KEEP_BLEND no blend value is touched. Only a wrong shader choice is corrected.
  if (flags & D3D9_DRAW_KEEP_BLEND) {
    if (GraphicsShadersAvailable && ShaderChoiceMismatch(programmable)) {
      Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, programmable);
    }
    return;
  }
  const D3D9_TEXTURE_ALPHA_FLAGS alpha = Graphics_D3D9_TextureAlphaFlags(flags, F.blendMode, F.drawMode);
  // Example: no vertex-colour flag, no font drawing and bright 0xFFFFFF give 0. Bright 0x808080
  // gives 1.
  const int modulate = (flags & D3D9_DRAW_VERTEX_COLOUR) || (F.bright & 0xFFFFFF) != 0xFFFFFF || F.fontDrawing ? 1 : 0;
  // Any nonzero blend mode needs the vertex alpha.
  const int vertexAlpha = (flags & D3D9_DRAW_VERTEX_ALPHA) || F.blendMode != 0 ? 1 : 0;
  // Each setter is called only on a real difference, since a change flushes the pending vertices.
  if (D.modulateByVertexColour != modulate) Graphics_D3D9_Batch_SetUseVertexColor(modulate);
  if (D.vertexAlphaUsed != vertexAlpha) Graphics_D3D9_Batch_SetUseVertexAlpha(vertexAlpha);
  // The front end has no ignore-texture-colour or keep-destination-alpha setting: both stay 0.
  if (D.ignoreTextureColour != 0) Graphics_D3D9_Batch_SetIgnoreTextureColor(0);
  if (D.keepDestAlpha != 0) Graphics_D3D9_Batch_SetKeepDestAlpha(0);
  // The front end's seven custom-blend values: the enable, then colour and alpha source, destination, operation.
  const int* custom = F.customBlend;
  // Any one difference in the blend group sends the whole group in one call.
  if (D.blendMode != F.blendMode || D.customBlendEnable != custom[0] ||
      std::memcmp(D.customBlend, custom + 1, sizeof D.customBlend) != 0 || D.textureAlphaTest != alpha.test ||
      D.textureAlphaBlend != alpha.blend) {
    Graphics_D3D9_Batch_SetBlendMode(F.blendMode, custom[0], custom + 1, alpha.test, alpha.blend);
  }
  if (D.alphaTestFunc != F.alphaTestMode || D.alphaTestRef != F.alphaTestRef) {
    Graphics_D3D9_Batch_SetAlphaTest(F.alphaTestMode, F.alphaTestRef);
  }
  // Rebuilt when a setter marked blend or texture state dirty, or when the bound pixel shader does
  // not match the wanted choice.
  if (D.blendStateDirty || D.texturesDirty || (GraphicsShadersAvailable && ShaderChoiceMismatch(programmable))) {
    Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, programmable);
  }
}

void ApplyCulling(uint32_t flags) {
  if (flags & D3D9_DRAW_CULLING) {
    Graphics_D3D9_StateCache_SetCullMode(DrawSettings.cullMode);
    return;
  }
  // Culling is already off, or there is no device: nothing to do.
  if (S.cullMode == 0 || NoDevice()) return;
  if (!D.force) Flush();
  // This goes straight to the device, past the state cache, so the cached cull mode and
  // stateChanged are updated by hand.
  D3D9Api_Device_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  S.cullMode = 0;
  D.stateChanged = 1;
}

void ApplyAddressModes(uint32_t flags) {
  const DRAW_SETTINGS& F = DrawSettings;
  // With the flag, all 8 samplers follow the front end's U and V modes, each axis set only when it
  // differs.
  if (flags & D3D9_DRAW_ADDRESS_MODES) {
    for (int i = 0; i < 8; ++i) {
      if (S.addressU[i] != F.addressModeU[i]) Graphics_D3D9_StateCache_SetSamplerAddressU(F.addressModeU[i], i);
      if (S.addressV[i] != F.addressModeV[i]) Graphics_D3D9_StateCache_SetSamplerAddressV(F.addressModeV[i], i);
    }
    return;
  }
  // Without it, samplers 0 to 3 are forced to clamp on both axes; samplers 4 to 7 keep whatever
  // they had.
  for (int i = 0; i < 4; ++i) {
    if (S.addressU[i] != D3DTADDRESS_CLAMP || S.addressV[i] != D3DTADDRESS_CLAMP) {
      Graphics_D3D9_StateCache_SetSamplerAddress(D3DTADDRESS_CLAMP, i);
    }
  }
}

// The user blend record of the shader preparation: the blend-mode row of the current mode, the front end's
// alpha test, and the user's texture stages.
D3D9_USER_BLEND_INFO UserBlendInfo() {
  const DRAW_SETTINGS& F = DrawSettings;
  D3D9_USER_BLEND_INFO info{};
  // Alpha testing is always on here. Mode -1 becomes GREATER than 0, so only texels with alpha 0
  // are dropped.
  info.alphaTestEnable = 1;
  if (F.alphaTestMode == -1) {
    info.alphaFunc = D3DCMP_GREATER;
    info.alphaRef = 0;
  } else {
    info.alphaFunc = F.alphaTestMode;
    info.alphaRef = F.alphaTestRef;
  }
  // A blend mode outside the table falls back to row 0.
  const int mode = F.blendMode >= 0 && F.blendMode < D3D9_BLEND_MODES ? F.blendMode : 0;
  const D3D9_BLEND_MODE_ROW& row = D3D9_BLEND_MODE_TABLE[mode];
  info.alphaBlendEnable = row.blendOn;
  info.separateAlphaBlendEnable = row.separateAlpha;
  info.srcBlend = row.src, info.destBlend = row.dest, info.blendOp = row.op;
  info.srcBlendAlpha = row.srcAlpha, info.destBlendAlpha = row.destAlpha, info.blendOpAlpha = row.opAlpha;
  info.textureFactor = -1;
  // Mode 3, when the device reports the blend operation capability, takes source alpha, ONE and
  // REVSUBTRACT in place of the row's colour blend.
  if (mode == 3 && D3D9Caps.blendOperation) {
    info.srcBlend = D3DBLEND_SRCALPHA, info.destBlend = D3DBLEND_ONE, info.blendOp = D3DBLENDOP_REVSUBTRACT;
  }
  info.stageCount = 0;
  // stageCount ends one past the highest stage with a graph. Example: graphs on stages 0 and 2
  // give 3, with stage 1 filled as graph 0.
  for (int i = 0; i < 16; ++i) {
    const int graph = UserShaders.textureStage[i];
    info.stages[i] = D3D9_STAGE_SETUP{graph > 0 ? graph : 0, i, -1, -1, -1, -1, -1, -1, -1};
    if (graph > 0) info.stageCount = i + 1;
  }
  return info;
}

}  // namespace

// Slots 0 to 2 have their own arrays and slots 3 and 4 share one; any other slot gives null.
uint8_t* Graphics_D3D9_Batch_SlotArray(int slot) {
  if (slot >= 0 && slot < 3) return Vertices2D[slot];
  if (slot == 3 || slot == 4) return Vertices3D;
  return nullptr;
}

// Example: geometry kind 1 with texture kind 1 gives slot 4.
int Graphics_D3D9_Batch_CurrentSlot() { return B.geometryKind * 3 + B.textureKind; }

// Only the 2-D slots are filled. Every vertex up to capacity gets z 0 at byte 8 and rhw 1 at byte
// 12, and slot 2 also gets white at byte 20. Writers of those slots therefore never touch these
// bytes.
void Graphics_D3D9_Batch_Prefill() {
  const float z = 0.0f, rhw = 1.0f;
  const D3DCOLOR specular = 0xFFFFFFFF;
  for (int slot = 0; slot < 3; ++slot) {
    const D3D9_BATCH_SLOT& layout = D3D9_BATCH_SLOTS[slot];
    for (int i = 0; i < layout.capacity; ++i) {
      uint8_t* vertex = Graphics_D3D9_Batch_SlotArray(slot) + static_cast<size_t>(i) * layout.stride;
      std::memcpy(vertex + 8, &z, 4);
      std::memcpy(vertex + 12, &rhw, 4);
      if (slot == 2) std::memcpy(vertex + 20, &specular, 4);
    }
  }
}

void Graphics_D3D9_Batch_Clear() {
  B.vertexColour = 0xFFFFFFFF;
  B.discard = 0;
  B.textureKind = 1;
  B.vertexCount = 0;
  // The write position goes to the start of the slot for the current geometry kind with texture
  // kind 1.
  B.writePosition = Graphics_D3D9_Batch_SlotArray(Graphics_D3D9_Batch_CurrentSlot());
}

// Leaves one pending point, a vertex in geometry kind 0 whose first 12 bytes are zero. A following
// point Reserve in geometry kind 0 appends after it; any other Reserve draws it first.
void Graphics_D3D9_Batch_Prime() {
  B.geometryKind = 0;
  const int slot = Graphics_D3D9_Batch_CurrentSlot();
  uint8_t* vertex = Graphics_D3D9_Batch_SlotArray(slot);
  std::memset(vertex, 0, 12);
  B.writePosition = vertex + D3D9_BATCH_SLOTS[slot].stride;
  B.primitiveType = D3DPT_POINTLIST;
  B.vertexCount = 1;
}

// Incomplete primitives are not counted. Examples: 7 vertices as a triangle list give 2, 5 as a
// strip give 3, and 1 as a fan gives 0.
int Graphics_D3D9_Batch_PrimitiveCount(int type, int n) {
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n / 2;
    case D3DPT_LINESTRIP: return n > 0 ? n - 1 : 0;
    case D3DPT_TRIANGLELIST: return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n > 1 ? n - 2 : 0;
    default: return 0;
  }
}

uint8_t* Graphics_D3D9_Batch_Reserve(int geometryKind, int primitiveType, int count) {
  const int slot = geometryKind * 3 + B.textureKind;
  // Null for a slot outside 0 to 5, a count of 0 or less, or a count that alone reaches the slot's
  // capacity.
  if (slot < 0 || slot > 5 || count <= 0 || count >= D3D9_BATCH_SLOTS[slot].capacity) return nullptr;
  // The batch is drawn and restarted on a new geometry kind or primitive type, or when the total
  // would reach capacity. Example: capacity 100 with 60 pending and 40 asked gives 100, so it
  // flushes first.
  if (B.geometryKind != geometryKind || B.primitiveType != primitiveType ||
      B.vertexCount + count >= D3D9_BATCH_SLOTS[slot].capacity) {
    DrawPending();
    B.vertexCount = 0;
    B.writePosition = Graphics_D3D9_Batch_SlotArray(slot);
    B.geometryKind = geometryKind;
    B.primitiveType = primitiveType;
  }
  // The caller writes count times the slot stride bytes here.
  uint8_t* at = B.writePosition;
  B.writePosition += static_cast<size_t>(count) * D3D9_BATCH_SLOTS[slot].stride;
  B.vertexCount += count;
  return at;
}

int Graphics_D3D9_Batch_Flush(int asyncFlag) {
  // A nonzero flag sends the flush to the main thread as a request and returns what
  // AddMainThreadRequest returns.
  if (asyncFlag) {
    ASYNC_MAIN_REQUEST request{};
    request.function = [](ASYNC_MAIN_REQUEST*) { return Graphics_D3D9_Batch_FlushCallback(); };
    return AddMainThreadRequest(&request);
  }
  // Without a device the pending vertices stay in place.
  if (NoDevice()) return -1;
  DrawPending();
  // Reset even when DrawPending drew nothing, because the program is ending or discard was set.
  B.vertexCount = 0;
  B.writePosition = Graphics_D3D9_Batch_SlotArray(Graphics_D3D9_Batch_CurrentSlot());
  return 0;
}

int Graphics_D3D9_Batch_FlushCallback() { return Graphics_D3D9_Batch_Flush(0); }

int Graphics_D3D9_Batch_SelectVertexInput(int index) {
  // Only indices 0 to 9 of D3D9_VERTEX_INPUT_FVF exist.
  if (index < 0 || index >= 10) return -1;
  return Graphics_D3D9_StateCache_SetFVF(D3D9_VERTEX_INPUT_FVF[index]);
}

int Graphics_D3D9_Batch_UpdateDrawColor() {
  const DRAW_SETTINGS& F = DrawSettings;
  // Example: bright 0xFF8040 with blend mode 0 gives 0xFFFF8040; with a nonzero mode and
  // blendParam 128 it gives 0x80FF8040.
  const uint32_t alpha = F.blendMode != 0 ? static_cast<uint32_t>(F.blendParam & 0xFF) : 0xFFu;
  B.vertexColour = alpha << 24 | (static_cast<uint32_t>(F.bright) & 0xFFFFFF);
  return 0;
}

D3D9_TEXTURE_ALPHA_FLAGS Graphics_D3D9_TextureAlphaFlags(uint32_t flags, int blendMode, int drawMode) {
  // Returns {test, blend}. Both are 0 unless the draw is textured and transparent, and also has an
  // alpha channel or alpha test.
  if (!(flags & D3D9_DRAW_TEXTURED) || !(flags & D3D9_DRAW_TRANSPARENT) ||
      !(flags & (D3D9_DRAW_ALPHA_CHANNEL | D3D9_DRAW_ALPHA_TEST))) {
    return {0, 0};
  }
  // Any blend mode but 0 and 8 blends the texture alpha and never tests it.
  if (blendMode != 0 && blendMode != 8) return {0, 1};
  // Bilinear filtering blurs a tested edge into a visible seam: blend instead, unless the texels land on pixels
  // one for one.
  if (!(flags & D3D9_DRAW_INTEGER_POSITION) && drawMode == 1) return {0, 1};
  // Example: both alpha flags set with integer positions give {1, 1}.
  return {(flags & D3D9_DRAW_ALPHA_TEST) ? 1 : 0, (flags & D3D9_DRAW_ALPHA_CHANNEL) ? 1 : 0};
}

bool Graphics_D3D9_Batch_PreparationDue(uint32_t flags) {
  return DrawSettingsChanged || D.stateChanged || flags != B.preparedFlags;
}

void Graphics_D3D9_Batch_ApplyDrawSettings(uint32_t flags) {
  const DRAW_SETTINGS& F = DrawSettings;
  // Cleared first, so any step below that sets stateChanged again makes the next draw prepare once
  // more.
  D.stateChanged = 0;
  DrawSettingsChanged = 0;
  const bool device = !NoDevice();
  if (!(flags & D3D9_DRAW_KEEP_SHADERS)) {
    Graphics_D3D9_StateCache_ResetVertexShader(1);
    // A pixel shader the state application chose itself stays bound unless forced.
    if (device && (D.force || (!S.pixelShaderByDrawPath && S.pixelShader))) {
      // Under force, the null shader is sent even when none is recorded.
      if (D.force || S.pixelShader) D3D9Api_Device_SetPixelShader(nullptr);
      S.pixelShader = nullptr;
      S.pixelShaderByDrawPath = 0;
      D.stateChanged = 1;
    }
  }
  // The batch draws from memory: no index or vertex buffer is meant, whatever was bound before.
  if (device) {
    // Only the cache records are cleared here; no device call is made.
    if (S.indexBuffer || D.force) S.indexBuffer = nullptr;
    if (S.streamBuffer || S.streamStride || D.force) {
      S.streamBuffer = nullptr;
      S.streamStride = 0;
    }
  }
  ApplyLighting(flags);
  Graphics_D3D9_StateCache_SetSpecularEnable((flags & D3D9_DRAW_SPECULAR) ? 1 : 0);
  ApplyDepth(flags);
  Graphics_D3D9_StateCache_SetFillMode(F.fillMode);
  Graphics_D3D9_StateCache_SetFogEnable((flags & D3D9_DRAW_FOG) ? F.fogEnable : 0);
  ApplyBlendGroup(flags);
  Graphics_D3D9_StateCache_SetShadeMode((flags & D3D9_DRAW_GOURAUD) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
  Graphics_D3D9_StateCache_SetDrawMode(F.drawMode);
  Graphics_D3D9_StateCache_SetMaxAnisotropy(F.maxAnisotropy, -1);
  ApplyCulling(flags);
  // The texture transform is sent once, until the front end clears textureTransformSent.
  if (!F.textureTransformSent) {
    Graphics_D3D9_StateCache_SetTexCoordTransform(F.textureTransformOn, &F.textureTransform, -1);
    DrawSettings.textureTransformSent = 1;
    D.stateChanged = 1;
  }
  ApplyAddressModes(flags);
  // The same flags on the next draw make no preparation due unless a setter or the front end marks
  // a change.
  B.preparedFlags = flags;
}

int Graphics_D3D9_Batch_ApplyDrawSettingsForShader(uint32_t flags, int vertexType, int is2D, int useSet1) {
  const bool device = !NoDevice();
  // The shader path draws without the batch texture, so it is dropped and blend and textures are
  // marked for rebuilding.
  if (D.texture && device) {
    if (!D.force) Flush();
    D.blendStateDirty = 1;
    D.texturesDirty = 1;
    D.texture = nullptr;
    D.stateChanged = 1;
  }
  // These flags take culling, all 8 address modes and specular from the front end, and keep the
  // shaders and blend that are set further down.
  flags |= D3D9_DRAW_CULLING | D3D9_DRAW_KEEP_SHADERS | D3D9_DRAW_ADDRESS_MODES | D3D9_DRAW_SPECULAR |
           D3D9_DRAW_KEEP_BLEND;
  if (Graphics_D3D9_Batch_PreparationDue(flags)) Graphics_D3D9_Batch_ApplyDrawSettings(flags);
  Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, useSet1 ? 0x3 : 0x9);
  if (device) {
    if (S.vertexDeclaration || D.force) {
      D3D9Api_Device_SetVertexDeclaration(nullptr);
      S.vertexDeclaration = nullptr;
    }
    // Zeroed so the cache does not skip the next SetFVF as unchanged.
    S.fvf = 0;
    D.stateChanged = 1;
  }
  const D3D9_USER_BLEND_INFO info = UserBlendInfo();
  // Drawn before ApplyBlendAndShaders changes the device under the pending vertices.
  Flush();
  Graphics_D3D9_StateCache_ApplyBlendAndShaders(&info, 1, 1, 1);
  // Marked again so the next ordinary draw rebuilds its own blend and textures.
  D.blendStateDirty = 1;
  D.texturesDirty = 1;
  D.stateChanged = 1;
  // Each stage reads the texture coordinate set of its own index, up to the smaller of the
  // device's stage count and D3D9_TEXTURE_STAGES.
  for (int stage = 0; stage < D3D9Caps.textureStages && stage < D3D9_TEXTURE_STAGES; ++stage) {
    if (S.stages[stage].texCoordIndex != stage || D.force) {
      D3D9Api_Device_SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(stage));
      S.stages[stage].texCoordIndex = stage;
    }
  }
  // A negative vertex type uses fixed-function vertices: FVF 3 for 2-D, 7 for 3-D.
  if (vertexType < 0) {
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    Graphics_D3D9_StateCache_SetFVF(is2D ? D3D9_VERTEX_INPUT_FVF[3] : D3D9_VERTEX_INPUT_FVF[7]);
  } else {
    IDirect3DVertexDeclaration9* declaration =
        vertexType < 12 ? D3D9Module.fixedDeclarations[vertexType] : nullptr;
    if (device && (S.vertexDeclaration != declaration || D.force)) {
      D3D9Api_Device_SetVertexDeclaration(declaration);
      S.vertexDeclaration = declaration;
    }
    S.fvf = 0;
    D.stateChanged = 1;
    Graphics_D3D9_StateCache_SetVertexShaderHandle(UserShaders.vertexShader);
  }
  // The result is that of binding the user's pixel shader.
  return Graphics_D3D9_StateCache_SetPixelShaderHandle(UserShaders.pixelShader);
}

// ---- Setters ----

int Graphics_D3D9_Batch_SetTexture(IDirect3DTexture9* texture) {
  if (NoDevice()) return -1;
  if (!Changing(D.texture == texture)) return 0;
  // The blend state needs rebuilding only when the draw goes between no texture and some texture.
  // Swapping one texture for another marks only the textures.
  if ((D.texture == nullptr) != (texture == nullptr)) D.blendStateDirty = 1;
  D.texture = texture;
  D.texturesDirty = 1;
  D.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_Batch_SetBlendTexture(IDirect3DTexture9* texture, int width, int height) {
  if (NoDevice()) return -1;
  if (!Changing(D.blendTexture == texture)) return 0;
  if ((D.blendTexture == nullptr) != (texture == nullptr)) D.blendStateDirty = 1;
  D.blendTexture = texture;
  // The size is kept only with a texture. A zero side gives a reciprocal of 0; a side of 256 gives
  // 0.00390625.
  if (texture) {
    D.blendTextureWidth = static_cast<float>(width);
    D.blendTextureHeight = static_cast<float>(height);
    D.blendTextureInvWidth = width != 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    D.blendTextureInvHeight = height != 0 ? 1.0f / static_cast<float>(height) : 0.0f;
  }
  D.texturesDirty = 1;
  D.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_Batch_SetBlendTextureParam(int type, const int* params) {
  if (NoDevice()) return -1;
  // Type 0 takes params[0] as the cross-fade alpha, type 1 takes the border and the range, and
  // type 2 takes nothing. Null params read as zeros.
  const int first = params && (type == 0 || type == 1) ? params[0] : 0;
  const int second = params && type == 1 ? params[1] : 0;
  // Types outside 0 to 2 skip the comparison and the flush and are stored as given.
  if (type >= 0 && type <= 2) {
    const bool same = D.blendTextureType == type && (type == 2 || (type == 0 && D.crossFadeAlpha == first) ||
                                                     (type == 1 && D.ruleBorder == first && D.ruleRange == second));
    if (!Changing(same)) return 0;
  }
  D.blendTextureType = type;
  if (type == 0) D.crossFadeAlpha = first;
  if (type == 1) D.ruleBorder = first, D.ruleRange = second;
  MarkBlendDirty();
  return 0;
}

int Graphics_D3D9_Batch_SetAlphaTest(int func, int ref) {
  if (NoDevice()) return -1;
  if (!Changing(D.alphaTestFunc == func && D.alphaTestRef == ref)) return 0;
  D.alphaTestFunc = func;
  D.alphaTestRef = ref;
  MarkBlendDirty();
  return 0;
}

int Graphics_D3D9_Batch_SetBlendMode(int mode, int customEnable, const int custom[6], int textureAlphaTest,
                                     int textureAlphaBlend) {
  if (NoDevice()) return -1;
  const bool same = D.blendMode == mode && D.customBlendEnable == customEnable &&
                    std::memcmp(D.customBlend, custom, sizeof D.customBlend) == 0 &&
                    D.textureAlphaTest == textureAlphaTest && D.textureAlphaBlend == textureAlphaBlend;
  if (!Changing(same)) return 0;
  D.blendMode = mode;
  D.customBlendEnable = customEnable;
  // The whole stored custom set is replaced from the caller's six values.
  std::memmove(D.customBlend, custom, sizeof D.customBlend);
  D.textureAlphaTest = textureAlphaTest;
  D.textureAlphaBlend = textureAlphaBlend;
  MarkBlendDirty();
  return 0;
}

namespace {

// A pointer to member lets the four flag setters share the compare, flush, store and mark steps.
int SetFlag(int D3D9_DRAW_SETTINGS::*field, int on) {
  if (NoDevice()) return -1;
  if (!Changing(D.*field == on)) return 0;
  D.*field = on;
  MarkBlendDirty();
  return 0;
}

}  // namespace

int Graphics_D3D9_Batch_SetUseVertexColor(int on) { return SetFlag(&D3D9_DRAW_SETTINGS::modulateByVertexColour, on); }
int Graphics_D3D9_Batch_SetUseVertexAlpha(int on) { return SetFlag(&D3D9_DRAW_SETTINGS::vertexAlphaUsed, on); }
int Graphics_D3D9_Batch_SetIgnoreTextureColor(int on) { return SetFlag(&D3D9_DRAW_SETTINGS::ignoreTextureColour, on); }
int Graphics_D3D9_Batch_SetKeepDestAlpha(int on) { return SetFlag(&D3D9_DRAW_SETTINGS::keepDestAlpha, on); }

int Graphics_D3D9_ReapplyDeviceState() {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // The state cache resends its records first. With force set, the blend group is then stored
  // again and marked dirty, and draw preparation resends everything for flags 0.
  Graphics_D3D9_StateCache_ReapplyAll();
  D.force = 1;
  Graphics_D3D9_Batch_SetBlendMode(D.blendMode, D.customBlendEnable, D.customBlend, D.textureAlphaTest,
                                   D.textureAlphaBlend);
  Graphics_D3D9_Batch_ApplyDrawSettings(0);
  // Cleared so later setters compare and skip again.
  D.force = 0;
  return 0;
}
