// Windows-shaped fonts, memory and display device contexts and DIB sections (gdi32), and the two Uniscribe calls
// the font rasteriser makes (usp10), backed by FreeType and fontconfig. Written for this project from what the
// library's font module expects of them:
//   - CreateFontW never fails for a face name that no font carries: fontconfig picks the nearest face (the
//     project's alias file maps the Windows face names games ask for onto installed families). GetObjectW gives
//     back the LOGFONTW as requested, name included, as GDI does.
//   - A positive height is the cell height: ppem = height x unitsPerEm / (usWinAscent + usWinDescent); a negative
//     height is the character height (ppem = -height).
//   - Bold (weight 600 and more) and italic are synthesised when the chosen face lacks them.
//   - GetGlyphOutlineW gives GGO_METRICS, GGO_BITMAP (1 bit, rows padded to 4 bytes), GGO_GRAY2/4/8 (one byte
//     per pixel, 0 to 4/16/64, rows padded to 4 bytes), also by glyph index (GGO_GLYPH_INDEX). A face without
//     outlines (a bitmap font) gives GDI_ERROR; TextOutW draws it into a DIB section selected into a memory DC.
//   - GetKerningPairsW reads the face's 'kern' table only (no GPOS).
//   - ScriptShape maps each character, and a base character followed by a variation selector, to one glyph:
//     there is no shaping.
//   - EnumFontFamiliesExW lists the families fontconfig knows; a face name that the alias file maps counts as
//     installed when its target family is.
//
// Also the two gdi32 blits that put device-independent bitmaps into a window (they write into the SDL window
// surface behind the device context), and the window timers of user32 whose callbacks the message loop runs.
#pragma once

#include <vector>

#include "platform/include/win_user.h"

struct HFONT__;
using HFONT = HFONT__*;

inline constexpr int LF_FACESIZE = 32;
inline constexpr int LF_FULLFACESIZE = 64;

// Character sets.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE HANGUL_CHARSET = 129;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE CHINESEBIG5_CHARSET = 136;

inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD NONANTIALIASED_QUALITY = 3;
inline constexpr DWORD FIXED_PITCH = 1;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_SEMIBOLD = 600;

// Font types of the enumeration callback.
inline constexpr DWORD RASTER_FONTTYPE = 1;
inline constexpr DWORD TRUETYPE_FONTTYPE = 4;

// GetGlyphOutlineW formats.
inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_BITMAP = 1;
inline constexpr UINT GGO_GRAY2_BITMAP = 4;
inline constexpr UINT GGO_GRAY4_BITMAP = 5;
inline constexpr UINT GGO_GRAY8_BITMAP = 6;
inline constexpr UINT GGO_GLYPH_INDEX = 0x80;
inline constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

inline constexpr DWORD GCP_GLYPHSHAPE = 0x10;
inline constexpr int OPAQUE = 2;
inline constexpr int TRANSPARENT = 1;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr DWORD FR_PRIVATE = 0x10;
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60);

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// The narrow form: the four characters are the wide ones, those beyond 0xFF given as 0xFF.
struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct FONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
};

struct NEWTEXTMETRICEXW {
  TEXTMETRICW ntmTm;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
  FONTSIGNATURE ntmFontSig;
};

struct ENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
};

// A 16.16 fixed-point number.
struct FIXED {
  WORD fract;
  short value;
};

struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};

struct GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  short gmCellIncX;
  short gmCellIncY;
};

struct KERNINGPAIR {
  WORD wFirst;
  WORD wSecond;
  int iKernAmount;
};
static_assert(sizeof(KERNINGPAIR) == 8);

struct SIZE {
  LONG cx;
  LONG cy;
};

struct GCP_RESULTSW {
  DWORD lStructSize;
  LPWSTR lpOutString;
  UINT* lpOrder;
  int* lpDx;
  int* lpCaretPos;
  char* lpClass;
  LPWSTR lpGlyphs;
  UINT nGlyphs;
  int nMaxFit;
};

struct WCRANGE {
  WCHAR wcLow;
  uint16_t cGlyphs;
};

