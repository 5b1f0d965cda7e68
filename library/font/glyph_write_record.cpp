/*
 * Records glyph writes by installing Record as the glyph cache's write observer. Each call keeps
 * only the latest write's parameters and pixels, and adds one to a counter.
 */
#include "library/font/glyph_write_record.h"

#include "library/font/glyph_cache.h"

namespace {

GLYPH_CACHE_WRITE LastWrite;
int WriteCount = 0;

void Record(const FONT_HANDLE_DATA*, uint32_t code, uint32_t selector, int noBitmap, int bitmapKind,
            const void* bitmap, int width, int height, int pitch, int xOffset, int yOffset, int advance) {
  LastWrite = GLYPH_CACHE_WRITE{code, selector, noBitmap, bitmapKind, width, height, pitch, xOffset, yOffset,
                                advance, {}};
  // A bitmap is copied only when there is one and pitch and height are positive, giving pitch x
  // height bytes; otherwise the record's bitmap is empty.
  if (!noBitmap && bitmap && pitch > 0 && height > 0) {
    const auto* bytes = static_cast<const uint8_t*>(bitmap);
    LastWrite.bitmap.assign(bytes, bytes + static_cast<size_t>(pitch) * height);
  }
  ++WriteCount;
}

}  // namespace

void RecordGlyphWrites(bool on) {
  // Turning recording on or off resets the count to zero, but the last write stays readable until
  // another is recorded.
  GlyphCacheWriteObserver = on ? Record : nullptr;
  WriteCount = 0;
}

const GLYPH_CACHE_WRITE& LastGlyphCacheWrite() { return LastWrite; }
int GlyphCacheWriteCount() { return WriteCount; }
