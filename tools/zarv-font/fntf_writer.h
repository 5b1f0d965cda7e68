// FNTF font-file writer: the font module's reader reads back what this writes. Used by the tests, the fuzz
// corpus and zarv-font's built-in font command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FntfGlyph {
  uint32_t code = 0;
  int16_t xOffset = 0, yOffset = 0, advance = 0;
  uint16_t width = 0, height = 0;
  uint32_t pitch = 0;              // bytes per row
  std::vector<uint8_t> bitmap;     // pitch x height bytes
  bool packed = false;             // stored LZ-packed
};

struct FntfKerningPair {
  uint32_t first, second;
  int32_t amount;
};

struct FntfFont {
  int version = 1;                 // 0 leaves out the kerning count and 40 reserved bytes
  std::u16string name;
  uint16_t thickness = 6, size = 16, height = 18;
  int16_t heightAdjust = 0;
  uint8_t italic = 0;
  uint16_t cellSize = 16, charSetIndex = 1, codePage = 0xFFFF, ascent = 15;
  int bitmapKind = 0;              // 0: 1 bit, 1: 4 bits, 2: 8 bits per pixel
  std::vector<FntfGlyph> glyphs;
  std::vector<FntfKerningPair> kerning;
  // Written into the header as they are (tests make damaged files); -1 = computed.
  int64_t dataOffsetOverride = -1;
  int64_t unpackSizeOverride = -1;
  int64_t wideCountOverride = -1;
};

std::vector<uint8_t> WriteFntf(const FntfFont& font);
// The bytes per row of a glyph of the given width in a bitmap kind.
uint32_t FntfRowBytes(int bitmapKind, int width);
