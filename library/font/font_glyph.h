// One glyph-cache slot and the code-unit table that points at the slots. The cache that fills them is built
// beside the font handles; the handle record holds both by value.
#pragma once

#include <cstdint>

struct FONT_KERNING_PAIR;
struct FONT_CODE_ENTRY;

struct FONT_GLYPH {
  uint32_t code;                  // Unicode code point
  uint32_t selector;              // variation selector paired with the code (U+E0100 to U+E01EF), 0 = none
  uint8_t valid;                  // 1 = the slot holds a glyph
  uint8_t isImage;                // 1 = image glyph: slotIndex holds a graph handle
  int16_t drawX;                  // pixels from the pen position to the glyph's pixels
  int16_t drawY;                  // pixels from the top of the line to the glyph's pixels
  int16_t advance;                // pen advance in pixels
  uint16_t width;                 // pixels in the slot, edge included
  uint16_t height;
  int32_t slotIndex;              // slot number (image glyph: the graph handle)
  int32_t column;                 // slot position: x = column x cellSize, y = row x cellSize
  int32_t row;
  FONT_KERNING_PAIR* kerning;     // first pair whose first code is code; null when none
  uint32_t kerningCount;          // consecutive pairs from kerning with that first code
  FONT_CODE_ENTRY* codeEntry;     // the entry pointing here; null when listed in wideGlyphs
};

// One per UTF-16 code unit, for codes up to 0xFFFF without a variation selector.
struct FONT_CODE_ENTRY {
  uint32_t cached;                // 1 = glyph is valid
  FONT_GLYPH* glyph;
};
