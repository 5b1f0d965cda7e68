// The format choice and the transfer formats' pixel formats.
#include "library/graphics/d3d11/d3d11_formats.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/device_pixel_formats.h"
#include "library/image/pixel_format.h"

#include <initializer_list>

// Every other part reads this table; Graphics_D3D11_Device_ChooseFormats zeroes and refills it on
// each call, so its entries hold chosen formats only after that call.
D3D11_FORMAT_TABLE D3D11FormatTable{};

namespace {

// One row of the name list: a DXGI format paired with its enumerator spelled out, which the log
// lines print.
struct FORMAT_NAME {
  DXGI_FORMAT format;
  const char16_t* name;
};

// Searched front to back by D3D11_FormatName. A format the table may hold but that is absent here
// still logs as DXGI_FORMAT_UNKNOWN.
constexpr FORMAT_NAME kNames[] = {
    {DXGI_FORMAT_R32G32B32A32_FLOAT, u"DXGI_FORMAT_R32G32B32A32_FLOAT"},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, u"DXGI_FORMAT_R16G16B16A16_FLOAT"},
    {DXGI_FORMAT_R16G16B16A16_UNORM, u"DXGI_FORMAT_R16G16B16A16_UNORM"},
    {DXGI_FORMAT_R32G32_FLOAT, u"DXGI_FORMAT_R32G32_FLOAT"},
    {DXGI_FORMAT_R8G8B8A8_UNORM, u"DXGI_FORMAT_R8G8B8A8_UNORM"},
    {DXGI_FORMAT_R16G16_FLOAT, u"DXGI_FORMAT_R16G16_FLOAT"},
    {DXGI_FORMAT_R16G16_UNORM, u"DXGI_FORMAT_R16G16_UNORM"},
    {DXGI_FORMAT_R32_TYPELESS, u"DXGI_FORMAT_R32_TYPELESS"},
    {DXGI_FORMAT_D32_FLOAT, u"DXGI_FORMAT_D32_FLOAT"},
    {DXGI_FORMAT_R32_FLOAT, u"DXGI_FORMAT_R32_FLOAT"},
    {DXGI_FORMAT_R24G8_TYPELESS, u"DXGI_FORMAT_R24G8_TYPELESS"},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, u"DXGI_FORMAT_D24_UNORM_S8_UINT"},
    {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, u"DXGI_FORMAT_R24_UNORM_X8_TYPELESS"},
    {DXGI_FORMAT_R8G8_UNORM, u"DXGI_FORMAT_R8G8_UNORM"},
    {DXGI_FORMAT_R16_FLOAT, u"DXGI_FORMAT_R16_FLOAT"},
    {DXGI_FORMAT_D16_UNORM, u"DXGI_FORMAT_D16_UNORM"},
    {DXGI_FORMAT_R16_UNORM, u"DXGI_FORMAT_R16_UNORM"},
    {DXGI_FORMAT_R8_UNORM, u"DXGI_FORMAT_R8_UNORM"},
    {DXGI_FORMAT_BC1_UNORM, u"DXGI_FORMAT_BC1_UNORM"},
    {DXGI_FORMAT_BC2_UNORM, u"DXGI_FORMAT_BC2_UNORM"},
    {DXGI_FORMAT_BC3_UNORM, u"DXGI_FORMAT_BC3_UNORM"},
    {DXGI_FORMAT_B5G6R5_UNORM, u"DXGI_FORMAT_B5G6R5_UNORM"},
    {DXGI_FORMAT_B5G5R5A1_UNORM, u"DXGI_FORMAT_B5G5R5A1_UNORM"},
    {DXGI_FORMAT_B8G8R8A8_UNORM, u"DXGI_FORMAT_B8G8R8A8_UNORM"},
    {DXGI_FORMAT_B8G8R8X8_UNORM, u"DXGI_FORMAT_B8G8R8X8_UNORM"},
    {DXGI_FORMAT_BC7_UNORM, u"DXGI_FORMAT_BC7_UNORM"},
    {DXGI_FORMAT_BC7_UNORM_SRGB, u"DXGI_FORMAT_BC7_UNORM_SRGB"},
    {DXGI_FORMAT_B4G4R4A4_UNORM, u"DXGI_FORMAT_B4G4R4A4_UNORM"},
};