// GetFontUnicodeRanges' record: ranges follow in place (cRanges of them; the size asked for covers them all).
struct GLYPHSET {
  DWORD cbThis;
  DWORD flAccel;
  DWORD cGlyphsSupported;
  DWORD cRanges;
  WCRANGE ranges[1];
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

// With BI_BITFIELDS the first three colour entries are read as the red, green and blue masks; a 1-bit DIB
// section reads two palette entries.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[3];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// Uniscribe records, as far as the rasteriser reads them.
struct SCRIPT_STATE {
  WORD bits;
};
struct SCRIPT_ANALYSIS {
  WORD bits;
  SCRIPT_STATE s;
};
struct SCRIPT_ITEM {
  int iCharPos;
  SCRIPT_ANALYSIS a;
};
struct SCRIPT_CONTROL {
  DWORD bits;
};
struct SCRIPT_VISATTR {
  WORD bits;
};
using SCRIPT_CACHE = void*;

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data);

// A layered window (WS_EX_LAYERED) shows what UpdateLayeredWindow gives it: a picture whose pixels of the key
// colour (ULW_COLORKEY) or of alpha 0 (ULW_ALPHA, premultiplied 32-bit pixels) are cut out of the window.
inline constexpr DWORD WS_EX_LAYERED = 0x00080000u;
inline constexpr DWORD ULW_COLORKEY = 0x00000001u;
inline constexpr DWORD ULW_ALPHA = 0x00000002u;
inline constexpr BYTE AC_SRC_OVER = 0x00;
inline constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};

namespace win {

// ---- Fonts ----
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
HFONT CreateFontIndirectW(const LOGFONTW* font);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix);
DWORD GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results, DWORD flags);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
DWORD GetKerningPairsW(HDC dc, DWORD pairCount, KERNINGPAIR* pairs);
DWORD GetFontUnicodeRanges(HDC dc, GLYPHSET* set);
int EnumFontFamiliesExW(HDC dc, LOGFONTW* font, FONTENUMPROCW callback, LPARAM data, DWORD flags);
// The narrow forms take UTF-8, the narrow format of this platform, and do what the wide forms do: a text's
// count is in bytes, and GetGlyphOutlineA's character is its UTF-8 bytes in one number, the first byte highest
// (a glyph index with GGO_GLYPH_INDEX, as in the wide form).
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
// Fonts of a file for this process only (FR_PRIVATE): the number of faces added, 0 on failure.
int AddFontResourceExW(LPCWSTR path, DWORD flags, void* reserved);
BOOL RemoveFontResourceExW(LPCWSTR path, DWORD flags, void* reserved);

// ---- Device contexts and objects ----
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A display's DC, for GetDeviceCaps: the device (or, without one, the driver) names a display as
// EnumDisplayDevicesW names it, or the driver is "DISPLAY" and the device null (the primary display). Null for
// any other name. The mode record is not read. Freed with DeleteDC.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* initData);
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* initData);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetObjectW(HGDIOBJ object, int size, void* out);
int GetObjectA(HGDIOBJ object, int size, void* out);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
// 1-, 8-, 16-, 24- and 32-bit DIB sections (16 and 32 bits also BI_BITFIELDS, the masks after the header); the
// pixels are zero-filled and freed with the bitmap.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// ---- Blits into a window, and window timers ----

// gdi32: rows of the source rectangle (xSrc, ySrc, width, height) into the window at (xDest, yDest). Only
// top-down 16- and 32-bit images (BI_RGB or BI_BITFIELDS) are taken. Into a memory DC with a 1-, 8-, 16-, 24- or
// 32-bit section selected (1 and 8 bits: the nearest colour of the section's table): 1-, 4-, 8-bit (BI_RGB),
// 16- and 32-bit (BI_RGB, BI_BITFIELDS) and 24-bit bitmaps of either orientation, rows counted from the top, and
// bottom-up run-length bitmaps (BI_RLE8 at 8 bits, BI_RLE4 at 4 bits, biSizeImage bytes of codes), whose skipped
// pixels leave the section as it was. Returns the number of rows, 0 on failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// gdi32: the source rectangle scaled into the destination rectangle (nearest pixel). Into a memory DC's section
// negative extents turn the picture over as gdi::DrawDibIntoBitmap describes (a negative source width with
// xSrc = width - 1 mirrors left to right). Returns the number of rows of the source, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// user32: a timer of the window; its expiry is a WM_TIMER message that the loop takes when the queue is empty
// and that DispatchMessageW turns into a call of the callback when one is given. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMilliseconds, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- usp10 ----
HRESULT ScriptItemize(LPCWSTR text, int count, int maxItems, const SCRIPT_CONTROL* control,
                      const SCRIPT_STATE* state, SCRIPT_ITEM* items, int* itemCount);
