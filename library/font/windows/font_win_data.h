// The Windows half of a font record, its kerning pairs, and the enumeration context of the name checks.
#pragma once

#include <cstdint>

struct HBITMAP__;
struct HFONT__;

struct FONT_PLATFORM_DATA {
  int32_t noOutline;              // 1 when GetGlyphOutlineW fails for the space: glyphs go through TextOutW
  HBITMAP__* cacheDib;            // 8-bit DIB section of cellSize x cellSize (only with noOutline)
  void* cacheDibBits;
  int32_t cacheDibPitch;          // bytes per row
  HFONT__* font;
  void* unicodeRanges;            // GLYPHSET in tracked memory; null when unavailable
  void* outlineBuffer;            // tracked memory for glyph bitmaps, grown on demand
  uint32_t outlineBufferSize;
};

// 16 bytes, sorted ascending by first x 65536 + second.
struct FONT_KERNING_PAIR {
  uint32_t first;
  uint32_t second;
  int32_t amount;                 // pixels
  int32_t reserved;               // always 0
};
static_assert(sizeof(FONT_KERNING_PAIR) == 16);

struct FONT_ENUM_CONTEXT {
  char16_t* names;                // caller's entries of 64 UTF-16 units (128 bytes), or null
  int count;
  int maximum;                    // 0 = no limit
  int japaneseOnly;
  int found;
  const char16_t* filter;         // face-name filter or null
  // Without a caller's buffer, names are collected (collect = 1) into a growable list of the same entries in
  // tracked memory, which the caller frees; collect = 0 only tests existence.
  int collect;
  char16_t* growable;
  int growableCapacity;           // entries
};