// Required support bits. Sampled entries need kTexture, the drawable entries 35 to 48 also need
// render-target support, and the depth checks need kDepth.
constexpr UINT kTexture = D3D11_FORMAT_SUPPORT_TEXTURE2D;
constexpr UINT kDrawable = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;
constexpr UINT kDepth = D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;

// The device query must succeed and every required bit must be set. For example, a format
// reporting only TEXTURE2D fails kDrawable, because the masked support then differs from the
// required value.
bool Usable(DXGI_FORMAT format, UINT required) {
  UINT support = 0;
  return D3D11Api_Device_CheckFormatSupport(format, &support) == S_OK && (support & required) == required;
}

// The first usable candidate, or 0.
DXGI_FORMAT FirstUsable(std::initializer_list<int> candidates, UINT required) {
  // Candidates are tried in list order, so the order of a list is its order of preference.
  for (int c : candidates) {
    if (Usable(static_cast<DXGI_FORMAT>(c), required)) return static_cast<DXGI_FORMAT>(c);
  }
  // DXGI_FORMAT_UNKNOWN is zero, which is the same 0 the table uses for "no usable format".
  return DXGI_FORMAT_UNKNOWN;
}

// The index is not checked; every caller here passes a value from 0 to 50, inside
// D3D11_FORMAT_TABLE_SIZE.
int32_t& Entry(int index) { return D3D11FormatTable.format[index]; }

// Prints the chosen format's enumerator name into the %s of the line.
void LogChosen(const char16_t* line, int32_t format) {
  LogWriteFormatUTF16LE(line, D3D11_FormatName(static_cast<DXGI_FORMAT>(format)));
}

// An entry with a fall-back: the first usable candidate, else the fall-back; the line names the choice.
void ChooseWithFallback(int index, std::initializer_list<int> candidates, int32_t fallback, const char16_t* line) {
  // Fall-back entries are only ever tested for sampling support, never for render-target support.
  DXGI_FORMAT f = FirstUsable(candidates, kTexture);
  // Because of the fall-back, an entry set here is never left at 0.
  Entry(index) = f != DXGI_FORMAT_UNKNOWN ? f : fallback;
  LogChosen(line, Entry(index));
}

// A block-compressed entry: its own format, else the fall-back entry's; the line says which.
void ChooseCompressed(int index, int candidate, int fallbackIndex, const char16_t* line, const char16_t* usable) {
  // Only the single candidate is asked about; there is no list.
  const bool ok = Usable(static_cast<DXGI_FORMAT>(candidate), kTexture);
  // The fall-back copies another entry's current value, so that entry must already be filled.
  // Entries 9 and 10 are set before all their users in Graphics_D3D11_Device_ChooseFormats.
  Entry(index) = ok ? candidate : Entry(fallbackIndex);
  // The log line receives either the caller's "usable" text or the fixed "not usable" text.
  LogWriteFormatUTF16LE(line, ok ? usable : u"使えません");
}

// An entry without a fall-back: 0 and its no-format text when nothing is usable.
void ChooseOrNone(int index, std::initializer_list<int> candidates, UINT required, const char16_t* line,
                  const char16_t* none) {
  // Unlike the fall-back form, this one passes the caller's requirement through, so the same
  // candidate list can be tested for sampling or for drawing.
  DXGI_FORMAT f = FirstUsable(candidates, required);
  Entry(index) = f;
  if (f != DXGI_FORMAT_UNKNOWN) {
    LogChosen(line, f);
  } else {
    // The no-format text has no %s, so it is written as plain text followed by its own newline.
    LogWriteTextUTF16LE(none);
    LogWriteTextUTF16LE(u"\n");
  }
}

