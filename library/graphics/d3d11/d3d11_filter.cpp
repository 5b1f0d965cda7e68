// The filter archive's shaders, the work graphs, the filter draw, the pass routing and the filter bodies.
#include "library/graphics/d3d11/d3d11_filter.h"

#include "library/core/char_base_wrappers.h"
#include "library/core/char_code.h"
#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/file/archive_lookup.h"
#include "library/file/archive_reader.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_stretch_rect.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_math.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_constants.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/shader_handle.h"
#include "library/image/color_code.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

// Archive entry names indexed by filter entry number, which EntryShader hands to
// ImageFilter_D3D11_LoadShader. The bodies choose a variant by adding offsets to a base entry,
// such as + 1 for premultiplied, and the names run plain then _PMA to match, so the order here
// carries meaning.
const char* const D3D11FilterEntryNames[D3D11_FILTER_ENTRY_COUNT] = {
    "Mono.pso",
    "Gauss_08Pixel_PS.pso", "Gauss_16Pixel_PS.pso", "Gauss_32Pixel_PS.pso",
    "DownScaleX2.pso", "DownScaleX4.pso", "DownScaleX8.pso",
    "BrightClipLess.pso", "BrightClipLess_PMA.pso", "BrightClipFillLess.pso", "BrightClipFillLess_PMA.pso",
    "BrightClipGreater.pso", "BrightClipGreater_PMA.pso", "BrightClipFillGreater.pso",
    "BrightClipFillGreater_PMA.pso",
    "BrightnessScale.pso", "BrightnessScale_PMA.pso",
    "Hsb_HSB_BASE.pso", "Hsb_HSB_BASE_PMA.pso", "Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso", "", "",
    "Invert.pso", "Invert_PMA.pso",
    "Level.pso", "Level_PMA.pso",
    "TwoColor.pso", "TwoColor_PMA.pso",
    "GradientMap.pso", "GradientMap_PMA.pso", "GradientMapRev.pso", "GradientMapRev_PMA.pso",
    "Replacement.pso", "Replacement_PMA.pso",
    "PremultipliedAlpha.pso", "InterpolatedAlpha.pso",
    "Y2uv2ToRgb.pso", "Y2uv1ToRgb.pso", "Y2uv2ToRgb_RRA.pso", "Y2uv1ToRgb_RRA.pso",
    "Bicubic.pso", "Lanczos3.pso",
    "SSAO.pso", "SSAO_Blur.pso", "SSAO_MIX.pso",
    "FloatColorScale.pso",
};

// Work graph handles, one for each float flag, width log, height log and slot, laid out by
// WorkGraphEntry. ImageFilter_D3D11_GetWorkTexture fills an entry on demand, and IsWorkGraph scans
// all of them.
int D3D11FilterWorkGraphs[D3D11_WORK_GRAPH_ENTRIES];

// Entries 0, 32 and 63 are the effect's fixed samples; the others turn by the golden angle about the pole at heights
// spread by the golden ratio, each of length 0.1 + 0.9 (i / 64)^2.
const float D3D11SsaoKernel[64][4] = {
    {-0.079099f, 0.057714f, 0.020306f, 1.0f}, {-0.055761f, 0.051082f, 0.065767f, 1.0f},
    {0.008378f, -0.095461f, 0.031521f, 1.0f}, {0.030735f, 0.040089f, 0.088587f, 1.0f},
    {-0.086760f, -0.015347f, 0.054338f, 1.0f}, {0.087538f, -0.055684f, 0.019110f, 1.0f},
    {-0.018923f, 0.070391f, 0.079571f, 1.0f}, {-0.046932f, -0.090364f, 0.043599f, 1.0f},
    {0.033505f, 0.012236f, 0.108342f, 1.0f}, {-0.086609f, 0.035751f, 0.071394f, 1.0f},
    {0.049887f, -0.106607f, 0.031994f, 1.0f}, {0.021763f, 0.069385f, 0.103616f, 1.0f},
    {-0.100242f, -0.058092f, 0.062499f, 1.0f}, {0.132781f, -0.029192f, 0.017964f, 1.0f},
    {-0.059773f, 0.085021f, 0.098319f, 1.0f}, {-0.018036f, -0.139184f, 0.051326f, 1.0f},
    {0.052155f, 0.043956f, 0.140576f, 1.0f}, {-0.135792f, 0.005615f, 0.090893f, 1.0f},
    {0.118583f, -0.118006f, 0.036318f, 1.0f}, {-0.005301f, 0.114642f, 0.137787f, 1.0f},
    {-0.108992f, -0.130609f, 0.079781f, 1.0f}, {0.038014f, 0.005115f, 0.193127f, 1.0f},
    {-0.130560f, 0.090840f, 0.131459f, 1.0f}, {0.045372f, -0.201685f, 0.063423f, 1.0f},
    {0.059423f, 0.103701f, 0.192473f, 1.0f}, {-0.195051f, -0.062227f, 0.120033f, 1.0f},
    {0.222638f, -0.102864f, 0.040262f, 1.0f}, {-0.069891f, 0.167001f, 0.186869f, 1.0f},
    {-0.085445f, -0.237558f, 0.101952f, 1.0f}, {0.092220f, 0.048468f, 0.265051f, 1.0f},
    {-0.233113f, 0.061448f, 0.174757f, 1.0f}, {0.163235f, -0.253868f, 0.075657f, 1.0f},
    {0.004501f, 0.324601f, 0.015450f, 1.0f}, {-0.238786f, -0.184929f, 0.154580f, 1.0f},
    {0.350582f, -0.029045f, 0.039592f, 1.0f}, {-0.186540f, 0.201644f, 0.246628f, 1.0f},
    {0.001776f, -0.363966f, 0.124780f, 1.0f}, {0.127642f, 0.140707f, 0.352922f, 1.0f},
    {-0.350575f, -0.032491f, 0.223983f, 1.0f}, {0.339367f, -0.257567f, 0.083799f, 1.0f},
    {-0.053530f, 0.294248f, 0.338321f, 1.0f}, {-0.228514f, -0.363132f, 0.190304f, 1.0f},
    {0.128924f, 0.035333f, 0.468915f, 1.0f}, {-0.354144f, 0.181741f, 0.312835f, 1.0f},
    {0.175638f, -0.473752f, 0.144034f, 1.0f}, {0.114487f, 0.281235f, 0.452511f, 1.0f},
    {-0.445994f, -0.211365f, 0.274905f, 1.0f}, {0.553657f, -0.170698f, 0.083614f, 1.0f},
    {-0.219188f, 0.374006f, 0.423810f, 1.0f}, {-0.123162f, -0.573542f, 0.222973f, 1.0f},
    {0.217688f, 0.154635f, 0.591871f, 1.0f}, {-0.548538f, 0.068363f, 0.381256f, 1.0f},
    {0.438489f, -0.515155f, 0.155481f, 1.0f}, {0.016349f, 0.448320f, 0.559584f, 1.0f},
    {-0.467789f, -0.474686f, 0.323290f, 1.0f}, {0.092213f, 0.004715f, 0.759078f, 1.0f},
    {-0.462824f, 0.382408f, 0.512033f, 1.0f}, {0.107100f, -0.767639f, 0.248354f, 1.0f},
    {0.241745f, 0.351089f, 0.722831f, 1.0f}, {-0.721154f, -0.165936f, 0.447660f, 1.0f},
    {0.763436f, -0.432532f, 0.154891f, 1.0f}, {-0.193500f, 0.596466f, 0.669911f, 1.0f},
    {-0.361581f, -0.792733f, 0.364908f, 1.0f}, {-0.230385f, 0.924516f, 0.192770f, 1.0f},
};