HRESULT ScriptShape(HDC dc, SCRIPT_CACHE* cache, LPCWSTR text, int count, int maxGlyphs, SCRIPT_ANALYSIS* analysis,
                    WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes, int* glyphCount);

// User32's: the picture of a layered window from a memory DC's 32-bit section (the window's client area at
// (0, 0) takes `size` pixels from `sourcePos`); the window's place moves to `windowPos` when given. Pixels of the
// key colour (ULW_COLORKEY) or of alpha 0 (ULW_ALPHA) are cut out of the window; on X11 through the Shape
// extension. The blend's constant alpha becomes the window's opacity. 0 for a window that is not layered or a
// source that is no 32-bit section.
BOOL UpdateLayeredWindow(HWND window, HDC destination, const POINT* windowPos, const SIZE* size, HDC source,
                         const POINT* sourcePos, COLORREF key, const BLENDFUNCTION* blend, DWORD flags);
}  // namespace win

// ---- Hooks of this platform (not Windows functions) ----

// Frees a font, bitmap or memory DC made here; false when the object is none of them (DeleteObject then treats
// it as a brush or a stock object).
bool PlatformGdiDeleteObject(HGDIOBJ object);
// The file and face index fontconfig chose for a font, and its ppem; false for a handle that is not a font.
bool PlatformFontFace(HFONT font, char* path, size_t pathSize, int* faceIndex, int* ppem);
// The peer of the rasteriser's benchmark: plain FT_Load_Char + FT_Render_Glyph (grey) of each character of the
// face at the given ppem, on a face of its own. Returns the sum of the bitmaps' sizes (so the work is not
// optimised away), or -1 when the face cannot be opened.
long long PlatformRenderCharsWithPlainFreeType(const char* path, int faceIndex, int ppem, const uint32_t* codes,
                                               int count);

// Test hook: the pixel at a client position of the window's surface as 0x00RRGGBB, or -1 when there is none.
long long PlatformReadWindowPixel(HWND window, int x, int y);
// Test hook: the frame last presented into a window by SetDIBitsToDevice or StretchDIBits. The window's whole
// surface as read now (0x00RRGGBB, row by row), the rectangle the last blit wrote (client pixels, right and
// bottom exclusive) and the size of the bitmap rectangle it took. Nothing else draws into a presented window's
// surface between presents but the background fill.
struct PLATFORM_PRESENTED_FRAME {
  int width, height;             // the window surface
  std::vector<uint32_t> pixels;  // width * height
  RECT destination;
  int sourceWidth, sourceHeight;
  int presentCount;              // blits into this window so far
};
// false when the window has no surface or was never presented to.
bool PlatformCapturePresentedFrame(HWND window, PLATFORM_PRESENTED_FRAME* frame);
// Test hook: a device's OpenGL context still holds the window (its SDL window is an OpenGL one, or the context is
// current on it).
bool PlatformWindowHeldByOpenGl(HWND window);
// Test hook: how many timers the window has running.
int PlatformWindowTimerCount(HWND window);

// Test hook: the shape the last UpdateLayeredWindow gave a window: 1 per client pixel that shows, 0 where the
// window is cut out, row by row; the opacity (0..255) and the number of updates. false when it had none.
struct PLATFORM_LAYERED_SHAPE {
  int width, height;
  std::vector<uint8_t> visible;
  int opacity;
  int updateCount;
};
bool PlatformLayeredWindowShape(HWND window, PLATFORM_LAYERED_SHAPE* shape);
