// The filter shaders, the work graphs, the run's saved draw settings, the pass routing and drawing, and the filter
// bodies. The device calls are made here directly: filters run on the main thread only.
#include "library/graphics/d3d9/d3d9_filter.h"

#include "library/core/char_code.h"
#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/graphics/camera.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_prim.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_constants.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

// Shader file names, one for each filter table entry. ShaderOf looks up an entry's name here and
// its cache slot through D3D9_FilterShaderSlot. Each _PMA name follows its straight form, so a
// body picks the premultiplied variant by adding 1 to the entry.
const char* const D3D9FilterShaderNames[D3D9_FILTER_SHADER_COUNT] = {
    "Mono.pso",
    "Gauss_08Pixel_PS.pso", "Gauss_16Pixel_PS.pso", "Gauss_32Pixel_PS.pso",
    "DownScaleX2.pso", "DownScaleX4.pso", "DownScaleX8.pso",
    "BrightClipLess.pso", "BrightClipLess_PMA.pso", "BrightClipFillLess.pso", "BrightClipFillLess_PMA.pso",
    "BrightClipGreater.pso", "BrightClipGreater_PMA.pso", "BrightClipFillGreater.pso",
    "BrightClipFillGreater_PMA.pso",
    "BrightnessScale.pso", "BrightnessScale_PMA.pso",
    "Hsb_RGB_TO_HSB.pso", "Hsb_RGB_TO_HSB_PMA.pso", "Hsb_HSB_TO_RGB.pso", "Hsb_HSB_TO_RGB_PMA.pso",
    "Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso",
    "Invert.pso", "Invert_PMA.pso",
    "Level.pso", "Level_PMA.pso",
    "TwoColor.pso", "TwoColor_PMA.pso",
    "GradientMap.pso", "GradientMap_PMA.pso", "GradientMapRev.pso", "GradientMapRev_PMA.pso",
    "Replacement.pso", "Replacement_PMA.pso",
    "PremultipliedAlpha.pso",
    "InterpolatedAlpha.pso",
    "Y2uv2ToRgb.pso", "Y2uv1ToRgb.pso", "Y2uv2ToRgb_RRA.pso", "Y2uv1ToRgb_RRA.pso",
    "Bicubic.pso",
    "Lanczos3.pso",
};

// Handles of the cached work graphs. WorkGraphEntry gives each format class, width exponent,
// height exponent and slot an entry of its own, and a failed creation leaves -1 there.
int D3D9FilterWorkGraphs[D3D9_WORK_GRAPH_ENTRIES];
// Draw settings saved by RunBegin for the length of a filter run and given back by RunEnd.
GRAPHFILTER_PASS_STATE D3D9FilterPassState{};

namespace {

// The kind passed to MakeShaderHandleFromMemory for each filter shader loaded here.
constexpr int kPixelShaderKind = 1;
// Types 21..28 are 3..10 on premultiplied colour.
constexpr int kPremultipliedHsb = FILTER_PMA_BRIGHT_CLIP + (FILTER_HSB - FILTER_BRIGHT_CLIP);
constexpr int kPremultipliedGradientMap = FILTER_PMA_BRIGHT_CLIP + (FILTER_GRADIENT_MAP - FILTER_BRIGHT_CLIP);

// Returns null when the graph is missing, has no image, is not a texture or has no tile. The
// filter takes its surfaces from the first tile only.
D3D9_TEXTURE_RECORD* FirstRecord(const GRAPH_HANDLE_DATA* graph) {
  if (graph == nullptr || graph->image == nullptr || !graph->image->format.texture || graph->image->tileCount < 1) {
    return nullptr;
  }
  return Graphics_D3D9_TextureRecord(&graph->image->tiles[0]);
}

// The format class of a pass end: float flag and bits per channel.
struct FORMAT_CLASS {
  int floatFlag, bits;
};
// A graph without an image counts as 8-bit integer. Float formats count as 32 bits when their
// channels have 32 or more bits, else as 16. Integer formats keep their bits, with 0 read as 8.
FORMAT_CLASS GraphFormat(const GRAPH_HANDLE_DATA* graph) {
  if (graph->image == nullptr) return {0, 8};
  const TEXTURE_FORMAT_DESC& f = graph->image->format;
  if (f.floatType) return {1, f.channelBits >= 32 ? 32 : 16};
  return {0, f.channelBits != 0 ? f.channelBits : 8};
}

// The format class becomes 0 for integer, 2 for 16-bit float or 3 for 32-bit float, and is then
// flattened with 18 width exponents, 18 height exponents and 2 slots. For example, a 16-bit float
// graph with e = 8 and f = 6 in slot 1 gives ((2 * 18 + 8) * 18 + 6) * 2 + 1 = 1597.
int& WorkGraphEntry(int floatFlag, int bits, int e, int f, int slot) {
  const int format = (floatFlag ? 1 : 0) * 2 + (floatFlag && bits == 32 ? 1 : 0);
  return D3D9FilterWorkGraphs[((format * 18 + e) * 18 + f) * 2 + (slot ? 1 : 0)];
}

// The render surface of a pass destination: the screen's, a graph's (its multisample surface when it has one) or
// a shadow map's; null when the handle is none of them.
IDirect3DSurface9* DestinationSurface(int destination) {
  // -2 stands for the screen: the sub back buffer when there is one, else the back buffer.
  if (destination == -2) return D3D9Scene.subBackBuffer != nullptr ? D3D9Scene.subBackBuffer : D3D9Module.backBuffer;
  if (GRAPH_HANDLE_DATA* g = GetGraphHandleData(destination)) {
    D3D9_TEXTURE_RECORD* r = FirstRecord(g);
    if (r == nullptr) return nullptr;
    // A multisampled graph is drawn into its multisample surface, and RenderRect resolves that
    // surface into the texture after each draw.
    if (IsGraphMultiSampleTexture(destination) && r->multisampleSurface != nullptr) return r->multisampleSurface;
    return r->surfaces[0];
  }
  if (SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(destination)) return Graphics_D3D9_ShadowMapArea(s)->Surface();
  return nullptr;
}

// A multisampled graph's render surface resolved into its texture surface.
void ResolveMultisample(int graph) {
  // The scene is ended before StretchRect. When the graph is bound as target 0, the face bound
  // there (0..5) receives the resolve. Any other face, or a face without a surface, falls back to
  // surface 0.
  D3D9_TEXTURE_RECORD* r = FirstRecord(GetGraphHandleData(graph));
  if (r == nullptr || r->multisampleSurface == nullptr) return;
  Graphics_D3D9_Device_EndSceneOnce();
  const int face = DrawSettings.renderTargetGraph[0] == graph ? DrawSettings.renderTargetSurface[0] : 0;
  IDirect3DSurface9* into = face >= 0 && face < 6 && r->surfaces[face] != nullptr ? r->surfaces[face] : r->surfaces[0];
  D3D9Api_Device_StretchRect(r->multisampleSurface, nullptr, into, nullptr, D3DTEXF_NONE);
}

// The cached shader of a cache slot, loaded by name when the slot is negative; -1 (logged with `failure`, which
// takes the name) when it cannot be made.
int ShaderOfName(const char* name, int slot, const char16_t* failure = u"フィルター用シェーダーの作成に失敗しました %s") {
  // A slot outside the table gives -1 without a load. A live cached handle is reused across runs.
  // After a failed load the slot is set back to -1, so the next call tries again, and the name is
  // converted to UTF-16 for the log.
  if (slot < 0 || slot >= IMAGE_FILTER_SHADER_SLOTS) return -1;
  int& cached = ImageFilterShaderHandles[slot];
  if (cached >= 0 && GetShaderHandleData(cached) != nullptr) return cached;
  cached = ImageFilter_D3D9_LoadShader(name, kPixelShaderKind);
  if (cached < 0) {
    char16_t wide[64] = {};
    TranscodeString(name, -1, TEXT_ENCODING_UTF8, wide, static_cast<int>(sizeof(wide)), TEXT_ENCODING_UTF16LE);
    LogWriteFormatUTF16LE(failure, wide);
    cached = -1;
    return -1;
  }
  HandleSetLostFlag(cached, &cached);
  return cached;
}

// The cached shader of a table entry.
int ShaderOf(int shader) {
  // Entries outside the table give -1 and leave the cache untouched.
  if (shader < 0 || shader >= D3D9_FILTER_SHADER_COUNT) return -1;
  return ShaderOfName(D3D9FilterShaderNames[shader], D3D9_FilterShaderSlot(shader));
}

// One filter pass by the bodies' protocol: the device check, the sampling mode, the shader, the saved user
// shaders, the constants from c0, the draw, and everything given back. second: the graph of user stage 1 (-1 for
// none) when stages is 2.
struct PASS {
  int shader;  // a table entry, or -1 with `made`

