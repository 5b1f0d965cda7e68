// The glyph cache of a font: square slots in one cache image (a texture with hardware rendering, a plain 1-bit
// or 8-bit image in software), a direct table from UTF-16 units to slots and a short list for code points above
// 0xFFFF and characters with a variation selector. The string engine caches a whole string first
// (CacheStringGlyphs) and then asks for each character's slot (GetFontGlyph); a slot's pixels lie at
// (column x cellSize, row x cellSize) of the cache image, one pixel in from the corner in a texture.
#pragma once

#include "library/font/font_handle.h"

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int FONT_STRING_WORK_UNITS = 1024;    // strings up to this many units need no allocation
inline constexpr uint32_t FONT_SELECTOR_FIRST = 0xE0100;
inline constexpr uint32_t FONT_SELECTOR_LAST = 0xE01EF;

// Bitmap kinds handed to WriteGlyphToCache.
enum : int {
  GLYPH_BITMAP_1BIT = 0,
  GLYPH_BITMAP_1BIT_4X4 = 1,
  GLYPH_BITMAP_1BIT_8X8 = 2,
  GLYPH_BITMAP_1BIT_16X16 = 3,
  GLYPH_BITMAP_4BIT = 4,
  GLYPH_BITMAP_BYTE_INK = 5,
  GLYPH_BITMAP_LEVEL16 = 6,
  GLYPH_BITMAP_LEVEL64 = 7,
  GLYPH_BITMAP_LEVEL255 = 8,
};

// Called when a font is made, after its face: sizes the cell and the cache, makes the cache image (and texture)
// and the work buffer. 0, -1 (logged).
int SetupGlyphCache(const FONT_CREATE_PARAM* param, FONT_HANDLE_DATA* font, int onLoaderThread);
// Empties the cache: every slot free, the tables clear. 0.
int ResetGlyphCache(FONT_HANDLE_DATA* font);
// Makes the cache texture again when a device loss took it (cacheTextureLost); the cache starts empty. 0, -1.
int CreateFontCacheTexture(FONT_HANDLE_DATA* font, int onLoaderThread);
// Sends the slots changed since the last flush to the texture, in one transfer. 0.
int FlushFontCacheTexture(FONT_HANDLE_DATA* font);

// The slot of one character (caching it when needed); null when it cannot be had. outFont gets the font itself
// and the shifts 0 (kept for callers that substitute fonts).
FONT_GLYPH* GetFontGlyph(FONT_HANDLE_DATA* font, uint32_t code, uint32_t selector, FONT_HANDLE_DATA** outFont,
                         int* outShiftX, int* outShiftY, int imageGlyphFlag, int logFlag);
// Caches every character of a UTF-16 string not cached yet, in one batch. length in units, negative = up to the
// terminator. The optional outputs receive each character's code and selector (room for length entries) and
// the number of characters. 0, -1.
int CacheStringGlyphs(FONT_HANDLE_DATA* font, const char16_t* string, int length, uint32_t* outCodes,
                      uint32_t* outSelectors, int* outCount);
// Rasterises count characters into the next slots; the slot of the last one, or null.
FONT_GLYPH* CacheGlyph(int count, const uint32_t* codes, const uint32_t* selectors, FONT_HANDLE_DATA* font,
                       int updateFlag);
// Writes one glyph bitmap into a slot, converting it into the cache's pixels and building the edge. Sizes and
// offsets are in samples of the bitmap. 0, -1 for a kind the cache cannot take.
int WriteGlyphToCache(FONT_HANDLE_DATA* font, FONT_GLYPH* slot, uint32_t code, uint32_t selector, int noBitmap,
                      int bitmapKind, const void* bitmap, int width, int height, int pitch, int xOffset, int yOffset,
                      int advance, int updateFlag);
// The code at the start of a UTF-16 string (format 1200 little-endian, other formats big-endian) and its length
// in bytes. unitsLeft is the number of units the string still has (negative = up to the terminator): a high
// surrogate is paired only with a unit inside it, else it stands alone.
uint32_t ReadCharCodeByCodePage(const void* string, int format, int* outBytes, int unitsLeft = -1);

// The edge shape of the font's edge size for a texture cache (hardware 1) or a software cache: offsets (dx, dy)
// from the body pixel. Sizes above 4 take the font's edge brush; size 0 has none.
std::vector<std::pair<int, int>> GlyphEdgeShape(const FONT_HANDLE_DATA* font, int hardware);

// Observer of every write (tests and the probe tool); null = none.
using GlyphWriteObserver = void (*)(const FONT_HANDLE_DATA* font, uint32_t code, uint32_t selector, int noBitmap,
                                    int bitmapKind, const void* bitmap, int width, int height, int pitch,
                                    int xOffset, int yOffset, int advance);
extern GlyphWriteObserver GlyphCacheWriteObserver;
