/*
 * Keeps each font's glyphs in a fixed set of square cells, either in a texture image uploaded to a
 * graph or in a plain software buffer. SetupGlyphCache sizes cells and storage and ResetGlyphCache
 * lays the slots out; GetFontGlyph and CacheStringGlyphs look glyphs up in the image-glyph list,
 * the 65536-entry code table or the wide list, and send misses to CacheGlyph. CacheGlyph takes
 * slots round-robin from nextSlot and hands each bitmap to WriteGlyphToCache, which evicts the old
 * glyph, converts the bitmap to levels, writes body and edge and registers the slot.
 * FlushFontCacheTexture then uploads the dirty rectangle once per batch.
 */
#include "library/font/glyph_cache.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/font/font_file.h"
#include "library/font/font_graphics_calls.h"
#include "library/font/windows/font_win.h"
#include "library/image/base_image.h"
#include "library/image/base_image_shape.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// When set, called with every write's raw arguments before the slot is touched.
GlyphWriteObserver GlyphCacheWriteObserver = nullptr;

namespace {

// One below the array size, so glyphs[slotCount] always exists to hold the -1 terminator that
// ResetGlyphCache writes.
constexpr int kMaxSlots = FONT_GLYPH_SLOT_COUNT - 1;

// Level tables: 4-bit level to 0..16 and to 0..64, 8-bit level to 0..16.
constexpr std::array<uint8_t, 16> kNibbleTo16 = [] {
  std::array<uint8_t, 16> t{};
  // Nibble 0 stays 0 and 1 to 15 become 2 to 16, so full ink reaches 16 and no nibble gives 1.
  for (int i = 1; i < 16; ++i) t[i] = static_cast<uint8_t>(i + 1);
  return t;
}();
constexpr std::array<uint8_t, 16> kNibbleTo64 = [] {
  std::array<uint8_t, 16> t{};
  // 15 gives 64, 1 gives 4 and 8 gives 34, rounding down.
  for (int i = 0; i < 16; ++i) t[i] = static_cast<uint8_t>(64 * i / 15);
  return t;
}();
constexpr std::array<uint8_t, 256> kByteTo16 = [] {
  std::array<uint8_t, 256> t{};
  // 255 gives 16, 128 gives 8, and anything below 16 gives 0.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(16 * i / 255);
  return t;
}();

// The batch arrays of CacheStringGlyphs: codes and selectors read, the batch, and its copy for the duplicate
// test. Main thread only.
uint32_t WorkArrays[6][FONT_STRING_WORK_UNITS];

bool IsEdgeType(const FONT_HANDLE_DATA* f) { return (f->fontType & FONTTYPE_EDGE) != 0; }
// Either the anti-aliasing bit or a sample factor above 1 makes a type anti-aliased; the cache
// then holds alpha levels instead of 1-bit ink.
bool IsAntiAliasedType(int type) { return (type & FONTTYPE_ANTIALIASING) != 0 || FontSampleFactor(type) > 1; }
// Codes above 0xFFFF and any code with a selector cannot use the 65536-entry code table and live
// in wideGlyphs instead.
bool IsWide(uint32_t code, uint32_t selector) { return code > 0xFFFF || selector != 0; }
bool IsSelector(uint32_t code) { return code >= FONT_SELECTOR_FIRST && code <= FONT_SELECTOR_LAST; }

int SampleFactorOfKind(int kind) {
  switch (kind) {
    case GLYPH_BITMAP_1BIT_4X4: return 4;
    case GLYPH_BITMAP_1BIT_8X8: return 8;
    case GLYPH_BITMAP_1BIT_16X16: return 16;
    default: return 1;
  }
}

// Floor division, so that a glyph reaching above the line keeps its sub-rows in the right blocks.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Shifts the later entries down, so the list stays in registration order with the oldest first; a
// slot not in the list is ignored.
void RemoveWideGlyph(FONT_HANDLE_DATA* f, const FONT_GLYPH* slot) {
  for (int i = 0; i < f->wideGlyphCount; ++i) {
    if (f->wideGlyphs[i] != slot) continue;
    std::memmove(&f->wideGlyphs[i], &f->wideGlyphs[i + 1],
                 static_cast<size_t>(f->wideGlyphCount - i - 1) * sizeof(f->wideGlyphs[0]));
    --f->wideGlyphCount;
    return;
  }
}

FONT_GLYPH* FindWideGlyph(FONT_HANDLE_DATA* f, uint32_t code, uint32_t selector) {
  for (int i = 0; i < f->wideGlyphCount; ++i) {
    FONT_GLYPH* g = f->wideGlyphs[i];
    if (g->code == code && g->selector == selector) return g;
  }
  return nullptr;
}

FONT_GLYPH* FindImageGlyph(FONT_HANDLE_DATA* f, uint32_t code, uint32_t selector) {
  for (int i = 0; i < f->imageGlyphCount; ++i) {
    FONT_GLYPH& g = f->imageGlyphs[i];
    if (g.code == code && g.selector == selector) return &g;
  }
  return nullptr;
}

// The pixel encodings of a texture cache.
struct TEXTURE_PIXELS {
  uint32_t white;       // red, green and blue masks
  uint32_t alphaMask;
  int alphaShift;
  int alphaWidth;
  int bytes;            // 2 or 4

