/*
 * Sends glyph-cache set-up on to the Windows cache DIB. Written glyphs are not cached: each write
 * copies its parameters and pixels over one module-level record and adds one to a counter, which
 * LastGlyphCacheWrite and GlyphCacheWriteCount read back.
 */
#include "library/font/glyph_cache_stand_in.h"

#include "library/font/windows/font_win.h"

namespace {

GLYPH_CACHE_WRITE LastWrite;
int WriteCount = 0;

}  // namespace

int SetupGlyphCache(const FONT_CREATE_PARAM* param, FONT_HANDLE_DATA* font, int onLoaderThread) {
  return Font_Win_CreateCacheDIB(param, font, onLoaderThread);
}

int WriteGlyphToCache(FONT_HANDLE_DATA*, FONT_GLYPH*, uint32_t code, uint32_t selector, int noBitmap, int bitmapKind,
                      const void* bitmap, int width, int height, int pitch, int xOffset, int yOffset, int advance,
                      int) {
  LastWrite = GLYPH_CACHE_WRITE{code, selector, noBitmap, bitmapKind, width, height, pitch, xOffset, yOffset,
                                advance, {}};
  // Pixels are copied only for a bitmap of positive size, pitch x height bytes (pitch 4 and 16
  // rows copy 64). Otherwise the record's bitmap stays empty. The font, slot and update flag are
  // ignored, and the result is 0.
  if (!noBitmap && bitmap && pitch > 0 && height > 0) {
    const auto* bytes = static_cast<const uint8_t*>(bitmap);
    LastWrite.bitmap.assign(bytes, bytes + static_cast<size_t>(pitch) * height);
  }
  ++WriteCount;
  return 0;
}

const GLYPH_CACHE_WRITE& LastGlyphCacheWrite() { return LastWrite; }
int GlyphCacheWriteCount() { return WriteCount; }
