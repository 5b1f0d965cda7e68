// Fonts made from FNTF font-file images held in memory, and image glyphs: characters a font draws with a graph.
//
// FNTF: a 24-byte header ("FNTF", version 0 or 1, bitmap data offset, unpack-buffer size, glyph count, count of
// glyphs above 0xFFFF), then the LZ-packed header block: face name, the 64-byte metrics block, the bitmap kind,
// 32-byte glyph records and 16-byte kerning pairs. Version 0 lacks the kerning count and 40 reserved bytes of
// the metrics block. Every count, offset, pitch and size is checked when the file is read; a file that does not
// hold together is refused whole.
#pragma once

#include "library/font/font_handle.h"

#include <cstdint>

inline constexpr int FNTF_HEADER_SIZE = 24;
inline constexpr int FNTF_BLOCK_NAME = 0;
inline constexpr int FNTF_BLOCK_METRICS = 256;
inline constexpr int FNTF_BLOCK_KIND = 320;
inline constexpr int FNTF_BLOCK_GLYPHS = 388;
inline constexpr int FNTF_GLYPH_RECORD_SIZE = 32;
inline constexpr int FNTF_KERNING_RECORD_SIZE = 16;
inline constexpr int FNTF_VERSION0_GAP_AT = 276;
inline constexpr int FNTF_VERSION0_GAP = 44;

// One glyph record as read.
struct FONT_FILE_GLYPH {
  uint32_t code;
  uint8_t packed;
  int16_t xOffset, yOffset, advance;
  uint16_t width, height;
  uint32_t bitmapOffset;
  uint32_t pitch;
};
FONT_FILE_GLYPH ReadFontFileGlyphRecord(const uint8_t* record);

int MakeFontHandleFromFileImage(const FONT_CREATE_PARAM* param, const void* image, int imageSize, int edgeSize,
                                int reuseHandle, int asyncFlag);
int MakeFontHandleFromFileImageCore(const FONT_CREATE_PARAM* param, int handle, const void* image, int imageSize,
                                    int edgeSize, int onLoaderThread);

// The glyph record of a code in a font file; null when the file lacks it (or a selector is given).
const uint8_t* FindFontFileGlyph(const FONT_HANDLE_DATA* font, uint32_t code, uint32_t selector);
// The bitmap of a glyph record, unpacked into the font's unpack buffer when packed; null when it cannot be had.
const void* FontFileGlyphBitmap(FONT_HANDLE_DATA* font, const FONT_FILE_GLYPH& glyph);

int AddFontImageGlyph(int fontHandle, const char* string, int graph, int xOffset, int yOffset, int advance);
int AddFontImageGlyphW(int fontHandle, const char16_t* string, int graph, int xOffset, int yOffset, int advance);