  // With false, the draw filter mode is switched to 0 for this pass and stays so until the run's
  // end gives back the saved mode. With true, the pass keeps the run's bilinear mode 1, set by
  // PushBaseDrawParams.
  bool bilinear;
  const float* constants;  // registers x 4 floats
  int registers;
  int stages = 1;
  int second = -1;
  // The quad is drawn at the source rectangle's size divided by this value.
  int divisor = 1;
  // The body's own vertex list, drawn with an 84-byte stride in place of the quad built by
  // RenderRect.
  const void* vertices = nullptr;
  int made = -1;  // a shader handle the body made itself
};
// Returns -1 when the device is not ready or the shader cannot be had, else the draw's result. The
// user's vertex and pixel shaders and the first p.stages texture stages are saved before the pass
// and restored after it, so the program's shader choice is left as it was. Constants go into the
// filter set from c0, and that range is released once the draw is done.
int RunPass(GRAPHFILTER_INFO* info, const PASS& p) {
  if (!Graphics_Api_IsDeviceReady()) return -1;
  if (!p.bilinear) SetDrawFilterMode(0);
  const int shader = p.shader >= 0 ? ShaderOf(p.shader) : p.made;
  if (shader < 0) return -1;
  GRAPHFILTER_USER_SHADER_SAVE save{};
  save.vertexShader = UserShaders.vertexShader;
  save.pixelShader = UserShaders.pixelShader;
  save.count = p.stages;
  for (int i = 0; i < save.count; ++i) save.textureStages[i] = UserShaders.textureStage[i];
  Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 0x3);
  if (p.registers > 0) {
    Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT, D3D9_CONSTANT_SET_FILTER, 0,
                                    p.constants, p.registers, 1);
  }
  SelectPixelShaderHandle(shader);
  // A second stage with no graph is cleared with -1.
  if (p.stages == 2) SetShaderTextureStage(1, p.second >= 0 ? p.second : -1);
  // A draw that found no source or destination fails the pass: it must not read as success.
  const int drawn = ImageFilter_D3D9_RenderRect(info, p.divisor, p.vertices);
  ImageFilter_D3D9_RestoreUserShaders(&save);
  if (p.registers > 0) {
    Graphics_D3D9_ShaderConst_ReleaseRange(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT,
                                           D3D9_CONSTANT_SET_FILTER, 0, p.registers);
  }
  return drawn;
}

// The built quad's vertex.
struct QUAD_VERTEX {
  float x, y, z, rhw;
  D3DCOLOR diffuse, specular;
  float u0, v0, u1, v1;
};
// The layout is XYZRHW, diffuse, specular and two coordinate pairs: 4 + 1 + 1 + 4 = 10 four-byte
// values, which is 40 bytes. This matches the FVF that RenderRect sets for the built quad.
static_assert(sizeof(QUAD_VERTEX) == 40);

// The blend graph's rectangle of a blend run as texture coordinates (left, top, right, bottom): its first tile's
// whole area, or from the blend position to the blend end or over the source rectangle's size.
void BlendCoordinates(const GRAPHFILTER_INFO* info, float b[4]) {
  // b is left as the caller set it (zeros in RenderRect) when the blend graph is missing, has no
  // draw info or has no texture size. For example, with the tile at srcX 0 on a texture 256 wide,
  // blendX 16, a source 100 wide and no end flag, left is 16 / 256 = 0.0625 and right is 116 / 256
  // = 0.453125.
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(info->blendGraph);
  int tw = 0, th = 0;
  if (g == nullptr || g->drawInfoCount < 1 || !ImageFilter_TextureSize(info->blendGraph, &tw, &th) || tw <= 0 ||
      th <= 0) {
    return;
  }
  const GRAPH_TILE_DRAW_INFO& e = g->drawInfo[0];
  RECT r{e.srcX, e.srcY, e.srcX + e.width, e.srcY + e.height};
  if (info->blendPositionFlag) {
    r.left = e.srcX + info->blendX;
    r.top = e.srcY + info->blendY;
    r.right = info->blendEndFlag ? e.srcX + info->blendEndX : r.left + (info->sourceX2 - info->sourceX1);
    r.bottom = info->blendEndFlag ? e.srcY + info->blendEndY : r.top + (info->sourceY2 - info->sourceY1);
  }
  const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
  b[0] = static_cast<float>(r.left) / fw;
  b[1] = static_cast<float>(r.top) / fh;
  b[2] = static_cast<float>(r.right) / fw;
  b[3] = static_cast<float>(r.bottom) / fh;
}