namespace {

// The kind argument given to MakeShaderHandleFromMemory for every shader this file makes, both the
// archive shaders and the precompiled ones.
constexpr int kPixelShaderKind = 1;

// The shared entries have their slots there; the ambient occlusion and the float colour scale follow them.
int EntrySlot(int entry) {
  // The three ambient-occlusion entries, one per pass, take consecutive slots: D3D11_FE_SSAO + 2
  // maps to IMAGE_FILTER_SLOT_SSAO + 2.
  if (entry >= D3D11_FE_SSAO && entry < D3D11_FE_SSAO + 3) return IMAGE_FILTER_SLOT_SSAO + entry - D3D11_FE_SSAO;
  if (entry == D3D11_FE_FLOAT_COLOR_SCALE) return IMAGE_FILTER_SLOT_FLOAT_COLOR_SCALE;
  // Every other entry takes the slot that the shared ImageFilter_EntrySlot assigns.
  return ImageFilter_EntrySlot(entry);
}

// Entry points check this before writing constants or drawing, and RenderRect checks it again.
bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }

// The shader of a cache slot, loaded by name when the slot is negative; -1 (logged with `failure`, which takes the
// name) when it cannot be made.
int ShaderOf(const char* name, int slot,
             const char16_t* failure = u"フィルター用シェーダーの作成に失敗しました %s") {
  // A slot outside the handle table gives -1 with nothing logged and no load tried.
  if (slot < 0 || slot >= IMAGE_FILTER_SHADER_SLOTS) return -1;
  int& cached = ImageFilterShaderHandles[slot];
  // A cached handle is reused only while it still resolves to shader data; otherwise the shader is
  // loaded again into the same slot.
  if (cached >= 0 && GetShaderHandleData(cached)) return cached;
  cached = ImageFilter_D3D11_LoadShader(name, kPixelShaderKind);
  if (cached < 0) {
    // The log format is UTF-16, so the name goes in as a transcoded copy; the buffer holds 64
    // UTF-16 units and its size is passed in bytes (128).
    char16_t wide[64] = {};
    TranscodeString(name, -1, TEXT_ENCODING_UTF8, wide, static_cast<int>(sizeof(wide)), TEXT_ENCODING_UTF16LE);
    LogWriteFormatUTF16LE(failure, wide);
    // The slot stays negative, so the next call for this entry tries the load again and logs
    // again.
    cached = -1;
    return -1;
  }
  // The slot's own address is handed to HandleSetLostFlag with the handle, as
  // ImageFilter_D3D11_GetWorkTexture does for its work graphs.
  HandleSetLostFlag(cached, &cached);
  return cached;
}

int EntryShader(int entry) {
  // Entries outside the name table return -1 before any slot lookup.
  if (entry < 0 || entry >= D3D11_FILTER_ENTRY_COUNT) return -1;
  return ShaderOf(D3D11FilterEntryNames[entry], EntrySlot(entry));
}

// FilterConstants' registers c0.. written from the first register, the buffer uploaded.
void WriteConstants(int first, const float* values, int registers) {
  // Registers are 16-byte float4 rows in the filter constant buffer's system copy; nothing reaches
  // the device until UploadConstants.
  D3D11_CONSTANT_BUFFER* b = D3D11Buffers.library[D3D11_CONSTANTS_FILTER];
  // Without the buffer or its system copy, the write is dropped without notice.
  if (!b || !b->SystemCopy) return;
  // Example: first 4 with 8 registers covers bytes 64 to 191.
  const size_t at = static_cast<size_t>(first) * 16, bytes = static_cast<size_t>(registers) * 16;
  // A write that would run past the buffer is dropped whole, not cut short.
  if (at + bytes > b->Size) return;
  std::memcpy(b->SystemCopy + at, values, bytes);
  // Marks the copy for Graphics_D3D11_ConstantBuffer_Upload, so several writes can share one
  // upload.
  b->Dirty = 1;
}
void UploadConstants() {
  D3D11_CONSTANT_BUFFER* b = D3D11Buffers.library[D3D11_CONSTANTS_FILTER];
  if (b) Graphics_D3D11_ConstantBuffer_Upload(b);
}
// Each inner list fills one register from x onward, with missing components left zero: {{0.1f},
// {W, H}} writes c0 = (0.1, 0, 0, 0) and c1 = (W, H, 0, 0). Each inner list must hold at most four
// values, the size of v.
void SetRegisters(std::initializer_list<std::initializer_list<float>> registers, int first = 0) {
  int r = first;
  for (const auto& reg : registers) {
    float v[4] = {0, 0, 0, 0};
    int i = 0;
    for (float f : reg) v[i++] = f;
    WriteConstants(r++, v, 1);
  }
  // One upload after all the registers are written.
  UploadConstants();
}
// The first registers written from c0, the buffer uploaded.
void SetConstants(const float* values, int registers) {
  // Always starts at c0, so a later SetConstants of fewer registers leaves the registers above
  // untouched.
  WriteConstants(0, values, registers);
  UploadConstants();
}

// A valid graph's first tile, or a valid shadow map's colour objects: texture, shader-resource view and
// render-target view. False when the handle is neither.
bool TextureOf(int handle, ID3D11Texture2D** texture, ID3D11ShaderResourceView** view,
               ID3D11RenderTargetView** target) {
  // A graph handle is tried first; a graph without a first area gives false without trying the
  // shadow-map lookup.
  if (GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle)) {
    D3D11_GRAPH_TEXTURE* a = Graphics_D3D11_GraphFirstArea(g);
    if (!a) return false;
    *texture = a->Texture;
    // The view and the target are optional outputs; only the texture is required.
    if (view) *view = a->ShaderResourceView;
    // A graph with no render-target views yields a null target.
    if (target) *target = a->RenderTargetViews ? a->RenderTargetViews[0] : nullptr;
    return true;
  }
  // Reached only when the handle is not a graph; the shadow map is looked up again for its view.
  if (D3D11_SHADOWMAP_OBJECTS* o = Graphics_D3D11_ShadowMapDeviceObjects(GetShadowMapHandleData(handle))) {
    *texture = o->colourTexture;
    if (view) *view = Graphics_D3D11_ShadowMapView(GetShadowMapHandleData(handle));
    if (target) *target = o->colourTarget;
    return true;
  }
  return false;
}