  // An 8-bit alpha placed in the alpha field.
  uint32_t Alpha8(int a) const {
    // With an alpha field of 8 bits or more the value goes to its top; a narrower field keeps the
    // high bits, so 255 in a 4-bit field at shift 12 gives 0xF000.
    if (alphaWidth >= 8) return (static_cast<uint32_t>(a) << (alphaShift + alphaWidth - 8)) & alphaMask;
    return (static_cast<uint32_t>(a) >> (8 - alphaWidth) << alphaShift) & alphaMask;
  }
  // A level of 0..64: 64 gives every alpha bit, 1 gives 3 with 8 alpha bits. Worked in 32 bits, where 64 shifted
  // to the top of the alpha field wraps to 0 and the subtraction fills the field.
  uint32_t Alpha64(int level) const {
    if (level <= 0) return 0;
    // With 8 alpha bits at shift 24 the shift is 26: level 64 wraps to 0 and gives 0xFF000000,
    // level 32 gives 0x7F000000. A field ending below bit 6 goes through Alpha8 with level x 4.
    if (alphaShift + alphaWidth >= 6) {
      return ((static_cast<uint32_t>(level) << (alphaShift + alphaWidth - 6)) - 1u) & alphaMask;
    }
    return Alpha8(level >= 64 ? 255 : level * 4);
  }
  // Writes the value little-endian in the cache's 2 or 4 bytes.
  void Put(uint8_t* p, uint32_t v) const {
    if (bytes == 2) {
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
    } else {
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      p[3] = static_cast<uint8_t>(v >> 24);
    }
  }
};

// white sets all colour bits, so every glyph pixel is white and its coverage lives only in alpha.
TEXTURE_PIXELS PixelsOf(const FONT_HANDLE_DATA* f) {
  const PIXELFORMAT& fmt = f->cacheImage.format;
  return TEXTURE_PIXELS{fmt.redMask | fmt.greenMask | fmt.blueMask, fmt.alphaMask, fmt.alphaShift, fmt.alphaWidth,
                        fmt.bytesPerPixel};
}

// No bounds check; callers keep x and y inside the image, the edge half starting at cacheWidth.
uint8_t* TexturePixel(FONT_HANDLE_DATA* f, int x, int y) {
  return static_cast<uint8_t*>(f->cacheImage.pixels) + static_cast<size_t>(y) * f->cacheImage.pitch +
         static_cast<size_t>(x) * f->cacheImage.format.bytesPerPixel;
}

// The cell of a slot set to one value, in the body half (and the edge half when asked).
void FillTextureCell(FONT_HANDLE_DATA* f, const FONT_GLYPH* slot, uint32_t value, bool edgeHalf) {
  // Used to clear a slot before a write; 0 is written with memset, any other value pixel by pixel.
  // The edge half is the same cell moved right by cacheWidth.
  const TEXTURE_PIXELS px = PixelsOf(f);
  const int x0 = slot->column * f->cellSize;
  const int y0 = slot->row * f->cellSize;
  for (int half = 0; half < (edgeHalf ? 2 : 1); ++half) {
    for (int y = 0; y < f->cellSize; ++y) {
      uint8_t* p = TexturePixel(f, x0 + half * f->cacheWidth, y0 + y);
      if (value == 0) {
        std::memset(p, 0, static_cast<size_t>(f->cellSize) * px.bytes);
        continue;
      }
      for (int x = 0; x < f->cellSize; ++x, p += px.bytes) px.Put(p, value);
    }
  }
}

// A glyph converted into levels: width x height bytes in the work buffer, clipped to the cell.
struct LEVELS {
  const uint8_t* data;
  int width;
  int height;
  int kind;   // 0 (ink 0/1), 6, 7 or 8
};

// Step 5 of the write: the bitmap in levels, clipped to cellSize x cellSize (a glyph larger than its slot, an
// italic or a game's font, must not run past the work buffer).
bool ConvertToLevels(FONT_HANDLE_DATA* f, int kind, const uint8_t* bitmap, int sourceWidth, int sourceHeight,
                     int pitch, int s, int r, int width, int height, LEVELS* out) {
  // Clipping to the cell keeps w x h within cellSize squared, below the (cell + 4) squared work
  // buffer; the check still refuses a missing buffer.
  const int w = std::min(width, static_cast<int>(f->cellSize));
  const int h = std::min(height, static_cast<int>(f->cellSize));
  uint8_t* work = static_cast<uint8_t*>(f->workBuffer);
  if (!work || static_cast<int64_t>(w) * h > f->workBufferSize) return false;
  const bool texture32 = f->textureCache && f->cacheBits == 32;
  const bool texture = f->textureCache != 0;
  out->data = work;
  out->width = w;
  out->height = h;
  switch (kind) {
    case GLYPH_BITMAP_1BIT_4X4:
    case GLYPH_BITMAP_1BIT_8X8:
    case GLYPH_BITMAP_1BIT_16X16: {
      // Each pixel counts the set bits of its s x s block; the source starts r rows above its first row.
      for (int dy = 0; dy < h; ++dy) {
        for (int dx = 0; dx < w; ++dx) {
          int count = 0;
          for (int k = 0; k < s; ++k) {
            // r shifts the block grid: with yOffset -5 and s 4, WriteGlyphToCache passes r 3, so
            // output row 0 reads source rows -3 to 0 and only source row 0 counts.
            const int sy = dy * s + k - r;
            if (sy < 0 || sy >= sourceHeight) continue;
            const uint8_t* row = bitmap + static_cast<size_t>(sy) * pitch;
            for (int j = 0; j < s; ++j) {
              const int sx = dx * s + j;
              if (sx >= sourceWidth) break;
              count += (row[sx >> 3] >> (7 - (sx & 7))) & 1;
            }
          }
          // Texture levels: s 4 gives count x 4 up to 64, s 8 the count up to 64, s 16 the count
          // capped at 255. Software levels all end at 16: 16, 64 / 4 and 256 / 16. An 8 x 8 block
          // with 32 bits set gives 32 for a texture and 8 for software.
          int level;
          if (texture) {
            level = s == 4 ? count * 4 : s == 8 ? count : std::min(count, 255);
          } else {
            level = s == 4 ? count : s == 8 ? count / 4 : count / 16;
          }
          work[dy * w + dx] = static_cast<uint8_t>(level);
        }
      }
      out->kind = texture ? (s == 16 ? GLYPH_BITMAP_LEVEL255 : GLYPH_BITMAP_LEVEL64) : GLYPH_BITMAP_LEVEL16;
      return true;
    }
    case GLYPH_BITMAP_4BIT:
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = bitmap + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
          // The high nibble is the left pixel.
          const int nibble = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
          work[y * w + x] = texture ? kNibbleTo64[nibble] : kNibbleTo16[nibble];
        }
      }
      out->kind = texture ? GLYPH_BITMAP_LEVEL64 : GLYPH_BITMAP_LEVEL16;
      return true;
    case GLYPH_BITMAP_1BIT:
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = bitmap + static_cast<size_t>(y) * pitch;
        // The most significant bit is the leftmost pixel.
        for (int x = 0; x < w; ++x) work[y * w + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
      out->kind = GLYPH_BITMAP_1BIT;
      return true;
    case GLYPH_BITMAP_BYTE_INK:
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = bitmap + static_cast<size_t>(y) * pitch;
        // Any nonzero byte is ink, so the result is the 1-bit kind.
        for (int x = 0; x < w; ++x) work[y * w + x] = row[x] != 0 ? 1 : 0;
      }
      out->kind = GLYPH_BITMAP_1BIT;
      return true;
    case GLYPH_BITMAP_LEVEL16:
    case GLYPH_BITMAP_LEVEL64:
    case GLYPH_BITMAP_LEVEL255: {
      int resultKind = kind;
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = bitmap + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
          int level = row[x];
          // A software cache takes only 0 to 16: 255 becomes 16 through the table and 64 becomes
          // 16 by division.
          if (!texture && kind == GLYPH_BITMAP_LEVEL255) level = kByteTo16[level];
          if (!texture && kind == GLYPH_BITMAP_LEVEL64) level /= 4;
          work[y * w + x] = static_cast<uint8_t>(level);
        }
      }
      if (!texture) resultKind = GLYPH_BITMAP_LEVEL16;
      out->kind = resultKind;
      return true;
    }
    // An unknown kind fails, and WriteGlyphToCache then returns -1.
    default:
      (void)texture32;
      (void)sourceWidth;
      return false;
  }
}

