// Font files for the glyph-cache and font-file tests, written with the FNTF writer: the tests' rasteriser.
#pragma once

#include "font_fake_graphics.h"
#include "font_library_test_support.h"
#include "library/font/font_file.h"
#include "library/font/glyph_cache.h"
#include "tools/zarv-font/fntf_writer.h"

#include <vector>

namespace font_files {

// A glyph of width x height pixels, every pixel inked at the given level (1-bit: any level inks).
inline FntfGlyph Solid(uint32_t code, int kind, int width, int height, int level = 255, bool packed = false) {
  FntfGlyph g;
  g.code = code;
  g.width = static_cast<uint16_t>(width);
  g.height = static_cast<uint16_t>(height);
  g.advance = static_cast<int16_t>(width + 1);
  g.pitch = FntfRowBytes(kind, width);
  g.bitmap.assign(static_cast<size_t>(g.pitch) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* row = g.bitmap.data() + static_cast<size_t>(y) * g.pitch;
      if (kind == 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      else if (kind == 1) row[x >> 1] |= static_cast<uint8_t>((x & 1) ? (level & 15) : (level & 15) << 4);
      else row[x] = static_cast<uint8_t>(level);
    }
  }
  g.packed = packed;
  return g;
}

inline FntfFont Font(int cellSize, int kind, std::vector<FntfGlyph> glyphs = {}) {
  FntfFont f;
  f.name = u"Test Face";
  f.cellSize = static_cast<uint16_t>(cellSize);
  f.height = static_cast<uint16_t>(cellSize - 2);
  f.size = static_cast<uint16_t>(cellSize - 4);
  f.bitmapKind = kind;
  f.glyphs = std::move(glyphs);
  return f;
}

// A font handle made from the file; -1 when refused.
inline int Make(const FntfFont& font, int edgeSize = 0, int slotsWanted = 0) {
  const std::vector<uint8_t> image = WriteFntf(font);
  FONT_CREATE_PARAM param{};
  param.cacheSlotsWanted = slotsWanted;
  return MakeFontHandleFromFileImage(&param, image.data(), static_cast<int>(image.size()), edgeSize, -1, 0);
}

inline int MakeFromBytes(const std::vector<uint8_t>& image) {
  FONT_CREATE_PARAM param{};
  return MakeFontHandleFromFileImage(&param, image.data(), static_cast<int>(image.size()), 0, -1, 0);
}

}  // namespace font_files