// Each texture tile of the source graph drawn at its own position into the work graph, straight on the device
// through the immediate vertex list.
void CopyTilesInto(int sourceHandle, int work) {
  // Returns at once when the work graph has no surface or the source is gone, and otherwise leaves
  // the work graph bound as target 0. Each tile's corners come from its draw info, shifted by -0.5
  // so that texels fall on pixels, in opaque white so the colours pass unchanged.
  D3D9_TEXTURE_RECORD* into = FirstRecord(GetGraphHandleData(work));
  GRAPH_HANDLE_DATA* source = GetGraphHandleData(sourceHandle);
  if (into == nullptr || into->surfaces[0] == nullptr || source == nullptr) return;
  Graphics_D3D9_StateCache_SetRenderTarget(into->surfaces[0], 0);
  Graphics_D3D9_Device_BeginSceneOnce();
  for (int i = 0; i < source->drawInfoCount; ++i) {
    const GRAPH_TILE_DRAW_INFO& t = source->drawInfo[i];
    VERTEX2D v[4];
    for (int c = 0; c < 4; ++c) {
      const GRAPH_TILE_VERTEX& g = t.vertex[c];
      v[c] = VERTEX2D{g.x - 0.5f, g.y - 0.5f, 0.0f, 1.0f, 255, 255, 255, 255, g.u, g.v};
    }
    // Drawn with its alpha: the run's blend mode writes what it reads and its alpha test passes everything.
    Graphics_D3D9_Prim_DrawVertexListImmediate(v, 4, D3DPT_TRIANGLESTRIP, source, D3D9_DRAW_TRANSPARENT, 0, 0, 0, 0,
                                               i, 0);
  }
}

bool IsWorkGraph(int handle) {
  if (handle < 0) return false;
  // A handle is a work graph when any cached entry holds it, whatever the entry's format or slot.
  for (int entry : D3D9FilterWorkGraphs) {
    if (entry == handle) return true;
  }
  return false;
}

// The pass's source rectangle drawn unchanged where the pass writes in its destination.
void CopyPassSourceInto(const GRAPHFILTER_INFO* info) {
  // Does nothing when the source, the destination or the texture size is missing. The quad sits at
  // the pass position with the source rectangle's size, and its coordinates are that rectangle
  // over the texture size. The draw mode is 0 during the copy and is given back afterwards, so the
  // copy is not softened by the run's bilinear mode.
  GRAPH_HANDLE_DATA* source = GetGraphHandleData(info->source);
  IDirect3DSurface9* target = DestinationSurface(info->destination);
  int tw = 0, th = 0;
  if (source == nullptr || target == nullptr || !ImageFilter_TextureSize(info->source, &tw, &th) || tw <= 0 || th <= 0) return;
  Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  Graphics_D3D9_Device_BeginSceneOnce();
  const POINT at = ImageFilter_PassPosition(info);
  const float left = static_cast<float>(at.x) - 0.5f, top = static_cast<float>(at.y) - 0.5f;
  const float right = left + static_cast<float>(info->sourceX2 - info->sourceX1);
  const float bottom = top + static_cast<float>(info->sourceY2 - info->sourceY1);
  const float u1 = static_cast<float>(info->sourceX1) / static_cast<float>(tw);
  const float u2 = static_cast<float>(info->sourceX2) / static_cast<float>(tw);
  const float v1 = static_cast<float>(info->sourceY1) / static_cast<float>(th);
  const float v2 = static_cast<float>(info->sourceY2) / static_cast<float>(th);
  VERTEX2D v[4] = {{left, top, 0.0f, 1.0f, 255, 255, 255, 255, u1, v1},
                   {right, top, 0.0f, 1.0f, 255, 255, 255, 255, u2, v1},
                   {left, bottom, 0.0f, 1.0f, 255, 255, 255, 255, u1, v2},
                   {right, bottom, 0.0f, 1.0f, 255, 255, 255, 255, u2, v2}};
  const int previous = DrawSettings.drawMode;
  SetDrawFilterMode(0);
  Graphics_D3D9_Prim_DrawVertexListImmediate(v, 4, D3DPT_TRIANGLESTRIP, source, D3D9_DRAW_TRANSPARENT, 0, 0, 0, 0, 0,
                                             0);
  SetDrawFilterMode(previous);
}

}  // namespace

int D3D9_FilterShaderSlot(int shader) { return ImageFilter_EntrySlot(shader); }

// Returns -1 when the shader code is not set up, the name is null or empty, or no code has that
// name; otherwise a new shader handle made from the code in memory.
int ImageFilter_D3D9_LoadShader(const char* name, int kind) {
  if (!Graphics_D3D9_ShaderCode_IsSetUp() || name == nullptr || *name == 0) return -1;
  int size = 0;
  const void* code = Graphics_D3D9_ShaderCode_FindModel(name, &size);
  if (code == nullptr || size <= 0) return -1;
  return MakeShaderHandleFromMemory(kind, code, size, 0, 0, 0);
}

int ImageFilter_D3D9_GetWorkTexture(int floatFlag, int bits, int width, int height, int slot) {
  // Work graphs have power-of-two sizes built from the exponents of the width and height, so one
  // graph serves every request that rounds to the same size. There is one graph for each format
  // class, size and slot; it is made on first use and kept while its handle lives.
  const int e = ImageFilter_WorkSizeLog(width), f = ImageFilter_WorkSizeLog(height);
  const int w = 1 << e, h = 1 << f;
  int& entry = WorkGraphEntry(floatFlag, bits, e, f, slot);
  // A pending load of the cached graph completes inside the look-up.
  if (entry >= 0 && GetGraphHandleData(entry) != nullptr) return entry;
  GRAPH_CREATE_PARAM param{};
  // Every class starts from a 32-bit screen-like parameter. The float classes become four drawable
  // float channels of the requested bits.
  Graphics_InitScreenCreateParam(&param, 32, 1);
  if (floatFlag) {
    param.drawableFloat = 1;
    param.drawableChannelCount = 4;
    param.channelBits = bits;
  }
  entry = MakeEmptyGraphWithParam(&param, w, h, 0, 0, 0, 0, nullptr);
  if (entry < 0) {
    LogWriteFormatUTF16LE(u"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d", w, h);
    entry = -1;
    return -1;
  }
  HandleSetLostFlag(entry, &entry);
  return entry;
}