// Texture cache without edge: one pixel per level at (1, 1) from the cell's corner.
int WriteTextureBody(FONT_HANDLE_DATA* f, const FONT_GLYPH* slot, const LEVELS& lv) {
  // The one-pixel offset leaves the cell's first row and column untouched, so w and h stop at
  // cellSize - 1. Level 8 of 16 becomes alpha 128 and 16 full alpha; 64-levels go through Alpha64
  // and 255-levels are used as they are.
  const TEXTURE_PIXELS px = PixelsOf(f);
  const int x0 = slot->column * f->cellSize;
  const int y0 = slot->row * f->cellSize;
  const int w = std::min(lv.width, f->cellSize - 1);
  const int h = std::min(lv.height, f->cellSize - 1);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = TexturePixel(f, x0 + 1, y0 + 1 + y);
    const uint8_t* row = lv.data + y * lv.width;
    for (int x = 0; x < w; ++x, p += px.bytes) {
      const int level = row[x];
      uint32_t v;
      switch (lv.kind) {
        case GLYPH_BITMAP_1BIT: v = px.white | (level ? px.alphaMask : 0); break;
        case GLYPH_BITMAP_LEVEL16: v = px.white | px.Alpha8(level >= 16 ? 255 : level * 16); break;
        case GLYPH_BITMAP_LEVEL64: v = px.white | px.Alpha64(level); break;
        default: v = px.white | px.Alpha8(level); break;
      }
      px.Put(p, v);
    }
  }
  return 0;
}

// Software cache without edge.
int WriteSoftwareBody(FONT_HANDLE_DATA* f, const FONT_GLYPH* slot, const LEVELS& lv) {
  // The software cache is one column of cells, so a slot's rows start at slotIndex x cellSize x
  // pitch.
  uint8_t* base = static_cast<uint8_t*>(f->softCachePixels) +
                  static_cast<size_t>(slot->slotIndex) * f->cellSize * f->softCachePitch;
  const int w = std::min(lv.width, static_cast<int>(f->cellSize));
  const int h = std::min(lv.height, static_cast<int>(f->cellSize));
  // FONTTYPE_NORMAL stores 1 bit per pixel, most significant first, OR'd into rows cleared
  // beforehand.
  if (f->fontType == FONTTYPE_NORMAL) {
    if (lv.kind != GLYPH_BITMAP_1BIT) return -1;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = base + static_cast<size_t>(y) * f->softCachePitch;
      for (int x = 0; x < w; ++x) {
        if (lv.data[y * lv.width + x]) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    return 0;
  }
  // Other types store one byte per pixel of level - 1, 0 to 15, so 16 becomes 15; WriteEdged uses
  // the same range in a nibble.
  if (lv.kind != GLYPH_BITMAP_LEVEL16) return -1;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = base + static_cast<size_t>(y) * f->softCachePitch;
    for (int x = 0; x < w; ++x) {
      const int level = lv.data[y * lv.width + x];
      row[x] = static_cast<uint8_t>(level > 0 ? level - 1 : 0);
    }
  }
  return 0;
}

