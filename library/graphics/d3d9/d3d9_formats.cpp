// The format choices, the capability lines and the back-buffer lock test of the Direct3D 9 device set-up.
#include "library/graphics/d3d9/d3d9_formats.h"

#include "library/core/char_code.h"
#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/device_pixel_formats.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/image/pixel_format.h"

#include <cstring>

// The colour array is indexed by slot number, from 0 to 50. The choose functions below fill it,
// and Usable reads screenFormat from it, so the screen format must be chosen before any colour
// slot.
D3D9_FORMAT_CHOICES D3D9FormatChoices{};
// Filled by Graphics_D3D9_Device_ReadCaps, except useBackBufferLock, which
// Graphics_D3D9_Device_RunLockTest sets.
D3D9_CAPABILITY_FLAGS D3D9Caps{};

namespace {

// Kept after ReadCaps so that LogCaps can later print the raw shader version codes.
D3DCAPS9 DeviceCaps{};

// The lines with %s or %d are Shift_JIS texts of the log; the source holds them in UTF-16 for reading.
struct ShiftJisText {
  // Fixed 512-byte buffer. When TranscodeString returns zero or less, the text is left empty and
  // the log gets an empty string.
  char bytes[512];
  explicit ShiftJisText(const char16_t* text) {
    bytes[0] = 0;
    if (TranscodeString(text, -1, TEXT_ENCODING_UTF16LE, bytes, sizeof bytes, TEXT_ENCODING_SHIFT_JIS) <= 0) {
      bytes[0] = 0;
    }
  }
};

void LogShiftJisString(const char16_t* format, const char16_t* argument) {
  ShiftJisText f(format), a(argument);
  LogWriteFormatShiftJIS(f.bytes, a.bytes);
}

// second defaults to 0 and is passed even to formats that contain a single %d.
void LogShiftJisInts(const char16_t* format, int first, int second = 0) {
  ShiftJisText f(format);
  LogWriteFormatShiftJIS(f.bytes, first, second);
}

// targetRow only changes the name of X1R5G5B5, shown as R5G5B5 in render-target lines. Formats not
// listed, such as the DXT formats, give an empty name.
const char16_t* FormatName(D3DFORMAT format, bool targetRow) {
  switch (format) {
    case D3DFMT_R5G6B5: return u"D3DFMT_R5G6B5";
    case D3DFMT_X8R8G8B8: return u"D3DFMT_X8R8G8B8";
    case D3DFMT_X1R5G5B5: return targetRow ? u"D3DFMT_R5G5B5" : u"D3DFMT_X1R5G5B5";
    case D3DFMT_A4R4G4B4: return u"D3DFMT_A4R4G4B4";
    case D3DFMT_A8R8G8B8: return u"D3DFMT_A8R8G8B8";
    case D3DFMT_A1R5G5B5: return u"D3DFMT_A1R5G5B5";
    case D3DFMT_A16B16G16R16: return u"D3DFMT_A16B16G16R16";
    case D3DFMT_A16B16G16R16F: return u"D3DFMT_A16B16G16R16F";
    case D3DFMT_A32B32G32R32F: return u"D3DFMT_A32B32G32R32F";
    case D3DFMT_G16R16: return u"D3DFMT_G16R16";
    case D3DFMT_R16F: return u"D3DFMT_R16F";
    case D3DFMT_G16R16F: return u"D3DFMT_G16R16F";
    case D3DFMT_R32F: return u"D3DFMT_R32F";
    case D3DFMT_G32R32F: return u"D3DFMT_G32R32F";
    case D3DFMT_L8: return u"D3DFMT_L8";
    case D3DFMT_A8L8: return u"D3DFMT_A8L8";
    case D3DFMT_L16: return u"D3DFMT_L16";
    case D3DFMT_D16: return u"D3DFMT_D16";
    case D3DFMT_D24X8: return u"D3DFMT_D24X8";
    case D3DFMT_D32: return u"D3DFMT_D32";
    default: return u"";
  }
}

// Always tests a texture resource against the chosen screen format. The usage is 0 for plain
// textures, D3DUSAGE_RENDERTARGET for target rows or D3DUSAGE_QUERY_VERTEXTEXTURE.
bool Usable(DWORD usage, D3DFORMAT format) {
  return D3D9Api_Direct3D_CheckDeviceFormat(D3D9_SelectedAdapter(), D3DDEVTYPE_HAL, D3D9FormatChoices.screenFormat,
                                            usage, D3DRTYPE_TEXTURE, format) == D3D_OK;
}

int ScreenBits() { return GetScreenColorBitDepth(); }

// One colour slot decided from candidates: the first usable one, with its line; else 0 and the none text.
struct SLOT_ROW {
  // Slot in D3D9FormatChoices.colour that receives the choice.
  int index;
  bool target;
  // Tried in order. Entries left out of an initializer are zero, which is D3DFMT_UNKNOWN, and that
  // ends the search.
  D3DFORMAT candidates[4];
  const char16_t* line;
  const char16_t* none;
  bool required;  // a missing format ends the set-up
};

// Slots 8 to 11, all required: if any of them finds no usable format,
// Graphics_D3D9_Device_ChooseColourFormats fails.
const SLOT_ROW kTextureRows16And32[] = {
    {8, false, {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8}, u"アルファ付き 16bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n", true},
    {9, false, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, u"アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n", true},
    {10, false, {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4},
     u"アルファテスト用 16bit カラーフォーマットは %s です",
     u"使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n", true},
    {11, false, {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4},
     u"アルファテスト用 32bit カラーフォーマットは %s です",
     u"使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n", true},
};

// Slots 24 to 34, all optional, so a missing format only writes its none line.
const SLOT_ROW kChannelRows[] = {
    {24, false, {D3DFMT_A16B16G16R16}, u"ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR整数16ビット型カラーフォーマットがありませんでした\n", false},
    {25, false, {D3DFMT_A16B16G16R16F}, u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {26, false, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できるABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
    {27, false, {D3DFMT_A8R8G8B8}, u"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", false},
    {28, false, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, u"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", false},
    {29, false, {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
     u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {30, false, {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
    {31, false, {D3DFMT_A8R8G8B8}, u"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", false},
    {32, false, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, u"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", false},
    {33, false, {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
     u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {34, false, {D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
};

// Rows 36 to 48 (row 35 depends on the screen format).
const SLOT_ROW kTargetRows[] = {
    {36, true, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, u"描画用 32bit カラーフォーマットは %s です",
     u"使用できる描画用 32bit カラーフォーマットがありませんでした\n", false},
    {37, true, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, u"描画用アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n", false},
    {38, true, {D3DFMT_A16B16G16R16}, u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n", false},
    {39, true, {D3DFMT_A16B16G16R16F}, u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {40, true, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
    {41, true, {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8R8G8B8}, u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", false},
    {42, true, {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16},
     u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", false},
    {43, true, {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
     u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {44, true, {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
    {45, true, {D3DFMT_A8L8, D3DFMT_A8R8G8B8}, u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", false},
    {46, true, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", false},
    {47, true, {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
     u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {48, true, {D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
};

// Decides the slot and writes its line; -1 when a required slot found nothing.
int DecideSlot(const SLOT_ROW& row) {
  // Stays D3DFMT_UNKNOWN, and is stored as such, when no candidate is usable.
  D3DFORMAT chosen = D3DFMT_UNKNOWN;
  for (D3DFORMAT candidate : row.candidates) {
    if (candidate == D3DFMT_UNKNOWN) break;
    // Render-target rows must pass with D3DUSAGE_RENDERTARGET; the other rows are checked with no
    // usage.
    if (Usable(row.target ? D3DUSAGE_RENDERTARGET : 0, candidate)) {
      chosen = candidate;
      break;
    }
  }
  // Written before the outcome is known, so a failed slot holds D3DFMT_UNKNOWN rather than its
  // earlier value.
  D3D9FormatChoices.colour[row.index] = chosen;
  if (chosen == D3DFMT_UNKNOWN) {
    LogWriteTextUTF16LE(row.none);
    return row.required ? -1 : 0;
  }
  LogShiftJisString(row.line, FormatName(chosen, row.target));
  return 0;
}

// Stops at the first required slot that fails. Rows before it are already written; rows after it
// keep their earlier values.
int DecideSlots(const SLOT_ROW* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (DecideSlot(rows[i]) < 0) return -1;
  }
  return 0;
}

}  // namespace

// Refills DeviceCaps from the device and derives both D3D9Caps and GraphicsDeviceCaps from it.
int Graphics_D3D9_Device_ReadCaps() {
  DeviceCaps = D3DCAPS9{};
  D3D9Api_Device_GetDeviceCaps(&DeviceCaps);
  const D3DCAPS9& c = DeviceCaps;
  D3D9Caps.textureStages = static_cast<int>(c.MaxTextureBlendStages);
  D3D9Caps.maxAnisotropy = static_cast<int>(c.MaxAnisotropy);
  D3D9Caps.tempRegister = (c.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0;
  D3D9Caps.blendOperation = (c.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
  // The low 16 bits of a shader version hold major and minor, so 0x200 is version 2.0.
  D3D9Caps.vertexShader20 = (c.VertexShaderVersion & 0xFFFF) >= 0x200;
  D3D9Caps.pixelShader20 = (c.PixelShaderVersion & 0xFFFF) >= 0x200;
  D3D9Caps.vertexShader30 = 0;
  D3D9Caps.pixelShader30 = 0;
  // Shader model 3.0 is set only when both shaders reach it. For example, vertex 0x300 with pixel
  // 0x200 clears both 3.0 flags.
  if (D3D9Caps.vertexShader20 && D3D9Caps.pixelShader20) {
    D3D9Caps.vertexShader30 = (c.VertexShaderVersion & 0xFFFF) >= 0x300;
    D3D9Caps.pixelShader30 = (c.PixelShaderVersion & 0xFFFF) >= 0x300;
    if (!D3D9Caps.vertexShader30 || !D3D9Caps.pixelShader30) D3D9Caps.vertexShader30 = D3D9Caps.pixelShader30 = 0;
  }
  GRAPHICS_DEVICE_INFO& info = GraphicsDeviceCaps;
  // Capped at 8 simultaneous render targets.
  info.renderTargetCount = c.NumSimultaneousRTs < 8 ? static_cast<int>(c.NumSimultaneousRTs) : 8;
  info.blendOperationSupported = D3D9Caps.blendOperation;
  info.separateAlphaBlend = (c.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
  info.powerOfTwoOnly = (c.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  info.squareOnly = (c.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
  info.nonPowerOfTwoConditional = (c.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
  // A reported size of 0 is treated as 256.
  info.maxTextureWidth = c.MaxTextureWidth == 0 ? 256 : static_cast<int>(c.MaxTextureWidth);
  info.maxTextureHeight = c.MaxTextureHeight == 0 ? 256 : static_cast<int>(c.MaxTextureHeight);
  // maxTextureSize is the smaller of the two limits, for example 256 for 4096 × 256.
  info.maxTextureSize = info.maxTextureWidth < info.maxTextureHeight ? info.maxTextureWidth : info.maxTextureHeight;
  info.maxPrimitiveCount = static_cast<int>(c.MaxPrimitiveCount);
  info.maxVertexIndex = static_cast<int>(c.MaxVertexIndex);
  info.noHalfPixelOffset = 0;
  info.vertexColorBGRA = 1;
  Graphics_D3D9_StateCache_ForgetMaterialSources();
  return 0;
}

// Logs the adapter identity and stores its driver and description strings, converted to UTF-16, in
// GraphicsDeviceCaps.
int Graphics_D3D9_Device_LogAdapter() {
  D3DADAPTER_IDENTIFIER9 id{};
  D3D9Api_Direct3D_GetAdapterIdentifier(D3D9_SelectedAdapter(), 0, &id);
  // Terminates each fixed-size field so that logging and transcoding stop inside the array even
  // when the field is full.
  id.Driver[sizeof id.Driver - 1] = 0;
  id.Description[sizeof id.Description - 1] = 0;
  LogWriteFormatShiftJIS("Driver:%s  Description:%s", id.Driver, id.Description);
  GRAPHICS_DEVICE_INFO& info = GraphicsDeviceCaps;
  // Zero-filled first, so whatever TranscodeString leaves unwritten is zeros.
  std::memset(info.adapterDriver, 0, sizeof info.adapterDriver);
  std::memset(info.adapterDescription, 0, sizeof info.adapterDescription);
  TranscodeString(id.Driver, -1, GetNarrowTextEncoding(), info.adapterDriver, sizeof info.adapterDriver,
                  TEXT_ENCODING_UTF16LE);
  TranscodeString(id.Description, -1, GetNarrowTextEncoding(), info.adapterDescription,
                  sizeof info.adapterDescription, TEXT_ENCODING_UTF16LE);
  return 0;
}

// Returns 0 only when the depth format works as a depth-stencil surface for the adapter format and
// also matches the render-target format; otherwise it returns -1.
int Graphics_D3D9_Device_CheckDepthFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                          D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) {
  if (D3D9Api_Direct3D_CheckDeviceFormat(adapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                         depthFormat) != D3D_OK)
    return -1;
  if (D3D9Api_Direct3D_CheckDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat, depthFormat) !=
      D3D_OK)
    return -1;
  return 0;
}

// Takes the screen format from the back buffer's description, so D3D9Module.backBuffer must
// already exist. Every later Usable call depends on this format.
int Graphics_D3D9_Device_ChooseScreenAndDepthFormats() {
  D3DSURFACE_DESC desc{};
  D3D9Module.backBuffer->GetDesc(&desc);
  D3D9FormatChoices.screenFormat = desc.Format;
  const D3DFORMAT screen = desc.Format;
  const char16_t* name = u"";
  // Only these three screen formats get a name. Any other format is logged by its numeric code,
  // and the name line then shows an empty name.
  if (screen == D3DFMT_X8R8G8B8 || screen == D3DFMT_R5G6B5 || screen == D3DFMT_X1R5G5B5) {
    name = FormatName(screen, false);
  } else {
    LogShiftJisInts(u"バックバッファが対応していないフォーマット %d です", static_cast<int>(screen));
  }
  LogShiftJisString(u"画面のフォーマットは %s です", name);

  auto passes = [&](D3DFORMAT depth) {
    return Graphics_D3D9_Device_CheckDepthFormat(D3D9_SelectedAdapter(), D3DDEVTYPE_HAL, screen, screen, depth) == 0;
  };
  // The 16-bit depth format is D16 without any check.
  D3D9FormatChoices.depth16 = D3DFMT_D16;
  LogShiftJisString(u"16bit Zバッファフォーマットは %s です", FormatName(D3DFMT_D16, false));
  // Prefers D24X8, then D32, and falls back to D16 without checking it.
  D3D9FormatChoices.depth24 = passes(D3DFMT_D24X8) ? D3DFMT_D24X8 : passes(D3DFMT_D32) ? D3DFMT_D32 : D3DFMT_D16;
  LogShiftJisString(u"24bit Zバッファフォーマットは %s です", FormatName(D3D9FormatChoices.depth24, false));
  // Prefers D32, then D24X8, then D16. If none passes, depth32 keeps its earlier value.
  for (D3DFORMAT candidate : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}) {
    if (passes(candidate)) {
      D3D9FormatChoices.depth32 = candidate;
      break;
    }
  }
  LogShiftJisString(u"32bit Zバッファフォーマットは %s です", FormatName(D3D9FormatChoices.depth32, false));
  return 0;
}

// Order matters: slot 6 feeds slot 7's fallback, slots 6 to 11 feed the copies into slots 0 to 5,
// and slots 9 and 10 feed the DXT fallbacks. It returns -1 only when slot 6 or one of slots 8 to
// 11 fails; the channel and target rows are optional.
int Graphics_D3D9_Device_ChooseColourFormats() {
  D3DFORMAT* slot = D3D9FormatChoices.colour;
  // Slot 6 and 7: the plain textures.
  const SLOT_ROW row6{6, false, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, u"16bit カラーフォーマットは %s です",
                      u"使用できる 16bit カラーフォーマットが見つかりませんでした\n", true};
  if (DecideSlot(row6) < 0) return -1;
  // Without X8R8G8B8 a 32-bit texture still wants 32 bits: A8R8G8B8 before the 16-bit format of slot 6.
  slot[7] = Usable(0, D3DFMT_X8R8G8B8) ? D3DFMT_X8R8G8B8 : Usable(0, D3DFMT_A8R8G8B8) ? D3DFMT_A8R8G8B8 : slot[6];
  LogShiftJisString(u"32bit カラーフォーマットは %s です", FormatName(slot[7], false));
  if (DecideSlots(kTextureRows16And32, std::size(kTextureRows16And32)) < 0) return -1;

  const bool bits16 = ScreenBits() == 16;
  // Only a screen of exactly 16 bits takes the 16-bit slots; any other depth takes the 32-bit
  // ones.
  slot[0] = slot[1] = bits16 ? slot[6] : slot[7];
  slot[2] = slot[3] = bits16 ? slot[8] : slot[9];
  slot[4] = slot[5] = bits16 ? slot[10] : slot[11];

  // Without DXT1, slot 12 falls back to the alpha-test 16-bit format of slot 10.
  slot[12] = Usable(0, D3DFMT_DXT1) ? D3DFMT_DXT1 : slot[10];
  LogShiftJisString(u"VUＴ１テクスチャフォーマットは%s", slot[12] == D3DFMT_DXT1 ? u"D3DFMT_DXT1 です" : u"使えません");
  const struct {
    D3DFORMAT format;
    const char16_t* line;
    const char16_t* name;
  } dxt[] = {{D3DFMT_DXT2, u"VUＴ２テクスチャフォーマットは%s", u"D3DFMT_DXT2 です"},
             {D3DFMT_DXT3, u"VUＴ３テクスチャフォーマットは%s", u"D3DFMT_DXT3 です"},
             {D3DFMT_DXT4, u"VUＴ４テクスチャフォーマットは%s", u"D3DFMT_DXT4 です"},
             {D3DFMT_DXT5, u"VUＴ５テクスチャフォーマットは%s", u"D3DFMT_DXT5 です"}};
  // Each of DXT2 to DXT5 that is not usable falls back to the alpha 32-bit format of slot 9.
  for (int i = 0; i < 4; ++i) {
    const bool usable = Usable(0, dxt[i].format);
    slot[13 + i] = usable ? dxt[i].format : slot[9];
    LogShiftJisString(dxt[i].line, usable ? dxt[i].name : u"使えません");
  }
  slot[17] = slot[18] = slot[9];

  // The result is not checked because every channel row is optional, so it can only be 0.
  DecideSlots(kChannelRows, std::size(kChannelRows));

  // The target row of 16 bits tries the screen's own 16-bit layout first.
  const D3DFORMAT own = D3D9FormatChoices.screenFormat == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
  const D3DFORMAT other = own == D3DFMT_R5G6B5 ? D3DFMT_X1R5G5B5 : D3DFMT_R5G6B5;
  // For example, a screen of X8R8G8B8 tries X1R5G5B5, then R5G6B5, then X8R8G8B8.
  const SLOT_ROW row35{35, true, {own, other, D3DFMT_X8R8G8B8}, u"描画用 16bit カラーフォーマットは %s です",
                       u"使用できる描画用 16bit カラーフォーマットがありませんでした\n", false};
  DecideSlot(row35);
  DecideSlots(kTargetRows, std::size(kTargetRows));

  // A 32-bit screen takes the 32-bit target of slot 36 and the alpha-test format of slot 11. Any
  // other depth takes slots 35 and 10.
  slot[49] = ScreenBits() == 32 ? slot[36] : slot[35];
  slot[50] = ScreenBits() == 32 ? slot[11] : slot[10];
  return 0;
}

// Only logs, for five formats, whether vertex texture fetch can use them; no slot changes.
int Graphics_D3D9_Device_LogVertexTextureFormats() {
  const struct {
    D3DFORMAT format;
    const char16_t* usable;
    const char16_t* unusable;
  } rows[] = {
      {D3DFMT_A8R8G8B8, u"A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
      {D3DFMT_X8R8G8B8, u"X8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"X8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
      {D3DFMT_R5G6B5, u"R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
      {D3DFMT_A1R5G5B5, u"A1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"A1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
      {D3DFMT_X1R5G5B5, u"X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
  };
  for (const auto& row : rows) {
    LogWriteTextUTF16LE(Usable(D3DUSAGE_QUERY_VERTEXTEXTURE, row.format) ? row.usable : row.unusable);
  }
  return 0;
}

// Prints values from GraphicsDeviceCaps and D3D9Caps, so it must run after ReadCaps.
int Graphics_D3D9_Device_LogCaps() {
  const GRAPHICS_DEVICE_INFO& info = GraphicsDeviceCaps;
  LogShiftJisInts(u"一度に描画できるプリミティブの最大数:%d", info.maxPrimitiveCount);
  LogShiftJisInts(u"対応している最大頂点インデックス:%d", info.maxVertexIndex);
  LogShiftJisInts(u"同時にレンダリングできるバッファの数:%d", info.renderTargetCount);
  LogShiftJisInts(u"最大テクスチャサイズ　幅:%d 高さ:%d", info.maxTextureWidth, info.maxTextureHeight);
  LogShiftJisString(u"テクスチャステージテンポラリレジスタ：%s", D3D9Caps.tempRegister ? u"使用可" : u"使用不可");
  LogShiftJisString(u"減算合成のハードウェア対応：%s", D3D9Caps.blendOperation ? u"ネイティブ" : u"エミュレート");
  const unsigned deviceVertex = DeviceCaps.VertexShaderVersion & 0xFFFF;
  // With mixed vertex processing, the device caps version is logged as the hardware version.
  // Otherwise the hardware line takes D3D9Module.halVertexShaderVersion and the device caps
  // version is logged as the emulated one.
  if (D3D9Module.mixedVertexProcessing) {
    LogWriteFormatUTF16LE(u"ハードウェア頂点シェーダーバージョンコード：%x", deviceVertex);
    LogWriteFormatUTF16LE(u"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し");
  } else {
    LogWriteFormatUTF16LE(u"ハードウェア頂点シェーダーバージョンコード：%x", D3D9Module.halVertexShaderVersion & 0xFFFF);
    LogWriteFormatUTF16LE(u"エミュレーション頂点シェーダーバージョンコード：%x", deviceVertex);
  }
  LogWriteFormatUTF16LE(u"ピクセルシェーダーバージョンコード：%x", DeviceCaps.PixelShaderVersion & 0xFFFF);
  return 0;
}

int Graphics_D3D9_LockTestSize(int width, int height) {
  // Halves from 256 until the size fits both dimensions, so it is a power of two at most 256. For
  // example, 200 × 600 gives 128, and a zero dimension gives 0.
  int s = 256;
  while (s > width || s > height) s /= 2;
  return s;
}

namespace {

// -1 marks a transfer that was not measured.
struct LOCK_TIMES {
  int64_t lock = -1;
  int64_t renderTarget = -1;
};

// Steps each surface by its own pitch. rowBytes must not exceed either pitch.
void CopyRows(const D3DLOCKED_RECT& from, const D3DLOCKED_RECT& to, int rows, size_t rowBytes) {
  for (int y = 0; y < rows; ++y) {
    std::memcpy(static_cast<uint8_t*>(to.pBits) + static_cast<size_t>(y) * to.Pitch,
                static_cast<const uint8_t*>(from.pBits) + static_cast<size_t>(y) * from.Pitch, rowBytes);
  }
}

// Times two ways of copying the s × s corner of the back buffer into system-memory surface a. The
// first locks the back buffer directly. The second copies it into a new render target, reads that
// back into surface c and locks c; its time includes creating those surfaces.
LOCK_TIMES LockTestPass(int s, size_t rowBytes) {
  LOCK_TIMES t;
  const D3DFORMAT screen = D3D9FormatChoices.screenFormat;
  const RECT rect{0, 0, s, s};
  IDirect3DSurface9 *a = nullptr, *b = nullptr, *c = nullptr;
  D3DLOCKED_RECT lockedA{}, lockedBack{}, lockedC{};
  bool aLocked = false;
  // Run as a lambda so that every early return still reaches the unlock and releases below.
  [&] {
    if (D3D9Api_Device_CreateOffscreenPlainSurface(s, s, screen, D3DPOOL_SYSTEMMEM, &a, nullptr) != D3D_OK) return;
    if (D3D9Api_Surface_LockRect(a, &lockedA, &rect, D3DLOCK_READONLY) != D3D_OK) return;
    aLocked = true;
    uint64_t start = GetPerformanceCount();
    if (D3D9Api_Surface_LockRect(D3D9Module.backBuffer, &lockedBack, &rect, D3DLOCK_READONLY) != D3D_OK) return;
    CopyRows(lockedBack, lockedA, s, rowBytes);
    D3D9Api_Surface_UnlockRect(D3D9Module.backBuffer);
    const int64_t lockTime = static_cast<int64_t>(GetPerformanceCount() - start);

    start = GetPerformanceCount();
    if (D3D9Api_Device_CreateRenderTarget(s, s, screen, D3DMULTISAMPLE_NONE, 0, 0, &b, nullptr) != D3D_OK ||
        D3D9Api_Device_CreateOffscreenPlainSurface(s, s, screen, D3DPOOL_SYSTEMMEM, &c, nullptr) != D3D_OK ||
        D3D9Api_Device_StretchRect(D3D9Module.backBuffer, &rect, b, &rect, D3DTEXF_NONE) != D3D_OK ||
        D3D9Api_Device_GetRenderTargetData(b, c) != D3D_OK ||
        D3D9Api_Surface_LockRect(c, &lockedC, nullptr, D3DLOCK_READONLY) != D3D_OK) {
      // A failure in the second path keeps the lock time and leaves renderTarget at -1.
      t.lock = lockTime;
      return;
    }
    CopyRows(lockedC, lockedA, s, rowBytes);
    D3D9Api_Surface_UnlockRect(c);
    c->Release();
    b->Release();
    // Nulled so that the cleanup below does not release them a second time.
    c = b = nullptr;
    t.lock = lockTime;
    t.renderTarget = static_cast<int64_t>(GetPerformanceCount() - start);
  }();
  // Surface a is unlocked before any surface is released.
  if (aLocked) D3D9Api_Surface_UnlockRect(a);
  if (c != nullptr) c->Release();
  if (b != nullptr) b->Release();
  if (a != nullptr) a->Release();
  return t;
}

}  // namespace

// Sets useBackBufferLock only when locking the back buffer measured faster than going through a
// temporary render target.
int Graphics_D3D9_Device_RunLockTest() {
  // Cleared first, so that every early exit leaves back-buffer locking off.
  D3D9Caps.useBackBufferLock = 0;
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  const int s = Graphics_D3D9_LockTestSize(width, height);
  const PIXELFORMAT* format = Graphics_D3D9_Format_GetPixelFormat(D3D9FormatChoices.screenFormat);
  LOCK_TIMES t;
  // An unknown screen format has no pixel size to copy by: the back buffer is then read through a target.
  if (format != nullptr && s > 0) {
    // Only the third pass's times are kept. rowBytes is the width in bytes, for example 256 × 4 =
    // 1024 for X8R8G8B8.
    for (int pass = 0; pass < 3; ++pass) t = LockTestPass(s, static_cast<size_t>(s) * format->bytesPerPixel);
  }
  // This also catches an unknown screen format or a size of 0, since t then keeps both times at
  // -1.
  if (t.lock < 0 || t.renderTarget < 0) {
    LogWriteTextUTF16LE(u"バックバッファはロックできません\n");
    return 0;
  }
  LogShiftJisInts(u"バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                  static_cast<int>(PerfCountToNanoSeconds(static_cast<uint64_t>(t.lock))),
                  static_cast<int>(PerfCountToNanoSeconds(static_cast<uint64_t>(t.renderTarget))));
  // A strict comparison: for example, 4000 against 9000 counts uses the lock, while equal times do
  // not.
  if (t.lock < t.renderTarget) {
    D3D9Caps.useBackBufferLock = 1;
    LogWriteTextUTF16LE(u"バックバッファロックを使用します\n");
  } else {
    LogWriteTextUTF16LE(u"バックバッファロックを使用しません\n");
  }
  return 0;
}

// The screen format must be chosen before the colour slots, because Usable tests against it. Only
// a failed colour choice stops the sequence; the other results are ignored.
int Graphics_D3D9_Device_ReadFormatsAndCaps() {
  Graphics_D3D9_Device_ReadCaps();
  Graphics_D3D9_Device_LogAdapter();
  Graphics_D3D9_Device_ChooseScreenAndDepthFormats();
  if (Graphics_D3D9_Device_ChooseColourFormats() < 0) return -1;
  Graphics_D3D9_Device_LogVertexTextureFormats();
  Graphics_D3D9_Device_LogCaps();
  Graphics_D3D9_Device_RunLockTest();
  return 0;
}

// Graphics_D3D9_Device_RunLockTest treats a null result as a screen format with no known pixel
// size.
const PIXELFORMAT* Graphics_D3D9_Format_GetPixelFormat(D3DFORMAT format) {
  static constexpr DEVICE_PIXEL_FORMAT_ROW<D3DFORMAT> kEntries[] = {
      {D3DFMT_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
      {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
      {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
      {D3DFMT_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0},
      {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0},
      {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0, 0, 0},
      {D3DFMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000, 0, 0, 0},
      {D3DFMT_R3G3B2, 8, 0xE0, 0x1C, 0x3, 0, 0, 0, 0},
      {D3DFMT_A8R3G3B2, 16, 0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0},
      {D3DFMT_X4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0, 0, 0, 0},
      {D3DFMT_A2B10G10R10, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0, 0, 0},
      {D3DFMT_A8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0},
      {D3DFMT_X8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0},
      {D3DFMT_A2R10G10B10, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0},
      {D3DFMT_A16B16G16R16, 64, 0, 0, 0, 0, 4, 16, 0},
      {D3DFMT_A16B16G16R16F, 64, 0, 0, 0, 0, 4, 16, 1},
      {D3DFMT_A32B32G32R32F, 128, 0, 0, 0, 0, 4, 32, 1},
      {D3DFMT_L8, 8, 0, 0, 0, 0, 1, 8, 0},
      {D3DFMT_L16, 16, 0, 0, 0, 0, 1, 16, 0},
      {D3DFMT_R16F, 16, 0, 0, 0, 0, 1, 16, 1},
      {D3DFMT_R32F, 32, 0, 0, 0, 0, 1, 32, 1},
      {D3DFMT_A8L8, 16, 0, 0, 0, 0, 2, 8, 0},
      {D3DFMT_V8U8, 16, 0, 0, 0, 0, 2, 8, 0},
      {D3DFMT_G16R16, 32, 0, 0, 0, 0, 2, 16, 0},
      {D3DFMT_G16R16F, 32, 0, 0, 0, 0, 2, 16, 1},
      {D3DFMT_G32R32F, 64, 0, 0, 0, 0, 2, 32, 1},
  };
  // Made on the first call (a function-local static is made once, also under concurrent first calls).
  static const DevicePixelFormats table(kEntries);
  return table.Find(format);
}