void ImageFilter_D3D9_PushBaseDrawParams(GRAPHFILTER_PASS_STATE* state, int blendMode) {
  // Targets from the device's count, clamped to 1..8, are saved, and the rest are stored as null.
  // Targets 1 and up are unbound, so filters draw into target 0 alone.
  const int targets = std::clamp(GraphicsDeviceCaps.renderTargetCount, 1, 8);
  for (int i = 0; i < 8; ++i) state->renderTargets[i] = i < targets ? D3D9DeviceState.renderTargets[i] : nullptr;
  for (int i = 1; i < targets; ++i) {
    if (D3D9DeviceState.renderTargets[i] != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
  }
  state->depthTest2D = DrawSettings.depth2DEnable;
  state->blendMode = DrawSettings.blendMode;
  state->blendParam = DrawSettings.blendParam;
  state->drawMode = DrawSettings.drawMode;
  state->alphaTestMode = DrawSettings.alphaTestMode;
  state->alphaTestRef = DrawSettings.alphaTestRef;
  state->fog = DrawSettings.fogEnable;
  state->lighting = Camera.lightingOff ? 0 : 1;
  // Each pass then runs with no 2D depth test, the result blend mode at 255 (14 when 0 is given),
  // filter mode 1, alpha test 8, and fog and lighting off.
  Enable2DDepthTest(0);
  SelectDrawBlendMode(blendMode == 0 ? 14 : blendMode, 255);
  SetDrawFilterMode(1);
  SelectDrawAlphaTest(8, 0);
  SwitchFog(0);
  SwitchLighting(0);
  // The depth-stencil surface is taken off the device for the run. GetDepthStencilSurface adds a
  // reference, which PopBaseDrawParams releases.
  state->depthStencil = nullptr;
  if (D3D9Api_IsDeviceCreated()) {
    D3D9Api_Device_GetDepthStencilSurface(&state->depthStencil);
    D3D9Api_Device_SetDepthStencilSurface(nullptr);
  }
}

// Gives back what PushBaseDrawParams took. The depth-stencil surface comes first, with its
// reference released after it is set. The saved targets follow, with null ones skipped, and then
// the draw settings. The result is that of the 2D depth test setter.
int ImageFilter_D3D9_PopBaseDrawParams(GRAPHFILTER_PASS_STATE* state) {
  if (D3D9Api_IsDeviceCreated()) {
    D3D9Api_Device_SetDepthStencilSurface(state->depthStencil);
    if (state->depthStencil != nullptr) state->depthStencil->Release();
    state->depthStencil = nullptr;
  }
  const int targets = std::clamp(GraphicsDeviceCaps.renderTargetCount, 1, 8);
  for (int i = 0; i < targets; ++i) {
    if (state->renderTargets[i] != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(state->renderTargets[i], i);
  }
  // Binding render target 0 set the viewport to its whole surface: the draw area's comes back, sent for sure.
  const int force = D3D9DrawSettings.force;
  D3D9DrawSettings.force = 1;
  const RECT& area = DrawSettings.drawArea;
  Graphics_D3D9_StateCache_SetViewportRect(area.left, area.top, area.right, area.bottom);
  D3D9DrawSettings.force = force;
  SwitchLighting(state->lighting);
  SwitchFog(state->fog);
  SelectDrawAlphaTest(state->alphaTestMode, state->alphaTestRef);
  SetDrawFilterMode(state->drawMode);
  SelectDrawBlendMode(state->blendMode, state->blendParam);
  return Enable2DDepthTest(state->depthTest2D);
}

void ImageFilter_D3D9_RestoreUserShaders(const GRAPHFILTER_USER_SHADER_SAVE* save) {
  // At most two stages are restored, and a saved 0 is cleared as -1.
  for (int i = 0; i < save->count && i < 2; ++i) {
    SetShaderTextureStage(i, save->textureStages[i] == 0 ? -1 : save->textureStages[i]);
  }
  SelectVertexShaderHandle(save->vertexShader);
  SelectPixelShaderHandle(save->pixelShader);
}

int ImageFilter_D3D9_RunBegin(GRAPHFILTER_INFO* info, const IMAGE_FILTER_PARAMS* params) {
  // A blend run's type is a blend type, which numbers the blends, not the filters: one pass.
  const bool filter = info->blendFlag == 0;
  int passes = 1;
  if (filter && info->type == FILTER_GAUSS) passes = 2;
  if (filter && (info->type == FILTER_HSB || info->type == kPremultipliedHsb)) {
    passes = params != nullptr && params->hsbMode == 1 ? 1 : 2;
  }
  if (GraphicsShadersAvailable != 1) passes = 1;
  info->passCount = passes;
  info->workGraphFlag = 1;
  // A gradient graph that is also bound as target 0 is resolved, after the scene is ended, so the
  // pass samples what was drawn into it.
  if (filter && (info->type == FILTER_GRADIENT_MAP || info->type == kPremultipliedGradientMap) && params != nullptr) {
    const int gradient = params->gradientGraph;
    if (GetGraphHandleData(gradient) != nullptr && DrawSettings.renderTargetGraph[0] == gradient) {
      Graphics_D3D9_Device_EndSceneOnce();
      ResolveMultisample(gradient);
    }
  }
  Graphics_D3D9_Device_BeginSceneOnce();
  ImageFilter_D3D9_PushBaseDrawParams(&D3D9FilterPassState, info->resultBlendMode);
  return 0;
}

int ImageFilter_D3D9_RunEnd() {
  ImageFilter_D3D9_PopBaseDrawParams(&D3D9FilterPassState);
  // The passes set shaders, stages and blend states past the draw settings: those are sent again.
  Graphics_Api_ReapplyDeviceState();
  return 0;
}

// Chooses the pass's source and destination. A shadow map counts as 16-bit, and as float when its
// format is float. The screen counts as integer at its colour bits, or 16 when those are unset.
// Returns -1 when either handle is unknown or no work graph can be had.
int ImageFilter_D3D9_SetupPassTargets(GRAPHFILTER_INFO* info, int* passSource, int* passDestination) {
  GRAPH_HANDLE_DATA* sourceGraph = GetGraphHandleData(info->source);
  SHADOWMAP_HANDLE_DATA* sourceShadow = sourceGraph != nullptr ? nullptr : GetShadowMapHandleData(info->source);
  if (sourceGraph == nullptr && sourceShadow == nullptr) return -1;
  const FORMAT_CLASS source =
      sourceGraph != nullptr ? GraphFormat(sourceGraph) : FORMAT_CLASS{sourceShadow->floatFormat != 0 ? 1 : 0, 16};
  FORMAT_CLASS destination{0, GraphicsSettings.screenColorBits != 0 ? GraphicsSettings.screenColorBits : 16};
  GRAPH_HANDLE_DATA* destinationGraph = nullptr;
  if (info->destination != -2) {
    destinationGraph = GetGraphHandleData(info->destination);
    SHADOWMAP_HANDLE_DATA* shadow = destinationGraph != nullptr ? nullptr : GetShadowMapHandleData(info->destination);
    if (destinationGraph == nullptr && shadow == nullptr) return -1;
    destination = destinationGraph != nullptr ? GraphFormat(destinationGraph)
                                              : FORMAT_CLASS{shadow->floatFormat != 0 ? 1 : 0, 16};
  }
  // Without shaders the pass writes straight into the destination.
  if (GraphicsShadersAvailable != 1) {
    *passDestination = info->destination;
    return 0;
  }
  // needsWork holds when a graph is filtered onto itself or into a graph that cannot be drawn on;
  // such a pass writes to slot 1.
  const bool destinationNotTarget =
      destinationGraph != nullptr && (destinationGraph->image == nullptr || !destinationGraph->image->format.drawable);
  const bool needsWork = sourceGraph != nullptr && info->destination != -2 &&
                         ((info->workGraphFlag == 1 && info->destination == info->source) || destinationNotTarget);
  // Passes whose parity matches the pass count write to work slot 0, so the last pass goes to the
  // destination itself. For example, a two-pass blur writes pass 0 into the work graph and pass 1
  // into the destination. A one-pass run goes straight to the destination unless needsWork holds.
  const bool parityWork = info->workGraphFlag == 1 && (info->pass % 2) == (info->passCount % 2);
  // On pass 0, a source made of several tiles or cut out of a larger texture is first gathered
  // into a work graph of its own size.
  const bool copySource = sourceGraph != nullptr && info->pass == 0 &&
                          (sourceGraph->drawInfoCount > 1 || sourceGraph->drawInfo[0].srcX != 0 ||
                           sourceGraph->drawInfo[0].srcY != 0);
  int destinationSlot = -1;
  if (!needsWork && !parityWork) {
    *passDestination = info->destination;
  } else {
    destinationSlot = needsWork && !parityWork ? 1 : 0;
    int w = 0, h = 0;
    // The work destination takes the graph's size when the source is copied, else the source
    // texture's size.
    if (copySource) {
      w = sourceGraph->width;
      h = sourceGraph->height;
    } else if (!ImageFilter_TextureSize(info->source, &w, &h)) {
      return -1;
    }
    *passDestination =
        ImageFilter_D3D9_GetWorkTexture(destination.floatFlag, destination.bits, w, h, destinationSlot);
    if (*passDestination < 0) return -1;
  }
  if (copySource) {
    // The copy goes to the slot that the destination does not use, so the pass never reads and
    // writes the same work graph.
    const int work = ImageFilter_D3D9_GetWorkTexture(source.floatFlag, source.bits, sourceGraph->width,
                                                     sourceGraph->height, destinationSlot == 0 ? 1 : 0);
    if (work < 0) return -1;
    *passSource = work;
    // Making the work graph may have moved the handle records: the source is looked up again.
    CopyTilesInto(info->source, work);
  }
  return 0;
}

int ImageFilter_D3D9_RenderRect(GRAPHFILTER_INFO* info, int divisor, const void* vertices) {
  if (GetGraphHandleData(info->source) == nullptr && GetShadowMapHandleData(info->source) == nullptr) return -1;
  IDirect3DSurface9* target = DestinationSurface(info->destination);
  if (target == nullptr) return -1;
  Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  // Without body vertices, the quad covers the source rectangle divided by the divisor at the pass
  // position, while its coordinates still span the whole rectangle. For example, a 256 x 128
  // source with divisor 4 gives a 64 x 32 quad, and 250 / 4 truncates to 62.
  const int k = divisor > 0 ? divisor : 1;
  QUAD_VERTEX quad[4];
  if (vertices == nullptr) {
    int tw = 1, th = 1;
    ImageFilter_TextureSize(info->source, &tw, &th);
    const float fw = static_cast<float>(std::max(tw, 1)), fh = static_cast<float>(std::max(th, 1));
    const int w = info->sourceX2 - info->sourceX1, h = info->sourceY2 - info->sourceY1;
    const POINT at = ImageFilter_PassPosition(info);
    const float left = static_cast<float>(at.x) - 0.5f, top = static_cast<float>(at.y) - 0.5f;
    const float right = static_cast<float>(at.x + w / k) - 0.5f, bottom = static_cast<float>(at.y + h / k) - 0.5f;
    const float u1 = static_cast<float>(info->sourceX1) / fw, u2 = static_cast<float>(info->sourceX2) / fw;
    const float v1 = static_cast<float>(info->sourceY1) / fh, v2 = static_cast<float>(info->sourceY2) / fh;
    // A blend run reads the blend graph through coordinate set 1: its rectangle as the Direct3D 11 filters take
    // it, over its texture's size.
    float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (info->blendFlag) BlendCoordinates(info, b);
    quad[0] = QUAD_VERTEX{left, top, 0.0f, 1.0f, 0, 0, u1, v1, b[0], b[1]};
    quad[1] = QUAD_VERTEX{right, top, 0.0f, 1.0f, 0, 0, u2, v1, b[2], b[1]};
    quad[2] = QUAD_VERTEX{left, bottom, 0.0f, 1.0f, 0, 0, u1, v2, b[0], b[3]};
    quad[3] = QUAD_VERTEX{right, bottom, 0.0f, 1.0f, 0, 0, u2, v2, b[2], b[3]};
  }
  SetShaderTextureStage(0, info->source);
  // Vertices and model draws still waiting in the batches are drawn first, so they land before the
  // target and states change.
  Graphics_FlushPendingVertices();
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
  Graphics_D3D9_Device_BeginSceneOnce();
  Graphics_D3D9_Batch_ApplyDrawSettingsForShader(0, 0, 1, 1);
  if (vertices != nullptr) {
    // Body vertices hold XYZRHW, diffuse and eight coordinate pairs: 4 + 1 + 16 four-byte values =
    // 84 bytes, the SCALE_VERTEX stride.
    Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX8);
    D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, 84);
  } else {
    Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QUAD_VERTEX));
  }
  ++D3D9DrawCalls;
  // A multisampled destination is resolved after every pass, so the next pass and the final copy
  // read what was drawn.
  if (info->destination != -2 && IsGraphMultiSampleTexture(info->destination)) ResolveMultisample(info->destination);
  return 0;
}