// Edge types: the body at (edgeSize, edgeSize) from the glyph's corner, the shape around each ink pixel.
int WriteEdged(FONT_HANDLE_DATA* f, const FONT_GLYPH* slot, const LEVELS& lv) {
  // The shape holds the offsets around each ink pixel from GlyphEdgeShape; for size 1 it is the
  // 4-neighbour cross for software and the 8-neighbour ring for a texture.
  const int e = f->edgeSize;
  const int cell = f->cellSize;
  const auto shape = GlyphEdgeShape(f, f->textureCache);
  if (!f->textureCache) {
    uint8_t* base = static_cast<uint8_t*>(f->softCachePixels) +
                    static_cast<size_t>(slot->slotIndex) * cell * f->softCachePitch;
    auto at = [&](int x, int y) -> uint8_t* {
      if (x < 0 || y < 0 || x >= cell || y >= cell) return nullptr;
      return base + static_cast<size_t>(y) * f->softCachePitch + x;
    };
    // FONTTYPE_EDGE bytes hold 1 for body and 2 for edge, and an edge never covers a body pixel;
    // other types keep the body level in the low nibble and the largest neighbouring body level in
    // the high nibble.
    const bool oneBit = f->fontType == FONTTYPE_EDGE;
    if (oneBit ? lv.kind != GLYPH_BITMAP_1BIT : lv.kind != GLYPH_BITMAP_LEVEL16) return -1;
    for (int y = 0; y < lv.height; ++y) {
      for (int x = 0; x < lv.width; ++x) {
        const int level = lv.data[y * lv.width + x];
        if (level == 0) continue;
        const int bx = x + e, by = y + e;
        if (oneBit) {
          if (uint8_t* p = at(bx, by)) *p = 1;
          for (auto [dx, dy] : shape) {
            if (uint8_t* p = at(bx + dx, by + dy); p && *p != 1) *p = 2;
          }
        } else {
          // Level 16 gives l 15, so a neighbour whose byte is 0x03 becomes 0xF3.
          const int l = level - 1;
          if (uint8_t* p = at(bx, by)) *p = static_cast<uint8_t>(*p | l);
          for (auto [dx, dy] : shape) {
            uint8_t* p = at(bx + dx, by + dy);
            if (p && l > (*p >> 4)) *p = static_cast<uint8_t>((*p & 15) | (l << 4));
          }
        }
      }
    }
    return 0;
  }

  // Texture: marks in two cell-sized planes, then one finishing pass over the glyph's grown rectangle.
  const bool levelKind = lv.kind == GLYPH_BITMAP_LEVEL64 || lv.kind == GLYPH_BITMAP_LEVEL255;
  if (!levelKind && lv.kind != GLYPH_BITMAP_1BIT) return -1;
  const int maxLevel = lv.kind == GLYPH_BITMAP_LEVEL255 ? 255 : 64;
  const int divisor = lv.kind == GLYPH_BITMAP_LEVEL255 ? 256 : 64;
  // Static so the planes' storage is reused between glyphs; assign clears both to cell x cell
  // zeros on each call.
  static std::vector<uint8_t> body, edge;
  body.assign(static_cast<size_t>(cell) * cell, 0);
  edge.assign(static_cast<size_t>(cell) * cell, 0);
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < cell && y < cell; };
  for (int y = 0; y < lv.height; ++y) {
    for (int x = 0; x < lv.width; ++x) {
      const int level = lv.data[y * lv.width + x];
      if (level == 0) continue;
      // The extra 1 matches WriteTextureBody's one-pixel border.
      const int bx = 1 + x + e, by = 1 + y + e;
      if (inside(bx, by)) body[by * cell + bx] = static_cast<uint8_t>(levelKind ? level : 1);
      for (auto [dx, dy] : shape) {
        const int ex = bx + dx, ey = by + dy;
        if (!inside(ex, ey)) continue;
        uint8_t& m = edge[ey * cell + ex];
        if (!levelKind) {
          m = 1;
        } else {
          // Edge coverage combines like alpha: with 64-levels, 0 and a neighbour of 32 give 32,
          // and a second neighbour of 32 then gives 48.
          m = static_cast<uint8_t>(m + (maxLevel - m) * level / divisor);
        }
      }
    }
  }
  const TEXTURE_PIXELS px = PixelsOf(f);
  const int x0 = slot->column * cell, y0 = slot->row * cell;
  // Only the glyph's rectangle grown by the edge is finished, clipped to the cell; the body goes
  // to the left half and the edge to the right half at cacheWidth.
  const int right = std::min(cell, 1 + lv.width + 2 * e), bottom = std::min(cell, 1 + lv.height + 2 * e);
  for (int y = 1; y < bottom; ++y) {
    for (int x = 1; x < right; ++x) {
      const int b = body[y * cell + x], m = edge[y * cell + x];
      uint32_t bodyValue, edgeValue;
      if (!levelKind) {
        bodyValue = px.white | (b ? px.alphaMask : 0);
        edgeValue = px.white | (!b && m ? px.alphaMask : 0);
      } else if (lv.kind == GLYPH_BITMAP_LEVEL64) {
        // Body levels become 4 x b - 1, so 32 gives alpha 127; a full body leaves the edge
        // transparent there.
        if (b >= 64) {
          bodyValue = px.white | px.alphaMask;
          edgeValue = px.white;
        } else {
          bodyValue = px.white | px.Alpha8(b > 0 ? 4 * b - 1 : 0);
          edgeValue = px.white | px.Alpha8(m > 0 ? std::min(4 * m - 1, 255) : 0);
        }
      } else {
        bodyValue = px.white | px.Alpha8(b);
        edgeValue = px.white | px.Alpha8(m);
      }
      px.Put(TexturePixel(f, x0 + x, y0 + y), bodyValue);
      px.Put(TexturePixel(f, x0 + x + f->cacheWidth, y0 + y), edgeValue);
    }
  }
  return 0;
}

// The dirty rectangle is the union of the written cells in left-half coordinates;
// FlushFontCacheTexture also sends a copy shifted to the edge half.
void MarkDirty(FONT_HANDLE_DATA* f, const FONT_GLYPH* slot) {
  const RECT cell{slot->column * f->cellSize, slot->row * f->cellSize, (slot->column + 1) * f->cellSize,
                  (slot->row + 1) * f->cellSize};
  if (!f->cacheDirty) {
    f->cacheDirtyRect = cell;
  } else {
    f->cacheDirtyRect.left = std::min(f->cacheDirtyRect.left, cell.left);
    f->cacheDirtyRect.top = std::min(f->cacheDirtyRect.top, cell.top);
    f->cacheDirtyRect.right = std::max(f->cacheDirtyRect.right, cell.right);
    f->cacheDirtyRect.bottom = std::max(f->cacheDirtyRect.bottom, cell.bottom);
  }
  f->cacheDirty = 1;
}

// A table entry and its slot point at each other, so WriteGlyphToCache can clear the entry when
// the slot is reused; codeEntry null marks a wide glyph.
void RegisterSlot(FONT_HANDLE_DATA* f, FONT_GLYPH* slot) {
  if (IsWide(slot->code, slot->selector)) {
    slot->codeEntry = nullptr;
    // With the wide list full, the first entry other than this slot, the oldest, is made invalid
    // and removed; its cell stays in the round-robin until nextSlot reaches it.
    if (f->wideGlyphCount >= FONT_WIDE_GLYPH_MAX) {
      for (int i = 0; i < f->wideGlyphCount; ++i) {
        FONT_GLYPH* oldest = f->wideGlyphs[i];
        if (oldest == slot) continue;
        oldest->valid = 0;
        RemoveWideGlyph(f, oldest);
        break;
      }
    }
    f->wideGlyphs[f->wideGlyphCount++] = slot;
  } else {
    FONT_CODE_ENTRY& entry = f->codeTable[slot->code];
    entry.cached = 1;
    entry.glyph = slot;
    slot->codeEntry = &entry;
  }
  slot->valid = 1;
  slot->isImage = 0;
}

}  // namespace

