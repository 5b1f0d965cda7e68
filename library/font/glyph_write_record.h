// A record of the glyph bitmaps the rasterisers hand to the glyph cache, for the probe tool and the tests:
// switched on, it keeps the last write (through the cache's write observer).
#pragma once

#include <cstdint>
#include <vector>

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

void RecordGlyphWrites(bool on);
// The last glyph written (by any font), and how many writes there were since recording began.
const GLYPH_CACHE_WRITE& LastGlyphCacheWrite();
int GlyphCacheWriteCount();