int ImageFilter_D3D9_FinishRun(GRAPHFILTER_INFO* info, int lastDestination, int result) {
  // The copy is skipped after a failure or when there are no shaders. It is also skipped when the
  // last pass already wrote the destination, except in a run that filters a graph onto itself with
  // work graphs. The result is 0 in every case.
  if (result < 0 || GraphicsShadersAvailable != 1) return 0;
  if (lastDestination == info->destination && !(info->workGraphFlag == 1 && info->source == info->destination)) {
    return 0;
  }
  // The copied size is the source rectangle divided by the scale factor. For example, 200 x 100
  // with factor 2 copies 100 x 50 at the destination position.
  const int k = info->scaleFactor > 0 ? info->scaleFactor : 1;
  const int x = info->destinationX, y = info->destinationY;
  Graphics_CopyDrawTargetToGraph(lastDestination, 0, 0, x, y, x + (info->sourceX2 - info->sourceX1) / k,
                                 y + (info->sourceY2 - info->sourceY1) / k, x, y, info->destination);
  return 0;
}

// ---- The filter kinds ----

int ImageFilter_D3D9_MonoTint(GRAPHFILTER_INFO* info, float cb, float cr) {
  // Two registers (8 floats) come from the shared constants, and the pass is point sampled.
  float c[8];
  ImageFilter_MonoConstants(cb, cr, c);
  return RunPass(info, PASS{IMAGE_FILTER_ENTRY_MONO, false, c, 2});
}