// One pass through a filter entry: the shader (loaded when its slot is empty), the constants, one draw. -1 without
// a device, when the shader cannot be made or when the draw finds no source, destination or texture to use: a pass
// that drew nothing does not report success.
template <typename F>
int Pass(int entry, GRAPHFILTER_INFO* info, F writeConstants, int bilinear, int divisor = 1, int second = -1) {
  // Constants are written only after the device and the shader are known, so a failed pass leaves
  // the registers as they were.
  if (NoDevice()) return -1;
  const int shader = EntryShader(entry);
  if (shader < 0) return -1;
  // The lambda may write nothing, as NoConstants does or as DownScale's does for an unlisted
  // factor; the registers then keep earlier values.
  writeConstants();
  // The divisor shrinks the destination rectangle, and second names an extra graph sampled beside
  // the source. No depth, corner vertices or third graph are used.
  return ImageFilter_D3D11_RenderRect(shader, info, bilinear, divisor, second, 0, nullptr, -1, 0);
}
// Stands in for the constant writer of shaders that take no parameters.
void NoConstants() {}

bool IsWorkGraph(int handle) {
  if (handle < 0) return false;
  // A linear scan over every table entry; handles below zero never match.
  for (int entry : D3D11FilterWorkGraphs) {
    if (entry == handle) return true;
  }
  return false;
}

int& WorkGraphEntry(int floatFlag, int e, int f, int slot) {
  // Example: float flag 1, e 8, f 9 and slot 1 give ((324 + 144 + 9) * 2 + 1) = 955. The index
  // stays within the table only while e and f are below 18.
  return D3D11FilterWorkGraphs[((floatFlag ? 1 : 0) * 18 * 18 + e * 18 + f) * 2 + (slot ? 1 : 0)];
}

}  // namespace

// Exposes the slot mapping, including the ambient-occlusion and float-colour-scale slots, outside
// this file.
int D3D11_FilterEntrySlot(int entry) { return EntrySlot(entry); }

int ImageFilter_D3D11_LoadShader(const char* name, int kind) {
  // Needs the expanded base shader code and the filter block; an absent or empty name also gives
  // -1.
  if (!D3D11ShaderCode.BaseExpanded || !D3D11ShaderCode.FilterBlock || !name || !*name) return -1;
  uint32_t position = 0, size = 0;
  // The archive gives the entry's offset and size inside its in-memory image. A missing entry
  // returns -1 with no log here; ShaderOf does the logging.
  if (Archive_GetFileInfo(&D3D11FilterArchive, TEXT_ENCODING_UTF8, name, &position, &size) != 0) return -1;
  const uint8_t* image = Archive_GetFileImage(&D3D11FilterArchive);
  if (!image) return -1;
  // The shader is made straight from the archive bytes at image + position.
  return MakeShaderHandleFromMemory(kind, image + position, static_cast<int>(size), 0, 0, 0);
}

int ImageFilter_D3D11_GetWorkTexture(int floatFlag, int width, int height, int slot) {
  // Each side maps to a size log, and the work texture is the power of two 1 << e by 1 << f; for
  // example, e 9 and f 8 give 512 by 256.
  const int e = ImageFilter_WorkSizeLog(width), f = ImageFilter_WorkSizeLog(height);
  const int w = 1 << e, h = 1 << f;
  int& entry = WorkGraphEntry(floatFlag, e, f, slot);
  // The same float flag, size class and slot always give the same cached graph while it stays
  // valid.
  if (IsValidGraphHandle(entry)) return entry;
  GRAPH_CREATE_PARAM param{};
  // A 32-bit screen-type graph, with drawableFloat taken from the caller's float flag.
  Graphics_InitScreenCreateParam(&param, 32, 1);
  param.drawableFloat = floatFlag;
  entry = MakeEmptyGraphWithParam(&param, w, h, 0, 0, 0, 0, nullptr);
  // On failure the size is logged and the entry is set to -1, so the next request tries again.
  if (entry < 0) {
    LogWriteFormatUTF16LE(u"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d", w, h);
    entry = -1;
    return -1;
  }
  // Registered with HandleSetLostFlag, like the cache slots of the filter shaders.
  HandleSetLostFlag(entry, &entry);
  return entry;
}

int ImageFilter_D3D11_RenderRect(int shader, GRAPHFILTER_INFO* info, int bilinear, int divisor, int secondGraph,
                                 int secondDepth, const float* cornerVertices, int thirdGraph, int thirdWrap) {
  // Returns 0 after one StretchRect; every -1 below is a case where nothing is drawn.
  if (NoDevice() || !info) return -1;
  ID3D11Texture2D* source = nullptr;
  ID3D11ShaderResourceView* sourceView = nullptr;
  // The source must give both a texture and a shader-resource view.
  if (!TextureOf(info->source, &source, &sourceView, nullptr) || !source || !sourceView) return -1;
  ID3D11Texture2D* destination = nullptr;
  ID3D11RenderTargetView* destinationView = nullptr;
  // A destination of -2 means the screen target, taken from Graphics_D3D11_Target_ScreenObjects.
  if (info->destination == -2) {
    Graphics_D3D11_Target_ScreenObjects(false, &destination, nullptr, &destinationView);
  } else if (!TextureOf(info->destination, &destination, nullptr, &destinationView)) {
    return -1;
  }
  if (!destination || !destinationView) return -1;
  SHADER_HANDLE_DATA* s = GetShaderHandleData(shader);
  if (!s) return -1;
  // The pixel shader is the device object behind the shader handle.
  void** object = Graphics_D3D11_ShaderDeviceObject(s);
  ID3D11PixelShader* pixelShader = object ? static_cast<ID3D11PixelShader*>(*object) : nullptr;
  if (!pixelShader) return -1;
  // A divisor below 1 counts as 1.
  const int d = divisor > 0 ? divisor : 1;
  const RECT sourceRect{info->sourceX1, info->sourceY1, info->sourceX2, info->sourceY2};
  const POINT at = ImageFilter_PassPosition(info);
  // The destination keeps the pass position and takes the source size divided by the divisor. A
  // 256 by 128 source with divisor 4 at (10, 20) gives (10, 20)-(74, 52).
  const RECT destinationRect{at.x, at.y, at.x + (info->sourceX2 - info->sourceX1) / d,
                             at.y + (info->sourceY2 - info->sourceY1) / d};
  ID3D11Texture2D* second = nullptr;
  ID3D11ShaderResourceView* secondView = nullptr;
  RECT secondRect{};
  // With blendFlag set, the blend graph is the second texture and secondGraph is ignored.
  const int secondHandle = info->blendFlag ? info->blendGraph : secondGraph;
  if (info->blendFlag || secondGraph >= 0) {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(secondHandle);
    D3D11_GRAPH_TEXTURE* a = Graphics_D3D11_GraphFirstArea(g);
    if (!a) return -1;
    // Depth is sampled only for a second graph given by argument with secondDepth set, never for
    // the blend graph.
    const bool depth = !info->blendFlag && secondDepth != 0;
    second = depth ? a->DepthTexture : a->Texture;
    secondView = depth ? a->DepthShaderResourceView : a->ShaderResourceView;
    const GRAPH_TILE_DRAW_INFO& e = g->drawInfo[0];
    // Without blendPositionFlag, the whole first tile is read.
    if (!info->blendPositionFlag) {
      secondRect = RECT{e.srcX, e.srcY, e.srcX + e.width, e.srcY + e.height};
    } else if (info->blendEndFlag) {
      secondRect = RECT{e.srcX + info->blendX, e.srcY + info->blendY, e.srcX + info->blendEndX,
                        e.srcY + info->blendEndY};
    } else {
      // Otherwise it has the source rectangle's size at (blendX, blendY). A blend position of (5,
      // 5) with a 100 by 50 source gives (srcX + 5, srcY + 5)-(srcX + 105, srcY + 55).
      secondRect = RECT{e.srcX + info->blendX, e.srcY + info->blendY,
                        e.srcX + info->blendX + (info->sourceX2 - info->sourceX1),
                        e.srcY + info->blendY + (info->sourceY2 - info->sourceY1)};
    }
  }
  ID3D11Texture2D* third = nullptr;
  ID3D11ShaderResourceView* thirdView = nullptr;
  // The third graph always supplies its colour texture; a handle without a first area fails the
  // whole draw.
  if (thirdGraph >= 0) {
    D3D11_GRAPH_TEXTURE* a = Graphics_D3D11_GraphFirstArea(GetGraphHandleData(thirdGraph));
    if (!a) return -1;
    third = a->Texture;
    thirdView = a->ShaderResourceView;
  }
  D3D11_CONSTANT_BUFFER* constants = D3D11Buffers.library[D3D11_CONSTANTS_FILTER];
  // The filter constant buffer is bound to pixel-shader slot 3 on every draw, so the registers
  // written before the draw reach the shader.
  Graphics_D3D11_StateCache_SetPSConstantBufferRecords(3, 1, &constants);
  // A resultBlendMode of 1 turns on the stretch's blend argument, and a null second texture also
  // passes a null second rectangle.
  Graphics_D3D11_Texture_StretchRect(source, sourceView, &sourceRect, destination, destinationView, &destinationRect,
                                     bilinear, info->resultBlendMode == 1 ? 1 : 0, nullptr, pixelShader, second,
                                     secondView, second ? &secondRect : nullptr, cornerVertices, third, thirdView,
                                     thirdWrap);
  return 0;
}