// Returns offsets from an ink pixel to the pixels its edge covers. Size 1 gives the 4-neighbour
// cross for software and the 8-neighbour ring for a texture; sizes 2 to 4 read fixed masks that
// include the centre, 21 offsets for size 2; larger sizes read MakeFontEdgeBrush's brush, or
// nothing without it.
std::vector<std::pair<int, int>> GlyphEdgeShape(const FONT_HANDLE_DATA* font, int hardware) {
  static const char* const kShape2[] = {".XXX.", "XXXXX", "XXXXX", "XXXXX", ".XXX."};
  static const char* const kShape3[] = {"...X...", ".XXXXX.", ".XXXXX.", "XXXXXXX", ".XXXXX.", ".XXXXX.", "...X..."};
  static const char* const kShape4[] = {"..XXXXX..", ".XXXXXXX.", "XXXXXXXXX", "XXXXXXXXX", "XXXXXXXXX",
                                        "XXXXXXXXX", "XXXXXXXXX", ".XXXXXXX.", "..XXXXX.."};
  std::vector<std::pair<int, int>> shape;
  const int e = font->edgeSize;
  if (e <= 0) return shape;
  if (e == 1) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx == 0 && dy == 0) || (!hardware && dx != 0 && dy != 0)) continue;
        shape.emplace_back(dx, dy);
      }
    }
    return shape;
  }
  if (e <= 4) {
    const char* const* rows = e == 2 ? kShape2 : e == 3 ? kShape3 : kShape4;
    for (int y = 0; y <= 2 * e; ++y) {
      for (int x = 0; x <= 2 * e; ++x) {
        if (rows[y][x] == 'X') shape.emplace_back(x - e, y - e);
      }
    }
    return shape;
  }
  const BASEIMAGE& brush = font->edgeBrush;
  if (!brush.pixels) return shape;
  for (int y = 0; y < brush.height && y <= 2 * e; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(brush.pixels) + static_cast<size_t>(y) * brush.pitch;
    for (int x = 0; x < brush.width && x <= 2 * e; ++x) {
      if (row[x] != 0) shape.emplace_back(x - e, y - e);
    }
  }
  return shape;
}

// Forgets every glyph and lays out the slots column by column: with 4 rows, slot 5 is column 1,
// row 1. A software cache has as many rows as slots, so all its slots sit in column 0.
// glyphs[slotCount] gets slotIndex -1, which WriteGlyphToCache treats as having no pixels.
int ResetGlyphCache(FONT_HANDLE_DATA* f) {
  std::memset(f->codeTable, 0, sizeof(f->codeTable));
  std::memset(f->glyphs, 0, sizeof(f->glyphs));
  std::memset(f->wideGlyphs, 0, sizeof(f->wideGlyphs));
  f->wideGlyphCount = 0;
  const int rows = std::max(1, static_cast<int>(f->cacheRows));
  for (int i = 0; i < f->slotCount && i < kMaxSlots; ++i) {
    f->glyphs[i].slotIndex = i;
    f->glyphs[i].column = i / rows;
    f->glyphs[i].row = i % rows;
  }
  f->glyphs[std::clamp(f->slotCount, 0, kMaxSlots)].slotIndex = -1;
  f->nextSlot = 0;
  return 0;
}

// Acts only when cacheTextureLost is set, by SetupGlyphCache before the first call or by the
// graph's lost notifier afterwards. Every cached glyph is dropped because the new texture starts
// empty.
int CreateFontCacheTexture(FONT_HANDLE_DATA* f, int onLoaderThread) {
  if (!f->cacheTextureLost) return 0;
  f->cacheTextureLost = 0;
  if (!f->textureCache) return 0;
  const bool antiAliased = IsAntiAliasedType(f->fontType);
  // A type without anti-aliasing always gets a 16-bit texture; edge types get a double-width one
  // whose right half is the edge graph.
  const int bits = antiAliased ? f->cacheBits : 16;
  const int width = IsEdgeType(f) ? 2 * f->cacheWidth : f->cacheWidth;
  if (f->cacheGraph >= 0) {
    FontDeleteGraph(f->cacheGraph);
    FontDeleteGraph(f->cacheEdgeGraph);
  }
  f->cacheEdgeGraph = -1;
  f->cacheGraph = FontGraphicsCalls.MakeCacheGraph
                      ? FontGraphicsCalls.MakeCacheGraph(width, f->cacheHeight, bits, antiAliased ? 1 : 0,
                                                         antiAliased ? 0 : 1, onLoaderThread)
                      : -1;
  if (f->cacheGraph < 0) return -1;
  if (IsEdgeType(f) && FontGraphicsCalls.DeriveGraph) {
    f->cacheEdgeGraph = FontGraphicsCalls.DeriveGraph(f->cacheGraph, f->cacheWidth, 0, f->cacheWidth, f->cacheHeight);
  }
  if (FontGraphicsCalls.SetGraphLostNotifier) FontGraphicsCalls.SetGraphLostNotifier(f->cacheGraph, &f->cacheTextureLost);
  f->cacheTextureWidth = width;
  f->cacheTextureHeight = f->cacheHeight;
  if (FontGraphicsCalls.QueryGraphTextureSize) {
    FontGraphicsCalls.QueryGraphTextureSize(f->cacheGraph, &f->cacheTextureWidth, &f->cacheTextureHeight);
  }
  f->cacheTexelU = 1.0f / static_cast<float>(std::max(1, f->cacheTextureWidth));
  f->cacheTexelV = 1.0f / static_cast<float>(std::max(1, f->cacheTextureHeight));
  // The texture starts empty, so every glyph is cached again; so must the image behind it.
  if (f->cacheImage.pixels) {
    // Edge and premultiplied caches clear to all zero, the others to white with alpha 0, matching
    // the clear in WriteGlyphToCache.
    if (f->cachePremultiplied || IsEdgeType(f)) {
      std::memset(f->cacheImage.pixels, 0, static_cast<size_t>(f->cacheImage.pitch) * f->cacheImage.height);
    } else {
      FillBaseImage(&f->cacheImage, 255, 255, 255, 0);
    }
  }
  f->cacheDirty = 0;
  ResetGlyphCache(f);
  return 0;
}