int ImageFilter_D3D9_GaussBlur(GRAPHFILTER_INFO* info, int size, float, const float* weights) {
  // A size of 16 or 32 picks its own shader, and any other size takes the 8-pixel one. c0 holds
  // the texture size and the byte-step flag, and c1 onward holds the weights packed four to a
  // register.
  const int index = size == 16 ? 1 : size == 32 ? 2 : 0;
  int W = 0, H = 0;
  if (!ImageFilter_TextureSize(info->source, &W, &H) || W <= 0 || H <= 0) W = H = 1;
  float c[21 * 4] = {};
  c[0] = static_cast<float>(W);
  c[1] = static_cast<float>(H);
  c[2] = ImageFilter_BlursInByteSteps(info) ? 1.0f : 0.0f;
  // Only the first width / 2 weights are the front end's: the rest of its table may hold an earlier blur's.
  const int n = (index == 0 ? 8 : index == 1 ? 16 : 32) / 2;
  for (int i = 0; i < n && weights != nullptr; ++i) c[4 + i] = weights[i];
  static constexpr float kTaps[16] = {0.0f,  1.5f,  3.5f,  5.5f,  7.5f,  9.5f,  11.5f, 13.5f,
                                      15.5f, 17.5f, 19.5f, 21.5f, 23.5f, 25.5f, 27.5f, 29.5f};
  // Registers c5..c20 hold the 16 tap offsets, in x on pass 0 and in y on pass 1. For example, on
  // a 256-wide texture tap 2 is 3.5 / 256 = 0.013671875.
  for (int i = 0; i < 16; ++i) {
    if (info->pass == 0) c[(5 + i) * 4] = kTaps[i] / static_cast<float>(W);
    else c[(5 + i) * 4 + 1] = kTaps[i] / static_cast<float>(H);
  }
  const int result = RunPass(info, PASS{IMAGE_FILTER_ENTRY_GAUSS + index, true, c, 21});
  if (result < 0 || info->pass != 0) return result;
  // The vertical pass reads rows below the filtered area: they repeat its last row. The row is read at its texel
  // centre, so that the bilinear mode of the run takes nothing of the row above, and drawn with its alpha (the
  // run's blend mode writes what it reads and its alpha test passes everything), so that the alpha repeats too.
  int tw = 0, th = 0;
  if (!ImageFilter_TextureSize(info->destination, &tw, &th) || tw <= 0 || th <= 0) return 0;
  const int w = info->sourceX2 - info->sourceX1, h = info->sourceY2 - info->sourceY1;
  const POINT at = ImageFilter_PassPosition(info);
  // There is no row to fill when the filtered area reaches the bottom of the texture.
  if (at.y + h >= th) return 0;
  const float left = static_cast<float>(at.x) - 0.5f, right = static_cast<float>(at.x + w) - 0.5f;
  const float top = static_cast<float>(at.y + h) - 0.5f, bottom = static_cast<float>(th) - 0.5f;
  const float u1 = static_cast<float>(at.x) / static_cast<float>(tw);
  const float u2 = static_cast<float>(at.x + w) / static_cast<float>(tw);
  const float v = (static_cast<float>(at.y + h) - 0.5f) / static_cast<float>(th);
  const VERTEX2D edge[4] = {{left, top, 0.0f, 1.0f, 255, 255, 255, 255, u1, v},
                            {right, top, 0.0f, 1.0f, 255, 255, 255, 255, u2, v},
                            {left, bottom, 0.0f, 1.0f, 255, 255, 255, 255, u1, v},
                            {right, bottom, 0.0f, 1.0f, 255, 255, 255, 255, u2, v}};
  // Under a white draw bright, so that the program's tint does not colour the copied row.
  const int bright = DrawSettings.bright;
  SetDrawBrightness(255, 255, 255);
  DrawScreenVertexList(edge, 4, D3DPT_TRIANGLESTRIP, info->destination, 1);
  Graphics_FlushPendingVertices();
  // The saved bright is 0xRRGGBB, split back into its three bytes.
  SetDrawBrightness((bright >> 16) & 0xFF, (bright >> 8) & 0xFF, bright & 0xFF);
  return 0;
}

int ImageFilter_D3D9_DownScale(GRAPHFILTER_INFO* info, int factor) {
  if (!IsValidGraphHandle(info->source)) return -1;
  // The sample offsets, one register each, are in texels over the texture size. Factor 2 and any
  // unknown factor use one sample at 0, 0. Factor 4 uses a 2 x 2 grid at ±1, and factor 8 a 4 x 4
  // grid at ±1 and ±3. The quad shrinks by 2, 4 or 8 to match.
  const int index = factor == 4 ? 1 : factor == 8 ? 2 : 0;
  int W = 1, H = 1;
  QueryGraphTextureSize(info->source, &W, &H);
  const float fw = static_cast<float>(std::max(W, 1)), fh = static_cast<float>(std::max(H, 1));
  float c[16 * 4] = {};
  int registers = 0;
  const auto add = [&](int x, int y) {
    c[registers * 4] = static_cast<float>(x) / fw;
    c[registers * 4 + 1] = static_cast<float>(y) / fh;
    ++registers;
  };
  if (index == 0) add(0, 0);
  if (index == 1) {
    for (int y : {-1, 1}) {
      for (int x : {-1, 1}) add(x, y);
    }
  }
  if (index == 2) {
    for (int y : {-3, -1, 1, 3}) {
      for (int x : {-3, -1, 1, 3}) add(x, y);
    }
  }
  PASS p{IMAGE_FILTER_ENTRY_DOWN_SCALE + index, true, c, registers};
  p.divisor = index == 0 ? 2 : index == 1 ? 4 : 8;
  return RunPass(info, p);
}

