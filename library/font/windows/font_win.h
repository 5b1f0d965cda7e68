// The Windows half of the font module: a system face becomes a GDI font (through the library's table of
// Windows functions), whose metrics, kerning pairs and single glyphs feed the font record and its glyph cache.
// Faces without outlines are drawn with TextOutW into a small DIB. Fonts made from font files have no GDI side.
#pragma once

#include "library/font/font_handle.h"

#include <cstdint>

// Windows character set of a character-set index (0 to 7); DEFAULT_CHARSET for any other index.
int Font_Win_CharSetOf(int charSetIndex);
// The height correction of the size adjustment for requested height h (pixels) and a first font whose
// tmHeight is fullHeight with leading pixels of leading: -(t + h) with t = h / (leading / fullHeight - 1),
// in single precision, truncated toward zero. 0 (no adjustment) when there is no leading, and when the leading
// is as tall as the cell or taller: t would divide by zero or turn the height negative.
int Font_Win_SizeCorrection(int h, int leading, int fullHeight);

int Font_Win_Create(const FONT_CREATE_PARAM* param, FONT_HANDLE_DATA* font, int checkFace);
int Font_Win_Release(FONT_HANDLE_DATA* font);
int Font_Win_Terminate(FONT_HANDLE_DATA* font);
int Font_Win_CreateCacheDIB(const FONT_CREATE_PARAM* param, FONT_HANDLE_DATA* font, int onLoaderThread);
int Font_Win_GetCacheDC(FONT_HANDLE_DATA* font);
int Font_Win_ReleaseDC(FONT_HANDLE_DATA* font);
int Font_Win_RenderGlyph(FONT_HANDLE_DATA* font, FONT_GLYPH* slot, uint32_t code, uint32_t selector, int updateFlag);
int Font_Win_EnumFontNames(FONT_ENUM_CONTEXT* context, int extended, int charSetIndex);

struct LOGFONTW;
struct TEXTMETRICW;
int Font_Win_EnumProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data);
int Font_Win_EnumProcEx(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data);