// The 16-bit depth triple is set with no device query. The 24-bit and 32-bit depths each fall back
// to the triple below them. For example, a device without D24S8 but with D32 gets D16 at index 1
// and D32 at index 2.
void ChooseDepthFormats() {
  D3D11_FORMAT_TABLE& t = D3D11FormatTable;
  t.depthTexture[0] = DXGI_FORMAT_D16_UNORM;
  t.depthShaderView[0] = DXGI_FORMAT_R16_UNORM;
  t.depthStencilView[0] = DXGI_FORMAT_D16_UNORM;
  LogWriteFormatUTF16LE(u"16bit Zバッファフォーマットは %s です", D3D11_FormatName(DXGI_FORMAT_D16_UNORM));
  if (Usable(DXGI_FORMAT_D24_UNORM_S8_UINT, kDepth)) {
    // The typeless texture format with separate shader-view and depth-stencil-view formats lets
    // one depth texture be bound both ways.
    t.depthTexture[1] = DXGI_FORMAT_R24G8_TYPELESS;
    t.depthShaderView[1] = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    t.depthStencilView[1] = DXGI_FORMAT_D24_UNORM_S8_UINT;
  } else {
    t.depthTexture[1] = t.depthTexture[0];
    t.depthShaderView[1] = t.depthShaderView[0];
    t.depthStencilView[1] = t.depthStencilView[0];
  }
  // After a fall-back this names the lower depth's view format, so the log shows what the index
  // really holds.
  LogWriteFormatUTF16LE(u"24bit Zバッファフォーマットは %s です", D3D11_FormatName(t.depthStencilView[1]));
  if (Usable(DXGI_FORMAT_D32_FLOAT, kDepth)) {
    t.depthTexture[2] = DXGI_FORMAT_R32_TYPELESS;
    t.depthShaderView[2] = DXGI_FORMAT_R32_FLOAT;
    t.depthStencilView[2] = DXGI_FORMAT_D32_FLOAT;
  } else {
    t.depthTexture[2] = t.depthTexture[1];
    t.depthShaderView[2] = t.depthShaderView[1];
    t.depthStencilView[2] = t.depthStencilView[1];
  }
  LogWriteFormatUTF16LE(u"32bit Zバッファフォーマットは %s です", D3D11_FormatName(t.depthStencilView[2]));
}

}  // namespace

// A linear search of kNames; unknown formats get the fixed name, never null.
const char16_t* D3D11_FormatName(DXGI_FORMAT format) {
  for (const FORMAT_NAME& n : kNames) {
    if (n.format == format) return n.name;
  }
  return u"DXGI_FORMAT_UNKNOWN";
}