int ImageFilter_D3D9_BrightnessClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fill,
                                    const float* color, int premultiplied) {
  // Comparison 5 picks the greater-than shaders and any other value less-than; fill 1 picks the
  // fill variants.
  const int greater = comparison == 5 ? 1 : 0, withFill = fill == 1 ? 1 : 0;
  // Without a fill the clipped pixels keep what the pass destination holds. A work graph standing in for a graph
  // filtered onto itself holds nothing of it yet: the source rectangle goes in first, or the end of the run would
  // copy stale pixels back.
  if (!withFill && Graphics_Api_IsDeviceReady() && IsWorkGraph(info->destination)) CopyPassSourceInto(info);
  float c[12];
  ImageFilter_BrightClipConstants(threshold, color, c);
  // The entry is base + (greater * 2 + fill) * 2 + premultiplied. For example, greater with fill
  // on premultiplied colour gives base + 7, which is BrightClipFillGreater_PMA.
  const int shader = IMAGE_FILTER_ENTRY_BRIGHT_CLIP + (greater * 2 + withFill) * 2 + (premultiplied ? 1 : 0);
  return RunPass(info, PASS{shader, false, c, 3});
}

int ImageFilter_D3D9_BrightnessRescale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied) {
  float c[4];
  ImageFilter_BrightnessScaleConstants(minimum, maximum, c);
  return RunPass(info, PASS{IMAGE_FILTER_ENTRY_BRIGHT_SCALE + (premultiplied ? 1 : 0), false, c, 1});
}

int ImageFilter_D3D9_HueSatBright(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                                  int premultiplied) {
  // Mode 0: the brightness in pass 0, the HSL round trip in pass 1; mode 1: the hue lock in one pass.
  const int shader = mode == 1 ? 2 : (info->pass == 0 ? 0 : 1);
  float c[12];
  ImageFilter_HsbConstants(hue, saturation, brightness, c);
  // Shader 0, 1 or 2, doubled, lands on the RGB_TO_HSB, HSB_TO_RGB or HLOCK pair, and
  // premultiplied colour adds 1.
  return RunPass(info, PASS{IMAGE_FILTER_ENTRY_HSB + shader * 2 + (premultiplied ? 1 : 0), false, c, 3});
}

int ImageFilter_D3D9_InvertColors(GRAPHFILTER_INFO* info, int premultiplied) {
  return RunPass(info, PASS{IMAGE_FILTER_ENTRY_INVERT + (premultiplied ? 1 : 0), false, nullptr, 0});
}

int ImageFilter_D3D9_Levels(GRAPHFILTER_INFO* info, float inLow, float inHigh, float, float outLow, float outHigh,
                            int premultiplied) {
  float c[4];
  ImageFilter_LevelsConstants(inLow, inHigh, outLow, outHigh, c);
  PASS p{IMAGE_FILTER_ENTRY_LEVEL + (premultiplied ? 1 : 0), true, c, 1};
  p.stages = 2;
  // Stage 2 takes the level graph held in its shader slot, and the pass is bilinear.
  p.second = ImageFilterShaderHandles[IMAGE_FILTER_SLOT_LEVEL_GRAPH];
  return RunPass(info, p);
}

int ImageFilter_D3D9_TwoTone(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above,
                             int premultiplied) {
  float c[12];
  ImageFilter_TwoToneConstants(threshold, below, above, c);
  return RunPass(info, PASS{IMAGE_FILTER_ENTRY_TWO_COLOR + (premultiplied ? 1 : 0), false, c, 3});
}

int ImageFilter_D3D9_GradientLookup(GRAPHFILTER_INFO* info, int graph, int reverse, int premultiplied) {
  // As on Direct3D 11: without its gradient the pass would map every pixel through an empty texture.
  int w = 0, h = 0;
  if (!IsValidGraphHandle(graph) || QueryGraphSize(graph, &w, &h) < 0) return -1;
  float c[8];
  // The constants are built from the gradient graph's width.
  ImageFilter_GradientMapConstants(w, c);
  PASS p{IMAGE_FILTER_ENTRY_GRADIENT_MAP + (reverse ? 2 : 0) + (premultiplied ? 1 : 0), false, c, 2};
  p.stages = 2;
  p.second = graph;
  return RunPass(info, p);
}

int ImageFilter_D3D9_ReplaceColor(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied) {
  float c[8];
  ImageFilter_ReplaceConstants(find, write, c);
  return RunPass(info, PASS{IMAGE_FILTER_ENTRY_REPLACEMENT + (premultiplied ? 1 : 0), false, c, 2});
}

int ImageFilter_D3D9_ToPremultipliedAlpha(GRAPHFILTER_INFO* info) {
  return RunPass(info, PASS{IMAGE_FILTER_ENTRY_PREMUL_ALPHA, false, nullptr, 0});
}

int ImageFilter_D3D9_ToStraightAlpha(GRAPHFILTER_INFO* info) {
  return RunPass(info, PASS{IMAGE_FILTER_ENTRY_INTERP_ALPHA, false, nullptr, 0});
}

int ImageFilter_D3D9_YuvToRgb(GRAPHFILTER_INFO* info, int uvGraph) {
  const int r = info->type == FILTER_YUV_TO_RGB_RRA || info->type == FILTER_Y2UV1_TO_RGB_RRA ? 1 : 0;
  const int withUv = uvGraph >= 0 ? 1 : 0;
  float c[8];
  const int registers = ImageFilter_YuvConstants(info->source, uvGraph, r, c);
  // The entry is base + withUv + 2 * r: Y2uv2ToRgb without a uv graph, Y2uv1ToRgb with one, and
  // the _RRA pair when r is 1. The register count comes from the constant builder.
  PASS p{IMAGE_FILTER_ENTRY_Y2UV + withUv + 2 * r, false, c, registers};
  p.stages = 2;
  p.second = withUv ? uvGraph : -1;
  return RunPass(info, p);
}

