// The built-in 8 x 16 bitmap font: a font-file image without glyphs plus 128 image glyphs cut from a sheet the
// program carries as Base64 text (an LZ-packed 8-bit BMP, 16 x 8 cells in ASCII order, magenta transparent).
// tools/zarv-font draws the sheet from DejaVu Sans Mono and writes builtin_font_data.inc.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int BUILTIN_FONT_CELLS = 128;

// The embedded font-file image and the sheet text.
const uint8_t* BuiltinFontFileImage(size_t* size);
const char* BuiltinFontSheetText(size_t* length);

// Makes the built-in font (the handle goes to *defaultHandle) and attaches its glyphs; 0, -1 when the sheet
// cannot be unpacked.
int MakeBuiltinFont(int* defaultHandle);
// Attaches the 128 glyphs to a font (after the font was made again). 0, -1.
int AttachBuiltinGlyphs(int fontHandle);
// 1 while the glyph graphs exist.
int BuiltinGlyphGraphsExist();
// Frees the unpacked sheet and deletes the glyph graphs (module end).
void ReleaseBuiltinFont();
// The unpacked sheet image file (null before the first MakeBuiltinFont).
const uint8_t* BuiltinFontSheet(size_t* size);