// screenColorBits affects only entry 49; the screen format itself is fixed.
int Graphics_D3D11_Device_ChooseFormats(int screenColorBits) {
  D3D11_FORMAT_TABLE& t = D3D11FormatTable;
  // Zeroing first means the entries this function never sets, 19 to 23, read as 0 (no usable
  // format).
  t = D3D11_FORMAT_TABLE{};
  t.screenFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
  LogWriteFormatUTF16LE(u"画面のフォーマットは %s です", D3D11_FormatName(t.screenFormat));
  ChooseDepthFormats();

  constexpr int32_t kRGBA8 = DXGI_FORMAT_R8G8B8A8_UNORM;
  // Entries 0 to 5 are fixed with no device query.
  for (int i = 0; i <= 5; ++i) Entry(i) = kRGBA8;  // the palette kinds
  // Entry 7 is filled right after this, so entry 6's choice cannot affect it.
  ChooseWithFallback(6, {85, 86}, kRGBA8, u"16bit カラーフォーマットは %s です");
  // Without B8G8R8X8 a 32-bit colour format must stay 32 bits: R8G8B8A8 is always there (entry 6 may be a
  // 16-bit format).
  ChooseWithFallback(7, {88}, kRGBA8, u"32bit カラーフォーマットは %s です");
  ChooseWithFallback(8, {115}, kRGBA8, u"アルファ付き 16bit カラーフォーマットは %s です");
  // Entry 9 gets no device query; entries 12 to 18 may copy it later, so it must be set first.
  Entry(9) = kRGBA8;
  LogChosen(u"アルファ付き 32bit カラーフォーマットは %s です", Entry(9));
  ChooseWithFallback(10, {86}, kRGBA8, u"アルファテスト用 16bit カラーフォーマットは %s です");
  Entry(11) = kRGBA8;
  LogChosen(u"アルファテスト用 32bit カラーフォーマットは %s です", Entry(11));

  // Entry 12 falls back to entry 10, while entries 14, 16, 17 and 18 fall back to entry 9.
  ChooseCompressed(12, 71, 10, u"VUＴ１テクスチャフォーマットは%s", u" DXGI_FORMAT_BC1_UNORM です");
  // Entries 13 and 15 always copy entry 9, and their log lines report that they cannot be used.
  Entry(13) = Entry(9);
  LogWriteTextUTF16LE(u"VUＴ２テクスチャフォーマットは使えません\n");
  ChooseCompressed(14, 74, 9, u"VUＴ３テクスチャフォーマットは%s", u" DXGI_FORMAT_BC2_UNORM です");
  Entry(15) = Entry(9);
  LogWriteTextUTF16LE(u"VUＴ４テクスチャフォーマットは使えません\n");
  ChooseCompressed(16, 77, 9, u"VUＴ５テクスチャフォーマットは%s", u" DXGI_FORMAT_BC3_UNORM です");
  ChooseCompressed(17, 98, 9, u"BC7_UNORM テクスチャフォーマットは%s", u" DXGI_FORMAT_BC7_UNORM です");
  ChooseCompressed(18, 99, 9, u"BC7_UNORM_SRGB テクスチャフォーマットは%s", u" DXGI_FORMAT_BC7_UNORM_SRGB です");

  // Entries 24 to 34 need only sampling support. Entries 38 to 48 repeat the same candidate lists
  // in the same order (38 + k uses the list of 24 + k) but require drawable support, so the two
  // can differ on the same device.
  ChooseOrNone(24, {11}, kTexture, u"ABGR 整数 16 ビット型カラーフォーマットは %s です",
               u"使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(25, {10}, kTexture, u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
               u"使用できるABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(26, {2, 10}, kTexture, u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
               u"使用できるABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(27, {61, 49, 28}, kTexture, u"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
               u"使用できる１チャンネル整数 8 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(28, {56, 35, 11}, kTexture, u"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
               u"使用できる１チャンネル整数 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(29, {54, 34, 10, 2}, kTexture, u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
               u"使用できる１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(30, {41, 16, 2, 10}, kTexture, u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
               u"使用できる１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(31, {49, 28}, kTexture, u"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
               u"使用できる２チャンネル整数 8 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(32, {35, 11}, kTexture, u"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
               u"使用できる２チャンネル整数 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(33, {34, 10, 2}, kTexture, u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
               u"使用できる２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(34, {16, 2, 10}, kTexture, u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
               u"使用できる２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした");

  // Entries 35 and 36 have no fall-back, so entry 49 can end up 0 when neither gives a drawable
  // format.
  ChooseOrNone(35, {85, 88, 28}, kDrawable, u"描画用 16bit カラーフォーマットは %s です",
               u"使用できる 16bit 描画可能カラーフォーマットが見つかりませんでした");
  ChooseOrNone(36, {88, 28}, kDrawable, u"描画用 32bit カラーフォーマットは %s です",
               u"使用できる 32bit 描画可能カラーフォーマットが見つかりませんでした");
  ChooseOrNone(37, {28}, kDrawable, u"描画用アルファ付き 32bit カラーフォーマットは %s です",
               u"使用できるアルファ付き 32bit 描画可能カラーフォーマットが見つかりませんでした");
  ChooseOrNone(38, {11}, kDrawable, u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
               u"使用できる描画用 ABGR 整数 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(39, {10}, kDrawable, u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
               u"使用できる描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(40, {2, 10}, kDrawable, u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
               u"使用できる描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(41, {61, 49, 28}, kDrawable, u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
               u"使用できる描画用１チャンネル整数 8 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(42, {56, 35, 11}, kDrawable, u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
               u"使用できる描画用１チャンネル整数 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(43, {54, 34, 10, 2}, kDrawable,
               u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
               u"使用できる描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(44, {41, 16, 2, 10}, kDrawable,
               u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
               u"使用できる描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(45, {49, 28}, kDrawable, u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
               u"使用できる描画用２チャンネル整数 8 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(46, {35, 11}, kDrawable, u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
               u"使用できる描画用２チャンネル整数 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(47, {34, 10, 2}, kDrawable,
               u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
               u"使用できる描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした");
  ChooseOrNone(48, {16, 2, 10}, kDrawable,
               u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
               u"使用できる描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした");

  // Any depth other than 32, including 16 or 24, selects entry 35.
  Entry(D3D11_FORMAT_SCREEN_DRAWABLE) = screenColorBits == 32 ? Entry(36) : Entry(35);
  // The mask entry is fixed with no device query.
  Entry(D3D11_FORMAT_MASK) = DXGI_FORMAT_R8_UNORM;
  // Always returns 0, even when some entries were left without a format.
  return 0;
}