namespace {

// The scalers' own four vertices: x, y, z, rhw, diffuse and eight coordinate pairs, each the corner's base
// coordinate moved by its set's tap.
struct SCALE_VERTEX {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float uv[8][2];
};
// 4 + 1 + 16 four-byte values make the 84-byte stride used in RenderRect.
static_assert(sizeof(SCALE_VERTEX) == 84);

int ScaleBody(GRAPHFILTER_INFO* info, int width, int height, bool bicubic) {
  // Draws the whole texture over width x height. Corner i takes bit 0 as right and bit 1 as
  // bottom. Each coordinate set is offset from the corner by its tap in texels. c0 holds the
  // texture size, and c1.x holds one texel in u for Lanczos or two for bicubic. For example,
  // bicubic set 0 at the left corner of a 128-wide texture gives u = -1.5 / 128 = -0.01171875.
  int W = 1, H = 1;
  if (!ImageFilter_TextureSize(info->source, &W, &H) || W <= 0 || H <= 0) W = H = 1;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  const float c[8] = {fw, fh, 0.0f, 0.0f, (bicubic ? 2.0f : 1.0f) / fw, 0.0f, 0.0f, 0.0f};
  static constexpr float kBicubic[8][2] = {{-1.5f, -1.5f}, {-1.5f, -0.5f}, {-1.5f, 0.5f}, {-1.5f, 1.5f},
                                           {-0.5f, -1.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {-0.5f, 1.5f}};
  // Lanczos uses six taps along v, and its last two sets stay at the corner.
  static constexpr float kLanczos[8][2] = {{-0.5f, -2.5f}, {-0.5f, -1.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f},
                                           {-0.5f, 1.5f},  {-0.5f, 2.5f},  {0.0f, 0.0f},   {0.0f, 0.0f}};
  const auto& taps = bicubic ? kBicubic : kLanczos;
  SCALE_VERTEX v[4]{};
  for (int i = 0; i < 4; ++i) {
    const float bu = static_cast<float>(i & 1), bv = static_cast<float>(i >> 1);
    v[i].x = bu * static_cast<float>(width) - 0.5f;
    v[i].y = bv * static_cast<float>(height) - 0.5f;
    v[i].rhw = 1.0f;
    for (int s = 0; s < 8; ++s) {
      v[i].uv[s][0] = bu + taps[s][0] / fw;
      v[i].uv[s][1] = bv + taps[s][1] / fh;
    }
  }
  PASS p{bicubic ? IMAGE_FILTER_ENTRY_BICUBIC : IMAGE_FILTER_ENTRY_LANCZOS3, false, c, 2};
  p.vertices = v;
  return RunPass(info, p);
}

}  // namespace

int ImageFilter_D3D9_BicubicScale(GRAPHFILTER_INFO* info, int width, int height) {
  return ScaleBody(info, width, height, true);
}

int ImageFilter_D3D9_Lanczos3Scale(GRAPHFILTER_INFO* info, int width, int height) {
  return ScaleBody(info, width, height, false);
}

int ImageFilter_D3D9_BlendGeneric(GRAPHFILTER_INFO* info, int) {
  // The type is checked against the blend table. The blend shader is loaded by name into the slot
  // at blend base + type. The ratio fills all four components of c0, and the blend graph goes to
  // stage 2. A shader that cannot be made makes RunPass return -1.
  if (!Graphics_Api_IsDeviceReady() || info->type < 0 || info->type > IMAGE_BLEND_TYPE_MAX) return -1;
  const float r = info->blendRatio;
  const float c[4] = {r, r, r, r};
  PASS p{-1, true, c, 1};
  p.stages = 2;
  p.second = info->blendGraph;
  p.made = ShaderOfName(ImageFilterBlendEntryNames[info->type], IMAGE_FILTER_SLOT_BLEND + info->type);
  return RunPass(info, p);
}

int ImageFilter_D3D9_BlendSelectChannels(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                         int premultiplied) {
  if (!Graphics_Api_IsDeviceReady()) return -1;
  IMAGE_FILTER_MIX_PLAN plan;
  ImageFilter_PlanChannelMix(red, green, blue, alpha, premultiplied, &plan);
  PASS p{-1, true, nullptr, 1};
  if (plan.kind == IMAGE_FILTER_MIX_NAMED) {
    p.made = ShaderOfName(plan.name, plan.slot, u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s");
  } else {
    // No precompiled selections here: the general entry draws them from the same selectors.
    const int pm = premultiplied ? 1 : 0;
    p.made = ShaderOfName(ImageFilterChannelMixEntryNames[pm], IMAGE_FILTER_SLOT_MIX_GENERAL + pm);
  }
  if (p.made < 0) return -1;
  const int* sel = plan.selectors;
  // Each channel selector goes into c0 with 0.5 added.
  const float c[4] = {sel[0] + 0.5f, sel[1] + 0.5f, sel[2] + 0.5f, sel[3] + 0.5f};
  p.constants = c;
  // When the plan asks for an exchange, the source and the blend graph are swapped for the pass
  // and swapped back whatever the result, so the caller's info is left as it was.
  if (plan.exchange) std::swap(info->source, info->blendGraph);
  p.stages = 2;
  p.second = info->blendGraph;
  const int result = RunPass(info, p);
  if (plan.exchange) std::swap(info->source, info->blendGraph);
  return result;
}

namespace {

IMAGE_FILTER_BACK_END MakeFilterBackEnd() {
  // The table is value-initialised, so any member not set here stays null.
  IMAGE_FILTER_BACK_END b{};
  b.MonoTint = ImageFilter_D3D9_MonoTint;
  b.GaussBlur = ImageFilter_D3D9_GaussBlur;
  b.DownScale = ImageFilter_D3D9_DownScale;
  b.BrightnessClip = ImageFilter_D3D9_BrightnessClip;
  b.BrightnessRescale = ImageFilter_D3D9_BrightnessRescale;
  b.HueSatBright = ImageFilter_D3D9_HueSatBright;
  b.InvertColors = ImageFilter_D3D9_InvertColors;
  b.Levels = ImageFilter_D3D9_Levels;
  b.TwoTone = ImageFilter_D3D9_TwoTone;
  b.GradientLookup = ImageFilter_D3D9_GradientLookup;
  b.ReplaceColor = ImageFilter_D3D9_ReplaceColor;
  b.ToPremultipliedAlpha = ImageFilter_D3D9_ToPremultipliedAlpha;
  b.ToStraightAlpha = ImageFilter_D3D9_ToStraightAlpha;
  b.YuvToRgb = ImageFilter_D3D9_YuvToRgb;
  b.BicubicScale = ImageFilter_D3D9_BicubicScale;
  b.Lanczos3Scale = ImageFilter_D3D9_Lanczos3Scale;
  b.BlendGeneric = ImageFilter_D3D9_BlendGeneric;
  b.BlendSelectChannels = ImageFilter_D3D9_BlendSelectChannels;
  // Ambient occlusion and the float colour scale have no Direct3D 9 body: their dispatchers answer 0.
  b.PlanPasses = ImageFilter_D3D9_RunBegin;
  b.RoutePass = ImageFilter_D3D9_SetupPassTargets;
  b.EndPasses = ImageFilter_D3D9_RunEnd;
  b.FinalCopy = ImageFilter_D3D9_FinishRun;
  return b;
}

}  // namespace

// Built once during static initialisation.
const IMAGE_FILTER_BACK_END Direct3D9FilterBackEnd = MakeFilterBackEnd();
