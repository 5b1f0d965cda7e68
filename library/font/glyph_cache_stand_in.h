// Stand-in for the glyph cache, as far as font creation and the rasteriser call it: the cache set-up ends with
// the rasteriser's cache DIB, and a written glyph is kept as the last write (tests and the probe tool read it).
// The glyph cache replaces this file.
#pragma once

#include "library/font/font_handle.h"

#include <cstdint>
#include <vector>

int SetupGlyphCache(const FONT_CREATE_PARAM* param, FONT_HANDLE_DATA* font, int onLoaderThread);
int WriteGlyphToCache(FONT_HANDLE_DATA* font, FONT_GLYPH* slot, uint32_t code, uint32_t selector, int noBitmap,
                      int bitmapKind, const void* bitmap, int width, int height, int pitch, int xOffset, int yOffset,
                      int advance, int updateFlag);

struct GLYPH_CACHE_WRITE {
  uint32_t code;
  uint32_t selector;
  int noBitmap;
  int bitmapKind;
  int width;
  int height;
  int pitch;
  int xOffset;
  int yOffset;
  int advance;
  std::vector<uint8_t> bitmap;   // pitch x height bytes
};
// The last glyph written (by any font), and how many writes there were.
const GLYPH_CACHE_WRITE& LastGlyphCacheWrite();
int GlyphCacheWriteCount();