// Packed formats give their total bit count and per-channel masks; for example, B5G6R5 lays
// 0xF800, 0x07E0 and 0x001F over 16 bits and has no alpha mask. The other rows leave those columns
// zero and fill the last three values instead.
const PIXELFORMAT* Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT format) {
  static constexpr DEVICE_PIXEL_FORMAT_ROW<DXGI_FORMAT> kTransfer[] = {
      {DXGI_FORMAT_B5G6R5_UNORM, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
      {DXGI_FORMAT_B5G5R5A1_UNORM, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
      {DXGI_FORMAT_B4G4R4A4_UNORM, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
      {DXGI_FORMAT_R8G8B8A8_UNORM, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0},
      {DXGI_FORMAT_B8G8R8X8_UNORM, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
      {DXGI_FORMAT_B8G8R8A8_UNORM, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
      {DXGI_FORMAT_R16G16B16A16_UNORM, 0, 0, 0, 0, 0, 4, 16, 0},
      {DXGI_FORMAT_R16G16B16A16_FLOAT, 0, 0, 0, 0, 0, 4, 16, 1},
      {DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, 0, 0, 0, 4, 32, 1},
      {DXGI_FORMAT_R8_UNORM, 0, 0, 0, 0, 0, 1, 8, 0},
      {DXGI_FORMAT_R16_UNORM, 0, 0, 0, 0, 0, 1, 16, 0},
      {DXGI_FORMAT_R16_FLOAT, 0, 0, 0, 0, 0, 1, 16, 1},
      {DXGI_FORMAT_R32_FLOAT, 0, 0, 0, 0, 0, 1, 32, 1},
      {DXGI_FORMAT_R8G8_UNORM, 0, 0, 0, 0, 0, 2, 8, 0},
      {DXGI_FORMAT_R16G16_UNORM, 0, 0, 0, 0, 0, 2, 16, 0},
      {DXGI_FORMAT_R16G16_FLOAT, 0, 0, 0, 0, 0, 2, 16, 1},
      {DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0, 0, 2, 32, 1},
  };
  // Made on the first call (a function-local static is made once, also under concurrent first calls).
  static const DevicePixelFormats table(kTransfer);
  // A format not listed in kTransfer gives the null the header describes.
  return table.Find(format);
}