int ImageFilter_D3D11_PlanPasses(GRAPHFILTER_INFO* info, const IMAGE_FILTER_PARAMS*) {
  // A blend is always one pass with no work graph here, decided before the type is looked at.
  if (info->blendFlag) {
    info->passCount = 1;
    info->workGraphFlag = 0;
  } else if (info->type == FILTER_GAUSS) {
    // The Gauss blur runs horizontal then vertical, as passes 0 and 1 of
    // ImageFilter_D3D11_GaussBlur.
    info->passCount = 2;
    info->workGraphFlag = 1;
  } else if (info->type == FILTER_SSAO) {
    // Ambient occlusion takes three passes, one per shader.
    info->passCount = 3;
    info->workGraphFlag = 1;
  } else {
    info->passCount = 1;
    info->workGraphFlag = 0;
  }
  // Any offset between the source position and the destination position forces a work graph, even
  // for a blend.
  if (info->sourceX1 != info->destinationX || info->sourceY1 != info->destinationY) info->workGraphFlag = 1;
  // Without shaders only one pass runs, whatever was planned above.
  if (GraphicsShadersAvailable != 1) info->passCount = 1;
  return 0;
}

int ImageFilter_D3D11_RoutePass(GRAPHFILTER_INFO* info, int* currentSource, int* passDestination) {
  // The pass destination and the current source are written back through the pointers; info itself
  // is only read.
  const int source = info->source, destination = info->destination;
  GRAPH_HANDLE_DATA* sourceGraph = GetGraphHandleData(source);
  SHADOWMAP_HANDLE_DATA* sourceShadow = sourceGraph ? nullptr : GetShadowMapHandleData(source);
  if (!sourceGraph && !sourceShadow) return -1;
  // A graph's float format comes from its image format and a shadow map's from its own flag; a
  // graph without an image counts as not float.
  const int sourceFloat = sourceGraph ? (sourceGraph->image ? sourceGraph->image->format.floatType != 0 : 0)
                                      : sourceShadow->floatFormat != 0;
  int destinationFloat = 0;
  GRAPH_HANDLE_DATA* destinationGraph = nullptr;
  if (destination != -2) {
    destinationGraph = GetGraphHandleData(destination);
    SHADOWMAP_HANDLE_DATA* destinationShadow = destinationGraph ? nullptr : GetShadowMapHandleData(destination);
    if (!destinationGraph && !destinationShadow) return -1;
    destinationFloat = destinationGraph ? (destinationGraph->image ? destinationGraph->image->format.floatType != 0 : 0)
                                        : destinationShadow->floatFormat != 0;
  }
  // A shadow map is always a render target, so only a graph destination can refuse being drawn on.
  const bool destinationDrawable =
      !destinationGraph || (destinationGraph->image && destinationGraph->image->format.drawable);
  // n is 1 when a graph source cannot be drawn straight onto a non-screen destination, because
  // that destination is the source itself or cannot be drawn on.
  const int n = sourceGraph && destination != -2 && (source == destination || !destinationDrawable) ? 1 : 0;
  // p picks a work graph on passes whose remaining count is even. With two passes, pass 0 (2 left)
  // goes to a work graph and pass 1 (1 left) to the destination; with three, only pass 1 does.
  const int p = info->workGraphFlag == 1 && (info->passCount - info->pass) % 2 == 0 ? 1 : 0;
  // c is 1 on the first pass of a graph whose tiles are not a single tile read from (0, 0); such a
  // source is first assembled into one work texture.
  const int c = sourceGraph && info->pass == 0 &&
                        !(sourceGraph->drawInfoCount == 1 && sourceGraph->drawInfo[0].srcX == 0 &&
                          sourceGraph->drawInfo[0].srcY == 0)
                    ? 1
                    : 0;
  int usedSlot = -1;
  if (n == 0 && p == 0) {
    *passDestination = destination;
  } else {
    // A pass chosen by p uses slot 0, and a pass needed only for n uses slot 1.
    usedSlot = p ? 0 : 1;
    int w = 0, h = 0;
    // The work texture's size follows the tiled graph, the shadow map or the source texture, in
    // that order.
    if (c) {
      w = sourceGraph->width;
      h = sourceGraph->height;
    } else if (sourceShadow) {
      w = sourceShadow->width;
      h = sourceShadow->height;
    } else {
      QueryGraphTextureSize(source, &w, &h);
    }
    *passDestination = ImageFilter_D3D11_GetWorkTexture(destinationFloat, w, h, usedSlot);
    if (*passDestination < 0) return -1;
  }
  if (c) {
    // The assembled source takes the slot the pass destination does not use; with no work
    // destination (usedSlot -1) it takes slot 0.
    const int assembled = ImageFilter_D3D11_GetWorkTexture(sourceFloat, sourceGraph->width, sourceGraph->height,
                                                           usedSlot == 0 ? 1 : 0);
    if (assembled < 0) return -1;
    *currentSource = assembled;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* targetView = nullptr;
    // The assembled work graph's render-target view receives the tiles.
    if (!TextureOf(assembled, &target, nullptr, &targetView)) return -1;
    // The graph pointer is taken afresh from the handle, and the loop does nothing if it no longer
    // resolves.
    sourceGraph = GetGraphHandleData(source);
    for (int i = 0; sourceGraph && i < sourceGraph->drawInfoCount; ++i) {
      const GRAPH_TILE_DRAW_INFO& e = sourceGraph->drawInfo[i];
      // Tiles without a device area are skipped, leaving that part of the assembled texture as it
      // was.
      auto* a = e.tile ? static_cast<D3D11_GRAPH_TEXTURE*>(e.tile->deviceArea) : nullptr;
      if (!a) continue;
      const RECT from{e.srcX, e.srcY, e.srcX + e.width, e.srcY + e.height};
      const RECT to{e.destX, e.destY, e.destX + e.width, e.destY + e.height};
      // Each tile is copied unscaled and unfiltered from its source rectangle to its destination
      // position.
      Graphics_D3D11_Texture_StretchRect(a->Texture, a->ShaderResourceView, &from, target, targetView, &to, 0, 0,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
  }
  return 0;
}

int ImageFilter_D3D11_FinalCopy(GRAPHFILTER_INFO* info, int lastDestination, int kernelResult) {
  // A failed kernel skips the copy yet still reports 0.
  if (kernelResult < 0) return 0;
  // The copy runs when the last pass drew somewhere other than the destination, or when a
  // work-graph run filtered a graph onto itself.
  if ((info->workGraphFlag == 1 && info->source == info->destination) || lastDestination != info->destination) {
    // Example: a 200 by 100 source with scaleFactor 2 at (10, 20) copies (10, 20)-(110, 70) to the
    // same position in the destination.
    const int f = info->scaleFactor > 0 ? info->scaleFactor : 1;
    const int x = info->destinationX, y = info->destinationY;
    Graphics_CopyDrawTargetToGraph(lastDestination, 0, 0, x, y, x + (info->sourceX2 - info->sourceX1) / f,
                                   y + (info->sourceY2 - info->sourceY1) / f, x, y, info->destination);
  }
  return 0;
}

int ImageFilter_D3D11_MonoTint(GRAPHFILTER_INFO* info, float u, float v) {
  // Two registers built from the tint's u and v, with no bilinear filtering.
  return Pass(IMAGE_FILTER_ENTRY_MONO, info, [&] {
    float c[8];
    ImageFilter_MonoConstants(u, v, c);
    SetConstants(c, 2);
  }, 0);
}

int ImageFilter_D3D11_GaussBlur(GRAPHFILTER_INFO* info, int size, float, const float* weights) {
  if (NoDevice()) return -1;
  // Sizes 16 and 32 pick their kernels; any other size uses the 8-pixel one.
  const int index = size == 16 ? 1 : size == 32 ? 2 : 0;
  const int shader = EntryShader(IMAGE_FILTER_ENTRY_GAUSS + index);
  if (shader < 0) return -1;
  int W = 0, H = 0;
  // The source texture's size normalises the offsets; an unknown or empty size fails before
  // anything is drawn.
  if (!ImageFilter_TextureSize(info->source, &W, &H) || W <= 0 || H <= 0) return -1;
  // The kernel's table holds only its n weights: the registers past them are zero, not whatever follows it.
  float c[16] = {};
  // The weight count is half the kernel width (4, 8 or 16) and fits the 16 floats of c0 to c3.
  const int n = (index == 0 ? 8 : index == 1 ? 16 : 32) / 2;
  for (int i = 0; i < n && weights; ++i) c[i] = weights[i];
  WriteConstants(0, c, 4);
  // Pass 0 offsets along x only and pass 1 along y only; other passes keep c4 to c11 as they were.
  if (info->pass == 0 || info->pass == 1) {
    // The distances sit at half texels, so each bilinear sample falls between two texels. With W
    // 512, for example, the second offset is 1.5 / 512, about 0.0029.
    static constexpr float kDistances[16] = {0.0f,  1.5f,  3.5f,  5.5f,  7.5f,  9.5f,  11.5f, 13.5f,
                                             15.5f, 17.5f, 19.5f, 21.5f, 23.5f, 25.5f, 27.5f, 29.5f};
    float offsets[32] = {};
    for (int i = 0; i < 16; ++i) {
      offsets[i * 2] = info->pass == 0 ? kDistances[i] / static_cast<float>(W) : 0.0f;
      offsets[i * 2 + 1] = info->pass == 1 ? kDistances[i] / static_cast<float>(H) : 0.0f;
    }
    WriteConstants(4, offsets, 8);
  }
  // c12.x is 1 when ImageFilter_BlursInByteSteps holds for this filter, else 0.
  const float bytes[4] = {ImageFilter_BlursInByteSteps(info) ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
  WriteConstants(12, bytes, 1);
  UploadConstants();
  // Bilinear filtering is on for the blur draw, which the half-texel offsets depend on.
  if (ImageFilter_D3D11_RenderRect(shader, info, 1, 1, -1, 0, nullptr, -1, 0) < 0) return -1;
  if (info->pass == 0) {
    // The vertical pass reads one row below the rectangle: the edge row is repeated there.
    int tw = 0, th = 0;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* targetView = nullptr;
    ID3D11Texture2D* source = nullptr;
    ID3D11ShaderResourceView* sourceView = nullptr;
    if (!ImageFilter_TextureSize(info->destination, &tw, &th) || !TextureOf(info->destination, &target, nullptr, &targetView)) {
      return -1;
    }
    const int w = info->sourceX2 - info->sourceX1, h = info->sourceY2 - info->sourceY1;
    const POINT at = ImageFilter_PassPosition(info);
    // Skipped when the rectangle already ends at the texture's bottom. With at.y 0, h 100 and th
    // 128, rows 100 to 127 are filled by stretching the last source row.
    if (at.y + h != th && TextureOf(info->source, &source, &sourceView, nullptr)) {
      const RECT from{info->sourceX1, info->sourceY2 - 1, info->sourceX2, info->sourceY2};
      const RECT to{at.x, at.y + h, at.x + w, th};
      Graphics_D3D11_Texture_StretchRect(source, sourceView, &from, target, targetView, &to, 0, 0, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
  }
  return 0;
}

int ImageFilter_D3D11_DownScale(GRAPHFILTER_INFO* info, int factor) {
  if (NoDevice() || !IsValidGraphHandle(info->source)) return -1;
  // Factors 4 and 8 pick their shaders; any other factor uses the first one.
  const int index = factor == 4 ? 1 : factor == 8 ? 2 : 0;
  int W = 0, H = 0;
  // The source texture's size turns texel offsets into texture coordinates; a zero side gives zero
  // offsets.
  QueryGraphTextureSize(info->source, &W, &H);
  return Pass(IMAGE_FILTER_ENTRY_DOWN_SCALE + index, info, [&] {
    // An unlisted factor writes no constants, yet the draw still uses that factor as the divisor.
    if (factor != 2 && factor != 4 && factor != 8) return;
    float offsets[32] = {};
    int count = 0;
    const auto add = [&](float x, float y) {
      offsets[count * 2] = W > 0 ? x / static_cast<float>(W) : 0.0f;
      offsets[count * 2 + 1] = H > 0 ? y / static_cast<float>(H) : 0.0f;
      ++count;
    };
    if (factor == 2) add(0, 0);
    if (factor == 4) {
      // Factor 4 samples the four diagonal neighbours at ±1 texel, and factor 8 samples the 4 by 4
      // grid at ±1 and ±3.
      for (int y : {-1, 1}) {
        for (int x : {-1, 1}) add(static_cast<float>(x), static_cast<float>(y));
      }
    }
    if (factor == 8) {
      for (int y : {-3, -1, 1, 3}) {
        for (int x : {-3, -1, 1, 3}) add(static_cast<float>(x), static_cast<float>(y));
      }
    }
    // Two offset pairs fit in one register: 1 offset takes 1 register, 4 take 2 and 16 take 8.
    WriteConstants(0, offsets, (count + 1) / 2);
    UploadConstants();
  }, 1, factor);
}

int ImageFilter_D3D11_BrightnessClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fill,
                                     const float* color, int premultiplied) {
  // A comparison of 5 picks the greater-than shaders and every other value the less-than ones;
  // fill counts only when it is exactly 1.
  const int greater = comparison == 5 ? 1 : 0, withFill = fill == 1 ? 1 : 0;
  // Without a fill the clipped pixels keep what the pass destination holds. A work graph standing in for a graph
  // filtered onto itself holds nothing of it yet: the source rectangle (that same graph's pixels) goes in first,
  // or the final copy would bring stale pixels back.
  if (!withFill && !NoDevice() && IsWorkGraph(info->destination)) {
    ID3D11Texture2D *source = nullptr, *target = nullptr;
    ID3D11ShaderResourceView* sourceView = nullptr;
    ID3D11RenderTargetView* targetView = nullptr;
    // The source rectangle is copied unscaled to the destination position in the work graph.
    if (TextureOf(info->source, &source, &sourceView, nullptr) &&
        TextureOf(info->destination, &target, nullptr, &targetView)) {
      const RECT from{info->sourceX1, info->sourceY1, info->sourceX2, info->sourceY2};
      const RECT to{info->destinationX, info->destinationY, info->destinationX + (info->sourceX2 - info->sourceX1),
                    info->destinationY + (info->sourceY2 - info->sourceY1)};
      Graphics_D3D11_Texture_StretchRect(source, sourceView, &from, target, targetView, &to, 0, 0, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
  }
  // The index is base + (greater * 2 + withFill) * 2 + premultiplied, matching the name order
  // Less, Less_PMA, FillLess, FillLess_PMA, Greater and so on. Greater with fill and premultiplied
  // gives base + 7.
  return Pass(IMAGE_FILTER_ENTRY_BRIGHT_CLIP + (greater * 2 + withFill) * 2 + (premultiplied ? 1 : 0), info, [&] {
    // Without a fill colour c2 keeps what it held.
    float c[12];
    ImageFilter_BrightClipConstants(threshold, color, c);
    // c0 and c1 are always written; c2 only when a fill colour is given.
    SetConstants(c, color ? 3 : 2);
  }, 0);
}

int ImageFilter_D3D11_BrightnessRescale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied) {
  // One register built from the minimum and the maximum.
  return Pass(IMAGE_FILTER_ENTRY_BRIGHT_SCALE + (premultiplied ? 1 : 0), info, [&] {
    float c[4];
    ImageFilter_BrightnessScaleConstants(minimum, maximum, c);
    SetConstants(c, 1);
  }, 0);
}

int ImageFilter_D3D11_HueSatBright(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                                   int premultiplied) {
  // A nonzero mode adds 2, selecting the HLOCK names.
  return Pass(IMAGE_FILTER_ENTRY_HSB + (mode ? 2 : 0) + (premultiplied ? 1 : 0), info, [&] {
    float c[12];
    ImageFilter_HsbConstants(hue, saturation, brightness, c);
    SetConstants(c, 3);
  }, 0);
}

int ImageFilter_D3D11_InvertColors(GRAPHFILTER_INFO* info, int premultiplied) {
  return Pass(IMAGE_FILTER_ENTRY_INVERT + (premultiplied ? 1 : 0), info, NoConstants, 0);
}

int ImageFilter_D3D11_Levels(GRAPHFILTER_INFO* info, float inLow, float inHigh, float, float outLow, float outHigh,
                             int premultiplied) {
  // The gamma lookup graph is kept in the level-graph slot of the shader handle table; the third
  // level argument is not used here.
  const int gammaGraph = ImageFilterShaderHandles[IMAGE_FILTER_SLOT_LEVEL_GRAPH];
  // Without that graph the filter fails before touching the device.
  if (!IsValidGraphHandle(gammaGraph)) return -1;
  // The gamma graph is sampled bilinearly as the second texture.
  return Pass(IMAGE_FILTER_ENTRY_LEVEL + (premultiplied ? 1 : 0), info, [&] {
    float c[4];
    ImageFilter_LevelsConstants(inLow, inHigh, outLow, outHigh, c);
    SetConstants(c, 1);
  }, 1, 1, gammaGraph);
}

int ImageFilter_D3D11_TwoTone(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above,
                              int premultiplied) {
  return Pass(IMAGE_FILTER_ENTRY_TWO_COLOR + (premultiplied ? 1 : 0), info, [&] {
    float c[12];
    ImageFilter_TwoToneConstants(threshold, below, above, c);
    SetConstants(c, 3);
  }, 0);
}

int ImageFilter_D3D11_GradientLookup(GRAPHFILTER_INFO* info, int graph, int reverse, int premultiplied) {
  int w = 0, h = 0;
  // The gradient graph must be valid and have a size, because its width goes into the constants.
  if (!IsValidGraphHandle(graph) || QueryGraphSize(graph, &w, &h) < 0) return -1;
  // Reverse adds 2 and premultiplied adds 1. The gradient graph is the second texture, sampled
  // without bilinear filtering.
  return Pass(IMAGE_FILTER_ENTRY_GRADIENT_MAP + (reverse ? 2 : 0) + (premultiplied ? 1 : 0), info, [&] {
    float c[8];
    ImageFilter_GradientMapConstants(w, c);
    SetConstants(c, 2);
  }, 0, 1, graph);
}

int ImageFilter_D3D11_ReplaceColor(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied) {
  // Two registers built from the colour to find and the colour to write.
  return Pass(IMAGE_FILTER_ENTRY_REPLACEMENT + (premultiplied ? 1 : 0), info, [&] {
    float c[8];
    ImageFilter_ReplaceConstants(find, write, c);
    SetConstants(c, 2);
  }, 0);
}

int ImageFilter_D3D11_ToPremultipliedAlpha(GRAPHFILTER_INFO* info) {
  return Pass(IMAGE_FILTER_ENTRY_PREMUL_ALPHA, info, NoConstants, 0);
}

int ImageFilter_D3D11_ToStraightAlpha(GRAPHFILTER_INFO* info) {
  return Pass(IMAGE_FILTER_ENTRY_INTERP_ALPHA, info, NoConstants, 0);
}

int ImageFilter_D3D11_YuvToRgb(GRAPHFILTER_INFO* info, int uvGraph) {
  // The RRA filter types add 2, selecting the _RRA names.
  const int r = info->type == FILTER_YUV_TO_RGB_RRA || info->type == FILTER_Y2UV1_TO_RGB_RRA ? 1 : 0;
  const int withUv = uvGraph >= 0 ? 1 : 0;
  // With a uv graph the index moves by 1 to a Y2uv1 name, and that graph is sampled as the second
  // texture.
  return Pass(IMAGE_FILTER_ENTRY_Y2UV + withUv + 2 * r, info, [&] {
    float c[8];
    const int registers = ImageFilter_YuvConstants(info->source, uvGraph, r, c);
    // When ImageFilter_YuvConstants reports no registers, the constants are left as they were.
    if (registers > 0) SetConstants(c, registers);
  }, 0, 1, withUv ? uvGraph : -1);
}

namespace {

// The scaling filters' four corners: x, y in destination pixels, three unused floats, eight coordinate pairs.
int ScaleBody(int entry, GRAPHFILTER_INFO* info, int w, int h, bool bicubic) {
  if (NoDevice()) return -1;
  const int shader = EntryShader(entry);
  if (shader < 0) return -1;
  int W = 0, H = 0;
  // The source size is needed for c0 and the offsets; an unknown or empty size fails.
  if (!ImageFilter_TextureSize(info->source, &W, &H) || W <= 0 || H <= 0) return -1;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  // c0 = (W, H, 2 / W for bicubic or 1 / W for Lanczos, 0).
  SetRegisters({{fw, fh, (bicubic ? 2.0f : 1.0f) / fw, 0.0f}});
  // Four corner vertices of D3D11_STRETCH_FREE_VERTEX_FLOATS floats each.
  float corners[4 * D3D11_STRETCH_FREE_VERTEX_FLOATS] = {};
  for (int v = 0; v < 4; ++v) {
    float* out = corners + v * D3D11_STRETCH_FREE_VERTEX_FLOATS;
    // For v 0 to 3 the corners sit at (0,0), (1,0), (0,1), (1,1) in texture space and at (0,0),
    // (w,0), (0,h), (w,h) in destination pixels.
    const float U = static_cast<float>(v & 1), V = static_cast<float>(v >> 1);
    out[0] = static_cast<float>((v & 1) * w);
    out[1] = static_cast<float>((v >> 1) * h);
    // The coordinate pairs start after x, y and the three unused floats.
    float* pairs = out + 5;
    // Bicubic takes eight pairs: the column at U - 1.5 texels, then the column at U - 0.5 texels,
    // each at rows V - 1.5 to V + 1.5.
    if (bicubic) {
      const float ks[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
      for (int i = 0; i < 4; ++i) {
        pairs[i * 2] = U - 1.5f / fw;
        pairs[i * 2 + 1] = V + ks[i] / fh;
        pairs[8 + i * 2] = U - 0.5f / fw;
        pairs[8 + i * 2 + 1] = V + ks[i] / fh;
      }
    } else {
      // Lanczos takes six pairs in the column at U - 0.5 texels, at rows V - 2.5 to V + 2.5.
      const float ks[6] = {-2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f};
      for (int i = 0; i < 6; ++i) {
        pairs[i * 2] = U - 0.5f / fw;
        pairs[i * 2 + 1] = V + ks[i] / fh;
      }
    }
  }
  // The corner vertices are passed to the draw, with bilinear filtering off.
  return ImageFilter_D3D11_RenderRect(shader, info, 0, 1, -1, 0, corners, -1, 0);
}

}  // namespace

int ImageFilter_D3D11_BicubicScale(GRAPHFILTER_INFO* info, int width, int height) {
  return ScaleBody(IMAGE_FILTER_ENTRY_BICUBIC, info, width, height, true);
}

int ImageFilter_D3D11_Lanczos3Scale(GRAPHFILTER_INFO* info, int width, int height) {
  return ScaleBody(IMAGE_FILTER_ENTRY_LANCZOS3, info, width, height, false);
}

int ImageFilter_D3D11_AmbientOcclusion(GRAPHFILTER_INFO* info, int graph, const float* params, int color,
                                       float strength, int colorGraph) {
  if (NoDevice()) return -1;
  // Passes past the three planned ones return 0 without drawing.
  if (info->pass < 0 || info->pass > 2) return 0;
  const int shader = EntryShader(D3D11_FE_SSAO + info->pass);
  if (shader < 0) return -1;
  int W = 0, H = 0;
  // The size is not checked; a failed query leaves W and H at 0.
  ImageFilter_TextureSize(info->source, &W, &H);
  if (info->pass == 0) {
    // c0 comes from params, or zeros when params is null.
    const float p[4] = {params ? params[0] : 0.0f, params ? params[1] : 0.0f, params ? params[2] : 0.0f,
                        params ? params[3] : 0.0f};
    WriteConstants(0, p, 1);
    // c1 = (near, far, W, H), the near and far values taken from the camera.
    const float clip[4] = {static_cast<float>(Camera.nearZ), static_cast<float>(Camera.farZ), static_cast<float>(W),
                           static_cast<float>(H)};
    WriteConstants(1, clip, 1);
    const FMATRIX4& projection = Camera.projectionF;
    FMATRIX4 inverse{};
    MatrixInverse4F(&inverse, &projection);
    // c2 to c5 take the projection's columns and c6 to c9 its inverse's, one column per register.
    for (int column = 0; column < 4; ++column) {
      const float a[4] = {projection.m[0][column], projection.m[1][column], projection.m[2][column],
                          projection.m[3][column]};
      const float b[4] = {inverse.m[0][column], inverse.m[1][column], inverse.m[2][column], inverse.m[3][column]};
      WriteConstants(2 + column, a, 1);
      WriteConstants(6 + column, b, 1);
    }
    // The 64 kernel samples fill c10 to c73.
    WriteConstants(10, &D3D11SsaoKernel[0][0], 64);
    UploadConstants();
    // The graph's depth is the second texture, and the noise graph is the third with wrap set.
    return ImageFilter_D3D11_RenderRect(shader, info, 0, 1, graph, 1, nullptr, Graphics_GetNoiseTextureGraph(), 1);
  } else if (info->pass == 1) {
    // c0 = (0.1, 0, 0, 0) and c1 = (W, H, 0, 0); the graph's depth is again the second texture,
    // with no third.
    SetRegisters({{0.1f, 0.0f, 0.0f, 0.0f}, {static_cast<float>(W), static_cast<float>(H), 0.0f, 0.0f}});
    return ImageFilter_D3D11_RenderRect(shader, info, 0, 1, graph, 1, nullptr, -1, 0);
  } else {
    int red = 0, green = 0, blue = 0;
    GetColorComponents(static_cast<uint32_t>(color), &red, &green, &blue);
    // Components are scaled to 0..1: 255 gives 1.0 and 128 about 0.502.
    const float c0[4] = {red / 255.0f, green / 255.0f, blue / 255.0f, 0.0f};
    WriteConstants(0, c0, 1);
    // Only c1.x: the rest of the register keeps what it held.
    D3D11_CONSTANT_BUFFER* b = D3D11Buffers.library[D3D11_CONSTANTS_FILTER];
    if (b && b->SystemCopy) {
      // Byte 16 is c1.x.
      std::memcpy(b->SystemCopy + 16, &strength, sizeof(float));
      b->Dirty = 1;
    }
    UploadConstants();
    // The colour graph's colour, not its depth, is the second texture.
    return ImageFilter_D3D11_RenderRect(shader, info, 0, 1, colorGraph, 0, nullptr, -1, 0);
  }
}

int ImageFilter_D3D11_FloatColorScale(GRAPHFILTER_INFO* info, const float* scale) {
  return Pass(D3D11_FE_FLOAT_COLOR_SCALE, info, [&] {
    // A null scale writes no constants, and the draw uses whatever c0 and c1 held.
    if (!scale) return;
    WriteConstants(0, scale, 2);
    UploadConstants();
  }, 0);
}

int ImageFilter_D3D11_BlendGeneric(GRAPHFILTER_INFO* info, int) {
  // Types outside 0..IMAGE_BLEND_TYPE_MAX fail before any name lookup.
  if (NoDevice() || info->type < 0 || info->type > IMAGE_BLEND_TYPE_MAX) return -1;
  // Each blend type has its own name and its own cache slot, IMAGE_FILTER_SLOT_BLEND + type.
  const int shader = ShaderOf(ImageFilterBlendEntryNames[info->type], IMAGE_FILTER_SLOT_BLEND + info->type);
  if (shader < 0) return -1;
  const float r = info->blendRatio;
  // The blend ratio fills all four components of c0.
  SetRegisters({{r, r, r, r}});
  // deviceFlag turns on bilinear filtering.
  return ImageFilter_D3D11_RenderRect(shader, info, info->deviceFlag != 0 ? 1 : 0, 1, -1, 0, nullptr, -1, 0);
}

namespace {

// A precompiled channel selection, made on first use; -1, logged, when the set did not come with the shader
// code or the shader cannot be made.
int PrecompiledMixShader(const IMAGE_FILTER_MIX_PLAN& plan) {
  int& cached = ImageFilterShaderHandles[plan.slot];
  if (cached >= 0 && GetShaderHandleData(cached)) return cached;
  // Without the channel-mix set the code is empty, so the make step is skipped and the failure is
  // logged.
  const D3D11_SHADER_CODE code = D3D11ShaderCode.ChannelMixPresent ? D3D11ShaderCode.ChannelMix[plan.precompiled]
                                                                   : D3D11_SHADER_CODE{nullptr, 0};
  // Unlike the archive shaders, this one passes GetASyncLoadSwitch to the maker.
  cached = code.code ? MakeShaderHandleFromMemory(kPixelShaderKind, code.code, static_cast<int>(code.size), 0,
                                                  GetASyncLoadSwitch(), 0)
                     : -1;
  if (cached < 0) {
    LogWriteFormatUTF16LE(u"RGBAMixS フィルター用シェーダーの作成に失敗しました");
    cached = -1;
    return -1;
  }
  HandleSetLostFlag(cached, &cached);
  return cached;
}

}  // namespace

int ImageFilter_D3D11_BlendSelectChannels(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                          int premultiplied) {
  if (NoDevice()) return -1;
  IMAGE_FILTER_MIX_PLAN plan;
  ImageFilter_PlanChannelMix(red, green, blue, alpha, premultiplied, &plan);
  // Precompiled plans use the built-in code, named plans load from the archive with the
  // channel-mix log message, and the rest load with the default message.
  const int shader = plan.kind == IMAGE_FILTER_MIX_PRECOMPILED ? PrecompiledMixShader(plan)
                     : plan.kind == IMAGE_FILTER_MIX_NAMED
                         ? ShaderOf(plan.name, plan.slot, u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s")
                         : ShaderOf(plan.name, plan.slot);
  if (shader < 0) return -1;
  // The exchange swaps the source and the blend graph for the draw only; they are swapped back
  // below whether or not the draw succeeded.
  if (plan.exchange) std::swap(info->source, info->blendGraph);
  const int* sel = plan.selectors;
  // Each channel's selector plus 0.5 fills c0, so selector 2 becomes 2.5.
  SetRegisters({{sel[0] + 0.5f, sel[1] + 0.5f, sel[2] + 0.5f, sel[3] + 0.5f}});
  const int drawn = ImageFilter_D3D11_RenderRect(shader, info, info->deviceFlag != 0 ? 1 : 0, 1, -1, 0, nullptr, -1, 0);
  if (plan.exchange) std::swap(info->source, info->blendGraph);
  return drawn;
}

namespace {

IMAGE_FILTER_BACK_END MakeFilterBackEnd() {
  // Members left unset stay null through value initialisation.
  IMAGE_FILTER_BACK_END b{};
  b.MonoTint = ImageFilter_D3D11_MonoTint;
  b.GaussBlur = ImageFilter_D3D11_GaussBlur;
  b.DownScale = ImageFilter_D3D11_DownScale;
  b.BrightnessClip = ImageFilter_D3D11_BrightnessClip;
  b.BrightnessRescale = ImageFilter_D3D11_BrightnessRescale;
  b.HueSatBright = ImageFilter_D3D11_HueSatBright;
  b.InvertColors = ImageFilter_D3D11_InvertColors;
  b.Levels = ImageFilter_D3D11_Levels;
  b.TwoTone = ImageFilter_D3D11_TwoTone;
  b.GradientLookup = ImageFilter_D3D11_GradientLookup;
  b.ReplaceColor = ImageFilter_D3D11_ReplaceColor;
  b.ToPremultipliedAlpha = ImageFilter_D3D11_ToPremultipliedAlpha;
  b.ToStraightAlpha = ImageFilter_D3D11_ToStraightAlpha;
  b.YuvToRgb = ImageFilter_D3D11_YuvToRgb;
  b.BicubicScale = ImageFilter_D3D11_BicubicScale;
  b.Lanczos3Scale = ImageFilter_D3D11_Lanczos3Scale;
  b.AmbientOcclusion = ImageFilter_D3D11_AmbientOcclusion;
  b.FloatColorScale = ImageFilter_D3D11_FloatColorScale;
  b.BlendGeneric = ImageFilter_D3D11_BlendGeneric;
  b.BlendSelectChannels = ImageFilter_D3D11_BlendSelectChannels;
  b.PlanPasses = ImageFilter_D3D11_PlanPasses;
  b.RoutePass = ImageFilter_D3D11_RoutePass;
  b.FinalCopy = ImageFilter_D3D11_FinalCopy;
  return b;
}

}  // namespace

// Built once, during static initialisation, from MakeFilterBackEnd.
const IMAGE_FILTER_BACK_END Direct3D11FilterBackEnd = MakeFilterBackEnd();