// Turns the record's cellSize and height into the cache cell, chooses a texture or software cache,
// allocates it with the work buffer and platform DIB, and empties it. A texture that cannot be
// made falls back to the software cache.
int SetupGlyphCache(const FONT_CREATE_PARAM* param, FONT_HANDLE_DATA* f, int onLoaderThread) {
  const bool edge = IsEdgeType(f);
  int cell = f->cellSize;
  int height = f->height;
  if (edge) {
    cell += 2 * f->edgeSize;
    height += 2 * f->edgeSize;
  }
  // Without edge, cell 17 and height 19 round to 24 and 20, and the cell stays 24. The cell is at
  // least the even line height and at least 8.
  cell = (cell + 7) / 8 * 8;
  height = (height + 1) / 2 * 2;
  if (cell < height) cell = height;
  cell = std::max(cell, 8);
  f->cellSize = static_cast<uint16_t>(cell);
  f->height = static_cast<uint16_t>(height);

  f->textureCache = FontIsHardwareRendering() && !param->softwareCacheForced ? 1 : 0;
  const bool antiAliased = IsAntiAliasedType(f->fontType);
  f->cacheBits = f->textureCache && antiAliased && !param->cache16BitForced ? 32 : 16;
  f->cachePremultiplied = param->premultipliedCache;
  f->cacheDirty = 0;
  f->cacheDirtyRect = RECT{};
  const int wanted = std::max(0, param->cacheSlotsWanted);

  if (f->textureCache) {
    const int maxTexture = FontGraphicsCalls.GetMaxTextureSize ? FontGraphicsCalls.GetMaxTextureSize() : 2048;
    const int heightLimit = std::min(maxTexture, 8192);
    const int widthLimit = std::min(edge ? maxTexture / 2 : maxTexture, 8192);
    int screenW = 640, screenH = 480;
    if (FontGraphicsCalls.GetScreenSize) FontGraphicsCalls.GetScreenSize(&screenW, &screenH);
    const int64_t area = static_cast<int64_t>(screenW) * screenH * 85 / 100;
    int w = 8, h = 8;
    int n = (8 / cell) * (8 / cell);
    // The texture grows by doubling the shorter side until the wanted slot count is reached or, by
    // default, it covers 85% of the screen with at least 10 slots. Cell 24 on 640 x 480 ends at
    // 512 x 512 with 441 slots in 21 rows.
    while (n < kMaxSlots && (wanted > 0 ? n < wanted : (static_cast<int64_t>(w) * h < area || n < 10))) {
      if (w < widthLimit) {
        if (h < heightLimit && h < w) h *= 2;
        else w *= 2;
      } else if (h < heightLimit) {
        h *= 2;
      } else {
        break;
      }
      n = (w / cell) * (h / cell);
      if (n >= kMaxSlots) {
        n = kMaxSlots;
        break;
      }
    }
    f->slotCount = n;
    f->cacheWidth = w;
    f->cacheHeight = h;
    f->cacheRows = h / cell;
    PIXELFORMAT format{};
    FontGetTextureColorFormat(antiAliased ? 1 : 0, antiAliased ? 0 : 1, f->cacheBits, &format);
    if (AllocBaseImageByFormat(edge ? 2 * w : w, h, &format, &f->cacheImage) < 0) {
      LogWriteTextUTF16LE(u"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
      return -1;
    }
    // Setting the flag makes CreateFontCacheTexture build the graph now.
    f->cacheTextureLost = 1;
    if (CreateFontCacheTexture(f, onLoaderThread) < 0) {
      LogWriteTextUTF16LE(u"テクスチャ文字キャッシュの作成に失敗しました\n");
      // With textureCache cleared, the software branch below runs instead.
      f->textureCache = 0;
      ReleaseBaseImage(&f->cacheImage);
      std::memset(&f->cacheImage, 0, sizeof(f->cacheImage));
    }
  }
  if (!f->textureCache) {
    // 1 bit per pixel for FONTTYPE_NORMAL, 8 for the rest. By default cell 24 gives 327680 / 576 =
    // 568 slots, at least 20 and at most 2024; the pitch for 24 one-bit pixels is 3 bytes.
    const int bits = f->fontType == FONTTYPE_NORMAL ? 1 : 8;
    int slots = wanted;
    if (slots == 0) slots = std::max(20, 327680 / (cell * cell));
    slots = std::min(slots, kMaxSlots);
    f->slotCount = slots;
    f->cacheWidth = cell;
    f->cacheHeight = cell * slots;
    f->cacheRows = slots;
    f->softCacheBits = bits;
    f->softCachePitch = (bits * cell + 7) / 8;
    f->softCachePixels = TrackedAllocZero(static_cast<size_t>(f->softCachePitch) * f->cacheHeight, "Font", __LINE__);
    if (!f->softCachePixels) {
      LogWriteTextUTF16LE(u"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
      return -1;
    }
  }
  // A (cell + 4)-pixel square of levels; ConvertToLevels needs at most cell x cell.
  f->workBufferSize = (cell + 4) * (cell + 4);
  f->workBuffer = TrackedAlloc(static_cast<size_t>(f->workBufferSize), "Font", __LINE__);
  if (!f->workBuffer) {
    LogWriteTextUTF16LE(u"フォントの作業用バッファの作成に失敗しました\n");
    return -1;
  }
  if (Font_Win_CreateCacheDIB(param, f, onLoaderThread) < 0) return -1;
  ResetGlyphCache(f);
  return 0;
}

// The flag is cleared first, so a font without a graph does not keep it set. The edge half is sent
// with the same rectangle moved by half the image width, which equals cacheWidth.
int FlushFontCacheTexture(FONT_HANDLE_DATA* f) {
  if (!f->cacheDirty) return 0;
  f->cacheDirty = 0;
  if (!FontGraphicsCalls.TransferBaseImageToGraph || f->cacheGraph < 0) return 0;
  FontGraphicsCalls.TransferBaseImageToGraph(&f->cacheImage, &f->cacheDirtyRect, f->cacheGraph);
  if (IsEdgeType(f)) {
    RECT moved = f->cacheDirtyRect;
    moved.left += f->cacheImage.width / 2;
    moved.right += f->cacheImage.width / 2;
    FontGraphicsCalls.TransferBaseImageToGraph(&f->cacheImage, &moved, f->cacheGraph);
  }
  return 0;
}

// Reads one character of a 2-byte encoding: format 1200 is little-endian, any other big-endian.
// unitsLeft below 0 means the string ends with a 0 unit. A pair D83D DE00 gives 0x10000 + 0x3D x
// 1024 + 0x200 = 0x1F600 and 4 bytes.
uint32_t ReadCharCodeByCodePage(const void* string, int format, int* outBytes, int unitsLeft) {
  const auto* b = static_cast<const uint8_t*>(string);
  auto unit = [&](int i) -> uint32_t {
    return format == 1200 ? b[2 * i] | (b[2 * i + 1] << 8) : (b[2 * i] << 8) | b[2 * i + 1];
  };
  const uint32_t u = unit(0);
  if (outBytes) *outBytes = 2;
  if ((u & 0xFC00) != 0xD800) return u;
  // A high surrogate at the end of a counted string has no partner: it stands alone.
  if (unitsLeft >= 0 && unitsLeft < 2) return u;
  const uint32_t v = unit(1);
  if (unitsLeft < 0 && v == 0) return u;
  if (outBytes) *outBytes = 4;
  return 0x10000 + (u & 0x3FF) * 1024 + (v & 0x3FF);
}

// Looks in the image glyphs only when asked, then the code table or wide list, and caches the one
// code on a miss. outFont is always this font and the shifts 0.
FONT_GLYPH* GetFontGlyph(FONT_HANDLE_DATA* f, uint32_t code, uint32_t selector, FONT_HANDLE_DATA** outFont,
                         int* outShiftX, int* outShiftY, int imageGlyphFlag, int logFlag) {
  if (outFont) *outFont = f;
  if (outShiftX) *outShiftX = 0;
  if (outShiftY) *outShiftY = 0;
  if (imageGlyphFlag) {
    if (FONT_GLYPH* g = FindImageGlyph(f, code, selector)) return g;
  }
  if (!IsWide(code, selector)) {
    if (f->codeTable[code].cached) return f->codeTable[code].glyph;
  } else if (FONT_GLYPH* g = FindWideGlyph(f, code, selector)) {
    return g;
  }
  FONT_GLYPH* g = CacheGlyph(1, &code, &selector, f, 1);
  if (!g && logFlag) LogWriteTextUTF16LE(u"テキストキャッシュの追加に失敗しました\n");
  return g;
}

int CacheStringGlyphs(FONT_HANDLE_DATA* f, const char16_t* string, int length, uint32_t* outCodes,
                      uint32_t* outSelectors, int* outCount) {
  // A negative length counts up to the 0 terminator.
  if (length < 0) {
    length = 0;
    while (string[length]) ++length;
  }
  uint32_t* arrays[6];
  void* allocation = nullptr;
  // Short strings use the static arrays; longer ones one allocation of length x 24 bytes, six
  // arrays of length units.
  if (length <= FONT_STRING_WORK_UNITS) {
    for (int i = 0; i < 6; ++i) arrays[i] = WorkArrays[i];
  } else {
    allocation = TrackedAlloc(static_cast<size_t>(length) * 24, "Font", __LINE__);
    if (!allocation) return -1;
    for (int i = 0; i < 6; ++i) arrays[i] = static_cast<uint32_t*>(allocation) + static_cast<size_t>(i) * length;
  }
  // Caller arrays, when given, receive one code and selector for every character and must hold
  // length entries.
  uint32_t* codes = outCodes ? outCodes : arrays[0];
  uint32_t* selectors = outSelectors ? outSelectors : arrays[1];
  uint32_t* batchCodes = arrays[2];
  uint32_t* batchSelectors = arrays[3];
  int batch = 0, count = 0;
  for (int pos = 0; pos < length;) {
    int bytes = 0;
    const uint32_t code = ReadCharCodeByCodePage(string + pos, 1200, &bytes, length - pos);
    pos += bytes / 2;
    uint32_t selector = 0;
    if (pos < length) {
      int selectorBytes = 0;
      const uint32_t next = ReadCharCodeByCodePage(string + pos, 1200, &selectorBytes, length - pos);
      // A selector after a character is read together with it.
      if (IsSelector(next)) {
        selector = next;
        pos += selectorBytes / 2;
      }
    }
    codes[count] = code;
    selectors[count] = selector;
    ++count;
    // Characters beyond slotCount in one batch are still listed but not cached, since more would
    // wrap round and overwrite slots of the same batch.
    if (FindImageGlyph(f, code, selector) || batch >= f->slotCount) continue;
    if (IsWide(code, selector)) {
      bool known = FindWideGlyph(f, code, selector) != nullptr;
      for (int i = 0; i < batch && !known; ++i) known = batchCodes[i] == code && batchSelectors[i] == selector;
      if (known) continue;
    } else {
      if (f->codeTable[code].cached) continue;
      f->codeTable[code].cached = 1;   // for the moment, so that a repeat in the string is skipped
    }
    batchCodes[batch] = code;
    batchSelectors[batch] = selector;
    ++batch;
  }
  // The temporary flags are cleared before caching, since RegisterSlot sets them for real and a
  // flag left without a glyph would make lookups return null.
  for (int i = 0; i < batch; ++i) {
    if (!IsWide(batchCodes[i], batchSelectors[i])) f->codeTable[batchCodes[i]].cached = 0;
  }
  if (batch > 0) CacheGlyph(batch, batchCodes, batchSelectors, f, 1);
  if (outCount) *outCount = count;
  TrackedFree(allocation);
  return 0;
}

FONT_GLYPH* CacheGlyph(int count, const uint32_t* codes, const uint32_t* selectors, FONT_HANDLE_DATA* f,
                       int updateFlag) {
  // A texture cache needs the device ready; a platform font needs its DC, released after the
  // batch.
  if (f->textureCache && !FontIsDeviceReady()) return nullptr;
  if (!f->isFontFile && Font_Win_GetCacheDC(f) < 0) return nullptr;
  FONT_GLYPH* result = nullptr;
  for (int i = 0; i < count; ++i) {
    if (f->slotCount <= 0) break;
    // Slots are taken round-robin; nextSlot advances only on success, so a failed character's slot
    // is offered to the next one. The result is the last character's slot, or null when it failed.
    FONT_GLYPH* slot = &f->glyphs[f->nextSlot];
    bool written = false;
    if (f->isFontFile) {
      const uint8_t* record = FindFontFileGlyph(f, codes[i], selectors[i]);
      if (record) {
        const FONT_FILE_GLYPH g = ReadFontFileGlyphRecord(record);
        const void* bitmap = FontFileGlyphBitmap(f, g);
        // A zero-size glyph is written without a bitmap, only for its advance; a code missing from
        // the file is not written.
        if (g.width == 0 || g.height == 0) {
          written = WriteGlyphToCache(f, slot, codes[i], selectors[i], 1, f->fileBitmapKind, nullptr, 0, 0, 0, 0, 0,
                                      g.advance, updateFlag) == 0;
        } else if (bitmap) {
          written = WriteGlyphToCache(f, slot, codes[i], selectors[i], 0, f->fileBitmapKind, bitmap, g.width,
                                      g.height, static_cast<int>(g.pitch), g.xOffset, g.yOffset, g.advance,
                                      updateFlag) == 0;
        }
      }
    } else {
      written = Font_Win_RenderGlyph(f, slot, codes[i], selectors[i], updateFlag) == 0;
    }
    if (written) {
      f->nextSlot = f->nextSlot + 1 >= f->slotCount ? 0 : f->nextSlot + 1;
      result = slot;
    } else {
      result = nullptr;
    }
  }
  // One upload for the whole batch.
  FlushFontCacheTexture(f);
  if (!f->isFontFile && Font_Win_ReleaseDC(f) < 0) return nullptr;
  return result;
}

int WriteGlyphToCache(FONT_HANDLE_DATA* f, FONT_GLYPH* slot, uint32_t code, uint32_t selector, int noBitmap,
                      int bitmapKind, const void* bitmap, int width, int height, int pitch, int xOffset, int yOffset,
                      int advance, int updateFlag) {
  if (GlyphCacheWriteObserver) {
    GlyphCacheWriteObserver(f, code, selector, noBitmap, bitmapKind, bitmap, width, height, pitch, xOffset, yOffset,
                            advance);
  }
  // Evicts the slot's previous glyph from the code table or the wide list.
  if (slot->valid) {
    if (slot->codeEntry) {
      slot->codeEntry->cached = 0;
      slot->codeEntry->glyph = nullptr;
    } else {
      RemoveWideGlyph(f, slot);
    }
    slot->valid = 0;
  }
  const int s = SampleFactorOfKind(bitmapKind);
  const int e = IsEdgeType(f) ? f->edgeSize : 0;
  slot->code = code;
  slot->selector = selector;
  slot->kerning = nullptr;
  slot->kerningCount = 0;
  // kerningPairs must be sorted by first code: the binary search finds the first pair for this
  // code and the slot keeps the run of consecutive pairs.
  if (f->kerningPairs && f->kerningPairCount > 0) {
    FONT_KERNING_PAIR* first = f->kerningPairs;
    FONT_KERNING_PAIR* last = f->kerningPairs + f->kerningPairCount;
    FONT_KERNING_PAIR* it =
        std::lower_bound(first, last, code, [](const FONT_KERNING_PAIR& p, uint32_t c) { return p.first < c; });
    if (it != last && it->first == code) {
      slot->kerning = it;
      while (it != last && it->first == code) ++it;
      slot->kerningCount = static_cast<uint32_t>(it - slot->kerning);
    }
  }

  // Clear the slot.
  const bool hasSlotPixels = slot->slotIndex >= 0 && slot->slotIndex < f->slotCount;
  // The terminator slot, slotIndex -1, has no pixels to clear.
  if (hasSlotPixels) {
    // Clears to the same value CreateFontCacheTexture fills the image with.
    if (f->textureCache && f->cacheImage.pixels) {
      if (IsEdgeType(f) || f->cachePremultiplied) FillTextureCell(f, slot, 0, IsEdgeType(f));
      else FillTextureCell(f, slot, PixelsOf(f).white, false);
    } else if (f->softCachePixels) {
      std::memset(static_cast<uint8_t*>(f->softCachePixels) +
                      static_cast<size_t>(slot->slotIndex) * f->cellSize * f->softCachePitch,
                  0, static_cast<size_t>(f->cellSize) * f->softCachePitch);
    }
  }

  if (bitmap && !noBitmap && width > 0 && height > 0) {
    // Positions are divided by the sample factor, rounding at s / 4: with s 4, xOffset 6 gives
    // drawX 1, advance 30 gives 7, yOffset -5 gives drawY -2 and r 3. Width and height round up,
    // the height including r.
    const int drawY = FloorDiv(yOffset, s);
    const int r = yOffset - drawY * s;
    slot->drawX = static_cast<int16_t>(FloorDiv(xOffset + s / 4, s));
    slot->drawY = static_cast<int16_t>(drawY);
    slot->advance = static_cast<int16_t>((advance + s / 4) / s);
    const int w = (width + s - 1) / s;
    const int h = (height + r + s - 1) / s;
    LEVELS lv{};
    if (!hasSlotPixels ||
        !ConvertToLevels(f, bitmapKind, static_cast<const uint8_t*>(bitmap), width, height, pitch, s, r, w, h, &lv)) {
      return -1;
    }
    int result;
    if (e > 0) result = WriteEdged(f, slot, lv);
    else if (f->textureCache) result = WriteTextureBody(f, slot, lv);
    else result = WriteSoftwareBody(f, slot, lv);
    if (result < 0) return -1;
    // The slot holds what fits in its cell.
    const int margin = f->textureCache ? 1 : 0;
    slot->width = static_cast<uint16_t>(std::min(w + 2 * e, f->cellSize - margin));
    slot->height = static_cast<uint16_t>(std::min(h + 2 * e, f->cellSize - margin));
    slot->advance = static_cast<int16_t>(slot->advance + 2 * e);
    // Only a texture needs marking, and only when updateFlag asks for it.
    if (f->textureCache && updateFlag) MarkDirty(f, slot);
  } else {
    // Without a bitmap only the advance is kept, scaled and with the edge added.
    slot->drawX = 0;
    slot->drawY = 0;
    slot->width = 0;
    slot->height = 0;
    slot->advance = static_cast<int16_t>((advance + s / 4) / s + 2 * e);
  }
  RegisterSlot(f, slot);
  return 0;
}
